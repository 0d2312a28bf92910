#!/usr/bin/env bash
# Installs what is missing, builds the game and its demo data, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh

build=build
./scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

if [ ! -x "$build/rotorwatch" ]; then
  echo "The game program is not built yet."
  exit 0
fi
cd "$build/data"
exec ../rotorwatch "$@"
