#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "tests/vedivarance/search_rig.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/DerivedLineWords.h"
#include "vedivarance/LineCounting.h"
#include "vedivarance/Patterns.h"
#include "vedivarance/PlotList.h"
#include "vedivarance/Timeline.h"
#include "vedivarance/VedivaranceClusters.h"

namespace qs::test {
namespace {

// Words whose upper case is not plain ASCII (one unit and surrogate pairs),
// digits, inner and trailing punctuation, and a symbol outside the basic
// plane right before a word.
const std::vector<std::string> kVocabulary = {
    "the", "black", "straße", "ǆungla", "\xF0\x90\x90\xA8\xF0\x90\x90\xA9x", "σοφός", "éclair", "ﬁne", "42nd",
    "well-known", "don't", "end.", "(open)", "\xF0\x9D\x84\x9E" "cat", "mat", "Über", "naïve", "a", "I", "x7"};

// A text of `hits` sentences, each with one "cat" among words of the
// vocabulary taken in a fixed pseudo-random order.
std::string Sentences(int hits, uint32_t seed) {
  std::string text;
  uint32_t r = seed;
  auto next = [&r] {
    r = r * 1103515245u + 12345u;
    return (r >> 16) & 0x7FFF;
  };
  for (int i = 0; i < hits; ++i) {
    const int before = static_cast<int>(next() % 5), after = static_cast<int>(next() % 5);
    for (int k = 0; k < before; ++k) text += kVocabulary[next() % kVocabulary.size()] + " ";
    text += "cat";
    for (int k = 0; k < after; ++k) text += " " + kVocabulary[next() % kVocabulary.size()];
    text += next() % 3 == 0 ? ". " : ", ";
  }
  return text;
}

class DerivedLineWords : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    const char* t = std::getenv("CORPUS_THREADS");
    saved_threads = t ? t : "";
    had_threads = t != nullptr;
    setenv("CORPUS_THREADS", "3", 1);  // workers even on a machine of one core
  }
  void TearDown() override {
    if (had_threads)
      setenv("CORPUS_THREADS", saved_threads.c_str(), 1);
    else
      unsetenv("CORPUS_THREADS");
    VedivaranceRig::TearDown();
  }
  // Over 16,384 lines in two texts: enough for worker threads.
  void RunLarge() {
    Conc([](auto& s) {
      s.ClusterNMIn = 2;
      s.ClusterNMax = 4;
      s.CollocatesStopAt = 0;
    });
    ASSERT_TRUE(Run({Text("a.txt", Sentences(9000, 1)), Text("b.txt", Sentences(8000, 2))}, u"cat"));
    ASSERT_GE(List().Count(), TClusterPrecount::kRowsWorthAWorker);
  }
  // The collocates, clusters and patterns made again, one by one.
  void ComputeListsAgain() {
    holder->fCollocateList->Clear();
    holder->fClusterList->Clear();
    holder->fPatternsList->Clear();
    holder->ComputeCollocates();
    holder->ComputeClusters(false);
    holder->ComputePatterns();
  }
  // Their stored forms' digests.
  std::array<uint64_t, 3> ListDigests() {
    return {StoredDigest(holder->fCollocateList.get()), StoredDigest(holder->fClusterList.get()),
            StoredDigest(holder->fPatternsList.get())};
  }
  std::string saved_threads;
  bool had_threads = false;
};

// The table holds, at every position, the word WordAtSpanPosition reads
// from the whole counting copy (upper-cased or not), its tag, and the
// search word as found; lines are taken on worker threads.
TEST_F(DerivedLineWords, EveryPositionReadsAsOnTheWholeCountingCopy) {
  RunLarge();
  List().SetDeleted(7, true);
  for (const bool keep_case : {false, true}) {
    holder->fSettings.CollocatesCaseSensitive = keep_case;
    const auto table = line_words::MakeLineWords(*holder, 0, kSpanPositions - 1);
    ASSERT_EQ(table->Rows(), List().Count());
    THitlinerEntryRec copy;
    line_counting::TSpanWord w;
    int32_t words_met = 0, outside_plane = 0;
    for (int32_t row = 0; row < List().Count(); ++row) {
      line_counting::CopyRecordForCounting(Line(row), 0, kSpanPositions - 1, copy);
      const int32_t n = List().GetDeleted(row) ? 0 : line_counting::CopyLineForCounting(*holder, row, copy);
      ASSERT_EQ(table->Usable(row), n > 0) << row;
      if (n == 0) continue;
      const TSearch_word_format_rec sw = holder->SearchWords().GetSWR(Line(row).base.sw_number);
      EXPECT_EQ(table->Searches().Word(table->FoundSearchWord(row)), holder->FoundSearchWordAsString(copy, sw));
      EXPECT_EQ(table->TextNumber(row), Line(row).base.filename_num_original);
      for (int32_t p = 0; p < kSpanPositions; ++p) {
        bool lemmatised = false;
        const bool found = line_counting::WordAtSpanPosition(*holder, copy, p, w, lemmatised, n);
        const int32_t id = table->WordAt(row, p);
        ASSERT_EQ(id >= 0, found) << row << " " << p;
        EXPECT_EQ(table->BarrierAt(row, p), SortInfoAtPosition(Line(row), p).barrier);
        if (!found) continue;
        ++words_met;
        EXPECT_EQ(table->Words().Word(id), w.word) << row << " " << p;
        EXPECT_EQ(table->TagNumberAt(row, p), w.tag_number);
        EXPECT_EQ(table->TagTexts().Word(table->TagTextAt(row, p)), w.tag_text);
        if (w.word.find(keep_case ? u"\U00010428\U00010429x" : u"\U00010400\U00010401X") == 0) ++outside_plane;
      }
    }
    EXPECT_GT(words_met, 100000);
    // Words outside the basic plane were met, upper-cased unless case is kept.
    EXPECT_GT(outside_plane, 100);
  }
}

// The lists made after the search, with the shared table and the clusters
// counted on a worker, equal those made one by one on the calling thread.
TEST_F(DerivedLineWords, DerivedListsEqualThoseMadeOneByOneOnOneThread) {
  RunLarge();
  List().SetDeleted(3, true);
  holder->ComputeDerivedLists(false);
  const std::array<uint64_t, 3> made = ListDigests();
  ASSERT_GT(holder->fClusterList->Count(), 100);
  ASSERT_GT(holder->fCollocateList->Count(), 10);
  setenv("CORPUS_THREADS", "1", 1);
  ComputeListsAgain();
  EXPECT_EQ(ListDigests(), made);
}

// Once a shared table's rows went, the lists that read rows take the
// lines' words again: the same lists as from the whole table.
TEST_F(DerivedLineWords, ListsMadeOnceTheRowsWentTakeTheWordsAgain) {
  RunLarge();
  setenv("CORPUS_THREADS", "1", 1);
  ComputeListsAgain();
  const std::array<uint64_t, 3> whole = ListDigests();
  ASSERT_GT(holder->fClusterList->Count(), 100);
  line_words::TSharedLineWords shared(*holder, 0, kSpanPositions - 1);
  const auto table = line_words::LineWordsFor(*holder, 0, kSpanPositions - 1);
  const int32_t rows = table->Rows();
  ASSERT_TRUE(table->HasRows());
  table->MarkRowsToGo();
  table->LetRowsGo();
  EXPECT_FALSE(table->HasRows());
  EXPECT_EQ(rows, table->Rows());
  const auto again = line_words::WithRows(*holder, table);
  EXPECT_NE(again.get(), table.get());
  EXPECT_TRUE(again->HasRows());
  EXPECT_EQ(rows, again->Rows());
  ComputeListsAgain();
  EXPECT_EQ(ListDigests(), whole);
}

// The plot and the timeline, their line walks made on a worker beside the
// other lists, equal those of one thread: three texts of different years
// (runs of lines per text, a deleted line inside a run), also when the plot
// is left out.
TEST_F(DerivedLineWords, PlotAndTimelineCountedAheadEqualOneThreads) {
  const std::vector<fs::path> texts = {Text("a.txt", Sentences(7000, 3)), Text("b.txt", Sentences(5000, 4)),
                                       Text("c.txt", Sentences(6000, 5))};
  int year = 2001;
  for (const fs::path& p : texts) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 1;
    const auto when = std::chrono::system_clock::from_time_t(timegm(&tm));
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(when));
    year += 3;
  }
  ASSERT_TRUE(Run(texts, u"cat"));
  ASSERT_GE(List().Count(), 16384);
  for (const int32_t row : {3, 7001, 12500}) List().SetDeleted(row, true);
  auto digests = [&] {
    auto* plot = dynamic_cast<TConcPlotList*>(holder->fConcPlotList.get());
    auto* timeline = dynamic_cast<TTimelineList*>(holder->fTimeLineList.get());
    return std::array<uint64_t, 2>{StoredDigest(plot, plot ? plot->OverallPlotEntry.get() : nullptr),
                                   StoredDigest(timeline, timeline ? &timeline->OverallTimeLineEntry() : nullptr)};
  };
  for (const bool jumping : {false, true}) {
    if (holder->fConcPlotList) holder->fConcPlotList->Clear();
    holder->ComputeDerivedLists(jumping);
    const std::array<uint64_t, 2> ahead = digests();
    auto* plot = dynamic_cast<TConcPlotList*>(holder->fConcPlotList.get());
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->Count(), jumping ? 0 : 3);
    const TTimeLineDataRec& overall = dynamic_cast<TTimelineList&>(*holder->fTimeLineList).OverallTimeLineEntry().data;
    // Copied out first: the packed record's fields are not aligned.
    const int32_t hits = overall.base.hits;
    const int32_t periods = overall.base.n_periods;
    EXPECT_EQ(hits, List().Count() - 3);
    EXPECT_GE(periods, 3);
    setenv("CORPUS_THREADS", "1", 1);
    if (holder->fConcPlotList) holder->fConcPlotList->Clear();
    holder->ComputeDerivedLists(jumping);
    EXPECT_EQ(digests(), ahead) << jumping;
    setenv("CORPUS_THREADS", "3", 1);
  }
}

// Clusters counted in parts (by the hash of their words) on the calling
// thread and workers, with or without a count started ahead, list what
// one thread lists, with the same highest frequency.
TEST_F(DerivedLineWords, ClustersCountedInPartsEqualOneThreadsCount) {
  RunLarge();
  List().SetDeleted(5, true);
  setenv("CORPUS_THREADS", "1", 1);
  holder->ComputeClusters(false);
  const uint64_t one = StoredDigest(holder->fClusterList.get());
  const int32_t most = holder->max_clusters_found;
  ASSERT_GT(holder->fClusterList->Count(), 100);
  for (const char* threads : {"2", "3", "8"}) {
    setenv("CORPUS_THREADS", threads, 1);
    holder->ComputeClusters(false);
    EXPECT_EQ(StoredDigest(holder->fClusterList.get()), one) << threads;
    EXPECT_EQ(holder->max_clusters_found, most) << threads;
    // Ahead on every worker, and on one worker with the calling thread
    // taking the parts it has not reached.
    for (const int32_t workers : {-1, 1}) {
      {
        const TClusterPrecount ahead(*holder, workers);
        holder->ComputeClusters(false);
      }
      EXPECT_EQ(StoredDigest(holder->fClusterList.get()), one) << threads << " ahead, workers " << workers;
    }
  }
}

// Collocates counted in parts of the lines (seams inside a text: a text met
// on both sides counts once) list what one thread lists, with search words
// apart or merged.
TEST_F(DerivedLineWords, CollocatesCountedInPartsEqualOneThreadsCount) {
  RunLarge();
  List().SetDeleted(9, true);
  for (const uint8_t merge : {0, 1}) {
    holder->fSettings.MergeSWSForCollocs = merge;
    holder->fSettings.CollocMinTexts = 2;
    std::vector<uint64_t> digests;
    for (const char* threads : {"1", "4", "9"}) {
      setenv("CORPUS_THREADS", threads, 1);
      holder->ComputeCollocates();
      digests.push_back(StoredDigest(holder->fCollocateList.get()));
    }
    ASSERT_GT(holder->fCollocateList->Count(), 10);
    EXPECT_EQ(digests[1], digests[0]) << int(merge);
    EXPECT_EQ(digests[2], digests[0]) << int(merge);
  }
}

// A whole run with workers (the clusters counted, the sort keys and order
// made beside the other lists) sorts its lines and makes its lists as one
// thread does: keys that give the order alone, and keys the engine's sort
// needs besides the words.
TEST_F(DerivedLineWords, ARunWithWorkersSortsAndListsAsOneThread) {
  for (const std::array<uint8_t, 3> keys : {std::array<uint8_t, 3>{4, 6, 6}, std::array<uint8_t, 3>{5, 17, 4}}) {
    std::vector<std::vector<std::pair<int32_t, int32_t>>> orders;
    std::vector<std::array<uint64_t, 2>> lists;
    for (const char* threads : {"3", "1"}) {
      setenv("CORPUS_THREADS", threads, 1);
      holder.reset();
      Conc([&](auto& s) { std::copy(keys.begin(), keys.end(), s.sort_keys); });
      RunLarge();
      std::vector<std::pair<int32_t, int32_t>> order;
      for (int32_t r = 0; r < List().Count(); ++r)
        order.emplace_back(Line(r).base.filename_num_original, Line(r).base.word_num);
      orders.push_back(std::move(order));
      lists.push_back({StoredDigest(holder->fCollocateList.get()), StoredDigest(holder->fClusterList.get())});
    }
    EXPECT_EQ(orders[0], orders[1]) << int(keys[0]);
    EXPECT_EQ(lists[0], lists[1]) << int(keys[0]);
    EXPECT_NE(orders[0].front(), std::make_pair(1, 0));  // sorted, not as found
  }
}

// A cluster count started for other settings is not taken: the clusters
// follow the settings of the time they are made.
TEST_F(DerivedLineWords, ClustersCountedAheadFollowSettingsChangedMeanwhile) {
  RunLarge();
  holder->ComputeClusters(false);
  const uint64_t two_to_four = StoredDigest(holder->fClusterList.get());
  Conc([](auto& s) { s.ClusterNMax = 3; });
  holder->ComputeClusters(false);
  const uint64_t two_to_three = StoredDigest(holder->fClusterList.get());
  ASSERT_NE(two_to_three, two_to_four);
  Conc([](auto& s) { s.ClusterNMax = 4; });
  {
    const TClusterPrecount ahead(*holder);  // counts 2..4
    Conc([](auto& s) { s.ClusterNMax = 3; });
    holder->ComputeClusters(false);
  }
  EXPECT_EQ(StoredDigest(holder->fClusterList.get()), two_to_three);
}

}  // namespace
}  // namespace qs::test
