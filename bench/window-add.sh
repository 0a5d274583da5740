#!/usr/bin/env bash
# Adding the real-photo corpus through the main window (a real window, offscreen: the
# files are dropped on its picture list, which adds them with its progress dialog, the
# routine Open File uses for several files), as a ratio to `kinscope-cli import` of the
# same files into a catalogue of its own, both measured here in the same run, alternating
# (median of 3 unless RUNS says otherwise). The window's figure is the time from the drop
# to its end; kinscope-cli's is its whole run, opening the catalogue included.
#   bench/window-add.sh [BUILD_DIR] [CORPUS_DIR]
# The corpus is made by bench/make-corpus.sh when CORPUS_DIR does not exist yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
corpus=${2:-$here/corpus}
runs=${RUNS:-3}
cli="$build/tools/kinscope-cli/kinscope-cli"
bench="$build/bench/bench_window_add"
for f in "$cli" "$bench"; do [ -x "$f" ] || { echo "build first: $f is missing" >&2; exit 1; }; done
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
[ -d "$corpus/real" ] || bash "$here/make-corpus.sh" "$corpus" >&2

mapfile -t files < <(find "$corpus/real" "$corpus/derived" -type f -iname '*.jpg' | sort)
n=${#files[@]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for i in $(seq "$runs"); do
  rm -rf "$work/cli" "$work/win"
  "$cli" create "$work/cli" >/dev/null
  "$cli" create "$work/win" >/dev/null
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$cli" import "$work/cli" "${files[@]}" >/dev/null 2>&1
  awk '{printf "%s %.2f\n", $1, $2 + $3}' "$work/time" >>"$work/cli.txt"
  "$bench" "$work/win" "${files[@]}" 2>/dev/null | head -1 >>"$work/win.txt"   # wall S cpu S added N
  added=$(tail -1 "$work/win.txt" | awk '{print $6}')
  [ "$added" = "$n" ] || { echo "the window added $added of $n pictures" >&2; exit 1; }
done
cw=$(awk '{print $1}' "$work/cli.txt" | median)
cc=$(awk '{print $2}' "$work/cli.txt" | median)
ww=$(awk '{print $2}' "$work/win.txt" | median)
wc=$(awk '{print $4}' "$work/win.txt" | median)
echo "pictures: $n (medians of $runs)"
printf 'kinscope-cli import          wall %6.2f s  cpu %6.2f s\n' "$cw" "$cc"
printf 'window: drop on the list     wall %6.2f s  cpu %6.2f s\n' "$ww" "$wc"
awk -v a="$ww" -v b="$cw" -v c="$wc" -v d="$cc" 'BEGIN {
  printf "ratio window / kinscope-cli: wall %.2fx (aim: at most 1.2x), cpu %.2fx\n", a / b, c / d }'
