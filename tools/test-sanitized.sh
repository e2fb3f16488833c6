#!/usr/bin/env bash
# The sanitizer build: builds the whole suite with clang into build-asan/
# with AddressSanitizer and UndefinedBehaviorSanitizer (any undefined
# behaviour fatal), the runtime, Setstore7 and Lemmatix included, then runs
# every test and every fuzz target (tests/fuzz: its committed seed corpus,
# then QS_FUZZ_RUNS inputs from a fixed seed, 10,000 by default or the
# target's own count, in at most QS_FUZZ_SECONDS, 900 by default). Needs
# what tools/setup.sh installs (clang, libclang-rt-14-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
seconds=${QS_FUZZ_SECONDS:-900}
runs=${QS_FUZZ_RUNS:-10000}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# -O1 with line tables only: quicker to build than -O2 -g, fast enough to
# run, and every report still names file and line.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DQS_SANITIZE=ON -DQS_FUZZ_SECONDS="$seconds" -DQS_FUZZ_RUNS="$runs" "${launcher[@]}"
cmake --build build-asan -j"$jobs"
# The test programs stop at the first error of any kind; leaks are checked
# by the fuzz targets, per input (tests/fuzz/CMakeLists.txt sets their
# options).
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900
