#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lemmatix.h"
#include "line_text_support.h"
#include "platform/process_state.h"
#include "search/SearchItems.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

class Lines : public ::testing::Test {
 protected:
  void SetUp() override { holder.SetLCID(0x0409); }
  int32_t Add(const std::u16string& text, std::u16string_view word, int32_t file = 1, int32_t word_num = 0) {
    return list.AddLine(test::MakeLineRec(text, word, file, word_num));
  }
  std::vector<std::u16string> HitWords() {
    std::vector<std::u16string> out;
    for (int32_t r = 0; r < list.Count(); ++r) out.push_back(list.SearchWordInLine(*list.HitlinerData(r)));
    return out;
  }
  TQSBaseHolder holder;
  TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
};

TEST_F(Lines, ConstructionAndAdding) {
  EXPECT_EQ(list.ListType(), lt_vedivarance);
  EXPECT_EQ(list.BaseGridKind(), kVedivaranceGridKind);
  EXPECT_EQ(list.PredefinedSetColumnNumber(), 2);
  EXPECT_EQ(list.fsearch_words_to_seek, 1);
  EXPECT_EQ(list.sws_found_counter, std::vector<int32_t>{0});
  EXPECT_EQ(list.SortKey(0), 13);  // file name ascending
  EXPECT_TRUE(list.SortAscending(0));
  Add(u"a cat sat", u"cat");
  Add(u"the caterpillar", u"caterpillar");
  Add(u"a dog", u"dog");
  EXPECT_EQ(list.FattestHit(), 11);
  EXPECT_EQ(list.HitlinerData(1)->base.hit_characters, 11);
  // A stored hit wider than its line (damage) widens the hits no further than the line.
  THitlinerEntryRec wide = test::MakeLineRec(u"a gnu", u"gnu", 1, 0);
  wide.base.hit_characters = 1000000000;
  list.AddLine(std::move(wide));
  EXPECT_EQ(list.FattestHit(), 11);
  list.Remove(3);
  EXPECT_EQ(list.HitlinerData(3), nullptr);
  EXPECT_EQ(list.HitlinerData(-1), nullptr);
  list.MutableHitlinerData(0)->base.extras.out_of[1] = 12;
  EXPECT_EQ(list.HitlinerData(0)->base.extras.out_of[1], 12);
  list.Remove(1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(HitWords(), (std::vector<std::u16string>{u"cat", u"dog"}));
  list.SetACategoryString(0, list.PredefinedSetColumnNumber(), u"cat");
  EXPECT_EQ(list.GetSomeWordAsString(0, 2), u"cat");
}

TEST_F(Lines, SearchWordsContextWordsAndTheSentenceOnlyNote) {
  EXPECT_TRUE(list.SearchWordsAsStringlist().empty());  // no search-word list linked
  TSearchWordItems words(0x0409);
  words.AddedSearchWords(u"cat/do*");
  list.search_items = &words;
  EXPECT_EQ(list.SearchWordsAsStringlist(), (std::vector<std::u16string>{u"cat", u"do*"}));
  // Through the engine's slot, as its callers reach it.
  const TQSBaseDataClass& engine = list;
  EXPECT_EQ(engine.SearchWordsAsStringlist().size(), 2u);

  EXPECT_FALSE(list.AnyUnknownAverageWordFrequency());  // no lines
  THitlinerEntryRec with = test::MakeLineRec(u"the cat sat on the mat", u"cat");
  with.MutableRare().other_context_words.Add(TSortInfoRec{4, 3, 0, 0});
  list.AddLine(std::move(with));
  EXPECT_FALSE(list.AnyUnknownAverageWordFrequency());
  Add(u"a cat", u"cat");
  EXPECT_TRUE(list.AnyUnknownAverageWordFrequency());
  list.Remove(1);  // the line without context words is gone
  EXPECT_FALSE(list.AnyUnknownAverageWordFrequency());

  settings::TConcSettingsRec32 conc{};
  EXPECT_FALSE(list.SentenceOnlyExport());
  list.conc_settings = &conc;
  conc.DisplayOptions = 0x17;  // every option but "Sentence only"
  EXPECT_FALSE(list.SentenceOnlyExport());
  conc.DisplayOptions = 0x08;
  EXPECT_TRUE(list.SentenceOnlyExport());
}

TEST_F(Lines, LimitIsSearchesTimesWanted) {
  list.ResetSearchWordCounters(2);
  EXPECT_EQ(list.sws_found_counter, (std::vector<int32_t>{0, 0}));
  for (int i = 0; i < 5; ++i) Add(u"a cat", u"cat");
  EXPECT_FALSE(list.VedivaranceLimitReached(3));
  Add(u"a cat", u"cat");
  EXPECT_TRUE(list.VedivaranceLimitReached(3));
  // The product is taken in single precision: 2 x 2,147,483,647 is far away.
  EXPECT_FALSE(list.VedivaranceLimitReached(2147483647));
  EXPECT_TRUE(list.VedivaranceLimitReached(0));
}

TEST_F(Lines, SortsByTheInstalledKeys) {
  settings::TConcSettingsRec32 conc{};
  conc.SortCaseSensitive[0] = 0;
  list.conc_settings = &conc;
  Add(u"x Beta tail", u"Beta", 2, 30);
  Add(u"x alpha tail", u"alpha", 1, 20);
  Add(u"x Alpha tail", u"Alpha", 1, 10);
  // Level 0 the centre word (key 5, position 50) ignoring case, level 1 word number.
  list.SetThreeSorts(5, 18, 30);
  EXPECT_EQ(conc.sort_keys[0], 5);
  EXPECT_EQ(conc.sort_keys[1], 18);
  list.SetSortDirectionsFromKeys();
  EXPECT_TRUE(list.SortAscending(0));
  EXPECT_FALSE(list.SortAscending(1));  // numbers sort descending by default
  list.CompleteResort(-1);
  EXPECT_EQ(HitWords(), (std::vector<std::u16string>{u"alpha", u"Alpha", u"Beta"}));
  list.SetSortAscending(1, true);
  list.CompleteResort(-1);
  EXPECT_EQ(HitWords(), (std::vector<std::u16string>{u"Alpha", u"alpha", u"Beta"}));
  // By file number when no file list is linked, then word number.
  list.EnsureAlphabeticalAscendingSort();
  list.CompleteResort(-1);
  EXPECT_EQ(HitWords(), (std::vector<std::u16string>{u"Alpha", u"alpha", u"Beta"}));
  // Byte position (key 30) descending.
  for (int32_t r = 0; r < 3; ++r) {
    THitlinerEntryRec* rec = list.MutableHitlinerData(r);
    rec->base.byte_position = static_cast<uint32_t>(rec->base.word_num * 10);
  }
  list.Set1Sort(0, 30);
  list.SetSortLevelsInUse(1);
  list.SetSortAscending(0, false);
  list.CompleteResort(-1);
  EXPECT_EQ(HitWords(), (std::vector<std::u16string>{u"Beta", u"alpha", u"Alpha"}));

  EXPECT_EQ(list.HeaderColumnToSortNeeded(0, 13), 13);
  EXPECT_EQ(list.HeaderColumnToSortNeeded(1, 13), 18);
  EXPECT_EQ(list.HeaderColumnToSortNeeded(2, 2), 12);
  EXPECT_EQ(list.HeaderColumnToSortNeeded(0, 5), 19);
  EXPECT_EQ(list.HeaderColumnToSortNeeded(1, 5), 20);
}

// Word and number levels alone sort by ranks made once per sort; with a
// level of another kind the engine compares rows. Both give one order.
TEST_F(Lines, RankedSortAgreesWithTheRowComparisons) {
  settings::TConcSettingsRec32 conc{};
  conc.SortCaseSensitive[0] = 0;
  list.conc_settings = &conc;
  const std::u16string words[] = {u"apple", u"Apple", u"APPLE", u"b\u00e9ta", u"beta", u"Zed", u"zed", u"\u00c5ngstr\u00f6m"};
  uint32_t seed = 7;
  for (int32_t i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::u16string& w = words[(seed >> 16) % 8];
    Add(u"x " + w + u" tail", w, 1, static_cast<int32_t>((seed >> 8) % 50));
  }
  auto order = [&]() {
    std::vector<std::pair<std::u16string, int32_t>> out;
    for (int32_t r = 0; r < list.Count(); ++r)
      out.emplace_back(list.SearchWordInLine(*list.HitlinerData(r)), list.HitlinerData(r)->base.word_num);
    return out;
  };
  list.Set2Sorts(5, 18);
  list.SetSortAscending(0, true);
  list.SetSortAscending(1, false);
  list.CompleteResort(-1);
  const auto ranked = order();
  // Level 2 by date: every line has the same date, so only the way differs.
  list.SetThreeSorts(5, 18, 14);
  list.SetSortAscending(0, true);
  list.SetSortAscending(1, false);
  list.CompleteResort(-1);
  EXPECT_EQ(order(), ranked);
  for (size_t k = 1; k < ranked.size(); ++k) {
    const int c = holder.CompareStrings(ranked[k - 1].first, ranked[k].first, false);
    ASSERT_LE(c, 0);
    if (c == 0) {
      ASSERT_GE(ranked[k - 1].second, ranked[k].second);
    }
  }
}

TEST_F(Lines, ConvertsEightBitLinesToUnicode) {
  holder.SetUnicode(false);
  holder.SetCodePage(1252);
  THitlinerEntryRec rec;
  rec.base.midpoint = 5;
  rec.conc_line.reset(NewWordA("caf\xE9 ol\xE9"));
  list.AddLine(std::move(rec));
  list.ConvertEntriesToUnicode(1252);
  holder.SetUnicode(true);
  EXPECT_TRUE(list.text_format_unicode);
  EXPECT_EQ(list.VedivaranceEntry(0)->LineAsString(), u"caf\u00E9 ol\u00E9");
}

// The stop list of the current tool, loaded from a file into the list library.
void LoadStopList(const std::string& text) {
  const std::string path = "/tmp/qs_vedivarance_stops_" + std::to_string(::getpid()) + ".txt";
  std::ofstream(path, std::ios::binary) << text;
  const std::u16string p16(path.begin(), path.end());
  ClearOne(0, 2);
  LoadedOne(0, p16.c_str(), 2, nullptr, nullptr, nullptr, nullptr, 0x0409, 0, 0);
  std::remove(path.c_str());
}

TEST_F(Lines, StopWordsDeleteLinesByTheirSearchWord) {
  rt::SetCurrentTool(0);
  rt::SetStopState(0);
  Add(u"and The end", u"The");
  Add(u"and then more", u"then");
  Add(u"so THE end", u"THE");
  Add(u"a cat", u"cat");
  LoadStopList("the\n");
  settings::TConcSettingsRec32 conc{};
  conc.sort_keys[0] = 18;
  conc.sort_keys[1] = 13;
  list.conc_settings = &conc;
  list.CheckStops();
  // The stop list's sort by search word leaves the chosen keys as they were.
  EXPECT_EQ(conc.sort_keys[0], 18);
  EXPECT_EQ(conc.sort_keys[1], 13);
  EXPECT_EQ(list.stoplist_tokens, 2);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(HitWords(), (std::vector<std::u16string>{u"cat", u"then"}));  // by search word
  ClearOne(0, 2);
}

TEST_F(Lines, AStopWordMeetingDeletedLinesCountsNothing) {
  Add(u"and The end", u"The");
  Add(u"so the end", u"the");
  Add(u"a cat", u"cat");
  const char16_t the[] = u"THE";
  TMatchEntryRec stop{the};
  list.HandleAStop(&stop, 0, true, false, 1, 1);
  EXPECT_EQ(list.stoplist_tokens, 2);
  EXPECT_TRUE(list.GetDeleted(0));
  EXPECT_TRUE(list.GetDeleted(1));
  // A second stop word equal to the first (a case-sensitive list may hold
  // both) finds the lines already deleted: each line counts once.
  const char16_t the_lower[] = u"the";
  TMatchEntryRec again{the_lower};
  list.HandleAStop(&again, 0, true, false, 1, 1);
  EXPECT_EQ(list.stoplist_tokens, 2);
  EXPECT_EQ(list.UndoCount(), 2);
  EXPECT_FALSE(list.GetDeleted(2));
}

}  // namespace
}  // namespace qs
