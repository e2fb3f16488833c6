#!/usr/bin/env bash
# Checks that inside each source folder no units include one another in a
# circle. A unit is the files of one folder with one name before the first
# dot (X.h, X.cpp, X.inc, ...); unit A uses unit B when a file of A includes
# "folder/B.h" (or .hpp, .inc) of its own folder. Prints each circle found
# (the units of it and one include for each use between them); exit 1 if any.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
bad=0
for dir in */; do
  dir=${dir%/}
  case $dir in build* | tests | tools | bench | samples | docs | include | cmake) continue ;; esac
  mapfile -t files < <(find "$dir" -maxdepth 1 -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inc' \
                         -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) | LC_ALL=C sort)
  [[ ${#files[@]} -gt 0 ]] || continue
  awk -v dir="$dir" '
    function unit_of(name) { sub(/\..*$/, "", name); return name }
    function add_unit(u) { if (!(u in known)) { known[u] = 1; units[++n_units] = u } }
    FNR == 1 {
      file = FILENAME; sub(/^.*\//, "", file); from = unit_of(file); add_unit(from)
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
      match($0, /"[^"]*"/); path = substr($0, RSTART + 1, RLENGTH - 2)
      if (split(path, part, "/") != 2 || part[1] != dir || part[2] !~ /\.(h|hpp|inc)$/) next
      to = unit_of(part[2])
      if (to == from) next
      add_unit(to)
      if (!((from, to) in via)) { via[from, to] = file ":" FNR " includes " path; adj[from] = adj[from] " " to }
    }
    # Tarjan: each strongly connected set of more than one unit is a circle.
    function visit(v,   ws, n, i, w, members, m, j, k, t) {
      order[v] = low[v] = ++counter; stack[++sp] = v; on_stack[v] = 1
      n = split(adj[v], ws, " ")
      for (i = 1; i <= n; i++) {
        w = ws[i]
        if (!(w in order)) { visit(w); if (low[w] < low[v]) low[v] = low[w] }
        else if (on_stack[w] && order[w] < low[v]) low[v] = order[w]
      }
      if (low[v] != order[v]) return
      m = 0
      do { w = stack[sp--]; on_stack[w] = 0; members[++m] = w } while (w != v)
      if (m < 2) return
      for (j = 2; j <= m; j++)  # by name, for a steady report
        for (k = j; k > 1 && members[k - 1] > members[k]; k--) { t = members[k]; members[k] = members[k - 1]; members[k - 1] = t }
      line = "unit cycle in " dir "/ (" m " units):"
      for (j = 1; j <= m; j++) line = line " " members[j]
      print line
      for (j = 1; j <= m; j++)
        for (k = 1; k <= m; k++)
          if ((members[j], members[k]) in via) print "  " dir "/" via[members[j], members[k]]
      found = 1
    }
    END {
      for (i = 1; i <= n_units; i++) if (!(units[i] in order)) visit(units[i])
      exit found
    }' "${files[@]}" || bad=1
done
[[ $bad -eq 0 ]] || exit 1
echo "units inside each folder: no cycle"
