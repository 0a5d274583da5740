#!/usr/bin/env bash
# The categories of every picture of a catalogue of 100,000 pictures in three of twenty
# categories each (300,000 category rows), as the category filter asks for them: opening
# the catalogue with TMainData::OpenDatabase, then ImageHasCategory for every picture; as
# a ratio to sqlite3 reading every category row ("SELECT ImageId, CategoryId FROM
# ImageCategory") from the same file, both measured here in the same run (median of 5).
#   bench/category-read.sh [BUILD_DIR] [PICTURES]
set -euo pipefail
build=${1:-build}
count=${2:-100000}
bench="$build/bench/bench_category_read"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed for the reference" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work/db" --make "$count"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for _ in 1 2 3 4 5; do
  "$bench" "$work/db" >"$work/last.txt"
  head -1 "$work/last.txt" >>"$work/ours.txt"   # open MS has-category MS categories-text MS load-all MS
  t0=$(now)
  sqlite3 "$work/db/Images.FFD" 'SELECT ImageId, CategoryId FROM ImageCategory' >/dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f\n", (b - a) / 1e6}' >>"$work/ref.txt"
done
col() { awk -v c="$1" '{print $c}' "$work/ours.txt" | median; }
open=$(col 2)
has=$(col 4)
text=$(col 6)
total=$(awk '{printf "%.1f\n", $2 + $4}' "$work/ours.txt" | median)
ref=$(median <"$work/ref.txt")
echo "pictures: $count (medians of 5; the breakdown is the last run's)"
tail -n +2 "$work/last.txt"
echo
printf 'ours: open %.1f ms + ImageHasCategory for every picture %.1f ms = %.1f ms (CategoriesText instead: %.1f ms)\n' \
  "$open" "$has" "$total" "$text"
printf 'sqlite3 SELECT ImageId, CategoryId FROM ImageCategory: %.1f ms\n' "$ref"
all=$(col 8)
printf 'ours, every entry loaded in one walk first (LoadAll, as the category filter does): %.1f ms\n' "$all"
awk -v t="$total" -v o="$open" -v h="$has" -v a="$all" -v r="$ref" 'BEGIN {
  printf "ratio: %.2fx (aim: at most 2x); opening alone %.2fx, the category questions alone %.2fx, after LoadAll %.2fx\n", t / r, o / r, h / r, a / r }'
