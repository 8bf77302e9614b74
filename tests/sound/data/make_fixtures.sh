#!/bin/sh
# Rebuilds the fixtures of the sound tests that come from outside tools (sox, csvmidi from midicsv).
set -e
cd "$(dirname "$0")"
for e in mu-law a-law; do
  sox -r 22050 -n -c 1 -e $e -b 8 $e.wav synth 2000s sine 200-6000 vol 0.8
  sox $e.wav -t raw -e signed -b 16 -L $e.raw
done
csvmidi song.csv song.mid
csvmidi order.csv order.mid
