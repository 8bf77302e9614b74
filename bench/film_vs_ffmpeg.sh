#!/usr/bin/env bash
# The engine's film decoder against ffmpeg's, as whole processes, on one 320 x 200 film of 2,000
# frames of byte-run and word- or line-delta chunks: `zfilm --film F --decode-only` (loads the film
# into memory and decodes every frame into a linear surface) against `ffmpeg -i F -f null -`.
# Each is run five times; the fastest run counts. Exits 1 when the engine is not the faster.
# Builds optimised in build-bench/ (BUILD=DIR for another tree); FRAMES=N for another length.
# Whole processes are decided by ffmpeg's start-up; bench_film compares the decoders frame by frame
# in one process (against libavcodec's FLIC decoder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
frames=${FRAMES:-2000}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMO_TESTS=OFF -DZEMO_BENCH=OFF >/dev/null
cmake --build "$build" --target flcmake zfilm >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
film="$work/film.flc"
# A byte-run frame every 50 frames, the frames between as the smallest delta.
"$build/tools/flcmake" --generate "$frames" --size 320x200 --key 50 -o "$film"

# The fastest of five runs in milliseconds.
best_ms() {
  local best=""
  for _ in 1 2 3 4 5; do
    local t0 t1 ms
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

engine=$(best_ms env ZEMO_HEADLESS=1 "$build/tools/zfilm" --film "$film" --decode-only)
theirs=$(best_ms ffmpeg -nostdin -v error -i "$film" -f null -)
echo "film: $frames frames of 320 x 200, $(stat -c %s "$film") bytes"
ZEMO_HEADLESS=1 "$build/tools/zfilm" --film "$film" --decode-only
echo "zfilm --decode-only: ${engine} ms"
echo "ffmpeg -f null:      ${theirs} ms"
if [ "$engine" -lt "$theirs" ]; then
  echo "the engine is faster"
else
  echo "the engine is NOT faster" >&2
  exit 1
fi
