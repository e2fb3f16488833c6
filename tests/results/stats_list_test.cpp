// The per-text statistics list: finishing the standard deviations, word
// lengths, the stored record and list stream byte for byte, the version and
// bad-input rules, merging, grid values, stop-list figures, existence
// checks and the statistics file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "tests/support/unique_block.h"
#include "texts/ChosenTextsFile.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Makes tokens two more than the words used, so a test can tell which of the two a method
// returned. The word lengths, two words of 3 letters and two of 5, have a mean of 4.
TOne_text_stats_rec Text(const std::u16string& name, int32_t tokens_used, int32_t types) {
  TOne_text_stats_rec r;
  r.filename = name;
  r.running_words_used.count = tokens_used;
  r.tokens = tokens_used + 2;
  r.types = types;
  r.sttr_basis = 1000;
  r.textual_date = 2460000.5;
  r.text_size = static_cast<uint32_t>(tokens_used * 6);
  r.word_lengths[3] = 2;
  r.word_lengths[5] = 2;
  return r;
}

// Copies the bytes because the offset need not be aligned for an int32_t. There is no bounds
// check: the caller must know that four bytes exist at that offset.
int32_t IntAt(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class StatsListTest : public ::testing::Test {
 protected:
  // Runs before each test, settings block included, because several tests store settings of their
  // own, such as the basis of 750 or the stop-list options.
  void SetUp() override {
    test::UseUniqueSettingsBlock("sl");
    SetupSetstoreSharing();
    rt::SetCurrentTool(0);
    // The process id keeps test programs running at the same time apart; TearDown removes the
    // folder with all it holds.
    dir_ = fs::temp_directory_path() / ("qs_stats_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::u16string Path(const std::string& name) const { return rt::Utf8ToUtf16((dir_ / name).string()); }

  // The lists are built with its address. They are locals of the test bodies, so they are gone
  // before this member is destroyed.
  TQSBaseHolder holder_;
  fs::path dir_;
};

TEST_F(StatsListTest, FinishingAndWordLengths) {
  // The third figure goes in as a sum of squared deviations and comes out as the standard
  // deviation, the root of sum / (count - 1), in the same field. Finishing must therefore happen
  // once: a second pass would turn the paragraphs' 2 into sqrt(2 / 2) = 1.
  TOne_text_stats_data d;
  d.sentences = {1, 12.0f, 5.0f};  // one sentence: deviation 0
  d.paragraphs = {3, 4.0f, 8.0f};  // sqrt(8 / 2) = 2
  d.running_words_used = {10, 0.0f, 9.0f};
  d.sttr = {5, 400.0f, 36.0f};     // sqrt(36 / 4) = 3
  FinishStandardDeviations(d);
  EXPECT_EQ(d.sentences.sd, 0.0f);
  EXPECT_FLOAT_EQ(d.paragraphs.sd, 2.0f);
  EXPECT_FLOAT_EQ(d.sttr.sd, 3.0f);
  EXPECT_EQ(d.running_words_used.sd, 9.0f);  // not finished

  d.word_lengths[3] = 2;
  d.word_lengths[5] = 2;
  // Slot n counts the words of n letters. If slot 0 took part, the mean would be 16 / 11 instead
  // of 16 / 4 = 4.
  d.word_lengths[0] = 7;  // ignored
  const TMeanAndSD m = MeanAndSDWordLength(d);
  EXPECT_FLOAT_EQ(m.mean, 4.0f);
  // Each of the four words lies 1 away from the mean, so the squares add up to 4, and sqrt(4 / 3)
  // = 1.1547.
  EXPECT_NEAR(m.sd, 1.1547, 1e-4);
  TOne_text_stats_data one;
  one.word_lengths[4] = 1;
  // One word would mean dividing by count - 1 = 0, and no words by a count of 0; both cases give 0
  // instead.
  EXPECT_EQ(MeanAndSDWordLength(one).sd, 0.0f);
  EXPECT_EQ(MeanAndSDWordLength(TOne_text_stats_data{}).mean, 0.0f);
}

TEST_F(StatsListTest, EntryStreamsItsRecordThenItsName) {
  TQSStatsList list(&holder_);
  TOne_text_stats_rec r = Text(u"/corpus/a.txt", 7, 5);
  TStatsEntry e(r, &list, false);
  // The entry splits the full name: the folder goes into the list's shared folder table and the
  // record keeps the bare name with an index into that table. DataFormatted joins the two again,
  // so an entry depends on its list for its full name.
  EXPECT_EQ(e.fdata.filename, u"a.txt");
  EXPECT_EQ(list.folderlist, std::vector<std::u16string>{u"/corpus"});
  EXPECT_EQ(e.DataFormatted().filename, u"/corpus/a.txt");
  TQSMemoryStream s;
  ASSERT_TRUE(e.SaveToStream(s));
  const std::vector<uint8_t>& b = s.Bytes();
  // A fixed record of 360 bytes, then a 4-byte length and the name "a.txt" as 5 units of 2 bytes.
  // The offsets below are the stored layout, so moving a field in the record breaks files already
  // saved.
  ASSERT_EQ(b.size(), 360u + 4 + 10);
  EXPECT_EQ(IntAt(b, 0), 7);
  EXPECT_EQ(IntAt(b, 60), 9);
  EXPECT_EQ(IntAt(b, 76), 5);
  EXPECT_EQ(IntAt(b, 128), 2);  // length 3 at 116 + 3 * 4
  EXPECT_EQ(IntAt(b, 324), 0);  // the folder's index
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 336, b.begin() + 340), (std::vector<uint8_t>{0x51, 0x53, 0x54, 0x53}));
  // The length counts UTF-16 units, not bytes: 5 for a name that takes up 10.
  EXPECT_EQ(IntAt(b, 360), 5);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 364, b.begin() + 366), (std::vector<uint8_t>{'a', 0}));
}

TEST_F(StatsListTest, ListRoundTripWithFoldersAndVersion22) {
  TQSStatsList list(&holder_);
  list.Add(std::make_unique<TStatsEntry>(Text(u"/corpus/a.txt", 10, 6), &list, false));
  // A name without a folder still needs an index, so it gets an empty string in the folder table.
  // That makes two folders for three texts, since b.txt reuses the entry of a.txt.
  list.Add(std::make_unique<TStatsEntry>(Text(u"bare.txt", 20, 9), &list, false));
  list.Add(std::make_unique<TStatsEntry>(Text(u"/corpus/b.txt", 30, 12), &list, false));
  list.Overall_stats.running_words_used.count = 60;
  list.Overall_stats.sttr = {3, 450.0f, 1.5f};
  TQSMemoryStream s;
  ASSERT_TRUE(list.SaveToStream(s));
  EXPECT_EQ(IntAt(s.Bytes(), kEnginePrefixSize + 12), kStatsListVersion);

  TQSStatsList back(&holder_);
  TQSMemoryStream in(s.Bytes());
  ASSERT_TRUE(back.ReadFromStream(in));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.EntryFullFilename(0), u"/corpus/a.txt");
  EXPECT_EQ(back.EntryFullFilename(1), u"bare.txt");  // an empty folder entry
  EXPECT_EQ(back.EntryFullFilename(2), u"/corpus/b.txt");
  EXPECT_EQ(back.folderlist, (std::vector<std::u16string>{u"/corpus", u""}));
  EXPECT_EQ(back.Overall_stats.filename, kQSOverall);
  EXPECT_EQ(back.Overall_stats.running_words_used.count, 60);
  EXPECT_FLOAT_EQ(back.Overall_stats.sttr.mean, 450.0f);
  EXPECT_EQ(back.Overall_stats.sentinel, kStatsRecordSentinel);
  // The reader must use up exactly what the writer produced; bytes left over would mean that the
  // two disagree about the layout.
  EXPECT_EQ(in.Remaining(), 0);
}

TEST_F(StatsListTest, OlderVersionsAndBadStreamsAreRefused) {
  TQSStatsList list(&holder_);
  list.Add(std::make_unique<TStatsEntry>(Text(u"/c/a.txt", 10, 6), &list, false));
  TQSMemoryStream s;
  ASSERT_TRUE(list.SaveToStream(s));
  const std::vector<uint8_t> good = s.Bytes();

  std::vector<uint8_t> old = good;
  // Changes only the low byte of the little-endian version number; the rest of the stream stays
  // valid, so the version alone causes the refusal.
  old[kEnginePrefixSize + 12] = 21;
  TQSStatsList back(&holder_);
  rt::ClearFailureMessage();
  TQSMemoryStream in(old);
  EXPECT_FALSE(back.ReadFromStream(in));
  EXPECT_NE(rt::FailureMessage().find(u"older layout"), std::u16string::npos);
  EXPECT_EQ(back.Count(), 0);

  // Cuts the stream at 0, 37, 74 and so on, always short of its full length. Every cut must be
  // refused and leave the list empty, wherever in the record, the names or the totals it falls.
  for (size_t cut = 0; cut < good.size(); cut += 37) {
    TQSMemoryStream part(std::vector<uint8_t>(good.begin(), good.begin() + cut));
    EXPECT_FALSE(back.ReadFromStream(part)) << cut;
    EXPECT_EQ(back.Count(), 0);
  }
  // A folder count the bytes cannot hold.
  std::vector<uint8_t> huge = good;
  // Counts back from the end: 14 bytes of overall name and its 4-byte length, 4 bytes for "/c" and
  // its 4-byte length, then the 4-byte folder count itself, 30 bytes in all. The check below
  // confirms the place before it is altered, so a change of layout stops the test here.
  const size_t folders_at = good.size() - 4 - 4 - 2 * 2 - 4 - 14;  // count, "/c", overall name
  ASSERT_EQ(IntAt(huge, folders_at), 1);
  // Sets the highest byte, turning a count of 1 into 0x40000001, over a thousand million folders.
  huge[folders_at + 3] = 0x40;
  TQSMemoryStream bad(huge);
  EXPECT_FALSE(back.ReadFromStream(bad));
}

TEST_F(StatsListTest, ZeroBasisTakesTheWordListSettings) {
  settings::TWordlist_settings_rec w{};
  w.value0 = 750;
  SetWordlistSettings(&w);
  TQSStatsList list(&holder_);
  TOne_text_stats_rec r = Text(u"/c/a.txt", 10, 6);
  // A basis of 0 stands for "not given". After saving and reading back, both the text and the
  // overall row carry the 750 from the word-list settings.
  r.sttr_basis = 0;
  list.Add(std::make_unique<TStatsEntry>(r, &list, false));
  TQSMemoryStream s;
  ASSERT_TRUE(list.SaveToStream(s));
  TQSStatsList back(&holder_);
  TQSMemoryStream in(s.Bytes());
  ASSERT_TRUE(back.ReadFromStream(in));
  EXPECT_EQ(back.Entry(0)->fdata.sttr_basis, 750);
  EXPECT_EQ(back.Overall_stats.sttr_basis, 750);
}

TEST_F(StatsListTest, MergeAddsNewTextsAndMergesOverallRows) {
  TQSStatsList a(&holder_), b(&holder_);
  a.Add(std::make_unique<TStatsEntry>(Text(u"/c/one.txt", 10, 6), &a, false));
  b.Add(std::make_unique<TStatsEntry>(Text(u"/C/ONE.TXT", 10, 6), &b, false));  // the same text
  b.Add(std::make_unique<TStatsEntry>(Text(u"/d/two.txt", 20, 8), &b, false));
  a.Overall_stats.sttr = {2, 400.0f, 10.0f};
  b.Overall_stats.sttr = {2, 500.0f, 10.0f};
  a.Overall_stats.sentences = {4, 10.0f, 2.0f};
  b.Overall_stats.sentences = {4, 10.0f, 2.0f};
  a.Overall_stats.word_lengths[4] = 3;
  b.Overall_stats.word_lengths[4] = 5;
  a.Overall_stats.tokens = 100;
  b.Overall_stats.tokens = 50;
  // The number of types comes from the caller, because a word found in both lists would be counted
  // twice if the two figures were added. The last two arguments are the bases of the standardised
  // ratio in each list.
  ASSERT_TRUE(a.MergeWith(b, 77, 1000, 1000));
  // Names are compared without regard to case, so "/C/ONE.TXT" is taken as the text already
  // present and only two.txt is added.
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a.EntryFullFilename(1), u"/d/two.txt");
  // Both means rest on 2 samples, so the result lies halfway: (2 * 400 + 2 * 500) / 4 = 450.
  EXPECT_FLOAT_EQ(a.Overall_stats.sttr.mean, 450.0f);
  EXPECT_EQ(a.Overall_stats.sttr.count, 4);
  EXPECT_EQ(a.Overall_stats.sentences.count, 8);
  EXPECT_EQ(a.Overall_stats.types, 77);
  EXPECT_EQ(a.Overall_stats.tokens, 150);
  EXPECT_EQ(a.Overall_stats.word_lengths[4], 8);

  TQSStatsList c(&holder_), d(&holder_);
  c.Overall_stats.sttr = {2, 400.0f, 10.0f};
  ASSERT_TRUE(c.MergeWith(d, 0, 1000, 500));  // different bases
  // Ratios worked out on different bases cannot be averaged, so the figure is reset to 0 while the
  // merge itself still succeeds.
  EXPECT_EQ(c.Overall_stats.sttr.mean, 0.0f);
}

// Figures read from files may lie near the ends of their fields: merged
// sums stay at the field's limit instead of wrapping, and a count that a
// float carries past 2^31 - 1 is clamped when read back as a whole number.
TEST_F(StatsListTest, MergedSumsAndTokenCountsSaturate) {
  TQSStatsList a(&holder_), b(&holder_);
  // The true sum would be 95 past the largest int32_t. The removed numbers below go past the
  // smallest one by the same amount.
  a.Overall_stats.tokens = INT32_MAX - 5;
  b.Overall_stats.tokens = 100;
  a.Overall_stats.numbers_removed = INT32_MIN + 5;
  b.Overall_stats.numbers_removed = -100;
  a.Overall_stats.word_lengths[7] = INT32_MAX;
  b.Overall_stats.word_lengths[7] = INT32_MAX;
  a.Overall_stats.text_size = UINT32_MAX - 1;
  b.Overall_stats.text_size = 10;
  // An ordinary sum, 3 + 4, to show that limiting leaves normal figures alone.
  a.Overall_stats.stoplist_tokens_removed = 3;
  b.Overall_stats.stoplist_tokens_removed = 4;
  ASSERT_TRUE(a.MergeWith(b, 1, 1000, 1000));
  EXPECT_EQ(a.Overall_stats.tokens, INT32_MAX);
  EXPECT_EQ(a.Overall_stats.numbers_removed, INT32_MIN);
  EXPECT_EQ(a.Overall_stats.word_lengths[7], INT32_MAX);
  EXPECT_EQ(a.Overall_stats.text_size, UINT32_MAX);
  EXPECT_EQ(a.Overall_stats.stoplist_tokens_removed, 7);

  TQSStatsList list(&holder_);
  TOne_text_stats_rec big = Text(u"/c/big.txt", 10, 5);
  // A float cannot hold 2147483647 and rounds it up to 2147483648, one more than an int32_t can
  // take, so converting it back needs the clamp.
  big.tokens = INT32_MAX;
  list.Add(std::make_unique<TStatsEntry>(big, &list, false));
  EXPECT_EQ(list.EntryTokensUsed(0), INT32_MAX);
}

TEST_F(StatsListTest, GridValues) {
  ASSERT_EQ(SetDisplayWordsPerMillion(nd_percent), 1);
  TQSStatsList list(&holder_);
  TOne_text_stats_rec none = Text(u"/c/none.txt", 0, 0);
  none.sttr_basis = 0;
  list.Add(std::make_unique<TStatsEntry>(none, &list, false));
  // A text with no words used, no types and no basis is left out of this count, though it keeps
  // its place in the list as entry 0.
  EXPECT_EQ(list.OverallCount(), 0);
  list.Add(std::make_unique<TStatsEntry>(Text(u"/c/some.txt", 200, 50), &list, false));
  EXPECT_EQ(list.OverallCount(), 1);

  // Tokens used 0: no type/token ratio, and no standardised figures without a basis.
  EXPECT_EQ(list.NumericalData(stats_type_token_ratio + 1, 0).value, kNoNumber);
  EXPECT_EQ(list.NumericalData(stats_standardised_ttr + 1, 0).value, kNoNumber);
  const TNumberDisplayAndSinglesRec ttr = list.NumericalData(stats_type_token_ratio + 1, 1);
  // 50 types in 200 words used is 25 percent; the total returned alongside is the 200 it was
  // worked out from.
  EXPECT_FLOAT_EQ(ttr.value, 25.0f);
  EXPECT_EQ(ttr.number_type, nd_percent);
  EXPECT_EQ(ttr.total, 200);
  EXPECT_EQ(list.NumericalData(stats_word_length_mean + 1, 1).number_type, nd_decimals);
  EXPECT_FLOAT_EQ(list.NumericalData(stats_word_length_mean + 1, 1).value, 4.0f);
  // The columns for word lengths follow one another, and with the offset of one, stats_01_letter +
  // 1 is length 1 and + 3 is length 3.
  EXPECT_FLOAT_EQ(list.NumericalData(stats_01_letter + 3, 1).value, 2.0f);  // length 3
  EXPECT_EQ(list.EntryTokensUsed(1), 202);  // grid column 3: the text's running words
  // The list has two entries, so index 5 is out of range and gives 0.
  EXPECT_EQ(list.EntryTokensUsed(5), 0);

  // Grid row 0 is the overall row; the file-name column shows bare names.
  int32_t row = 0;
  EXPECT_EQ(list.DrawgridDataRec(1, row, kStatsGridKind).text, kQSOverall);
  // With the overall row at 0, grid row 2 shows entry 1.
  row = 2;
  EXPECT_EQ(list.DrawgridDataRec(1, row, kStatsGridKind).text, u"some.txt");
  row = 2;
  EXPECT_FLOAT_EQ(list.DrawgridDataRec(stats_types + 1, row, kStatsGridKind).numbers.value, 50.0f);
  row = 1;
  // The same entry shows its full path in this kind of grid, while the statistics grid has the
  // bare name.
  EXPECT_EQ(list.DrawgridDataRec(1, row, kFileNameGridKind).text, u"/c/none.txt");
  EXPECT_EQ(list.Entry(1)->GetAWordAsString(1, stats_types + 1), u"50");

  // No text here has a figure for removed numbers, whereas one non-zero value, the 50 types of
  // some.txt, is enough for a column to count as filled.
  EXPECT_TRUE(list.IsEmptyDataColumn(stats_numbers_removed + 1));
  EXPECT_FALSE(list.IsEmptyDataColumn(stats_types + 1));
}

TEST_F(StatsListTest, StopListFigures) {
  TStatsWordLengths lengths{};
  lengths[2] = 4;
  for (bool subtract : {false, true}) {
    // Bit 16 of the second argument decides whether the stop-list figures are taken off the
    // totals.
    SetStopListSettings(0, subtract ? (1 << 16) : 0);
    // A new list for each pass, so that both start from the same totals.
    TQSStatsList list(&holder_);
    list.Overall_stats.types = 100;
    list.Overall_stats.running_words_used.count = 1000;
    list.Overall_stats.word_lengths[2] = 10;
    list.SetStopListInfo(3, 40, lengths);
    // With the bit set, 3 types, 40 words and the 4 words of length 2 come off: 97, 960 and 6. The
    // removed amounts are recorded either way.
    EXPECT_EQ(list.Overall_stats.types, subtract ? 97 : 100);
    EXPECT_EQ(list.Overall_stats.running_words_used.count, subtract ? 960 : 1000);
    EXPECT_EQ(list.Overall_stats.word_lengths[2], subtract ? 6 : 10);
    EXPECT_EQ(list.Overall_stats.stoplist_tokens_removed, 40);
    EXPECT_EQ(list.Overall_stats.stoplist_types_removed, 3);
  }
}

TEST_F(StatsListTest, FilesStillExistingLooksAtEachTextOfAnExistingFolder) {
  std::ofstream(dir_ / "here.txt") << "x";
  const std::u16string folder = rt::Utf8ToUtf16(dir_.string());
  TQSStatsList list(&holder_);
  // The first text of the folder is gone; the folder and its second text are not.
  list.Add(std::make_unique<TStatsEntry>(Text(folder + u"/gone.txt", 1, 1), &list, false));
  list.Add(std::make_unique<TStatsEntry>(Text(folder + u"/here.txt", 1, 1), &list, false));
  // Two texts of one absent folder: the second must be marked missing as well, not just the one
  // that is met first.
  list.Add(std::make_unique<TStatsEntry>(Text(u"/no/such/folder/a.txt", 1, 1), &list, false));
  list.Add(std::make_unique<TStatsEntry>(Text(u"/no/such/folder/b.txt", 1, 1), &list, false));
  EXPECT_EQ(list.FilesStillExisting(false), 1);
  EXPECT_EQ(list.Entry(0)->fdata.file_still_exists, 0);
  EXPECT_EQ(list.Entry(1)->fdata.file_still_exists, 1);
  EXPECT_EQ(list.Entry(3)->fdata.file_still_exists, 0);
}

TEST_F(StatsListTest, NamesSortsAndChosenTexts) {
  TQSStatsList list(&holder_);
  list.Add(std::make_unique<TStatsEntry>(Text(u"/data/old/b.txt", 1, 1), &list, false));
  list.Add(std::make_unique<TStatsEntry>(Text(u"/data/old/a.txt", 1, 1), &list, false));
  list.SetSortToFNameSort();
  // The sort order has to be chosen first. The last argument is the index of the last entry, not a
  // count.
  list.DoASort(1, 0, list.Count() - 1);
  EXPECT_EQ(list.EntryFullFilename(0), u"/data/old/a.txt");
  // The search ignores case and returns the index after sorting, which is why b.txt is now at 1.
  EXPECT_EQ(list.Find_Word(u"/DATA/OLD/B.TXT"), 1);
  // With true, folder names are searched. The result is 1 because both texts share a single folder
  // entry, and changing it moves them both.
  EXPECT_EQ(list.DoAFilenameSearchAndReplace(u"OLD", u"new", true), 1);
  EXPECT_EQ(list.EntryFullFilename(1), u"/data/new/b.txt");
  // With false, the bare names are searched. "A." matches the start of "a.txt" regardless of case
  // and leaves b.txt alone.
  EXPECT_EQ(list.DoAFilenameSearchAndReplace(u"A.", u"c.", false), 1);
  EXPECT_EQ(list.EntryFullFilename(0), u"/data/new/c.txt");

  list.SetCentrality(1, {12.5f, 2.0f});
  EXPECT_FLOAT_EQ(list.GetCentrality(1).mean, 12.5f);
  // An index without a score gives zeros, as does one whose scores have been cleared.
  EXPECT_EQ(list.GetCentrality(9).mean, 0.0f);
  list.ClearCentralityScores();
  EXPECT_EQ(list.GetCentrality(1).mean, 0.0f);

  TQSFileDetails files(false, 0);
  ASSERT_TRUE(list.BuildQSFileDetails(&files));
  // Building again into the same object must not add a text it already holds, so the count below
  // stays at 2.
  ASSERT_TRUE(list.BuildQSFileDetails(&files));  // nothing twice
  ASSERT_EQ(files.FileCount(), 2);
  EXPECT_EQ(files.FullFilename(0), u"/data/new/c.txt");
  EXPECT_FALSE(list.BuildQSFileDetails(nullptr));
}

TEST_F(StatsListTest, StatisticsFile) {
  TQSStatsList list(&holder_);
  list.Add(std::make_unique<TStatsEntry>(Text(u"/c/a.txt", 10, 6), &list, false));
  const std::u16string f = Path("x.stats");
  ASSERT_TRUE(list.SaveToFile(f));
  TQSStatsList back(&holder_);
  ASSERT_TRUE(back.ReadFromFile(f));
  EXPECT_EQ(back.EntryFullFilename(0), u"/c/a.txt");
  // Reading must not depend on which tool is current, so the same file is read again under another
  // one.
  rt::SetCurrentTool(1);  // whichever tool is current
  ASSERT_TRUE(back.ReadFromFile(f));
  EXPECT_EQ(back.EntryFullFilename(0), u"/c/a.txt");
  rt::SetCurrentTool(0);
  // A file of another kind is refused, naming what it is.
  std::fstream(rt::PathToUtf8(f), std::ios::in | std::ios::out | std::ios::binary).seekp(17).write("WORD", 4);
  // The temporary stream above closes at the end of its statement, so the altered bytes are in the
  // file before it is read. The message quotes the signature as found, which tells the user what
  // kind of file was opened.
  EXPECT_FALSE(back.ReadFromFile(f));
  EXPECT_NE(rt::FailureMessage().find(u"list signature \"WORDTEXT_STATISTICS\""), std::u16string::npos)
      << rt::Utf16ToUtf8(rt::FailureMessage());
  EXPECT_FALSE(back.ReadFromFile(Path("missing.stats")));
}

}  // namespace
}  // namespace qs
