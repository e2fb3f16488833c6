/*
 * Checks how a line is cut into coloured pieces and how the collocate position columns are named.
 * Spans for words and tags go into one list, which is sorted and then cleared of overlaps in
 * place; the displayer lays a span list over the text and gives the pieces to draw in text order.
 * The overlap cases sort the list first, since each span is judged against the ones that start
 * near it. Span starts count from 1, while the pieces count from 0. The last test rebuilds grid
 * headings from a fixed column on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vedivarance/LineDisplayEngine.h"

namespace qs {
namespace {

// A span_position of 50 is the search word's own place, with higher values to its right: "sat"
// after "cat" has 51 in the displayer test.
TSortAndTagMergedRec Word(int32_t kind, int32_t start, int32_t length, uint8_t position = 50) {
  TSortAndTagMergedRec r;
  r.kind = kind;
  r.start = start;
  r.length = length;
  r.span_position = position;
  return r;
}

// One span can hold a tag and the word right behind it: the tag takes tag_length characters from
// start and the word the next word_length, so a word_length of 0 leaves a bare tag. Numbers count
// from 1 and indexes from 0.
TSortAndTagMergedRec Tag(int32_t start, int32_t tag_length, int32_t word_length, int16_t number, bool hidden) {
  TSortAndTagMergedRec r;
  r.is_tag = true;
  r.start = start;
  r.tag_length = tag_length;
  r.length = word_length;
  r.tag_number = number;
  r.tag_index = number - 1;
  r.hidden = hidden;
  return r;
}

TEST(ColourSpans, SortByStartTagsFirstThenTheStrongerKind) {
  TSortAndTagMergedList list;
  // Three spans share start 1 and are added in the wrong order, so the result rests on the tie
  // rules and not on the order of adding.
  list.Add(Word(kSpanContextWord, 9, 3, 52));
  list.Add(Word(kSpanContextWord, 1, 3, 48));
  list.Add(Word(kSpanSearchWord, 1, 3, 50));
  list.Add(Tag(1, 3, 3, 1, false));
  list.SortStringPosition();
  ASSERT_EQ(4, list.Count());
  EXPECT_TRUE(list.GetADataRec(0).is_tag);
  EXPECT_EQ(kSpanSearchWord, list.GetADataRec(1).kind);
  EXPECT_EQ(kSpanContextWord, list.GetADataRec(2).kind);
  EXPECT_EQ(9, list.GetADataRec(3).start);
  // Outside the list: a zero span, and setting changes nothing.
  EXPECT_EQ(TSortAndTagMergedRec{}, list.GetADataRec(4));
  list.SetADataRec(-1, Word(kSpanSearchWord, 2, 2));
  list.SetADataRec(3, Word(kSpanSortLevel1, 9, 2));
  EXPECT_EQ(kSpanSortLevel1, list.GetADataRec(3).kind);
}

TEST(ColourSpans, OverlapsAreResolved) {
  struct Case {
    const char* what;
    std::vector<TSortAndTagMergedRec> in;
    std::vector<TSortAndTagMergedRec> out;
  };
  // The union keeps kind, length and span_position from the word and takes the other fields from
  // the tag.
  TSortAndTagMergedRec merged = Word(kSpanSearchWord, 5, 3);
  merged.is_tag = true;
  merged.tag_index = 1;
  merged.tag_number = 2;
  merged.hidden = true;
  merged.tag_length = 3;
  // A cut shortens the earlier span to the distance between the two starts: a context word at 1
  // with length 8, met by a search word at 5, keeps 5 - 1 = 4 characters.
  const Case cases[] = {
      {"a word and a tag at one start become one span",
       {Word(kSpanSearchWord, 5, 3), Tag(5, 3, 3, 2, true)},
       {merged}},
      {"the stronger word at one start wins",
       {Word(kSpanContextWord, 5, 3, 52), Word(kSpanSortLevel0, 5, 3, 52)},
       {Word(kSpanSortLevel0, 5, 3, 52)}},
      {"a weaker word inside a stronger one goes",
       {Word(kSpanSearchWord, 1, 8), Word(kSpanContextWord, 5, 4, 51)},
       {Word(kSpanSearchWord, 1, 8)}},
      {"a stronger word inside a weaker one cuts it short",
       {Word(kSpanContextWord, 1, 8, 49), Word(kSpanSearchWord, 5, 4)},
       {Word(kSpanContextWord, 1, 4, 49), Word(kSpanSearchWord, 5, 4)}},
      {"a word running into the next is cut where the next starts",
       {Word(kSpanSortLevel1, 1, 6, 49), Word(kSpanSortLevel2, 4, 6, 50)},
       {Word(kSpanSortLevel1, 1, 3, 49), Word(kSpanSortLevel2, 4, 6, 50)}},
      {"a tag inside a stronger word stays and cuts it",
       {Word(kSpanSearchWord, 1, 8), Tag(4, 3, 0, 1, false)},
       {Word(kSpanSearchWord, 1, 3), Tag(4, 3, 0, 1, false)}},
      {"spans apart are left as they are",
       {Word(kSpanContextWord, 1, 3, 49), Word(kSpanSearchWord, 4, 3)},
       {Word(kSpanContextWord, 1, 3, 49), Word(kSpanSearchWord, 4, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSortAndTagMergedList list;
    for (const auto& r : c.in) list.Add(r);
    list.SortStringPosition();
    list.HandleAnyOverlaps();
    std::vector<TSortAndTagMergedRec> held;
    for (const TSortAndTagMergedHolder& h : list.Items()) held.push_back(h.data);
    EXPECT_EQ(c.out, held);
    for (size_t i = 1; i < held.size(); ++i) EXPECT_LE(held[i - 1].End(), held[i].start);
  }
}

TEST(WordsAndTagsDisplayer, CutsTheTextIntoPlainTagAndWordPieces) {
  const std::u16string text = u"a <b>cat</b> sat";
  TSortAndTagMergedList spans;
  TSortAndTagMergedRec sw = Tag(3, 3, 3, 1, true);  // "<b>" hidden, then "cat"
  sw.kind = kSpanSearchWord;
  spans.Add(sw);
  spans.Add(Tag(9, 4, 0, 2, true));                  // "</b>"
  spans.Add(Word(kSpanContextWord, 14, 3, 51));      // "sat"
  spans.Add(Word(kSpanContextWord, 0, 3, 47));       // no start: left out
  spans.Add(Word(kSpanContextWord, 16, 50, 52));     // runs past the text: cut at its end
  TWordsAndTagsDisplayer d;
  d.Build(text, spans);
  // The span starting at 3 gives two pieces, tag and word, that share index 0; plain text has
  // index -1. The span at 16 adds no piece: cut to the 16 characters it covers just the last one,
  // which "sat" at offsets 13 to 15 already holds.
  const std::vector<TDisplaySegment> want = {
      {0, 2, -1, false, false, 0},
      {2, 3, 0, true, true, kSpanSearchWord},
      {5, 3, 0, false, false, kSpanSearchWord},
      {8, 4, 1, true, true, kSpanTagOnly},
      {12, 1, -1, false, false, 0},
      {13, 3, 2, false, false, kSpanContextWord},
  };
  EXPECT_EQ(want, d.Segments());
  EXPECT_EQ(u"a cat sat", d.ShownText(text));
  d.Clear();
  EXPECT_TRUE(d.Segments().empty());
  // Without spans the whole text is one plain piece; an empty text none.
  d.Build(text, TSortAndTagMergedList{});
  EXPECT_EQ((std::vector<TDisplaySegment>{{0, 16, -1, false, false, 0}}), d.Segments());
  d.Build(u"", spans);
  EXPECT_TRUE(d.Segments().empty());
}

TEST(CollocHorizons, PositionColumnsFollowTheHorizons) {
  TGridHeaderList headings;
  // Two headings more than the 19 fixed ones, so the first call has columns to replace as well as
  // to add.
  for (int32_t c = 0; c < 21; ++c) {
    TGridHeading h;
    h.true_col = c;
    headings.Add(h);
  }
  SetupCollocHorizons(headings, 19, 5, 5);
  ASSERT_EQ(19 + 11, headings.Count());
  EXPECT_EQ(u"L5", headings.Get(19)->text);
  EXPECT_EQ(u"Centre", headings.Get(24)->text);
  EXPECT_EQ(u"R5", headings.Get(29)->text);
  EXPECT_EQ(29, headings.Get(29)->true_col);
  struct Case {
    int32_t left, right;
    std::vector<std::u16string> names;
  } cases[] = {
      {2, 0, {u"L2", u"L1", u"Centre"}},
      {0, 1, {u"Centre", u"R1"}},
      {-4, 0, {u"Centre"}},
  };
  // The same list is used in each round, so columns from 19 on must be replaced and not added to.
  // A negative horizon counts as 0.
  for (const Case& c : cases) {
    SetupCollocHorizons(headings, 19, c.left, c.right);
    std::vector<std::u16string> got;
    for (int32_t i = 19; i < headings.Count(); ++i) got.push_back(headings.Get(i)->text);
    EXPECT_EQ(c.names, got);
  }
  SetupCollocHorizons(headings, 19, 80, 80);  // as far as positions go: 50 left, 51 right
  EXPECT_EQ(19 + 102, headings.Count());
  EXPECT_EQ(u"L50", headings.Get(19)->text);
  EXPECT_EQ(u"R51", headings.Get(19 + 101)->text);
}

}  // namespace
}  // namespace qs
