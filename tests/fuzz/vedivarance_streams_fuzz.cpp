// Fuzz target: the vedivarance stream readers (file list, unused-file list,
// lines of any version and encoding), with what they read saved and read back.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_settings.h"
#include "tests/vedivarance/fuzz/vedivarance_streams_fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qs::fuzz::ReadVedivaranceStreamsBytes(data, size);
  return 0;
}
