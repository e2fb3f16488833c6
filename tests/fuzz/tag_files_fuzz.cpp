// Fuzz target: the tag lists' readers. The first byte picks one: a user's
// tag file for the keep, exclusion or translation list, a swap file of each
// list (kept lists are saved again and read back, which must give the same
// items), or an entity file.
#include <cstddef>
#include <cstdint>

#include "engine/BaseStream.h"
#include "reader/EntityTable.h"
#include "reader/TagSwapLists.h"
#include "tests/fuzz/fuzz_input_file.h"
#include "tests/fuzz/fuzz_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  return 0;
}

namespace {

template <class List>
void SwapFileRoundTrip(List& list, const uint8_t* data, size_t size) {
  qs::TQSMemoryStream in(data, size);
  if (!list.LoadFromStream(in)) return;
  qs::TQSMemoryStream out;
  if (!list.SaveToStream(out)) return;
  List back(0x0409, 1252);
  out.Seek(0);
  if (!back.LoadFromStream(out) || back.Items() != list.Items()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qs;
  static const fuzz::InputFile file("tags.txt");
  if (size < 1) return 0;
  const uint8_t pick = data[0] % 7;
  ++data;
  --size;
  if (pick >= 3 && pick < 6) {
    if (pick == 3) {
      TTagsToKeepList l(0x0409, 1252);
      SwapFileRoundTrip(l, data, size);
    } else if (pick == 4) {
      TTagsToDeleteList l(0x0409, 1252);
      SwapFileRoundTrip(l, data, size);
    } else {
      TTagsToTranslateList l(0x0409, 1252);
      SwapFileRoundTrip(l, data, size);
    }
    return 0;
  }
  if (!file.Write(data, size)) return 0;
  if (pick == 6) {
    TEntityRecList entities;
    entities.LoadedFromFile(file.Path16());
    return 0;
  }
  if (pick == 0) {
    TTagsToKeepList l(0x0409, 1252);
    l.SetColourStyle({0x111111, 0x222222, 0x333333});
    l.ReadFromUserSpecifiedFile(file.Path16());
  } else if (pick == 1) {
    TTagsToDeleteList l(0x0409, 1252);
    l.ReadFromUserSpecifiedFile(file.Path16());
  } else {
    TTagsToTranslateList l(0x0409, 1252);
    l.ReadFromUserSpecifiedFile(file.Path16());
  }
  return 0;
}
