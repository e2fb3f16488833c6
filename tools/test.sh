#!/usr/bin/env bash
# Sets up and builds (tools/setup.sh), then runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
