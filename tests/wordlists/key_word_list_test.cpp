// The key-word list: its row stream and the versions of rows, the columns
// and score flags, the sorts, the settings summary, the lemma lines and the
// running-word totals it takes from word-list holders.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseListHeader.h"
#include "results/StatsList.h"
#include "engine/StreamForms.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "wordlists/KeyWordList.h"

namespace qs {
namespace {

// The tests drive one key-word list at a time, held by a small holder in a fixture, and read the
// results back through its public calls. Rows enter either one by one or through a memory stream,
// some of them built byte by byte to stand for older versions. Sorts, joins, merges and the
// summary then work on those rows and on the settings kept in the list itself. The totals at the
// end come from a second kind of holder, and that test also changes settings outside the list,
// which it must put back. The environment is registered here, before any test runs.
const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("kw"));

// Language and code page are set by hand and every other field keeps its initial value, so all
// holders of this file start from the same text settings.
settings::TTextsett_rec32 MakeTextSettings() {
  settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  return ts;
}

class KeywordsHolder : public TTextoriumholder {
 public:
  KeywordsHolder() : TTextoriumholder(nullptr, nullptr, nullptr, MakeTextSettings(), false, false, nullptr, nullptr) {}
};

// A word-list holder with statistics and a word list, as a source of totals.
class StudyHolder : public TTextoriumholder, public TWordListHolderLink {
 public:
  // The members are built in the order of their declaration: statistics, list, then ws. Both the
  // statistics and the list get this while the object is still under construction, and the list is
  // destroyed before the statistics.
  StudyHolder()
      : TTextoriumholder(nullptr, nullptr, nullptr, MakeTextSettings(), false, false, nullptr, nullptr),
        stats(std::make_unique<TQSStatsList>(this)),
        list(this, &MakeEntryOf<TWordlistEntry>, 0, lt_wordlist) {}
  TQSStatsList* StatsListOfHolder() override { return stats.get(); }
  // The requested list type is ignored: whatever kind is asked for, the caller gets the one word
  // list, still owned by this holder.
  TQSWordList* WordListOfHolder(TTextoriumList) override { return &list; }
  const settings::TWordlist_settings_rec& WordlistSettingsOfHolder() const override { return ws; }
  bool HolderHasIndexHandler() const override { return false; }
  std::unique_ptr<TQSStatsList> stats;
  TQSWordList list;
  settings::TWordlist_settings_rec ws{};
};

struct Fixture {
  // The holder is declared before the list, so it exists when the list takes its address and is
  // destroyed after it. Swapping the two declarations would leave the list with a holder that is
  // already gone.
  Fixture() : list(&holder, &MakeEntryOf<TKeyWordEntry>, 0x4B57, lt_wordlist) {}
  KeywordsHolder holder;
  TKeyWordList list;

  // Fields without a parameter, such as the reference frequency, stay 0 and are set on the row
  // afterwards where a test needs them. Both affixes are empty words, not null pointers, which the
  // row stream tells apart.
  int32_t AddRow(const char16_t* word, int32_t freq, float keyness, float bic = 0, float log_ratio = 0,
                 bool negative = false, int32_t texts = 1) {
    TKeyword_entry_rec d{};
    d.frequency = freq;
    d.keyness = keyness;
    d.BIC = bic;
    d.log_ratio = log_ratio;
    d.negative = negative ? 1 : 0;
    d.texts = texts;
    return list.Add(std::make_unique<TKeyWordEntry>(&list, d, NewWordW(word), NewWordW(u""), NewWordW(u"")));
  }
};

// Words are taken in the current row order, so comparing the result checks the order as well as
// the content.
std::vector<std::u16string> Words(const TKeyWordList& l) {
  std::vector<std::u16string> out;
  for (int32_t r = 0; r < l.Count(); ++r) out.push_back(l.KeyWordAsString(r));
  return out;
}

TEST(KeyWordListBasics, CreatedAsAKeyWordListWithKeynessSort) {
  Fixture f;
  EXPECT_EQ(f.list.ListType(), lt_keywords);
  EXPECT_EQ(f.list.BaseGridKind(), kKeyWordGridKind);
  EXPECT_TRUE(f.list.has_BIC_Scores);
  EXPECT_TRUE(f.list.has_LOGR_scores);
  EXPECT_EQ(f.list.SortKey(0), 6);
  ASSERT_NE(f.list.KWStats(), nullptr);
  f.AddRow(u"cat", 2, 1.5f);
  EXPECT_EQ(f.list.KeyWordAsString(0), u"cat");
  // Row 1 is past the end of this one-row list: the word is then empty and the record zero, so
  // callers get a harmless value and not an error.
  EXPECT_EQ(f.list.KeyWordAsString(1), u"");
  EXPECT_EQ(f.list.KeywordData(1).frequency, 0);
  EXPECT_EQ(f.list.KWSAsStringList(), (std::vector<std::u16string>{u"cat"}));
  // The limit counts as reached as soon as the rows equal MaxWanted: one row reaches 1 but not 2.
  f.list.KWSettings.MaxWanted = 1;
  EXPECT_TRUE(f.list.LimitReached());
  f.list.KWSettings.MaxWanted = 2;
  EXPECT_FALSE(f.list.LimitReached());
}

// ---- row stream ---------------------------------------------------------------------------

TEST(KeyWordListStream, RowBytes) {
  // A row is its 44-byte record followed by the notes, the prefix, the suffix and the word, 72
  // bytes here. Lengths count UTF-16 units, so "ab" has length 2 and takes 4 bytes.
  Fixture f;
  TKeyword_entry_rec d{};
  d.frequency = 3;
  d.reference_frequency = 1;
  d.keyness = 2.5f;
  d.texts = 2;
  d.BIC = 1.0f;
  // The patterns AA and BB make the two computation fields visible in the output: their bytes must
  // pass through unchanged and at their own offsets.
  std::memset(d.computation20, 0xAA, 4);
  d.log_ratio = -0.5f;
  d.negative = 1;
  d.reference_texts = 5;
  std::memset(d.computation36, 0xBB, 8);
  // The suffix is a null pointer and is written as length -1 with no characters, whereas an empty
  // word would have length 0.
  TKeyWordEntry e(&f.list, d, NewWordW(u"ab"), NewWordW(u"<"), nullptr, {u"n"});
  TQSMemoryStream s;
  ASSERT_TRUE(e.SaveToStream(s));
  const std::vector<uint8_t> expected = {
      0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // frequency, reference frequency
      0x00, 0x00, 0x20, 0x40, 0x02, 0x00, 0x00, 0x00,  // keyness 2.5, texts
      0x00, 0x00, 0x80, 0x3F, 0xAA, 0xAA, 0xAA, 0xAA,  // BIC 1.0, bytes 20-23
      0x00, 0x00, 0x00, 0xBF, 0x01, 0x00, 0x00, 0x00,  // log ratio -0.5, negative
      0x05, 0x00, 0x00, 0x00, 0xBB, 0xBB, 0xBB, 0xBB,  // reference texts, bytes 36-43
      0xBB, 0xBB, 0xBB, 0xBB,                          //
      0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x6E, 0x00,  // notes {"n"}
      0x01, 0x00, 0x00, 0x00, 0x3C, 0x00,                          // prefix "<"
      0xFF, 0xFF, 0xFF, 0xFF,                                      // no suffix
      0x02, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00,              // word "ab"
  };
  EXPECT_EQ(s.Bytes(), expected);
}

// A key-word list stream by hand: reserved byte, prefix, header block of the
// version, the Unicode byte, rows, then an empty statistics list.
std::vector<uint8_t> HandMadeList(int32_t version, int32_t rows, const std::function<void(TQSStream&)>& write_rows) {
  // The prefix states the row count given by the caller, whatever write_rows then writes. This
  // lets the bad-input test promise 5000 rows and supply none.
  TQSMemoryStream s;
  s.WriteByte(0);
  TEnginePrefix p;
  p.list_type = lt_keywords;
  p.grid_kind = kKeyWordGridKind;
  p.stored_entry_count = rows;
  WriteEnginePrefix(s, p);
  TQSListHeaderBlock h;
  h.SetVersion(version);
  h.Write(s);
  s.WriteByte(1);
  s.WriteByte(0);
  write_rows(s);
  // The empty statistics list needs a holder to be built with; this one lives just long enough to
  // save it.
  KeywordsHolder other;
  TQSStatsList stats(&other);
  stats.SaveToStream(s);
  return s.Bytes();
}

void OldRow(TQSStream& s, int32_t version, const char16_t* word, float keyness, uint8_t negative,
            const char16_t* prefix = u"") {
  // The same values are used for every version, so differences after reading come from the layout
  // alone. The frequencies 4 and 9 differ, so that swapped fields would show.
  TKeyword_entry_rec d{};
  d.frequency = 4;
  d.reference_frequency = 9;
  d.keyness = keyness;
  d.negative = negative;
  d.texts = 2;
  d.BIC = 0;
  d.log_ratio = 0;
  if (version <= 10) {
    // Up to version 10 a row holds just the first 12 bytes of the record: frequency, reference
    // frequency and keyness. Notes and affixes are absent too, and the word follows at once.
    s.WriteBuffer(&d, 12);
  } else {
    s.WriteBuffer(&d, sizeof d);
    // From version 11 to 22 four bytes stand where version 23 has the string list of notes. The
    // filler is not zero, so a reader that took it for a count would fail on it.
    if (version <= 22)
      s.WriteInt32(0x77777777);  // the 4 bytes that are skipped
    else
      WriteStringList(s, {});
    WriteUnknownLengthWordW(s, prefix);
    WriteUnknownLengthWordW(s, u"");
  }
  WriteUnknownLengthWordW(s, word);
  // These two bytes belong to the list's framing of a row, not to the row's own record: in
  // RowBytes a row saved alone ends with its word.
  s.WriteByte(0);
  s.WriteByte(0);
}

TEST(KeyWordListStream, VersionsDecideTheNegativeFlagAndTheFields) {
  struct Case {
    int32_t version;
    uint8_t stored_negative;
    uint8_t expected_negative;
  };
  // At version 21 the sign of the keyness decides: -3.5 gives a negative flag of 1 even when 0 is
  // stored. From version 22 the stored flag is taken as it is, so the same -3.5 with a stored 0
  // stays 0.
  const Case cases[] = {{21, 0, 1}, {22, 0, 0}, {23, 0, 0}, {21, 1, 1}};
  for (const Case& c : cases) {
    Fixture f;
    TQSMemoryStream s(HandMadeList(c.version, 1, [&](TQSStream& st) {
      OldRow(st, c.version, u"rare", -3.5f, c.stored_negative, u"<N>");
    }));
    ASSERT_TRUE(f.list.ReadFromStream(s)) << c.version;
    ASSERT_EQ(f.list.Count(), 1);
    const TKeyword_entry_rec d = f.list.KeywordData(0);
    EXPECT_FLOAT_EQ(d.keyness, -3.5f);
    EXPECT_EQ(d.negative, c.expected_negative) << c.version;
    EXPECT_EQ(d.reference_frequency, 9);
    EXPECT_EQ(d.texts, 2);
    // The prefix "<N>" of a single row is enough for the list to report affixes.
    EXPECT_TRUE(f.list.StoredListInfo().HasAffixes());
  }
  Fixture f;
  TQSMemoryStream s(HandMadeList(10, 2, [](TQSStream& st) {
    OldRow(st, 10, u"old", 7.0f, 0);
    OldRow(st, 10, u"older", 1.0f, 0);
  }));
  ASSERT_TRUE(f.list.ReadFromStream(s));
  ASSERT_EQ(f.list.Count(), 2);
  const TKeyword_entry_rec d = f.list.KeywordData(0);
  EXPECT_EQ(d.frequency, 4);
  EXPECT_FLOAT_EQ(d.keyness, 7.0f);
  EXPECT_EQ(d.texts, 0);  // not in a 12-byte row
  EXPECT_EQ(f.list.KeyWordRow(0)->MainWordPrefix(), u"");
  EXPECT_FALSE(f.list.StoredListInfo().HasAffixes());
  EXPECT_TRUE(f.list.StoredListInfo().SomeDataFieldsMissing());  // no row has texts
  // A new list starts with both score flags on; reading rows without any scores turns them off.
  EXPECT_FALSE(f.list.has_BIC_Scores);
  EXPECT_FALSE(f.list.has_LOGR_scores);
  // With the flags off, the BIC and log ratio columns report no number, although the records hold
  // 0 there. A missing score is thus not mistaken for a score of 0.
  EXPECT_EQ(f.list.NumericalData(7, 0).value, kNoNumber);
  EXPECT_EQ(f.list.NumericalData(9, 1).value, kNoNumber);
}

TEST(KeyWordListStream, RoundTripWithStatisticsAndScoreFlags) {
  Fixture f;
  // Both rows have a BIC score but a log ratio of 0. After reading, the BIC flag is therefore on
  // and the log ratio flag off, which shows that the flags follow the scores in the rows.
  f.AddRow(u"ship", 30, 55.5f, 40.0f, 0, false, 3);
  f.AddRow(u"the", 2, -20.0f, 9.0f, 0, true, 1);
  TOne_text_stats_rec rec{};
  rec.filename = u"/corpus/a.txt";
  rec.tokens = 500;
  f.list.KWStats()->Add(std::make_unique<TStatsEntry>(rec, f.list.KWStats(), false));
  f.list.n_actually_obtained = 2;
  TQSMemoryStream s;
  ASSERT_TRUE(f.list.SaveToStream(s));
  EXPECT_EQ(s.Bytes()[0], 0);
  EXPECT_EQ(f.list.GetVersionNumber(), kKeyWordListStreamVersion);

  Fixture g;
  // Saving left the position at the end of the stream, so it must go back to the start before
  // reading.
  s.Seek(0);
  ASSERT_TRUE(g.list.ReadFromStream(s));
  // Nothing may be left over: the reader has to consume the rows and the statistics exactly as the
  // writer laid them out.
  EXPECT_EQ(s.Remaining(), 0);
  EXPECT_EQ(Words(g.list), (std::vector<std::u16string>{u"ship", u"the"}));
  EXPECT_TRUE(g.list.has_BIC_Scores);
  EXPECT_FALSE(g.list.has_LOGR_scores);
  EXPECT_EQ(g.list.KeywordData(1).negative, 1);
  EXPECT_FALSE(g.list.StoredListInfo().SomeDataFieldsMissing());
  ASSERT_EQ(g.list.KWStats()->Count(), 1);
  EXPECT_EQ(g.list.KWStats()->Entry(0)->fdata.tokens, 500);
}

TEST(KeyWordListStream, BadInputGivesFalseAndAnEmptyList) {
  Fixture f;
  f.AddRow(u"ship", 30, 55.5f, 40.0f, 1.0f);
  TQSMemoryStream s;
  ASSERT_TRUE(f.list.SaveToStream(s));
  const std::vector<uint8_t> good = s.Bytes();
  const std::vector<std::vector<uint8_t>> bad = {
      std::vector<uint8_t>(good.begin(), good.begin() + 180),  // truncated in the row
      HandMadeList(23, 1, [](TQSStream& st) {
        // The record itself is complete, so the reader gets past it and meets the negative count
        // where version 23 expects the notes.
        TKeyword_entry_rec d{};
        st.WriteBuffer(&d, sizeof d);
        st.WriteInt32(-7);  // negative string-list count
      }),
      HandMadeList(23, 5000, [](TQSStream& st) {}),  // more rows than bytes
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    Fixture g;
    // The list holds a row before the failed read, so a count of 0 afterwards shows that old rows
    // are dropped too, and not just those read before the failure.
    g.AddRow(u"old", 1, 1.0f);
    TQSMemoryStream b(bad[i]);
    EXPECT_FALSE(g.list.ReadFromStream(b)) << i;
    EXPECT_EQ(g.list.Count(), 0) << i;
    EXPECT_FALSE(g.list.has_BIC_Scores) << i;
  }
}

// ---- columns ------------------------------------------------------------------------------

TEST(KeyWordListColumns, SharesScoresAndTheTextsMode) {
  Fixture f;
  f.AddRow(u"ship", 10, 55.5f, 40.0f, 2.0f, false, 0);
  TKeyWordEntry* e = f.list.KeyWordRow(0);
  e->data.reference_frequency = 4;
  f.list.KWSettings.study_running_words = 200;
  f.list.KWSettings.reference_running_words = 0;
  EXPECT_FLOAT_EQ(f.list.NumericalData(2, 0).value, 10);
  // The share is a percentage of the running words: 10 of 200 gives 5.
  EXPECT_FLOAT_EQ(f.list.NumericalData(3, 0).value, 5.0f);
  EXPECT_EQ(f.list.NumericalData(6, 0).value, kNoNumber);  // reference total below 1
  EXPECT_FLOAT_EQ(f.list.NumericalData(5, 0).value, 4);
  EXPECT_FLOAT_EQ(f.list.NumericalData(7, 0).value, 40.0f);
  EXPECT_FLOAT_EQ(f.list.NumericalData(8, 0).value, 55.5f);
  EXPECT_FLOAT_EQ(f.list.NumericalData(9, 0).value, 2.0f);
  // The p value is not stored in the row but worked out from its keyness when asked for.
  EXPECT_NEAR(f.list.NumericalData(10, 0).value, KeynessPValue(55.5f), 1e-12);
  EXPECT_FLOAT_EQ(f.list.NumericalData(11, 0).value, 10);
  EXPECT_EQ(f.list.NumericalData(12, 0).value, kNoNumber);

  // Texts mode: the study text total is 0, so column 3 has no value.
  f.list.KWSettings.text_dispersion_keyness = 1;
  f.list.KWSettings.study_texts = 0;
  EXPECT_EQ(f.list.NumericalData(3, 0).value, kNoNumber);
  f.list.KWSettings.study_texts = 4;
  e->data.texts = 1;
  // In texts mode the share counts texts and not occurrences: 1 text of 4 gives 25, where the
  // running words gave 5.
  EXPECT_FLOAT_EQ(f.list.NumericalData(3, 0).value, 25.0f);

  // In the grid the BIC score of a negative key word is negative; the texts
  // are shown, but for a row with joined forms whose texts were not
  // checked; the lemma column waits for texts and lemmas to be checked.
  e->data.negative = 1;
  int32_t row = 0;
  // The sign is added for display alone: the record and NumericalData keep the BIC score as 40,
  // and the negative flag turns it into -40 in the grid.
  EXPECT_FLOAT_EQ(f.list.DrawgridDataRec(7, row, kKeyWordGridKind).numbers.value, -40.0f);
  EXPECT_FLOAT_EQ(f.list.DrawgridDataRec(4, row, kKeyWordGridKind).numbers.value, 1);
  EXPECT_EQ(f.list.DrawgridDataRec(11, row, kKeyWordGridKind).numbers.value, kNoNumber);
  f.AddRow(u"ships", 3, 1.0f);
  f.list.Join(0, 1, false);
  EXPECT_EQ(f.list.DrawgridDataRec(4, row, kKeyWordGridKind).numbers.value, kNoNumber);
  f.list.StoredListInfo().SetTextsChecked(true);
  f.list.StoredListInfo().SetLemmasChecked(true);
  EXPECT_FLOAT_EQ(f.list.DrawgridDataRec(4, row, kKeyWordGridKind).numbers.value, 1);
  // The lemma column adds the joined rows to the row's own frequency: 10 for "ship" and 3 for
  // "ships" give 13.
  EXPECT_FLOAT_EQ(f.list.DrawgridDataRec(11, row, kKeyWordGridKind).numbers.value, 13);
}

TEST(KeyWordListColumns, LemmaLinesAndCloud) {
  Fixture f;
  f.AddRow(u"a", 1, 1.0f);
  f.AddRow(u"b", 2, 1.0f);
  f.AddRow(u"c", 3, 1.0f);
  f.AddRow(u"x", 4, 12.6f);
  // The first index is the head and the second the row that joins it. All three go under "x",
  // whose total becomes 4 + 1 + 2 + 3 = 10, while the joined rows keep their places in the list.
  f.list.Join(3, 0, false);
  f.list.Join(3, 1, false);
  f.list.Join(3, 2, false);
  EXPECT_EQ(f.list.LemmaListFromThisList(), (std::vector<std::u16string>{u"x -> a,b,c"}));
  EXPECT_FLOAT_EQ(f.list.NumericalData(11, 3).value, 10);
  std::vector<TJoinedWordLine> lines;
  f.list.AddJoinedWordDataToStringlist(3, lines);
  ASSERT_EQ(lines.size(), 3u);
  // Each line points to the joined row itself, not to a copy, and the lines follow the order of
  // joining.
  EXPECT_EQ(lines[2].entry, f.list.Get(2));

  // The cloud weighs a word by its rounded keyness: 12.6 gives 13, not the frequency 4 or the
  // joined total 10. The call also moves the cursor on, so the next one is past the last row and
  // returns an empty word.
  f.list.cloud_cursor = 3;
  const TWordFreqAndSourceNum d = f.list.GetNextCloudDatum();
  EXPECT_EQ(d.word, u"x");
  EXPECT_EQ(d.freq, 13);
  EXPECT_EQ(d.source_num, 4);
  EXPECT_EQ(f.list.GetNextCloudDatum().word, u"");
}

TEST(KeyWordListMerge, RowsAndJoinsMoveAndOutliveTheOtherHolder) {
  Fixture f;
  f.AddRow(u"ship", 3, 9.0f);
  auto other = std::make_unique<Fixture>();
  other->AddRow(u"sea", 2, 4.0f);
  other->AddRow(u"seas", 1, 2.0f);
  other->list.Join(0, 1, false);
  other->list.SetACategoryString(0, 12, u"water");
  // Merging a list with itself is refused; the rows would otherwise be source and target at once.
  EXPECT_FALSE(f.list.MergeWith(f.list));
  ASSERT_TRUE(f.list.MergeWith(other->list));
  EXPECT_EQ(other->list.Count(), 0);
  // The checks below run after the other list and its holder are destroyed, so a row, join or
  // category that still depended on them would be caught. The row "sea" moves from index 0 to 1
  // and takes its category with it.
  other.reset();  // the other list's holder is gone
  EXPECT_EQ(Words(f.list), (std::vector<std::u16string>{u"ship", u"sea", u"seas"}));
  EXPECT_EQ(f.list.LemmaListFromThisList(), (std::vector<std::u16string>{u"sea -> seas"}));
  EXPECT_EQ(f.list.Get(1)->Holder(), &f.holder);
  EXPECT_EQ(f.list.GetACategoryString(1, 12), u"water");
}

// ---- sorts --------------------------------------------------------------------------------

TEST(KeyWordListSort, KindsOrderTheRows) {
  Fixture f;
  f.AddRow(u"b", 5, 5.0f, 4.0f, 0.1f);
  // This row is negative with a BIC score of 6, which kind 8 sorts as -6: it comes before "a" with
  // 1 and "b" with 4. Sorted by the stored score it would come last.
  f.AddRow(u"c", 1, -8.0f, 6.0f, -2.0f, true);
  f.AddRow(u"a", 9, 2.0f, 1.0f, 0.5f);
  struct Case {
    int32_t kind;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {0, {u"a", u"b", u"c"}},  {4, {u"c", u"b", u"a"}}, {6, {u"c", u"a", u"b"}},
      {7, {u"a", u"b", u"c"}},  {8, {u"c", u"a", u"b"}}, {9, {u"c", u"b", u"a"}},
  };
  for (const Case& c : cases) {
    // Each case starts from the order the previous one left, not from the order of adding. The
    // last two arguments of DoASort are the first and last row, both included.
    f.list.Set1Sort(0, c.kind);
    f.list.DoASort(1, 0, f.list.Count() - 1);
    EXPECT_EQ(Words(f.list), c.expected) << "kind " << c.kind;
  }
  // Sorted by log ratio: a word is still found.
  EXPECT_EQ(f.list.Find_Word(u"a"), 2);
  f.list.EnsureAlphabeticalAscendingSort();
  f.list.DoASort(1, 0, f.list.Count() - 1);
  EXPECT_EQ(f.list.Find_Word(u"b"), 1);
  EXPECT_EQ(f.list.Find_Word(u"b", u"", u""), 1);
  EXPECT_EQ(f.list.Find_Word(u"zz"), -1);
}

TEST(KeyWordListSort, HeaderColumns) {
  Fixture f;
  // Columns that rank rows alike share a sort kind: 2 and 3 are the frequency and its share of one
  // fixed total, 8 and 10 the keyness and the p value derived from it.
  const int32_t level0[][2] = {{1, 0}, {2, 4}, {3, 4}, {4, 12}, {5, 5}, {6, 5}, {7, 8},
                               {8, 6}, {9, 9}, {10, 6}, {11, 14}, {12, 13}, {0, 0}};
  for (const auto& c : level0) EXPECT_EQ(f.list.HeaderColumnToSortNeeded(0, c[0]), c[1]) << c[0];
  // On the second level both columns tried give the keyness kind 6, and on the third level column
  // 8 gives the word kind 0.
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(1, 3), 6);
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(1, 1), 6);
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(2, 8), 0);
  // Style 3 changes what the word column asks for: kind 1 on the first level, with kind 0 in place
  // of keyness on the second.
  f.list.word_sort_style = 3;
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(1, 1), 0);
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(0, 1), 1);
}

// ---- summary ------------------------------------------------------------------------------

TEST(KeyWordListSummary, ShareFoundInTheReferenceCorpusAndLimits) {
  Fixture f;
  // Below 50 percent the line ends with a warning mark; exactly 50 no longer gets one.
  f.list.KWSettings.first_pass_found_percent = 49;
  f.list.KWSettings.MaxWanted = 1500;
  std::vector<std::u16string> lines = f.list.DetailsOfCurrentSettings();
  // The lines are captured by reference, so the helper searches the new summary each time lines is
  // assigned again. It returns the first match, or an empty string if there is none.
  auto line_with = [&](const std::u16string& part) {
    for (const auto& l : lines)
      if (l.find(part) != std::u16string::npos) return l;
    return std::u16string();
  };
  const std::u16string share = line_with(u"reference corpus:");
  // The check for an empty line must stop the test here, since size() - 4 would wrap around on a
  // line that was not found.
  ASSERT_FALSE(share.empty());
  EXPECT_EQ(share.substr(share.size() - 4), u"***!");
  EXPECT_EQ(line_with(u"maximum wanted"), u"maximum wanted: 1,500");
  EXPECT_EQ(lines.back(), u"key words found: 0");

  f.list.KWSettings.first_pass_found_percent = 50;
  lines = f.list.DetailsOfCurrentSettings();
  EXPECT_EQ(line_with(u"reference corpus:").find(u"***!"), std::u16string::npos);

  f.list.KWSettings.first_study_multi_text = 1;  // the share is left out
  lines = f.list.DetailsOfCurrentSettings();
  EXPECT_TRUE(line_with(u"reference corpus:").empty());

  // Rows cut below the limit: the lowest BIC score of the rows left.
  f.AddRow(u"a", 1, 9.0f, 7.25f);
  f.AddRow(u"b", 1, 9.0f, 3.5f);
  // Five entries were found and two rows are left, so three count as removed. The score reported
  // is the lower one of the two rows, 3.5, not that of a removed row.
  f.list.n_actually_obtained = 5;
  lines = f.list.DetailsOfCurrentSettings();
  EXPECT_EQ(lines[lines.size() - 2], u"entries reached your preset limit: 2");
  EXPECT_EQ(lines.back(), u"5 entries found, 3 removed below the BIC score 3.500");

  // No row left: no lowest score to report.
  Fixture g;
  g.list.n_actually_obtained = 4;
  lines = g.list.DetailsOfCurrentSettings();
  EXPECT_EQ(lines.back(), u"4 entries found, 4 removed");
}

// ---- totals from word-list holders ----------------------------------------------------------

TEST(KeyWordListTotals, RunningWordsAndTextsOfStudyAndReference) {
  StudyHolder study;
  study.stats->Add(std::make_unique<TStatsEntry>(study.stats.get(), &study));
  study.stats->Add(std::make_unique<TStatsEntry>(study.stats.get(), &study));
  // The total is set directly in the overall statistics. The study total must come from here,
  // while the number of texts is the number of entries, 2.
  study.stats->Overall_stats.tokens = 1000;
  study.list.AddWordRow(u"a", 20, 1);
  study.list.AddWordRow(u"b", 10, 1);

  Fixture f;
  f.list.GetRunningWordsIntoSettings(&study, kw_study);
  EXPECT_EQ(f.list.KWSettings.study_texts, 2);
  EXPECT_EQ(f.list.KWSettings.study_running_words, 1000);

  // These settings are shared beyond this list, so a copy is kept and put back right after the one
  // call that needs the change.
  settings::TWordlist_index_settings_rec saved{};
  GetWordlistIndexSettings(&saved);
  settings::TWordlist_index_settings_rec s = saved;
  // The flag is reached by its byte offset, so this line depends on the layout of the settings
  // record and must follow any change to it.
  reinterpret_cast<uint8_t*>(&s)[3037] = 1;  // the running words used in the list
  SetWordlistIndexSettings(&s);
  f.list.GetRunningWordsIntoSettings(&study, kw_reference);
  SetWordlistIndexSettings(&saved);
  EXPECT_EQ(f.list.KWSettings.reference_texts, 2);
  // With the flag on, the total is the sum of the row frequencies, 20 + 10 = 30, and not the 1000
  // of the statistics. The call for the reference leaves the study figures as they were.
  EXPECT_EQ(f.list.KWSettings.reference_running_words, 30);
  EXPECT_EQ(f.list.KWSettings.study_running_words, 1000);
}

}  // namespace
}  // namespace qs
