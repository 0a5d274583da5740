#!/usr/bin/env bash
# Checking a whole catalogue (PICTURES photographs of 1600 x 1200, each stored three times,
# in three of twenty categories) with the check of kinscope-cli check and File > Check
# Database, as a ratio to SQLite's own PRAGMA integrity_check of the same file plus decoding
# every stored thumbnail and medium picture one after another (the catalogue's collation
# registered, as the plain sqlite3 shell cannot), both measured here in the same run
# (medians of 3, the file in the page cache for both). The check also decodes every
# original, at the smallest scale its decoder offers: the same reference with the originals
# decoded that way too is the like-for-like figure.
#   bench/check.sh [BUILD_DIR] [PICTURES]
set -euo pipefail
build=${1:-build}
count=${2:-2000}
bench="$build/bench/bench_check"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work/db" --make "$count"
cat "$work/db/Images.FFD" >/dev/null

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for _ in 1 2 3; do
  "$bench" "$work/db" --ours >"$work/o"
  "$bench" "$work/db" --reference >"$work/r"
  "$bench" "$work/db" --reference-all >"$work/a"
  for f in wall cpu problems; do
    awk -v k=$f '$1 == k {print $2}' "$work/o" >>"$work/ours.$f"
    awk -v k=$f '$1 == k {print $2}' "$work/r" >>"$work/ref.$f"
    awk -v k=$f '$1 == k {print $2}' "$work/a" >>"$work/all.$f"
  done
done
size=$(du -m "$work/db/Images.FFD" | cut -f1)
echo "pictures: $count, catalogue file: ${size} MB (medians of 3)"
printf 'ours: the whole check %.1f ms wall, %.1f ms CPU, %s problems\n' \
  "$(median <"$work/ours.wall")" "$(median <"$work/ours.cpu")" "$(median <"$work/ours.problems")"
printf 'reference: integrity_check + decoding thumbnails and medium pictures %.1f ms wall, %.1f ms CPU, %s problems\n' \
  "$(median <"$work/ref.wall")" "$(median <"$work/ref.cpu")" "$(median <"$work/ref.problems")"
printf 'the same with every original decoded as the check does: %.1f ms wall, %.1f ms CPU\n' \
  "$(median <"$work/all.wall")" "$(median <"$work/all.cpu")"
awk -v o="$(median <"$work/ours.wall")" -v r="$(median <"$work/ref.wall")" \
    -v oc="$(median <"$work/ours.cpu")" -v rc="$(median <"$work/ref.cpu")" \
    -v a="$(median <"$work/all.wall")" -v ac="$(median <"$work/all.cpu")" \
    'BEGIN { printf "ratio: %.2fx wall, %.2fx CPU (to the same work done plainly: %.2fx wall, %.2fx CPU)\n", o / r, oc / rc, o / a, oc / ac }'
