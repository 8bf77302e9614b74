#!/bin/sh
# The economy department screens played headless through zday on a copy of the demo tree:
#   economy_screens.sh ZDAY GAME_DIR SCRIPT_DIR WORK_DIR
# Each script NAME.zin opens its department (--dept) after a new game; its state line is compared with
# that of the same command without --dept. Each run's frames hold one of 32 or more colours in which
# no colour covers half the pixels. The hire saved in slot 3 loads to the same state line.
set -u
zday=$1 game=$2 scripts=$3 work=$4
. "$(dirname "$0")/screens_common.sh"

check labour-hire PERSON employees+1 reports+1 hour=9.50
check labour-dismiss PERSON employees-1 reports+1 popularity-15 hour=10.00
check lager-threshold LAGER threshold=97 hour=9.00
check product TARN product=1 hour=9.50
check laundering WASCH declared=300 hour=9.00
check donation SPENDEN money-1000 reports+1 popularity+10 hour=9.50
check vehicle-buy AUTO vehicles+1 reports+1 'money<' hour=9.75
check stock-buy B_RSE 'shares>' reports+2 'money<' hour=9.25
check weapon-buy WAFFE weapons+1 'black<' hour=9.25

# --- y21b ---
# The course's price: 25,000 to 120,000 from the black money; the bribe: 2000 for each level bought at
# target 3 (the fourth of the bribery levels).
paid() { echo $(( $(field "$base" black) - $(field "$got" black) )); }
check training-course AUSBILD training+1 reports+2 hour=9.50
[ "$(paid)" -ge 25000 ] && [ "$(paid)" -le 120000 ] || fail "training-course: $(paid) paid"
check bribe BEST popularity+20 hour=9.50
level=$(field "$got" bribery | cut -d/ -f4)
[ "$level" -gt 0 ] && [ "$(paid)" -eq $((2000 * level)) ] || fail "bribe: $(paid) paid for level $level"

# The hire saved and loaded again gives the same state line.
fresh
hired=$(ZEMO_INPUT="$scripts/labour-hire.zin" state --dept PERSON --save 3)
loaded=$(ZEMO_HEADLESS=1 "$zday" --data "$work/root" --load 3 --days 0 --state 2>/dev/null | sed -n 's/^state //p')
[ -n "$hired" ] && [ "$hired" = "$loaded" ] || fail "saved and loaded: '$hired' against '$loaded'"
echo "economy screens: all passed"
