#!/usr/bin/env bash
# Installs what the build needs on a Debian 12 machine (as root, no prompt),
# then configures the build in build/. What to build is the caller's:
# tools/run-sample.sh builds the libraries and the command, tools/test.sh
# everything.
set -euo pipefail
cd "$(dirname "$0")/.."
pkgs=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libicu-dev libzip-dev libxlsxwriter-dev zip clang libclang-rt-14-dev
      libxml2-utils unrtf python3-openpyxl python3)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A compiler cache, where the machine has one, makes rebuilds quick.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
