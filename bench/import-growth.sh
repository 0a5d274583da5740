#!/usr/bin/env bash
# The cost per picture of adding pictures to an open catalogue that already holds 50,000
# pictures, as a ratio to adding them to an empty one, both measured here in the same run
# (alternating, median of 5): (a) plain posts through the picture cursor, (b)
# AddPreparedPicture with a picture prepared beforehand; and, to show where any growth
# comes from, (c) the posts of (a) in one transaction and (d), (e) the storage alone
# doing the work of (b) and (c).
#   bench/import-growth.sh [BUILD_DIR] [PICTURES] [POSTS]
set -euo pipefail
build=${1:-build}
count=${2:-50000}
posts=${3:-300}
bench="$build/bench/bench_import_growth"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work/empty" --make 0
"$bench" "$work/full" --make "$count"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Each run prints: held N plain WALL CPU prepared WALL CPU transaction WALL CPU storage WALL CPU
# storage-transaction WALL CPU
for _ in 1 2 3 4 5; do
  "$bench" "$work/empty" "$posts" >>"$work/empty.txt"
  "$bench" "$work/full" "$posts" >>"$work/full.txt"
done
col() { awk -v c="$2" '{print $c}' "$work/$1.txt" | median; }
echo "pictures held: $(col full 2) against $(col empty 2); $posts pictures added each way, each run (median of 5)"
printf '%-58s %22s %22s %14s\n' "ms per picture, wall (cpu)" "into $count" "into empty" "ratio"
row() {
  local name=$1 c=$2 aim=$3
  local fw fc ew ec
  fw=$(col full "$c"); fc=$(col full $((c + 1))); ew=$(col empty "$c"); ec=$(col empty $((c + 1)))
  printf '%-58s %12.3f (%6.3f) %12.3f (%6.3f) %6.2fx (%.2fx)%s\n' "$name" "$fw" "$fc" "$ew" "$ec" \
    "$(echo "$fw / $ew" | bc -l)" "$(echo "$fc / $ec" | bc -l)" "$aim"
}
row "(a) plain post through fftbImages" 4 "   aim <= 1.2x"
row "(b) AddPreparedPicture, one category" 7 "   aim <= 1.2x"
row "(c) plain posts in one transaction (no disk wait each)" 10 ""
row "(d) storage alone: SQLite inserts of (b), no cursors" 13 ""
row "(e) storage alone: SQLite inserts of (c), no cursors" 16 ""
