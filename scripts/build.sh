#!/usr/bin/env bash
# Configures and builds Kinscope into build/ (or $KINSCOPE_BUILD_DIR). Under CI, compiler
# warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KINSCOPE_BUILD_DIR:-build}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build" -G Ninja -DKINSCOPE_WERROR="$werror" >/dev/null
cmake --build "$build" --parallel
