// Detailed consistency over word lists already read: the word-by-list table,
// the pair relations (shared types and Dice), the limits, capitalised rows
// of one list, uncounted columns, and the list stream with its versions and
// bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "results/StatsList.h"
#include "engine/StreamForms.h"
#include "platform/folders.h"
#include "platform/zip_archive.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "wordlists/DetailedConsistency.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "tests/support/test_folder.h"

namespace qs {
namespace {

// Dynamic initialisation of this constant registers the environment before main runs the tests.
// gtest takes ownership of the object and deletes it, so the pointer is kept only to give the
// registration a place to happen.
const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("dc"));

// One word as a test writes it down: the word, its frequency and the number of texts it came from.
// With texts left out a row counts as one text, so a merged word's texts then equal the lists that
// hold it.
struct Row {
  std::u16string word;
  int32_t freq;
  int32_t texts = 1;
};

// Copies the three fields a test sets into the builder's input rows and leaves any others at their
// defaults. The order of the rows is kept.
std::vector<TConsistencyInputRow> Rows(const std::vector<Row>& rows) {
  std::vector<TConsistencyInputRow> r;
  for (const Row& x : rows) {
    TConsistencyInputRow in;
    in.word = x.word;
    in.freq = x.freq;
    in.n_texts = x.texts;
    r.push_back(in);
  }
  return r;
}

// Fixture for merges done in memory: rows go straight to the builder, with no word-list file
// involved. The holder is a member, so it outlives each list that a test body makes on it.
class DetailedConsistencyTest : public ::testing::Test {
 protected:
  // The stop state is set through a free function and not through the fixture, so it is put back
  // to 0 before each test rather than trusted to be so.
  void SetUp() override { rt::SetStopState(0); }
  TDetailedConsistencyList NewList() {
    // Returned as an unnamed temporary, so the list is built directly in the caller's variable and
    // not moved there afterwards.
    return TDetailedConsistencyList(&holder, &MakeEntryOf<TDetailedConsistencyEntry>, 7, lt_detailed_consistency);
  }
  // Merges lists (each a vector of rows) into `list`, counting `counted`.
  static bool Merge(TDetailedConsistencyList& list, const std::vector<std::vector<Row>>& lists, int32_t counted = -1,
                    std::function<void(std::u16string&)> caps = nullptr) {
    // A negative count means as many columns as there are lists. A larger one leaves counted
    // columns for which no list is added, as when a file cannot be read.
    TDetailedConsistencyBuilder b(list, counted < 0 ? static_cast<int32_t>(lists.size()) : counted, caps);
    int k = 0;
    for (const auto& l : lists) {
      const std::vector<TConsistencyInputRow> rows = Rows(l);
      // The digit is made by adding k to '1', so the names are right for up to nine lists:
      // /data/list1.lst, /data/list2.lst and so on.
      std::u16string name = u"/data/list" + std::u16string(1, static_cast<char16_t>(u'1' + k)) + u".lst";
      // Each list is given its row count as its number of types, and 100, 200, 300... running
      // words by position, which the token count checks rely on. EXPECT is used since ASSERT
      // cannot return from a function that gives a value.
      EXPECT_TRUE(b.AddList(name, static_cast<int32_t>(l.size()), 100 * (k + 1), false, rows));
      ++k;
    }
    return b.Finish();
  }
  static std::vector<int32_t> Freqs(const TDetailedConsistencyList& list, const std::u16string& word) {
    // Looks through the rows one by one. A word without a row gives an empty vector, so a
    // comparison with expected columns fails instead of reading a row that is not there.
    for (int32_t r = 0; r < list.Count(); ++r)
      if (list.Get(r)->MainWordOnly() == word) return list.DetailedConsistencyData(r).freqs;
    return {};
  }
  TQSBaseHolder holder;
};

// The worked case for the whole table. Dice is twice the shared types over the sum of both lists'
// types: lists 1 and 2 share only B, so 2*1/(2+2) = 0.5; lists 1 and 3 share A and B, so 2*2/(2+3)
// = 0.8; lists 2 and 3 share B and C, again 0.8.
TEST_F(DetailedConsistencyTest, TableAndDiceOfThreeLists) {
  TDetailedConsistencyList list = NewList();
  ASSERT_TRUE(Merge(list, {{{u"A", 2}, {u"B", 1}}, {{u"B", 3}, {u"C", 1}}, {{u"A", 1}, {u"B", 1}, {u"C", 5}}}));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.ListCount(), 3);
  EXPECT_EQ(Freqs(list, u"A"), (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(Freqs(list, u"B"), (std::vector<int32_t>{1, 3, 1}));
  EXPECT_EQ(Freqs(list, u"C"), (std::vector<int32_t>{0, 1, 5}));
  // B has 1 + 3 + 1 = 5 over the three lists. The columns are numbered from 0, so C's 5 in the
  // third list is column 2.
  EXPECT_EQ(list.DetailedConsistencyData(list.Find_Word(u"B")).row_total, 5);
  EXPECT_EQ(list.DetailedConsistencyData(list.Find_Word(u"C")).most_frequent_column, 2);

  TDetailedConsistencyRelationsList& rel = list.DetailedConsistencyRelationsList();
  // Each unordered pair is held once: n(n-1)/2, which is 3 for three lists.
  ASSERT_EQ(rel.Count(), 3);
  // Only cells with i < j are filled and read; the loops below start j at i + 1, and the missing
  // third row is zero.
  const float dice[3][3] = {{0, 0.5f, 0.8f}, {0, 0, 0.8f}};
  const int32_t shared[3][3] = {{0, 1, 2}, {0, 0, 2}};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      const TInterFileRelation* p = rel.Pair(i, j);
      ASSERT_NE(p, nullptr);
      EXPECT_FLOAT_EQ(p->relation, dice[i][j]) << i << "," << j;
      EXPECT_EQ(p->word_type_matches, shared[i][j]);
    }
  // The relations keep the full name passed to AddList, while list_names further down has it
  // without folder and extension. The total of a file is its number of types, not its running
  // words.
  EXPECT_EQ(rel.Pair(0, 2)->file1_name, u"/data/list1.lst");
  EXPECT_EQ(rel.Pair(0, 2)->file2_total, 3);
  EXPECT_EQ(list.file_token_counts, (std::vector<int32_t>{100, 200, 300}));
  EXPECT_EQ(list.list_names, (std::vector<std::u16string>{u"list1", u"list2", u"list3"}));
  EXPECT_EQ(GlobalDetailedConsistencyFiles(), 3);
}

TEST_F(DetailedConsistencyTest, LimitsFilterRowsButNotSharedTypes) {
  TDetailedConsistencyList list = NewList();
  // The limit goes on the list before the merge, as the builder works from the list it is handed.
  // X reaches two texts and Y three, so a minimum of 3 keeps Y alone.
  list.DetConsistSettings.min_texts = 3;
  ASSERT_TRUE(Merge(list, {{{u"X", 1}, {u"Y", 4}}, {{u"Y", 1}}, {{u"X", 2}, {u"Y", 1}}}));
  // X is in lists 1 and 3 only: no row, yet the pair (0, 2) shares it.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0)->MainWordOnly(), u"Y");
  // X and Y are both in lists 1 and 3, which gives 2, though X was filtered from the rows; lists 1
  // and 2 share only Y.
  EXPECT_EQ(list.DetailedConsistencyRelationsList().Pair(0, 2)->word_type_matches, 2);
  EXPECT_EQ(list.DetailedConsistencyRelationsList().Pair(0, 1)->word_type_matches, 1);

  TDetailedConsistencyList by_freq = NewList();
  // X has a total of 1 and Y of 4 + 1 = 5, so only Y passes a minimum of 4.
  by_freq.DetConsistSettings.min_freq = 4;
  ASSERT_TRUE(Merge(by_freq, {{{u"X", 1}, {u"Y", 4}}, {{u"Y", 1}}}));
  ASSERT_EQ(by_freq.Count(), 1);
  EXPECT_EQ(by_freq.Get(0)->MainWordOnly(), u"Y");
}

TEST_F(DetailedConsistencyTest, FirstLargestColumnIsMostFrequent) {
  TDetailedConsistencyList list = NewList();
  ASSERT_TRUE(Merge(list, {{{u"Q", 0}}, {{u"Q", 5}}, {{u"Q", 5}}}));
  ASSERT_EQ(list.Count(), 1);
  // Columns 1 and 2 tie at 5 and the earlier one is reported; column 0 holds a 0 and does not win
  // by coming first.
  EXPECT_EQ(list.DetailedConsistencyData(0).most_frequent_column, 1);
}

TEST_F(DetailedConsistencyTest, RowsThatCapitaliseAlikeAddUp) {
  TDetailedConsistencyList list = NewList();
  // Raises ASCII letters only, by the distance of 32 between the cases. It changes the word in
  // place, as the builder's hook takes it by reference.
  auto upper = [](std::u16string& w) {
    for (char16_t& c : w)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  };
  ASSERT_TRUE(Merge(list, {{{u"The", 3}, {u"the", 2}}, {{u"THE", 4}}}, -1, upper));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0)->MainWordOnly(), u"THE");
  // "The" and "the" of the first list become one word and their frequencies add up within its
  // column, 3 + 2 = 5. The second list's 4 stays in a column of its own.
  EXPECT_EQ(Freqs(list, u"THE"), (std::vector<int32_t>{5, 4}));
}

TEST_F(DetailedConsistencyTest, ColumnsCountedButNotMergedStayEmpty) {
  TDetailedConsistencyList list = NewList();
  // Three names counted, the second could not be read: two lists merged.
  ASSERT_TRUE(Merge(list, {{{u"A", 1}}, {{u"A", 2}, {u"B", 1}}}, 3));
  // The table has a column per merged list, whereas the relations are sized by the counted ones:
  // three columns give 3*2/2 = 3 pairs. Merged lists fill the front, so the empty column is the
  // last, index 2, whichever name failed.
  EXPECT_EQ(list.ListCount(), 2);
  EXPECT_EQ(Freqs(list, u"A").size(), 2u);
  TDetailedConsistencyRelationsList& rel = list.DetailedConsistencyRelationsList();
  ASSERT_EQ(rel.Count(), 3);
  for (int i : {0, 1}) {
    EXPECT_EQ(rel.Pair(i, 2)->file2_name, u"");
    EXPECT_EQ(rel.Pair(i, 2)->file2_total, 0);
    EXPECT_EQ(rel.Pair(i, 2)->relation, 0.0f);
  }
  // Only A is shared, between lists of one and two types: 2*1/(1+2).
  EXPECT_FLOAT_EQ(rel.Pair(0, 1)->relation, 2.0f / 3.0f);
}

TEST_F(DetailedConsistencyTest, NoListMergedGivesFalse) {
  TDetailedConsistencyList list = NewList();
  TDetailedConsistencyBuilder b(list, 2);
  // Finish without any list added reports false and leaves the list empty, so a caller can tell
  // this from a merge whose rows were all filtered out.
  EXPECT_FALSE(b.Finish());
  EXPECT_EQ(list.Count(), 0);
  // A builder refuses more lists than it counted.
  TDetailedConsistencyList one = NewList();
  TDetailedConsistencyBuilder c(one, 1);
  EXPECT_TRUE(c.AddList(u"a.lst", 1, 1, false, Rows({{u"A", 1}})));
  EXPECT_FALSE(c.AddList(u"b.lst", 1, 1, false, Rows({{u"A", 1}})));
}

TEST_F(DetailedConsistencyTest, NumbersOfTextsOnlyWhileTextsAreDistinct) {
  TDetailedConsistencyList list = NewList();
  {
    TDetailedConsistencyBuilder b(list, 2);
    ASSERT_TRUE(b.AddList(u"a.lst", 1, 10, false, Rows({{u"A", 4, 2}})));
    // The flag is cleared between the two lists, yet it holds for the whole result: A, whose first
    // count came earlier, and B, found in one list only, both get -999999 in place of a sum.
    b.texts_distinct = false;  // the second list shares a text with the first
    ASSERT_TRUE(b.AddList(u"b.lst", 1, 10, false, Rows({{u"A", 1, 1}, {u"B", 1, 1}})));
    ASSERT_TRUE(b.Finish());
  }
  EXPECT_EQ(list.DetailedConsistencyData(list.Find_Word(u"A")).n_files, -999999);
  EXPECT_EQ(list.DetailedConsistencyData(list.Find_Word(u"B")).n_files, -999999);
  TDetailedConsistencyList distinct = NewList();
  ASSERT_TRUE(Merge(distinct, {{{u"A", 4, 2}}, {{u"A", 1, 3}}}));
  // With distinct texts the numbers add up, 2 + 3 = 5.
  EXPECT_EQ(distinct.DetailedConsistencyData(0).n_files, 5);
  // Column 3 shows the number of texts only while the list's texts are marked as checked. Clearing
  // the mark hides the number without changing the stored n_files.
  distinct.StoredListInfo().SetTextsChecked(true);
  EXPECT_EQ(distinct.NumericalData(3, 0).value, 5.0f);
  distinct.StoredListInfo().SetTextsChecked(false);
  EXPECT_EQ(distinct.NumericalData(3, 0).value, kNoNumber);
}

TEST_F(DetailedConsistencyTest, StreamRoundTrip) {
  TDetailedConsistencyList list = NewList();
  list.DetConsistSettings.min_freq = 1;
  ASSERT_TRUE(Merge(list, {{{u"A", 2}, {u"B", 1}}, {{u"B", 3}, {u"C", 1}}, {{u"A", 1}, {u"B", 1}, {u"C", 5}}}));
  TQSMemoryStream s;
  ASSERT_TRUE(list.SaveToStream(s));
  // Remembered so that the read can be shown to stop exactly where the write did; a reader that
  // takes too little or too much would upset whatever follows in the stream.
  const int64_t end = s.Position();
  // The count is global, so it still holds 3 from the merge. Zeroing it keeps the read from
  // passing on that leftover value.
  GlobalDetailedConsistencyFiles() = 0;

  TQSBaseHolder h2;
  TDetailedConsistencyList back(&h2, &MakeEntryOf<TDetailedConsistencyEntry>, 7, lt_detailed_consistency);
  ASSERT_TRUE(s.Seek(0));
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(s.Position(), end);
  EXPECT_EQ(back.ListCount(), 3);
  EXPECT_EQ(back.DetConsistSettings.min_freq, 1);
  EXPECT_EQ(back.file_token_counts, (std::vector<int32_t>{100, 200, 300}));
  EXPECT_EQ(back.list_names, (std::vector<std::u16string>{u"list1", u"list2", u"list3"}));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(Freqs(back, u"C"), (std::vector<int32_t>{0, 1, 5}));
  EXPECT_EQ(back.DetailedConsistencyData(back.Find_Word(u"C")).row_total, 6);
  EXPECT_EQ(back.DetailedConsistencyRelationsList().square_n, 3);
  EXPECT_FLOAT_EQ(back.DetailedConsistencyRelationsList().Pair(1, 2)->relation, 0.8f);
  // The lowest frequency takes in the empty cells: A is missing from the second list, which makes
  // it 0.
  EXPECT_EQ(back.lowest_freq, 0);
  EXPECT_EQ(back.highest_freq, 5);

  // Shares: of the running words, or of the column totals once computed.
  back.percentage_display = true;
  const int32_t c = back.Find_Word(u"C");
  // Until the column totals are computed, the share is of the third list's running words: 5 of
  // 300, about 1.67 per cent.
  EXPECT_NEAR(back.NumericalData(kFirstListColumn + 2, c).value, 5.0f * 100 / 300, 1e-4);
  back.ComputeColumnTotals();
  // Sums down each column: 2 + 1, 3 + 1 and 1 + 1 + 5. C's share in the third list then becomes 5
  // of 7, about 71.4 per cent.
  EXPECT_EQ(back.Column_totals, (std::vector<int32_t>{3, 4, 7}));
  EXPECT_NEAR(back.NumericalData(kFirstListColumn + 2, c).value, 5.0f * 100 / 7, 1e-4);
  EXPECT_TRUE(back.has_col_totals);
}

TEST_F(DetailedConsistencyTest, Version21KeepsSettingsWithoutTokenCounts) {
  TDetailedConsistencyList list = NewList();
  list.DetConsistSettings.min_texts = 1;
  ASSERT_TRUE(Merge(list, {{{u"A", 2}, {u"B", 2}}, {{u"A", 6}}}));
  // The older layout: the list stream, the settings, no token counts.
  TQSMemoryStream s;
  GlobalDetailedConsistencyFiles() = 2;
  list.SetVersionNumber(21);
  ASSERT_TRUE(s.WriteInt32(2));
  // The qualified name calls the base class's writer and bypasses the override, so the parts can
  // be written one by one in the older order. The count in front and the settings and relations
  // after it are therefore written by hand.
  ASSERT_TRUE(list.TQSBaseLemmaMatchCapableList::SaveToStream(s));
  ASSERT_TRUE(s.WriteBuffer(&list.DetConsistSettings, kDetConsistSettingsStoredBytes));
  ASSERT_TRUE(list.DetailedConsistencyRelationsList().SaveToStream(s));
  ASSERT_TRUE(s.Seek(0));
  TDetailedConsistencyList back = NewList();
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(back.DetConsistSettings.min_texts, 1);
  // The stream has no token counts, but the vector still gets one zero per list, so it can be
  // indexed by column. With no running words to divide by, the share below is taken of the row
  // total, 2 + 6 = 8.
  EXPECT_EQ(back.file_token_counts, (std::vector<int32_t>{0, 0}));
  back.percentage_display = true;
  const int32_t a = back.Find_Word(u"A");
  EXPECT_NEAR(back.NumericalData(kFirstListColumn + 1, a).value, 75.0f, 1e-4);  // 6 of the row's 8
}

TEST_F(DetailedConsistencyTest, BadStreamsAreRefused) {
  TDetailedConsistencyList list = NewList();
  ASSERT_TRUE(Merge(list, {{{u"A", 2}, {u"B", 1}}, {{u"B", 3}}}));
  TQSMemoryStream s;
  ASSERT_TRUE(list.SaveToStream(s));
  const std::vector<uint8_t> good = s.Bytes();
  // Every truncation fails cleanly.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    TQSMemoryStream t(good.data(), cut);
    TDetailedConsistencyList back = NewList();
    EXPECT_FALSE(back.ReadFromStream(t)) << cut;
  }
  // A list count that the bytes cannot hold.
  for (int32_t bad : {-1, 0x7FFFFFFF, 1 << 24}) {
    std::vector<uint8_t> b = good;
    // The stream begins with the list count, so overwriting its first four bytes changes that
    // alone. The three values cover a negative count, the largest one, and 16777216, which is
    // valid as a number but far more than this stream can hold.
    std::memcpy(b.data(), &bad, 4);
    TQSMemoryStream t(std::move(b));
    TDetailedConsistencyList back = NewList();
    EXPECT_FALSE(back.ReadFromStream(t)) << bad;
  }
}

}  // namespace
}  // namespace qs

// ---- the computation over word-list files --------------------------------------------

namespace qs {
namespace {

namespace fs = std::filesystem;

// Widens byte by byte, so it is right for ASCII only; names and paths passed to it must keep to
// that.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Fixture for the computation from files: each test saves real word lists to a folder of its own
// and has a holder read and merge them. The settings it depends on are global, so SetUp sets them
// anew for each test.
class DetailedConsistencyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::SetCurrentTool(0);
    rt::SetStopState(0);
    // Value-initialised, so both limits are zero and filter no rows.
    settings::TDetConsistSettings dc{};
    SetDetailedConsistencySettings(&dc);
    settings::TWordlist_settings_rec ws{};
    reinterpret_cast<uint8_t*>(&ws)[20] = 1;  // case sensitive: words kept as they are
    SetWordlistSettings(&ws);
    dir = qs::test::FreshTestFolder("dcfiles_");
  }
  void TearDown() override { fs::remove_all(dir); }
  static std::unique_ptr<T_WholeWordlistHolder> NewHolder() {
    return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr,
                                                   nullptr);
  }
  // Saves a word list of the rows, made from the named texts, in the locale.
  std::u16string SaveList(const std::string& name, const std::vector<Row>& rows,
                          const std::vector<std::string>& texts = {}, int32_t lcid = 0x0409) {
    auto h = NewHolder();
    for (const Row& r : rows) h->WordList().AddWordRow(r.word, r.freq, r.texts);
    h->WordList().DoAlphabeticalAscendingSort();
    for (const std::string& t : texts) {
      TOne_text_stats_rec rec;
      // Only a name in the list's statistics; no such text is opened here. Lists count as made
      // from the same text when these names agree, which the test on shared texts uses.
      rec.filename = U16("/corpus/" + t);
      h->StatsList().Add(std::make_unique<TStatsEntry>(rec, &h->StatsList(), false));
    }
    // The types are the row count and add up over the lists later; the running words are a fixed
    // 100 whatever the frequencies are.
    h->StatsList().Overall_stats.types = static_cast<int32_t>(rows.size());
    h->StatsList().Overall_stats.tokens = 100;
    h->ftextsettings.lang.lcid = lcid;
    const std::u16string path = U16((dir / name).string());
    EXPECT_TRUE(h->SaveToFile(path, 0, 0, 0));
    return path;
  }
  std::vector<int32_t> Freqs(T_WholeWordlistHolder& h, const std::u16string& w) {
    // Find_Word gives a negative row for a word that is not there, and that must not be used as an
    // index; the empty vector makes the comparison fail instead.
    const int32_t r = h.DetailedConsistencyList().Find_Word(w);
    return r < 0 ? std::vector<int32_t>{} : h.DetailedConsistencyList().DetailedConsistencyData(r).freqs;
  }
  fs::path dir;
};

TEST_F(DetailedConsistencyFilesTest, ThreeWordListFiles) {
  // The order of the names sets the order of the columns.
  const std::vector<std::u16string> files = {SaveList("one.lst", {{u"A", 2}, {u"B", 1}}, {"1.txt"}),
                                             SaveList("two.lst", {{u"B", 3}, {u"C", 1}}, {"2.txt"}),
                                             SaveList("three.lst", {{u"A", 1}, {u"B", 1}, {u"C", 5}}, {"3.txt"})};
  auto h = NewHolder();
  ASSERT_TRUE(h->MakeDetailedConsistencyList(files));
  EXPECT_EQ(h->ListType(), lt_detailed_consistency);
  EXPECT_EQ(Freqs(*h, u"A"), (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(Freqs(*h, u"B"), (std::vector<int32_t>{1, 3, 1}));
  EXPECT_EQ(Freqs(*h, u"C"), (std::vector<int32_t>{0, 1, 5}));
  TDetailedConsistencyRelationsList& rel = h->DetailedConsistencyList().DetailedConsistencyRelationsList();
  EXPECT_FLOAT_EQ(rel.Pair(0, 1)->relation, 0.5f);
  EXPECT_FLOAT_EQ(rel.Pair(0, 2)->relation, 0.8f);
  EXPECT_FLOAT_EQ(rel.Pair(1, 2)->relation, 0.8f);
  // The three lists name different texts, so numbers of texts can be added up and the list is
  // marked as checked.
  EXPECT_TRUE(h->DetailedConsistencyList().StoredListInfo().TextsChecked());
  EXPECT_EQ(h->StatsList().Count(), 3);
  // The types of the three files added together, 2 + 2 + 3, and not the 3 distinct words.
  EXPECT_EQ(h->WordlistCounts.types2, 7);
  const TGridHeaderList& hd = h->DetailedConsistencyList().GridHeadings();
  ASSERT_GE(hd.Count(), kFirstListColumn + 3);
  // Each list's heading stands after the fixed columns and is its file name without folder and
  // extension.
  EXPECT_EQ(hd.Get(kFirstListColumn + 1)->text, u"two");
  // Saved and read back as a word-list file of list type 4.
  const std::u16string saved = U16((dir / "dc.lst").string());
  ASSERT_TRUE(h->SaveToFile(saved, 0, 0, 0));
  auto back = NewHolder();
  ASSERT_TRUE(back->ReadWholeFromFile(saved, 0).first);
  EXPECT_EQ(Freqs(*back, u"C"), (std::vector<int32_t>{0, 1, 5}));
}

TEST_F(DetailedConsistencyFilesTest, AFileOfNoToolTakesNoColumn) {
  const std::u16string one = SaveList("one.lst", {{u"A", 1}}, {"1.txt"});
  const std::u16string other = SaveList("other.lst", {{u"A", 9}}, {"9.txt"});
  // Opening for both reading and writing keeps the contents, where writing alone would empty the
  // file. One byte near the start is replaced, and the unnamed stream closes at the end of the
  // statement, so the change is on disk before the lists are read.
  std::fstream(dir / "other.lst", std::ios::in | std::ios::out | std::ios::binary).seekp(2).put('?');
  const std::u16string three = SaveList("three.lst", {{u"A", 2}, {u"B", 2}}, {"3.txt"});
  auto h = NewHolder();
  ASSERT_TRUE(h->MakeDetailedConsistencyList({one, other, three}));
  TDetailedConsistencyList& list = h->DetailedConsistencyList();
  EXPECT_EQ(list.ListCount(), 2);
  // The third file moves up into the second column and the 9 of the altered file appears nowhere.
  // The file was still counted, hence three pairs, those with index 2 being empty.
  EXPECT_EQ(Freqs(*h, u"A"), (std::vector<int32_t>{1, 2}));
  TDetailedConsistencyRelationsList& rel = list.DetailedConsistencyRelationsList();
  ASSERT_EQ(rel.Count(), 3);
  for (int i : {0, 1}) {
    EXPECT_TRUE(rel.Pair(i, 2)->file2_name.empty());
    EXPECT_EQ(rel.Pair(i, 2)->file2_total, 0);
  }
}

TEST_F(DetailedConsistencyFilesTest, WordListsInsideAnArchive) {
  const std::vector<std::string> names = {"c.lst", "a.lst", "b.lst"};
  rt::ZipArchive zip;
  const std::u16string archive = U16((dir / "lists.zip").string());
  ASSERT_TRUE(zip.Open(archive, rt::ZipArchive::Mode::kTruncate));
  int k = 0;
  for (const std::string& n : names) {
    // The frequency records the order of adding: c gets 1, a gets 2, b gets 3. The expected 2, 3,
    // 1 can therefore only come from sorting the entries by name.
    const std::u16string p = SaveList(n, {{u"W", ++k}}, {n + ".txt"});
    std::ifstream f(rt::PathToUtf8(p), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_TRUE(zip.AddData(U16(n), bytes));
  }
  ASSERT_TRUE(zip.AddData(u"empty.lst", ""));
  // Closed before the computation opens the same archive by its path.
  ASSERT_TRUE(zip.Close());
  auto h = NewHolder();
  ASSERT_TRUE(h->MakeDetailedConsistencyList({archive}));
  TDetailedConsistencyList& list = h->DetailedConsistencyList();
  EXPECT_EQ(list.ListCount(), 3);
  // Entries in the order of their names: a (2), b (3), c (1).
  EXPECT_EQ(Freqs(*h, u"W"), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(list.list_names, (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // The empty entry was counted: four columns of pairs.
  EXPECT_EQ(list.DetailedConsistencyRelationsList().square_n, 4);
}

TEST_F(DetailedConsistencyFilesTest, ListsOfTheSameTextHaveNoNumbersOfTexts) {
  const std::u16string a = SaveList("a.lst", {{u"X", 1, 1}}, {"same.txt"});
  const std::u16string b = SaveList("b.lst", {{u"X", 2, 1}}, {"same.txt"});
  auto h = NewHolder();
  ASSERT_TRUE(h->MakeDetailedConsistencyList({a, b}));
  TDetailedConsistencyList& list = h->DetailedConsistencyList();
  // Both lists name same.txt, so adding their numbers would count that text twice; the mark stays
  // off and column 3 shows no number.
  EXPECT_FALSE(list.StoredListInfo().TextsChecked());
  for (int32_t r = 0; r < list.Count(); ++r) EXPECT_EQ(list.NumericalData(3, r).value, kNoNumber);
}

TEST_F(DetailedConsistencyFilesTest, OtherLanguagesAndMissingFiles) {
  const std::u16string en = SaveList("en.lst", {{u"X", 1}}, {"en.txt"});
  const std::u16string de = SaveList("de.lst", {{u"X", 2}}, {"de.txt"}, 0x0407);
  auto h = NewHolder();
  ASSERT_TRUE(h->MakeDetailedConsistencyList({en, de, U16((dir / "missing.lst").string())}));
  // The first list sets the language. The German one is left out and reported in
  // dud_compute_files, while the missing file is passed over without being reported there.
  EXPECT_EQ(h->DetailedConsistencyList().ListCount(), 1);
  ASSERT_EQ(h->dud_compute_files.size(), 1u);
  EXPECT_EQ(h->dud_compute_files[0], de);
  auto none = NewHolder();
  // With no list to merge the computation returns false and leaves the table empty.
  EXPECT_FALSE(none->MakeDetailedConsistencyList({U16((dir / "missing.lst").string())}));
  EXPECT_EQ(none->DetailedConsistencyList().Count(), 0);
}

}  // namespace
}  // namespace qs
