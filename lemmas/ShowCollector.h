// TShowClass: collects the entries of a list as display strings (UTF-16):
// "variant (HEADWORD)" for lemma entries, the word for the other kinds. It
// keeps at most max_To_Show + 1 strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lemmatix.h"

namespace qs::lemmas {

class TShowClass {
 public:
  void Clear() { StringList.clear(); }

  // Traversal callbacks; the context is the collector.
  static void ShowALemma(void* context, const TLemmaEntryRec* entry, TCaseSensitivity cs,
                         int16_t in_unicode, int16_t consider_affixes, int32_t this_one, int32_t out_of);
  static void ShowAMatch(void* context, const TMatchEntryRec* entry, TCaseSensitivity cs,
                         int16_t in_unicode, int16_t consider_affixes, int32_t this_one, int32_t out_of);
  static void ShowARelation(void* context, const TMatchEntryRec* entry, TCaseSensitivity cs,
                            int16_t in_unicode, int16_t consider_affixes, int32_t this_one,
                            int32_t out_of) {
    ShowAMatch(context, entry, cs, in_unicode, consider_affixes, this_one, out_of);
  }
  static void ShowAStop(void* context, const TMatchEntryRec* entry, TCaseSensitivity cs,
                        int16_t in_unicode, int16_t consider_affixes, int32_t this_one, int32_t out_of) {
    ShowAMatch(context, entry, cs, in_unicode, consider_affixes, this_one, out_of);
  }

  std::vector<std::u16string> StringList;
  int32_t max_To_Show = 0;
  TCaseSensitivity case_sensitivity = 0;  // of the list last collected
};

}  // namespace qs::lemmas
