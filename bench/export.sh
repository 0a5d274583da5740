#!/usr/bin/env bash
# Exporting every picture of a catalogue (10,000 pictures in three of twenty categories
# each, the three stored pictures of a sample photograph in every record) into a new local
# database with TMainData::CopyDatabase, as File > Export to Local Database does; as a
# ratio to sqlite3's ".backup" of the same file into a new one, both measured here in the
# same run (median of 3).
#   bench/export.sh [BUILD_DIR] [PICTURES]
set -euo pipefail
build=${1:-build}
count=${2:-10000}
bench="$build/bench/bench_export"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed for the reference" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work/db" --make "$count"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for _ in 1 2 3; do
  rm -rf "$work/ours" "$work/ref"
  "$bench" "$work/db" "$work/ours" | awk '{print $2}' >>"$work/ours.txt"
  mkdir -p "$work/ref"
  t0=$(now)
  sqlite3 "$work/db/Images.FFD" ".backup '$work/ref/Images.FFD'"
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f\n", (b - a) / 1e6}' >>"$work/ref.txt"
done
ours=$(median <"$work/ours.txt")
ref=$(median <"$work/ref.txt")
size=$(du -m "$work/db/Images.FFD" | cut -f1)
echo "pictures: $count, catalogue file: ${size} MB (medians of 3)"
printf 'ours: export of every picture %.1f ms\n' "$ours"
printf 'sqlite3 .backup of the same file: %.1f ms\n' "$ref"
awk -v o="$ours" -v r="$ref" 'BEGIN { printf "ratio: %.2fx (aim: at most 2x)\n", o / r }'
