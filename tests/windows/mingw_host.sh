#!/usr/bin/env bash
# Runs the mingw-w64 host command line of docs/windows.md (the sh block under
# "Building a mingw-w64 host") as it stands, in a scratch copy of a clone's
# root with the README's library program as host.cpp, then the host under
# Wine with nothing but the DLL beside it, on a pack daitool made. It must
# print the frames.
#
#   mingw_host.sh WINDOWS.md HOST.cpp BUILD_DIR DAITOOL.exe SOURCE_DIR WORK_DIR
set -euo pipefail
page=$1 host=$2 build=$3 daitool=$4 source=$5 work=$6
run="$source/cmake/toolchains/wine-run.sh"

rm -rf "$work" && mkdir -p "$work/root/build/windows-i686" "$work/root/data/ani" "$work/empty"
ln -s "$source/include" "$work/root/include"
ln -s "$build/src" "$work/root/build/windows-i686/src"
cp "$host" "$work/root/host.cpp"
cp "$source/examples/data/ani/hero.ani" "$work/root/data/ani/"

awk '/^## Building a mingw-w64 host/ { on = 1; next }
     on && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$page" >"$work/commands.sh"
[ -s "$work/commands.sh" ] || { echo "no sh block under 'Building a mingw-w64 host' in $page" >&2; exit 1; }
(cd "$work/root" && bash -euo pipefail "$work/commands.sh")

# The pack the program opens, data\anim.mpq with the member data\ani\hero.ani.
(cd "$work/root" && "$run" "$build/wine-prefix" "$work/empty" "$daitool" pack data/anim.mpq data/ani)
# Only the folder of host.exe on the DLL search path: the DLL beside it.
out=$(cd "$work/root" && "$run" "$build/wine-prefix" "$work/empty" ./host.exe | tr -d '\r')
expected='art\hero\walk0001.bmp
art\hero\walk0002.bmp
art\hero\walk0003.bmp
art\hero\walk0004.bmp'
if [ "$out" != "$expected" ]; then
  printf 'the host printed:\n%s\nexpected:\n%s\n' "$out" "$expected" >&2
  exit 1
fi
echo "$out"
