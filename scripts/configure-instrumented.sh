#!/usr/bin/env bash
# configure-instrumented.sh BUILD_DIR
#
# Configures the one instrumented build that the sanitizer tests (scripts/sanitize.sh) and the
# fuzzers (scripts/fuzz.sh) share: clang with AddressSanitizer and UndefinedBehaviorSanitizer
# (KINSCOPE_SANITIZE) plus libFuzzer's coverage instrumentation (KINSCOPE_FUZZ), optimised
# enough to run quickly, with Qt's own assertions on (a debug configuration). Both scripts
# build only the targets they run, so a library compiled for one is reused by the other.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: $0 BUILD_DIR}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DKINSCOPE_SANITIZE=ON -DKINSCOPE_FUZZ=ON -DKINSCOPE_BUILD_TESTS=ON >/dev/null
