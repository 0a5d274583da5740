#!/usr/bin/env bash
# fuzz.sh CODEC [SECONDS]
#
# Builds the libFuzzer targets into the instrumented build that scripts/sanitize.sh uses
# too (build-sanitize/, or $KINSCOPE_SANITIZE_DIR; see scripts/configure-instrumented.sh:
# clang, the sanitizers plus libFuzzer's instrumentation), and runs the target of CODEC for
# SECONDS (default 60). CODEC is one of bmp ico pcx dcx tga pnm jpeg png tiff, or "all" to
# run each in turn (CI runs all for 20 s).
#
# Each target starts from its own corpus ($dir/corpus/CODEC, kept between runs and grown by
# the fuzzer), the hostile-file set of tests/data/make-bad-inputs.sh and good files of its
# type (fuzz/make_seeds.cpp). A finding (crash, sanitizer report, hang, broken promise)
# stops the run with a non-zero status and leaves its input in $dir/findings/CODEC/; rerun
# it with: $dir/fuzz/fuzz_CODEC FILE
set -euo pipefail
cd "$(dirname "$0")/.."

all=(bmp ico pcx dcx tga pnm jpeg png tiff)
codec=${1:-}
seconds=${2:-60}
if [ "$codec" = all ]; then
  codecs=("${all[@]}")
elif [[ " ${all[*]} " == *" $codec "* ]]; then
  codecs=("$codec")
else
  echo "usage: $0 {$(IFS='|'; echo "${all[*]}")|all} [SECONDS]" >&2
  exit 2
fi
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "SECONDS must be a whole number" >&2; exit 2; }

scripts/install-deps.sh
dir=${KINSCOPE_SANITIZE_DIR:-build-sanitize}
scripts/configure-instrumented.sh "$dir"
cmake --build "$dir" --target fuzz_make_seeds "${codecs[@]/#/fuzz_}"

# Seeds, made afresh each run: the hostile set by file extension, and the good files.
seeds=$dir/seeds
rm -rf "$seeds"
bash tests/data/make-bad-inputs.sh "$seeds/hostile" >/dev/null
"$dir/fuzz/fuzz_make_seeds" "$seeds/good"
extensions() {
  case $1 in
    bmp) echo bmp ;; ico) echo ico ;; pcx) echo pcx pcc ;; dcx) echo dcx ;; tga) echo tga vst afi ;;
    pnm) echo pbm pgm ppm pnm ;; jpeg) echo jpg jpeg JPG ;; png) echo png ;; tiff) echo tif tiff ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
passed=0
for c in "${codecs[@]}"; do
  mkdir -p "$dir/corpus/$c" "$dir/findings/$c" "$seeds/$c"
  for ext in $(extensions "$c"); do
    find "$seeds/hostile" -type f -name "*.$ext" -exec cp -t "$seeds/$c" {} +
  done
  cp -r "$seeds/good/$c/." "$seeds/$c/"
  echo "== fuzz_$c for ${seconds}s ($(find "$seeds/$c" -type f | wc -l) seeds, $(find "$dir/corpus/$c" -type f | wc -l) in the corpus)"
  # -max_len keeps mutations on small files (the bombs among the seeds are cut to it);
  # -timeout makes an input that takes 10 s a finding. Each new coverage line is left out.
  set +e +o pipefail
  "$dir/fuzz/fuzz_$c" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/$c/" "$dir/corpus/$c" "$seeds/$c" 2>&1 |
    grep --line-buffered -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse)|^"|recommended dictionary'
  status=${PIPESTATUS[0]}
  set -e -o pipefail
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$c: a finding (exit status $status); input in $dir/findings/$c/" >&2
    echo "fuzz: $passed passed, 1 failed"
    exit 1
  fi
  passed=$((passed + 1))
done
echo "fuzz: $passed passed, 0 failed"
