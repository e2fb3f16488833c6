// Fuzz target: the relationships list stream and the moving window's
// plot-data reader. The first byte picks the reader (even: relationships
// list, odd: plot data); the rest is the stream.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/BaseHolder.h"
#include "engine/BaseStream.h"
#include "indexes/MovingWindow.h"
#include "indexes/RelationshipsList.h"
#include "platform/process_state.h"
#include "tests/fuzz/fuzz_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  qs::TQSMemoryStream s(std::vector<uint8_t>(data + 1, data + size));
  if ((data[0] & 1) == 0) {
    qs::TQSBaseHolder holder;
    qs::TRelationshipsList list(&holder, nullptr, u"", {}, 0);
    if (list.ReadFromStream(s)) {
      for (int32_t i = 0; i < list.Count(); ++i) (void)list.Row(i)->Word(2);
      // What was read saves and reads back.
      qs::TQSMemoryStream out;
      qs::TRelationshipsList again(&holder, nullptr, u"", {}, 0);
      if (!list.SaveToStream(out) || !out.Seek(0) || !again.ReadFromStream(out) || again.Count() != list.Count())
        std::abort();
    }
  } else {
    qs::TMovingWindowPlotDataHolder plot(0, 0);
    if (plot.ReadPlotDataFromStream(s)) {
      qs::TQSMemoryStream out;
      qs::TMovingWindowPlotDataHolder again(0, 0);
      if (!plot.SavePlotDataToStream(out) || !out.Seek(0) || !again.ReadPlotDataFromStream(out) ||
          again.OverlapValues.size() != plot.OverlapValues.size() || again.Sections_Info != plot.Sections_Info)
        std::abort();
    }
  }
  qs::rt::ClearFailureMessage();
  return 0;
}
