#!/usr/bin/env bash
# Builds the audio tests with ThreadSanitizer in their own build folder and runs them: the mixer,
# decoder and feeder threads share voices, rings and lists with the game thread, and every such
# access must be an atomic or under a lock. Built with g++, while the other builds use clang, so
# the code keeps compiling with both.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_TESTS=ON -DZV_SANITIZE=OFF \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -g" -DCMAKE_C_FLAGS="-fsanitize=thread -O1 -g" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j "${ZV_JOBS:-$(nproc)}" --target zv_tests_audio

export SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$build/tests/zv_tests_audio"
