#!/usr/bin/env bash
# Checks that every header of a source folder (*.h, *.hpp, *.inc directly in a
# top-level folder) is named in that folder's README.md, by its file name.
# Prints each header that is missing, as "README gap: <folder>/README.md does
# not name <header>"; exit 1 if any.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
bad=0
for dir in */; do
  dir=${dir%/}
  case $dir in build* | tests | tools | bench | samples) continue ;; esac
  headers=$(find "$dir" -maxdepth 1 -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) \
              -printf '%f\n' | LC_ALL=C sort)
  [[ -n $headers ]] || continue
  if [[ ! -f $dir/README.md ]]; then
    echo "README gap: $dir/ has headers but no README.md"; bad=1; continue
  fi
  for h in $headers; do
    # The name must stand alone: "KeyWordList.h" is not named by "TKeyWordList.h".
    if ! grep -qE "(^|[^A-Za-z0-9_])${h//./\\.}([^A-Za-z0-9_]|$)" "$dir/README.md"; then
      echo "README gap: $dir/README.md does not name $h"; bad=1
    fi
  done
done
[[ $bad -eq 0 ]] || exit 1
echo "folder READMEs name every header: ok"
