#!/usr/bin/env bash
# Runs one fuzz target for a while, for a person hunting: tools/fuzz.sh NAME
# MINUTES (see tests/fuzz/README.md). Builds the sanitizer build first when
# needed; what the target finds stays in build-asan/tests/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# != 2)) || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh NAME MINUTES   (NAME: one of tests/fuzz/*_fuzz.cpp without _fuzz.cpp)" >&2
  exit 2
fi
name=$1
minutes=$2
if [[ ! -f tests/fuzz/${name}_fuzz.cpp ]]; then
  echo "no fuzz target $name: $(ls tests/fuzz/*_fuzz.cpp | xargs -n1 basename | sed 's/_fuzz.cpp//' | tr '\n' ' ')" >&2
  exit 2
fi
if [[ ! -f build-asan/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only"
fi
cmake --build build-asan -j"$(nproc)" --target "fuzz_$name"
seeds=tests/fuzz/corpus/$name
line=$(grep -m1 '^// fuzz-seeds:' "tests/fuzz/${name}_fuzz.cpp" || true)
[[ -n $line ]] && seeds=${line#// fuzz-seeds: }
found=build-asan/tests/fuzz/found_$name
artifacts=build-asan/tests/fuzz/artifacts_$name
mkdir -p "$found" "$artifacts"
exec "build-asan/bin/fuzz_$name" -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -print_final_stats=1 -artifact_prefix="$artifacts/" "$found" "$seeds"
