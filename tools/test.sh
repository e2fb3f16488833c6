#!/usr/bin/env bash
# Sets up (tools/setup.sh), builds everything (the tests, fuzz targets and
# benchmarks too), then runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
