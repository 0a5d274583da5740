#!/usr/bin/env bash
# The six-per-page photo album of 1,000 pictures (1024 x 768 medium copies) into a PDF
# file: its time as a ratio to decoding the same stored medium pictures alone in the same
# run (aim: at most 3x), and the peak memory it adds against one page of decoded pictures
# (six 1024 x 768 colour pictures, 13.5 MB) and against all of them. Each measurement runs
# in a process of its own.
#   bench/print-album.sh [BUILD_DIR] [PICTURES]
set -euo pipefail
build=${1:-build}
count=${2:-1000}
bench="$build/bench/bench_print_album"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work/db" --make "$count"
decode=$("$bench" "$work/db" decode | awk '/decode ms/ {print $3}')
out=$("$bench" "$work/db" print "$work/album.pdf")
echo "$out"
print=$(awk '/print ms/ {print $3}' <<<"$out")
peak=$(awk '/peak growth MB/ {print $4}' <<<"$out")
echo "decode alone ms $decode"
awk -v p="$print" -v d="$decode" -v m="$peak" -v n="$count" 'BEGIN {
  printf "album / decode alone: %.2fx (aim <= 3x)\n", p / d
  printf "peak memory added: %.1f MB = %.1f pages of decoded pictures (all %d would be %.0f MB)\n", m, m / 13.5, n, n * 2.25
}'
pdfinfo "$work/album.pdf" | grep -E '^(Pages|File size):' || true
