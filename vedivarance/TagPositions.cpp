/*
 * Implements the small in-memory lists of a vedivarance: word positions, tag runs with their extra
 * record, and texts without lines. The lookups by index check their range and hand out copies,
 * with a default record for a bad index, so callers need no check of their own. The extra record
 * is split between plain fields and a part held only when needed, and is joined again for storing.
 */
#include "vedivarance/TagPositions.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

#include "reader/TagSwapLists.h"

namespace qs {

bool SameFilename(std::u16string_view a, std::u16string_view b) {
  UErrorCode err = U_ZERO_ERROR;
  const int32_t c = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                     static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &err);
  // If the folding comparison fails, only identical names count as equal.
  if (U_FAILURE(err)) return a == b;
  return c == 0;
}

// ---- sort-info list ----

void TSortInfoRecList::SortInfoAt(const TSortInfoRecList* list, int32_t index, TSortInfoRec& out) {
  out = list ? list->SortInfoAt(index) : TSortInfoRec{};
}

TSortInfoRec TSortInfoRecList::SortInfoAt(int32_t index) const {
  if (index < 0 || index >= Count()) return {};
  return items_[static_cast<size_t>(index)];
}

// ---- tag positions ----

TTagPositionsExtraRec TTagPositionsExtra::Stored() const {
  // rest_ holds zeros for these two fields, so they are filled in from the line's own members.
  TTagPositionsExtraRec e = rest_.Get();
  e.version = version;
  e.centre_sw_position = centre_sw_position;
  return e;
}

void TTagPositionsExtra::SetStored(const TTagPositionsExtraRec& e) {
  version = e.version;
  centre_sw_position = e.centre_sw_position;
  TTagPositionsExtraRec rest = e;
  // Both fields are cleared before Set, which allocates for any byte other than zero. Left in, a
  // version of 2 would make every line hold the whole 64-byte record.
  rest.version = 0;
  rest.centre_sw_position = 0;
  rest_.Set(rest);
}

void TTagPositionsList::Clear() {
  extrainfo = TTagPositionsExtra{};
  items_.clear();
}

void TTagPositionsList::ChangeColoursTo(const std::vector<TStoredTagRec>& tags) {
  for (auto& run : items_) {
    const int32_t n = run.tagnumber_1Based;
    // Numbers are 1-based, so run number 3 takes tags[2]. Runs with number 0, or a number past the
    // end of tags, keep their colours.
    if (n <= 0 || n > static_cast<int32_t>(tags.size())) continue;
    run.tag_colours[0] = tags[static_cast<size_t>(n - 1)].foreground_colour;
    run.tag_colours[1] = tags[static_cast<size_t>(n - 1)].background_colour;
  }
}

void TTagPositionsList::SetToZeroLength(int32_t index) {
  // The run stays in the list, so the indexes of the other runs do not change.
  if (index >= 0 && index < Count()) items_[static_cast<size_t>(index)].used_length = 0;
}

int16_t TTagPositionsList::TagNumberAt(const TTagPositionsList* list, int32_t index) {
  if (!list || index < 0 || index >= list->Count()) return 0;
  return list->items_[static_cast<size_t>(index)].tagnumber_1Based;
}

void TTagPositionsList::TagPositionAt(const TTagPositionsList* list, int32_t index, TTagPositionRec& out) {
  if (!list || index < 0 || index >= list->Count()) {
    out = TTagPositionRec{};
    // -1 tells a missing run from an existing one without a tag, which has 0; TagNumberAt gives 0
    // for both.
    out.tagnumber_1Based = -1;
    return;
  }
  out = list->items_[static_cast<size_t>(index)];
}

int32_t TTagPositionsList::SortLevelHighlightKind(int32_t level) {
  switch (level) {
    case 1: return 5;
    case 2: return 6;
    default: return 4;
  }
}

// ---- unused files ----

void TUnusedFileList::Clear() {
  // A version of 0 becomes 1, while a higher one is kept.
  fversion_num = std::max(fversion_num, 1);
  items_.clear();
  // clear() alone keeps the vector's capacity; this asks for the memory back.
  items_.shrink_to_fit();
}

void TUnusedFileList::GetAnUnusedFileRec(int32_t index, TUnusedFileRec& out) const {
  if (index < 0 || index >= Count()) {
    out = TUnusedFileRec{};
    return;
  }
  out = items_[static_cast<size_t>(index)];
}

int32_t TUnusedFileList::IndexOfAFilename(const std::u16string& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameFilename(items_[i].filename, name)) return static_cast<int32_t>(i);
  return -1;
}

void TUnusedFileList::SortAlphabetically() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const TUnusedFileRec& a, const TUnusedFileRec& b) { return a.filename < b.filename; });
}

}  // namespace qs
