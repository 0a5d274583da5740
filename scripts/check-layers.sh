#!/usr/bin/env bash
# Fails when an include climbs the folder chain: platform -> engine -> catalogue -> the
# window panes (pictures, people, categories, reports, distribution) -> app. The
# command-line companion stands beside app and uses the catalogue at most; the data-aware
# controls in platform/widgets bind to the engine's data sources, never to the catalogue.
set -euo pipefail
cd "$(dirname "$0")/.."
rank() {
  case "$1" in
    platform/widgets/*) echo 1 ;; platform/*) echo 0 ;; engine/*) echo 1 ;; catalogue/*) echo 2 ;;
    pictures/*|people/*|categories/*|reports/*|distribution/*) echo 3 ;;
    app/*) echo 4 ;; *) echo -1 ;;
  esac
}
bad=0
while IFS= read -r file; do
  rel=${file#src/}
  if [[ $file == tools/* ]]; then own=2; else own=$(rank "$rel"); fi
  while IFS= read -r hit; do
    line=${hit%%:*}
    inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${hit#*:}")
    r=$(rank "$inc")
    if (( r > own )); then
      echo "$file:$line: #include \"$inc\" climbs the folder chain"
      bad=1
    fi
  done < <(grep -n '^#include "' "$file" || true)
done < <(find src tools -name '*.cpp' -o -name '*.h' | sort)
exit $bad
