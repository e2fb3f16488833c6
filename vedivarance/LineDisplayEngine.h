// The list engine's parts of drawing a vedivarance line:
//   TSortAndTagMergedList   the colour spans of the line being drawn (words
//                           with their display kind, tags with their number),
//                           sorted by where they start, overlaps resolved
//   TWordsAndTagsDisplayer  the shown text cut into plain runs, tag texts and
//                           coloured words, in order, for a grid or an export
//   SetupCollocHorizons     the position columns of the collocate grid
//                           ("L5" .. "Centre" .. "R5") for a pair of horizons
//
// A span covers its tag part (tag_length characters of tag text) followed by
// its word (length characters), from the 1-based index start of the text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/BaseGridHeadings.h"
#include "vedivarance/CollocSpan.h"
#include "vedivarance/TagPositions.h"

namespace qs {

// Display kinds of a span.
inline constexpr int32_t kSpanTagOnly = 0, kSpanContextWord = 1, kSpanHighlightedCollocate = 2,
                         kSpanSearchWord = 3, kSpanSortLevel0 = 4, kSpanSortLevel1 = 5,
                         kSpanSortLevel2 = 6;

struct TSortAndTagMergedRec {
  int32_t kind = kSpanTagOnly;
  int32_t start = 0;        // 1-based index in the shown text
  int32_t length = 0;       // characters of the word after the tag part
  uint8_t span_position = kNoSpanPosition;
  Tcollocates_stop_at barrier = 0;
  uint8_t word_tag_number = 0;  // the word's Tag_number_1Based
  // Tags
  bool is_tag = false;
  int32_t tag_index = -1;   // in the line's tag runs
  int16_t tag_number = 0;
  bool is_search_word_tag = false;
  bool hidden = false;
  int32_t tag_length = 0;   // characters of tag text at the start
  bool operator==(const TSortAndTagMergedRec&) const = default;

  // One past the span's last character (1-based).
  int64_t End() const { return static_cast<int64_t>(start) + tag_length + length; }
};

// One span as the list keeps it.
class TSortAndTagMergedHolder {
 public:
  explicit TSortAndTagMergedHolder(const TSortAndTagMergedRec& r) : data(r) {}
  TSortAndTagMergedRec data;
};

class TSortAndTagMergedList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Clear() { items_.clear(); }
  void Add(const TSortAndTagMergedRec& r) { items_.emplace_back(r); }
  // A copy of span i; a zero span outside the list.
  TSortAndTagMergedRec GetADataRec(int32_t i) const;
  // Replaces span i (a valid index only).
  void SetADataRec(int32_t i, const TSortAndTagMergedRec& r);
  const std::vector<TSortAndTagMergedHolder>& Items() const { return items_; }

  // Orders the spans by start; at one start tags come first, then the span
  // of the stronger kind (search word, highlighted collocate, sort levels 0,
  // 1, 2, context word); otherwise the order they were added.
  void SortStringPosition();
  // On a sorted list: spans at one start become one (the stronger kind's
  // word, with the tag of whichever is a tag); a span that starts inside an
  // earlier one cuts that one short, except a word lying wholly inside a
  // stronger or equal word, which is dropped. Words left without characters
  // and without a tag are dropped. Afterwards no two spans share a character.
  void HandleAnyOverlaps();

  // How strongly a kind holds its characters (higher wins).
  static int32_t KindStrength(int32_t kind);

 private:
  std::vector<TSortAndTagMergedHolder> items_;
};

// The shown text as consecutive pieces.
struct TDisplaySegment {
  int32_t start = 0;       // 0-based index in the text
  int32_t length = 0;
  int32_t span = -1;       // index of its span; -1 plain text
  bool tag_text = false;   // the tag part of a span
  bool hidden = false;     // tag text not to be shown
  int32_t kind = kSpanTagOnly;
  bool operator==(const TDisplaySegment&) const = default;
};

class TWordsAndTagsDisplayer {
 public:
  void Clear() { segments_.clear(); }
  // Cuts text by the spans (sorted, overlaps resolved): every character
  // falls in exactly one piece, in text order. Parts of spans outside the
  // text, or over characters an earlier span took, are left out.
  void Build(std::u16string_view text, const TSortAndTagMergedList& spans);
  const std::vector<TDisplaySegment>& Segments() const { return segments_; }
  // The text without the hidden tag texts.
  std::u16string ShownText(std::u16string_view text) const;

 private:
  std::vector<TDisplaySegment> segments_;
};

// Replaces the position columns of a collocate grid (true columns from
// first_position_column on) by one column per span position that the
// horizons (words left, words right) reach, named "L<n>", "Centre", "R<n>".
void SetupCollocHorizons(TGridHeaderList& headings, int32_t first_position_column, int32_t left_words,
                         int32_t right_words);

}  // namespace qs
