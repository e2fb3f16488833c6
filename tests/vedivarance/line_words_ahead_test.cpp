#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "tests/vedivarance/search_rig.h"
#include "vedivarance/DerivedLineWords.h"
#include "vedivarance/Patterns.h"
#include "vedivarance/PlotList.h"
#include "vedivarance/Timeline.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/VedivaranceClusters.h"

namespace qs::test {
namespace {

// Sentences of mixed words around "cat" (and "dog"), some words tagged,
// one multi-byte, so that lines differ at every position.
std::string Sentences(int hits, uint32_t seed) {
  static const std::vector<std::string> words = {"the", "black", "<b>big</b>", "straße", "σοφός", "Über",
                                                 "mat", "42nd",  "well-known", "a",      "éclair", "dog"};
  std::string text;
  uint32_t r = seed;
  auto next = [&r] {
    r = r * 1103515245u + 12345u;
    return (r >> 16) & 0x7FFF;
  };
  for (int i = 0; i < hits; ++i) {
    for (int k = static_cast<int>(next() % 5); k > 0; --k) text += words[next() % words.size()] + " ";
    text += "cat";
    for (int k = static_cast<int>(next() % 5); k > 0; --k) text += " " + words[next() % words.size()];
    text += next() % 3 == 0 ? ". " : ", ";
  }
  return text;
}

// Every cell and line figure of two tables alike.
void ExpectSameTables(const line_words::TLineWordsTable& a, const line_words::TLineWordsTable& b) {
  ASSERT_EQ(a.Rows(), b.Rows());
  ASSERT_EQ(a.First(), b.First());
  ASSERT_EQ(a.Last(), b.Last());
  ASSERT_EQ(a.Words().Count(), b.Words().Count());
  for (int32_t id = 0; id < a.Words().Count(); ++id) ASSERT_EQ(a.Words().Word(id), b.Words().Word(id)) << id;
  ASSERT_EQ(a.TagTexts().Count(), b.TagTexts().Count());
  for (int32_t id = 0; id < a.TagTexts().Count(); ++id) ASSERT_EQ(a.TagTexts().Word(id), b.TagTexts().Word(id));
  ASSERT_EQ(a.Searches().Count(), b.Searches().Count());
  for (int32_t id = 0; id < a.Searches().Count(); ++id) ASSERT_EQ(a.Searches().Word(id), b.Searches().Word(id));
  for (int32_t row = 0; row < a.Rows(); ++row) {
    ASSERT_EQ(a.Usable(row), b.Usable(row)) << row;
    if (!a.Usable(row)) continue;
    ASSERT_EQ(a.FoundSearchWord(row), b.FoundSearchWord(row)) << row;
    ASSERT_EQ(a.TextNumber(row), b.TextNumber(row)) << row;
    ASSERT_EQ(a.SearchWordNumber(row), b.SearchWordNumber(row)) << row;
    for (int32_t p = a.First(); p <= a.Last(); ++p) {
      ASSERT_EQ(a.WordAt(row, p), b.WordAt(row, p)) << row << " " << p;
      ASSERT_EQ(a.TagNumberAt(row, p), b.TagNumberAt(row, p)) << row << " " << p;
      ASSERT_EQ(a.TagTextAt(row, p), b.TagTextAt(row, p)) << row << " " << p;
      ASSERT_EQ(a.BarrierAt(row, p), b.BarrierAt(row, p)) << row << " " << p;
      ASSERT_EQ(a.NoLengthAt(row, p), b.NoLengthAt(row, p)) << row << " " << p;
    }
  }
}

class LineWordsAhead : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    const char* t = std::getenv("CORPUS_THREADS");
    had_threads = t != nullptr;
    saved_threads = t ? t : "";
    setenv("CORPUS_THREADS", "3", 1);
  }
  void TearDown() override {
    if (had_threads)
      setenv("CORPUS_THREADS", saved_threads.c_str(), 1);
    else
      unsetenv("CORPUS_THREADS");
    SetStopListSettings(1, 0);
    SetRemoveDuplicatesAutomatically(1, 0);
    SetRandomising(0);
    VedivaranceRig::TearDown();
  }

  // A run over two texts whose lines are then taken out of the list, to be
  // added again as a search would add them. Every third line gets a tag
  // run (saved tags 1 or 2, and 3 not saved) before the word at 47 or 52.
  void RunAndTakeLinesOut(int hits_a = 6000, int hits_b = 3000) {
    ASSERT_TRUE(Run({Text("a.txt", Sentences(hits_a, 1)), Text("b.txt", Sentences(hits_b, 2))}, u"cat"));
    ASSERT_EQ(List().Count(), hits_a + hits_b);
    holder->fArrayOfSavedTags.clear();
    for (const char16_t* t : {u"<b>", u"<i x>"}) {
      TVisibleTagRec saved;
      saved.tag.tag = t;
      holder->fArrayOfSavedTags.push_back(saved);
    }
    for (int32_t r = 0; r < List().Count(); r += 3) {
      THitlinerEntryRec& rec = *List().MutableHitlinerData(r);
      TTagPositionRec run;
      run.tagnumber_1Based = static_cast<int16_t>(r % 7 == 0 ? 3 : 1 + (r / 3) % 2);
      rec.tag_positions_in_line.Add(run);
      rec.tag_positions_in_line.extrainfo.SetTagSortNumber(r % 2 == 0 ? 2 : 7,
                                                           static_cast<int16_t>(rec.tag_positions_in_line.Count()));
    }
    for (int32_t r = 0; r < List().Count(); ++r) lines.push_back(List().Extract(r));
    List().ReduceTo(0);
  }
  void AddLinesBack() {
    for (auto& e : lines) List().Add(std::move(e));
    lines.clear();
  }

  std::vector<std::unique_ptr<TQSBaseListObject>> lines;
  std::string saved_threads;
  bool had_threads = false;
};

// Lines added one by one (blocks handed over and a last part block, two
// texts, tagged words) give the table MakeLineWords makes after them, for
// wide and narrow positions and any number of threads at the end.
TEST_F(LineWordsAhead, TableMadeDuringTheAddsEqualsOneMadeAfter) {
  RunAndTakeLinesOut();
  for (const auto& [first, last, threads] : {std::tuple{40, 61, 3}, std::tuple{45, 55, 1}, std::tuple{0, 101, 8}}) {
    SCOPED_TRACE(first);
    if (lines.empty()) RunAndTakeLinesOut();
    auto ahead = std::make_unique<line_words::TLineWordsAhead>(*holder, first, last);
    ASSERT_TRUE(ahead->Taking());
    AddLinesBack();
    const auto made = ahead->Finish(first, last, threads);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ahead->Finish(first, last, threads), nullptr);  // given once
    const auto after = line_words::MakeLineWords(*holder, first, last);
    ExpectSameTables(*made, *after);
    int32_t tagged = 0;
    for (int32_t row = 0; row < made->Rows(); ++row)
      for (int32_t p = first; p <= last; ++p) tagged += made->TagNumberAt(row, p) != 0;
    EXPECT_GT(tagged, 1000);
    EXPECT_EQ(made->TagTexts().Count(), 3);  // "", and the two saved tags
    for (int32_t r = 0; r < List().Count(); ++r) lines.push_back(List().Extract(r));
    List().ReduceTo(0);
  }
}

// Whatever changed the lines or what their words depend on after they
// were added leaves the table to be made after the search.
TEST_F(LineWordsAhead, ChangesAfterTheAddsGiveNoTable) {
  struct Case {
    const char* what;
    std::function<void(T_WholeHitlinerHolder&)> change;
    int32_t first = 40;
    int32_t last = 61;
  };
  const std::vector<Case> cases = {
      {"nothing", [](T_WholeHitlinerHolder&) {}},
      {"a line removed", [](T_WholeHitlinerHolder& h) { h.VedivaranceList().Remove(5000); }},
      {"two lines swapped",
       [](T_WholeHitlinerHolder& h) {
         auto a = h.VedivaranceList().Extract(3);
         auto b = h.VedivaranceList().Extract(7000);
         h.VedivaranceList().Put(3, std::move(b));
         h.VedivaranceList().Put(7000, std::move(a));
       }},
      {"a line deleted", [](T_WholeHitlinerHolder& h) { h.VedivaranceList().SetDeleted(8990, true); }},
      {"case kept", [](T_WholeHitlinerHolder& h) { h.fSettings.CollocatesCaseSensitive = true; }},
      {"other positions", [](T_WholeHitlinerHolder&) {}, 45, 61},
      {"a stop request", [](T_WholeHitlinerHolder&) { rt::SetStopState(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    holder.reset();
    RunAndTakeLinesOut();
    holder->fSettings.CollocatesCaseSensitive = false;
    line_words::TLineWordsAhead ahead(*holder, 40, 61);
    AddLinesBack();
    c.change(*holder);
    const auto made = ahead.Finish(c.first, c.last, 3);
    rt::SetStopState(0);
    EXPECT_EQ(made != nullptr, std::string(c.what) == "nothing");
  }
}

// No table is taken where lines may go during the search, for a list
// holding lines, or without a second thread; a line added out of order
// (a line taken out meanwhile) ends the taking.
TEST_F(LineWordsAhead, NotTakenWhereTheSearchMayChangeLines) {
  RunAndTakeLinesOut(3000, 2000);
  Conc([](auto& s) { s.AvoidHitsWithin = 3; });
  EXPECT_FALSE(line_words::TLineWordsAhead(*holder, 45, 55).Taking());
  Conc([](auto& s) { s.AvoidHitsWithin = -1; });
  setenv("CORPUS_THREADS", "1", 1);
  EXPECT_FALSE(line_words::TLineWordsAhead(*holder, 45, 55).Taking());
  setenv("CORPUS_THREADS", "3", 1);
  {
    line_words::TLineWordsAhead ahead(*holder, 45, 55);
    ASSERT_TRUE(ahead.Taking());
    for (size_t k = 0; k < 4500; ++k) List().Add(std::move(lines[k]));
    List().Remove(100);
    for (size_t k = 4500; k < lines.size(); ++k) List().Add(std::move(lines[k]));
    lines.clear();
    EXPECT_EQ(ahead.Finish(45, 55, 3), nullptr);
  }
  EXPECT_FALSE(line_words::TLineWordsAhead(*holder, 45, 55).Taking());  // the list holds lines
}

// Whole runs whose lines change after the search (stop list, duplicate
// removal) or are sampled, over several texts: the lists made with the
// table taken during the search equal those of one thread.
TEST_F(LineWordsAhead, RunsListAsOneThreadDoes) {
  const fs::path stops = Text("stops.txt", "dog\n");
  ASSERT_NE(LoadedOne(1, rt::Utf8ToUtf16(stops.string()).c_str(), 2, nullptr, nullptr, nullptr, nullptr, 0x0409,
                      TCaseSensitivity{}, 0),
            0);
  rt::SetListLoaded(2, true);
  const std::string repeated = Sentences(4000, 9);
  const std::vector<fs::path> texts = {Text("a.txt", Sentences(9000, 3)), Text("b.txt", repeated),
                                       Text("c.txt", repeated), Text("d.txt", Sentences(5000, 4))};
  struct Setting {
    const char* what;
    std::function<void()> on;
  };
  const std::vector<Setting> settings = {
      {"stop list", [] { SetStopListSettings(1, 1); }},
      {"duplicates", [] { SetRemoveDuplicatesAutomatically(1, 1); }},
      {"sampling",
       [] {
         SetRandomising(1);
         SetRandomRange(3);
       }},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.what);
    std::vector<std::vector<uint64_t>> lists;
    for (const char* threads : {"3", "1"}) {
      setenv("CORPUS_THREADS", threads, 1);
      SetStopListSettings(1, 0);
      SetRemoveDuplicatesAutomatically(1, 0);
      SetRandomising(0);
      s.on();
      SetHitlinerSamplingSeed(777);
      holder.reset();
      NewHolder(true);
      ASSERT_TRUE(Run(texts, u"cat/dog"));
      ASSERT_GT(List().Count(), 9000);
      auto* plot = dynamic_cast<TConcPlotList*>(holder->fConcPlotList.get());
      lists.push_back({StoredDigest(holder->fCollocateList.get()), StoredDigest(holder->fClusterList.get()),
                       StoredDigest(holder->fPatternsList.get()),
                       StoredDigest(plot, plot ? plot->OverallPlotEntry.get() : nullptr),
                       static_cast<uint64_t>(List().Count())});
    }
    EXPECT_EQ(lists[0], lists[1]);
  }
  ClearOne(1, 2);
  rt::SetListLoaded(2, false);
}

// The collocates and clusters counted while the search runs (three
// threads) are taken over, and the lists equal those of one thread, for
// several settings over lines of several texts. Tagged words leave the
// collocates to be counted after the search, with the same lists.
TEST_F(LineWordsAhead, CountsDuringTheSearchEqualOneThreads) {
  auto untagged = [](std::string text) {
    for (size_t at; (at = text.find("<b>big</b>")) != std::string::npos;) text.replace(at, 10, "big");
    return text;
  };
  // Lines of words drawn from tens of thousands (letters only): more
  // collocates and clusters than a list makes on one thread.
  auto many_words = [](int hits, uint32_t seed) {
    std::string text;
    uint32_t r = seed;
    auto word = [&r] {
      r = r * 1103515245u + 12345u;
      std::string w;
      for (uint32_t n = (r >> 8) % 40000 + 1; n > 0; n /= 26) w += static_cast<char>('a' + n % 26);
      return w;
    };
    for (int i = 0; i < hits; ++i) {
      for (int k = 0; k < 4; ++k) text += word() + " ";
      text += "cat";
      for (int k = 0; k < 4; ++k) text += " " + word();
      text += ". ";
    }
    return text;
  };
  struct Case {
    const char* what;
    std::function<void()> set;
    bool tags = false;
    bool many = false;
  };
  const std::vector<Case> cases = {
      {"as set", [] {}},
      {"clusters of 2 to 4 within sentences",
       [] {
         Conc([](auto& c) {
           c.ClusterNMIn = 2;
           c.ClusterNMax = 4;
           c.CollocatesStopAt = cs_sentence;
         });
       }},
      {"search words merged, horizons 3 and 7, numbers included",
       [] {
         Conc([](auto& c) {
           c.MergeSWSForCollocs = 1;
           c.CollocHorizons[0] = 3;
           c.CollocHorizons[1] = 7;
         });
         settings::TTextsett_rec32 ts{};
         GetTextSettings(&ts);
         ts.numbers_included = 1;
         SetTextSettings(&ts);
       }},
      {"tagged words", [] {}, true},
      {"many words", [] {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetAllDefaults();
    c.set();
    const std::string a = c.many ? many_words(6000, 5) : Sentences(6000, 5);
    const std::string b = c.many ? many_words(3000, 6) : Sentences(3000, 6);
    const std::vector<fs::path> texts = {Text("a.txt", c.tags ? a : untagged(a)),
                                         Text("b.txt", c.tags ? b : untagged(b))};
    std::vector<std::vector<uint64_t>> lists;
    for (const char* threads : {"3", "1"}) {
      setenv("CORPUS_THREADS", threads, 1);
      const int64_t clusters_before = ClusterCountsTakenOver();
      const int64_t collocates_before = CollocateCountsTakenOver();
      const int64_t patterns_before = PatternCountsTakenOver();
      holder.reset();
      ASSERT_TRUE(Run(texts, u"cat/dog"));
      ASSERT_GT(List().Count(), 9000);
      const bool three = std::string(threads) == "3";
      EXPECT_EQ(ClusterCountsTakenOver() - clusters_before, three ? 1 : 0);
      EXPECT_EQ(PatternCountsTakenOver() - patterns_before, three ? 1 : 0);
      if (!c.tags) {
        EXPECT_EQ(CollocateCountsTakenOver() - collocates_before, three ? 1 : 0);
      }
      lists.push_back({StoredDigest(holder->fCollocateList.get()), StoredDigest(holder->fClusterList.get()),
                       StoredDigest(holder->fPatternsList.get()), static_cast<uint64_t>(List().Count())});
      if (!c.many) {
        EXPECT_GT(holder->fClusterList->Count(), 10);
      }
      EXPECT_GT(holder->fCollocateList->Count(), c.many ? 4000 : 10);
    }
    EXPECT_EQ(lists[0], lists[1]);
  }
}

}  // namespace
}  // namespace qs::test
