// Fuzz target: the statistics list's readers: the statistics file (first
// byte even) and the list's stream form (first byte odd). A list that reads
// is saved and read again.
#include <cstddef>
#include <cstdint>

#include "engine/BaseHolder.h"
#include "engine/BaseStream.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "tests/fuzz/fuzz_input_file.h"
#include "tests/fuzz/fuzz_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qs;
  static const fuzz::InputFile file("stats.lst");
  if (size < 1) return 0;
  rt::SetStopState(0);
  rt::SetCurrentTool(0);
  TQSBaseHolder holder;
  TQSStatsList list(&holder);
  bool read;
  if (data[0] & 1) {
    TQSMemoryStream in(data + 1, size - 1);
    read = list.ReadFromStream(in);
  } else {
    if (!file.Write(data + 1, size - 1)) return 0;
    read = list.ReadFromFile(file.Path16());
  }
  if (read) {
    TQSMemoryStream out;
    if (list.SaveToStream(out)) {
      out.Seek(0);
      TQSStatsList back(&holder);
      back.ReadFromStream(out);
    }
    for (int32_t r = 0; r < list.Count(); ++r) list.EntryTokensUsed(r);
    TQSStatsList other(&holder);
    list.MergeWith(other, list.Count(), 1000, 1000);
  }
  return 0;
}
