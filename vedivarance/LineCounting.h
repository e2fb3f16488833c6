// The words of one vedivarance line as the cluster and pattern counts take
// them: the line's own copy for counting (upper-cased with the text locale
// unless the collocate settings keep case) and the word at each span
// position of it. The table of distinct words the counts key on is
// TCountingWords (CountingWords.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vedivarance/CountingWords.h"
#include "vedivarance/HitlinerEntry.h"

namespace qs {

class T_WholeHitlinerHolder;

namespace line_counting {

// Gives rec.conc_line a new copy of line `row`'s text in the holder's
// encoding (the record owns it), upper-cased with the text settings' locale
// unless collocates are case-sensitive; the copy's length in characters.
// For a line without text: 0 and the record is left as it was. Every 256
// rows the overall progress is set; each call yields to the process.
int32_t CopyLineForCounting(const T_WholeHitlinerHolder& holder, int32_t row, THitlinerEntryRec& rec);

// The word at a span position with its tag.
struct TSpanWord {
  int32_t tag_number = 0;  // the saved-tag number of the run ending where the word starts (0: none)
  std::u16string word;     // UTF-16
  std::u16string tag_text; // the tag as shown, from the holder's saved tags (empty: none)
};

// The word at span position `position` of rec's line (the counting copy
// above, `limit` its length): characters midpoint + start .. + length, taken
// only when the length is positive, the start not negative and the end
// within the limit. At position 50 a "<" just before the word belongs to it
// and, when the line's search word holds a tag, leading and trailing tags
// are left out. Trailing characters that are neither letters nor digits are
// dropped. lemmatised: the holder uses a lemma list that holds the word;
// then, but at position 50, the headword replaces it. False (result empty)
// when there is no word.
bool WordAtSpanPosition(const T_WholeHitlinerHolder& holder, const THitlinerEntryRec& rec, int32_t position,
                        TSpanWord& result, bool& lemmatised, int32_t limit);
// The same with the line's text given apart from the record (`line`, in the
// holder's encoding; only the characters the word takes and the one before
// it are read).
// Without `with_tag_text` the tag text is left empty (the holder's saved
// tags are not read: they may grow while a search runs).
bool WordAtSpanPosition(const T_WholeHitlinerHolder& holder, const THitlinerEntryRec& rec, const void* line,
                        int32_t position, TSpanWord& result, bool& lemmatised, int32_t limit,
                        bool with_tag_text = true);
// The tag text WordAtSpanPosition gives for a saved-tag number (empty: none).
std::u16string SavedTagText(const T_WholeHitlinerHolder& holder, int32_t tag_number);

// Copies into `copy` what WordAtSpanPosition reads of rec for positions
// left..right (the line itself excepted), reusing the copy's storage.
void CopyRecordForCounting(const THitlinerEntryRec& rec, int32_t left, int32_t right, THitlinerEntryRec& copy);

}  // namespace line_counting
}  // namespace qs
