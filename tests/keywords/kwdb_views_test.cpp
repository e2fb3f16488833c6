// The keyword database's views: which associates are shown, the follow-up
// words of the word shown (clump match, the half-strength rule, the cut),
// their coverage of each text, text centrality and the plain-text export.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "keywords/KWDatabase.h"
#include "keywords/WholeKeywordsHolder.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("kwdbviews"));

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Settings {
  float min_strength = 1.0f;
  int32_t min_texts = 1;
  int32_t clump = 30;
  int32_t max_followups = 32;
};

void SetShared(const Settings& d) {
  settings::TKeyWord_Database_settings s{};
  GetKeywordsDatabaseSettings(&s);
  s.min_association_strength = d.min_strength;
  s.min_associate_texts = d.min_texts;
  s.min_clump_match_percent = d.clump;
  s.max_followups = d.max_followups;
  SetKeywordsDatabaseSettings(&s);
}

// A database built by hand: words, rows (some words have none) and
// associates with given strengths.
struct Db {
  std::unique_ptr<T_WholeKeywordsHolder> holder = std::make_unique<T_WholeKeywordsHolder>(
      nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr, nullptr);
  std::unique_ptr<TQSStatsList> stats = std::make_unique<TQSStatsList>(holder.get());
  std::unique_ptr<TKWDBList> list = std::make_unique<TKWDBList>(holder.get(), stats.get());
  std::map<std::u16string, int32_t> word;

  int32_t Word(const std::u16string& w) {
    auto it = word.find(w);
    if (it != word.end()) return it->second;
    return word[w] = list->BaseWords.Add(w);
  }
  TKWDBEntry& AddRow(const std::u16string& w, std::vector<int32_t> texts, std::vector<int32_t> freqs,
                     int32_t overall = -1) {
    TKWDB_entry_rec d;
    d.base_word_entry_number = Word(w);
    d.n_files = static_cast<int32_t>(texts.size());
    d.KWDB_file_numbers_1Based = std::move(texts);
    d.KW_freqs_0Based = std::move(freqs);
    d.overall_tokenfreq = 0;
    for (int32_t f : d.KW_freqs_0Based) d.overall_tokenfreq += f;
    if (overall >= 0) d.overall_tokenfreq = overall;
    auto e = std::make_unique<TKWDBEntry>(list.get(), std::move(d));
    TKWDBEntry& ref = *e;
    list->Add(std::move(e));
    return ref;
  }
  TKWDBEntry& RowOf(const std::u16string& w) { return *list->Row(list->RowOfWordNumber(Word(w))); }
  void Associate(const std::u16string& of, const std::u16string& w, float strength, int32_t texts = 2) {
    TKWDBEntry& e = RowOf(of);
    e.associates->Add(std::make_unique<TKWDBAssociateEntry>(
        e.associates.get(), TKWDBAssociate_rec{Word(w), texts, strength, std::vector<int32_t>(texts, 1)}));
  }
  void AddText(const std::string& name, int32_t tokens) {
    TOne_text_stats_rec r;
    r.filename = U16(name);
    r.tokens = tokens;
    stats->Add(std::make_unique<TStatsEntry>(r, stats.get(), false));
  }
};

TEST(KwdbViews, WorthinessBoundaryAndAssociateList) {
  SetShared({1.0f, 2});
  Db db;
  db.AddText("/t/one.txt", 100);
  db.AddText("/t/two.txt", 100);
  db.AddRow(u"P", {1, 2}, {1, 1});
  for (const char16_t* w : {u"EQ", u"ABOVE", u"FEW", u"STRONG"}) db.AddRow(w, {1}, {1});
  db.list->GetSettingsFromTEXTBUF();
  db.Associate(u"P", u"EQ", 1.0f, 2);       // equal to the minimum: not shown
  db.Associate(u"P", u"ABOVE", 1.01f, 2);   // one hundredth more: shown
  db.Associate(u"P", u"FEW", 9.0f, 1);      // too few shared texts
  db.Associate(u"P", u"STRONG", 3.0f, 2);
  const int32_t p = db.list->RowOfWordNumber(db.Word(u"P"));
  EXPECT_EQ(db.list->FillAListOfAssociatesOf_KKWDnumber(-1), -1);
  EXPECT_EQ(db.list->FillAListOfAssociatesOf_KKWDnumber(db.list->Count()), -1);
  ASSERT_EQ(db.list->FillAListOfAssociatesOf_KKWDnumber(p), 2);
  TKWDBAssociateList& shown = *db.list->ShowingAssociatesList();
  EXPECT_EQ(shown.order_in_ParentList, p);
  EXPECT_EQ(shown.GetParentPromptWD(), u"P");
  EXPECT_EQ(shown.RowOfAssociate(db.Word(u"EQ")), -1);
  EXPECT_FLOAT_EQ(shown.StrengthOfAssociate(db.Word(u"EQ")), -1.0f);
  EXPECT_FLOAT_EQ(shown.StrengthOfAssociate(db.Word(u"STRONG")), 3.0f);
  EXPECT_TRUE(shown.RelevantFilenumbers(7).empty());
  // Column 4: shared texts as a share of the shown word's texts (2 of 2).
  const int32_t r = shown.RowOfAssociate(db.Word(u"ABOVE"));
  SetDisplayWordsPerMillion(nd_percent);
  EXPECT_FLOAT_EQ(shown.NumericalData(4, r).value, 100.0f);
  EXPECT_FLOAT_EQ(shown.NumericalData(2, r).value, 1.01f);
  EXPECT_EQ(shown.CopyOfBaseHeadings().Count(), 6);
  // Shared-text lines: "i (text number) name".
  const TSelectedStatsFilenames names = shown.SelectedStatsFilenames(r);
  ASSERT_EQ(names.names.size(), 2u);
  EXPECT_EQ(names.names[0], u"1 (1) /t/one.txt");
  EXPECT_TRUE(names.added);
}

// P's associates A, B1, B2, B3 (strong) and X (weak, shown only while the
// minimum was lower). A's own associates are ten; X is a second-order
// candidate through A when enough of A's associates are P's too.
struct ClumpCase {
  int in_first_order;      // of A's ten associates, how many are P's
  float x_with_p;          // X's strength with P
  bool x_taken;
};

void PrintTo(const ClumpCase& c, std::ostream* os) {
  *os << c.in_first_order << "_of_10_x" << c.x_with_p;
}

class KwdbFollowUps : public ::testing::TestWithParam<ClumpCase> {};

TEST_P(KwdbFollowUps, ClumpMatchAndHalfStrength) {
  const ClumpCase c = GetParam();
  SetShared({0.3f, 1, 30, 32});
  Db db;
  for (int t = 1; t <= 4; ++t) db.AddText("/t/" + std::to_string(t), 100);
  db.AddRow(u"P", {1, 2}, {5, 5});
  db.AddRow(u"A", {1, 2}, {3, 5});
  db.AddRow(u"B1", {2}, {4});
  db.AddRow(u"B2", {3}, {1});
  db.AddRow(u"X", {1}, {2});
  for (int k = 1; k <= 7; ++k) db.AddRow(u"C" + U16(std::to_string(k)), {4}, {1});
  db.Word(u"B3");  // a word without a database row
  db.list->GetSettingsFromTEXTBUF();
  db.Associate(u"P", u"A", 5.0f);
  db.Associate(u"P", u"B1", 4.0f);
  db.Associate(u"P", u"B2", 4.0f);
  db.Associate(u"P", u"B3", 4.0f);
  db.Associate(u"P", u"X", c.x_with_p);
  const char16_t* firsts[] = {u"B1", u"B2", u"B3"};
  int added = 0;
  for (int k = 0; k < c.in_first_order; ++k, ++added) db.Associate(u"A", firsts[k], 2.0f);
  db.Associate(u"A", u"X", 2.0f);
  ++added;
  for (int k = 1; added < 10; ++k, ++added) db.Associate(u"A", u"C" + U16(std::to_string(k)), 2.0f);
  ASSERT_EQ(db.RowOf(u"A").AssociateCount(), 10);
  // Shown while the minimum is 0.3, then the minimum becomes 1.0.
  ASSERT_EQ(db.list->FillAListOfAssociatesOf_KKWDnumber(db.list->RowOfWordNumber(db.Word(u"P"))), 5);
  SetShared({1.0f, 1, 30, 32});
  db.list->GetSettingsFromTEXTBUF();
  TWord_string_numsList f;
  EXPECT_EQ(db.list->GenerateAssocFollowupWords(f), u"P");
  EXPECT_FALSE(GlobalBusyDontShowData());
  std::vector<int32_t> words;
  for (const T5_longint_rec& r : f.items) words.push_back(r[1]);
  std::vector<int32_t> want = {db.Word(u"A"), db.Word(u"B1"), db.Word(u"B2"), db.Word(u"B3")};
  if (c.x_taken) want.push_back(db.Word(u"X"));
  EXPECT_EQ(words, want);
  ASSERT_GE(f.Count(), 4);
  EXPECT_EQ(f.items[0], (T5_longint_rec{5000, db.Word(u"A"), 8, 2, db.list->RowOfWordNumber(db.Word(u"A"))}));
  EXPECT_EQ(f.items[3], (T5_longint_rec{4000, db.Word(u"B3"), kNoFollowUpRow, 0, -1}));
  if (c.x_taken) {
    EXPECT_EQ(f.items[4][0], 2000);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KwdbFollowUps,
                         ::testing::Values(ClumpCase{3, 0.8f, true},    // 3 of 10 = 30 %
                                           ClumpCase{2, 0.8f, false},   // 2 of 10 = 20 %
                                           ClumpCase{3, 0.45f, false},  // below half the minimum with P
                                           ClumpCase{3, 0.5f, true}));  // exactly half

TEST(KwdbViews, FollowUpsCutCoverageAndListing) {
  SetShared({0.5f, 1, 30, 3});
  Db db;
  for (int t = 1; t <= 4; ++t) db.AddText("/t/" + std::to_string(t), t == 3 ? 0 : 200);
  db.AddRow(u"P", {1, 2}, {5, 5});
  db.AddRow(u"A", {1, 2}, {3, 5});
  db.AddRow(u"B", {2, 3}, {4, 2});
  db.AddRow(u"C", {2}, {1});
  db.Word(u"D");
  db.list->GetSettingsFromTEXTBUF();
  db.Associate(u"P", u"C", 1.0f);
  db.Associate(u"P", u"A", 3.0f);
  db.Associate(u"P", u"D", 2.5f);
  db.Associate(u"P", u"B", 2.0f);
  TWord_string_numsList none;
  EXPECT_EQ(db.list->GenerateAssocFollowupWords(none), u"");  // nothing shown yet
  EXPECT_EQ(none.Count(), 0);
  db.list->FillAListOfAssociatesOf_KKWDnumber(db.list->RowOfWordNumber(db.Word(u"P")));
  TWord_string_numsList f;
  db.list->GenerateAssocFollowupWords(f);
  // Cut to the three largest scores, largest first.
  ASSERT_EQ(f.Count(), 3);
  EXPECT_EQ(f.items[0][1], db.Word(u"A"));
  EXPECT_EQ(f.items[1][1], db.Word(u"D"));
  EXPECT_EQ(f.items[2][1], db.Word(u"B"));

  // Coverage: A (texts 1, 2) and B (texts 2, 3); D has no row; text 4 none.
  std::vector<T3LongintAndSingleRec> cover;
  db.list->ComputeFilenumbersOfAssocClump(f, cover);
  ASSERT_EQ(cover.size(), 4u);
  EXPECT_EQ(cover[0].n, 2);
  EXPECT_EQ(cover[0].tokens, 3);
  EXPECT_FLOAT_EQ(cover[0].percent, 1.5f);
  EXPECT_EQ(cover[1].n, 4);
  EXPECT_EQ(cover[1].tokens, 9);
  EXPECT_FLOAT_EQ(cover[1].percent, 4.5f);
  EXPECT_EQ(cover[2].n, 2);  // a text without tokens: 0 %
  EXPECT_FLOAT_EQ(cover[2].percent, 0.0f);
  EXPECT_EQ(cover[3].n, -999);
  EXPECT_EQ(cover[3].tokens, 0);

  std::vector<std::u16string> lines;
  TWord_string_numsList withBad = f;
  withBad.items.push_back({100, 999, 0, 0, -1});  // no such word: skipped
  EXPECT_EQ(withBad.CopiedToStringlist(u"p", &lines, &db.list->BaseWords), 8);
  EXPECT_EQ(lines[0], u"\t//\tAssociates Of P");
  EXPECT_EQ(lines[2], u"A=");
  EXPECT_EQ(lines[3], u"\t\t//\t" + U16(std::to_string(db.list->RowOfWordNumber(db.Word(u"A")))) + u"\t3.00\t8\t2");
  EXPECT_EQ(lines[5], u"\t\t//\t-1\t2.50\t-999999\t0");
  EXPECT_EQ(f.CopiedToStringlist(u"p", nullptr, &db.list->BaseWords), 0);
}

TEST(KwdbViews, CentralityAndExport) {
  SetShared({1.0f, 1});
  Db db;
  db.AddText("/t/one.txt", 100);
  db.AddText("/t/two.txt", 100);
  db.AddText("/t/three.txt", 100);
  db.AddRow(u"TEN", {1, 2}, {5, 5}, 10);
  db.AddRow(u"ELEVEN", {2, 3}, {5, 6}, 11);
  db.AddRow(u"ALONE", {1}, {10}, 99);  // in one text: not above the minimum of 1
  db.AddRow(u"TWELVE", {3, 9}, {1, 2}, 12);  // text 9 does not exist
  db.list->GetSettingsFromTEXTBUF();
  std::vector<TTextFileCentralityRec> recs;
  db.list->GenerateTextCentralityScores(recs);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_FLOAT_EQ(recs[0].score.mean, 10.0f);
  EXPECT_FLOAT_EQ(recs[0].score.sd, 0.0f);  // a single value
  EXPECT_FLOAT_EQ(recs[1].score.mean, 10.5f);
  EXPECT_NEAR(recs[1].score.sd, 0.70711f, 1e-4);
  EXPECT_FLOAT_EQ(recs[2].score.mean, 11.5f);
  EXPECT_FLOAT_EQ(db.stats->GetCentrality(1).mean, 10.5f);
  const TStringListWithStringAndMeanAndSD_rec listed = db.list->TextCentralityScoresAsStringlist(recs);
  // Text one (exactly 10.0) is not listed; the highest mean first.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, u"/t/three.txt");
  EXPECT_EQ(listed[0].words, u"ELEVEN,TWELVE");
  EXPECT_EQ(listed[1].name, u"/t/two.txt");

  const fs::path file = fs::temp_directory_path() / ("kwdb_export_" + std::to_string(::getpid()) + ".txt");
  ASSERT_TRUE(db.list->ExportAsText(U16(file.string())));
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(file);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
  EXPECT_NE(text.find(u"\t"
                      u"Text (2) /t/two.txt\r\n"),
            std::u16string::npos);
  // Sorted alphabetically: ALONE first; each word then its (text, frequency) pairs.
  EXPECT_NE(text.find(u"\tWord 1: ALONE\r\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"\r\nELEVEN\r\n\t2 (5)\t3 (6)\r\n"), std::u16string::npos);
  EXPECT_FALSE(db.list->ExportAsText(u"/nonexistent-folder/x.txt"));
}

}  // namespace
}  // namespace qs
