// The word-list file (".lst"): the fixed start byte for byte, a save and read
// round trip of every section, the version-0 file that ends after the
// statistics list, the index word list's short file, another tool's file,
// and damaged files (wrong header, truncation, huge counts, bad lengths).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "results/StatsList.h"
#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "wordlists/DetailedConsistency.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "wordlists/WordlistFile.h"
#include "tests/support/test_folder.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Checks the saved word-list file by building a small holder in memory, saving it, and then either
// looking at the raw bytes or reading them into a fresh holder. Fill supplies the known content,
// so sizes and offsets in the tests are worked out from its three rows, two texts, one key word
// and two notes; a change there moves the expected numbers. Files live in a folder made anew for
// each test, and the process-wide tool, stop state and failure text are reset first. The
// environment is registered during static initialization, before the tests run, and googletest
// owns the pointer.
const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("wf"));

// Widens byte by byte without decoding, so it is right for ASCII only: a UTF-8 name in the
// temporary folder's path would come out as wrong characters.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Binary mode keeps line-end bytes as they are. A file that cannot be opened gives an empty
// vector, which callers notice only through their own size or content checks.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
// Truncation matters because the damage tests write bad.lst again and again: without it, a shorter
// case could keep the tail of a longer one.
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
// Copies the bytes because fields may start at odd offsets such as 549, where a cast pointer would
// be misaligned. There is no bounds check: the caller must ensure that off + 4 does not pass the
// end.
int32_t Int32At(const std::vector<uint8_t>& b, size_t off) {
  int32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

std::unique_ptr<T_WholeWordlistHolder> NewHolder(TTextoriumList type = lt_wordlist) {
  return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, type, false, false, nullptr, nullptr);
}

// Sets the token count in both places that carry it, so the row agrees with itself; the name gets
// a full path, which the round trip later expects back.
TOne_text_stats_rec StatsRow(const std::string& name, int32_t tokens, int32_t types) {
  TOne_text_stats_rec r;
  r.filename = U16("/corpus/" + name);
  r.tokens = tokens;
  r.running_words_used.count = tokens;
  r.types = types;
  r.textual_date = 2450000.5;
  return r;
}

// A holder with three rows, two texts, one key word and its own settings.
void Fill(T_WholeWordlistHolder& h) {
  TQSWordList& wl = h.WordList();
  wl.AddWordRow(u"APPLE", 3, 2, u"", u"", 0.5f);
  wl.AddWordRow(u"BANANA", 1, 1);
  wl.AddWordRow(u"CHERRY", 7, 2, u"<n>", u"");
  wl.DoAlphabeticalAscendingSort();
  // The texts go in as b, then a, so that finding a first after reading shows a sort and not just
  // the order of adding. The overall count of 11 is the sum 6 + 5.
  h.StatsList().Add(std::make_unique<TStatsEntry>(StatsRow("b.txt", 6, 3), &h.StatsList(), false));
  h.StatsList().Add(std::make_unique<TStatsEntry>(StatsRow("a.txt", 5, 2), &h.StatsList(), false));
  h.StatsList().Overall_stats.tokens = 11;
  TKeyword_entry_rec k{};
  k.frequency = 7;
  k.reference_frequency = 2;
  k.keyness = 12.5f;
  h.KeywordsList().Add(std::make_unique<TKeyWordEntry>(&h.KeywordsList(), k, h.NewWordFromString(u"CHERRY"),
                                                       nullptr, nullptr));
  h.KeywordsList().KWSettings.MaxWanted = 500;
  // Each settings byte gets its own non-zero value, 1 upwards, so a block that is shifted, cut or
  // left at zero cannot compare equal.
  uint8_t* ws = reinterpret_cast<uint8_t*>(&h.WordlistSettings);
  for (int i = 0; i < kWordlistSettingsBytes; ++i) ws[i] = static_cast<uint8_t>(i + 1);
  // The lengths of these notes, 9 and 17 characters, are written into the size sums of later
  // tests; change them together.
  h.MainNotes() = {u"word list", u"\tbased on 2 texts"};
}

class WordlistFileTest : public ::testing::Test {
 protected:
  // These states belong to the process, not the fixture, so a tool, stop request or failure text
  // left by an earlier test would otherwise carry over.
  void SetUp() override {
    rt::SetCurrentTool(0);
    rt::SetStopState(0);
    rt::ClearFailureMessage();
    dir = qs::test::FreshTestFolder("wlfile_");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::u16string Path(const std::string& name) const { return U16((dir / name).string()); }
  fs::path dir;
};

TEST_F(WordlistFileTest, FixedStartOfAFreshSave) {
  auto h = NewHolder();
  Fill(*h);
  ASSERT_TRUE(h->SaveToFile(Path("fresh.lst"), 600, 800, 96));
  const std::vector<uint8_t> b = ReadBytes(dir / "fresh.lst");
  // Guards the reads below, which do not check bounds; the furthest ends at byte 553.
  ASSERT_GT(b.size(), 600u);
  EXPECT_EQ(Int32At(b, 0), CurrentSignature(0));
  // The resolution passed as 96 is stored negated: -96 is 0xFFFFFFA0, which is A0 FF FF FF with
  // the low byte first.
  const uint8_t dpi[4] = {0xA0, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(b.data() + 4, dpi, 4), 0);
  EXPECT_EQ(Int32At(b, 8), 600);
  EXPECT_EQ(Int32At(b, 12), 800);
  EXPECT_EQ(b[56], 9);
  EXPECT_GE(Int32At(b, kWordlistFileHolderVersionOffset), 19);
  EXPECT_EQ(Int32At(b, kWordlistFileMainCountOffset), 3);
  // 464 bytes of holder data end at 520; the empty parent name follows.
  EXPECT_EQ(Int32At(b, kWordlistFileParentNameOffset), 0);
  // The settings start at 525 because the parent name takes the four length bytes at 520 and one
  // byte more. Their 24 bytes end at 549, where the notes begin.
  for (int i = 0; i < kWordlistSettingsBytes; ++i) EXPECT_EQ(b[525 + static_cast<size_t>(i)], i + 1) << i;
  // Then the notes: two strings.
  EXPECT_EQ(Int32At(b, 549), 2);
}

TEST_F(WordlistFileTest, SavedAndReadBackAlike) {
  auto h = NewHolder();
  Fill(*h);
  ASSERT_TRUE(h->SaveToFile(Path("round.lst"), 0, 0, 0));
  auto back = NewHolder();
  const T2_BooleanRec r = back->ReadWholeFromFile(Path("round.lst"), 0);
  ASSERT_TRUE(r.first) << std::string(rt::FailureMessage().begin(), rt::FailureMessage().end());
  EXPECT_EQ(back->OpenedFilename, Path("round.lst"));
  EXPECT_EQ(std::memcmp(&back->WordlistSettings, &h->WordlistSettings, kWordlistSettingsBytes), 0);
  EXPECT_EQ(back->MainNotes(), h->MainNotes());
  TQSWordList& wl = back->WordList();
  ASSERT_EQ(wl.Count(), 3);
  for (int32_t row = 0; row < 3; ++row) {
    // Each call gets its own copy of the row, so nothing it does to its argument can disturb the
    // loop or the other call.
    int32_t r1 = row, r2 = row;
    const TWordlist_entry_rec a = h->WordList().WordlistData(false, r1);
    const TWordlist_entry_rec c = wl.WordlistData(false, r2);
    EXPECT_EQ(wl.Get(row)->MainWordOnly(), h->WordList().Get(row)->MainWordOnly());
    EXPECT_EQ(wl.Get(row)->MainWordPrefix(), h->WordList().Get(row)->MainWordPrefix());
    EXPECT_EQ(c.freq, a.freq);
    EXPECT_EQ(c.n_texts, a.n_texts);
    EXPECT_EQ(c.dispersion, a.dispersion);
  }
  // Statistics sorted by file name.
  ASSERT_EQ(back->StatsList().Count(), 2);
  EXPECT_EQ(back->StatsList().EntryFullFilename(0), u"/corpus/a.txt");
  EXPECT_EQ(back->StatsList().Entry(0)->fdata.tokens, 5);
  EXPECT_EQ(back->StatsList().Overall_stats.tokens, 11);
  ASSERT_EQ(back->KeywordsList().Count(), 1);
  EXPECT_EQ(back->KeywordsList().KeyWordAsString(0), u"CHERRY");
  EXPECT_EQ(back->KeywordsList().KeywordData(0).reference_frequency, 2);
  EXPECT_EQ(back->KeywordsList().KWSettings.MaxWanted, 500);
  EXPECT_TRUE(back->Unicode());
}

// A word list saved while another tool is current is a word list; read as
// another tool's result it is refused.
TEST_F(WordlistFileTest, AWordListOfAnyToolIsReadAsAWordListOnly) {
  auto h = NewHolder();
  Fill(*h);
  rt::SetCurrentTool(1);
  ASSERT_TRUE(h->SaveToFile(Path("other.lst"), 0, 0, 0));
  rt::SetCurrentTool(0);
  EXPECT_TRUE(NewHolder()->ReadWholeFromFile(Path("other.lst"), 0).first);
  auto back = NewHolder();
  // A name is planted first so that the empty name checked below proves the refused read cleared
  // it.
  back->OpenedFilename = u"previous";
  EXPECT_FALSE(back->ReadWholeFromFile(Path("other.lst"), 1).first);
  EXPECT_TRUE(back->OpenedFilename.empty());
  EXPECT_NE(rt::FailureMessage().find(u"\"WORD_FREQUENCY_LIST\""), std::u16string::npos);
}

TEST_F(WordlistFileTest, VersionZeroFileEndsAfterTheStatistics) {
  auto h = NewHolder();
  Fill(*h);
  // The pieces up to the text settings as the holder writes them, then a
  // word list of version 0 (rows: texts, frequency, word) and the statistics.
  TQSMemoryStream s;
  // The main count is part of the holder's own data, so it is set before those are written and
  // matches the two old rows, not the three from Fill.
  h->SetTextoriumHolderMainListCount(2);
  ASSERT_TRUE(h->StartSaveToFile(s, u"v0.lst", 0, 0, 0));
  // The qualified call runs the base class's version even if the holder overrides it, so only the
  // leading part is written and the test can add the later pieces by hand.
  ASSERT_TRUE(h->TTextoriumholder::SaveToStream(s));
  ASSERT_TRUE(WriteWordlistSettingsBlock(s, h->WordlistSettings));
  ASSERT_TRUE(WriteStringList(s, h->MainNotes()));
  ASSERT_TRUE(h->SavedTextSettings(s));
  TQSWordList old(h.get(), &MakeEntryOf<TWordlistEntry>, CurrentSignature(0), lt_wordlist);
  old.AddWordRow(u"OLD", 4, 1);
  old.AddWordRow(u"WORD", 2, 1);
  old.SetVersionNumber(0);
  // The && chains write strictly left to right and stop at the first failure, so their order is
  // the byte order in the file. The 2 is the row count and must match the rows written below.
  ASSERT_TRUE(s.WriteByte(0) && s.WriteInt32(2) && s.WriteInt32(0) && s.WriteInt32(1));
  ASSERT_TRUE(old.TQSBaseDataClass::SaveToStream(s));
  ASSERT_TRUE(old.SaveHeaderBlock(s));
  ASSERT_TRUE(s.WriteByte(1) && s.WriteByte(0));
  for (auto [w, f] : {std::pair<const char16_t*, int32_t>{u"OLD", 4}, {u"WORD", 2}})
    ASSERT_TRUE(s.WriteInt32(1) && s.WriteInt32(f) && WriteUnknownLengthWordW(s, w) && s.WriteByte(0) &&
                s.WriteByte(0));
  ASSERT_TRUE(h->StatsList().SaveToStream(s));
  WriteBytes(dir / "v0.lst", s.Bytes());

  auto back = NewHolder();
  ASSERT_TRUE(back->ReadWholeFromFile(Path("v0.lst"), 0).first);
  EXPECT_EQ(back->WordList().GetVersionNumber(), 0);
  ASSERT_EQ(back->WordList().Count(), 2);
  EXPECT_EQ(back->WordList().Get(0)->MainWordOnly(), u"OLD");
  EXPECT_EQ(back->WordList().Get(0)->MainWordFrequency(), 4);
  // The source holder does have a key word, but the stream stops after the statistics, so the
  // reader must leave this list empty and still succeed.
  EXPECT_EQ(back->KeywordsList().Count(), 0);
  EXPECT_EQ(back->StatsList().Count(), 2);
}

TEST_F(WordlistFileTest, IndexWordListFileEndsAfterTheTextSettings) {
  auto h = NewHolder(lt_wordlist_index);
  Fill(*h);
  TQSMemoryStream s;
  ASSERT_TRUE(h->StartSaveToFile(s, u"i.lst", 0, 0, 0));
  ASSERT_TRUE(h->SaveToStream(s));
  // A second stream holds only the start and the base class's part, which measures that length
  // instead of fixing it as a number.
  TQSMemoryStream head;
  ASSERT_TRUE(h->StartSaveToFile(head, u"i.lst", 0, 0, 0));
  ASSERT_TRUE(h->TTextoriumholder::SaveToStream(head));
  // After the settings block come the notes: 4 bytes for their count, 2 * 4 for the two lengths
  // and 2 * (9 + 17) = 52 for the UTF-16 text. Equal sizes mean that none of the rows, statistics
  // or key words from Fill were written.
  const int64_t text_settings_end = head.Size() + kWordlistSettingsBytes + 4 + 2 * 4 +
                                    2 * (9 + 17) + static_cast<int64_t>(sizeof(settings::TTextsett_rec32));
  EXPECT_EQ(s.Size(), text_settings_end);
}

TEST_F(WordlistFileTest, DetailedConsistencyFileRoundTrip) {
  auto h = NewHolder(lt_detailed_consistency);
  {
    // The inner block ends the builder's life before the holder is saved.
    TDetailedConsistencyBuilder b(h->DetailedConsistencyList(), 2);
    TConsistencyInputRow a{u"A", 2, 1, 0, false}, c{u"C", 1, 1, 0, false};
    ASSERT_TRUE(b.AddList(u"/x/one.lst", 1, 10, false, {a}));
    ASSERT_TRUE(b.AddList(u"/x/two.lst", 2, 20, false, {a, c}));
    ASSERT_TRUE(b.Finish());
  }
  ASSERT_TRUE(h->SaveToFile(Path("dc.lst"), 0, 0, 0));
  // Made as a plain word list on purpose: the type checked below has to come from the file.
  auto back = NewHolder();
  ASSERT_TRUE(back->ReadWholeFromFile(Path("dc.lst"), 0).first);
  EXPECT_EQ(back->ListType(), lt_detailed_consistency);
  ASSERT_EQ(back->DetailedConsistencyList().Count(), 2);
  EXPECT_EQ(back->DetailedConsistencyList().file_token_counts, (std::vector<int32_t>{10, 20}));
  // One word is shared by lists of 1 and 2 words, and 2 * 1 / (1 + 2) gives the expected 2/3.
  EXPECT_FLOAT_EQ(back->DetailedConsistencyList().DetailedConsistencyRelationsList().Pair(0, 1)->relation,
                  2.0f / 3.0f);
}

TEST_F(WordlistFileTest, DamagedFilesGiveFalseAndAFailureText) {
  auto h = NewHolder();
  Fill(*h);
  ASSERT_TRUE(h->SaveToFile(Path("good.lst"), 0, 0, 0));
  const std::vector<uint8_t> good = ReadBytes(dir / "good.lst");
  auto expect_refused = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    WriteBytes(dir / "bad.lst", bytes);
    // Cleared for each case, or the text left by the previous refusal would satisfy the check
    // below.
    rt::ClearFailureMessage();
    auto back = NewHolder();
    EXPECT_FALSE(back->ReadWholeFromFile(Path("bad.lst"), 0).first) << what;
    EXPECT_FALSE(rt::FailureMessage().empty()) << what;
    EXPECT_TRUE(back->OpenedFilename.empty()) << what;
  };
  // Truncated anywhere (every 13th length and the last byte short).
  for (size_t cut = 0; cut < good.size(); cut += 13)
    expect_refused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)), "cut " + std::to_string(cut));
  expect_refused(std::vector<uint8_t>(good.begin(), good.end() - 1), "last byte");
  // A wrong header.
  std::vector<uint8_t> b = good;
  // Flipping all eight bits guarantees that the signature differs, whatever its value.
  b[0] ^= 0xFF;
  expect_refused(b, "signature");
  // Huge counts and bad string lengths.
  for (auto [off, value] : {std::pair<size_t, int32_t>{kWordlistFileParentNameOffset, 0x7FFFFFFF},
                            {kWordlistFileParentNameOffset, -5},
                            {549, 0x40000000},
                            {549, -1},
                            {553, 0x7FFFFFF0}}) {
    b = good;
    std::memcpy(b.data() + off, &value, 4);
    expect_refused(b, "value at " + std::to_string(off));
  }
  // The word list's row count and frequency order (just after the text settings).
  const size_t wl_start = 549 + 4 + 2 * 4 + 2 * (9 + 17) + sizeof(settings::TTextsett_rec32);
  for (int32_t value : {0x7FFFFFFF, -1}) {
    b = good;
    std::memcpy(b.data() + wl_start + 1, &value, 4);
    WriteBytes(dir / "bad.lst", b);
    auto back = NewHolder();
    // A count that disagrees with the rows is not trusted; a huge one fails.
    const bool ok = back->ReadWholeFromFile(Path("bad.lst"), 0).first;
    // Either outcome passes, but a read that succeeds must hold the three rows really present, not
    // the number claimed.
    if (ok) {
      EXPECT_EQ(back->WordList().Count(), 3);
    }
  }
}

}  // namespace
}  // namespace qs
