// Fuzz target: the reader of word-list indexes (token, type and markup
// files cut from one input, see index_reader_fuzz_entry.h).
// fuzz-seeds: tests/indexes/fixtures/fuzz
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_settings.h"
#include "tests/indexes/fuzz/index_reader_fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qs::fuzz::ReadIndexBytes(data, size);
  return 0;
}
