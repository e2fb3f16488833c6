// libFuzzer target: the reader of word-list files (".lst"). Built by the
// CMake file beside it; the seed corpus is tests/wordlists/fixtures/holder.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "setstore7.h"
#include "tests/wordlists/fuzz/wordlist_file_fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string suffix = "fz" + std::to_string(::getpid());
  ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
  SetupSetstoreSharing();
  SetAllDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qs::fuzz::ReadWordlistFileBytes(data, size);
  return 0;
}
