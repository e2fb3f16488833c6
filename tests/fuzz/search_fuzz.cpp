// Fuzz target for the search engine: typed search words (or a list
// stream) and a small classified buffer go to the parser and the matcher.
// Input: byte 0 chooses the mode and flags, byte 1 the length of the typed
// part in UTF-16 units; then the typed units; the rest are pairs of a UTF-16
// unit and a kind selector for the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "platform/char_kinds.h"
#include "search/SearchEngine.h"
#include "search/SearchItems.h"

namespace {

bool CountHit(void* n, void*, const qs::TSearchFound_Rec& r) {
  ++*static_cast<int*>(n);
  return r.length > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  size_t typed_units = data[1];
  data += 2;
  size -= 2;
  if (typed_units * 2 > size) typed_units = size / 2;
  std::u16string typed(typed_units, u'\0');
  for (size_t i = 0; i < typed_units; ++i) typed[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  data += typed_units * 2;
  size -= typed_units * 2;

  qs::TSearchWordItems list(0x0409);
  list.Options().literal = (mode & 1) != 0;
  list.Options().default_case_sensitive = (mode & 2) != 0;
  if (mode & 4) {
    // The typed part is a list stream.
    std::vector<uint8_t> bytes;
    for (char16_t c : typed) {
      bytes.push_back(static_cast<uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    qs::TQSMemoryStream s(bytes.data(), bytes.size());
    list.ReadFromStream(s);
  } else {
    list.AddedSearchWords(typed, (mode >> 3) & 3);
  }

  // The text: a unit and a kind selector per three bytes.
  std::u16string text;
  std::vector<uint8_t> selectors;
  for (size_t i = 0; i + 3 <= size && text.size() < 4096; i += 3) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    selectors.push_back(data[i + 2]);
  }
  std::vector<uint16_t> kinds(text.size() + 1, 0);
  qs::rt::GetCharKindsW(text.data(), text.size(), kinds.data());
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t s = selectors[i];
    if (s < 0x20) kinds[i] = 0x800;                                       // a tag character
    else if (s < 0x28) kinds[i] = static_cast<uint16_t>(0x8800 + 14 + (s & 7));  // a marker
  }

  int found = 0;
  qs::TSearchAndDoEngine engine(true, true, 0x0409);
  engine.PrepareForVedivarancing(u"fuzz", text.data(), kinds.data(), kinds.data() + text.size(),
                                 static_cast<int64_t>(text.size()) * 2 + 1, static_cast<int64_t>(text.size()), 0,
                                 (mode & 0x20) != 0, {&CountHit, &found}, {});
  for (int32_t i = 0; i < list.Count(); ++i) engine.SearchAndDo(list.GetPtr(i), i);
  engine.PrepareFirst(text.c_str(), -1, 0, 0, {&CountHit, &found}, -1);
  for (int32_t i = 0; i < list.Count(); ++i) engine.SearchAndDo(list.GetPtr(i), i);

  qs::TQSMemoryStream out;
  list.SaveToStream(out);
  out.Seek(0);
  qs::TSearchWordItems again(0x0409);
  if (!again.ReadFromStream(out) || again.Count() != list.Count()) __builtin_trap();
  return 0;
}
