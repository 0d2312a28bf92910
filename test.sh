#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (with sanitizers) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh

# Repeated runs compile only what changed: every compile goes through ccache when it is there.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi

# The test build (with clang, see scripts/configure.sh) also holds the libFuzzer targets of the
# file readers and the frame parser: their short runs are the ctest entries "fuzz_*".
build=build-test
./scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DZV_TESTS=ON -DZV_SANITIZE=ON -DZV_BENCH=ON
cmake --build "$build" -j "$(nproc)"

export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Tests that open a window run against a private virtual display.
if [ -z "${DISPLAY:-}" ] || [ "${CI:-}" = "true" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
fi

# The audio threads under ThreadSanitizer.
./scripts/tsan-audio.sh

cd "$build"
ctest --output-on-failure -j "$(nproc)"
