#!/usr/bin/env bash
# The library exports exactly the functions that include/corpusapi.h declares.
set -euo pipefail
header="$1"
lib="$2"
declared=$(grep -oE '^CORPUSAPI_API [^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\(' "$header" |
  sed -E 's/.*[ *]([A-Za-z_][A-Za-z0-9_]*)\($/\1/' | sort)
exported=$(nm -D --defined-only "$lib" | awk '$2 == "T" || $2 == "W" || $2 == "i" { print $3 }' | sort)
if [[ "$declared" != "$exported" ]]; then
  diff <(echo "$declared") <(echo "$exported") || true
  echo "exports differ from the header (< declared only, > exported only)"
  exit 1
fi
echo "exports match the header: $(echo "$declared" | wc -l) functions"
