#!/bin/sh
# The city and crime department screens played headless through zday on a copy of the demo tree:
#   city_screens.sh ZDAY GAME_DIR SCRIPT_DIR WORK_DIR
# Each script NAME.zin opens its department (--dept) after a new game, with the --set changes and the
# --days its check names; its state line is compared with that of the same command without --dept.
# Each run's frames hold one of 32 or more colours in which no colour covers half the pixels.
set -u
export LC_ALL=C
zday=$1 game=$2 scripts=$3 work=$4
fail() { echo "FAIL: $*"; exit 1; }
fresh() { rm -rf "$work/root"; mkdir -p "$work"; cp -r "$game" "$work/root"; }
state() {   # state ARGS..: the state line of a run
  ZEMO_HEADLESS=1 "$zday" --data "$work/root" --humans 1 --mode 0 --seed 1 --days 0 "$@" --state 2>/dev/null |
    sed -n 's/^state //p'
}
field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# A frame of the run looks like a finished screen: 32 colours or more, none on half the pixels.
frames_ok() {
  for f in "$1"/*.png; do
    hist=$(pngtopnm "$f" | ppmhist -noheader)
    colours=$(echo "$hist" | wc -l)
    top=$(echo "$hist" | head -n 1 | awk '{print $5}')
    [ "$colours" -ge 32 ] && [ "$top" -lt 32000 ] && return 0
  done
  return 1
}

# check NAME DEPT [--set KEY=VALUE | --days N].. EXPECTATION..: FIELD=VALUE, FIELD+N, FIELD-N (against the run
# without --dept but with the same --set), FIELD< (lower), FIELD> (higher), or "same" (the whole state line as without --dept)
check() {
  name=$1 dept=$2
  shift 2
  sets=""
  while [ $# -gt 1 ] && { [ "$1" = "--set" ] || [ "$1" = "--days" ]; }; do
    sets="$sets $1 $2"
    shift 2
  done
  fresh
  # shellcheck disable=SC2086
  base=$(state $sets)
  [ -n "$base" ] || fail "$name: no state line without a department"
  rm -rf "$work/frames" && mkdir -p "$work/frames"
  # shellcheck disable=SC2086
  got=$(ZEMO_FRAMES="$work/frames" ZEMO_INPUT="$scripts/$name.zin" state $sets --dept "$dept")
  [ -n "$got" ] || fail "$name: no state line"
  for e in "$@"; do
    case $e in
      same) [ "$got" = "$base" ] || fail "$name: '$got' against '$base'"; continue ;;
      *=*) k=${e%%=*} want=${e#*=}; v=$(field "$got" "$k") ;;
      *+*) k=${e%%+*} d=${e#*+}; v=$(field "$got" "$k"); want=$(( $(field "$base" "$k") + d )) ;;
      *-*) k=${e%%-*} d=${e#*-}; v=$(field "$got" "$k"); want=$(( $(field "$base" "$k") - d )) ;;
      *\<) k=${e%<}; v=$(field "$got" "$k"); [ "$v" -lt "$(field "$base" "$k")" ] || fail "$name: $k=$v not lower"; continue ;;
      *\>) k=${e%>}; v=$(field "$got" "$k"); [ "$v" -gt "$(field "$base" "$k")" ] || fail "$name: $k=$v not higher"; continue ;;
    esac
    [ "$v" = "$want" ] || fail "$name: $k=$v, not $want ($got)"
  done
  frames_ok "$work/frames" || fail "$name: no frame of 32 colours with none on half the pixels"
}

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
