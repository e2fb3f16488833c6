#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/StreamForms.h"
#include "tests/support/progress_recorder.h"
#include "tests/vedivarance/search_rig.h"
#include "vedivarance/CountingWords.h"
#include "vedivarance/VedivaranceClusters.h"

namespace qs::test {
namespace {

constexpr char kFixture[] = "the black cat sat on the mat. And the black cat ate";

struct Row {
  int32_t freq;
  int32_t length;
  std::u16string related;
};

class Clusters : public VedivaranceRig {
 protected:
  // Runs the fixture (two lines of "cat"), then computes the clusters with
  // the holder's own settings: spans 5/5, sizes nmin..nmax.
  void RunFixture(const std::string& text = kFixture) {
    Conc([](auto& s) { s.CollocatesStopAt = 0; });
    ASSERT_TRUE(Run({Text("t.txt", text)}, u"cat"));
  }
  bool Compute(int16_t nmin, int16_t nmax, int16_t min_freq, uint8_t stop_at = 0, int16_t left = 5, int16_t right = 5) {
    Conc([&](auto& s) { s.CollocatesStopAt = stop_at; });
    auto& s = holder->fSettings;
    s.ClusterNMIn = nmin;
    s.ClusterNMax = nmax;
    s.ClusterSettingsMinFreq = min_freq;
    s.ClusterSettingsToLeft = left;
    s.ClusterSettingsToRight = right;
    return holder->ComputeClusters(true);
  }
  TVedivaranceClusterList& Clist() { return dynamic_cast<TVedivaranceClusterList&>(*holder->fClusterList); }
  std::map<std::u16string, Row> Rows() {
    std::map<std::u16string, Row> out;
    for (int32_t r = 0; r < Clist().Count(); ++r) {
      const TVedivaranceClusterEntry* e = Clist().Row(r);
      out[e->Text()] = {e->data.frequency, e->data.cluster_length, e->data.related_line};
    }
    return out;
  }
  static std::set<std::u16string> Items(const std::u16string& related) {
    std::set<std::u16string> out;
    size_t start = 0;
    while (!related.empty()) {
      const size_t comma = related.find(u',', start);
      out.insert(related.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
      if (comma == std::u16string::npos) break;
      start = comma + 1;
    }
    return out;
  }
};

TEST_F(Clusters, TwoToThreeWordsMetTwiceWithTheirRelatedClusters) {
  RunFixture();
  ASSERT_EQ(List().Count(), 2);
  EXPECT_TRUE(Compute(2, 3, 2));
  const auto rows = Rows();
  std::set<std::u16string> texts;
  for (const auto& [t, r] : rows) texts.insert(t);
  EXPECT_EQ(texts, (std::set<std::u16string>{u"THE BLACK", u"BLACK CAT", u"THE MAT", u"THE BLACK CAT"}));
  for (const auto& [t, r] : rows) EXPECT_EQ(r.freq, 2) << rt::Utf16ToUtf8(t);
  EXPECT_EQ(rows.at(u"THE BLACK CAT").length, 3);
  EXPECT_EQ(rows.at(u"THE MAT").length, 2);
  EXPECT_EQ(Items(rows.at(u"THE BLACK CAT").related),
            (std::set<std::u16string>{u"THE BLACK (2)", u"BLACK CAT (2)"}));
  EXPECT_EQ(rows.at(u"THE BLACK").related, u"THE BLACK CAT (2)");
  EXPECT_EQ(rows.at(u"THE MAT").related, u"");
  EXPECT_EQ(holder->max_clusters_found, 2);
  EXPECT_TRUE(holder->work_done.Clusters_computed);

  // Minimum 3: nothing listed (false), the highest frequency still known.
  EXPECT_FALSE(Compute(2, 3, 3));
  EXPECT_EQ(Clist().Count(), 0);
  EXPECT_EQ(holder->max_clusters_found, 2);

  // Equal sizes: no related search.
  Compute(2, 2, 2);
  EXPECT_EQ(Clist().Count(), 3);
  for (const auto& [t, r] : Rows()) EXPECT_EQ(r.related, u"");
}

TEST_F(Clusters, BarriersStopClustersFromTheStopLevelOnAndAllOfThemAtLevelZero) {
  RunFixture();
  // MAT closes the first sentence: a cluster may end on it but not cross it.
  const THitlinerEntryRec& second = Line(1).base.word_num == 11 ? Line(1) : Line(0);
  const uint8_t barrier = SortInfoAtPosition(second, 46).barrier;
  ASSERT_GT(barrier, 0);
  ASSERT_LT(barrier, 255);
  // Level 0 stops at every barrier, as does this barrier's own level; a
  // higher level lets a cluster cross it.
  for (const uint8_t level : {uint8_t{0}, barrier}) {
    Compute(2, 2, 1, level);
    EXPECT_FALSE(Rows().count(u"MAT AND")) << int{level};
    EXPECT_TRUE(Rows().count(u"THE MAT")) << int{level};
  }
  Compute(2, 2, 1, static_cast<uint8_t>(barrier + 1));
  EXPECT_TRUE(Rows().count(u"MAT AND"));
  EXPECT_TRUE(Rows().count(u"THE MAT"));
}

TEST_F(Clusters, SpanAndSearchWordPhrase) {
  RunFixture();
  // No span to the right: the last word of a cluster stands at most at 49.
  Compute(1, 3, 1, 0, 5, 0);
  ASSERT_GT(Clist().Count(), 0);
  for (const auto& [t, r] : Rows()) EXPECT_EQ(t.find(u"CAT"), std::u16string::npos) << rt::Utf16ToUtf8(t);

  // A search word of three words adds 2 to every length.
  std::fill(std::begin(holder->fSettings.Searchword), std::end(holder->fSettings.Searchword), u'\0');
  const std::u16string phrase = u"a b c";
  std::copy(phrase.begin(), phrase.end(), holder->fSettings.Searchword);
  Compute(2, 3, 1);
  for (const auto& [t, r] : Rows())
    EXPECT_EQ(r.length, 2 + 1 + static_cast<int32_t>(std::count(t.begin(), t.end(), u' '))) << rt::Utf16ToUtf8(t);

  // Damaged spans stay within the line.
  Compute(1, 5, 1, 0, 300, -7);
  EXPECT_GT(Clist().Count(), 0);
}

TEST_F(Clusters, AnEmptyVedivaranceGivesNoRowsButIsComputed) {
  NewHolder();
  EXPECT_FALSE(holder->ComputeClusters(false));
  EXPECT_EQ(holder->fClusterList->Count(), 0);
  EXPECT_TRUE(holder->work_done.Clusters_computed);
}

// Related clusters are whole words inside whole words; an item already
// present is not repeated, but one that merely contains it is no obstacle.
// The step names itself in the short message while it runs and clears it;
// the related clusters' search shows its long message and its percentages
// (overall every 16 clusters, this task's every 256); the bars end cleared.
TEST_F(Clusters, ProgressOfTheCountAndOfTheRelatedClusters) {
  // 60 lines of "cat" among words that differ from line to line: hundreds of clusters.
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "w" + std::to_string(i) + " x" + std::to_string(i % 7) + " cat y" + std::to_string(i) + " z" +
            std::to_string(i % 5) + ".\n";
  RunFixture(text);
  ASSERT_EQ(List().Count(), 60);
  ProgressRecorder progress;
  ASSERT_TRUE(Compute(1, 3, 1));
  const size_t n = static_cast<size_t>(Clist().Count());
  ASSERT_GT(n, 256u);
  const std::vector<std::u16string> shorts = progress.Of(ProgressRecorder::kShort);
  ASSERT_FALSE(shorts.empty());
  EXPECT_EQ(shorts.front(), u"clusters");
  EXPECT_EQ(shorts.back(), u"");
  EXPECT_TRUE(progress.Saw(
      ProgressRecorder::kLong,
      u"finding the related clusters of " + rt::Utf8ToUtf16(std::to_string(n)) + u" clusters of 1 to 3 words"));
  std::vector<int32_t> overall = progress.PercentsOf(ProgressRecorder::kOverall);
  std::vector<int32_t> task = progress.PercentsOf(ProgressRecorder::kThis);
  ASSERT_FALSE(overall.empty());
  ASSERT_FALSE(task.empty());
  EXPECT_EQ(overall.back(), 0);  // cleared
  EXPECT_EQ(task.back(), 0);
  overall.pop_back();
  task.pop_back();
  // One overall report per 16 clusters (those that change the figure), rising.
  EXPECT_GE(overall.size(), std::min<size_t>(n / 16, 100) - 1);
  EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end()));
  EXPECT_LT(overall.back(), 100);
  // This task's: at 256 of n.
  EXPECT_NE(std::find(task.begin(), task.end(), static_cast<int32_t>(256 * 100 / n)), task.end());

  // Sizes alike: no related clusters and no long message of theirs.
  ProgressRecorder alike;
  ASSERT_TRUE(Compute(2, 2, 1));
  EXPECT_TRUE(alike.Of(ProgressRecorder::kLong).empty());
  EXPECT_EQ(alike.Of(ProgressRecorder::kShort).back(), u"");
}

TEST(ClusterListing, TextOrderFromTheWordsAsTheTextsCompare) {
  // Words that begin one another, an empty one and units below a space:
  // sequences of equal frequency are listed as their joined texts compare,
  // whole or by ranges of frequency, and their words made with them; counts
  // below the minimum may go first, the highest frequency still found.
  line_counting::TCountingWords words;
  const std::vector<std::u16string> vocabulary = {u"A", u"AB", u"A\x1f", u"", u"B", u"a", u"A!"};
  for (const std::u16string& w : vocabulary) words.Intern(w);
  TQSBaseHolder holder;
  for (const int32_t minimum : {1, 2, 4}) {
    for (const bool drop : {false, true}) {
      TVedivaranceClusterTree counted(minimum);
      std::map<std::u16string, int32_t> expected;
      const int32_t n = static_cast<int32_t>(vocabulary.size());
      for (int32_t a = 0; a < n; ++a)
        for (int32_t b = -1; b < n; ++b)
          for (int32_t c = -1; c < (b < 0 ? 0 : n); ++c) {
            std::vector<int32_t> ids = {a};
            if (b >= 0) ids.push_back(b);
            if (c >= 0) ids.push_back(c);
            std::u16string text;
            uint64_t hash = TVedivaranceClusterTree::kFirstHash;
            for (size_t k = 0; k < ids.size(); ++k) {
              if (k > 0) text += u' ';
              text += words.Word(ids[k]);
              hash = TVedivaranceClusterTree::ChainHash(hash, ids[k]);
            }
            const int32_t times = 1 + (a + b + c + 3) % 3;
            for (int32_t k = 0; k < times; ++k) counted.Add(ids.data(), static_cast<int32_t>(ids.size()), hash, 1);
            expected[text] += times;
          }
      counted.EndCounting();
      if (drop) counted.DropUnlisted();
      std::vector<std::pair<int32_t, std::u16string>> order;
      for (const auto& [text, freq] : expected)
        if (freq >= minimum) order.emplace_back(-freq, text);
      std::sort(order.begin(), order.end());
      for (const bool keep : {true, false}) {
        std::vector<std::u16string> listed;
        const std::vector<int32_t> bounds = counted.ListingBounds(3);
        for (size_t part = 0; part + 1 < bounds.size(); ++part) {
          TVedivaranceClusterTree into(minimum);
          counted.ListRangeInto(words, bounds[part + 1], bounds[part], into, &holder, keep);
          EXPECT_EQ(into.max_found, 3);
          for (const TVedivaranceClusterTreeRecHolder& h : into.fFreqList) {
            listed.push_back(holder.WordAsString(h.data.line.get()));
            EXPECT_EQ(h.text, keep ? listed.back() : u"");
          }
        }
        ASSERT_EQ(listed.size(), order.size()) << minimum;
        for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(listed[i], order[i].second) << i;
      }
    }
  }
}

TEST(ClusterRelations, WordBoundariesAndItems) {
  auto h = [](const char16_t* t, int32_t len, int32_t f) {
    TVedivaranceClusterTreeRecHolder x;
    x.text = t;
    x.data.cluster_length = len;
    x.data.frequency = f;
    return x;
  };
  EXPECT_EQ(ClusterRelation(h(u"AT ON", 2, 2), h(u"SAT ON THE", 3, 2)), 0);
  EXPECT_EQ(ClusterRelation(h(u"ON THE", 2, 2), h(u"SAT ON THE", 3, 2)), 1);
  EXPECT_EQ(ClusterRelation(h(u"SAT ON THE", 3, 2), h(u"ON THE", 2, 2)), 2);
  EXPECT_EQ(ClusterRelation(h(u"ON THE", 2, 2), h(u"ON THE", 2, 2)), 0);

  TClusterEntryRec r;
  std::unordered_set<std::u16string> present;
  AddRelatedText(u"THE BLACK CAT (12)", r, present);
  AddRelatedText(u"BLACK CAT (1)", r, present);  // inside the first item, but another item
  AddRelatedText(u"THE BLACK CAT (12)", r, present);
  EXPECT_EQ(r.related_line, u"THE BLACK CAT (12),BLACK CAT (1)");

  // The list's related search: each cluster's items in list order.
  std::vector<TVedivaranceClusterTreeRecHolder> list;
  list.push_back(h(u"A B", 2, 5));
  list.push_back(h(u"A B C", 3, 4));
  list.push_back(h(u"B C", 2, 4));
  list.push_back(h(u"X A B", 3, 3));
  list.push_back(h(u"AB C", 2, 3));
  FindRelatedClusters(list);
  EXPECT_EQ(list[0].data.related_line, u"A B C (4),X A B (3)");
  EXPECT_EQ(list[1].data.related_line, u"A B (5),B C (4)");
  EXPECT_EQ(list[2].data.related_line, u"A B C (4)");
  EXPECT_EQ(list[3].data.related_line, u"A B (5)");
  EXPECT_EQ(list[4].data.related_line, u"");
}

TEST_F(Clusters, CellsSortsAndCloud) {
  RunFixture();
  Compute(2, 3, 2);
  TVedivaranceClusterList& l = Clist();
  l.SetGridHeadings(l.CopyOfBaseHeadings());
  ASSERT_EQ(l.GridHeadings().Count(), 6);
  // Frequency, then length, both descending: THE BLACK CAT first.
  l.Set1Sort(0, 3);
  l.SetSortAscending(0, false);
  l.DoASort(0, 0, l.Count() - 1);
  int32_t row = 0;
  EXPECT_EQ(l.DrawgridDataRec(1, row, kClusterGridKind).text, u"THE BLACK CAT");
  EXPECT_EQ(l.DrawgridDataRec(2, row, kClusterGridKind).numbers.value, 2.0f);
  EXPECT_EQ(l.DrawgridDataRec(4, row, kClusterGridKind).numbers.value, 3.0f);
  EXPECT_EQ(Items(l.DrawgridDataRec(5, row, kClusterGridKind).text),
            (std::set<std::u16string>{u"THE BLACK (2)", u"BLACK CAT (2)"}));
  EXPECT_EQ(l.DrawgridDataRec(0, row, kClusterGridKind).numbers.value, 1.0f);
  EXPECT_EQ(l.HeaderColumnToSortNeeded(0, 5), 4);
  EXPECT_EQ(l.HeaderColumnToSortNeeded(0, 3), 1);
  // Key 0: the texts in order.
  l.SetSortSettingsToDefault(true);
  l.DoASort(0, 0, l.Count() - 1);
  EXPECT_EQ(l.Row(0)->Text(), u"BLACK CAT");
  EXPECT_EQ(l.Find_Word(u"THE MAT"), 3);
  l.cloud_cursor = 0;
  const TWordFreqAndSourceNum d = l.GetNextCloudDatum();
  EXPECT_EQ(d.word, u"BLACK CAT");
  EXPECT_EQ(d.freq, 2);
  EXPECT_EQ(d.source_num, 1);
  l.cloud_cursor = l.Count();
  EXPECT_EQ(l.GetNextCloudDatum().freq, 0);
}

TEST_F(Clusters, StreamRoundTripVersionTenAndDamagedBytes) {
  RunFixture();
  Compute(2, 3, 2);
  TVedivaranceClusterList& l = Clist();
  TQSMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  EXPECT_GE(l.GetVersionNumber(), 11);
  const std::vector<uint8_t> bytes = s.Bytes();

  TVedivaranceClusterList back(holder.get(), l.Signature());
  TQSMemoryStream in(bytes);
  ASSERT_TRUE(back.ReadFromStream(in));
  ASSERT_EQ(back.Count(), 4);
  std::map<std::u16string, Row> read;
  for (int32_t r = 0; r < back.Count(); ++r)
    read[back.Row(r)->Text()] = {back.Row(r)->data.frequency, back.Row(r)->data.cluster_length,
                                 back.Row(r)->data.related_line};
  const auto rows = Rows();
  for (const auto& [t, r] : rows) {
    EXPECT_EQ(read.at(t).freq, r.freq);
    EXPECT_EQ(read.at(t).length, r.length);
    EXPECT_EQ(read.at(t).related, r.related);
  }

  // An entry of a version-10 list: frequency and text only; the lengths come from the words.
  TVedivaranceClusterList old(holder.get(), l.Signature());
  old.SetVersionNumber(10);
  TQSMemoryStream e;
  const int32_t f = 7;
  ASSERT_TRUE(e.WriteBuffer(&f, 4));
  ASSERT_TRUE(holder->WriteWord(e, holder->NewWordFromString(u" A B C ")));
  TVedivaranceClusterEntry entry(&old, holder.get());
  TQSMemoryStream e_in(e.Bytes());
  ASSERT_TRUE(entry.ReadFromStream(e_in));
  EXPECT_EQ(entry.data.frequency, 7);
  EXPECT_EQ(entry.data.related_line, u"");
  old.Add(std::make_unique<TVedivaranceClusterEntry>(&old, holder.get(), std::move(entry.data)));
  old.SetClusterLengths();
  EXPECT_EQ(old.Row(0)->data.cluster_length, 3);

  // Every cut of the stream fails cleanly.
  for (size_t cut = 0; cut < bytes.size(); cut += 3) {
    TVedivaranceClusterList part(holder.get(), l.Signature());
    TQSMemoryStream p(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_FALSE(part.ReadFromStream(p)) << cut;
  }
  // A huge related-text length is refused against the bytes left.
  TQSMemoryStream probe;
  int32_t freq = 2, len = 2;
  probe.WriteBuffer(&freq, 4);
  holder->WriteWord(probe, nullptr);
  probe.WriteBuffer(&len, 4);
  const std::vector<uint8_t> head = probe.Bytes();
  std::vector<uint8_t> one = head;
  const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
  one.insert(one.end(), huge, huge + 4);
  TVedivaranceClusterEntry victim(&l, holder.get());
  TQSMemoryStream v(one);
  EXPECT_FALSE(victim.ReadFromStream(v));
}

}  // namespace
}  // namespace qs::test
