#!/usr/bin/env bash
# Configures a build folder with clang (Ninja), as the game, the test build and CI all use one
# compiler: scripts/configure.sh <build folder> [cmake arguments...]
# clang compiles the sanitized test build about twice as fast as g++ and builds the libFuzzer
# targets in the same tree. A folder configured earlier with another compiler is configured afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@"
