#!/usr/bin/env bash
# Switching the category filter of a catalogue of 100,000 pictures in three of twenty
# categories each (300,000 category rows) from "All" to one category and back, as a ratio
# to sqlite3 reading the category rows and the picture ids from the same file
# ("SELECT ImageId, CategoryId FROM ImageCategory; SELECT Id FROM Images"), both measured
# here in the same run (median of 5). Also the heap the filter's state holds per category
# row.
#   bench/category-switch.sh [BUILD_DIR] [PICTURES]
set -euo pipefail
build=${1:-build}
count=${2:-100000}
bench="$build/bench/bench_category_switch"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed for the reference" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work/db" --make "$count"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for _ in 1 2 3 4 5; do
  "$bench" "$work/db" >"$work/last.txt"
  head -1 "$work/last.txt" >>"$work/ours.txt"   # to MS back MS state-bytes B links N refresh MS
  t0=$(now)
  sqlite3 "$work/db/Images.FFD" 'SELECT ImageId, CategoryId FROM ImageCategory; SELECT Id FROM Images' >/dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f\n", (b - a) / 1e6}' >>"$work/ref.txt"
done
col() { awk -v c="$1" '{print $c}' "$work/ours.txt" | median; }
total=$(awk '{printf "%.1f\n", $2 + $4}' "$work/ours.txt" | median)
ref=$(median <"$work/ref.txt")
bytes=$(col 6)
refresh=$(col 10)
links=$(col 8)
echo "pictures: $count (medians of 5; the breakdown is the last run's)"
tail -n +2 "$work/last.txt"
echo
printf 'ours: All -> one category %.1f ms + back to All %.1f ms = %.1f ms\n' "$(col 2)" "$(col 4)" "$total"
printf 'sqlite3 reading the category rows and the picture ids: %.1f ms\n' "$ref"
printf 'for scale: the picture cursor read again with no filter (the dialog does so after the switch): %.1f ms\n' "$refresh"
awk -v t="$total" -v r="$ref" -v b="$bytes" -v l="$links" 'BEGIN {
  printf "ratio: %.2fx (aim: at most 2x); filter state %.1f bytes per category row\n", t / r, b / l }'
