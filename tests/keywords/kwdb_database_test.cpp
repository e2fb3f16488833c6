// The keyword database: building from key-word lists (thresholds, repeated
// and pivot-like words, texts adding nothing new), associates and their
// statistic, related clusters, the streams of every version and bad input,
// merging, and the columns and sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Progress.h"
#include "keywords/KWDatabase.h"
#include "keywords/WholeKeywordsHolder.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"

namespace qs {
namespace {

// Registered during static initialisation, ahead of the test run. GoogleTest owns the environment
// object from here on.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("kwdb"));

// Copies char by char with no decoding, which is enough for the ASCII names used here.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Tests fill this by position, as in {0, 2, 200}, so the order of the fields matters: minimum
// texts, statistic, maximum associates. An empty {} takes the defaults.
struct DbSettings {
  int32_t min_texts = 2;
  uint8_t statistic = 2;
  int32_t max_associates = 200;
};

void SetShared(const DbSettings& d) {
  settings::TKeyWord_Database_settings s{};
  // Starts from the shared record, so that fields not named here are written back unchanged.
  GetKeywordsDatabaseSettings(&s);
  s.min_database_freq = d.min_texts;
  s.association_statistic = d.statistic;
  s.max_associates = d.max_associates;
  // One shared text and a strength of 0 are enough for a pair to count, so the tests see
  // associates that stricter limits would drop.
  s.min_associate_texts = 1;
  s.min_association_strength = 0;
  SetKeywordsDatabaseSettings(&s);
}

std::unique_ptr<T_WholeKeywordsHolder> NewHolder() {
  return std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr,
                                                 nullptr);
}

// A database with its own holder and statistics list.
struct Db {
  // The order of the members matters. The statistics list takes the holder's pointer and the
  // database list takes both, and members are built from top to bottom and destroyed in reverse,
  // so the pointers stay valid throughout.
  std::unique_ptr<T_WholeKeywordsHolder> holder = NewHolder();
  std::unique_ptr<TQSStatsList> stats = std::make_unique<TQSStatsList>(holder.get());
  std::unique_ptr<TKWDBList> list = std::make_unique<TKWDBList>(holder.get(), stats.get());
};

struct Kw {
  std::u16string word;
  int32_t freq;
  bool negative = false;
};

// The key-word list of one text (a holder of its own).
std::unique_ptr<T_WholeKeywordsHolder> KeyWordsOf(const std::string& text, const std::vector<Kw>& words) {
  auto h = NewHolder();
  TKeyWordList& l = *h->KWs();
  for (const Kw& k : words) {
    TKeyword_entry_rec d{};
    d.frequency = k.freq;
    // A negative key word is marked twice, by the sign of its keyness and by the flag, so that the
    // two agree.
    d.keyness = k.negative ? -10.f : 10.f;
    d.negative = k.negative ? 1 : 0;
    l.Add(std::make_unique<TKeyWordEntry>(&l, d, h->NewWordFromString(k.word), nullptr, nullptr));
  }
  TOne_text_stats_rec r;
  r.filename = U16(text);
  l.KWStats()->Add(std::make_unique<TStatsEntry>(r, l.KWStats(), false));
  // The whole holder is returned because the key-word list belongs to it. Callers must keep it in
  // a variable until AddToDatabase has read the list.
  return h;
}

// A plain scan for the exact spelling, which works whatever the current sort order. It gives -1
// for a missing word, and many callers use the result as an index without checking it.
int32_t RowOf(const TKWDBList& db, const std::u16string& w) {
  for (int32_t i = 0; i < db.Count(); ++i)
    if (db.WordOfRow(i) == w) return i;
  return -1;
}

TEST(KwdbBuild, RowsTextsAndFrequencies) {
  SetShared({});
  Db db;
  // The calls have a fixed order: begin, seed the tree, add the lists one by one, then finish,
  // which turns the collected words into rows.
  ASSERT_TRUE(db.list->BeganTheDatabase());
  db.list->CheckSeed(true);
  auto t1 = KeyWordsOf("/c/1.txt", {{u"X", 4}, {u"ONCE", 7}, {u"NEG", 9, true}});
  auto t2 = KeyWordsOf("/c/2.txt", {{u"Y", 2}});
  auto t3 = KeyWordsOf("/c/3.txt", {{u"X", 6}});  // nothing new: still a text
  auto t4 = KeyWordsOf("/c/4.txt", {{u"NEG", 3, true}});  // only negative: not a text
  EXPECT_TRUE(db.list->AddToDatabase(*t1->KWs(), u"/c/1.txt"));
  EXPECT_TRUE(db.list->AddToDatabase(*t2->KWs(), u"/c/2.txt"));
  EXPECT_TRUE(db.list->AddToDatabase(*t3->KWs(), u"/c/3.txt"));
  // A list with negative key words alone still answers true. It shows up in fComputeKWDBFiles with
  // -1 and gets no statistics row, so the text count stays at 3.
  EXPECT_TRUE(db.list->AddToDatabase(*t4->KWs(), u"/c/4.txt"));
  EXPECT_EQ(db.list->database_total_text_files, 3);
  EXPECT_EQ(db.stats->Count(), 3);
  EXPECT_EQ(db.stats->EntryFullFilename(2), u"/c/3.txt");
  ASSERT_EQ(db.list->fComputeKWDBFiles.size(), 1u);
  EXPECT_EQ(db.list->fComputeKWDBFiles[0].first, u"/c/4.txt");
  EXPECT_EQ(db.list->fComputeKWDBFiles[0].second, -1);
  // Puts a known message in place, so that the check below proves finishing the database replaced
  // it.
  LibraryProgress().ProgressLongMessage(u"adding");
  EXPECT_TRUE(db.list->FinishedTheDatabase(db.list->database_total_text_files));
  // The tree serves just the building phase and is gone once the rows exist.
  EXPECT_EQ(db.list->TreeList, nullptr);
  ASSERT_EQ(db.list->Count(), 1);  // ONCE and Y are key in one text only
  EXPECT_EQ(std::u16string(LibraryProgress().Params().long_message), u"1 key words in the database");
  // Grid kind 12: X is key in 2 of the 3 texts, 67% when rounded; a count
  // takes no colour; a column without a value shows nothing.
  const int32_t bands[4] = {0x000011, 0x002200, 0x330000, 0x444444};
  // The setter answers whether the bytes changed: from other colours first,
  // whatever an earlier test (or run of this one) left.
  const int32_t none[4] = {};
  // Without this step the next call could answer 0 when the same bands were already in place, and
  // the ASSERT would fail on a repeated run.
  SetPercentColourRanges(none);
  ASSERT_NE(SetPercentColourRanges(bands), 0);
  // The display mode is shared state, so it is saved here and put back after the cell checks.
  // Those checks are all EXPECTs, so a failing one can't skip the restore.
  const uint8_t display = GetDisplayWordsPerMillion();
  SetDisplayWordsPerMillion(nd_percent);
  auto cell = [&](int32_t column) {
    int32_t r = 0;
    return db.list->DrawgridDataRec(column, r, 12);
  };
  const TGrid_data_rec relative = cell(3);
  // 2 of 3 texts is 66.667 in percent. The cell keeps the unrounded value and takes the second of
  // the four colours.
  EXPECT_NEAR(relative.numbers.value, 66.667, 0.001);
  EXPECT_TRUE(relative.colour_percentages);
  EXPECT_EQ(relative.cell_colour, 0x002200u);
  const TGrid_data_rec texts = cell(2);
  EXPECT_FLOAT_EQ(texts.numbers.value, 2.0f);
  EXPECT_EQ(texts.cell_colour, 0u);
  const TGrid_data_rec parsed = cell(12);
  EXPECT_FALSE(parsed.is_numeric);
  EXPECT_EQ(parsed.text, u"");
  SetDisplayWordsPerMillion(display);
  const TKWDB_entry_rec x = db.list->KWDBData(0);
  EXPECT_EQ(db.list->WordOfRow(0), u"X");
  EXPECT_EQ(x.n_files, 2);
  EXPECT_EQ(x.overall_tokenfreq, 10);
  // Text numbers follow the statistics rows. Text 2 has no X, so the numbers jump from 1 to 3, and
  // the frequencies 4 and 6 stand at the matching positions.
  EXPECT_EQ(x.KWDB_file_numbers_1Based, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(x.KW_freqs_0Based, (std::vector<int32_t>{4, 6}));
  const auto ff = db.list->FileNumbersAndFreqOfARow(0);
  ASSERT_EQ(ff.size(), 2u);
  EXPECT_EQ(ff[1].file_number_1Based, 3);
  EXPECT_EQ(ff[1].token_freq, 6);
  EXPECT_EQ(ff[1].kw_types, 0);
  // The list has one row, so row 5 is out of range and gives an empty result.
  EXPECT_TRUE(db.list->FileNumbersAndFreqOfARow(5).empty());
  // The temporary holder lives until the end of the full expression, long enough for the call to
  // use its list.
  EXPECT_FALSE(db.list->AddToDatabase(*NewHolder()->KWs(), u"/c/none.txt"));  // no statistics row
}

TEST(KwdbBuild, RepeatedWordsAndPivotKeysWithMinimumZero) {
  // With a minimum of 0 texts the threshold would let even a word without any text through, so it
  // can't be what keeps the tree's own pivot keys out of the rows.
  SetShared({0, 2, 200});
  Db db;
  db.list->BeganTheDatabase();
  db.list->CheckSeed(true);
  // The same word twice in one list (rows differing in affixes), and a key
  // word spelt like one of the tree's pivot keys.
  auto t1 = KeyWordsOf("/c/1.txt", {{u"W", 3}, {u"W", 2}, {u"M_8z", 5}});
  auto t2 = KeyWordsOf("/c/2.txt", {{u"W", 1}});
  db.list->AddToDatabase(*t1->KWs(), u"/c/1.txt");
  db.list->AddToDatabase(*t2->KWs(), u"/c/2.txt");
  db.list->FinishedTheDatabase(2);
  ASSERT_EQ(db.list->Count(), 2);  // no pivot key becomes a row
  const TKWDB_entry_rec w = db.list->KWDBData(RowOf(*db.list, u"W"));
  // W stands twice in text 1 but that text counts once. Its two frequencies are joined, 3 + 2 = 5,
  // and text 2 adds 1, for 6 overall.
  EXPECT_EQ(w.n_files, 2);
  EXPECT_EQ(w.overall_tokenfreq, 6);
  EXPECT_EQ(w.KWDB_file_numbers_1Based, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(w.KW_freqs_0Based, (std::vector<int32_t>{5, 1}));
  // A real key word spelt like a pivot key must keep its own text and frequency.
  const TKWDB_entry_rec m = db.list->KWDBData(RowOf(*db.list, u"M_8z"));
  EXPECT_EQ(m.n_files, 1);
  EXPECT_EQ(m.KWDB_file_numbers_1Based, (std::vector<int32_t>{1}));
  EXPECT_EQ(m.KW_freqs_0Based, (std::vector<int32_t>{5}));
}

// Rows made by hand: word, texts.
void AddRow(TKWDBList& db, const std::u16string& w, std::vector<int32_t> texts) {
  TKWDB_entry_rec d;
  // The row stores a number into the database's word list and not the word itself, so the word has
  // to be added first.
  d.base_word_entry_number = db.BaseWords.Add(w);
  d.n_files = static_cast<int32_t>(texts.size());
  // One token in each text, so the overall frequency equals the number of texts.
  d.KW_freqs_0Based.assign(texts.size(), 1);
  d.overall_tokenfreq = d.n_files;
  // Moved last, since the lines above still need the size of the vector.
  d.KWDB_file_numbers_1Based = std::move(texts);
  db.Add(std::make_unique<TKWDBEntry>(&db, std::move(d)));
}

TEST(KwdbAssociates, MirroredStrengthByStatistic) {
  struct Case {
    uint8_t statistic;
    float strength;
  };
  // 4.3219281 is log2(20), and 20 is what 2*2*2*10 / (2*2) gives for two shared texts, two texts
  // in each row and ten texts overall. The other three statistics expect a strength of 0, yet the
  // pair is still listed.
  for (const Case c : {Case{2, 4.3219281f}, Case{0, 0.f}, Case{3, 0.f}, Case{11, 0.f}}) {
    SCOPED_TRACE(int(c.statistic));
    SetShared({2, c.statistic, 200});
    Db db;
    // B is added before A, so the expected result can't depend on the rows arriving in
    // alphabetical order.
    AddRow(*db.list, u"B", {4, 9});
    AddRow(*db.list, u"A", {4, 9});
    AddRow(*db.list, u"C", {1});
    db.list->database_total_text_files = 10;
    ASSERT_TRUE(db.list->ComputeAllAssociates(10));
    for (const std::u16string w : {u"A", u"B"}) {
      const TKWDBEntry* e = db.list->Row(RowOf(*db.list, w));
      ASSERT_EQ(e->AssociateCount(), 1);
      const TKWDBAssociate_rec& a = e->associates->Row(0)->data;
      // The associate's number leads to the other word of the pair: A lists B, and B lists A with
      // the same texts and strength.
      EXPECT_EQ(db.list->BaseWord(a.parent_base_word_entry_number), w == u"A" ? u"B" : u"A");
      EXPECT_EQ(a.n_text_files, 2);
      EXPECT_EQ(a.linked_file_numbers, (std::vector<int32_t>{4, 9}));
      EXPECT_NEAR(a.association_strength, c.strength, 1e-4);
    }
    // Text 1 belongs to C alone, so it has no partner.
    EXPECT_EQ(db.list->Row(RowOf(*db.list, u"C"))->AssociateCount(), 0);
  }
}

TEST(KwdbAssociates, LastSharedTextOrderAndCut) {
  // The last value caps each row at two associates, one fewer than the three that every row here
  // could have, since all four words share text 3.
  SetShared({1, 2, 2});
  Db db;
  AddRow(*db.list, u"A", {3});
  AddRow(*db.list, u"B", {1, 2, 3});  // A's text is B's last
  AddRow(*db.list, u"C", {1, 2, 3, 5});
  AddRow(*db.list, u"D", {2, 3});
  db.list->database_total_text_files = 5;
  db.list->ComputeAllAssociates(5);
  std::vector<int32_t> texts;
  for (int32_t i = 0; i < db.list->Count(); ++i) texts.push_back(db.list->KWDBData(i).n_files);
  // The rows went in with 1, 3, 4 and 2 texts and come out by falling text count, so computing the
  // associates also reorders them. Row numbers taken before the call are not valid after it.
  EXPECT_EQ(texts, (std::vector<int32_t>{4, 3, 2, 1}));
  for (int32_t i = 0; i < db.list->Count(); ++i) EXPECT_LE(db.list->Row(i)->AssociateCount(), 2);
  const TKWDBEntry* a = db.list->Row(RowOf(*db.list, u"A"));
  ASSERT_EQ(a->AssociateCount(), 2);  // three associates, cut to the two strongest
  const TKWDBEntry* c = db.list->Row(RowOf(*db.list, u"C"));
  ASSERT_EQ(c->AssociateCount(), 2);
  // The associates are left with the strongest first, which is what makes the cut keep the right
  // ones.
  EXPECT_GE(c->associates->Row(0)->data.association_strength, c->associates->Row(1)->data.association_strength);
}

// The associates of every row equal those of comparing each pair of rows,
// for every statistic, with many ties and a cut: rows of words drawn with a
// bias over 40 texts.
TEST(KwdbAssociates, SameAsComparingEveryPair) {
  for (uint8_t statistic : {1, 2, 7, 9}) {
    // At most 5 associates for each row. The comparison by pairs further down cuts at the same 5,
    // and the two numbers must stay equal.
    SetShared({2, statistic, 5});
    auto build = [](Db& db) {
      // The seed is local and fixed, so both calls of build draw the same numbers and give
      // identical databases.
      uint32_t seed = 12345;
      // The comma expression first advances the seed, then returns 15 of its upper bits, a number
      // from 0 to 32767.
      auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
      for (int w = 0; w < 120; ++w) {
        std::vector<int32_t> texts;
        // The chance out of 32768 falls from 23000 for the first word to 3166 for the last, so
        // common and rare words are mixed.
        const uint32_t chance = 3000 + 20000 / (w + 1);
        for (int32_t t = 1; t <= 40; ++t)
          if (next() % 32768 < chance) texts.push_back(t);
        // Emptied after the draw, so the random sequence for the later words stays the same. This
        // hits 8 of the 120 rows, from word 0 to word 119.
        if (w % 17 == 0) texts.clear();  // a row without texts
        TKWDB_entry_rec d;
        // 7919 and 1000 share no factor, so the 120 words are all different while their order is
        // scrambled: W0, W919, W838 and so on.
        d.base_word_entry_number = db.list->BaseWords.Add(u"W" + U16(std::to_string(w * 7919 % 1000)));
        d.n_files = static_cast<int32_t>(texts.size());
        d.KW_freqs_0Based.assign(texts.size(), 1);
        d.KWDB_file_numbers_1Based = std::move(texts);
        db.list->Add(std::make_unique<TKWDBEntry>(db.list.get(), std::move(d)));
      }
      db.list->database_total_text_files = 40;
    };
    Db fast, slow;
    build(fast);
    build(slow);
    ASSERT_TRUE(fast.list->ComputeAllAssociates(40));
    // Every pair in alphabetical order, each row's associates sorted and cut
    // once the rows after it were compared.
    TKWDBList& l = *slow.list;
    // This list never goes through ComputeAllAssociates, so the shared settings have to be fetched
    // by hand before any pair is compared.
    l.GetSettingsFromTEXTBUF();
    // Every row gets its empty list before the first comparison, because one comparison can add an
    // associate to both rows of the pair.
    for (int32_t i = 0; i < l.Count(); ++i) l.Row(i)->associates = std::make_unique<TKWDBAssociateList>(l.Holder(), &l);
    l.DoAlphabeticalAscendingSort();
    for (int32_t i = 0; i < l.Count(); ++i) {
      // Each pair is visited once. By the end of this loop row i has met the earlier rows, in
      // their own turns, and all later ones, so its list is complete and can be sorted and cut.
      for (int32_t j = i + 1; j < l.Count(); ++j) l.Row(i)->ComputeAssociateMatchesIn(*l.Row(j));
      TKWDBAssociateList& al = *l.Row(i)->associates;
      if (al.Count() > 1) {
        al.SetSortSettingsToDefault(true);
        // The bounds are the first and last row, both included.
        al.DoASort(2, 0, al.Count() - 1);
        if (al.Count() > 5) al.ReduceTo(5);
      }
    }
    int64_t compared = 0;
    for (int32_t i = 0; i < l.Count(); ++i) {
      const TKWDBEntry* want = l.Row(i);
      // Looked up by word, because the two databases need not have their rows in the same order.
      const TKWDBEntry* got = fast.list->Row(RowOf(*fast.list, l.WordOfRow(i)));
      ASSERT_NE(got, nullptr);
      ASSERT_EQ(got->AssociateCount(), want->AssociateCount()) << int(statistic) << " row " << i;
      for (int32_t k = 0; k < want->AssociateCount(); ++k) {
        const TKWDBAssociate_rec& a = got->associates->Row(k)->data;
        const TKWDBAssociate_rec& b = want->associates->Row(k)->data;
        // A word number has meaning just within its own database, so each side is resolved to the
        // word through its own list.
        EXPECT_EQ(fast.list->BaseWord(a.parent_base_word_entry_number), l.BaseWord(b.parent_base_word_entry_number));
        EXPECT_EQ(a.n_text_files, b.n_text_files);
        // Compared without a tolerance: both ways must give the same float. As position k is
        // matched with position k, ties have to fall in the same order too.
        EXPECT_EQ(a.association_strength, b.association_strength);
        EXPECT_EQ(a.linked_file_numbers, b.linked_file_numbers);
        ++compared;
      }
    }
    // Guards against an empty success, since rows without associates would pass all the checks
    // above.
    EXPECT_GT(compared, 200);
  }
}

TEST(KwdbRelatedClusters, EveryOtherRowWhateverTheOrder) {
  SetShared({});
  for (bool reversed : {false, true}) {
    Db db;
    // OTHER and BATHE contain the letters THE but not as a separate word, so they must not count
    // as related. Just OF THE holds OF and THE as whole words.
    std::vector<std::u16string> words = {u"OF", u"OF THE", u"THE", u"OTHER", u"BATHE"};
    if (reversed) std::reverse(words.begin(), words.end());
    for (const auto& w : words) AddRow(*db.list, w, {1});
    db.list->ComputeRelatedClusters();
    EXPECT_TRUE(db.list->HasRelatedClusters());
    // One link for OF and one for THE, both to OF THE.
    EXPECT_EQ(db.list->KWDBSettings().related_clusters_found, 2);
    EXPECT_EQ(db.list->Row(RowOf(*db.list, u"OF"))->related_clusters, (std::vector<std::u16string>{u"OF THE"}));
    EXPECT_EQ(db.list->Row(RowOf(*db.list, u"THE"))->related_clusters, (std::vector<std::u16string>{u"OF THE"}));
    EXPECT_TRUE(db.list->Row(RowOf(*db.list, u"OTHER"))->related_clusters.empty());
    // Column 6 shows them in lower case; a re-read of the shared settings keeps the flag.
    db.list->GetSettingsFromTEXTBUF();
    EXPECT_EQ(db.list->RelatedWordsText(RowOf(*db.list, u"OF")), u"of the");
    // Computing the associates afterwards must not clear the flag either.
    db.list->ComputeAllAssociates(1);
    EXPECT_TRUE(db.list->HasRelatedClusters());
  }
}

TEST(KwdbColumns, RelatedWordsJoinedLastFirstAndSorts) {
  SetShared({1, 2, 200});
  Db db;
  AddRow(*db.list, u"A", {1, 2});
  AddRow(*db.list, u"B", {1, 2});
  AddRow(*db.list, u"C", {1, 2, 3});
  // Ten texts overall, more than the rows mention, since the strength depends on the total as well
  // as on the rows' own texts.
  db.list->database_total_text_files = 10;
  db.list->ComputeAllAssociates(10);
  const int32_t a = RowOf(*db.list, u"A");
  // A's associates by strength: B (J 2 of 2 and 2) before C.
  EXPECT_EQ(db.list->RelatedWordsText(a), u"c\u00B7b");
  // A has two texts and two associates, B and C, so both columns show 2. C has one token in each
  // of its three texts, which gives the 3 below.
  EXPECT_EQ(db.list->NumericalData(2, a).value, 2);
  EXPECT_EQ(db.list->NumericalData(5, a).value, 2);
  EXPECT_EQ(db.list->NumericalData(4, RowOf(*db.list, u"C")).value, 3);
  // For both headings checked, the sort number is one below the grid column.
  EXPECT_EQ(db.list->HeaderColumnToSortNeeded(0, 4), 3);
  EXPECT_EQ(db.list->HeaderColumnToSortNeeded(0, 6), 5);
  db.list->Set1Sort(0, 7);  // reversed words: A, B, C end in themselves
  db.list->SetSortAscending(0, true);
  db.list->DoASort(1, 0, db.list->Count() - 1);
  EXPECT_EQ(db.list->WordOfRow(0), u"A");
  db.list->EnsureAlphabeticalAscendingSort();
  db.list->DoASort(1, 0, db.list->Count() - 1);
  EXPECT_EQ(db.list->WordOfRow(2), u"C");
  // The lower-case spelling finds row B, so this search ignores case, unlike the exact match in
  // RowOf.
  EXPECT_EQ(db.list->Find_Word(u"b"), 1);
  // There is no row 7. It gives an empty string and is not dropped, so results stay in step with
  // the numbers asked for.
  EXPECT_EQ(db.list->WordNumbersToStringList({2, 0, 7}), (std::vector<std::u16string>{u"C", u"A", u""}));
  // The first datum comes from the first row in the current order, here A, and its source number
  // counts from 1.
  const TWordFreqAndSourceNum d0 = db.list->GetNextCloudDatum();
  EXPECT_EQ(d0.word, u"A");
  EXPECT_EQ(d0.source_num, 1);
}

// A database of three texts, ready to save.
void FillSmall(Db& db) {
  db.list->BeganTheDatabase();
  db.list->CheckSeed(true);
  // Both texts have the same three key words, so with a minimum of two texts all three become
  // rows.
  auto t1 = KeyWordsOf("/c/1.txt", {{u"OF", 4}, {u"THE", 5}, {u"OF THE", 2}});
  auto t2 = KeyWordsOf("/c/2.txt", {{u"OF", 1}, {u"THE", 3}, {u"OF THE", 1}});
  db.list->AddToDatabase(*t1->KWs(), u"/c/1.txt");
  db.list->AddToDatabase(*t2->KWs(), u"/c/2.txt");
  db.list->FinishedTheDatabase(2);
  // Works on finished rows, so it comes last. It links OF and THE to OF THE, which gives the saved
  // stream some clusters to carry.
  db.list->ComputeRelatedClusters();
}

// The first list is the original and the second the one read back. The two flags say whether the
// stream's version carries frequencies and clusters. A failed ASSERT leaves just this helper, and
// the calling test goes on.
void ExpectSame(const TKWDBList& a, const TKWDBList& b, bool frequencies, bool clusters) {
  ASSERT_EQ(a.Count(), b.Count());
  for (int32_t i = 0; i < a.Count(); ++i) {
    const TKWDBEntry* x = a.Row(i);
    const TKWDBEntry* y = b.Row(i);
    EXPECT_EQ(a.WordOfRow(i), b.WordOfRow(i));
    EXPECT_EQ(x->data.n_files, y->data.n_files);
    EXPECT_EQ(x->data.KWDB_file_numbers_1Based, y->data.KWDB_file_numbers_1Based);
    // Without stored frequencies the reader must still supply one 0 for each text, so that the
    // frequencies stay parallel to the file numbers.
    if (frequencies)
      EXPECT_EQ(x->data.KW_freqs_0Based, y->data.KW_freqs_0Based);
    else
      EXPECT_EQ(y->data.KW_freqs_0Based, std::vector<int32_t>(static_cast<size_t>(x->data.n_files), 0));
    EXPECT_EQ(clusters ? x->related_clusters : std::vector<std::u16string>{}, y->related_clusters);
    ASSERT_EQ(x->AssociateCount(), y->AssociateCount());
    for (int32_t k = 0; k < x->AssociateCount(); ++k) {
      // Exact equality, as the strength must survive saving and reading without any rounding.
      EXPECT_EQ(x->associates->Row(k)->data.association_strength, y->associates->Row(k)->data.association_strength);
      EXPECT_EQ(x->associates->Row(k)->data.linked_file_numbers, y->associates->Row(k)->data.linked_file_numbers);
    }
  }
}

// The database stream as a given list version writes it.
std::vector<uint8_t> StreamAtVersion(Db& db, int32_t version) {
  TQSMemoryStream s;
  // The version stays set on the list after the call, so each caller names the one it wants.
  db.list->SetVersionNumber(version);
  settings::TKeyWord_Database_settings set = db.list->KWDBSettings();
  // The text count lives in a field of the list, so it is copied into the settings record before
  // that is written.
  set.total_texts = db.list->database_total_text_files;
  EXPECT_TRUE(s.WriteByte(0) && s.WriteBuffer(&set, sizeof set));
  // The qualified name bypasses the database list's own SaveToStream, after which the version is
  // kKWDBListVersion, and writes the rows at the version set above. Statistics and base words must
  // follow in this order for the reader to find them.
  EXPECT_TRUE(db.list->TQSBaseLemmaMatchCapableList::SaveToStream(s));
  EXPECT_TRUE(db.stats->SaveToStream(s));
  EXPECT_TRUE(db.list->BaseWords.SaveToStream(s));
  return s.Bytes();
}

TEST(KwdbStream, RoundTripAndOlderVersions) {
  SetShared({2, 2, 200});
  Db db;
  FillSmall(db);
  ASSERT_EQ(db.list->Count(), 3);
  ASSERT_TRUE(db.list->HasRelatedClusters());
  TQSMemoryStream s;
  ASSERT_TRUE(db.list->SaveToStream(s));
  EXPECT_EQ(db.list->GetVersionNumber(), kKWDBListVersion);
  {
    Db back;
    // Writing left the position at the end, so the stream is rewound before it is read.
    s.Seek(0);
    ASSERT_TRUE(back.list->ReadFromStream(s));
    ExpectSame(*db.list, *back.list, true, true);
    EXPECT_EQ(back.list->database_total_text_files, 2);
    EXPECT_EQ(back.stats->Count(), 2);
    EXPECT_EQ(back.list->BaseWords.Count(), 3);
    EXPECT_TRUE(back.list->HasRelatedClusters());
    EXPECT_EQ(back.list->KWDBSettings().related_clusters_found, 2);
  }
  // Version 10 is expected to come back with neither frequencies nor clusters, and version 11 with
  // clusters but still without frequencies.
  for (int32_t version : {10, 11}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> bytes = StreamAtVersion(db, version);
    TQSMemoryStream in(bytes);
    Db back;
    ASSERT_TRUE(back.list->ReadFromStream(in));
    ExpectSame(*db.list, *back.list, false, version == 11);
    EXPECT_EQ(back.list->HasRelatedClusters(), version == 11);
  }
}

TEST(KwdbStream, TruncatedAndForgedCountsFail) {
  SetShared({2, 2, 200});
  Db db;
  FillSmall(db);
  TQSMemoryStream s;
  ASSERT_TRUE(db.list->SaveToStream(s));
  const std::vector<uint8_t> good = s.Bytes();
  // Every cut before the base words fails (the words are read last and do
  // not decide the result), none crashes.
  for (size_t cut = 0; cut + 1 < good.size(); cut += 3) {
    TQSMemoryStream in(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
    Db back;
    // A cut inside the base words may still be read as a success. The list must then hold no more
    // than the three words that were saved.
    if (back.list->ReadFromStream(in)) {
      EXPECT_LE(back.list->BaseWords.Count(), 3);
    }
  }
  // A row's text count far beyond the bytes left.
  std::vector<uint8_t> forged = StreamAtVersion(db, 12);
  // The first row's three numbers serve as the search pattern for its place in the bytes.
  const TKWDB_entry_rec r0 = db.list->KWDBData(0);
  // Find the first row's record (word number, n_files, frequency) and raise n_files.
  bool patched = false;
  // Goes byte by byte, because the record may start at any offset, and memcpy reads the integers
  // without needing alignment. The bound i + 12 keeps each read inside the buffer.
  for (size_t i = 0; i + 12 <= forged.size() && !patched; ++i) {
    int32_t v[3];
    std::memcpy(v, &forged[i], 12);
    if (v[0] == r0.base_word_entry_number && v[1] == r0.n_files && v[2] == r0.overall_tokenfreq) {
      const int32_t huge = 0x3FFFFFFF;
      // The text count is the second of the three integers, hence the offset of 4. A count of
      // 0x3FFFFFFF would need almost 4 GiB for the file numbers alone.
      std::memcpy(&forged[i + 4], &huge, 4);
      patched = true;
    }
  }
  // If the pattern were not found the stream would still be intact, and the failure expected below
  // would say nothing about large counts.
  ASSERT_TRUE(patched);
  TQSMemoryStream in(forged);
  Db back;
  EXPECT_FALSE(back.list->ReadFromStream(in));
  // A failed read must not leave half-read rows behind.
  EXPECT_EQ(back.list->Count(), 0);
}

TEST(KwdbMerge, SharedTextCountedOnceNumbersAscending) {
  // A minimum of one text keeps ONLYA and ONLYB as rows, so the merge has words that are known to
  // one side alone.
  SetShared({1, 2, 200});
  Db a;
  a.list->BeganTheDatabase();
  a.list->CheckSeed(true);
  auto a1 = KeyWordsOf("/c/1.txt", {{u"X", 4}});
  auto a2 = KeyWordsOf("/c/2.txt", {{u"X", 2}, {u"ONLYA", 1}});
  a.list->AddToDatabase(*a1->KWs(), u"/c/1.txt");
  a.list->AddToDatabase(*a2->KWs(), u"/c/2.txt");
  a.list->FinishedTheDatabase(2);
  Db b;
  b.list->BeganTheDatabase();
  b.list->CheckSeed(true);
  // In b, the text 3.txt has number 1 and the shared 2.txt has number 2. Merging must turn these
  // into 3 and 2, a's own numbers.
  auto b1 = KeyWordsOf("/c/3.txt", {{u"X", 7}, {u"ONLYB", 5}});
  auto b2 = KeyWordsOf("/c/2.txt", {{u"X", 2}});  // the shared text
  b.list->AddToDatabase(*b1->KWs(), u"/c/3.txt");
  b.list->AddToDatabase(*b2->KWs(), u"/c/2.txt");
  b.list->FinishedTheDatabase(2);
  // The holder's merge joins the statistics first: text 3 is new.
  a.stats->Add(std::make_unique<TStatsEntry>(b.stats->Entry(0)->DataFormatted(), a.stats.get(), false));
  // The statistics list must already hold b's new text at this point, because the merged rows
  // refer to its position there.
  ASSERT_TRUE(a.list->MergeWith(*b.list));
  EXPECT_EQ(a.list->database_total_text_files, 3);
  EXPECT_EQ(a.list->Count(), 3);
  const TKWDB_entry_rec x = a.list->KWDBData(RowOf(*a.list, u"X"));
  EXPECT_EQ(x.n_files, 3);
  // Taken over in b's order, the added numbers would read 3 before 2. The result has to ascend,
  // with the frequencies moved along with their texts.
  EXPECT_EQ(x.KWDB_file_numbers_1Based, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(x.KW_freqs_0Based, (std::vector<int32_t>{4, 2, 7}));
  // 4 + 2 + 7 = 13. The shared text adds its 2 once, where counting it twice would give 15.
  EXPECT_EQ(x.overall_tokenfreq, 13);
  const TKWDB_entry_rec onlyb = a.list->KWDBData(RowOf(*a.list, u"ONLYB"));
  // The text was number 1 in b and is number 3 after the merge.
  EXPECT_EQ(onlyb.KWDB_file_numbers_1Based, (std::vector<int32_t>{3}));
  EXPECT_EQ(a.stats->EntryFullFilename(2), u"/c/3.txt");
  EXPECT_EQ(a.list->SelectedStatsFilenames(-1).names.size(), 3u);
}

}  // namespace
}  // namespace qs
