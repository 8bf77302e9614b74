#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer in build-test/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts_common.sh
zemo_need_packages "${ZEMO_BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev libavcodec-dev xvfb xauth netpbm ffmpeg sox midicsv python3 freepats timgm6mb-soundfont
jobs=$(nproc)

# libFuzzer targets, built with clang when it is there, run a few seconds each. Any sanitizer report
# ends a target with an error, and a log that holds one fails the run.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
if command -v clang++ >/dev/null 2>&1 && [ -d fuzz ] && ls fuzz/*.cpp >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DZEMO_FUZZ=ON -DZEMO_TESTS=OFF -DZEMO_BENCH=OFF -DZEMO_SDL=OFF >/dev/null
  # Only the fuzz targets: the tools and the game tree are built by the test build below.
  cmake --build build-fuzz -j "$jobs" --target $(for f in fuzz/*.cpp; do basename "$f" .cpp; done) >/dev/null
  for f in fuzz/*.cpp; do
    name=$(basename "$f" .cpp)
    [ -x "build-fuzz/fuzz/$name" ] || continue
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
    # Seeds that are test fixtures are taken from the tests, not kept twice.
    case "$name" in
      fuzz_menufile) cp -n tests/engine/ui/data/*.QZ? "$corpus"/ ;;
      fuzz_rooms) cp -n tests/aniscr/data/rooms_*.bin "$corpus"/ ;;
    esac
    echo "fuzz $name"
    "build-fuzz/fuzz/$name" -max_total_time="${ZEMO_FUZZ_SECONDS:-5}" -rss_limit_mb=2048 "$corpus" >"build-fuzz/$name.log" 2>&1 \
      || { tail -n 40 "build-fuzz/$name.log"; exit 1; }
    if grep -q -e "runtime error:" -e "ERROR: AddressSanitizer" -e "ERROR: LeakSanitizer" "build-fuzz/$name.log"; then
      grep -m 5 -A 10 -e "runtime error:" -e "ERROR: .*Sanitizer" "build-fuzz/$name.log"
      exit 1
    fi
  done
fi

export ZEMO_HEADLESS=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEMO_SANITIZE=ON >/dev/null
cmake --build build-test -j "$jobs"
# The benchmarks are built above; the test run ends with CTest's own summary.
cd build-test
ctest --output-on-failure -j "$jobs" --timeout 300
