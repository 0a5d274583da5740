#!/usr/bin/env bash
# Installs the Debian packages Kinscope needs to build, run and test.
# Idempotent: does nothing when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools
  libsqlite3-dev sqlite3 libicu-dev
  libpq-dev postgresql
  qtkeychain-qt6-dev
  libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev libexif-dev
  libsane-dev libsane1
  xvfb xauth python3
  openbox x11-utils
  clang libclang-rt-14-dev
  ccache
  poppler-utils fonts-liberation2
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
