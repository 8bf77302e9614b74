#!/bin/sh
# The city and crime department screens played headless through zday on a copy of the demo tree:
#   city_screens.sh ZDAY GAME_DIR SCRIPT_DIR WORK_DIR
# Each script NAME.zin opens its department (--dept) after a new game, with the --set changes and the
# --days its check names; its state line is compared with that of the same command without --dept.
# Each run's frames hold one of 32 or more colours in which no colour covers half the pixels.
set -u
zday=$1 game=$2 scripts=$3 work=$4
. "$(dirname "$0")/screens_common.sh"

# --- y22sch ---
check guard-post SCHUTZ guards+1
check practice-fight SCHUTZ same
# The practice fight's debug-log lines in order, and a scene that moves: 20 distinct frames or more.
log=$(grep -l -a -r "BEFORE ACTPART" "$work/root" | head -n 1)
[ -n "$log" ] || fail "practice-fight: no BEFORE ACTPART in the debug log"
grep -a -o "BEFORE ACTPART\|AFTER ACTPART" "$log" | tr '\n' ' ' | grep -q "^BEFORE ACTPART AFTER ACTPART $" ||
  fail "practice-fight: the debug log lacks BEFORE ACTPART then AFTER ACTPART"
distinct=$(md5sum "$work"/frames/*.png | awk '{print $1}' | sort -u | wc -l)
[ "$distinct" -ge 20 ] || fail "practice-fight: $distinct distinct frames"

# --- y22sekr: the informant and the boss keypad ---
check informant-digit SEKR willing=1 digits+1 reports+1 black-175000 hour=9.25
check keypad-incomplete BOSS boss=1 hour=9.50
check keypad-kill BOSS --set digits=4 --set code=1234 boss=0 hour=9.50

# --- y22imm: a new game has nothing for sale; three days on, others offer their houses ---
check estate-buy IMMOB --days 3 locations+1 reports+2 "money<" popularity+10 hour=10.00

# --- y22plan: a crime planned from the map ---
check crime-plan PLAN activities+1 "busy>" hour=10.00

echo "city screens: all passed"
