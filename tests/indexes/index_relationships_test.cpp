// Relationships from an index of three texts: collocates within a span,
// statistics, both-ways pairs, and the list's stream.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cats_index_fixture.h"
#include "engine/BaseStream.h"
#include "engine/StreamForms.h"
#include "engine/SmallRoutines.h"
#include "indexes/RelationshipsList.h"
#include "platform/log_writer.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using namespace qs::test;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("ir"));

struct Pair {
  std::u16string w1, w2;
  int32_t joint, gap, texts;
  bool operator==(const Pair&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Pair& p) {
  return o << std::string(p.w1.begin(), p.w1.end()) << "-" << std::string(p.w2.begin(), p.w2.end()) << " "
           << p.joint << " d" << p.gap << " t" << p.texts;
}

class RelationshipTest : public CatsIndexTest {
 protected:
  // Span 2 to the right, minimum joint frequency 2 (or the one given), every
  // minimum -1000.
  std::vector<Pair> Compute(TIndexHandler& x, uint8_t stop_at, bool both_ways = false, int32_t min_joint = 2) {
    auto& rs = x.IndexSettings.relation_settings;
    rs = {};
    rs.span = 2;
    rs.stop_at = stop_at;
    rs.both_ways = both_ways;
    rs.min_joint_freq = min_joint;
    rs.max_working_percentage = 100;
    for (float& m : rs.min_statistic) m = -1000;
    x.IndexSettings.cluster_settings.min_freq = 1;
    x.IndexSettings.cluster_settings.max_working_percentage = 100;
    EXPECT_TRUE(x.ComputeMIAssociation(
        [](TIndexHandler& h, uint32_t b, int32_t f, const TIndexCollocatesPairedRec& r) {
          h.MIIndexCollocateInfoAddToMIList(h, b, f, r);
        }));
    std::vector<Pair> out;
    TRelationshipsList& l = x.RelationshipsList();
    for (int32_t i = 0; i < l.Count(); ++i) {
      const TRelationshipEntry* e = l.Row(i);
      out.push_back({e->Word(1), e->Word(2), e->data.joint, e->data.gap, e->data.n_texts});
    }
    return out;
  }
};

TEST_F(RelationshipTest, CollocatesToTheRightWithStatistics) {
  TIndexHandler& x = Open();
  // CAT SAT in the last text lies at the index's end and still counts.
  EXPECT_EQ(Compute(x, 0), (std::vector<Pair>{{u"CAT", u"SAT", 3, 1, 3},
                                              {u"SAT", u"THE", 2, 1, 2},
                                              {u"THE", u"CAT", 3, 1, 2},
                                              {u"THE", u"SAT", 2, 2, 2}}));
  TRelationshipsList& l = x.RelationshipsList();
  EXPECT_TRUE(x.RelationshipsComputed);
  const TMutualInfo_recFeb2016 d = l.MIData(2);  // THE-CAT: J 3, f1 = f2 = 4, S 2, N 15
  EXPECT_EQ(d.freq1, 4);
  EXPECT_EQ(d.freq2, 4);
  EXPECT_NEAR(d.stats[rs_MI], std::log2(45.0 / 32.0), 1e-4);
  EXPECT_NEAR(d.stats[rs_Dice], 0.75, 1e-5);
  EXPECT_NEAR(d.stats[rs_T_Score], (3 - 32.0 / 15) / std::sqrt(3.0), 1e-4);
  EXPECT_NEAR(d.stats[rs_LogLikelihood], 6.1968, 1e-3);
  // The status bar of a row, asked through the engine.
  TQSBaseDataClass& engine = l;
  EXPECT_TRUE(engine.GetStatusbarDataAsString(1, 2));
  EXPECT_EQ(engine.status_text, u"THE (4), CAT, (4), joint = 3. (2 texts)");
  // The sentence end after SAT stops the scan in mode 2.
  EXPECT_EQ(Compute(x, 2).size(), 3u);
  // Both ways: every pair twice, words swapped, statistics equal.
  const std::vector<Pair> both = Compute(x, 0, true);
  ASSERT_EQ(both.size(), 8u);
  int swapped = 0;
  for (int32_t i = 0; i < l.Count(); ++i) {
    bool partner = false;
    for (int32_t j = 0; j < l.Count(); ++j)
      partner = partner || (l.Row(i)->Word(1) == l.Row(j)->Word(2) && l.Row(i)->Word(2) == l.Row(j)->Word(1) &&
                            std::memcmp(l.MIData(i).stats, l.MIData(j).stats, sizeof l.MIData(i).stats) == 0 &&
                            l.MIData(i).freq1 == l.MIData(j).freq2);
    swapped += partner;
  }
  EXPECT_EQ(swapped, 8);
  const std::vector<std::u16string> lines = x.DetailsOfCurrentSettings(false);
  EXPECT_GT(lines.size(), 11u);
  EXPECT_EQ(lines.back(), u"minimum " + RelationshipAsString(rs_DeltaPB) + u" strength: -1000.000");
  x.IndexSettings.relation_settings.span = 102;
  EXPECT_FALSE(x.ComputeMIAssociation(nullptr));
}

TEST_F(RelationshipTest, ListStreamReadsBackAndAcceptsOldNamePrefixes) {
  TIndexHandler& x = Open();
  Compute(x, 0);
  TRelationshipsList& l = x.RelationshipsList();
  TQSMemoryStream m;
  ASSERT_TRUE(l.SaveToStream(m));
  const std::vector<uint8_t> bytes = m.Bytes();
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0xDC, 0xFE, 0xCD, 0xAB}));
  auto read = [&](const std::vector<uint8_t>& b, TRelationshipsList& into) {
    TQSMemoryStream in(b);
    return into.ReadFromStream(in);
  };
  TRelationshipsList back(x.MaeHolder(), &x, u"", {}, l.Signature());
  ASSERT_TRUE(read(bytes, back));
  ASSERT_EQ(back.Count(), l.Count());
  for (int32_t i = 0; i < l.Count(); ++i) {
    EXPECT_EQ(back.Row(i)->Word(1), l.Row(i)->Word(1));
    EXPECT_EQ(back.Row(i)->Word(2), l.Row(i)->Word(2));
    EXPECT_EQ(std::memcmp(&back.Row(i)->data, &l.Row(i)->data, sizeof(TMutualInfo_recFeb2016)), 0);
  }
  EXPECT_EQ(back.SourceIndexFilename, l.SourceIndexFilename);
  // The name as a short string holding a drive path (the oldest form).
  std::u16string name;
  TQSMemoryStream probe(bytes);
  probe.Seek(4);
  ASSERT_TRUE(ReadAString(probe, name));
  const std::vector<uint8_t> rest(bytes.begin() + probe.Position(), bytes.end());
  std::vector<uint8_t> old = {6, 'C', ':', '\\', 'x', '\\', 'y'};
  old.insert(old.end(), rest.begin(), rest.end());
  TRelationshipsList oldest(x.MaeHolder(), &x, u"", {}, l.Signature());
  ASSERT_TRUE(read(old, oldest));
  EXPECT_EQ(oldest.SourceIndexFilename, u"C:\\x\\y");
  EXPECT_EQ(oldest.Count(), l.Count());
  // Bad prefixes, cut streams and absurd counts are refused.
  std::vector<uint8_t> bad = bytes;
  bad[0] = 0x11;
  TRelationshipsList r1(x.MaeHolder(), &x, u"", {}, l.Signature());
  EXPECT_FALSE(read(bad, r1));
  EXPECT_FALSE(rt::FailureMessage().empty());
  for (size_t cut : {size_t{3}, size_t{6}, bytes.size() / 2, bytes.size() - 1}) {
    TRelationshipsList r(x.MaeHolder(), &x, u"", {}, l.Signature());
    EXPECT_FALSE(read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), r))
        << cut;
  }
  std::vector<uint8_t> huge = bytes;
  PutI32(huge, 4, 0x7FFFFFF0);  // name length
  TRelationshipsList r2(x.MaeHolder(), &x, u"", {}, l.Signature());
  EXPECT_FALSE(read(huge, r2));
}

// The holder's list type 28: saved with the index's name, read back only
// with an index open, and merged with another open index's list.
// What a run shows and logs: the reading of the index, the computation (the
// processing stage too), each node word, the sort; with logging on, the
// node words with their frequencies and one line per pair that passes.
TEST_F(RelationshipTest, ProgressAndLogOfARun) {
  TIndexHandler& x = Open();
  const fs::path log = Path("relationships.log");
  rt::LogWriter& writer = rt::RuntimeLog();
  writer.SetLogFilename(U16(log.string()));
  writer.SetKeeping(true);
  std::vector<Pair> pairs;
  {
    ProgressRecorder progress;
    pairs = Compute(x, 0);
    // (the sort clears the bars at its end)
    const auto longs = progress.Of(ProgressRecorder::kLong);
    ASSERT_GE(longs.size(), 2u);
    EXPECT_EQ(std::vector<std::u16string>(longs.begin(), longs.begin() + 2),
              (std::vector<std::u16string>{u"reading index", u"computing relationships (all)"}));
    const auto shorts = progress.Of(ProgressRecorder::kShort);
    ASSERT_FALSE(shorts.empty());
    EXPECT_EQ(shorts.back(), u"sorting");
    EXPECT_TRUE(progress.Saw(ProgressRecorder::kShort, u"A"));  // the first node word
  }
  writer.SetKeeping(false);
  writer.SetLogFilename(u"");
  EXPECT_EQ(CurrentBugRec().stage, u"computing relationships (all)");
  ASSERT_FALSE(pairs.empty());
  std::string text;
  const std::vector<uint8_t> b = FileBytes(log);
  for (size_t i = 2; i + 1 < b.size(); i += 2) text += static_cast<char>(b[i]);
  EXPECT_NE(text.find("CAT freq = 4"), std::string::npos) << text;
  // THE (type 0) before CAT: both 3 times, in 15 running words.
  const size_t word = text.find("WORD 0: ");
  ASSERT_NE(word, std::string::npos) << text;
  EXPECT_NE(text.find("THE CAT freq = 4 freq = 4 joint = 3 total tokens = 15\r\n", word), std::string::npos) << text;
}

// A frequent node word shows its place among its occurrences every 4,096
// of them (THE: 5,000, so 0 and 81) and 0 after it. A list of more than
// 2,048 rows is sorted under the long message "sort (<language of the text
// settings>)" in the locale of the index's texts, and the bars are cleared.
TEST_F(RelationshipTest, AFrequentNodeWordAndALongSortShowTheirProgress) {
  BuildOneText("frequent", TextOfAFrequentWord());
  TIndexHandler& x = OpenNamed("frequent");
  x.MaeHolder()->SetLCID(0x0407);
  // Whatever an earlier test left, the 100 below is shown.
  LibraryProgress().ThisPercent(0);
  ProgressRecorder progress;
  LibraryProgress().ThisPercent(100);
  const std::vector<Pair> pairs = Compute(x, 0, false, 1);
  ASSERT_GT(pairs.size(), 2048u);
  EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.w1 < b.w1; }));
  EXPECT_EQ(x.MaeHolder()->LCID(), 0x0409u);
  const std::vector<std::u16string> longs = progress.Of(ProgressRecorder::kLong);
  const auto computing = std::find(longs.begin(), longs.end(), u"computing relationships (all)");
  ASSERT_NE(computing, longs.end());
  EXPECT_NE(std::find(computing, longs.end(), u"sort (English)"), longs.end());
  // 100 from the test, 0 when the bars are cleared, the filter's climb over
  // the 201 types, then THE's places and the reset after it.
  const std::vector<int32_t> shown = progress.PercentsOf(ProgressRecorder::kThis);
  ASSERT_GE(shown.size(), 5u);
  EXPECT_EQ(std::vector<int32_t>(shown.begin(), shown.begin() + 2), (std::vector<int32_t>{100, 0}));
  EXPECT_EQ(shown[shown.size() - 4], 200 * 100 / 201);
  EXPECT_EQ(std::vector<int32_t>(shown.end() - 3, shown.end()), (std::vector<int32_t>{0, 81, 0}));
}

TEST_F(RelationshipTest, HolderSavesReadsAndMergesTheList) {
  TIndexHandler& x = Open();
  const std::vector<Pair> rows = Compute(x, 0);
  ASSERT_EQ(rows.size(), 4u);
  holder->SetListType(lt_relationships);
  EXPECT_TRUE(holder->GetModifiedLists().test(lt_relationships));
  const std::u16string out = Base("rel");
  ASSERT_TRUE(holder->SaveToFile(out, 0, 0, 0)) << std::string(rt::FailureMessage().begin(), rt::FailureMessage().end());
  ASSERT_TRUE(fs::exists(Path("rel.lst")));

  // No index open: refused before anything is read; the list type stays.
  auto plain = NewHolder();
  EXPECT_FALSE(plain->ReadWholeFromFile(Base("rel.lst"), 0).first);
  EXPECT_EQ(plain->ListType(), lt_wordlist);
  plain->SetListType(lt_relationships);
  EXPECT_FALSE(plain->SaveToFile(Base("none"), 0, 0, 0));
  EXPECT_FALSE(fs::exists(Path("none.lst")));

  auto again = NewHolder();
  ASSERT_TRUE(again->OpenAnIndexAndLoadWords(Base("cats")).first);
  ASSERT_TRUE(again->ReadWholeFromFile(Base("rel.lst"), 0).first)
      << std::string(rt::FailureMessage().begin(), rt::FailureMessage().end());
  EXPECT_EQ(again->ListType(), lt_relationships);
  EXPECT_EQ(again->ExtraStuffParentFilename(), x.FileNameOfIndex());
  EXPECT_FALSE(again->GetModifiedLists().test(lt_relationships));
  auto& back = dynamic_cast<TRelationshipsList&>(again->IndexHandler()->Relationships());
  std::vector<Pair> read;
  for (int32_t i = 0; i < back.Count(); ++i) {
    const TRelationshipEntry* e = back.Row(i);
    read.push_back({e->Word(1), e->Word(2), e->data.joint, e->data.gap, e->data.n_texts});
  }
  EXPECT_EQ(read, rows);
  EXPECT_EQ(std::memcmp(&back.Row(2)->data, &x.RelationshipsList().Row(2)->data, sizeof(TMutualInfo_recFeb2016)), 0);

  // Merging: the other's rows move over, the list is sorted by word 1 again.
  ASSERT_TRUE(holder->MergeWith(*again, Base("rel.lst")));
  TRelationshipsList& merged = x.RelationshipsList();
  ASSERT_EQ(merged.Count(), 8);
  EXPECT_EQ(back.Count(), 0);
  for (int32_t i = 0; i + 1 < merged.Count(); ++i) EXPECT_LE(merged.Row(i)->Word(1), merged.Row(i + 1)->Word(1)) << i;
  // A holder without an index has no relationships to merge.
  EXPECT_FALSE(holder->MergeWith(*plain, u"x"));
  EXPECT_EQ(merged.Count(), 8);
}

}  // namespace
}  // namespace qs
