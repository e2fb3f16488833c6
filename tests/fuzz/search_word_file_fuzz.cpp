// Fuzz target: search-word files as LoadFromFile reads them (UTF-16 either
// way round, UTF-8 with or without its signature, else the code page of the
// list's language), split into lines and items. Byte 0 gives the most items
// (its low 4 bits, 0 all) and the language; the rest is the file. What was
// loaded is matched against a small text and must round-trip its stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "platform/char_kinds.h"
#include "platform/process_state.h"
#include "search/SearchEngine.h"
#include "search/SearchItems.h"
#include "tests/fuzz/fuzz_input_file.h"

namespace {

bool Count(void* n, void*, const qs::TSearchFound_Rec&) {
  ++*static_cast<int*>(n);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qs;
  static const fuzz::InputFile file("words.txt");
  if (size < 1 || !file.Write(data + 1, size - 1)) return 0;
  static const uint32_t kLanguages[] = {0x0409, 0x0419, 0x0411, 0x041F};
  const int language = (data[0] >> 4) & 3;
  const uint32_t lcid = kLanguages[language];
  rt::SetStopState(0);
  TSearchWordItems list(lcid);
  if (!list.LoadFromFile(file.Path16(), data[0] & 15)) {
    if (list.Count() != 0) __builtin_trap();
    return 0;
  }
  if ((data[0] & 15) != 0 && list.Count() > (data[0] & 15)) __builtin_trap();

  static const std::u16string text =
      u"The cat sat on the mat, 3.5 times; a <b>bold</b> word and aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab.\r\n";
  std::vector<uint16_t> kinds(text.size() + 1, 0);
  rt::GetCharKindsW(text.data(), text.size(), kinds.data());
  int found = 0;
  // Engines live across inputs (one per language), as across texts.
  static TSearchAndDoEngine* engines[4] = {};
  if (!engines[language]) engines[language] = new TSearchAndDoEngine(true, true, lcid);
  TSearchAndDoEngine& engine = *engines[language];
  engine.PrepareForVedivarancing(u"fuzz", text.data(), kinds.data(), kinds.data() + text.size(),
                                 static_cast<int64_t>(text.size()) * 2, static_cast<int64_t>(text.size()), 0, false,
                                 {&Count, &found}, {});
  for (int32_t i = 0; i < list.Count(); ++i) engine.SearchAndDo(list.GetPtr(i), i);

  TQSMemoryStream out;
  list.SaveToStream(out);
  out.Seek(0);
  TSearchWordItems again(lcid);
  if (!again.ReadFromStream(out) || again.Count() != list.Count()) __builtin_trap();
  for (int32_t i = 0; i < list.Count(); ++i)
    if (again.TypedInWord(i) != list.TypedInWord(i)) __builtin_trap();
  return 0;
}
