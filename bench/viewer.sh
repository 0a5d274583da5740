#!/usr/bin/env bash
# The picture view on a 6000 x 4000 photograph at 25 %, 100 % and 400 % and fitted into a
# window being resized: the time to paint one 1280 x 800 screen as a ratio to painting it
# from an already scaled picture in the same run, the first screen at a zoom against
# scaling the whole picture, and the peak memory against the whole picture at its
# displayed size. Each zoom runs in a process of its own.
#   bench/viewer.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
bench="$build/bench/bench_viewer"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
for mode in 25 100 400 fit; do
  "$bench" "$mode" 2>/dev/null
done
