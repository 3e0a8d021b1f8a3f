#!/usr/bin/env bash
# Runs the README's daitool walkthrough (the sh block under "daitool
# walkthrough") as it stands, in a scratch copy of a clone's root: the tool
# under test where the block expects it, examples/ beside it. Every step must
# succeed, the look-ups must print their frames, and nothing may be left in
# the root.
#
#   readme_walkthrough.sh README.md DAITOOL EXAMPLES WORK_DIR
set -euo pipefail
readme=$1 daitool=$2 examples=$3 work=$4

rm -rf "$work" && mkdir -p "$work/root/build/default/tools/daitool" "$work/tmp"
ln -s "$daitool" "$work/root/build/default/tools/daitool/daitool"
ln -s "$examples" "$work/root/examples"

# The first sh block after the walkthrough heading.
awk '/^## daitool walkthrough/ { on = 1; next }
     on && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >"$work/walkthrough.sh"
[ -s "$work/walkthrough.sh" ] || { echo "no sh block under the walkthrough heading" >&2; exit 1; }

(cd "$work/root" && TMPDIR="$work/tmp" bash -euo pipefail "$work/walkthrough.sh") >"$work/out" 2>&1 ||
  { cat "$work/out"; echo "the walkthrough failed" >&2; exit 1; }
cat "$work/out"

for expected in 'art\hero\walk0004.bmp' '[Idle]' 'art\hero\attack03.bmp' \
                '3 animations, text form' '0x174B47E9  ani\hero.ani'; do
  grep -qF -- "$expected" "$work/out" || { echo "missing from the output: $expected" >&2; exit 1; }
done
left=$(cd "$work/root" && ls -A | grep -v -x -e build -e examples || true)
[ -z "$left" ] || { echo "left in the root: $left" >&2; exit 1; }
