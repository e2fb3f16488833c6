#!/usr/bin/env bash
# Checks of the built and the installed suite, run by CTest:
#   check_install.sh stripped BUILD KEEPS_DEBUG
#     an installation's libraries and command carry no debugging information;
#     when the build type keeps it (KEEPS_DEBUG 1), the build's libraries do.
#   check_install.sh runpaths BUILD
#     no program or library of the build or of an installation searches the
#     current folder: every run-path entry is an absolute folder or starts
#     with $ORIGIN (an empty entry, or a relative one, means the current
#     folder to the loader).
set -uo pipefail
mode=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }

# The ELF programs and shared libraries below a folder (not CMake's own probes).
elf_files() {
  find "$1" -path '*/CMakeFiles' -prune -o -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print |
    while IFS= read -r f; do
      [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] && printf '%s\n' "$f"
    done
}

rc=0
case $mode in
  stripped)
    keeps_debug=$3
    for f in "$prefix"/lib/lib*.so "$prefix"/bin/corpus; do
      if readelf -S "$f" | grep -q debug_info; then echo "debugging information in $f"; rc=1; fi
    done
    if [ "$keeps_debug" = 1 ] && ! readelf -S "$build/lib/libCorpusapi.so" | grep -q debug_info; then
      echo "no debugging information in $build/lib/libCorpusapi.so"; rc=1
    fi
    ;;
  runpaths)
    checked=0
    while IFS= read -r f; do
      checked=$((checked + 1))
      paths=$(readelf -d "$f" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
      [ -n "$paths" ] || continue
      while IFS= read -r path; do
        IFS=: read -r -a entries <<<"$path"
        # A trailing ":" is an empty entry too.
        [[ $path == *: ]] && entries+=("")
        for e in "${entries[@]}"; do
          if [[ $e != /* && $e != '$ORIGIN'* ]]; then
            echo "$f: run path [$path] searches the current folder (entry \"$e\")"; rc=1; break
          fi
        done
      done <<<"$paths"
    done < <(elf_files "$build"; elf_files "$prefix")
    [ "$checked" -gt 0 ] || { echo "no programs or libraries found"; rc=1; }
    ;;
  *) echo "unknown mode $mode"; rc=2 ;;
esac
exit $rc
