#!/usr/bin/env bash
# fuzz.sh TARGET [SECONDS]
#
# Builds the libFuzzer targets into the instrumented build that scripts/sanitize.sh uses
# too (build-sanitize/, or $KINSCOPE_SANITIZE_DIR; see scripts/configure-instrumented.sh:
# clang, the sanitizers plus libFuzzer's instrumentation), and runs TARGET for SECONDS
# (default 60). TARGET is a decoder (bmp ico
# pcx dcx tga pnm jpeg png tiff), one of the other readers of outside input (scaled: the
# scaled JPEG decoding of import and preview and the stored copies made from it; saneframes:
# scanned images assembled from what a SANE device sends; dragnames: names of files dragged
# out; servernames, recententries, commandline: those parsers; storagedates: the stored
# form of dates; rowfields: values put into fields; gedcom: GEDCOM files brought in), or
# "all" to run each in turn. With
# "all" the readers other than the decoders and scaled get a share of SECONDS (saneframes
# 3/4, the text and value parsers 2/5): CI runs all for 20 s, about four and a half minutes.
# Only the targets of the run are built.
#
# Each target starts from its own corpus ($dir/corpus/TARGET, kept between runs and grown
# by the fuzzer), the hostile-file set of tests/data/make-bad-inputs.sh (decoders and
# scaled) and good inputs (fuzz/make_seeds.cpp). A finding (crash, sanitizer report, hang,
# broken promise) stops the run with a non-zero status and leaves its input in
# $dir/findings/TARGET/; rerun it with: $dir/fuzz/fuzz_TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."

codecs=(bmp ico pcx dcx tga pnm jpeg png tiff)
readers=(scaled saneframes dragnames servernames recententries commandline storagedates rowfields gedcom)
all=("${codecs[@]}" "${readers[@]}")
target=${1:-}
seconds=${2:-60}
if [ "$target" = all ]; then
  targets=("${all[@]}")
elif [[ " ${all[*]} " == *" $target "* ]]; then
  targets=("$target")
else
  echo "usage: $0 {$(IFS='|'; echo "${all[*]}")|all} [SECONDS]" >&2
  exit 2
fi
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "SECONDS must be a whole number" >&2; exit 2; }

scripts/install-deps.sh
dir=${KINSCOPE_SANITIZE_DIR:-build-sanitize}
scripts/configure-instrumented.sh "$dir"
cmake --build "$dir" --target fuzz_make_seeds "${targets[@]/#/fuzz_}"

# Seeds, made afresh each run: the hostile set by file extension, and the good files.
seeds=$dir/seeds
rm -rf "$seeds"
bash tests/data/make-bad-inputs.sh "$seeds/hostile" >/dev/null
"$dir/fuzz/fuzz_make_seeds" "$seeds/good"
extensions() {
  case $1 in
    bmp) echo bmp ;; ico) echo ico ;; pcx) echo pcx pcc ;; dcx) echo dcx ;; tga) echo tga vst afi ;;
    pnm) echo pbm pgm ppm pnm ;; jpeg|scaled) echo jpg jpeg JPG ;; png) echo png ;; tiff) echo tif tiff ;;
  esac
}
# The longest input the fuzzer makes: small files for the decoders, pictures of up to
# 100 megapixels for the scaled decoding, short texts for the parsers.
max_len() {
  case $1 in
    scaled) echo 524288 ;; saneframes|gedcom) echo 65536 ;; dragnames|servernames|recententries|commandline|storagedates|rowfields) echo 4096 ;;
    *) echo 16384 ;;
  esac
}
# Seconds of a target in a run of all.
share() {
  case $1 in
    saneframes) echo $(( seconds * 3 / 4 )) ;;
    gedcom) echo $(( seconds / 2 )) ;;
    dragnames|servernames|recententries|commandline|storagedates|rowfields) echo $(( seconds * 2 / 5 )) ;;
    *) echo "$seconds" ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
passed=0
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t" "$seeds/$t"
  for ext in $(extensions "$t"); do
    find "$seeds/hostile" -type f -name "*.$ext" -exec cp -t "$seeds/$t" {} +
  done
  [ -d "$seeds/good/$t" ] && cp -r "$seeds/good/$t/." "$seeds/$t/"
  run_seconds=$seconds
  [ ${#targets[@]} -gt 1 ] && run_seconds=$(share "$t")
  echo "== fuzz_$t for ${run_seconds}s ($(find "$seeds/$t" -type f | wc -l) seeds, $(find "$dir/corpus/$t" -type f | wc -l) in the corpus)"
  # -max_len keeps mutations on inputs of the target's size (the bombs among the seeds are
  # cut to it); -timeout makes an input that takes 10 s a finding. Each new coverage line is
  # left out.
  set +e +o pipefail
  "$dir/fuzz/fuzz_$t" -max_total_time="$run_seconds" -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/$t/" "$dir/corpus/$t" "$seeds/$t" 2>&1 |
    grep --line-buffered -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse)|^"|recommended dictionary'
  status=${PIPESTATUS[0]}
  set -e -o pipefail
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$t: a finding (exit status $status); input in $dir/findings/$t/" >&2
    echo "fuzz: $passed passed, 1 failed"
    exit 1
  fi
  passed=$((passed + 1))
done
echo "fuzz: $passed passed, 0 failed"
