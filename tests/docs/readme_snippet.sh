#!/usr/bin/env bash
# Runs the README's library snippet (compiled from the README by the build) in
# a scratch folder holding the pack it names, made by daitool as the README
# says, and checks that it prints the frames of Walk.
#
#   readme_snippet.sh SNIPPET DAITOOL EXAMPLES WORK_DIR
set -euo pipefail
snippet=$1 daitool=$2 examples=$3 work=$4

rm -rf "$work" && mkdir -p "$work/data/ani"
cp "$examples/data/ani/hero.ani" "$work/data/ani/"
cd "$work"
"$daitool" pack data/anim.mpq data/ani
out=$("$snippet")
expected='art\hero\walk0001.bmp
art\hero\walk0002.bmp
art\hero\walk0003.bmp
art\hero\walk0004.bmp'
if [ "$out" != "$expected" ]; then
  printf 'the snippet printed:\n%s\nexpected:\n%s\n' "$out" "$expected" >&2
  exit 1
fi
echo "$out"
