// The key-word link list and key-cluster list: the cluster texts, both row
// layouts of a link row, the row checks on bad input, the linked-words
// column and sorting, and both lists through the list stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/StreamForms.h"
#include "keywords/KWLinkCount.h"
#include "keywords/KWLinks.h"
#include "results/StandardHeadings.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

// Registered while the program's static objects are set up, before any test runs. The variable
// exists only to make that call happen, and GoogleTest owns and deletes the environment.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("kwl"));

// A plot list as far as the link list sees it.
struct FakePlots : TKWLinkPlotNames {
  // Entry n is a plot row counted from 0, while link rows store numbers counted from 1: stored
  // number 2 is words[1].
  std::vector<std::u16string> words;
  // Set to false, it makes link rows read from a stream drop their linked words, as for a file
  // with older plot rows.
  bool reliable = true;
  bool LinkNumbersReliable() const override { return reliable; }
  int32_t PlotEntryCount() const override { return static_cast<int32_t>(words.size()); }
  std::u16string PlotEntryWordOf(int32_t n) const override {
    // Numbers outside the list give an empty text, which is how a link that names no plot row can
    // be passed over.
    return n >= 0 && n < PlotEntryCount() ? words[static_cast<size_t>(n)] : std::u16string();
  }
};

// The link list is built from the holder and the plots, so it is declared after both; it is then
// also destroyed before them.
struct LinkFixture : ::testing::Test {
  TQSBaseHolder holder;
  FakePlots plots;
  TKWLinkList links{&holder, &plots};

  // Linked words are taken as given, without checking their numbers against the plots, so tests
  // can store numbers that name no row.
  TKWLinkEntry& AddLink(const std::u16string& word, int32_t hits, std::vector<TKWLinkEntryLinkedInfoRec> linked) {
    TKWLink_entry_rec d;
    d.hits = hits;
    d.w = holder.NewWordFromString(word);
    d.linked_words_info = std::move(linked);
    const int32_t r = links.Add(std::make_unique<TKWLinkEntry>(&links, d));
    return *links.Row(r);
  }
};

std::vector<uint8_t> Bytes(TQSMemoryStream& s) { return s.Bytes(); }

TEST(KWClusterText, DistanceMarkerAndSearchWord) {
  // A distance of d puts d - 1 dots in the marker, one for each word between: 3 gives two dots.
  // Distance 1 has no marker at all, and 0 or less gives an empty one.
  const struct {
    int32_t d;
    const char16_t* text;
  } cases[] = {{1, u"a b"}, {2, u"a [.] b"}, {3, u"a [..] b"}, {0, u"a [] b"}, {-4, u"a [] b"}, {5, u"a [....] b"}};
  for (const auto& c : cases) EXPECT_EQ(TKWClusterList::ClusterFormattedByDistance(u"a", u"b", c.d), c.text) << c.d;

  // Each dot becomes one star standing for a single word. A marker without its closing bracket is
  // not taken as a marker, so the last text comes back unchanged.
  EXPECT_EQ(TKWClusterList::ClusterAsVedivaranceSW(u"a [..] b"), u"a * * b");
  EXPECT_EQ(TKWClusterList::ClusterAsVedivaranceSW(u"a [.] b"), u"a * b");
  // An empty marker still parts the two words.
  EXPECT_EQ(TKWClusterList::ClusterAsVedivaranceSW(u"a [] b"), u"a b");
  EXPECT_EQ(TKWClusterList::ClusterAsVedivaranceSW(u"a b"), u"a b");
  EXPECT_EQ(TKWClusterList::ClusterAsVedivaranceSW(u"a [..b"), u"a [..b");
}

TEST_F(LinkFixture, RowStreamsTheNegatedHitsAndKeepsTheEntry) {
  TKWLinkEntry& e = AddLink(u"ALPHA", 12, {{2, 3}, {5, 1}});
  TQSMemoryStream s;
  ASSERT_TRUE(e.SaveToStream(s));
  const std::vector<uint8_t> b = Bytes(s);
  ASSERT_GE(b.size(), 4u);
  // The four bytes are -12, lowest byte first. The negative sign tells the reader that strengths
  // are stored along with the linked numbers.
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{0xF4, 0xFF, 0xFF, 0xFF}));
  // The sign is changed for the stream only; a row that kept -12 would show wrong hits after a
  // save.
  EXPECT_EQ(e.data.hits, 12);

  s.Seek(0);
  TKWLinkEntry back(&links, &holder);
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(back.data.hits, 12);
  EXPECT_EQ(back.MainWordOnly(), u"ALPHA");
  ASSERT_EQ(back.data.linked_words_info.size(), 2u);
  EXPECT_EQ(back.data.linked_words_info[0].link_wordtype_nums_1based, 2);
  EXPECT_EQ(back.data.linked_words_info[0].freq, 3);
  EXPECT_EQ(back.data.linked_words_info[1].link_wordtype_nums_1based, 5);
  // Every byte must be used up, or the next row in a list would be read from the wrong place.
  EXPECT_EQ(s.Position(), s.Size());
}

TEST_F(LinkFixture, RowWithoutLinkedWordsEndsWithCountZero) {
  TKWLinkEntry& e = AddLink(u"BETA", 4, {});
  TQSMemoryStream s;
  ASSERT_TRUE(e.SaveToStream(s));
  const std::vector<uint8_t> b = Bytes(s);
  ASSERT_GE(b.size(), 8u);
  // The count is written even when it is 0, and neither numbers nor strengths follow it.
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 4, b.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  s.Seek(0);
  TKWLinkEntry back(&links, &holder);
  // Filled beforehand to show that reading replaces the old linked words instead of adding to them
  // or leaving them.
  back.data.linked_words_info = {{1, 1}};
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_TRUE(back.data.linked_words_info.empty());
  EXPECT_EQ(back.data.hits, 4);
}

// Older rows: positive hits carry numbers only, negative ones numbers and
// strengths; either way the linked words are passed over.
TEST_F(LinkFixture, OlderRowsKeepWordAndHitsOnly) {
  plots.reliable = false;
  TQSMemoryStream s;
  // Two rows are written one after the other. The first has 7 hits, a null word and two numbers
  // without strengths. If its reader also looked for strengths, it would run into the second row
  // and the checks on that one would fail.
  s.WriteInt32(7);
  holder.WriteWord(s, nullptr);
  s.WriteInt32(2);
  s.WriteInt32(1);
  s.WriteInt32(2);
  s.WriteInt32(-9);
  void* w = holder.NewWordFromString(u"OLD");
  holder.WriteWord(s, w);
  // WriteWord leaves the word with the caller, so it is freed here.
  DisposeWord(w);
  // One linked word for the row with -9 hits: number 3 with strength 44. Both values have to be
  // passed over for the stream to end exactly where the row does.
  s.WriteInt32(1);
  s.WriteInt32(3);
  s.WriteInt32(44);
  s.Seek(0);
  TKWLinkEntry first(&links, &holder), second(&links, &holder);
  ASSERT_TRUE(first.ReadFromStream(s));
  ASSERT_TRUE(second.ReadFromStream(s));
  EXPECT_EQ(first.data.hits, 7);
  EXPECT_TRUE(first.data.linked_words_info.empty());
  EXPECT_EQ(second.data.hits, 9);
  EXPECT_EQ(second.MainWordOnly(), u"OLD");
  EXPECT_TRUE(second.data.linked_words_info.empty());
  EXPECT_EQ(s.Position(), s.Size());
}

TEST_F(LinkFixture, BadRowsFailBeforeReserving) {
  // Writes a row with any hits and count, followed by as many integers as asked for, and reads it
  // back. Each linked word needs two integers when hits are negative, so a count of 2 is complete
  // only with four.
  auto row = [&](int32_t hits, int32_t n, int extra_ints) {
    TQSMemoryStream s;
    s.WriteInt32(hits);
    holder.WriteWord(s, nullptr);
    s.WriteInt32(n);
    for (int i = 0; i < extra_ints; ++i) s.WriteInt32(1);
    s.Seek(0);
    TKWLinkEntry e(&links, &holder);
    const bool ok = e.ReadFromStream(s);
    return std::make_pair(ok, e.data.hits);
  };
  EXPECT_FALSE(row(-3, -1, 0).first);             // negative count
  EXPECT_FALSE(row(-3, 0x7FFFFFFF, 4).first);     // count beyond the bytes left
  EXPECT_FALSE(row(-3, 2, 3).first);              // one strength missing
  // INT32_MIN has no positive counterpart in 32 bits, so the hits come back as the largest value
  // instead. The row itself is well formed and is accepted.
  const auto big = row(INT32_MIN, 0, 0);
  EXPECT_TRUE(big.first);
  EXPECT_EQ(big.second, INT32_MAX);
  plots.reliable = false;
  // A count of 0x40000000 times 4 or 8 bytes comes to 0 in 32 bits. The row fails only if its size
  // is worked out in a wider type, also when the linked words are merely passed over.
  EXPECT_FALSE(row(-3, 0x40000000, 2).first);
}

TEST_F(LinkFixture, LinkedWordsColumnSkipsNumbersNamingNoPlotRow) {
  plots.words = {u"ALPHA", u"BETA", u"GAMMA"};
  // With three plot rows only 3 and 2 name a word; 0, 4 and -1 do not. The names appear in stored
  // order, so GAMMA stands before BETA.
  AddLink(u"ALPHA", 2, {{0, 9}, {3, 4}, {4, 4}, {2, 3}, {-1, 1}});
  int32_t row = 0;
  int32_t col4 = -1;
  links.SetGridHeadings(links.CopyOfBaseHeadings());
  // Grid columns need not match the list's own numbering, so the one showing column 4 is looked up
  // by its true_col.
  for (int32_t c = 0; c < static_cast<int32_t>(links.GridHeadings().Count()); ++c)
    if (links.GridHeadings().Get(c) && links.GridHeadings().Get(c)->true_col == 4) col4 = c;
  ASSERT_GE(col4, 0);
  const TGrid_data_rec cell = links.DrawgridDataRec(col4, row, kKWLinkGridKind);
  EXPECT_EQ(cell.text, u"GAMMA,BETA");
  // All five linked words are counted here, including the three that the text column skips.
  EXPECT_EQ(links.NumericalData(2, 0).value, 5);
  EXPECT_EQ(links.NumericalData(3, 0).value, 2);
  EXPECT_EQ(links.NumericalData(4, 0).value, 1);
}

TEST_F(LinkFixture, SortByFirstLinkedWordPutsRowsWithoutLinksWithTheEmptyText) {
  plots.words = {u"ALPHA", u"beta", u"GAMMA"};
  AddLink(u"X", 1, {{3, 1}});
  AddLink(u"Y", 1, {});
  AddLink(u"Z", 1, {{2, 1}});
  AddLink(u"W", 1, {{9, 1}});  // names no plot row: the empty text
  links.Set1Sort(0, links.HeaderColumnToSortNeeded(0, 4));
  links.DoASort(4, 0, links.Count() - 1);
  std::vector<std::u16string> order;
  for (int32_t r = 0; r < links.Count(); ++r) order.push_back(links.Row(r)->MainWordOnly());
  // Y and W both sort as the empty text and stay in the order they were added. Z's "beta" comes
  // before X's "GAMMA" because case is ignored; by character code the capital would come first.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"Y", u"W", u"Z", u"X"}));
}

TEST_F(LinkFixture, ClickedColumnsSortByWordLinksHitsAndFirstLinkedWord) {
  plots.words = {u"ALPHA", u"BETA"};
  AddLink(u"C", 5, {{1, 1}});
  AddLink(u"A", 9, {{2, 1}, {1, 1}, {1, 1}});
  AddLink(u"B", 1, {{1, 1}, {2, 1}});
  // Each case gives the column clicked, the sort kind expected for it, the direction and the
  // resulting row order. Columns 2 and 3 map to kinds 2 and 1, so a kind cannot be worked out from
  // its column number.
  const struct {
    int32_t column;
    int32_t kind;
    bool ascending;
    const char16_t* order;
  } cases[] = {{1, 0, true, u"ABC"}, {2, 2, false, u"ABC"}, {3, 1, false, u"ACB"}, {3, 1, true, u"BCA"},
               {4, 3, true, u"BCA"}};
  // The cases run on one list, each starting from the order the last one left. In the final case B
  // and C both have ALPHA as first linked word, and the case before has already put B ahead of C.
  for (const auto& c : cases) {
    ASSERT_EQ(links.HeaderColumnToSortNeeded(0, c.column), c.kind) << c.column;
    links.Set1Sort(0, c.kind);
    links.SetSortAscending(0, c.ascending);
    links.DoASort(c.column, 0, links.Count() - 1);
    std::u16string order;
    for (int32_t r = 0; r < links.Count(); ++r) order += links.Row(r)->MainWordOnly();
    EXPECT_EQ(order, c.order) << c.column << " " << c.ascending;
  }
  // The word and the linked words are text, the counts numbers.
  links.SetGridHeadings(links.CopyOfBaseHeadings());
  for (int32_t c = 0; c < static_cast<int32_t>(links.GridHeadings().Count()); ++c) {
    const TGridHeading* h = links.GridHeadings().Get(c);
    if (!h || h->true_col < 1 || h->true_col > 4) continue;
    int32_t row = 0;
    const TGrid_data_rec cell = links.DrawgridDataRec(c, row, kKWLinkGridKind);
    EXPECT_EQ(cell.cell_kind == gdk_text, h->true_col == 1 || h->true_col == 4) << h->true_col;
    if (h->true_col == 1) {
      // Row 0 is B because the last case above ended with the order B, C, A.
      EXPECT_EQ(cell.text, u"B");
    }
  }
}

TEST_F(LinkFixture, ListsRoundTripThroughTheListStream) {
  AddLink(u"ALPHA", 2, {{2, 3}});
  AddLink(u"BETA", 5, {});
  TKWClusterList clusters(&holder);
  clusters.Add(std::make_unique<TKWLinkClusterEntry>(&clusters, TKWLinkClusterRec{u"ALPHA [....] BETA", 2}));
  // An empty text is a valid cluster. The check on row 0 below makes sure that it still has a word
  // pointer after reading.
  clusters.Add(std::make_unique<TKWLinkClusterEntry>(&clusters, TKWLinkClusterRec{u"", 1}));
  TQSMemoryStream s;
  ASSERT_TRUE(links.SaveToStream(s));
  ASSERT_TRUE(clusters.SaveToStream(s));
  // The lists follow each other without a gap, so they must be read in the order in which they
  // were written.
  s.Seek(0);
  TKWLinkList links2(&holder, &plots);
  TKWClusterList clusters2(&holder);
  ASSERT_TRUE(links2.ReadFromStream(s));
  ASSERT_TRUE(clusters2.ReadFromStream(s));
  ASSERT_EQ(links2.Count(), 2);
  EXPECT_EQ(links2.Row(0)->MainWordOnly(), u"ALPHA");
  ASSERT_EQ(links2.LinkData(0).linked_words_info.size(), 1u);
  EXPECT_EQ(links2.LinkData(1).hits, 5);
  // Read lists come sorted alphabetically: the empty cluster first.
  ASSERT_EQ(clusters2.Count(), 2);
  EXPECT_EQ(clusters2.ClusterData(1).cluster, u"ALPHA [....] BETA");
  EXPECT_EQ(clusters2.ClusterData(1).freq, 2);
  EXPECT_NE(clusters2.Row(0)->MainWordAsPointer(), nullptr);

  // The same link stream read while the plot numbers are not reliable.
  plots.reliable = false;
  // Only the link list is read again from the start. The rows are in the present layout, so this
  // shows that the plots' flag, and not the layout alone, decides whether linked words are kept.
  s.Seek(0);
  TKWLinkList old(&holder, &plots);
  ASSERT_TRUE(old.ReadFromStream(s));
  ASSERT_EQ(old.Count(), 2);
  EXPECT_TRUE(old.LinkData(0).linked_words_info.empty());
  EXPECT_EQ(old.LinkData(0).hits, 2);
}

TEST(KWClusterRow, CutShortAfterItsTextKeepsFrequencyZero) {
  TQSMemoryStream s;
  WriteAString(s, u"a [.] b");
  s.Seek(0);
  TKWLinkClusterEntry e(nullptr, nullptr);
  // Set to 8 so that the 0 below must come from the read. The stream ends after the text, and that
  // counts as a good row without a frequency.
  e.data.freq = 8;
  ASSERT_TRUE(e.ReadFromStream(s));
  EXPECT_EQ(e.data.cluster, u"a [.] b");
  EXPECT_EQ(e.data.freq, 0);
}

TEST(KWClusterList, SortsByFrequencyAndAlphabetically) {
  TQSBaseHolder holder;
  TKWClusterList l(&holder);
  for (auto [t, f] : {std::pair{u"b c", 1}, {u"A [.] b", 3}, {u"a b", 2}})
    l.Add(std::make_unique<TKWLinkClusterEntry>(&l, TKWLinkClusterRec{t, f}));
  l.Set1Sort(0, l.HeaderColumnToSortNeeded(0, 2));
  l.SetSortAscending(0, false);
  l.DoASort(2, 0, l.Count() - 1);
  EXPECT_EQ(l.ClusterData(0).freq, 3);
  EXPECT_EQ(l.ClusterData(2).freq, 1);
  // The descending order chosen for the frequencies is still set at this point. If it stayed in
  // force, "b c" would come first and not last.
  l.EnsureAlphabeticalAscendingSort();
  l.DoASort(1, 0, l.Count() - 1);
  EXPECT_EQ(l.ClusterData(2).cluster, u"b c");
}


// ---- counting ----------------------------------------------------------------------------------

TKWLinkThresholds Span(int32_t min_span, int32_t max_span, int32_t strength = 3, int32_t cluster_freq = 1) {
  // Thresholds that are not parameters here keep the record's own initial values.
  TKWLinkThresholds t;
  t.min_span = min_span;
  t.max_span = max_span;
  t.min_link_strength = strength;
  t.min_cluster_freq = cluster_freq;
  return t;
}

TEST(KWLinkCount, PairsWithinTheSpanMakeLinksAndClusters) {
  const std::vector<TKWLinkWord> words = {{u"ALPHA", {10, 20}}, {u"BETA", {15, 25}}};
  // Distances 10-15, 15-20 and 20-25 are 5 and count, as the maximum is included; 10-25 is 15 and
  // does not.
  TKWLinkCounts c = CountKeyWordLinks(words, Span(0, 5), 0x0409);
  ASSERT_EQ(c.linked[0].size(), 1u);
  EXPECT_EQ(c.linked[0][0].link_wordtype_nums_1based, 2);
  EXPECT_EQ(c.linked[0][0].freq, 3);
  // A link is listed only under the word that stands earlier in the list, so BETA's own list is
  // empty although its tokens count the same three pairs.
  EXPECT_TRUE(c.linked[1].empty());
  EXPECT_EQ(c.link_tokens, (std::vector<int32_t>{3, 3}));
  ASSERT_EQ(c.clusters.size(), 2u);
  EXPECT_EQ(c.clusters[0].cluster, u"ALPHA [....] BETA");
  EXPECT_EQ(c.clusters[0].freq, 2);
  // Clusters follow the order in the text, unlike links: BETA at 15 stands before ALPHA at 20,
  // which gives a second cluster.
  EXPECT_EQ(c.clusters[1].cluster, u"BETA [....] ALPHA");
  EXPECT_EQ(c.clusters[1].freq, 1);

  // One word further apart: nothing.
  c = CountKeyWordLinks({{u"ALPHA", {10}}, {u"BETA", {16}}}, Span(0, 5, 1), 0x0409);
  EXPECT_TRUE(c.linked[0].empty());
  EXPECT_TRUE(c.clusters.empty());
  EXPECT_EQ(c.link_tokens, (std::vector<int32_t>{0, 0}));

  // Strength 3 not reached by two co-occurrences; the cluster minimum applies.
  c = CountKeyWordLinks({{u"ALPHA", {10, 20}}, {u"BETA", {11, 21}}}, Span(0, 5, 3, 3), 0x0409);
  EXPECT_TRUE(c.linked[0].empty());
  // Tokens are counted before the strength minimum is applied: the pairs 10-11 and 20-21 still
  // count as 2 though no link is listed.
  EXPECT_EQ(c.link_tokens[0], 2);
  EXPECT_TRUE(c.clusters.empty());
}

TEST(KWLinkCount, MinimumSpanAndWordsLeftOut) {
  // Adjacent hits (distance 1) do not count with a minimum span of 2.
  TKWLinkCounts c = CountKeyWordLinks({{u"A", {10, 30}}, {u"B", {11, 32}}}, Span(2, 5, 1), 0x0409);
  ASSERT_EQ(c.linked[0].size(), 1u);
  EXPECT_EQ(c.linked[0][0].freq, 1);
  ASSERT_EQ(c.clusters.size(), 1u);
  // The pair 30-32 is the only one left. It lies 2 apart, hence the single dot.
  EXPECT_EQ(c.clusters[0].cluster, u"A [.] B");

  std::vector<TKWLinkWord> words = {{u"A", {10}}, {u"B", {11}}, {u"C", {12}}};
  words[1].takes_part = false;
  c = CountKeyWordLinks(words, Span(0, 5, 1), 0x0409);
  EXPECT_EQ(c.link_tokens, (std::vector<int32_t>{1, 0, 1}));
  ASSERT_EQ(c.linked[0].size(), 1u);
  // C keeps number 3 although B is left out, because numbers are places in the whole list and not
  // among the words taking part.
  EXPECT_EQ(c.linked[0][0].link_wordtype_nums_1based, 3);
}

// Equal strengths keep plot-list order; a minimum strength of 0 lists every
// later key word that takes part.
TEST(KWLinkCount, OrderOfLinkedWords) {
  const std::vector<TKWLinkWord> words = {{u"A", {10, 40}}, {u"B", {11}}, {u"C", {41, 12}}, {u"D", {100}}};
  std::vector<TKWLinkWord> sorted = words;
  // Positions are put in ascending order before the call; the unsorted list is never counted.
  sorted[2].positions = {12, 41};
  TKWLinkCounts c = CountKeyWordLinks(sorted, Span(0, 3, 1), 0x0409);
  ASSERT_EQ(c.linked[0].size(), 2u);
  EXPECT_EQ(c.linked[0][0].link_wordtype_nums_1based, 3);  // C: 2 co-occurrences, B: 1
  EXPECT_EQ(c.linked[0][1].link_wordtype_nums_1based, 2);
  c = CountKeyWordLinks(sorted, Span(0, 3, 0), 0x0409);
  ASSERT_EQ(c.linked[1].size(), 2u);
  // B at 11 meets C at 12 once and D at 100 not at all, so D follows with a frequency of 0.
  EXPECT_EQ(c.linked[1][0].link_wordtype_nums_1based, 3);
  EXPECT_EQ(c.linked[1][1].link_wordtype_nums_1based, 4);
  EXPECT_EQ(c.linked[1][1].freq, 0);
}

// Clusters equal but for case are one; the form kept is the one the
// pair-by-pair loops meet first, not the one first in the text.
TEST(KWLinkCount, ClustersIgnoreCaseAndKeepTheLoopsFirstForm) {
  // APPLE PIE comes first in the text, at 10 and 11, but Apple is first in the list. Its pair, 50
  // and 51, is met first and gives the cluster its form, and the other adds to the frequency.
  const std::vector<TKWLinkWord> words = {{u"Apple", {50}}, {u"APPLE", {10}}, {u"PIE", {11, 51}}};
  TKWLinkCounts c = CountKeyWordLinks(words, Span(0, 2, 1), 0x0409);
  ASSERT_EQ(c.clusters.size(), 1u);
  EXPECT_EQ(c.clusters[0].cluster, u"Apple PIE");
  EXPECT_EQ(c.clusters[0].freq, 2);
}

TEST(KWLinkCount, StopKeepsWhatWasCounted) {
  const std::vector<TKWLinkWord> words = {{u"A", {1}}, {u"B", {2}}};
  TKWLinkProgress stop;
  // Returning false asks the count to stop. Without that, the hits at 1 and 2 would make the
  // cluster "A B", so the empty list shows that the stop came before the first word was counted.
  stop.key_word = [](int32_t) { return false; };
  const TKWLinkCounts c = CountKeyWordLinks(words, Span(0, 5, 1), 0x0409, stop);
  EXPECT_TRUE(c.stopped);
  EXPECT_TRUE(c.clusters.empty());
}

}  // namespace
}  // namespace qs
