#!/usr/bin/env bash
# The thumbnail grid over a catalogue of 10,000 pictures (made once in a temporary folder):
# opening to the first painted page and scrolling page by page, as ratios to decoding the
# same thumbnails from their stored bytes in the same run, and the peak memory.
#   bench/thumbgrid.sh [BUILD_DIR] [PICTURES]
set -euo pipefail
build=${1:-build}
count=${2:-10000}
bench="$build/bench/bench_thumbgrid"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work/db" --make "$count"
"$bench" "$work/db" 2>/dev/null
