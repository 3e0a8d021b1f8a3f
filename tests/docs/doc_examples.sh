#!/usr/bin/env bash
# Runs every example of a reference page that is shown with its output (the
# "$ command" lines of its fenced blocks, with the lines after each as its
# output), in order, in one scratch folder with examples/ and the fixtures
# the page names, and compares what each prints (standard output and error)
# with what the page shows. A line "..." in the page stands for any number
# of lines.
#
#   doc_examples.sh PAGE.md DAITOOL EXAMPLES FIXTURES_DIR WORK_DIR
set -euo pipefail
page=$1 daitool=$2 examples=$3 fixtures=$4 work=$5

rm -rf "$work" && mkdir -p "$work/bin" "$work/run/build"  # build/: as in a built clone
ln -s "$daitool" "$work/bin/daitool"
ln -s "$examples" "$work/run/examples"
cp "$fixtures"/* "$work/run/"
export PATH="$work/bin:$PATH"

# One file per example: cmd.N holds the command, want.N the output shown.
awk -v dir="$work" '
  /^```/ { inside = !inside; n_open = 0; next }
  inside && /^\$ / { ++n; printf "%s\n", substr($0, 3) > (dir "/cmd." n); printf "" > (dir "/want." n); n_open = 1; next }
  inside && n_open { print > (dir "/want." n) }
  END { print n + 0 > (dir "/count") }' "$page"
count=$(cat "$work/count")
[ "$count" -gt 0 ] || { echo "no examples with output in $page" >&2; exit 1; }

# 0 when the lines of $2 match those of $1, "..." matching any run of lines.
matches() {
  awk 'NR == FNR { want[++w] = $0; next } { got[++g] = $0 }
       END {
         i = 1; j = 1
         while (i <= w) {
           if (want[i] == "...") {
             if (i == w) exit 0
             while (j <= g && got[j] != want[i + 1]) ++j
             if (j > g) exit 1
             ++i; continue
           }
           if (j > g || got[j] != want[i]) exit 1
           ++i; ++j
         }
         exit (j <= g)
       }' "$1" "$2"
}

failed=0
for ((k = 1; k <= count; ++k)); do
  cmd=$(cat "$work/cmd.$k")
  (cd "$work/run" && bash -c "$cmd") >"$work/got.$k" 2>&1 || true
  if matches "$work/want.$k" "$work/got.$k"; then
    echo "ok: $cmd"
  else
    echo "DIFFERS: $cmd"
    diff -u "$work/want.$k" "$work/got.$k" | sed 's/^/    /' || true
    failed=1
  fi
done
exit $failed
