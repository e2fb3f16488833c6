// Collocates for a whole word list as a host calls them: the files saved
// per word and what they hold, the progress calls, the word and collocate
// limits, the association thresholds, a stop, a missing word list; and the
// file names made from words.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corpusapi.h"
#include "engine/SmallRoutines.h"
#include "platform/encodings.h"
#include "settings/SettingsBlock.h"
#include "setstore7.h"
#include "vedivarance/WholeListCollocates.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;
namespace settings = qs::settings;

// Twelve words of eight kinds: "the" three times, "black" and "cat" twice, the other five once.
// The counts the tests expect follow from this, so a changed text changes them too.
constexpr const char* kFixture = "the black cat sat on the mat. And the black cat ate";

std::u16string U16(const std::string& s) { return qs::rt::Utf8ToUtf16(s); }
std::string U8(const std::u16string& s) { return qs::rt::Utf16ToUtf8(s); }

// The text is copied into the returned string before the local buffer goes. The 512 counts UTF-16
// units, not bytes.
std::u16string Failure() {
  char16_t buf[512];
  GetLastFailureMessage(buf, 512);
  return buf;
}

struct Progress {
  std::vector<std::pair<int32_t, int32_t>> calls;
  std::vector<std::string> messages;
  // When set, the callback asks for a stop at its first call, from inside the running computation.
  bool stop_after_first = false;
};

// The context is the Progress given to RunAll. A null message is recorded as an empty text,
// because a string cannot be built from a null pointer.
void OnProgress(void* context, int32_t n, int32_t total, const char16_t* msg) {
  auto* p = static_cast<Progress*>(context);
  p->calls.emplace_back(n, total);
  p->messages.push_back(U8(msg ? msg : u""));
  if (p->stop_after_first) StopProcessing();
}

class WholeListCollocatesTest : public ::testing::Test {
 protected:
  // Saves the fixture's word list to a file and sets limits so low that single occurrences count.
  // Each settings record is read, changed and written back, so the fields not named here keep
  // their defaults.
  void SetUp() override {
    SetAllDefaults();
    FreeUpConc();
    FreeUpWordlist();
    SetCurrentTool(0);
    FreeFilesToProcess();
    settings::TTextsett_rec32 ts{};
    GetTextSettings(&ts);
    ts.lang.lcid = 0x0409;
    ts.lang.win_codepage = 1252;
    SetTextSettings(&ts);
    settings::TConcSettingsRec32 c{};
    GetConcSaveRec(&c);
    // Five words on each side of the hit are searched for collocates.
    c.CollocHorizons[0] = 5;
    c.CollocHorizons[1] = 5;
    c.CollocatesStopAt = 0;
    c.CollocMinFreq = 1;
    c.CollocMinLength = 1;
    c.CollocMinTexts = 0;
    c.MergeSWSForCollocs = 0;
    c.CollocatesCaseSensitive = 0;
    c.StopListWanted = 0;
    SetConcSaveRec(&c);
    Script([](auto& s) {
      // Of the eight words only THE (3), BLACK (2) and CAT (2) reach this frequency, hence the
      // three files in the tests.
      s.min_word_freq = 2;
      s.min_collocates = 1;
    });
    dir = qs::test::FreshTestFolder("wlcoll_");
    // The fixture's word list (8 words), saved.
    std::ofstream(dir / "t.txt", std::ios::binary) << kFixture;
    ASSERT_EQ(AddAFileToProcess(U16((dir / "t.txt").string()).c_str()), -1) << U8(Failure());
    ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << U8(Failure());
    ASSERT_EQ(GetWordlistCount(), 8);
    word_list = U16((dir / "t.lst").string());
    ASSERT_EQ(SaveWordList(word_list.c_str(), 4, nullptr), -1) << U8(Failure());
    // The list in memory is released once saved; the runs are given the file's path instead. The
    // text stays chosen, as the collocates are counted in it.
    FreeUpWordlist();
    // Only the path is set. The folder is not made here, so a run that saves files has to make it.
    out = dir / "out";
  }
  // The progress callback goes first, since its context points to a Progress local to a test that
  // has already ended.
  void TearDown() override {
    SetProgressShowProc(nullptr, nullptr);
    FreeUpConc();
    FreeUpWordlist();
    FreeFilesToProcess();
    fs::remove_all(dir);
  }
  template <class F>
  static void Script(F change) {
    // Changes add up over several calls in one test: a limit set earlier holds until another call
    // resets it.
    settings::TCollocateScriptSettingsRec s{};
    GetCollocateScriptSettings(&s);
    change(s);
    SetCollocateScriptSettings(&s);
  }
  std::pair<int32_t, int32_t> RunAll(Progress* progress = nullptr) {
    // Without a Progress, a callback set by an earlier call stays registered, so that call's
    // Progress must live until the test's last run.
    if (progress) SetProgressShowProc(&OnProgress, progress);
    // Neither number can be a real result, so a run that leaves the pair unwritten fails the
    // comparison. The first is the files saved, the second the words in the list.
    int32_t result[2] = {-5, -5};
    ComputeAndSaveCollocatesForWholeWordList(result, U16(out.string()).c_str(), word_list.c_str());
    return {result[0], result[1]};
  }
  // A missing folder gives an empty set. The set also sorts the names, as a directory is read in
  // no fixed order.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    if (fs::exists(out))
      for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename().string());
    return names;
  }
  static std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Skips the two bytes of the byte-order mark and joins each pair low byte first: 43 00 becomes
  // "C". Text after the last line break is not returned.
  static std::vector<std::string> Lines(const fs::path& p) {
    const std::string b = Bytes(p);
    std::u16string text;
    for (size_t i = 2; i + 1 < b.size(); i += 2)
      text += static_cast<char16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find(u"\r\n", from)) != std::u16string::npos; from = at + 2)
      lines.push_back(U8(text.substr(from, at - from)));
    return lines;
  }
  static std::vector<std::string> Fields(const std::string& line) {
    // Starts with one empty field, so n tabs give n + 1 fields and empty ones are kept: "a", two
    // tabs and "b" give three.
    std::vector<std::string> out(1);
    for (char c : line) {
      if (c == '\t')
        out.emplace_back();
      else
        out.back().push_back(c);
    }
    return out;
  }
  fs::path dir;
  fs::path out;
  std::u16string word_list;
};

TEST_F(WholeListCollocatesTest, OneFilePerWordThatMeetsTheLimits) {
  Progress progress;
  EXPECT_EQ(RunAll(&progress), std::make_pair(3, 8)) << U8(Failure());
  EXPECT_EQ(Files(), (std::set<std::string>{"BLACK.txt", "CAT.txt", "THE.txt"}));
  // The first number counts the files saved, not places in the list; the second is the size of the
  // whole list.
  EXPECT_EQ(progress.calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 8}, {2, 8}, {3, 8}}));
  EXPECT_EQ(progress.messages.front(), "BLACK saved OK");
  EXPECT_EQ(Bytes(out / "CAT.txt").substr(0, 2), "\xFF\xFE");

  const std::vector<std::string> lines = Lines(out / "CAT.txt");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "collocates of CAT");
  // No thresholds: no requirements line; the headings end with the eleven statistics.
  const std::vector<std::string> heading = Fields(lines[1]);
  EXPECT_EQ(heading.front(), "Word");
  EXPECT_EQ(std::count(heading.begin(), heading.end(), "MI"), 1);
  EXPECT_EQ(std::count(heading.begin(), heading.end(), "With"), 0);
  EXPECT_EQ(heading.back(), "Delta P B");
  std::set<std::string> words;
  // Rows start at 2, after the title and the headings.
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::vector<std::string> f = Fields(lines[i]);
    EXPECT_EQ(f.size(), heading.size()) << lines[i];
    words.insert(f.front());
    // Scores with three decimals.
    EXPECT_EQ(f.back().size() - f.back().find('.'), 4u) << lines[i];
  }
  // A word is not listed among its own collocates.
  EXPECT_FALSE(words.count("CAT"));
  EXPECT_TRUE(words.count("BLACK"));
  EXPECT_TRUE(words.count("THE"));
}

TEST_F(WholeListCollocatesTest, ThresholdNoRowPassesLeavesThreeLines) {
  settings::TConcgramMutualChecks checks{};
  // The flag is set by its byte place in the record, so this index must follow any change of the
  // record's layout.
  auto* b = reinterpret_cast<uint8_t*>(&checks);
  b[4 + 8 * 1] = 1;  // MI wanted
  checks.value16 = 1000.0f;
  SetConcgramMutualChecks(&checks);
  // The threshold removes rows only: all three files are still written and counted.
  EXPECT_EQ(RunAll(), std::make_pair(3, 8));
  for (const char* name : {"BLACK.txt", "CAT.txt", "THE.txt"}) {
    const std::vector<std::string> lines = Lines(out / name);
    ASSERT_EQ(lines.size(), 3u) << name;
    EXPECT_EQ(lines[1], "requirements = MI >= 1000");
  }
  // Clears the record and passes its address in one step, which takes the threshold off again.
  SetConcgramMutualChecks(&(checks = settings::TConcgramMutualChecks{}));
}

TEST_F(WholeListCollocatesTest, LimitsStopAndMissingList) {
  // More collocates wanted than any word has: no file.
  Script([](auto& s) { s.min_collocates = 100; });
  EXPECT_EQ(RunAll(), std::make_pair(0, 8));
  EXPECT_TRUE(Files().empty());

  // A collocate total limit drops lines, not files.
  Script([](auto& s) {
    s.min_collocates = 1;
    // SAT is next to the first "cat" but seven words before the second, beyond the horizon of
    // five, so its total is 1 and its line goes.
    s.min_collocate_total = 2;
  });
  EXPECT_EQ(RunAll(), std::make_pair(3, 8));
  for (const std::string& line : Lines(out / "CAT.txt"))
    EXPECT_NE(Fields(line).front(), "SAT") << "SAT occurs once near CAT";

  // A stop after the first file.
  fs::remove_all(out);
  Progress progress;
  progress.stop_after_first = true;
  // The file saved before the stop stays and is counted.
  EXPECT_EQ(RunAll(&progress), std::make_pair(1, 8));
  EXPECT_EQ(Files(), (std::set<std::string>{"BLACK.txt"}));

  // A missing word-list file.
  word_list = U16((dir / "none.lst").string());
  // With no list read, the word total is 0 as well.
  EXPECT_EQ(RunAll(), std::make_pair(0, 0));
  EXPECT_NE(Failure(), u"");
  // A FIFO: refused at once, with the reason.
  ASSERT_EQ(::mkfifo((dir / "fifo.lst").c_str(), 0600), 0);
  // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test.
  word_list = U16((dir / "fifo.lst").string());
  EXPECT_EQ(RunAll(), std::make_pair(0, 0));
  EXPECT_NE(Failure().find(u"not a regular file"), std::u16string::npos) << U8(Failure());
}

TEST(WholeListFileNames, AcceptableFilename) {
  struct Case {
    std::u16string in, out;
  };
  for (const Case& c : std::vector<Case>{{u"CAT", u"CAT"},
                                         {u"a/b", u"a_b"},
                                         {u"a\\b", u"a_b"},
                                         {u"..", u"_."},
                                         {u".", u"_"},
                                         {u"", u"_"},
                                         {u"../../etc", u"_._.._etc"},
                                         {u"x\ty\x7f", u"x_y_"},
                                         {u"caf\u00e9", u"caf\u00e9"}}) {
    const std::u16string got = qs::filenames::AcceptableFilename(c.in);
    EXPECT_EQ(got, c.out) << U8(c.in);
    // The result must be a single path component: a separator left in it would make filename()
    // shorter than the whole.
    EXPECT_EQ(fs::path(U8(got)).filename().string(), U8(got));
  }
  // At most 255 bytes of UTF-8, never half a character.
  EXPECT_EQ(qs::filenames::AcceptableFilename(std::u16string(300, u'\u00e9')).size(), 127u);
  // One byte for "a" and four for each emoji: 63 of them make 253 bytes, and a 64th would make
  // 257. Each takes two UTF-16 units, hence 1 + 63 * 2.
  std::u16string emoji = u"a";
  for (int i = 0; i < 100; ++i) emoji += u"\U0001F600";
  const std::u16string cut = qs::filenames::AcceptableFilename(emoji);
  EXPECT_EQ(cut.size(), 1u + 63u * 2u);
  EXPECT_LE(U8(cut).size(), 255u);
  EXPECT_EQ(qs::filenames::AcceptableFilename(u"abcdef", 3), u"abc");
}

// The set carries the names already given from call to call. "a_b_2" is taken by the second word,
// so the word really spelled that way gets a number of its own.
TEST(WholeListFileNames, UniqueWithinARun) {
  std::set<std::u16string> used;
  EXPECT_EQ(qs::CollocateFileNameInRun(u"a/b", used), u"a_b.txt");
  EXPECT_EQ(qs::CollocateFileNameInRun(u"a\\b", used), u"a_b_2.txt");
  EXPECT_EQ(qs::CollocateFileNameInRun(u"a_b", used), u"a_b_3.txt");
  EXPECT_EQ(qs::CollocateFileNameInRun(u"a_b_2", used), u"a_b_2_2.txt");
  EXPECT_EQ(qs::CollocateFileNameInRun(u"..", used), u"_..txt");
  // A long word keeps room for its number within 255 bytes.
  const std::u16string long_name = qs::CollocateFileNameInRun(std::u16string(400, u'x'), used);
  // Both words are cut from runs of the same letter, so only the number can tell their names
  // apart.
  const std::u16string second = qs::CollocateFileNameInRun(std::u16string(300, u'x'), used);
  EXPECT_NE(long_name, second);
  EXPECT_LE(second.size(), 255u);
}

}  // namespace
