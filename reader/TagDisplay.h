// How a saved tag is shown in result lists and vedivarance lines: its
// colours and the text shown for it (its description in angle brackets, or
// the tag itself). The keep-tag handler's TagToDisplay shows its prepared
// tags the same way; these serve tags kept apart from a handler (the saved
// tags of a vedivarance).
#pragma once

#include <cstdint>
#include <string>

#include "reader/TagSwapLists.h"

namespace qs {

// A tag as shown: its text and colours.
struct TTagDisplay {
  std::u16string text;   // UTF-16 form
  std::string textA;     // 8-bit form (at most 255 bytes)
  int32_t background = 0;
  int32_t foreground = 0;
  bool found = false;
};

struct TTagDisplayRec {
  int32_t foreground_colour = 0;
  int32_t background_colour = 0;
  // The description in angle brackets; empty when the tag has none.
  std::u16string description;
  // The tag split at spaces: the whole tag when it has no space; else the
  // part before the first space and the part after that run of spaces up
  // to the next space.
  std::u16string tag_first_part;
  std::u16string tag_second_part;
  bool tag_has_space = false;
};

TTagDisplayRec TagRecToDisplayRec(const TStoredTagRec& saved);

// The text shown for tag number `tag_number` (1-based; below 1 nothing is
// found): the description when `use_description` is set and there is one,
// else the tag when it has no space, else its second space-separated part.
// Always in UTF-16 (`text`); without `unicode` also in the code page
// (`textA`, at most 255 bytes). The colours come from the record.
TTagDisplay TagDisplayTextPointer(const TTagDisplayRec& rec, int32_t tag_number, bool unicode, bool use_description,
                                  uint16_t code_page = 1252);

}  // namespace qs
