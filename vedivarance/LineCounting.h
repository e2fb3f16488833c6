// The words of one vedivarance line as the cluster and pattern counts take
// them: a copy of the line text (upper-cased with the text locale unless the
// collocate settings keep case) and the word at each span position of it.
#pragma once

#include <cstdint>
#include <string>

#include "vedivarance/HitlinerEntry.h"

namespace qs {

class T_WholeHitlinerHolder;

namespace line_counting {

// The text of line `row` as UTF-16, upper-cased unless collocates are
// case-sensitive; every 256 lines the process may yield. The text's length
// (0 for a line without text: it is skipped).
int32_t CopyLineText(const T_WholeHitlinerHolder& holder, int32_t row, std::u16string& text);

// The word at span position `position` of the line, cut from `text` (the
// copy above): characters midpoint + start .. + length, taken only when the
// length is positive, the start not negative and the end within the text;
// trailing characters that are neither letters nor digits are dropped. Where
// the holder uses a lemma list, the word's headword replaces it except at
// position 50. Empty when there is no word.
std::u16string WordAtSpanPosition(const T_WholeHitlinerHolder& holder, const THitlinerEntryRec& rec,
                                  const std::u16string& text, int32_t position);

}  // namespace line_counting
}  // namespace qs
