#!/usr/bin/env bash
# Installs what building and testing dai needs beyond the base image.
# Idempotent: packages already present are skipped. Needs root (apt-get).
#
#   scripts/install-deps.sh            native build, tests, tool, fuzzers
#   scripts/install-deps.sh --windows  also the i686 mingw-w64 cross compiler and Wine
#   scripts/install-deps.sh --browser  also headless Chromium for the preview page's test
set -euo pipefail

want_windows=0
want_browser=0
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
    --browser) want_browser=1 ;;
    *) echo "install-deps: unknown option '$arg'" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

missing=()
need() { # need PACKAGE...: queue the packages that dpkg does not report installed
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
}

need cmake ninja-build g++ clang llvm lld libgtest-dev libgmock-dev googletest \
     libbenchmark-dev libcli11-dev libclang-rt-14-dev binutils pkg-config python3 \
     libstb-dev

if [ "$want_windows" -eq 1 ]; then
  # The i686 mingw-w64 compilers of the posix thread model (C for GoogleTest's
  # build, C++ for everything), their binutils (objdump and c++filt for the
  # DLL checks), and Wine with its 32-bit part to run the tests. wine32 is an
  # i386 package: the architecture must be known before the package lists are
  # updated below.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  need gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
       wine wine32:i386
fi

if [ "$want_browser" -eq 1 ]; then
  # Large (a few hundred MB with its libraries), so only on request: .ci/run
  # asks for it, a plain build does not need it.
  need chromium
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install-deps: nothing to install"
fi
