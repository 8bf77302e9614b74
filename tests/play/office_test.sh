#!/bin/sh
# The office played headless on a copy of the demo tree:
#   office_test.sh ZEMO GAME_DIR SCRIPT_DIR WORK_DIR
# office.zin points at every hotspot, opens a department not open yet, the private office with the
# asset sheet and the reports, GELD, and ends the turn for a week and two days; the run ends at the
# title with status 0, frames written, the private office opened and closed in pairs and three day
# ends logged. Run twice, the office gives the same frames.
set -u
export LC_ALL=C
zemo=$1 game=$2 scripts=$3 work=$4
fail() { echo "FAIL: $*"; exit 1; }
run() {
  rm -rf "$work/root" "$work/$1"
  mkdir -p "$work/$1"
  cp -r "$game" "$work/root"
  ZEMO_HEADLESS=1 ZEMO_ROOT="$work/root" ZEMO_INPUT="$scripts/office.zin" ZEMO_FRAMES="$work/$1" "$zemo" \
    >"$work/console.txt" 2>&1 || fail "status $?: $(tail -n 3 "$work/console.txt")"
}
run frames
log="$work/root/$(ls "$work/root" | grep -i '^out$')"
[ -n "$(ls "$work/frames")" ] || fail "no frames written"
opened=$(grep -c "INITMEM BUERO" "$log")
closed=$(grep -c "EXITMEM BUERO" "$log")
[ "$opened" -ge 1 ] && [ "$opened" -eq "$closed" ] || fail "private office opened $opened, closed $closed times"
grep "INITMEM BUERO\|EXITMEM BUERO" "$log" | sed 's/.*\(INITMEM\|EXITMEM\).*/\1/' | uniq -c | grep -qv " 1 " &&
  fail "the private office's lines do not alternate"
[ "$(grep -c "END NEXT-DAY" "$log")" -ge 3 ] || fail "fewer than three day ends"
run again
diff -r "$work/frames" "$work/again" >/dev/null || fail "the second run's frames differ"
exit 0
