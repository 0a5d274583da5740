#!/usr/bin/env bash
# Opening a catalogue of 100,000 pictures (75 x 50 thumbnails of 11 KB) to its first page
# of thumbnails: a process that makes TMainData, opens the catalogue and reads the first 40
# thumbnails in date order, from its launch to the page read; as a ratio to sqlite3 listing
# the picture Ids in date order ("SELECT Id FROM Images ORDER BY Date, Title") and reading
# those 40 thumbnails, both measured here in the same run (median of 5). Also the peak
# memory and what the open cursors hold per picture (resident memory after the page,
# less the same process's on an empty catalogue, over the number of pictures).
#   bench/open-first-page.sh [BUILD_DIR] [PICTURES]
set -euo pipefail
build=${1:-build}
count=${2:-100000}
bench="$build/bench/bench_open_first_page"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed for the reference" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work/db" --make "$count"
"$bench" "$work/empty" --make 0 >/dev/null
file="$work/db/Images.FFD"
order='SELECT Id FROM Images ORDER BY Date, Title'
page=$(sqlite3 "$file" "$order LIMIT 40" | paste -sd, -)
short='SELECT Id, Title, Date, DateDesc, Location, PhotographerId, SubmittedDate, SubmittedById,
  Pic_Original_FileName, Pic_Original_Ext FROM Images ORDER BY Date, Title'

now() { date +%s%N; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f\n", (b - a) / 1e6}'; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for _ in 1 2 3 4 5; do
  "$bench" "$work/db" "$(now)" >"$work/last.txt"
  head -1 "$work/last.txt" >>"$work/ours.txt"   # done MS rss KB peak KB
  "$bench" "$work/empty" "$(now)" | head -1 >>"$work/empty.txt"
  t0=$(now)
  sqlite3 "$file" "$order; SELECT hex(Pic_Thumb) FROM Images WHERE Id IN ($page);" >/dev/null
  t1=$(now)
  ms "$t0" "$t1" >>"$work/ref.txt"
  t0=$(now)
  sqlite3 "$file" "$short" >/dev/null
  t1=$(now)
  ms "$t0" "$t1" >>"$work/short.txt"
done
col() { awk -v c="$2" '{print $c}' "$work/$1.txt" | median; }
ours=$(col ours 2)
rss=$(col ours 4)
peak=$(col ours 6)
emptyRss=$(col empty 4)
ref=$(median <"$work/ref.txt")
short=$(median <"$work/short.txt")
echo "pictures: $count (medians of 5; the breakdown is the last run's)"
tail -n +2 "$work/last.txt"
echo
printf 'ours: launch to first page read %.1f ms; resident %d MB, peak %d MB; empty catalogue resident %d MB\n' \
  "$ours" $((rss / 1024)) $((peak / 1024)) $((emptyRss / 1024))
awk -v r="$rss" -v e="$emptyRss" -v n="$count" 'BEGIN {
  printf "memory the open cursors hold: %.0f bytes per picture\n", (r - e) * 1024 / n }'
printf 'sqlite3 Ids in date order + the 40 thumbnails: %.1f ms\n' "$ref"
printf '(for scale: sqlite3 reading every short field of the pictures in date order: %.1f ms)\n' "$short"
awk -v o="$ours" -v r="$ref" 'BEGIN {printf "ratio: %.2fx (aim: at most 2x)\n", o / r}'
