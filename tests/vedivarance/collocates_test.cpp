// Collocates of a vedivarance: the counts by position, the minimums, the
// search-word rows, numbers, lemma joining, the columns and sort keys, the
// word cloud and the row and list streams with their older versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "engine/StreamForms.h"
#include "lemmatix.h"
#include "search_rig.h"
#include "tests/support/shared_block_environment.h"
#include "tests/vedivarance/fuzz/collocates_fuzz_entry.h"
#include "vedivarance/Collocates.h"

namespace qs::test {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SharedBlockEnvironment("co"));

constexpr const char* kFixture = "the black cat sat on the mat. And the black cat ate";

class Collocates : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    CountEveryCollocate();
    Conc([](auto& s) {
      s.CollocatesCaseSensitive = 0;
      s.StopListWanted = 0;
    });
  }
  TCollocateList& Colls() { return CollocateListOf(*holder); }
  bool Compute() { return ComputeCollocateList(*holder); }
  // The last row of word w (-1: none).
  int32_t LastRowOf(const std::u16string& w) {
    int32_t row = -1;
    for (int32_t r = 0; r < Colls().Count(); ++r)
      if (Colls().CollocateData(r).wd == w) row = r;
    return row;
  }
  // Rows by word (the first row of each word).
  std::map<std::u16string, TCollocateEntryRec32> Rows() {
    std::map<std::u16string, TCollocateEntryRec32> out;
    for (int32_t r = 0; r < Colls().Count(); ++r) out.emplace(Colls().CollocateData(r).wd, Colls().CollocateData(r));
    return out;
  }
  static std::vector<int32_t> F(std::initializer_list<int32_t> l) { return l; }
};

TEST_F(Collocates, FixtureRowsByPosition) {
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  ASSERT_TRUE(Compute());
  TCollocateList& l = Colls();
  EXPECT_EQ(l.CollocateSettings.setting_of_spans, (TSpanPositions{45, 55}));
  ASSERT_EQ(l.Count(), 8);
  EXPECT_EQ(l.CollocateData(0).wd, u"THE");  // total, descending
  auto rows = Rows();
  //                         L5 L4 L3 L2 L1 node R1 R2 R3 R4 R5
  EXPECT_EQ(rows[u"THE"].freqs, F({1, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(rows[u"BLACK"].freqs, F({0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rows[u"CAT"].freqs, F({0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rows[u"MAT"].freqs, F({0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(rows[u"AND"].freqs, F({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(rows[u"SAT"].freqs, F({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(rows[u"ATE"].freqs, F({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(rows[u"ON"].freqs, F({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  struct T { const char16_t* w; int total, left, right, most; };
  for (const T& t : {T{u"THE", 4, 3, 1, 2}, T{u"BLACK", 2, 2, 0, 2}, T{u"CAT", 2, 0, 0, 2}, T{u"MAT", 2, 1, 1, 1},
                     T{u"AND", 2, 1, 1, 1}, T{u"SAT", 1, 0, 1, 1}, T{u"ON", 1, 0, 1, 1}}) {
    SCOPED_TRACE(rt::Utf16ToUtf8(t.w));
    const TCollocateEntryRec32& d = rows[t.w];
    EXPECT_EQ(d.total, t.total);
    EXPECT_EQ(d.total_left, t.left);
    EXPECT_EQ(d.total_right, t.right);
    EXPECT_EQ(d.most_frequent, t.most);
    EXPECT_EQ(d.n_texts, 1);
    EXPECT_EQ(d.sw_number, 0);
    // total = left + right + the node's count
    EXPECT_EQ(d.total, d.total_left + d.total_right + d.freqs[5]);
  }
  // Columns: row number, totals, a position column and the ones outside.
  const int32_t first_pos = TCollocateList::StandardHeadingCount();
  EXPECT_EQ(first_pos, 19);
  EXPECT_EQ(l.NumericalData(0, 0).value, 1.0f);
  EXPECT_EQ(l.NumericalData(kColTotal, 0).value, 4.0f);
  EXPECT_EQ(l.NumericalData(kColLeft, 0).value, 3.0f);
  EXPECT_EQ(l.NumericalData(kColRight, 0).value, 1.0f);
  EXPECT_EQ(l.NumericalData(kColTexts, 0).value, 1.0f);
  EXPECT_EQ(l.NumericalData(first_pos + 3, 0).value, 2.0f);  // L2
  EXPECT_TRUE(l.CollocateSettings.current_most_frequent);
  EXPECT_EQ(l.NumericalData(first_pos + 1, 0).value, kEmptyPositionValue);
  EXPECT_EQ(l.ColToSpan(first_pos + 3, 0, true), 48);
  EXPECT_EQ(l.ColToSpan(kColWord, 0, true), kNoSpanPosition);
  EXPECT_EQ(l.ColToSpan(first_pos + 3, 0, false), kNoSpanPosition);
  // The search-word column is hidden with one search word.
  const TGridHeading* sw = l.GridHeadings().Get(l.GridHeadings().GridColumnOf(kColSearchWord));
  ASSERT_NE(sw, nullptr);
  EXPECT_FALSE(sw->visible);
}

// The stop list wanted for the vedivarances is loaded and applied by every
// collocate computation, also of a holder made before it was loaded (the
// first vedivarance of a process).
TEST_F(Collocates, TheStopListAppliesAlsoToAHolderMadeBeforeItWasLoaded) {
  const fs::path stops = Text("stops.txt", "the\nmat\n");
  SetLemmaMatchStopFilename(1, 2, rt::Utf8ToUtf16(stops.string()).c_str());
  SetLemmaMatchStopWanted(1, 2, 1);
  rt::SetListLoaded(2, false);
  NewHolder(false);
  // The run makes the collocates first of its derived lists.
  const bool ran = Run({Text("t.txt", kFixture)}, u"cat");
  ClearOne(1, 2);
  rt::SetListLoaded(2, false);
  SetLemmaMatchStopWanted(1, 2, 0);
  ASSERT_TRUE(ran);
  const auto rows = Rows();
  EXPECT_EQ(rows.size(), 6u);
  EXPECT_FALSE(rows.count(u"THE"));
  EXPECT_FALSE(rows.count(u"MAT"));
  EXPECT_TRUE(rows.count(u"BLACK"));
}

TEST_F(Collocates, StopAtSentenceEnd) {
  MarkSentenceEnds();
  Conc([](auto& s) { s.CollocatesStopAt = 2; });
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  ASSERT_TRUE(Compute());
  auto rows = Rows();
  EXPECT_EQ(rows[u"THE"].total, 3);
  EXPECT_EQ(rows[u"THE"].freqs[0], 0);  // no L5
  EXPECT_EQ(rows[u"MAT"].total, 1);
  EXPECT_EQ(rows[u"MAT"].freqs[9], 1);  // R4
  EXPECT_EQ(rows[u"AND"].total, 1);
  EXPECT_EQ(rows[u"AND"].freqs[2], 1);  // L3
}

// Rows of equal totals stand in the order of their words' code units: words
// alike in their first four units or more, a word that ends where another
// goes on, and units above the surrogate start.
TEST_F(Collocates, EqualTotalsInCodeUnitOrder) {
  ASSERT_TRUE(Run({Text("t.txt", "abcdf abcde abcd abd abc cat ab \xF0\x90\x90\xA8x \xEF\xAC\x81ne abcdea zz")}, u"cat"));
  ASSERT_TRUE(Compute());
  std::vector<std::u16string> words;
  for (int32_t r = 0; r < Colls().Count(); ++r) {
    ASSERT_EQ(Colls().CollocateData(r).total, 1);
    words.push_back(Colls().CollocateData(r).wd);
  }
  ASSERT_EQ(words.size(), 11u);
  std::vector<std::u16string> ordered = words;
  std::sort(ordered.begin(), ordered.end());
  EXPECT_EQ(words, ordered);
}

TEST_F(Collocates, MinimumsAndEmptyVedivarance) {
  Conc([](auto& s) { s.CollocMinFreq = 2; s.CollocMinLength = 4; });
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  ASSERT_TRUE(Compute());
  auto rows = Rows();
  EXPECT_EQ(rows.size(), 1u);  // BLACK only: THE, CAT, MAT, AND are too short
  EXPECT_TRUE(rows.count(u"BLACK"));
  // No lines: false and the list is untouched.
  holder->VedivaranceList().Clear();
  EXPECT_FALSE(Compute());
  EXPECT_EQ(Colls().Count(), 1);
}

TEST_F(Collocates, SearchWordsMergedOrNotAndNumbers) {
  ASSERT_TRUE(Run({Text("t.txt", "big cat x. big dog y")}, u"cat/dog"));
  ASSERT_TRUE(Compute());
  std::vector<int32_t> big_sw;
  for (int32_t r = 0; r < Colls().Count(); ++r)
    if (Colls().CollocateData(r).wd == u"BIG") big_sw.push_back(Colls().CollocateData(r).sw_number);
  std::sort(big_sw.begin(), big_sw.end());
  EXPECT_EQ(big_sw, (std::vector<int32_t>{0, 1}));
  const TGridHeading* sw = Colls().GridHeadings().Get(Colls().GridHeadings().GridColumnOf(kColSearchWord));
  EXPECT_TRUE(sw->visible);

  Conc([](auto& s) { s.MergeSWSForCollocs = 1; });
  holder.reset();
  ASSERT_TRUE(Run({Text("t.txt", "big cat x. big dog y")}, u"cat/dog"));
  ASSERT_TRUE(Compute());
  auto rows = Rows();
  EXPECT_EQ(rows[u"BIG"].sw_number, kSwMerged);
  EXPECT_EQ(rows[u"BIG"].total, 4);  // twice in each line
  int32_t row = LastRowOf(u"BIG");
  int32_t rr = row;
  const int32_t grid_col = Colls().GridHeadings().GridColumnOf(kColSearchWord);
  Colls().GridHeadings().Get(grid_col)->visible = true;
  EXPECT_EQ(Colls().DrawgridDataRec(grid_col, rr, 4).text, u"(cat/dog)");

  // Numbers excluded: words with digits count as one row "#".
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  ts.numbers_included = 0;
  SetTextSettings(&ts);
  holder.reset();
  ASSERT_TRUE(Run({Text("t.txt", "3 cat 4x")}, u"cat"));
  ASSERT_TRUE(Compute());
  rows = Rows();
  ASSERT_TRUE(rows.count(u"#"));
  EXPECT_EQ(rows[u"#"].total, 2);
  EXPECT_FALSE(rows.count(u"3"));
}

TEST_F(Collocates, TextsCountedOncePerText) {
  ASSERT_TRUE(Run({Text("a.txt", "red cat red cat"), Text("b.txt", "red cat")}, u"cat"));
  ASSERT_TRUE(Compute());
  EXPECT_EQ(Rows()[u"RED"].n_texts, 2);
  // Lines of the two texts in turn (a, b, a by the word after the node).
  holder.reset();
  ASSERT_TRUE(Run({Text("a.txt", "red cat zed. red cat apple"), Text("b.txt", "red cat mid")}, u"cat"));
  TVedivaranceList& lines = holder->VedivaranceList();
  lines.Set1Sort(0, 6);
  lines.SetSortAscending(0, true);
  lines.SetSortLevelsInUse(1);
  lines.DoASort(-1, 0, lines.Count() - 1);
  std::vector<int32_t> texts;
  for (int32_t r = 0; r < lines.Count(); ++r) texts.push_back(lines.HitlinerData(r)->base.filename_num_original);
  ASSERT_EQ(texts.size(), 3u);
  ASSERT_TRUE(texts[0] == texts[2] && texts[0] != texts[1]);
  ASSERT_TRUE(Compute());
  EXPECT_EQ(Rows()[u"RED"].n_texts, 2);
  EXPECT_EQ(Rows()[u"RED"].total, 5);  // four in a (L1, R2; L1, L4), one in b
}

TEST_F(Collocates, SortKeysAndHeaderColumns) {
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  ASSERT_TRUE(Compute());
  TCollocateList& l = Colls();
  const int32_t first_pos = TCollocateList::StandardHeadingCount();
  EXPECT_EQ(l.HeaderColumnToSortNeeded(0, kColWord), 0);
  EXPECT_EQ(l.HeaderColumnToSortNeeded(0, kColSearchWord), 2);
  EXPECT_EQ(l.HeaderColumnToSortNeeded(0, kColRight), kColRight);
  EXPECT_EQ(l.HeaderColumnToSortNeeded(0, first_pos + 6), 19);  // R1
  EXPECT_EQ(l.CollocateSettings.Current_CollocFreqnum, 6);
  // R1 descending: SAT and ATE (1 each) first.
  l.Set1Sort(0, 19);
  l.SetSortAscending(0, false);
  l.Set1Sort(1, 0);
  l.SetSortLevelsInUse(2);
  l.CompleteResort(0x0409, -1);
  EXPECT_EQ(l.CollocateData(0).wd, u"ATE");
  EXPECT_EQ(l.CollocateData(1).wd, u"SAT");
  // An index outside every row's counts leaves the order to the next level.
  l.CollocateSettings.Current_CollocFreqnum = 40;
  l.SetSortAscending(0, true);
  l.CompleteResort(0x0409, -1);
  EXPECT_EQ(l.CollocateData(0).wd, u"AND");
  // Alphabetical default.
  l.SetSortSettingsToDefault(true);
  l.CompleteResort(0x0409, -1);
  EXPECT_EQ(l.CollocateData(7).wd, u"THE");
}

TEST_F(Collocates, LemmaJoiningAndCloud) {
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  ASSERT_TRUE(Compute());
  TCollocateList& l = Colls();
  EXPECT_FALSE(l.CloudDataNeedsSorting());
  l.HandleACollocateLemma(u"sat", u"the");
  l.HandleACollocateLemma(u"on", u"the");
  l.DoPostJoinOrUnjoiningOperation();
  const std::vector<std::u16string> lemmas = l.LemmaListFromThisList();
  ASSERT_EQ(lemmas.size(), 1u);
  EXPECT_EQ(lemmas[0], u"THE -> SAT,ON");
  int32_t the = LastRowOf(u"THE");
  const TCollocateEntryRec32 d = l.CollocateData(the);
  EXPECT_EQ(d.lemma_total, 6);
  EXPECT_EQ(d.lemma_n_texts, 1);
  EXPECT_EQ(d.lemma_freqs[6], 1);  // SAT's R1
  EXPECT_EQ(d.lemma_most_frequent, 2);
  EXPECT_EQ(l.LemmaFrequencies(kColTotal, the), 6.0f);
  EXPECT_TRUE(l.LemmasJoined());

  // Cloud: each row sized by its own value in a column outside 3-13 and
  // 16-18 (BLACK's L1 is 2, where THE, row 0, has none).
  int32_t black = LastRowOf(u"BLACK");
  ASSERT_GT(black, 0);
  l.cloud_column = TCollocateList::StandardHeadingCount() + 4;
  l.cloud_cursor = black;
  const TWordFreqAndSourceNum c = l.GetNextCloudDatum();
  EXPECT_EQ(c.source_num, black + 1);
  EXPECT_EQ(c.word, u"BLACK");
  EXPECT_EQ(c.freq, 2);
  l.cloud_column = kColTotal;
  l.cloud_cursor = l.Count();
  const TWordFreqAndSourceNum end = l.GetNextCloudDatum();
  EXPECT_EQ(end.source_num, 0);
  EXPECT_EQ(l.cloud_cursor, -98);
}

TEST_F(Collocates, LemmaOfTheLargestTextCount) {
  ASSERT_TRUE(Run({Text("a.txt", "big cat"), Text("b.txt", "small cat. big cat")}, u"cat"));
  ASSERT_TRUE(Compute());
  TCollocateList& l = Colls();
  l.HandleACollocateLemma(u"big", u"small");
  l.DoPostJoinOrUnjoiningOperation();
  EXPECT_EQ(l.LemmaListFromThisList(), (std::vector<std::u16string>{u"SMALL -> BIG"}));
  const TCollocateEntryRec32 small = Rows()[u"SMALL"];
  // SMALL: L1 and L3 in b; BIG: L1 in a, R1 and L1 in b.
  EXPECT_EQ(small.lemma_total, 5);       // 2 + 3
  EXPECT_EQ(small.lemma_total_left, 4);  // 2 + 2
  EXPECT_EQ(small.lemma_total_right, 1);
  EXPECT_EQ(small.n_texts, 1);
  EXPECT_EQ(small.lemma_n_texts, 2);  // BIG's two texts: the largest, not the sum
}

// With a lemma list in use: a variant found as the search word is a row
// whatever the minimums, with no search word shown; search words are not
// merged for it.
class CollocateLemmas : public Collocates {
 protected:
  void SetUp() override {
    Collocates::SetUp();
    const fs::path lemmas = Text("lemmas.txt", "CAT -> CATS\n");
    ASSERT_NE(LoadedOne(1, rt::Utf8ToUtf16(lemmas.string()).c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0x0409,
                        TCaseSensitivity{}, 0),
              0);
    rt::SetListLoaded(0, true);
  }
  void TearDown() override {
    ClearOne(1, 0);
    rt::SetListLoaded(0, false);
    Collocates::TearDown();
  }
};

TEST_F(CollocateLemmas, VariantAtTheNodeAndMergedSearchWords) {
  Conc([](auto& s) { s.CollocMinFreq = 2; });
  ASSERT_TRUE(Run({Text("t.txt", "the black cats sat")}, u"cats"));
  holder->Using_Lemmalist = true;
  ASSERT_TRUE(Compute());
  ASSERT_EQ(Colls().Count(), 1);
  const TCollocateEntryRec32 d = Colls().CollocateData(0);
  EXPECT_EQ(d.wd, u"CATS");
  EXPECT_EQ(d.sw_number, kSwLemmaAtNode);
  EXPECT_EQ(d.total, 1);
  EXPECT_EQ(d.is_lemmatised, 1);
  const int32_t grid_col = Colls().GridHeadings().GridColumnOf(kColSearchWord);
  Colls().GridHeadings().Get(grid_col)->visible = true;
  int32_t row = 0;
  EXPECT_EQ(Colls().DrawgridDataRec(grid_col, row, 4).text, u"");

  // Two search words sharing a collocate: a row each (a lemma list does not
  // merge search words); merged only when asked.
  Conc([](auto& s) { s.CollocMinFreq = 1; });
  holder.reset();
  ASSERT_TRUE(Run({Text("t.txt", "big cat x. big dog y")}, u"cat/dog"));
  holder->Using_Lemmalist = true;
  ASSERT_TRUE(Compute());
  const auto big_rows = [&] {
    std::vector<int32_t> big;
    for (int32_t r = 0; r < Colls().Count(); ++r)
      if (Colls().CollocateData(r).wd == u"BIG") big.push_back(Colls().CollocateData(r).sw_number);
    std::sort(big.begin(), big.end());
    return big;
  };
  EXPECT_EQ(big_rows(), (std::vector<int32_t>{0, 1}));
  holder->fSettings.MergeSWSForCollocs = 1;
  ASSERT_TRUE(Compute());
  EXPECT_EQ(big_rows(), (std::vector<int32_t>{kSwMerged}));
}

// Each search word keeps its rows and their counts, joined within it only.
TEST_F(CollocateLemmas, ALemmaListJoinsWithinOneSearchWordAndLosesNoRow) {
  // (search word number, word) -> total of every collocate row.
  const auto totals = [&] {
    std::map<std::tuple<int32_t, std::u16string>, int32_t> out;
    for (int32_t r = 0; r < Colls().Count(); ++r)
      out[{Colls().CollocateData(r).sw_number, Colls().CollocateData(r).wd}] += Colls().CollocateData(r).total;
    return out;
  };
  const std::string text =
      "the river ran past the mill. the rivers met near the harbour. "
      "the harbour was quiet that day. the river bend lay beyond the harbour.\n";
  const fs::path t = Text("t.txt", text);
  // Without a lemma list: the rows of each search word.
  ClearOne(1, 0);
  ASSERT_TRUE(Run({t}, u"river/harbour"));
  const auto plain = totals();
  ASSERT_FALSE(plain.empty());
  const int32_t the_river = plain.at({0, u"THE"});
  const int32_t the_harbour = plain.at({1, u"THE"});
  ASSERT_GT(the_river, 0);
  ASSERT_GT(the_harbour, 0);

  for (const char* lemmas : {"river -> rivers\n", "mill -> mills\n"}) {
    SCOPED_TRACE(lemmas);
    Text("lemmas.txt", lemmas);
    ASSERT_NE(LoadedOne(1, rt::Utf8ToUtf16((dir / "lemmas.txt").string()).c_str(), 0, nullptr, nullptr, nullptr,
                        nullptr, 0x0409, 0, 0),
              0);
    holder = std::make_unique<T_WholeHitlinerHolder>(nullptr, nullptr, nullptr, lt_vedivarance, false, true, tags.get(),
                                                     nullptr);
    ASSERT_TRUE(Run({t}, u"river/harbour"));
    const auto rows = totals();
    // Each search word keeps its own rows, with the counts it had.
    EXPECT_EQ(rows.count({1, u"THE"}) ? rows.at({1, u"THE"}) : -1, the_harbour);
    EXPECT_EQ(rows.count({0, u"THE"}) ? rows.at({0, u"THE"}) : -1, the_river);
    // No count is lost: each search word's rows add up as before (a
    // variant's row may now stand under its headword).
    std::map<int32_t, int32_t> before, after;
    for (const auto& [key, total] : plain) before[std::get<0>(key)] += total;
    for (const auto& [key, total] : rows) after[std::get<0>(key)] += total;
    EXPECT_EQ(after, before);
  }
}

// ---- streams ----

std::string Hex(const std::vector<uint8_t>& b, size_t from, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = from; i < from + n && i < b.size(); ++i) {
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

TEST_F(Collocates, EntryStreamLayout) {
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  ASSERT_TRUE(Compute());
  TCollocateList& l = Colls();
  int32_t black = LastRowOf(u"BLACK");
  TQSMemoryStream s;
  ASSERT_TRUE(l.Entry(black)->SaveToStream(s));
  const auto& b = s.Bytes();
  EXPECT_EQ(Hex(b, 0, 28), "00000000020000000200000002000000000000000100000000000000");
  // 248 bytes of record, three words, the search word, then the counts.
  size_t p = 248;
  const bool wide = holder->Unicode();
  for (const std::u16string& w : {std::u16string(u"BLACK"), std::u16string(), std::u16string()}) {
    int32_t n;
    std::memcpy(&n, &b[p], 4);
    EXPECT_EQ(n, static_cast<int32_t>(w.size()));
    p += 4 + w.size() * (wide ? 2 : 1);
  }
  int32_t sw_len;
  std::memcpy(&sw_len, &b[p], 4);
  p += 4 + static_cast<size_t>(sw_len) * 2;
  EXPECT_EQ(Hex(b, p, 4), "0B000000");
  EXPECT_EQ(Hex(b, p + 4 + 4 * 4, 4), "02000000");  // the fifth count
  EXPECT_EQ(Hex(b, p + 48, 4), "00000000");         // no lemma counts
  EXPECT_EQ(b.size(), p + 52);
}

// A cell showing a percentage carries the colour of its rounded value; a
// count carries none, nor does any cell when percentages are not coloured.
TEST_F(Collocates, PercentageCellsCarryTheirColour) {
  const int32_t bands[4] = {0x000011, 0x002200, 0x330000, 0x444444};
  ASSERT_NE(SetPercentColourRanges(bands), 0);
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  ASSERT_TRUE(Compute());
  TCollocateList& l = Colls();
  int32_t black = LastRowOf(u"BLACK");
  ASSERT_GE(black, 0);
  // BLACK stands both times right before CAT: L1 holds 100% of it.
  const int32_t l1 = l.GridHeadings().GridColumnOf(TCollocateList::StandardHeadingCount() + kSpanCentre - 1 -
                                                   l.CollocateSettings.setting_of_spans.left);
  const int32_t total = l.GridHeadings().GridColumnOf(kColTotal);
  ASSERT_GE(l1, 0);
  ASSERT_GE(total, 0);
  auto cell = [&](int32_t grid_col) {
    int32_t r = black;
    return l.DrawgridDataRec(grid_col, r, kCollocateGridKind);
  };
  l.percentage_display = true;
  TGrid_data_rec c = cell(l1);
  EXPECT_EQ(c.numbers.number_type, nd_percent);
  EXPECT_FLOAT_EQ(c.numbers.value, 100.0f);
  EXPECT_TRUE(c.colour_percentages);
  EXPECT_EQ(c.cell_colour, 0x444444u);
  c = cell(total);
  EXPECT_FALSE(c.colour_percentages);
  EXPECT_EQ(c.cell_colour, 0u);
  SetShouldColourPercentages(0);
  EXPECT_EQ(cell(l1).cell_colour, 0u);
  SetShouldColourPercentages(1);
  l.percentage_display = false;
  c = cell(l1);
  EXPECT_FLOAT_EQ(c.numbers.value, 2.0f);
  EXPECT_EQ(c.cell_colour, 0u);
}

// A collocate list of version 23 or lower read back shows every association
// statistic, each in its column's place, even when its headings lacked some.
TEST_F(Collocates, ReadingAnOlderListCompletesTheStatisticHeadings) {
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  ASSERT_TRUE(Compute());
  TCollocateList& l = Colls();
  TQSMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  TCollocateList back(holder.get(), &MakeEntryOf<TCollocateEntry>, l.Signature());
  TGridHeaderList few = l.GridHeadings();
  auto& items = few.Items();
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const TGridHeading& h) { return h.true_col >= 5 && h.true_col <= kColLastStatistic; }),
              items.end());
  back.SetGridHeadings(few);
  s.Seek(0);
  ASSERT_TRUE(back.ReadFromStream(s));
  std::vector<int32_t> want, got;
  for (const TGridHeading& h : l.GridHeadings().Items()) want.push_back(h.true_col);
  for (const TGridHeading& h : back.GridHeadings().Items()) got.push_back(h.true_col);
  EXPECT_EQ(got, want);
  const TGridHeading* dp = back.GridHeadings().Get(back.GridHeadings().GridColumnOf(kColLastStatistic));
  ASSERT_NE(dp, nullptr);
  EXPECT_EQ(rt::Utf16ToUtf8(dp->text), "Delta P B");
}

TEST_F(Collocates, ListRoundTripAndOldRelationship) {
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  ASSERT_TRUE(Compute());
  TCollocateList& l = Colls();
  l.Entry(0)->data.old_relationship = 1.5f;
  l.Entry(0)->data.relationships[3] = 0;
  TQSMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  EXPECT_EQ(l.GetVersionNumber(), kCollocateListVersion);
  reinterpret_cast<uint8_t*>(&holder->fSettings)[1762] = 3;
  TCollocateList back(holder.get(), &MakeEntryOf<TCollocateEntry>, l.Signature());
  s.Seek(0);
  ASSERT_TRUE(back.ReadFromStream(s));
  ASSERT_EQ(back.Count(), l.Count());
  auto by_word = [](TCollocateList& list) {
    std::map<std::u16string, TCollocateEntryRec32> m;
    for (int32_t r = 0; r < list.Count(); ++r) m[list.CollocateData(r).wd] = list.CollocateData(r);
    return m;
  };
  const auto before = by_word(l), after = by_word(back);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [w, a] : before) {
    SCOPED_TRACE(rt::Utf16ToUtf8(w));
    const TCollocateEntryRec32& c = after.at(w);
    EXPECT_EQ(a.freqs, c.freqs);
    EXPECT_EQ(a.total, c.total);
    EXPECT_EQ(a.total_left, c.total_left);
    EXPECT_EQ(a.total_right, c.total_right);
    EXPECT_EQ(a.most_frequent, c.most_frequent);
    EXPECT_EQ(a.n_texts, c.n_texts);
    EXPECT_EQ(a.sw_number, c.sw_number);
    EXPECT_EQ(a.prefix_or_tag, c.prefix_or_tag);
    EXPECT_EQ(a.suffix, c.suffix);
    EXPECT_EQ(a.search_w, c.search_w);
    EXPECT_EQ(a.lemma_freqs, c.lemma_freqs);
    EXPECT_EQ(a.is_lemmatised, c.is_lemmatised);
  }
  EXPECT_TRUE(back.CollocateSettings.saved_relations_computed_before21_04_16);
  const std::u16string marked = l.CollocateData(0).wd;
  const TCollocateEntryRec32 first = after.at(marked);
  for (int k = 0; k < kCollocateStatistics; ++k) EXPECT_EQ(first.relationships[k], k == 3 ? 1.5f : 0.0f) << k;
  for (const auto& [w, c] : after)
    if (w != marked) {
      EXPECT_EQ(c.relationships[3], 0.0f);
    }

  // A statistic byte outside 0..10 is ignored.
  reinterpret_cast<uint8_t*>(&holder->fSettings)[1762] = 200;
  TCollocateList odd(holder.get(), &MakeEntryOf<TCollocateEntry>, l.Signature());
  s.Seek(0);
  ASSERT_TRUE(odd.ReadFromStream(s));
  for (float v : odd.CollocateData(0).relationships) EXPECT_EQ(v, 0.0f);

  // Every cut of the stream reads false or fewer rows, never a half row.
  const std::vector<uint8_t> all = s.Bytes();
  for (size_t cut = 0; cut < all.size(); cut += 7) {
    TQSMemoryStream part(all.data(), cut);
    TCollocateList t(holder.get(), &MakeEntryOf<TCollocateEntry>, l.Signature());
    const bool ok = t.ReadFromStream(part);
    EXPECT_LE(t.Count(), l.Count());
    for (int32_t r = 0; r < t.Count(); ++r) EXPECT_EQ(t.CollocateData(r).freqs.size(), 11u);
    (void)ok;
  }
}

// Rows of older lists read one at a time through an entry whose list has that version.
class OldRows : public Collocates {
 protected:
  TCollocateEntryRec32 ReadRow(int32_t version, const std::vector<uint8_t>& bytes, bool* ok) {
    list = std::make_unique<TCollocateList>(holder.get(), &MakeEntryOf<TCollocateEntry>, 0);
    list->SetVersionNumber(version);
    TCollocateEntry e(list.get(), holder.get());
    TQSMemoryStream s(bytes);
    *ok = e.ReadFromStream(s);
    return e.data;
  }
  std::unique_ptr<TCollocateList> list;
};

void PutI(std::vector<uint8_t>& b, int32_t v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b.insert(b.end(), p, p + 4);
}
void PutWord(std::vector<uint8_t>& b, const std::u16string& w, bool wide) {
  PutI(b, static_cast<int32_t>(w.size()));
  for (char16_t c : w) {
    b.push_back(static_cast<uint8_t>(c));
    if (wide) b.push_back(static_cast<uint8_t>(c >> 8));
  }
}

TEST_F(OldRows, Versions10And11) {
  ASSERT_TRUE(Run({Text("t.txt", "a cat. a dog")}, u"cat/dog"));
  const bool wide = holder->Unicode();
  // Version 10: 20 bytes, the word, n and n counts, then by level sw_number and n_texts.
  std::vector<uint8_t> old;
  for (int32_t v : {0, 2, 2, 2, 0}) PutI(old, v);
  PutWord(old, u"BLACK", wide);
  PutI(old, 3);
  for (int32_t v : {0, 2, 0}) PutI(old, v);
  PutI(old, 1);  // sw_number
  PutI(old, 4);  // n_texts
  struct Case { int32_t level; int32_t sw, n_texts; };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 1, 4}}) {
    OldCollocateLayoutLevel() = c.level;
    bool ok = false;
    const TCollocateEntryRec32 d = ReadRow(10, old, &ok);
    EXPECT_TRUE(ok) << c.level;
    EXPECT_EQ(d.wd, u"BLACK");
    EXPECT_EQ(d.total, 2);
    EXPECT_EQ(d.freqs, (std::vector<int32_t>{0, 2, 0}));
    EXPECT_EQ(d.sw_number, c.sw) << c.level;
    EXPECT_EQ(d.n_texts, c.n_texts) << c.level;
  }
  OldCollocateLayoutLevel() = 3;

  // Version 11: the search word comes from the holder's search words.
  std::vector<uint8_t> v11;
  for (int32_t v : {0, 1, 1, 1, 0, 1, 1}) PutI(v11, v);
  PutWord(v11, u"A", wide);
  PutWord(v11, u"", wide);
  PutWord(v11, u"", wide);
  PutI(v11, 1);
  PutI(v11, 1);
  bool ok = false;
  TCollocateEntryRec32 d = ReadRow(11, v11, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(d.search_w, u"dog");
  // A search-word number outside the search words gives none.
  v11[24] = 7;
  d = ReadRow(11, v11, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(d.search_w, u"");
}

TEST_F(OldRows, BadCountsRefusedBeforeAllocating) {
  ASSERT_TRUE(Run({Text("t.txt", "a cat")}, u"cat"));
  const bool wide = holder->Unicode();
  std::vector<uint8_t> b;
  for (int i = 0; i < 7; ++i) PutI(b, 0);
  PutWord(b, u"A", wide);
  PutWord(b, u"", wide);
  PutWord(b, u"", wide);
  PutI(b, 0);              // search word
  PutI(b, 0x7FFFFFFF);     // counts the bytes cannot hold
  bool ok = true;
  ReadRow(12, b, &ok);
  EXPECT_FALSE(ok);
  b.resize(b.size() - 4);
  PutI(b, -1);
  ReadRow(12, b, &ok);
  EXPECT_FALSE(ok);
  // A word longer than the bytes left.
  std::vector<uint8_t> w;
  for (int i = 0; i < 7; ++i) PutI(w, 0);
  PutI(w, 1000000);
  ReadRow(12, w, &ok);
  EXPECT_FALSE(ok);
}

// The fuzz target's seeds (the fixture's eight rows at versions 10, 13 and
// 23), and every shorter input made from them, go through the reader
// without a trap.
TEST(CollocateFuzzSeeds, ReadWithoutFault) {
  for (const char* name : {"rows_v10", "rows_v13", "rows_v23"}) {
    std::ifstream in(std::string(QS_SOURCE_DIR) + "/tests/fuzz/corpus/collocates/" + name, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(b.size(), 100u) << name;
    for (size_t n = b.size(); n > 0; n -= std::min<size_t>(n, 5)) fuzz::ReadCollocatesBytes(b.data(), n);
    // The seed's rows themselves are read whole.
    TQSBaseHolder h;
    TCollocateList l(&h, &MakeEntryOf<TCollocateEntry>, 0);
    l.SetVersionNumber(std::string(name) == "rows_v10" ? 10 : std::string(name) == "rows_v13" ? 13 : 23);
    OldCollocateLayoutLevel() = 2;
    TQSMemoryStream s(b.data() + 1, b.size() - 1);
    int rows = 0;
    for (TCollocateEntry e(&l, &h); e.ReadFromStream(s);) ++rows;
    OldCollocateLayoutLevel() = 3;
    EXPECT_EQ(rows, 8) << name;
  }
}

}  // namespace
}  // namespace qs::test
