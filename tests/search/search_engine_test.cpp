// The search engines: matching, chunk mode with statistics and hooks, window mode.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <new>
#include <string>

#include "search/SearchEngine.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "search_support.h"

namespace qs {
namespace {

using test::Classified;
using test::Driver;
using test::Hit;
using Hits = std::vector<Hit>;

// The tests compile typed search words into a TSearchWordItems list, hand a text to an engine and
// run one item at a time by its index. In chunk mode a Classified text goes through Driver, whose
// Prepare must come before Search and which gathers hits, unit hooks, statistics and final counts.
// Window mode calls PrepareFirst and SearchAndDo directly, with a callback that collects the
// records. Hits are pairs of start and length, counted in characters of the text from 0. Stop
// state, yield procedure and jump position are process-wide, so tests that set them put them back.
struct MatchCase {
  const char16_t* text;
  const char16_t* typed;
  int32_t item;
  Hits want;
  bool skip_punctuation = false;
  int marker_at = -1;
};

// Each row pins one rule. "=the" heeds case and skips the word at 0; one lone * stands for exactly
// one word, so "strong * coffee" misses a text with two words between; "the the" in "the the the"
// gives one hit, as hits do not overlap. Skipping punctuation lets "of the" match the 7 characters
// of "of, the", but a marker still blocks a match across it. In a number, separators count just
// between digits: "2,5,6." gives 5 characters.
TEST(SearchMatching, Table) {
  const MatchCase cases[] = {
      {u"The cat sat on the mat.", u"the", 0, {{0, 3}, {15, 3}}},
      {u"The cat sat on the mat.", u"=the", 0, {{15, 3}}},
      {u"cat cats catalogue concat", u"cat*", 0, {{0, 3}, {4, 4}, {9, 9}}},
      {u"cat cats catalogue concat", u"*cat", 0, {{0, 3}, {19, 6}}},
      {u"cat cats catalogue concat", u"c?t", 0, {{0, 3}}},
      {u"in\r\n  the end", u"in the", 0, {{0, 9}}},
      {u"end of, the day", u"of the", 0, {}},
      {u"end of, the day", u"of the", 0, {{4, 7}}, true},
      {u"the end. The start", u"end the", 0, {}, true, 7},
      {u"strong black hot coffee; strong coffee", u"strong * * coffee", 0, {{0, 23}}},
      {u"strong black hot coffee; strong coffee", u"strong * coffee", 0, {}},
      {u"the the the", u"the the", 0, {{0, 7}}},
      {u"dog cat dog", u"cat / dog", 0, {{4, 3}}},
      {u"dog cat dog", u"cat / dog", 1, {{0, 3}, {8, 3}}},
      {u"In 1999 there were 3,000 cars", u"#", 0, {{3, 4}, {19, 5}}},
      {u"1.5 and 2,5,6. 7,", u"#", 0, {{0, 3}, {8, 5}, {15, 1}}},
      {u"5*3 = 15", u"5\"*\"3", 0, {{0, 3}}},
      {u"5*3 = 15", u"5*3", 0, {}},
      {u"Über über", u"über", 0, {{0, 4}, {5, 4}}},
      {u"a-b ab", u"a\"-\"b", 0, {{0, 3}}},
      {u"x.y", u"\".\"", 0, {{1, 1}}},  // not word-like: no boundary needed
  };
  for (const MatchCase& c : cases) {
    Classified t(c.text);
    // Markers belong to the classified text, so they are set before Prepare hands it to the
    // engine.
    if (c.marker_at >= 0) t.Marker(static_cast<size_t>(c.marker_at));
    TSearchWordItems l(0x0409);
    // A "/" splits the typed text into several items, and the row's item number picks the one to
    // search.
    l.AddedSearchWords(c.typed);
    Driver d;
    d.Prepare(t, c.skip_punctuation);
    EXPECT_EQ(d.Search(l, c.item), c.want) << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)).size()
                                          << " item " << c.item;
  }
}

TEST(SearchMatching, TagsInTextAndItems) {
  // 25 b 24 cat 25 / b 24 dog; tags at 0-2 and 6-9
  Classified t(u"\x19" u"b\x18" u"cat\x19/b\x18" u"dog");
  // Both ends are inclusive: characters 0 to 2 are the opening tag and 6 to 9 the closing one.
  t.Tag(0, 2).Tag(6, 9);
  TSearchWordItems l(0x0409);
  ASSERT_EQ(l.AddedSearchWords(u"cat/cat dog/<b>cat/b"), 4);
  EXPECT_EQ(l.GetSWR(2).contains_paired_tags, 1);
  EXPECT_EQ(l.GetSWR(0).contains_paired_tags, 0);
  Driver d;
  d.Prepare(t);
  EXPECT_EQ(d.Search(l, 0), (Hits{{3, 3}}));
  // The match runs from 3 to 12 across the closing tag, which counts as a gap between the two
  // words.
  EXPECT_EQ(d.Search(l, 1), (Hits{{3, 10}}));
  EXPECT_EQ(d.Search(l, 2), (Hits{{0, 6}}));
  // The letter b stands in the text just inside the tags, where a plain item must not find it.
  EXPECT_EQ(d.Search(l, 3), (Hits{}));
}

TEST(SearchMatching, LiteralModeAndLongInputStayLinear) {
  TSearchWordItems l(0x0409);
  // This must be set before the words are added; otherwise "/" would split them into two items.
  // Case is still ignored, so AND/OR finds and/or.
  l.Options().literal = true;
  l.AddedSearchWords(u"AND/OR");
  Driver d;
  Classified t(u"this and/or that");
  d.Prepare(t);
  EXPECT_EQ(d.Search(l, 0), (Hits{{5, 6}}));

  // A long run of one word and of gaps with items that loop over them.
  std::u16string s(200000, u'a');
  s += std::u16string(200000, u' ') + u"b";
  Classified big(s);
  TSearchWordItems w(0x0409);
  // Items 0 and 3 cannot match, yet their wildcards can be stretched over the run in very many
  // ways. Item 1 must cross both runs: 200,000 letters, 200,000 spaces and the b make 400,001.
  w.AddedSearchWords(u"a*c/a* b/*a/?*?*?*?*x");
  d.Prepare(big);
  EXPECT_EQ(d.Search(w, 0), (Hits{}));
  EXPECT_EQ(d.Search(w, 1), (Hits{{0, 400001}}));
  EXPECT_EQ(d.Search(w, 2), (Hits{{0, 200000}}));
  EXPECT_EQ(d.Search(w, 3), (Hits{}));

  // Starts all through one long run of gaps: every search would run to its
  // end; the pairs reached before are not walked again.
  Classified dots(std::u16string(200000, u'.') + u" y");
  TSearchWordItems g(0x0409);
  g.AddedSearchWords(u"\".\" x/\".\" y");
  // With punctuation skipped, each of the 200,000 dots can start a match and the dots after it
  // form the gap. Walking that gap anew from each start would take about 20 billion steps for item
  // 0, which never finds its x.
  d.Prepare(dots, true);
  EXPECT_EQ(d.Search(g, 0), (Hits{}));
  EXPECT_EQ(d.Search(g, 1), (Hits{{0, 200002}}));
}

// On Linux ru_maxrss is in kilobytes and is the highest value so far. It never falls, so a
// difference of two readings shows just the growth beyond the earlier peak.
long PeakKilobytes() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(SearchWildcards, ManyItemsOnOneLongWordShareABoundedMemory) {
  // Each item's kept pairs would cover the word: 300 items, 180,000 letters.
  const Classified t(std::u16string(180000, u'a'));
  std::u16string typed;
  for (int i = 0; i < 300; ++i) typed += (i ? u"/*a" : u"*a") + rt::Utf8ToUtf16(std::to_string(i)) + u"*";
  TSearchWordItems l(0x0409);
  ASSERT_EQ(l.AddedSearchWords(typed), 300);
  Driver d;
  d.Prepare(t);
  // Taken after Prepare, so the text and its classification do not count towards the 128 MB
  // allowed to the searches.
  const long before = PeakKilobytes();
  EXPECT_EQ(d.Search(l, 0), (Hits{}));
  EXPECT_EQ(d.Search(l, 299), (Hits{}));
  EXPECT_LT(PeakKilobytes() - before, 128 * 1024) << "kilobytes more at the peak";
}

TEST(SearchWildcards, AStopAskedByTheHostEndsALongMatch) {
  // One long word and a long wildcard item: the host's yield procedure is
  // called inside the match, and the stop it asks for ends it.
  const Classified t(std::u16string(180000, u'a'));
  std::u16string item;
  // The item is 800 characters long, which stays under the limit of 1,000 for one search word.
  for (int i = 0; i < 400; ++i) item += u"*a";
  TSearchWordItems l(0x0409);
  ASSERT_EQ(l.AddedSearchWords(item), 1);
  struct Host {
    int calls = 0;
    static void Yield(void* c) {
      // The first call lets the search go on and the second asks for the stop, so the test also
      // shows that the engine yields more than once within a match.
      if (++static_cast<Host*>(c)->calls == 2) rt::SetStopState(2);
    }
  } host;
  rt::SetYieldProc(&Host::Yield, &host);
  Driver d;
  d.Prepare(t);
  EXPECT_EQ(d.Search(l, 0), (Hits{}));  // whole, it would be the word
  // The host is a local object, so its procedure is removed before it goes out of scope; the stop
  // state is cleared so that later searches are not ended at once.
  rt::SetYieldProc(nullptr, nullptr);
  rt::SetStopState(0);
  EXPECT_GE(host.calls, 2);
}

TEST(SearchWildcards, ASearchWordHasALengthLimit) {
  TSearchWordItems l(0x0409);
  const std::u16string longest(TBaseSearchItems::kMaxSearchWordLength, u'a');
  EXPECT_EQ(l.AddedSearchWords(longest), 1);
  rt::ClearFailureMessage();
  // One item too long: none of the typed items is added, and the message says why.
  EXPECT_EQ(l.AddedSearchWords(u"cat/" + longest + u"a"), 0);
  // Still the one item from before: "cat" was short enough, but it is refused together with its
  // long neighbour.
  EXPECT_EQ(l.Count(), 1);
  EXPECT_NE(rt::FailureMessage().find(u"at most 1,000 characters; this one has 1001"), std::u16string::npos);
}

// In the arrays index 0 is for words, 1 for sentences and 2 for paragraphs. A unit hook gives
// level, unit number and words in the unit, and a hit is logged as 0, start and length. The last
// sentence, F, has no marker after it, so it gets no hook.
TEST(SearchChunk, StatisticsAndUnitHooksInTextOrder) {
  Classified t(u"A b. C d e. F");
  t.Marker(3).Marker(10);
  TSearchWordItems l(0x0409);
  l.AddedSearchWords(u"d");
  Driver d;
  d.Prepare(t);
  EXPECT_EQ(d.Search(l, 0), (Hits{{7, 1}}));
  // hook (1,2), the hit, hook (2,3)
  EXPECT_EQ(d.hooks, (std::vector<std::vector<int32_t>>{{1, 1, 2}, {0, 7, 1}, {1, 2, 3}}));
  const TSearchStatsRec& s = d.found[0].stats;
  // Three words come before d, which is the 4th word of the text, the 2nd of sentence 2 and the
  // 4th of paragraph 1.
  EXPECT_EQ(s.number[0], 3);
  EXPECT_EQ(s.position[0], 4);
  EXPECT_EQ(s.number[1], 2);
  EXPECT_EQ(s.position[1], 2);
  EXPECT_EQ(s.number[2], 1);
  EXPECT_EQ(s.position[2], 4);
  // The sentence is still open when the hit is reported, so its length is not known yet.
  EXPECT_EQ(s.out_of[1], 0);
  ASSERT_EQ(d.counts.size(), 1u);
  // The final counts come after the whole text: 6 words and 3 sentences, of which the last, still
  // open, has 1 word.
  EXPECT_EQ(d.counts[0].number[0], 6);
  EXPECT_EQ(d.counts[0].out_of[0], 6);
  EXPECT_EQ(d.counts[0].number[1], 3);
  EXPECT_EQ(d.counts[0].out_of[1], 1);
  EXPECT_EQ(d.counts[0].out_of[2], 6);
  // Percent is measured in bytes: the hit at character 7 is at byte 14 of 26.
  EXPECT_FLOAT_EQ(d.found[0].percent, 100.0f * 14 / 26);
}

TEST(SearchChunk, UnitLevelsAndChunksOfOneText) {
  // Slot 21 ends a sentence, a paragraph and a section (inner first); 19 a
  // sentence and a heading; two stops in a row make no empty unit.
  Classified a(u"a b. c d e");
  a.Marker(3, 21);
  Classified b(u"f. . g h");
  b.Marker(1, 19).Marker(3, 15);
  TSearchWordItems l(0x0409);
  l.AddedSearchWords(u"h");
  Driver d;
  d.Prepare(a, false, 0);
  d.Search(l, 0);
  EXPECT_EQ(d.hooks, (std::vector<std::vector<int32_t>>{{1, 1, 2}, {2, 1, 2}, {4, 1, 2}}));
  EXPECT_EQ(d.counts[0].number[1], 2);
  EXPECT_EQ(d.counts[0].out_of[1], 3);
  // The first chunk has 10 characters, 20 bytes, so this one starts where it ended. Sentence 2 was
  // left open with c, d and e; f makes it 4 words, and the heading closes with all 6 words so far.
  d.Prepare(b, false, 20);  // the next chunk carries the open units on
  d.Search(l, 0);
  EXPECT_EQ(d.hooks, (std::vector<std::vector<int32_t>>{{1, 2, 4}, {3, 1, 6}, {0, 7, 1}}));
  // The word number starts again with the chunk (f and g come before h), while sentences and
  // paragraphs carry on: h is word 6 of paragraph 2, which began at c.
  EXPECT_EQ(d.found[0].stats.number[0], 2);
  EXPECT_EQ(d.found[0].stats.number[1], 3);
  EXPECT_EQ(d.found[0].stats.position[1], 2);
  EXPECT_EQ(d.found[0].stats.number[2], 2);
  EXPECT_EQ(d.found[0].stats.position[2], 6);
  d.Prepare(b, false, 0);  // a chunk at byte 0 starts a new text
  d.Search(l, 0);
  EXPECT_EQ(d.found[0].stats.number[1], 2);
}

TEST(SearchChunk, FoundEnoughAndMaxHits) {
  Classified t(u"cat cat cat");
  TSearchWordItems l(0x0409);
  l.AddedSearchWords(u"cat");
  Driver d;
  d.stop_after = 2;
  d.Prepare(t);
  d.Search(l, 0);
  EXPECT_EQ(d.hits.size(), 2u);
  // The search ends at the second hit, but the count still covers all 3 words of the text.
  EXPECT_EQ(d.counts.at(0).number[0], 3);

  TSearchWordItems m(0x0409);
  m.AddedSearchWords(u"cat", 2);
  Driver e;
  e.Prepare(t);
  e.Search(m, 0);
  EXPECT_EQ(e.hits.size(), 2u);
  EXPECT_EQ(m.GetHitsFound(0), 2);
  e.Search(m, 0);  // the same text: the item is done
  EXPECT_EQ(e.hits.size(), 0u);
  e.Prepare(t, false, 0);  // a new text
  m.ClearHits();
  // A callback that returns false refuses the hit, and a refused hit is not counted. The limit of
  // 2 is thus never reached and all three are offered.
  e.answer = false;
  e.Search(m, 0);
  EXPECT_EQ(e.hits.size(), 3u);
  EXPECT_EQ(m.GetHitsFound(0), 0);
}

// The chunk starts at byte 100 and characters take two bytes, so the three words are at bytes 100,
// 108 and 116. A jump position of 109 lets 108 through and drops 100.
TEST(SearchChunk, JumpPositionSkipsEarlierHits) {
  Classified t(u"cat cat cat");
  TSearchWordItems l(0x0409);
  l.AddedSearchWords(u"cat");
  Driver d;
  d.Prepare(t, false, 100, 1000);
  SetLowestJumpPosition(100 + 8 + 1);  // hits from byte 108 (one below the jump) on
  d.Search(l, 0);
  SetLowestJumpPosition(0);
  EXPECT_EQ(d.hits, (Hits{{4, 3}, {8, 3}}));
  EXPECT_FLOAT_EQ(d.found[0].percent, 100.0f * (100 + 8) / 1000);
  EXPECT_EQ(d.found[0].chunk_byte_position, 100);
}

TEST(SearchChunk, EightBitText) {
  const std::string text = "Caf\xE9 caf\xC9 cafe";
  std::vector<uint16_t> kinds(text.size() + 1);
  ASSERT_TRUE(rt::GetCharKindsA(text.data(), text.size(), 1252, kinds.data()));
  TSearchWordItems l(0x0409);
  l.AddedSearchWords(u"café");
  Driver d;
  // Set before preparing, so that the text is read as one byte per character. Case is ignored for
  // accented letters too, but the plain e of "cafe" does not match.
  d.engine.Unicode = false;
  d.engine.PrepareForVedivarancing(u"t", text.data(), kinds.data(), kinds.data() + text.size(), 100,
                                   static_cast<int64_t>(text.size()), 0, false, {&Driver::OnFound, &d},
                                   {&Driver::OnCount, &d});
  EXPECT_EQ(d.Search(l, 0), (Hits{{0, 4}, {5, 4}}));
  EXPECT_EQ(d.found[1].hit, text.data() + 5);
}

TEST(SearchWindow, ClassifiesTheWindow) {
  TSearchAndDoEngine e(true, true, 0x0409);
  TSearchWordItems l(0x0409);
  l.AddedSearchWords(u"book/<i>read/x");
  std::vector<TSearchFound_Rec> got;
  // The plus turns the lambda, which captures nothing, into a plain function pointer; the vector
  // travels through the context argument instead.
  auto on = +[](void* ctx, void*, const TSearchFound_Rec& r) {
    static_cast<std::vector<TSearchFound_Rec>*>(ctx)->push_back(r);
    return true;
  };
  const std::u16string w = u"he read the book";
  e.PrepareFirst(w.c_str(), -1, 0, 0, {on, &got}, -1);
  EXPECT_TRUE(e.SearchAndDo(l.GetPtr(0), 0));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].index, 12);
  EXPECT_EQ(got[0].window_index, 12);
  EXPECT_EQ(got[0].stats.number[0], 3);
  EXPECT_EQ(got[0].percent, 0.0f);
  // The hit points into the caller's own string rather than a copy, so that string must outlive
  // the use of the record.
  EXPECT_EQ(got[0].hit, w.c_str() + 12);
  got.clear();
  const std::u16string tagged = u"he <i>read</i> it, x-y";
  e.PrepareFirst(tagged.c_str(), -1, 0, 0, {on, &got}, -1);
  EXPECT_TRUE(e.SearchAndDo(l.GetPtr(1), 1));
  EXPECT_TRUE(e.SearchAndDo(l.GetPtr(2), 2));
  // Works on the window already prepared, with no new PrepareFirst. Once the hyphen belongs to the
  // word, x no longer stands alone and item 2 finds nothing.
  e.HandleAllowables(u"-");  // "x-y" is one word now
  EXPECT_FALSE(e.SearchAndDo(l.GetPtr(2), 2));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].index, 3);
  EXPECT_EQ(got[0].length, 7);
}

}  // namespace

// A list made where a freed list lay (same address) must not be searched
// through the freed list's item index.
TEST(SearchWindow, ANewListAtAFreedListsAddressIsIndexedAfresh) {
  TSearchAndDoEngine e(true, true, 0x0409);
  // Raw storage with the class's alignment lets both lists be built at one address; their
  // destructors then have to be called by hand.
  alignas(TSearchWordItems) unsigned char storage[sizeof(TSearchWordItems)];
  std::vector<TSearchFound_Rec> got;
  auto on = +[](void* ctx, void*, const TSearchFound_Rec& r) {
    static_cast<std::vector<TSearchFound_Rec>*>(ctx)->push_back(r);
    return true;
  };
  const std::u16string w = u"cat dog bird";
  auto* first = new (storage) TSearchWordItems(0x0409);
  first->AddedSearchWords(u"ant/bee/bird");
  e.PrepareFirst(w.c_str(), -1, 0, 0, {on, &got}, -1);
  EXPECT_TRUE(e.SearchAndDo(first->GetPtr(2), 2));
  first->~TSearchWordItems();
  auto* second = new (storage) TSearchWordItems(0x0409);
  second->AddedSearchWords(u"dog");
  got.clear();
  e.PrepareFirst(w.c_str(), -1, 0, 0, {on, &got}, -1);
  // Item 0 was "ant" in the first list and is "dog" here. An engine that knew lists by address
  // alone would look for ant and miss the hit at 4.
  EXPECT_TRUE(e.SearchAndDo(second->GetPtr(0), 0));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].index, 4);
  second->~TSearchWordItems();
}

}  // namespace qs
