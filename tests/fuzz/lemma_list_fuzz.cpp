// Fuzz target: list files of the list library (lemma, match, stop and
// relation lists) through its exports: the first byte picks the kind, case
// sensitivity and commas, the rest is the file. Each load is followed by
// look-ups, traversals and display strings over what was read.
// fuzz-links: Lemmatix corpusrt
#include <cstddef>
#include <cstdint>

#include "lemmatix.h"
#include "tests/fuzz/fuzz_input_file.h"

namespace {

void CountLemma(void* ctx, const TLemmaEntryRec*, TCaseSensitivity, int16_t, int16_t, int32_t, int32_t) {
  ++*static_cast<int*>(ctx);
}
void CountMatch(void* ctx, const TMatchEntryRec*, TCaseSensitivity, int16_t, int16_t, int32_t, int32_t) {
  ++*static_cast<int*>(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qs::fuzz::InputFile file("list.txt");
  if (size < 1 || !file.Write(data + 1, size - 1)) return 0;
  constexpr uint8_t kTool = 3;
  const uint8_t kind = data[0] & 3;
  const std::u16string path = file.Path16();
  ClearOne(kTool, kind);
  if (!LoadedOne(kTool, path.c_str(), kind, nullptr, nullptr, nullptr, nullptr, 0x0409, (data[0] >> 2) & 1,
                 (data[0] & 8) ? -1 : 0))
    return 0;
  int n = 0;
  switch (kind) {
    case 0:
      TraverseLemmasDoing(kTool, CountLemma, &n);
      for (int32_t i = 0; i < LemmaHeadWordsCount(kTool) && i < 4; ++i)
        if (const char16_t* h = LemmaHeadWords(kTool, i)) LemmaVariantsOf(kTool, h, u", ");
      WordlistChangeWord(kTool, u"GO", 0x0409, -1);
      break;
    case 1: TraverseMatchesDoing(kTool, CountMatch, &n); break;
    case 2: TraverseStopsDoing(kTool, CountMatch, &n); break;
    case 3: TraverseRelationsDoing(kTool, CountMatch, &n); break;
  }
  FoundInTheList(kTool, "THE", 0, kind);
  FoundInTheList(kTool, u"THE", -1, kind);
  const int32_t shown = TraversedOne(kTool, 8, kind);
  for (int32_t i = 0; i < shown; ++i) {
    GetAString(i, -1, 0x0409);
    GetAString(i, 0, 0x0409);
  }
  return 0;
}
