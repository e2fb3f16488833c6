// Association of collocates with a reference word list: the scores of a
// row, the details file, the joint frequency of a column shown as a share, a
// missing search word, a phrase priced by the caller, the holder's run over a
// word-list file (missing, unreadable, good) and the association thresholds.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/locale.h"
#include "results/StatsList.h"
#include "results/Textoriumholder.h"
#include "search_rig.h"
#include "tests/support/shared_block_environment.h"
#include "vedivarance/CollocateAssociation.h"
#include "vedivarance/Collocates.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace qs::test {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SharedBlockEnvironment("ca"));

constexpr const char* kFixture = "the black cat sat on the mat. And the black cat ate";

struct WordRow {
  const char16_t* word;
  int32_t freq;
};

class Association : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    CountEveryCollocate();
    Conc([](auto& s) {
      s.CollocatesCaseSensitive = 0;
      s.StopListWanted = 0;
    });
    SetRunningWordTotalChoice(0);
  }
  static void SetRunningWordTotalChoice(uint8_t v) {
    settings::TWordlist_index_settings_rec w{};
    GetWordlistIndexSettings(&w);
    w.relation_settings.running_word_total_choice = v;
    SetWordlistIndexSettings(&w);
  }
  // The collocates of `typed` in the fixture.
  TCollocateList& Collocates(const std::u16string& typed = u"cat") {
    EXPECT_TRUE(Run({Text("t.txt", kFixture)}, typed));
    EXPECT_TRUE(ComputeCollocateList(*holder));
    return CollocateListOf(*holder);
  }
  // A reference word list of the rows and running words.
  std::unique_ptr<T_WholeWordlistHolder> WordList(const std::vector<WordRow>& rows, int32_t tokens) {
    auto h = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr,
                                                     nullptr);
    for (const WordRow& r : rows) h->WordList().AddWordRow(r.word, r.freq, 1);
    h->StatsList().Overall_stats.tokens = tokens;
    return h;
  }
  TIntegerAndBoolean Score(T_WholeWordlistHolder& wl, int32_t column, std::u16string& details,
                           const TGetUserSpecifiedFrequencyEvent& event = nullptr) {
    TCollocateList& l = CollocateListOf(*holder);
    return ComputeCollocateAssociation(wl.WordList(), wl.StatsList(), l, holder->SearchWords(), {5, 5}, column, 0,
                                       true, event, details);
  }
  TCollocateEntryRec32 Row(const std::u16string& wd) {
    TCollocateList& l = CollocateListOf(*holder);
    for (int32_t r = 0; r < l.Count(); ++r)
      if (l.CollocateData(r).wd == wd) return l.CollocateData(r);
    ADD_FAILURE() << "no row " << rt::Utf16ToUtf8(wd);
    return {};
  }
  void SetScores(const std::u16string& wd, float v) {
    TCollocateList& l = CollocateListOf(*holder);
    for (int32_t r = 0; r < l.Count(); ++r)
      if (l.Entry(r)->data.wd == wd) l.Entry(r)->data.relationships.fill(v);
  }
  static std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The file's lines (UTF-16 LE after a byte-order mark, CR LF) as UTF-8.
  static std::vector<std::string> Lines(const fs::path& p) {
    const std::string b = Bytes(p);
    EXPECT_GE(b.size(), 2u);
    EXPECT_EQ(b.substr(0, 2), "\xFF\xFE");
    std::u16string text;
    for (size_t i = 2; i + 1 < b.size(); i += 2)
      text += static_cast<char16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find(u"\r\n", from)) != std::u16string::npos; from = at + 2)
      out.push_back(rt::Utf16ToUtf8(text.substr(from, at - from)));
    EXPECT_EQ(from, text.size()) << "the last line ends CR LF";
    return out;
  }
  static std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
      if (c == '\t')
        out.emplace_back();
      else
        out.back().push_back(c);
    }
    return out;
  }
};

TEST_F(Association, ScoresAndDetailsFile) {
  TCollocateList& l = Collocates();
  ASSERT_EQ(l.Count(), 8);
  // SAT is not in the word list: it keeps what it had.
  SetScores(u"SAT", 7.5f);
  auto wl = WordList({{u"THE", 500}, {u"BLACK", 50}, {u"CAT", 20}}, 10000);
  std::u16string details = rt::Utf8ToUtf16((dir / "assoc.txt").string());
  const TIntegerAndBoolean r = Score(*wl, kColTotal, details);
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.found);
  EXPECT_TRUE(l.CollocateSettings.saved_relationships_computed);

  // J = 2, f1 = 20, f2 = 50, N = 10,000, span 10: E = 1.
  const TCollocateEntryRec32 black = Row(u"BLACK");
  EXPECT_NEAR(black.relationships[rs_Dice], 0.0571, 1e-4);
  EXPECT_NEAR(black.relationships[rs_MI], 1.0, 1e-4);
  EXPECT_NEAR(black.relationships[rs_MI3], 3.0, 1e-4);
  EXPECT_NEAR(black.relationships[rs_Z], 1.0, 1e-4);
  EXPECT_NEAR(black.relationships[rs_T_Score], 0.7071, 1e-4);
  for (float v : Row(u"SAT").relationships) EXPECT_EQ(v, 7.5f);

  // The details: the extension becomes ".details.txt".
  EXPECT_EQ(details, rt::Utf8ToUtf16((dir / "assoc.details.txt").string()));
  const std::vector<std::string> lines = Lines(dir / "assoc.details.txt");
  ASSERT_EQ(lines.size(), 4u + 3u);  // headings; THE, BLACK, CAT
  EXPECT_EQ(lines[0], "COLLOCATE RELATIONSHIP: DETAILS");
  EXPECT_EQ(lines[1], "collocate horizons L5 to R5");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(Fields(lines[3]).size(), 15u);
  EXPECT_EQ(Fields(lines[3])[0], "JOINT");
  std::map<std::string, std::vector<std::string>> by_pair;
  for (size_t i = 4; i < lines.size(); ++i) {
    const auto f = Fields(lines[i]);
    EXPECT_EQ(f.size(), 16u) << lines[i];
    by_pair[f[0]] = f;
  }
  ASSERT_TRUE(by_pair.count("BLACK & cat:"));
  const auto& f = by_pair["BLACK & cat:"];
  EXPECT_EQ(std::vector<std::string>(f.begin() + 1, f.begin() + 5), (std::vector<std::string>{"2", "20", "50", "10000"}));
  EXPECT_EQ(f[1 + 4 + rs_MI3], "3.0000");
  EXPECT_EQ(f[1 + 4 + rs_T_Score], "0.7071");
  EXPECT_EQ(by_pair["THE & cat:"][1], "4");

  // The sum of the list's frequencies as the total, when the settings choose it.
  SetRunningWordTotalChoice(1);
  details = rt::Utf8ToUtf16((dir / "sum.txt").string());
  Score(*wl, kColTotal, details);
  EXPECT_EQ(Fields(Lines(dir / "sum.details.txt")[4])[4], "570");
}

TEST_F(Association, JointOfAShareColumnIsThePlainCount) {
  TCollocateList& l = Collocates();
  l.percentage_display = true;
  // BLACK's left total is 2 of its 2 (100 %); the position column L1 too.
  ASSERT_EQ(l.NumericalData(kColLeft, 0).number_type, nd_percent);
  auto wl = WordList({{u"BLACK", 50}, {u"CAT", 20}}, 10000);
  std::u16string none;
  for (int32_t column : {kColLeft, TCollocateList::StandardHeadingCount() + 4}) {
    SCOPED_TRACE(column);
    SetScores(u"BLACK", 0);
    EXPECT_TRUE(Score(*wl, column, none).found);
    EXPECT_NEAR(Row(u"BLACK").relationships[rs_Dice], 0.0571, 1e-4);
    EXPECT_NEAR(Row(u"BLACK").relationships[rs_MI], 1.0, 1e-4);
  }
  // A position where the collocate never stands gives no joint: unscored
  // (SAT and ATE stand at R1, so their search word counts as scored).
  SetScores(u"BLACK", -3);
  EXPECT_TRUE(Score(*wl, TCollocateList::StandardHeadingCount() + 6, none).found);
  EXPECT_EQ(Row(u"BLACK").relationships[rs_MI], -3.0f);
}

TEST_F(Association, SearchWordMissingFromTheWordList) {
  Collocates();
  auto wl = WordList({{u"BLACK", 50}, {u"THE", 500}}, 10000);
  std::u16string details = rt::Utf8ToUtf16((dir / "d.txt").string());
  const TIntegerAndBoolean r = Score(*wl, kColTotal, details);
  EXPECT_EQ(r.code, kSearchWordNotInWordList);
  EXPECT_FALSE(r.found);
  for (float v : Row(u"BLACK").relationships) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(Lines(dir / "d.details.txt").size(), 4u);  // headings only, still saved

  // Two search words: only the missing one's rows stay unscored.
  holder.reset();
  Collocates(u"cat/mat");
  auto wl2 = WordList({{u"BLACK", 50}, {u"CAT", 20}, {u"THE", 500}}, 10000);
  std::u16string none;
  const TIntegerAndBoolean r2 = Score(*wl2, kColTotal, none);
  EXPECT_EQ(r2.code, 0);
  EXPECT_TRUE(r2.found);
  TCollocateList& l = CollocateListOf(*holder);
  for (int32_t i = 0; i < l.Count(); ++i) {
    const TCollocateEntryRec32 d = l.CollocateData(i);
    if (d.wd != u"THE") continue;
    SCOPED_TRACE(rt::Utf16ToUtf8(d.search_w));
    EXPECT_EQ(d.relationships[rs_Dice] != 0, d.sw_number == 0);
  }
}

// A row whose search word is found counts as scored, also when no
// collocate of it is in the word list; the rows keep their scores. (The
// phrase is priced by the caller; no collocate is in the word list.)
TEST_F(Association, AFoundSearchWordScoresWithoutItsCollocates) {
  TCollocateList& l = Collocates(u"black cat");
  ASSERT_GT(l.Count(), 0);
  SetScores(u"SAT", 7.5f);
  auto wl = WordList({{u"ZOO", 20}}, 10000);
  std::u16string none;
  const TIntegerAndBoolean r = Score(*wl, kColTotal, none, [](const std::u16string&) { return 20; });
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.found);
  EXPECT_TRUE(l.CollocateSettings.saved_relationships_computed);
  EXPECT_EQ(Row(u"SAT").relationships[rs_MI], 7.5f);
}

TEST_F(Association, PhrasePricedByTheCaller) {
  Collocates(u"black cat");
  ASSERT_GT(CollocateListOf(*holder).Count(), 0);
  auto wl = WordList({{u"THE", 500}, {u"SAT", 10}}, 10000);
  std::vector<std::u16string> asked;
  int32_t answer = 20;
  auto event = [&](const std::u16string& phrase) {
    asked.push_back(phrase);
    return answer;
  };
  std::u16string none;
  TIntegerAndBoolean r = Score(*wl, kColTotal, none, event);
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.found);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(rt::UpperCased(0x0409, asked[0]), u"BLACK CAT");
  // SAT: J = 1, f1 = 20 (the answer), f2 = 10: Dice 2/30.
  EXPECT_NEAR(Row(u"SAT").relationships[rs_Dice], 2.0 / 30.0, 1e-5);

  answer = 0;
  SetScores(u"SAT", 0);
  r = Score(*wl, kColTotal, none, event);
  EXPECT_EQ(r.code, kSearchWordNotInWordList);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(Row(u"SAT").relationships[rs_Dice], 0.0f);
}

TEST_F(Association, HolderRunOverAWordListFile) {
  TCollocateList& l = Collocates();
  std::u16string details;
  // A missing file: nothing happens.
  l.CollocateSettings.saved_relationships_computed = true;
  TIntegerAndBoolean r = holder->REComputeCollocateAssociation(rt::Utf8ToUtf16((dir / "none.lst").string()),
                                                               details, kColTotal, 0, true, nullptr);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(holder->preferred_column_for_joint, kColTotal);
  EXPECT_FALSE(holder->CollocateAssociationsComputed());
  EXPECT_TRUE(l.CollocateSettings.saved_relationships_computed);
  // An unreadable file scores nothing, yet the association counts as
  // computed, without scores; the run ends with the busy flag cleared.
  std::ofstream(dir / "bad.lst", std::ios::binary) << "not a word list at all";
  GlobalBusyDontShowData() = true;
  r = holder->REComputeCollocateAssociation(rt::Utf8ToUtf16((dir / "bad.lst").string()), details, kColTotal, 0, true,
                                            nullptr);
  EXPECT_FALSE(GlobalBusyDontShowData());
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(holder->CollocateAssociationsComputed());
  EXPECT_FALSE(l.CollocateSettings.saved_relationships_computed);

  // A good file: scored, the score columns shown.
  // (A word list is a result of tool 0.)
  rt::SetCurrentTool(0);
  auto wl = WordList({{u"BLACK", 50}, {u"CAT", 20}}, 10000);
  wl->WordList().DoAlphabeticalAscendingSort();
  const std::u16string name = rt::Utf8ToUtf16((dir / "ref.lst").string());
  ASSERT_TRUE(wl->SaveToFile(name, 0, 0, 0));
  rt::SetCurrentTool(1);
  l.CollocateSettings.saved_relationships_computed = false;
  GlobalBusyDontShowData() = true;
  r = holder->REComputeCollocateAssociation(name, details, kColTotal, 0, true, nullptr);
  EXPECT_FALSE(GlobalBusyDontShowData());
  EXPECT_TRUE(r.found) << rt::Utf16ToUtf8(rt::FailureMessage());
  EXPECT_TRUE(holder->CollocateAssociationsComputed());
  EXPECT_TRUE(l.CollocateSettings.saved_relationships_computed);
  EXPECT_NEAR(Row(u"BLACK").relationships[rs_MI], 1.0, 1e-4);
  for (int32_t c = kColFirstStatistic; c <= kColLastStatistic; ++c) {
    const TGridHeading* h = l.GridHeadings().Get(l.GridHeadings().GridColumnOf(c));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->visible) << c;
  }
}

TEST_F(Association, Thresholds) {
  settings::TConcgramMutualChecks checks{};
  std::array<float, kRelationshipStatsCount> scores{};
  scores[rs_MI] = 3.0f;
  scores[rs_T_Score] = 1.5f;
  EXPECT_TRUE(PassesRelationshipThresholdTests(checks, scores));
  EXPECT_EQ(RelationshipRequirements(checks), u"");
  // The float is read even when the statistic is not wanted: it decides nothing.
  auto want = [&](int k, float threshold) {
    auto* b = reinterpret_cast<uint8_t*>(&checks);
    b[4 + 8 * k] = 1;
    std::memcpy(b + 8 + 8 * k, &threshold, sizeof threshold);
  };
  checks.value16 = 100.0f;  // MI's threshold, MI not wanted
  EXPECT_TRUE(PassesRelationshipThresholdTests(checks, scores));
  want(rs_MI, 3.0f);
  EXPECT_TRUE(PassesRelationshipThresholdTests(checks, scores));  // reaching is enough
  want(rs_T_Score, 2.0f);
  EXPECT_FALSE(PassesRelationshipThresholdTests(checks, scores));
  EXPECT_EQ(RelationshipRequirements(checks), u"MI >= 3, T score >= 2");
  want(rs_DeltaPB, 0.25f);
  EXPECT_EQ(RelationshipRequirements(checks), u"MI >= 3, T score >= 2, Delta P B >= 0.25");
}

}  // namespace
}  // namespace qs::test
