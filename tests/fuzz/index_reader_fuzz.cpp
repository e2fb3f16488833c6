// Fuzz target: the reader of word-list indexes (token, type and markup
// files cut from one input, see index_reader_fuzz_entry.h).
// fuzz-seeds: tests/indexes/fixtures/fuzz
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "setstore7.h"
#include "tests/indexes/fuzz/index_reader_fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string suffix = "ifz" + std::to_string(::getpid());
  ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
  SetupSetstoreSharing();
  SetAllDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qs::fuzz::ReadIndexBytes(data, size);
  return 0;
}
