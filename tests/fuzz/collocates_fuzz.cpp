// Fuzz target: the collocate row and list readers of every version, with
// what they read saved and read back.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_settings.h"
#include "tests/vedivarance/fuzz/collocates_fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qs::fuzz::ReadCollocatesBytes(data, size);
  return 0;
}
