#!/bin/sh
# wine-run.sh PREFIX DLLDIR PROGRAM [ARGS...]: runs a Windows program under
# Wine with the private prefix PREFIX, DLLDIR on the DLL search path (where
# dai.dll is built), Wine's debug output off and no Mono or Gecko install
# prompts. The prefix is made on first use; concurrent first runs wait for the
# one that makes it. Exits with the program's exit code (a program that Wine
# itself crashes under is run a second time, see below).
set -eu
if [ "$#" -lt 3 ]; then
  echo "usage: wine-run.sh PREFIX DLLDIR PROGRAM [ARGS...]" >&2
  exit 2
fi
prefix=$1
dlldir=$2
shift 2

WINEPREFIX=$prefix
WINEARCH=win32
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
# Wine maps the root of the build machine's file system to drive Z:.
WINEPATH="Z:$(printf '%s' "$dlldir" | tr '/' '\\')${WINEPATH:+;$WINEPATH}"
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES WINEPATH
# No window ever: console programs need no display.
unset DISPLAY WAYLAND_DISPLAY

if ! command -v wine >/dev/null 2>&1; then
  echo "wine-run.sh: wine not found in PATH (scripts/install-deps.sh --windows installs it)" >&2
  exit 127
fi

if [ ! -f "$prefix/.dai-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.dai-ready" ]; then
      rm -rf "$prefix"
      if ! wineboot -i >"$prefix.log" 2>&1; then
        echo "wine-run.sh: wineboot -i failed for $prefix (see $prefix.log)" >&2
        exit 1
      fi
      wineserver -w
      touch "$prefix/.dai-ready"
    fi
  ) 9>"$prefix.lock"
fi

# A fault in the program is not a crash of Wine: Wine turns it into an
# unhandled exception, prints a page-fault dump and exits with 5 (the low byte
# of 0xC0000005). Wine's own process dying of SIGSEGV (exit status 139 here)
# is a fault of Wine, seen once when the build machine was heavily loaded
# and not again in hundreds of runs of the same program. That alone is run
# once more, and said so; a second such death, like every other result,
# stands.
status=0
wine "$@" || status=$?
if [ "$status" -ne 139 ]; then
  exit "$status"
fi
echo "wine-run.sh: wine itself died of SIGSEGV running $1; running it once more" >&2
exec wine "$@"
