// Fuzz target: the reader of vedivarance files (".cnc"), the header's tool
// check left out so that every input reaches the sections after it; a file
// read is saved and read back.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_settings.h"
#include "tests/vedivarance/fuzz/cnc_file_fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qs::fuzz::ReadCncFileBytes(data, size);
  return 0;
}
