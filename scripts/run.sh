#!/usr/bin/env bash
# Installs what is missing, builds Tavrilon and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Configured once; later builds re-run CMake by themselves when a CMake file changes.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target tavrilon --parallel
exec ./build/src/app/tavrilon "$@"
