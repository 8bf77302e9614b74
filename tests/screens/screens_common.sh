# Shared by the department screen runners: sourced after they set zday, game, scripts and work from their
# arguments (ZDAY GAME_DIR SCRIPT_DIR WORK_DIR).
set -u
export LC_ALL=C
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
