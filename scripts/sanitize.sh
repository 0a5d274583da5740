#!/usr/bin/env bash
# Builds the imaging, picture-cache, record-rule and data-aware-control tests with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them: every hostile input file
# decoded under the sanitizers, and the code that owns pictures, records and the live
# cursors. Run by CI after the tests. The build is the one scripts/fuzz.sh uses too
# (scripts/configure-instrumented.sh), so the libraries are compiled once for both.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${KINSCOPE_SANITIZE_DIR:-build-sanitize}
scripts/configure-instrumented.sh "$build"
cmake --build "$build" --target tst_imaging tst_badinputs tst_pictures tst_records tst_widgets tst_livecursors tst_livedata
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -R '^tst_(imaging|badinputs|pictures|records|widgets|livecursors|livedata)$'
