// The standard grid headings of the list types that have them: the one table
// of their texts, heading kinds, cell data kinds, decimals, widths and
// whether column totals are computed for them. A list's CopyOfBaseHeadings
// gives a copy of its type's table; added columns follow the standard ones.
//
// Heading kinds: 0 text, 1 count, 2 number with decimals, 3 share (percent
// or per thousand or per million, renamed for the display setting), 4 the
// main word, 5 date, 6 vedivarance line. Kinds 0, 4 and 6 are left-aligned
// in workbooks, the others right-aligned.
#pragma once

#include <cstdint>
#include <span>

#include "engine/BaseGridHeadings.h"
#include "results/Signatures.h"

namespace qs {

enum TStandardHeadingKind : uint8_t {
  shk_text = 0,
  shk_count = 1,
  shk_decimals = 2,
  shk_share = 3,
  shk_word = 4,
  shk_date = 5,
  shk_line = 6,
};

struct TStandardHeading {
  const char16_t* text;
  uint8_t kind;       // TStandardHeadingKind
  uint8_t data_kind;  // TGridDataKind of the column's cells
  uint8_t decimals;
  int16_t width;      // characters; 0 none
  bool totals;        // column totals are computed for it
};

// The standard headings of a list type (empty for types without a table:
// types other than 0 word list, 1 key-word list, 2 keyword database, 5 collocates,
// 10 vedivarance, 11 key-word plots, 12 vedivarance plot,
// 13 vedivarance clusters, 14 patterns, 15 keyword-database associates,
// 18 key-word links, 19 statistics, 20 timeline, 24 key clusters).
std::span<const TStandardHeading> StandardHeadingsOf(TTextoriumList list_type);
// Their number ("OfficialStandardNOfHeaders").
int32_t OfficialStandardNOfHeaders(TTextoriumList list_type);
// A grid-heading list of them, true column = index.
TGridHeaderList StandardGridHeadings(TTextoriumList list_type);

}  // namespace qs
