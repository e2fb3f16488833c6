// Damaged index files: every count, offset, record and settings field that
// the opening reads is checked before it is used; a damaged index fails with
// a failure text, never a crash, a hang or a huge allocation. Also the
// stream limits (102 records a read, patches inside the records) and the
// markup file's refusals.
#include "index_test_support.h"
#include "engine/StreamForms.h"
#include "reader/SectionStarts.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using namespace qs::test;

// Registered while globals are initialised, because GoogleTest sets up its environments before the
// first test runs. GoogleTest owns the object and deletes it, so nothing here may.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("ib"));

// The tests patch files at fixed byte offsets, which hold only for the exact words fed in
// BuildSmall. Changing a word or the number of tokens moves those offsets.
class IndexBadInputTest : public IndexTest {
 protected:
  // "a b a" and "a": 4 tokens, types a (0) and b (1).
  void BuildSmall() {
    auto h = NewHolder();
    h->SetUnicode(false);  // the words below are 8-bit
    TIndexHandler x(h.get(), &h->StatsList(), Base("small"), ifom_create);
    ASSERT_TRUE(x.LoadedTheFiles());
    ASSERT_TRUE(x.ReadyToStartComputing());
    int32_t running = 0, window = 0;
    const char* words[] = {"a", "b", "a"};
    x.SetRunningWordsAtFileStart(0);
    // Tokens 0 to 2 are text 1, at byte positions 0, 2 and 4. Running words count from 1, so
    // `running` is 3 after the loop.
    for (int i = 0; i < 3; ++i) x.HandleAWord(window, words[i], nullptr, 0xFFFF, 1, 0, 1, 2 * i, ++running, 0, 0);
    ASSERT_TRUE(x.MakeLastEntryEOT());
    // Text 2 starts after the 3 running words of text 1. Its single word becomes token 3, the last
    // link of the chain of "a": 0, 2, 3.
    x.SetRunningWordsAtFileStart(running);
    x.HandleAWord(window, "a", nullptr, 0xFFFF, 1, 0, 2, 0, ++running, 0, 0);
    ASSERT_TRUE(x.MakeLastEntryEOT());
    ASSERT_TRUE(x.ProcessAfterWordHandling(2, {}));
  }
  // The failure text is cleared first, so whatever a test finds afterwards comes from this
  // opening. The handler is gone on return, and only the files and the text remain.
  bool Opens() {
    auto h = NewHolder();
    rt::ClearFailureMessage();
    TIndexHandler x(h.get(), &h->StatsList(), Base("small"), ifom_read);
    return x.LoadedTheFiles();
  }
};

// Header and count take 61 bytes and the 4 tokens 16 bytes each, so the settings record starts at
// 61 + 64 = 125 and runs to the end of the file.
constexpr size_t kSettingsAt = 61 + 16 * 4;

// Several values sit right at a limit: the 4 tokens are numbered 0 to 3, so a chain start of 4 is
// already outside.
TEST_F(IndexBadInputTest, DamagedFilesAreRefusedWithAFailureText) {
  // The type file has its count at 57, the two offsets at 61 and 65, and the first record at 69.
  // Each record takes 41 bytes: 36 of fields, 4 for the word's length and 1 for its letter. So the
  // record of "b" starts at 110 and the headings at 151, with their count one byte in. A cut at
  // 100 falls inside the record of "a".
  struct Case {
    const char* what;
    const char* file;
    // A plain function pointer, so the lambdas can't capture. They can still use kSettingsAt
    // because it is a constant at namespace scope.
    void (*damage)(std::vector<uint8_t>& b);
  } cases[] = {
      {"token count past the file", "small.tokens", [](auto& b) { PutI32(b, 57, 0x7FFFFFFF); }},
      {"token count negative", "small.tokens", [](auto& b) { PutI32(b, 57, -2); }},
      {"settings cut short", "small.tokens", [](auto& b) { b.resize(b.size() - 1); }},
      {"older settings layout", "small.tokens", [](auto& b) { PutI32(b, kSettingsAt, 0); }},
      {"older header width", "small.tokens", [](auto& b) { PutI32(b, 12, 0); }},
      {"language name unterminated", "small.tokens",
       [](auto& b) { std::fill(b.begin() + kSettingsAt + 940, b.begin() + kSettingsAt + 940 + 102, 'x'); }},
      {"cluster size 103", "small.tokens", [](auto& b) { PutI32(b, kSettingsAt + 3260, 103); }},
      {"span 102", "small.tokens", [](auto& b) { PutI32(b, kSettingsAt + 3048, 102); }},
      {"token correction negative", "small.tokens", [](auto& b) { PutI32(b, kSettingsAt + 3240, INT32_MIN); }},
      {"token correction past the tokens", "small.tokens", [](auto& b) { PutI32(b, kSettingsAt + 3240, 5); }},
      {"type count past the file", "small.types", [](auto& b) { PutI32(b, 57, 0x10000000); }},
      {"no types", "small.types", [](auto& b) { PutI32(b, 57, 0); }},
      {"type offset outside", "small.types", [](auto& b) { PutI32(b, 61, 0x7FFFFFF0); }},
      {"type offset into the table", "small.types", [](auto& b) { PutI32(b, 61, 61); }},
      {"type number not its place", "small.types", [](auto& b) { PutI32(b, 69 + 8, 1); }},
      {"chain start past the tokens", "small.types", [](auto& b) { PutI32(b, 69, 4); }},
      {"chain end before its start", "small.types", [](auto& b) { PutI32(b, 69 + 4, -1); }},
      {"frequency 0", "small.types", [](auto& b) { PutI32(b, 69 + 20, 0); }},
      {"word longer than the file", "small.types", [](auto& b) { PutI32(b, 69 + 36, 0x40000000); }},
      {"headings count past the file", "small.types", [](auto& b) { PutI32(b, I32(b, 65) + 41 + 1, 0x7FFFFFFF); }},
      {"cut inside the records", "small.types", [](auto& b) { b.resize(100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so that exactly one thing is wrong with the index at a time.
    BuildSmall();
    std::vector<uint8_t> b = FileBytes(Path(c.file));
    c.damage(b);
    WriteBytes(Path(c.file), b);
    EXPECT_FALSE(Opens());
    EXPECT_FALSE(rt::FailureMessage().empty());
    for (const char* ext : {".tokens", ".types", ".stats", ".markup"}) fs::remove(Path(std::string("small") + ext));
  }
}

// Any tool's signature is an index's; a signature of no tool is not.
TEST_F(IndexBadInputTest, AHeaderOfNoToolMakesTheIndexIncomplete) {
  BuildSmall();
  std::vector<uint8_t> b = FileBytes(Path("small.tokens"));
  // Byte 2 is the third letter of the four-byte signature that opens the file.
  b[2] = '?';
  WriteBytes(Path("small.tokens"), b);
  EXPECT_FALSE(Opens());
  EXPECT_NE(rt::FailureMessage().find(u"not found or faulty"), std::u16string::npos);
}

TEST_F(IndexBadInputTest, AChainRunningBackwardsEndsTheWalk) {
  BuildSmall();
  std::vector<uint8_t> b = FileBytes(Path("small.tokens"));
  PutI32(b, 61 + 16 * 2 + 4, 0);  // token 2 (a) points back to token 0
  WriteBytes(Path("small.tokens"), b);
  auto h = NewHolder();
  TIndexHandler x(h.get(), &h->StatsList(), Base("small"), ifom_read);
  ASSERT_TRUE(x.LoadedTheFiles());
  TTokenRecAndPlaceList l = x.ListOfAllContextsToAWord(u"a");
  // The walk goes 0, 2 and then meets the link back to 0. It stops there instead of circling, so
  // token 3 is never reached.
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1].index_place, 2);
}

TEST_F(IndexBadInputTest, TokenStreamLimits) {
  BuildSmall();
  TTokenFileStream s(nullptr, Base("small.tokens"), TIndexFileStream::OpenMode::kReadWrite);
  ASSERT_EQ(s.ReadNEntries(), 4);
  // The reads and patches below are held to this count, so valid token numbers are 0 to 3.
  s.SetTokenEntries(4);
  TTokensFileRecArray recs;
  // Asks for 3 records from token 1, so recs[2] is token 3, the only word of text 2.
  EXPECT_TRUE(s.ReadSeveralTextOrderRecs(1, 3, recs));
  EXPECT_EQ(recs[2].file_number, 2);
  EXPECT_EQ(recs[3].file_number, -1);  // the rest of the buffer is 0xFF bytes
  // One more than the 102 records a single read may take.
  EXPECT_FALSE(s.ReadSeveralTextOrderRecs(0, 103, recs));
  // Within the record limit, but tokens 2 to 4 would run one past the last token.
  EXPECT_FALSE(s.ReadSeveralTextOrderRecs(2, 3, recs));
  EXPECT_FALSE(s.UpdateNextKnownToken(4, 0));
  EXPECT_FALSE(s.UpdateNextKnownToken(-1, 0));
  TTokensFileRec r{};
  // Reading a single record outside the range throws, where the block read and the patch return
  // false.
  EXPECT_THROW(s.ReadTokenRec(4, r), std::runtime_error);
  // Token 2 ends text 1, so its stored type number carries the end-of-text bit. The result is the
  // bare type 0.
  EXPECT_EQ(s.ReadTokenType(2, r), 0u);
}

TEST_F(IndexBadInputTest, MarkupFileRoundTripAndRefusals) {
  TSectionStartsList one;
  one.Add(12, u"<section>");
  TIndexSectionStarts starts;
  // TakeFrom empties the list it takes from, as the next line checks.
  starts.TakeFrom(one, 3);
  EXPECT_EQ(one.Count(), 0u);
  TQSMemoryStream m;
  ASSERT_TRUE(starts.SaveToStream(m));
  const std::vector<uint8_t> good = m.Bytes();
  TIndexSectionStarts back;
  TQSMemoryStream in(good);
  ASSERT_TRUE(back.ReadFromStream(in));
  EXPECT_EQ(back.Items(), starts.Items());
  struct Case {
    size_t at;
    int32_t value;
  } bad[] = {{4, 2}, {8, -1}, {8, 1000}, {20, 0x7FFFFFFF}};
  // Each case overwrites one 32-bit field in a fresh copy of the good bytes.
  for (const Case& c : bad) {
    std::vector<uint8_t> b = good;
    PutI32(b, c.at, c.value);
    TQSMemoryStream s(b);
    EXPECT_FALSE(back.ReadFromStream(s)) << c.at;
    // A refused read leaves the list empty. In the first case `back` still holds what the good
    // read put there, so old items must go too.
    EXPECT_TRUE(back.Items().empty());
  }
}

TEST_F(IndexBadInputTest, GridHeadingsRoundTripAndRefuseAHugeCount) {
  TGridHeaderList h;
  h.fixed = true;
  TGridHeading g;
  g.true_col = 3;
  g.heading_id = 1950;
  g.text = u"Freq.";
  g.visible = false;
  g.width = 77;
  g.is_set_column = true;
  g.font_colour = 0x112233;
  h.Add(g);
  TQSMemoryStream m;
  ASSERT_TRUE(WriteGridHeadings(m, h));
  TQSMemoryStream in(m.Bytes());
  TGridHeaderList back;
  ASSERT_TRUE(ReadGridHeadings(in, back));
  EXPECT_TRUE(back.fixed);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Get(0)->text, u"Freq.");
  EXPECT_EQ(back.Get(0)->width, 77);
  EXPECT_TRUE(back.Get(0)->is_set_column);
  EXPECT_FALSE(back.Get(0)->visible);
  EXPECT_EQ(back.Get(0)->font_colour, 0x112233u);
  std::vector<uint8_t> b = m.Bytes();
  // The count follows the single byte of `fixed`, hence offset 1. Unlike the markup reader above,
  // a refusal here keeps what `back` already held.
  PutI32(b, 1, 0x7FFFFFFF);
  TQSMemoryStream huge(b);
  EXPECT_FALSE(ReadGridHeadings(huge, back));
  EXPECT_EQ(back.Count(), 1);  // untouched
}

}  // namespace
}  // namespace qs
