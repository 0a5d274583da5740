#!/usr/bin/env bash
# Installs what Kinscope needs, builds it and starts it on its default local database:
# the "Data" folder of the user's data location (~/.local/share/Kinscope/Data), made on
# first start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=${KINSCOPE_BUILD_DIR:-build}
exec "$build/src/app/kinscope" "$@"
