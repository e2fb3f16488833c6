// Clusters counted from an index of three texts, and phrase frames.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "cats_index_fixture.h"
#include "engine/MathsRoutines.h"
#include "indexes/PhraseFrames.h"
#include "results/StatsList.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using namespace qs::test;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("ic"));

struct Row {
  std::u16string words;
  int32_t freq, texts;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << std::string(r.words.begin(), r.words.end()) << " " << r.freq << " " << r.texts;
}

class ClusterTest : public CatsIndexTest {
 protected:
  // Clusters of 2-3 words, stop-at mode 2 and the given minimum frequency.
  std::vector<Row> Clusters(TIndexHandler& x, int32_t min_freq, int32_t max_size = 3) {
    x.IndexSettings.cluster_settings.min_size = 2;
    x.IndexSettings.cluster_settings.max_size = max_size;
    x.IndexSettings.cluster_settings.min_freq = min_freq;
    x.IndexSettings.cluster_settings.min_texts = 1;
    x.IndexSettings.cluster_settings.max_working_percentage = 100;
    x.IndexSettings.relation_settings.stop_at = 2;
    std::vector<Row> rows;
    bool done = false;
    x.OnClusterAddToWordlist = [&](TIndexHandler& h, const TClusterAddInfo& c) {
      auto [s, ok] = h.TypeRecArrayToString(c.word_info->neighbours);
      EXPECT_TRUE(ok);
      rows.push_back({s, c.word_info->freq, c.word_info->neighbour_n_files});
    };
    x.OnClustersDoneFindPhrases = [&](TIndexHandler&) { done = true; };
    EXPECT_TRUE(x.ComputeClusters());
    EXPECT_TRUE(done);
    EXPECT_TRUE(x.ClustersComputed);
    return rows;
  }
};

TEST_F(ClusterTest, NodeWordsWalkTheirChainsUpToSentenceAndTextEnds) {
  TIndexHandler& x = Open();
  // CAT SAT in the last text sits at the index's end: it still counts.
  EXPECT_EQ(Clusters(x, 2), (std::vector<Row>{{u"CAT SAT", 3, 3}, {u"THE CAT", 3, 2}, {u"THE CAT SAT", 2, 2}}));
  EXPECT_EQ(x.MostFrequentCluster, 3);
  // Larger sizes add nothing here: every longer run crosses a sentence or text end.
  EXPECT_EQ(Clusters(x, 2, 6).size(), 3u);
  // A maximum size below the minimum gives nothing; above 102 is refused.
  EXPECT_TRUE(Clusters(x, 1, 1).empty());
  x.IndexSettings.cluster_settings.max_size = 103;
  EXPECT_FALSE(x.ComputeClusters());
}

TEST_F(ClusterTest, AChainThatSkipsPlacesIsWalkedAsTheFileHoldsIt) {
  // THE stands at tokens 0, 3, 10 and 12; its first record is made to lead
  // to token 10, so the walk visits 0, 10 and 12 and no longer 3.
  Build();
  {
    std::fstream f(std::string((dir / "cats.tokens").string()), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good());
    const int32_t next = 10;
    f.seekp(kIndexHeaderBytes + 4);
    f.write(reinterpret_cast<const char*>(&next), 4);
    ASSERT_TRUE(f.good());
  }
  holder = NewHolder();
  ASSERT_TRUE(holder->OpenAnIndexAndLoadWords(Base("cats")).first);
  TIndexHandler& x = *dynamic_cast<TIndexHandler*>(holder->IndexHandler());
  EXPECT_EQ(Clusters(x, 2), (std::vector<Row>{{u"CAT SAT", 3, 3}, {u"THE CAT", 2, 2}, {u"THE CAT SAT", 2, 2}}));
}

TEST_F(ClusterTest, ManyNodeWordsCountTheSameOnOneThreadAndOnSeveral) {
  // Thousands of node words in a few hundred sentences: they are counted in
  // batches on worker threads and must be reported as on one thread.
  std::string text;
  uint32_t r = 12345;
  for (int k = 0; k < 30000; ++k) {
    r = r * 1103515245u + 12345u;
    const uint32_t rank = (r >> 8) % 3000;
    uint32_t n = rank % (1 + (r >> 20) % 3000);
    std::string word = "w";
    do {
      word += static_cast<char>('a' + n % 26);
      n /= 26;
    } while (n > 0);
    text += word + ((k % 17 == 16) ? ". " : " ");
  }
  BuildOneText("many", text);
  std::vector<std::vector<Row>> runs;
  for (const char* threads : {"1", "4"}) {
    setenv("CORPUS_THREADS", threads, 1);
    TIndexHandler& x = OpenNamed("many");
    runs.push_back(Clusters(x, 1));
    EXPECT_GT(x.FirstFilterNodes().size(), 2000u);
  }
  unsetenv("CORPUS_THREADS");
  EXPECT_GT(runs[0].size(), 20000u);
  EXPECT_EQ(runs[0], runs[1]);
}

// The this-file percentage of a walk: the first filter's place among the
// types; then each node word shown with its place in the walk (THE first,
// then 200 others: 0, 0, 1, 1, ...,  100), and for a node word of more than
// 4,096 occurrences its place among them every 4,096 (THE: 5,000, so 0 and
// 81); 0 after each node word. A node word counted ahead on a worker shows
// the same.
TEST_F(ClusterTest, ThisFilePercentageFollowsTheFilterAndAFrequentNodeWord) {
  BuildOneText("frequent", TextOfAFrequentWord());
  std::vector<std::vector<int32_t>> runs;
  for (const char* threads : {"1", "4"}) {
    setenv("CORPUS_THREADS", threads, 1);
    TIndexHandler& x = OpenNamed("frequent");
    // Whatever an earlier test left, the 100 below is shown.
    LibraryProgress().ThisPercent(0);
    ProgressRecorder progress;
    LibraryProgress().ThisPercent(100);
    ASSERT_FALSE(Clusters(x, 2).empty());
    runs.push_back(progress.PercentsOf(ProgressRecorder::kThis));
  }
  unsetenv("CORPUS_THREADS");
  EXPECT_EQ(runs[0], runs[1]);
  const std::vector<int32_t>& shown = runs[0];
  ASSERT_GE(shown.size(), 106u);
  // 100 from the test, the filter over the 201 types ...
  EXPECT_EQ(shown[0], 100);
  std::vector<int32_t> filter(100);
  std::iota(filter.begin(), filter.end(), 0);
  EXPECT_EQ(std::vector<int32_t>(shown.begin() + 1, shown.begin() + 101), filter);
  // ... THE (its place in the walk is 0) ...
  EXPECT_EQ(std::vector<int32_t>(shown.begin() + 101, shown.begin() + 104), (std::vector<int32_t>{0, 81, 0}));
  // ... and the other node words, the last at 201 of 201.
  EXPECT_EQ(std::vector<int32_t>(shown.begin() + 104, shown.begin() + 106), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(std::vector<int32_t>(shown.end() - 2, shown.end()), (std::vector<int32_t>{100, 0}));
}

TEST_F(ClusterTest, SelectionCountsEachClusterOnceAtItsNodeWord) {
  TIndexHandler& x = Open();
  x.process_selection = ipt_selected;
  x.ItemsToProcess = {u"sat"};
  std::vector<Row> rows = Clusters(x, 1);
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.words < b.words; });
  EXPECT_EQ(rows, (std::vector<Row>{{u"A CAT SAT", 1, 1},
                                    {u"CAT SAT", 3, 3},
                                    {u"CAT SAT ON", 1, 1},
                                    {u"SAT ON", 1, 1},
                                    {u"SAT ON THE", 1, 1},
                                    {u"THE CAT SAT", 2, 2}}));
}

TEST_F(ClusterTest, PerTextTreesReportAPatternOncePerText) {
  TIndexHandler& x = Open();
  x.IndexSettings.clusters_per_text = 1;
  x.IndexSettings.cluster_settings.dispersion = 1;
  std::vector<Row> rows;
  for (const Row& r : Clusters(x, 1))
    if (r.words == u"CAT SAT") rows.push_back(r);
  EXPECT_EQ(rows, (std::vector<Row>{{u"CAT SAT", 1, 1}, {u"CAT SAT", 1, 1}, {u"CAT SAT", 1, 1}}));
}

TEST_F(ClusterTest, DispersionCountsHitsInByteDivisionsOfTheCorpus) {
  TIndexHandler& x = Open();
  // Texts of 26, 22 and 13 bytes; CAT SAT at bytes 4, 26 + 2 and 48 + 4 of
  // the corpus falls into quarters 0, 1 and 3 (limits 15, 30, 45, 61).
  TNeighbourRec r;
  EXPECT_EQ(ClusterDispersion(r, *x.IndexStats(), 4), 0.0f);
  r.hits_info = {{1, 4}, {2, 2}, {3, 4}};
  const float want = DispersionValue(std::vector<int32_t>{1, 1, 0, 1});
  EXPECT_FLOAT_EQ(ClusterDispersion(r, *x.IndexStats(), 4), want);
  r.hits_info.push_back({9, 0});  // outside the texts: logged, not counted
  EXPECT_FLOAT_EQ(ClusterDispersion(r, *x.IndexStats(), 4), want);
}

TEST(TypeRecArrayTest, WordsJoinedAndWildcardAndMissingTypes) {
  // Exercised on the opened index in the cluster tests; here the pattern
  // order only.
  EXPECT_LT(CompareByMWIWordTypes({9}, {1, 1}), 0);
  EXPECT_LT(CompareByMWIWordTypes({1, 2}, {1, 0x80000000u}), 0);
  EXPECT_EQ(CompareByMWIWordTypes({3, 4}, {3, 4}), 0);
}

TEST(PhraseFrameTest, GappedVariantsInOrder) {
  TGappedComb g;
  g.Generate({1, 2, 3, 4});
  const uint32_t w = kWildcardTypeNumber;
  EXPECT_EQ(g.combis, (TTypeRecArrayArray{{1, w, 3, 4}, {1, 2, w, 4}, {1, 2, 3, w}, {1, w, 3}, {2, w, 4}, {1, 2, w},
                                          {2, 3, w}}));
  g.Generate({1, 2});
  EXPECT_TRUE(g.combis.empty());
}

TEST(PhraseFrameTest, SharedFramesPoolClustersAndFrequencies) {
  // X=10 Y=11 Z=12 W=13; the entries stand for word-list rows.
  auto* e1 = reinterpret_cast<TQSBaseListObject*>(0x1000);
  auto* e2 = reinterpret_cast<TQSBaseListObject*>(0x2000);
  TNeighbourRec xyz, xwz;
  xyz.freq = 3;
  xyz.neighbours = {10, 11, 12};
  xwz.freq = 2;
  xwz.neighbours = {10, 13, 12};
  struct Frame {
    TTypeRecArray pattern;
    int32_t freq;
    size_t entries;
  };
  auto frames = [](const TPhraseFramesList& l) {
    std::vector<Frame> out;
    auto tree = l.PhraseFrames([&](const TPhraseFrame_Rec& f) {
      out.push_back({f.neighbour_pattern, f.frequency, f.linked_WL_entries.size()});
    });
    tree->Traverse();
    return out;
  };
  TPhraseFramesList list;
  list.min_freq = 2;
  list.AddANeighbourRec(e1, xyz);
  EXPECT_TRUE(frames(list).empty());
  list.AddANeighbourRec(e2, xwz);
  const std::vector<Frame> got = frames(list);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pattern, (TTypeRecArray{10, kWildcardTypeNumber, 12}));
  EXPECT_EQ(got[0].freq, 5);
  EXPECT_EQ(got[0].entries, 2u);
  list.min_freq = 6;
  EXPECT_TRUE(frames(list).empty());
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.shortest_inserted, 2147483647);
}

// Frames of clusters of at most three words found without the tree: the
// frames, their frequencies and their clusters in order are the tree's,
// for clusters of one to three words over a few words (many shared
// frames, some clusters repeated) and several minimum frequencies.
TEST(PhraseFrameTest, FramesOfThreeWordsAreTheTreesFrames) {
  struct Frame {
    std::vector<uint32_t> pattern;
    int32_t freq;
    std::vector<uint32_t> numbers;
    bool operator==(const Frame&) const = default;
  };
  TPhraseFramesList list;
  std::vector<TNeighbourRec> clusters;
  uint32_t seed = 7;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int k = 0; k < 3000; ++k) {
    TNeighbourRec c;
    c.freq = static_cast<int32_t>(1 + next(6));
    const uint32_t len = k % 50 == 0 ? 1 + next(2) : 3;
    for (uint32_t j = 0; j < len; ++j) c.neighbours.push_back(10 + next(7));
    list.AddANeighbourRec(nullptr, c);
    clusters.push_back(c);
  }
  auto words_of = [&](size_t k) { return std::pair(clusters[k].neighbours.data(), clusters[k].neighbours.size()); };
  auto frequency_of = [&](size_t k) { return clusters[k].freq; };
  for (const int32_t min_freq : {1, 8, 40}) {
    list.min_freq = min_freq;
    std::vector<Frame> tree_frames, frames;
    auto tree = list.PhraseFrames([&](const TPhraseFrame_Rec& f) {
      tree_frames.push_back({f.neighbour_pattern, f.frequency, f.linked_numbers});
    });
    tree->Traverse();
    ASSERT_TRUE(FramesOfThreeWordClusters(clusters.size(), words_of, frequency_of, min_freq,
                                          [&](const uint32_t* p, int32_t freq, const uint32_t* numbers, size_t n) {
                                            frames.push_back({{p, p + 3}, freq, {numbers, numbers + n}});
                                          }));
    EXPECT_GT(tree_frames.size(), 10u);
    EXPECT_TRUE(frames == tree_frames) << "minimum frequency " << min_freq;
  }
  // A cluster of four words: the tree is needed, and nothing is reported.
  TNeighbourRec four;
  four.freq = 2;
  four.neighbours = {1, 2, 3, 4};
  clusters.push_back(four);
  size_t reported = 0;
  EXPECT_FALSE(FramesOfThreeWordClusters(clusters.size(), words_of, frequency_of, 1,
                                         [&](const uint32_t*, int32_t, const uint32_t*, size_t) { ++reported; }));
  EXPECT_EQ(reported, 0u);
}

}  // namespace
}  // namespace qs
