#!/bin/sh
# The private office's newspaper, TV news, ranking and comparison played headless on a copy of the
# demo tree:
#   media_test.sh ZEMO GAME_DIR SCRIPT_DIR WORK_DIR
# media.zin plays a week, then opens the newspaper (with a page turn), the TV news, the ranking and
# the comparison; the run ends at the title with status 0 and frames written, the private office
# closed for each of the three screens and at its end.
set -u
export LC_ALL=C
zemo=$1 game=$2 scripts=$3 work=$4
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/frames"
cp -r "$game" "$work/root"
ZEMO_HEADLESS=1 ZEMO_ROOT="$work/root" ZEMO_INPUT="$scripts/media.zin" ZEMO_FRAMES="$work/frames" "$zemo" \
  >"$work/console.txt" 2>&1 || fail "status $?: $(tail -n 3 "$work/console.txt")"
log="$work/root/$(ls "$work/root" | grep -i '^out$')"
[ -n "$(ls "$work/frames")" ] || fail "no frames written"
[ "$(grep -c "EXITMEM BUERO" "$log")" -ge 4 ] || fail "the private office was left fewer than four times"
exit 0
