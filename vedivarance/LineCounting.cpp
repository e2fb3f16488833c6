// Line words for counting; see LineCounting.h.
#include "vedivarance/LineCounting.h"

#include <algorithm>
#include <cstring>

#include "engine/BaseHolder.h"
#include "engine/Progress.h"
#include "lemmatix.h"
#include "platform/char_kinds.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "reader/TagDisplay.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs::line_counting {

// Fills only the line's characters in rec; the other fields come from CopyRecordForCounting. A
// result of 0 means the row has no entry or no line, and rec is then left untouched, so the caller
// must not count it.
int32_t CopyLineForCounting(const T_WholeHitlinerHolder& holder, int32_t row, THitlinerEntryRec& rec) {
  const TVedivaranceList& lines = holder.VedivaranceList();
  const TVedivaranceEntry* e = lines.VedivaranceEntry(row);
  if (!e) return 0;
  const THitlinerEntryRec& whole = e->data();
  const size_t n = whole.conc_line ? WholeLineUnits(whole, holder.Unicode()) : 0;
  if (n == 0) return 0;
  // Reports progress on each 256th row: row 512 of 2048 gives 25. The product is taken in 64 bits
  // because row * 100 would overflow 32 bits past 21,474,836 rows.
  if ((row & 0xFF) == 0 && lines.Count() > 0)
    LibraryProgress().OverallPercent(static_cast<int32_t>(int64_t{row} * 100 / lines.Count()));
  rt::MaybeYield();
  const bool upper = !holder.fSettings.CollocatesCaseSensitive;
  const uint32_t lcid = static_cast<uint32_t>(holder.TextSettings().lang.lcid);
  rec.conc_line = LineShapeWord(whole, holder.Unicode());
  // Changes the characters in place, so the line keeps its n units and the positions stored in the
  // record still fit.
  if (upper && holder.Unicode()) rt::UpperCaseInPlace(lcid, static_cast<char16_t*>(rec.conc_line.get()), n);
  if (upper && !holder.Unicode())
    rt::UpperCaseAnsiInPlace(lcid, holder.CodePage(), static_cast<char*>(rec.conc_line.get()), n);
  return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
}

void CopyRecordForCounting(const THitlinerEntryRec& rec, int32_t left, int32_t right, THitlinerEntryRec& copy) {
  copy.base = rec.base;
  copy.tag_positions_in_line = rec.tag_positions_in_line;
  // The rare parts the counting reads (none held on either side: nothing to copy).
  if (!rec.HasRareParts() && !copy.HasRareParts()) return;
  // Also reached when only copy holds rare parts, as when it is reused from an earlier row; the
  // assignments below then replace that row's values.
  THitlinerEntryRec::TRareParts& rare = copy.MutableRare();
  rare.extra_base = rec.extra_base();
  // A side is copied only if the span goes beyond positions 45 to 55. Otherwise the copy's list
  // for that side keeps what it had and must not be read.
  if (left < 45) rare.other_left_collocs = rec.other_left_collocs();
  if (right > 55) rare.other_right_collocs = rec.other_right_collocs();
}

namespace {

bool IsTagOpen(char16_t c) { return c == u'<' || c == 25; }
bool IsTagClose(char16_t c) { return c == u'>' || c == 24; }
// Anything but "<" is paired with 24, so this must be called only after IsTagOpen has accepted the
// character; OpenOf depends on IsTagClose in the same way.
char16_t CloseOf(char16_t open) { return open == u'<' ? u'>' : char16_t{24}; }
char16_t OpenOf(char16_t close) { return close == u'>' ? u'<' : char16_t{25}; }

// The line's characters [start, start + length) as UTF-16.
template <class CharT>
void TakeUnits(const CharT* text, int64_t start, int64_t length, uint16_t code_page, std::u16string& out) {
  if constexpr (sizeof(CharT) == 2) {
    out.assign(text + start, static_cast<size_t>(length));
  } else {
    // In a multi-byte code page the result can be shorter than length, so later steps must go by
    // the size of out.
    out.clear();
    rt::CodePageToUtf16(code_page, std::string_view(text + start, static_cast<size_t>(length)), out);
  }
}

// Position 50: the word with a "<" just before it; with a tagged search
// word, its leading and trailing tags left out.
template <class CharT>
void CentreWordBounds(const CharT* text, bool sw_has_tag, int64_t& start, int64_t& length) {
  if (start > 0 && text[start - 1] == '<') {
    --start;
    ++length;
  }
  if (!sw_has_tag) return;
  // For "<b><i>word</i></b>" this loop moves start from 0 to 6 and cuts length from 18 to 12; the
  // loop below then takes it to 8 and to 4, leaving "word".
  while (length > 0 && IsTagOpen(static_cast<char16_t>(text[start]))) {
    const char16_t close = CloseOf(static_cast<char16_t>(text[start]));
    int64_t j = start + 1;
    while (j < start + length && static_cast<char16_t>(text[j]) != close) ++j;
    // A tag that does not close within the word is kept, and the loop ends here because start
    // would no longer move.
    if (j >= start + length) break;
    length -= j + 1 - start;
    start = j + 1;
  }
  while (length > 0 && IsTagClose(static_cast<char16_t>(text[start + length - 1]))) {
    const char16_t open = OpenOf(static_cast<char16_t>(text[start + length - 1]));
    int64_t j = start + length - 2;
    while (j >= start && static_cast<char16_t>(text[j]) != open) --j;
    if (j < start) break;
    length = j - start;
  }
}

}  // namespace

bool WordAtSpanPosition(const T_WholeHitlinerHolder& holder, const THitlinerEntryRec& rec, int32_t position,
                        TSpanWord& result, bool& lemmatised, int32_t limit) {
  // Declared here so that whatever LineOrigin puts into it lives until the call below has finished
  // with the line pointer.
  std::u16string wide;
  return WordAtSpanPosition(holder, rec, LineOrigin(rec, holder.Unicode(), wide), position, result, lemmatised, limit);
}

bool WordAtSpanPosition(const T_WholeHitlinerHolder& holder, const THitlinerEntryRec& rec, const void* line,
                        int32_t position, TSpanWord& result, bool& lemmatised, int32_t limit, bool with_tag_text) {
  // The outputs are cleared before the first check, so a false result does not leave the word or
  // tag of an earlier position behind.
  result.tag_number = 0;
  result.word.clear();
  result.tag_text.clear();
  lemmatised = false;
  if (!line || position < 0 || position >= kSpanPositions) return false;
  const TSortInfoRec w = SortInfoAtPosition(rec, position);
  // Start positions are relative to the midpoint: with midpoint 200, a start_position of -12 means
  // unit 188. The sum has to lie within limit before the text is read.
  int64_t start = int64_t{rec.base.midpoint} + w.start_position;
  int64_t length = w.coll_length;
  if (length <= 0 || start < 0 || start + length > limit) return false;
  const bool sw_has_tag = rec.base.sw_contains_a_tag != 0;
  if (holder.Unicode()) {
    const auto* t = static_cast<const char16_t*>(line);
    if (position == kSpanCentre) CentreWordBounds(t, sw_has_tag, start, length);
    TakeUnits(t, start, length, holder.CodePage(), result.word);
  } else {
    const auto* t = static_cast<const char*>(line);
    if (position == kSpanCentre) CentreWordBounds(t, sw_has_tag, start, length);
    TakeUnits(t, start, length, holder.CodePage(), result.word);
  }
  const uint16_t* kinds = rt::CharKindTableW();
  std::u16string& word = result.word;
  // Cuts trailing characters that are neither letter nor digit: "word--" becomes "word", and "..."
  // becomes empty, which counts as no word. Leading characters stay.
  size_t keep = word.size();
  while (keep > 0 && (kinds[word[keep - 1]] & (rt::C1_ALPHA | rt::C1_DIGIT)) == 0) --keep;
  word.resize(keep);
  if (word.empty()) return false;

  // The tag run that ends where the word starts.
  int32_t run = 0;
  // The eleven positions around the centre are kept with the line's tags, counted from 45, so
  // position 50 is index 5; the others are indexed by the position itself.
  if (position >= 45 && position <= 55)
    run = rec.tag_positions_in_line.extrainfo.TagSortNumber(position - 45);
  else
    run = rec.extra_base().Get().tag_sort_numbers_1Based[position];
  if (run > 0) {
    // Run numbers start at 1, with 0 for no tag, hence the - 1.
    result.tag_number = TTagPositionsList::TagNumberAt(&rec.tag_positions_in_line, run - 1);
    if (with_tag_text) result.tag_text = SavedTagText(holder, result.tag_number);
  }
  if (holder.Using_Lemmalist) {
    const void* head = FoundInTheList(static_cast<uint8_t>(rt::CurrentTool()), word.c_str(), 1, 0);
    if (head) {
      lemmatised = true;
      // At the centre, lemmatised is set but the word keeps the form found in the line.
      if (position != kSpanCentre) word = static_cast<const char16_t*>(head);
    }
  }
  return true;
}

std::u16string SavedTagText(const T_WholeHitlinerHolder& holder, int32_t tag_number) {
  const TarrayOfSavedTags& saved = holder.fArrayOfSavedTags;
  // Tag numbers are 1-based. Testing for less than 1 first keeps a negative number from turning
  // into a huge size_t; a number outside the list gives an empty text.
  if (tag_number < 1 || static_cast<size_t>(tag_number) > saved.size()) return {};
  return TagDisplayTextPointer(TagRecToDisplayRec(saved[static_cast<size_t>(tag_number) - 1].tag), tag_number, true,
                               false)
      .text;
}

}  // namespace qs::line_counting
