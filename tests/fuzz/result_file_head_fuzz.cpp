// Fuzz target: the reader of a result file's head (header, holder data) and
// of the fixed blocks that follow it (text settings, colours, keyword
// settings). Every input must end in a clean true or false.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "results/ResultFileHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qs;
  TQSMemoryStream s(data, size);
  TResultFileHead head;
  std::u16string why;
  if (ReadResultFileHead(s, head, &why)) {
    const int32_t version = head.extra.TextoriumHolderVersion();
    TTextsett_rec32 ts;
    TColoursBlock colours;
    QS_keywords_settings_type32 kw;
    if (ReadTextSettingsBlock(s, version, ts, &why) && ReadColoursBlock(s, colours, &why))
      ReadKeywordSettingsBlock(s, version, kw, &why);
  }
  // The holder data reader on its own, from the first byte.
  TQSMemoryStream raw(data, size);
  TTextoriumHolderExtraStuffHolder extra;
  extra.ReadFromStream(raw, &why);
  return 0;
}
