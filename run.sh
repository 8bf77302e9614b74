#!/usr/bin/env bash
# Builds the game optimised in build/ and starts it on the demo data.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts_common.sh
zemo_need_packages "${ZEMO_BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMO_TESTS=OFF -DZEMO_BENCH=OFF >/dev/null
cmake --build build
# The game runs on the demo data built into build/game, unless ZEMO_ROOT names another tree.
export ZEMO_ROOT="${ZEMO_ROOT:-$PWD/build/game}"
exec ./build/zemo "$@"
