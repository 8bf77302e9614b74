#!/bin/sh
# The city and crime department screens played headless through zday on a copy of the demo tree:
#   city_screens.sh ZDAY GAME_DIR SCRIPT_DIR WORK_DIR
# Each script NAME.zin opens its department (--dept) after a new game played DAYS days (0 unless the
# check names them); its state line is compared with that of the same command without --dept. Each
# run's frames hold one of 32 or more colours in which no colour covers half the pixels.
set -u
export LC_ALL=C
zday=$1 game=$2 scripts=$3 work=$4
fail() { echo "FAIL: $*"; exit 1; }
fresh() { rm -rf "$work/root"; mkdir -p "$work"; cp -r "$game" "$work/root"; }
state() {   # state DAYS ARGS..: the state line of a run
  days=$1
  shift
  ZEMO_HEADLESS=1 "$zday" --data "$work/root" --humans 1 --mode 0 --seed 1 --days "$days" "$@" --state 2>"$work/stderr" |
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

# check NAME DEPT DAYS EXPECTATION..: FIELD=VALUE, FIELD+N, FIELD-N (against the run without --dept
# after as many days), FIELD< (lower) or FIELD> (higher)
check() {
  name=$1 dept=$2 days=$3
  shift 3
  fresh
  base=$(state "$days")
  [ -n "$base" ] || fail "$name: no state line without a department"
  fresh
  rm -rf "$work/frames" && mkdir -p "$work/frames"
  got=$(ZEMO_FRAMES="$work/frames" ZEMO_INPUT="$scripts/$name.zin" state "$days" --dept "$dept")
  # Until the demo tree has the quarter menu's hotspots, a script through the map cannot run: the
  # test is skipped (status 77), not passed.
  if [ -z "$got" ] && grep -q "Illegal hotspot id\|Undefined id in menuhotspot::check_init" "$work/stderr"; then
    echo "SKIP: $name waits for the quarter menu's hotspots in the demo tree"
    exit 77
  fi
  [ -n "$got" ] || fail "$name: no state line ($(tail -n 3 "$work/stderr"))"
  for e in "$@"; do
    case $e in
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

# --- y22plan ---
check crime-plan PLAN 0 activities+1 "busy>" hour=10.00

echo "city screens: all passed"
