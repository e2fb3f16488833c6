/*
 * Turns the coloured words and tags of one line into drawable pieces, and lays out the position
 * columns of a collocate grid. Spans are added to the list in any order, sorted by start, then
 * passed once through the overlap step, which relies on that order. The displayer walks the
 * resolved spans with a cursor and fills the gaps between them with plain runs. Spans count
 * characters from 1 and pieces from 0, and the change is made while cutting. The grid columns are
 * separate and share no state with the spans.
 */
#include "vedivarance/LineDisplayEngine.h"

#include <algorithm>

#include "vedivarance/CollocSpan.h"
#include "vedivarance/SortKeyNames.h"

namespace qs {

// ---- colour spans -------------------------------------------------------------

TSortAndTagMergedRec TSortAndTagMergedList::GetADataRec(int32_t i) const {
  // The default span returned here has start 0, which Build skips, so it can't colour anything by
  // accident.
  if (i < 0 || i >= Count()) return {};
  return items_[static_cast<size_t>(i)].data;
}

// Changing a start or kind here does not reorder the list; sort and resolve overlaps again before
// Build.
void TSortAndTagMergedList::SetADataRec(int32_t i, const TSortAndTagMergedRec& r) {
  if (i >= 0 && i < Count()) items_[static_cast<size_t>(i)].data = r;
}

// The kind constants are not in order of strength: kSpanSearchWord is 3 but ranks 6, while
// kSpanSortLevel2 is 6 but ranks 2. Compare kinds through this function, not by value.
int32_t TSortAndTagMergedList::KindStrength(int32_t kind) {
  switch (kind) {
    case kSpanSearchWord: return 6;
    case kSpanHighlightedCollocate: return 5;
    case kSpanSortLevel0: return 4;
    case kSpanSortLevel1: return 3;
    case kSpanSortLevel2: return 2;
    case kSpanContextWord: return 1;
    default: return 0;
  }
}

void TSortAndTagMergedList::SortStringPosition() {
  std::stable_sort(items_.begin(), items_.end(), [](const TSortAndTagMergedHolder& ha,
                                                     const TSortAndTagMergedHolder& hb) {
    const TSortAndTagMergedRec& a = ha.data;
    const TSortAndTagMergedRec& b = hb.data;
    if (a.start != b.start) return a.start < b.start;
    if (a.is_tag != b.is_tag) return a.is_tag;
    return KindStrength(a.kind) > KindStrength(b.kind);
  });
}

// Each span is compared only with the last one kept, which is enough because starts never decrease
// after sorting.
void TSortAndTagMergedList::HandleAnyOverlaps() {
  std::vector<TSortAndTagMergedHolder> out;
  out.reserve(items_.size());
  for (const TSortAndTagMergedHolder& held : items_) {
    const TSortAndTagMergedRec& next = held.data;
    if (out.empty()) {
      out.push_back(held);
      continue;
    }
    TSortAndTagMergedRec& last = out.back().data;
    if (next.start == last.start) {
      // One span of the two: the stronger word, and the tag of either.
      TSortAndTagMergedRec merged = KindStrength(next.kind) > KindStrength(last.kind) ? next : last;
      // When both are tags, the one already kept supplies the tag fields.
      const TSortAndTagMergedRec& tag = last.is_tag ? last : next;
      if (tag.is_tag) {
        merged.is_tag = true;
        merged.tag_index = tag.tag_index;
        merged.tag_number = tag.tag_number;
        merged.is_search_word_tag = tag.is_search_word_tag;
        merged.hidden = tag.hidden;
      }
      merged.tag_length = std::max(last.tag_length, next.tag_length);
      if (merged.kind == kSpanTagOnly) merged.length = std::max(last.length, next.length);
      last = merged;
      continue;
    }
    if (next.start < last.End()) {
      const bool inside = next.End() <= last.End();
      // Only a word can be dropped here; a tag inside a stronger word still cuts it.
      if (inside && !next.is_tag && KindStrength(next.kind) <= KindStrength(last.kind)) continue;
      // The later span starts where it says: the earlier one ends there.
      const int32_t room = next.start - last.start;
      // The tag part keeps its characters first and the word gets the rest. With start 1,
      // tag_length 3, length 5 and a next span at 6, room is 5, so the tag keeps 3 and the word 2.
      // Anything of the earlier span beyond the later one's end is not restored and becomes plain
      // text.
      last.tag_length = std::min(last.tag_length, room);
      last.length = room - last.tag_length;
      if (last.length <= 0 && last.tag_length <= 0 && !last.is_tag) out.pop_back();
    }
    out.push_back(held);
  }
  items_ = std::move(out);
}

// ---- words-and-tags displayer ---------------------------------------------------

void TWordsAndTagsDisplayer::Build(std::u16string_view text, const TSortAndTagMergedList& spans) {
  segments_.clear();
  // 64-bit positions keep start plus both lengths from overflowing before they are clipped to the
  // text.
  const int64_t size = static_cast<int64_t>(text.size());
  int64_t at = 0;  // 0-based: characters before it are placed
  auto plain_to = [&](int64_t end) {
    if (end > at) segments_.push_back({static_cast<int32_t>(at), static_cast<int32_t>(end - at), -1, false, false, 0});
    at = std::max(at, end);
  };
  auto piece = [&](int64_t from, int64_t to, int32_t index, bool tag_text, const TSortAndTagMergedRec& r) {
    from = std::max(from, at);
    to = std::min(to, size);
    // Returning before the cursor moves leaves these characters to a later span or plain run.
    if (to <= from) return;
    plain_to(from);
    segments_.push_back({static_cast<int32_t>(from), static_cast<int32_t>(to - from), index, tag_text,
                         tag_text && r.hidden, r.kind});
    at = to;
  };
  for (int32_t i = 0; i < spans.Count(); ++i) {
    const TSortAndTagMergedRec& r = spans.Items()[static_cast<size_t>(i)].data;
    if (r.start < 1 || r.tag_length < 0 || r.length < 0) continue;
    const int64_t first = static_cast<int64_t>(r.start) - 1;
    // Start 5 with tag_length 3 and length 4 gives a tag piece over 4 to 6 and a word piece over 7
    // to 10, counted from 0.
    piece(first, first + r.tag_length, i, true, r);
    piece(first + r.tag_length, first + r.tag_length + r.length, i, false, r);
  }
  plain_to(size);
}

// Pass the same text Build was given: the pieces hold only indexes, and one reaching past the end
// is left out whole, not shortened.
std::u16string TWordsAndTagsDisplayer::ShownText(std::u16string_view text) const {
  std::u16string out;
  for (const TDisplaySegment& s : segments_)
    if (!s.hidden && static_cast<size_t>(s.start) + static_cast<size_t>(s.length) <= text.size())
      out.append(text.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.length)));
  return out;
}

// ---- collocate horizons ---------------------------------------------------------

void SetupCollocHorizons(TGridHeaderList& headings, int32_t first_position_column, int32_t left_words,
                         int32_t right_words) {
  auto& items = headings.Items();
  // Old columns go by true column, not list place, so calling this again with new horizons does
  // not pile up duplicates.
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const TGridHeading& h) { return h.true_col >= first_position_column; }),
              items.end());
  const TSpanPositions span = CollocSpan(left_words, right_words);
  for (int32_t p = span.left; p <= span.right; ++p) {
    TGridHeading h;
    // True columns run on without gaps from the leftmost position: if span.left is 45 and the
    // first column 4, position 50 gets column 9.
    h.true_col = first_position_column + (p - span.left);
    h.text = SpanPositionName(p);
    h.kind = 1;       // a count
    h.data_kind = 1;  // numbers
    h.width = 5;
    h.carries_totals = true;
    headings.Add(std::move(h));
  }
}

}  // namespace qs
