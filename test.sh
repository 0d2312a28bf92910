#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (with sanitizers) and runs every test.
#
# The whole-program tests (ctest label "e2e") spend much of their time waiting on the game's
# frames and timers, so the run is two lanes: the programs those tests start are built first and
# the tests run at once, while the rest of the build (the test programs, and the audio tests under
# ThreadSanitizer) runs beside them at idle priority (SCHED_IDLE), on whatever time the games
# leave over. The games keep their timing, and the cores do not sit idle. When the games are
# done, what is left of that build goes on at normal priority. The other tests run after it, at
# normal priority: several of them play sound in real time and would miss their timing if they
# had only the time the games leave.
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
jobs=$(nproc)
./scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DZV_TESTS=ON -DZV_SANITIZE=ON -DZV_BENCH=ON
cmake --build "$build" -j "$jobs" --target e2e_programs

# The tests' sound driver and sanitizer options are set on every ctest entry (tests/CMakeLists.txt).

# Tests that open a window run against a private virtual display.
cleanup=()
trap 'for c in "${cleanup[@]}"; do eval "$c"; done' EXIT
if [ -z "${DISPLAY:-}" ] || [ "${CI:-}" = "true" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  cleanup+=("kill $! 2>/dev/null || true")
  export DISPLAY=$display
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
fi

# The idle lane: the rest of the build and the ThreadSanitizer build of the audio tests. Its
# output goes to a log, shown when the whole-program tests are done.
idle_log=$build/idle-lane.log
build_rest() { cmake --build "$build" -j "$jobs" && ./scripts/tsan-audio.sh build; }
set -m  # the lane gets a process group of its own, so an interrupted run stops all of it
(
  chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 || renice -n 19 -p "$BASHPID" >/dev/null
  build_rest
) >"$idle_log" 2>&1 &
idle_pid=$!
set +m
cleanup+=("kill -- -$idle_pid 2>/dev/null || true")

e2e_status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" -L e2e) || e2e_status=$?

# The games are done. Whatever the idle lane has left goes on at normal priority: at idle
# priority any other work on the machine, even at nice 19, would hold it back. The lane is
# stopped and its two builds started again in the foreground; ninja goes on from where it was
# stopped, and only the compiles that were in flight are done again. The lane's processes are
# killed outright and waited for to the last one: a compiler that was only asked to stop deletes
# its output file when it gets round to it, and at idle priority on a busy machine that can be
# after the new build has written the same file.
build_status=0
if kill -0 "$idle_pid" 2>/dev/null; then
  kill -KILL -- -"$idle_pid" 2>/dev/null || true
  wait "$idle_pid" 2>/dev/null || true
  while kill -0 -- -"$idle_pid" 2>/dev/null; do sleep 0.1; done
  echo "== The idle lane so far ($idle_log):"
  cat "$idle_log"
  echo "== The build's rest and the ThreadSanitizer build, at normal priority"
  build_rest || build_status=$?
else
  wait "$idle_pid" || build_status=$?
  echo "== The build's rest and the ThreadSanitizer build ($idle_log):"
  cat "$idle_log"
fi

tests_status=0
if [ "$build_status" = 0 ]; then
  ./scripts/tsan-audio.sh run || tests_status=1
  (cd "$build" && ctest --output-on-failure -j "$jobs" -LE e2e) || tests_status=1
fi
[ "$e2e_status" = 0 ] || echo "The whole-program tests failed."
[ "$build_status" = 0 ] || echo "The build's rest failed."
[ "$tests_status" = 0 ] || echo "The ThreadSanitizer run or the other tests failed."
[ "$e2e_status" = 0 ] && [ "$build_status" = 0 ] && [ "$tests_status" = 0 ]
