#!/usr/bin/env bash
# Sets up (tools/setup.sh) and builds only what the job needs (the target
# "suite": the libraries and the command, no tests), then runs the
# command-line host on the sample corpus: a word list (top 20 printed; text,
# XML and workbook exports) and a word-list index, and lists the files made.
#
# Environment (for tests): SKIP_SETUP=1 skips the set-up and the build; CORPUS names the
# program (default build/bin/corpus); OUT the output folder (default
# build/sample); SAMPLE_EXPORTS the export formats (default txt,xml,xlsx).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${SKIP_SETUP:-}" ]]; then
  bash tools/setup.sh
  cmake --build build -j"$(nproc)" --target suite
fi
corpus="${CORPUS:-build/bin/corpus}"
out="${OUT:-build/sample}"
exports="${SAMPLE_EXPORTS:-txt,xml,xlsx}"
"$corpus" wordlist --top 20 --export "$exports" -o "$out/sample" samples/corpus
"$corpus" index -o "$out/sample" samples/corpus
echo "Files made in $out:"
ls -l "$out"
