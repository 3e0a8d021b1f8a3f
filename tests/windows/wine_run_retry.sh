#!/bin/sh
# wine_run_retry.sh WINE_RUN WORK_DIR: checks for which results of Wine
# wine-run.sh runs a program a second time. A stand-in `wine` first on
# PATH plays each outcome (the real Wine is never started): only Wine's own
# death by SIGSEGV is retried, once; a program's page fault (exit 5), a failed
# test (exit 1) and success are passed on from the single run.
set -u
ulimit -c 0  # the stand-in's deaths by SIGSEGV leave no core files
wine_run=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/prefix"
touch "$work/prefix/.dai-ready"  # a made prefix: no wineboot

# The stand-in logs its arguments, then behaves as $work/plan says for this
# call: one word per call, the last word repeating.
cat >"$work/bin/wine" <<'EOF'
#!/bin/sh
work=$(dirname "$0")/..
echo "$*" >>"$work/calls"
n=$(wc -l <"$work/calls")
set -- $(cat "$work/plan")
while [ "$n" -gt 1 ] && [ "$#" -gt 1 ]; do shift; n=$((n - 1)); done
case $1 in
  segv) kill -SEGV $$ ;;
  *) exit "$1" ;;
esac
EOF
chmod +x "$work/bin/wine"

failures=0
# check PLAN STATUS CALLS RETRIED: runs wine-run.sh with the stand-in playing
# PLAN; wants exit status STATUS, CALLS runs of wine, and the retry note on
# stderr when RETRIED is yes.
check() {
  echo "$1" >"$work/plan"
  rm -f "$work/calls"
  status=0
  PATH="$work/bin:$PATH" "$wine_run" "$work/prefix" "$work" prog.exe --flag \
    2>"$work/stderr" || status=$?
  calls=$(wc -l <"$work/calls")
  note=no
  grep -q "died of SIGSEGV running prog.exe" "$work/stderr" && note=yes
  if [ "$status" -ne "$2" ] || [ "$calls" -ne "$3" ] || [ "$note" != "$4" ]; then
    echo "plan '$1': exit $status, $calls run(s), retry note: $note;" \
      "wanted exit $2, $3 run(s), retry note: $4" >&2
    failures=$((failures + 1))
  fi
  if [ "$(sort -u "$work/calls")" != "prog.exe --flag" ]; then
    echo "plan '$1': wine was given '$(sort -u "$work/calls")', not 'prog.exe --flag'" >&2
    failures=$((failures + 1))
  fi
}

check "0" 0 1 no         # passed
check "1" 1 1 no         # a test failed
check "5" 5 1 no         # the program's own page fault
check "segv 0" 0 2 yes   # Wine crashed, then the program passed
check "segv 1" 1 2 yes   # Wine crashed, then a test failed
check "segv segv" 139 2 yes  # Wine crashed twice: the second crash stands

if [ "$failures" -ne 0 ]; then
  echo "wine_run_retry: $failures check(s) failed" >&2
  exit 1
fi
