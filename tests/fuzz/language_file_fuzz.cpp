// Fuzz target: the language file's reader (ini-like sections of language
// settings in UTF-16 or 8-bit text); a file that gives languages is saved
// and read again, and its names and details are asked for.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_input_file.h"
#include "texts/LanguageList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qs;
  static const fuzz::InputFile file("languages.ini");
  static const fuzz::InputFile saved("saved.ini");
  if (!file.Write(data, size)) return 0;
  TLinguaQuillo list;
  list.LoadedFromFile(file.Path16());
  list.NamesOfAllLanguages();
  for (int32_t i = 0; i < list.Count(); ++i) {
    list.LanguageDetails(i);
    if (const TLinguaQuilloHolder* h = list.Holder(i)) {
      h->TheLCID();
      list.IndexOfLanguageName(h->LanguageName());
    }
  }
  list.SetCurrentNumToPreferred();
  if (list.Count() > 0 && list.SavedToFile(saved.Path16())) {
    TLinguaQuillo back;
    back.LoadedFromFile(saved.Path16());
  }
  return 0;
}
