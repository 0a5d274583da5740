#!/usr/bin/env bash
# Fails when an include climbs the folder chain: platform -> engine -> catalogue -> the
# window panes (pictures, people, categories, reports, distribution) -> app. The
# data-aware controls and the picture view in platform/widgets bind to the engine's data
# sources, so they stand between the engine and the catalogue; the command-line companion
# stands beside the panes: it uses the catalogue, and the report module and the category
# filter as the window does, never the app. Quoted and angled includes of our own folders
# both count.
set -euo pipefail
cd "$(dirname "$0")/.."
rank() {
  case "$1" in
    platform/widgets/*) echo 3 ;; platform/*) echo 0 ;; engine/*) echo 2 ;; catalogue/*) echo 4 ;;
    pictures/*|people/*|categories/*|reports/*|distribution/*) echo 6 ;;
    app/*) echo 8 ;; *) echo -1 ;;
  esac
}
bad=0
while IFS= read -r file; do
  rel=${file#src/}
  if [[ $file == tools/* ]]; then own=6; else own=$(rank "$rel"); fi
  while IFS= read -r hit; do
    line=${hit%%:*}
    inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/' <<<"${hit#*:}")
    r=$(rank "$inc")
    if (( r > own )); then
      echo "$file:$line: #include \"$inc\" climbs the folder chain"
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" || true)
done < <(find src tools -name '*.cpp' -o -name '*.h' | sort)
exit $bad
