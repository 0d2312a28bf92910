#!/usr/bin/env bash
# Builds the audio tests with ThreadSanitizer in their own build folder and runs them: the mixer,
# decoder and feeder threads share voices, rings and lists with the game thread, and every such
# access must be an atomic or under a lock. Built with g++, while the other builds use clang, so
# the code keeps compiling with both. "scripts/tsan-audio.sh build" only builds them,
# "scripts/tsan-audio.sh run" only runs them; without an argument it does both.
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
case "$step" in
  all | build | run) ;;
  *)
    echo "usage: $0 [build|run]" >&2
    exit 2
    ;;
esac

build=build-tsan
if [ "$step" != run ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_TESTS=ON -DZV_SANITIZE=OFF \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -g" -DCMAKE_C_FLAGS="-fsanitize=thread -O1 -g" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  cmake --build "$build" -j "${ZV_JOBS:-$(nproc)}" --target zv_tests_audio
fi
[ "$step" != build ] || exit 0

export SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$build/tests/zv_tests_audio"
