#!/usr/bin/env bash
# Installs what Kinscope needs, builds it and runs every test. The tests need no display
# and start their own PostgreSQL servers on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=${KINSCOPE_BUILD_DIR:-build}
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900
