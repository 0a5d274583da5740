#!/usr/bin/env bash
# Importing the real-photo corpus with kinscope-cli, against two references measured in
# the same run on the same files: libjpeg-turbo's djpeg decoding each file at full size,
# and vipsthumbnail making the two reduced outputs (a 1024x768-bounded JPEG at quality 70
# and a 75x50-bounded image). Then showing a medium picture from the imported database.
#   bench/import.sh [BUILD_DIR] [CORPUS_DIR]
# The corpus is made by bench/make-corpus.sh when CORPUS_DIR does not exist yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
corpus=${2:-$here/corpus}
cli="$build/tools/kinscope-cli/kinscope-cli"
[ -x "$cli" ] || { echo "build first: $cli is missing" >&2; exit 1; }
for tool in djpeg vipsthumbnail /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install libjpeg-turbo-progs libvips-tools time)" >&2; exit 1; }
done
[ -d "$corpus/real" ] || bash "$here/make-corpus.sh" "$corpus" >&2

mapfile -t files < <(find "$corpus/real" "$corpus/derived" -type f -iname '*.jpg' | sort)
n=${#files[@]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds of wall time, CPU time (user + system) and peak resident KB of a command.
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>&1
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time"
}

"$cli" create "$work/db" >/dev/null
read -r kw kc km < <(measure "$cli" import "$work/db" "${files[@]}")
read -r dw dc _ < <(measure bash -c 'for f in "$@"; do djpeg -outfile /dev/null "$f"; done' _ "${files[@]}")
read -r vw vc _ < <(measure bash -c 'd=$1; shift; for f in "$@"; do
    vipsthumbnail "$f" --size 1024x768 -o "$d/m.jpg[Q=70]" && vipsthumbnail "$f" --size 75x50 -o "$d/t.png"; done' _ "$work" "${files[@]}")

echo "pictures: $n"
printf 'kinscope-cli import  wall %6.2f s  cpu %6.2f s  (%.1f ms cpu per picture)  peak %d MB\n' "$kw" "$kc" "$(echo "$kc*1000/$n" | bc -l)" "$((km / 1024))"
printf 'djpeg full decode    wall %6.2f s  cpu %6.2f s\n' "$dw" "$dc"
printf 'vipsthumbnail x2     wall %6.2f s  cpu %6.2f s\n' "$vw" "$vc"
printf 'cpu ratio to djpeg: %.2fx (aim <= 1.0)   cpu ratio to vipsthumbnail: %.2fx (aim <= 0.5)\n' \
  "$(echo "$kc/$dc" | bc -l)" "$(echo "$kc/$vc" | bc -l)"
printf 'wall ratio to djpeg: %.2fx   wall ratio to vipsthumbnail: %.2fx\n' "$(echo "$kw/$dw" | bc -l)" "$(echo "$kw/$vw" | bc -l)"
echo
"$build/bench/bench_medium" "$work/db"
