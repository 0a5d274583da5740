#!/usr/bin/env bash
# Opening a cursor in "ByDate" order on 100,000 picture records and walking it from First
# to Eof, as a ratio to sqlite3's own "SELECT Id FROM Images ORDER BY Date, Title" on the
# same file, both measured here in the same run (median of 5).
#   bench/cursor-walk.sh [BUILD_DIR] [RECORDS]
set -euo pipefail
build=${1:-build}
count=${2:-100000}
bench="$build/bench/bench_cursor_walk"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed for the reference" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work" --make "$count"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ours=()
ref=()
for _ in 1 2 3 4 5; do
  ours+=("$("$bench" "$work" | awk '{print $1}')")
  t0=$(now)
  sqlite3 "$work/Images.FFD" 'SELECT Id FROM Images ORDER BY Date, Title' >/dev/null
  t1=$(now)
  ref+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", (b - a) / 1e6}')")
done
o=$(printf '%s\n' "${ours[@]}" | median)
r=$(printf '%s\n' "${ref[@]}" | median)
echo "records: $count"
echo "cursor open + walk (ms, median of 5): $o"
echo "sqlite3 SELECT Id ORDER BY Date, Title (ms, median of 5): $r"
awk -v o="$o" -v r="$r" 'BEGIN {printf "ratio: %.2fx (aim: at most 3x)\n", o / r}'
