#!/usr/bin/env bash
# Builds the game optimised in build/ and starts it on the demo data.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts_common.sh
zemo_need_packages "${ZEMO_BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMO_TESTS=OFF -DZEMO_BENCH=OFF >/dev/null
cmake --build build
exec ./build/zemo "$@"
