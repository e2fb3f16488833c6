#!/usr/bin/env bash
# Checks that no layer folder includes a header of a folder above it.
# The order below is the one place the layers are written down: a folder may
# include its own headers, those of folders before it, and the public
# headers of include/. Prints each include that runs back up; exit 1 if any.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
order="platform settings charnames engine lemmas texts reader search results
       wordlists indexes vedivarance controller keywords api host python"
dirs=()
for d in $order; do [[ -d $d ]] && dirs+=("$d"); done
{ grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "${dirs[@]}" \
    --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' \
    --include='*.cpp' --include='*.inc' || true; } |
  awk -v order="$order" '
    BEGIN { n = split(order, o, /[ \n]+/); for (i = 1; i <= n; i++) rank[o[i]] = i }
    {
      split($0, parts, ":"); file = parts[1]; split(file, p, "/"); from = p[1]
      match($0, /"[^"\/]+\//); to = substr($0, RSTART + 1, RLENGTH - 2)
      if ((to in rank) && rank[to] > rank[from]) {
        print "layer violation: " file " (" from ") includes " to "/"; bad = 1
      }
    }
    END { exit bad }'
echo "layer includes: ok ($(echo $order))"
