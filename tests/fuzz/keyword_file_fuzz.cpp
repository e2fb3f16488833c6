// Fuzz target: the reader of keyword files (".kws"), the header's tool check
// left out so that every input reaches the sections after it.
// fuzz-seeds: tests/keywords/fixtures/kwfile
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_settings.h"
#include "tests/keywords/fuzz/keyword_file_fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qs::fuzz::ReadKeywordFileBytes(data, size);
  return 0;
}
