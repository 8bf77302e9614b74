#!/bin/sh
# Scripted headless runs of the game on a copy of the demo tree:
#   play_test.sh ZEMO ZSAVE GAME_DIR SCRIPT_DIR WORK_DIR [all]
# A new game saved, loaded and saved again gives two equal slot files and the start-up's log lines;
# the slot file cut at the offsets zsave dump lists (ten of them spread over the file, or all with "all")
# is refused
# by a scripted load that then ends at the title with status 0, the file unchanged.
set -u
export LC_ALL=C
zemo=$1 zsave=$2 game=$3 scripts=$4 work=$5 every=${6:-spread}
[ "$every" = all ] && every=1
fail() { echo "FAIL: $*"; exit 1; }
fresh() { rm -rf "$work/root"; mkdir -p "$work"; cp -r "$game" "$work/root"; }
run() {
  ZEMO_HEADLESS=1 ZEMO_ROOT="$work/root" ZEMO_INPUT="$1" "$zemo" >"$work/console.txt" 2>&1
}

# zemo.cfg: another language, a record short, an over-long directory.
cfg_case() {
  fresh
  cfg="$work/root/ZEMO.CFG"
  eval "$1" <"$cfg" >"$work/cfg" && cp "$work/cfg" "$cfg"
  run "$scripts/refused_load.txt"; rc=$?
  [ $rc -eq 1 ] || fail "$1: status $rc"
  grep -q "$2" "$work/console.txt" || fail "$1: no \"$2\""
}
cfg_case "sed 's/GERMAN/ENGLISH/'" "Diese Sprache wird auf diesem Datenträger nicht unterstützt!!!"
cfg_case "sed '\$d'" "Fehler beim Lesen der Konfigurationsdatei. Bitte Install aufrufen!!!"
cfg_case "sed 's/^MAINPATH = .*/MAINPATH = C:\\\\$(printf '%0120d' 0)/'" "Fehler beim Lesen der Konfigurationsdatei"

# The title, the slot dialog, the options screen and a box with a name holding '%' as the last frame of a run.
for screen in title slots options percent; do
  fresh
  rm -rf "$work/frames"
  mkdir -p "$work/frames"
  ZEMO_FRAMES="$work/frames" run "$scripts/screen_$screen.txt" || fail "$screen: status $?"
  last=$(ls "$work/frames" | tail -n 1)
  if [ "${ZEMO_UPDATE_GOLDEN:-0}" = 1 ]; then
    cp "$work/frames/$last" "$scripts/data/$screen.png"
  else
    cmp -s "$work/frames/$last" "$scripts/data/$screen.png" || fail "$screen: the screen differs from data/$screen.png"
  fi
done

# Two humans: the figures 0 and 2 chosen, 1 and 3 to the computer slots; quit answered no keeps the
# game, which is then saved.
fresh
run "$scripts/two_humans.txt" || fail "two humans: status $?"
"$zsave" dump "$work/root/SAVE/SAVEGAME.  1" >"$work/dump" 2>/dev/null || fail "two humans: no saved game"
colours=$(sed -n 's/.* player\[\([0-3]\)\] name=.* colour=\([0-9]\).*/\1:\2/p' "$work/dump" | tr '\n' ' ')
[ "$colours" = "0:0 1:2 2:1 3:3 " ] || fail "two humans: colours $colours"
grep -q " humans=2 " "$work/dump" || fail "two humans: not two humans"

# The special start: no saving; the game continues with a right click on the title.
fresh
run "$scripts/special_start.txt" || fail "special start: status $?"
[ -z "$(ls "$work/root/SAVE")" ] || fail "special start: a game was saved"

fresh
run "$scripts/save_load.txt"; rc=$?
[ $rc -eq 0 ] || fail "save and load run ended with $rc"
slot3="$work/root/SAVE/SAVEGAME.  3"
# The office draws its walkers' goals from the game's random generator, so the clock's two seeds
# (bytes 32 to 39) move on between the load and the second save; everything else is equal.
slot4="$work/root/SAVE/SAVEGAME.  4"
{ cmp -n 32 "$slot3" "$slot4" && cmp -i 40 "$slot3" "$slot4"; } || fail "the two slot files differ"
log="$work/root/$(ls "$work/root" | grep -i '^out$')"
labels="GLOBALINIT LABOURINIT MENUINIT KRIMIINIT MAPINIT HQINIT OPTIONINIT DATEINIT FAHRINIT CITYINIT BUERO
REPOINIT IMMOINIT PAPERINIT NEWSINIT BESTECHINIT AUSBILINIT SCHUTZINIT LAGERINIT BOSSINIT WAFFENINIT EREIGINIT
SOUND SPENDE ENDGLOBALINIT"
# The labels up to the end of the start-up (a new game logs counters of its own after it).
got=$(sed -n 's/^([^)]*) \([A-Z]*\): [0-9]*\r\{0,1\}$/\1/p' "$log" | grep -v PATH | sed '/^ENDGLOBALINIT$/q' | tr '\n' ' ')
want=$(echo $labels | tr '\n' ' ')
[ "$got" = "$want" ] || fail "init labels: $got"
grep -q "CDROMPATH: " "$log" || fail "no CDROMPATH line"
[ "$(grep -o '[A-Z]*PATH: ' "$log" | tail -n 1)" = "CDROMPATH: " ] || fail "CDROMPATH is not the last path"
grep -q "ENDNEWGAME" "$log" || fail "no ENDNEWGAME"
cp "$slot3" "$work/whole"

offsets=$("$zsave" dump "$work/whole" 2>/dev/null | sed -n 's/^@\([0-9]*\) .*/\1/p')
if [ "$every" = spread ]; then
  every=$(( $(echo "$offsets" | wc -l) / 10 ))
  [ "$every" -ge 1 ] || every=1
fi
n=0
for off in $(echo "$offsets"); do
  n=$((n + 1))
  [ $((n % every)) -eq 1 ] || [ "$every" -eq 1 ] || continue
  fresh
  head -c "$off" "$work/whole" >"$slot3"
  cp "$slot3" "$work/cut"
  run "$scripts/refused_load.txt"; rc=$?
  [ $rc -eq 0 ] || fail "cut at $off: status $rc"
  cmp -s "$slot3" "$work/cut" || fail "cut at $off: the file changed"
  ls "$work/root/SAVE" | grep -qv "^SAVEGAME\.  3$" && fail "cut at $off: something was saved"
  grep -q "ENDNEWGAME" "$work/root/$(ls "$work/root" | grep -i '^out$')" && fail "cut at $off: a game was started"
done
[ $n -gt 10 ] || fail "zsave dump listed $n blocks"
echo "ok: $n blocks"
