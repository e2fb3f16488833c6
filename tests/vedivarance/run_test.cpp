// The vedivarance run over chosen texts: texts without lines, the limit over
// texts, batch mode, the stop list (and a holder made before it was
// loaded), duplicate removal, the derived-list steps, the user filter
// library and the holder's small services.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lemmatix.h"
#include "platform/log_writer.h"
#include "platform/user_filter_library.h"
#include "search_rig.h"
#include "tests/support/shared_block_environment.h"

namespace qs::test {
namespace {

// Registered while statics are initialised, so it is in place before the first test starts.
// Googletest owns the object and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SharedBlockEnvironment("vr"));

using RunTest = VedivaranceRig;

// The sixth text adds no name to the notes. It raises the number in the last pair, which counts
// the texts without lines, while the unused-file list holds all six.
TEST_F(RunTest, TextsWithoutLinesKeepFiveNamesAndTheirCount) {
  std::vector<fs::path> texts;
  for (int i = 1; i <= 6; ++i) texts.push_back(Text("t" + std::to_string(i) + ".txt", "no such word here"));
  texts.push_back(Text("hit.txt", "a cat"));
  ASSERT_TRUE(Run(texts, u"cat"));
  const auto& names = holder->NotFoundFilesForNotesList;
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names.front().first, u"t1.txt");
  EXPECT_EQ(names.back().first, u"t5.txt");
  EXPECT_EQ(names.back().second, 6);
  EXPECT_EQ(holder->TextFilesWithoutSearchWord().Count(), 6);
  // The file list keeps only the text with lines; its line points at it.
  ASSERT_EQ(holder->TextFilesWithSearchWord().Count(), 1);
  EXPECT_EQ(holder->TextFilesWithSearchWord().GetAFullFilename(0, false), rt::Utf8ToUtf16(texts[6].string()));
  ASSERT_EQ(List().Count(), 1);
  // hit.txt was searched seventh. With the other six gone from the file list it stands first, and
  // the number in its line, which counts from 1, has followed it.
  EXPECT_EQ(Line(0).base.filename_num_original, 1);
  // Words are counted in texts without a hit as well: "no such word here" makes four.
  EXPECT_EQ(holder->TextFilesWithoutSearchWord().Items()[0].old.wordcount, 4);
}

// A line's place in its file is its share of the file's own bytes, whether the
// text was 8-bit (widened for the search) or UTF-8 with a signature.
TEST_F(RunTest, PercentOfFileIsTheHitsShareOfTheFilesBytes) {
  // The second text's literal is split after the signature because a hex escape takes as many hex
  // digits as follow, and c, a and f are hex digits.
  ASSERT_TRUE(Run({Text("a.txt", "one two three four cat five six seven eight nine\n"),
                   Text("b.txt", ("\xEF\xBB\xBF" "caf\xC3\xA9 cat x\n"))},
                  u"cat"));
  ASSERT_EQ(List().Count(), 2);
  std::vector<float> got{Line(0).base.percent_of_file, Line(1).base.percent_of_file};
  std::sort(got.begin(), got.end());  // the lines come sorted, not in text order
  // The hit in a.txt follows 19 of 49 bytes, about 38.8 percent.
  EXPECT_NEAR(got[0], 100.0 * 19 / 49, 0.001);
  // Three signature bytes, three for caf, two for the accented letter and a space put the hit
  // after 9 of 15 bytes, 60 percent. Counted in characters without the signature it would be 5 of
  // 11.
  EXPECT_NEAR(got[1], 100.0 * 9 / 15, 0.001);
}

TEST_F(RunTest, TheLimitReachedInATextSkipsTheRest) {
  // The first two texts give one line each and the first cat of 3.txt makes the third, so its
  // second cat and the texts after it add nothing.
  Conc([](auto& c) { c.EntriesWantedPerSW = 3; });
  ASSERT_TRUE(Run({Text("1.txt", "cat"), Text("2.txt", "cat"), Text("3.txt", "cat cat"), Text("4.txt", "cat"),
                   Text("5.txt", "none")},
                  u"cat"));
  EXPECT_EQ(List().Count(), 3);
  EXPECT_EQ(hits_per_text, (std::vector<int32_t>{1, 1, 1, 0, 0}));
  // 5.txt lacks the word but was not searched, so it is not reported as a text without it.
  EXPECT_EQ(holder->TextFilesWithoutSearchWord().Count(), 0);
}

TEST_F(RunTest, BatchModeOneSavesATextsLinesAndEmptiesTheList) {
  BatchProcedures().BatchRootFolder = rt::Utf8ToUtf16((dir / "batch").string());
  // The last argument selects the batch mode. A text with lines gets a file of its own named after
  // it, and the list is emptied afterwards, so the saved files and the counts per text are what is
  // left to check.
  ASSERT_TRUE(Run({Text("a.txt", "cat one"), Text("b.txt", "nothing"), Text("c.txt", "two cat")}, u"cat", 1));
  EXPECT_EQ(BatchProcedures().files_saved, 2);
  EXPECT_TRUE(fs::exists(dir / "batch" / "a.cnc"));
  EXPECT_FALSE(fs::exists(dir / "batch" / "b.cnc"));
  EXPECT_TRUE(fs::exists(dir / "batch" / "c.cnc"));
  EXPECT_EQ(List().Count(), 0);
  EXPECT_EQ(hits_per_text, (std::vector<int32_t>{1, 0, 1}));
}

class StopListRun : public VedivaranceRig {
 protected:
  // The rig's SetUp has to come first, since the stop file is written into the folder it provides.
  void SetUp() override {
    VedivaranceRig::SetUp();
    const fs::path stops = Text("stops.txt", "the\n");
    ASSERT_NE(LoadedOne(1, rt::Utf8ToUtf16(stops.string()).c_str(), 2, nullptr, nullptr, nullptr, nullptr, 0x0409,
                        TCaseSensitivity{}, 0),
              0);
    // Loading the words, marking the list as loaded and asking for it in the settings are three
    // separate steps. TearDown undoes each, because they would otherwise carry over into later
    // tests.
    rt::SetListLoaded(2, true);
    SetStopListSettings(1, 1);
  }
  void TearDown() override {
    ClearOne(1, 2);
    rt::SetListLoaded(2, false);
    SetStopListSettings(1, 0);
    VedivaranceRig::TearDown();
  }
};

TEST_F(StopListRun, StopWordDeletesLinesOfItsWordInAnyCase) {
  NewHolder(true);
  ASSERT_TRUE(Run({Text("t.txt", "The cat. THE dog. then more.")}, u"the*"));
  // The pattern finds The, THE and then. The stop word is matched against the whole word without
  // regard to case, so two lines go, both counted in stoplist_tokens, and then stays.
  ASSERT_EQ(List().Count(), 1);
  EXPECT_EQ(HitText(0), u"then");
  EXPECT_EQ(List().stoplist_tokens, 2);
}

TEST_F(StopListRun, AHolderMadeBeforeTheStopListLoadedAppliesNone) {
  // The argument false stands for a holder made before loading. SetUp has loaded the list by now,
  // yet the three lines stay, so the holder's own state decides and not the loaded list.
  NewHolder(false);
  ASSERT_TRUE(Run({Text("t.txt", "The cat. THE dog. then more.")}, u"the*"));
  EXPECT_EQ(List().Count(), 3);
}

TEST_F(RunTest, DuplicateRemovalDropsEveryLineOfASecondCopy) {
  SetRemoveDuplicatesAutomatically(1, 1);
  const std::string text = "one cat here. another cat there. a third cat. cat again";
  ASSERT_TRUE(Run({Text("a.txt", text), Text("b.txt", text)}, u"cat"));
  // Turned off before the assertions below, since a failed ASSERT returns at once and the setting
  // would stay on for later tests.
  SetRemoveDuplicatesAutomatically(1, 0);
  // The two copies give eight lines. Each line of b.txt has the midpoint and text of one in a.txt,
  // and the four that stay belong to the first text.
  ASSERT_EQ(List().Count(), 4);
  for (int32_t r = 0; r < List().Count(); ++r) EXPECT_EQ(Line(r).base.filename_num_original, 1);
}

// A holder that records the derived-list steps.
class RecordingHolder : public T_WholeHitlinerHolder {
 public:
  using T_WholeHitlinerHolder::T_WholeHitlinerHolder;
  // Each override adds one letter and does no other work. Clusters and plot report false, and the
  // run is still expected to go on to the steps after them and to succeed.
  void ComputeCollocates() override { steps += "c"; }
  bool ComputeClusters(bool) override {
    steps += "k";
    return false;
  }
  void ComputePatterns() override { steps += "p"; }
  bool ComputePlot(bool) override {
    steps += "l";
    return false;
  }
  bool ComputeTimeline() override {
    steps += "t";
    return true;
  }
  std::string steps;
};

TEST_F(RunTest, DerivedListsInOrderWithoutThePlotWhenJumpingAndNoneWhenMinimal) {
  struct Case {
    bool jumping, minimal;
    const char* steps;
  };
  for (const Case c : {Case{false, false, "ckplt"}, Case{true, false, "ckpt"}, Case{false, true, ""}}) {
    SetFastMinimalProcessing(1, c.minimal ? 1 : 0);
    // The rig's holder pointer takes ownership; h is kept beside it to read the steps, and is
    // valid as long as the rig keeps this holder.
    auto* h = new RecordingHolder(nullptr, nullptr, nullptr, lt_vedivarance, false, false, nullptr, nullptr);
    holder.reset(h);
    ASSERT_TRUE(Run({Text("t.txt", "a cat")}, u"cat", 0, c.jumping));
    EXPECT_EQ(h->steps, c.steps);
  }
  SetFastMinimalProcessing(1, 0);
}

TEST_F(RunTest, ListsRegisterInOrderAndAModifiedListIsReported) {
  NewHolder();
  // The two lists are registered when the holder is made, before a run, and the line list is not
  // yet marked as modified.
  ASSERT_EQ(holder->QSBaseLists().Count(), 2);
  EXPECT_EQ(holder->QSBaseLists().Items(0), &List());
  EXPECT_EQ(holder->QSBaseLists().Items(1), &holder->TextFilesWithSearchWord());
  EXPECT_FALSE(holder->GetModifiedLists().test(lt_vedivarance));
  ASSERT_TRUE(Run({Text("t.txt", "a cat")}, u"cat"));
  EXPECT_TRUE(holder->GetModifiedLists().test(lt_vedivarance));
  // The run's derived lists are new too: the clusters are marked modified.
  EXPECT_TRUE(holder->GetModifiedLists().test(lt_vedivarance_clusters));
  EXPECT_FALSE(holder->GetModifiedLists().test(lt_wordlist));
}

TEST_F(RunTest, NoTextsIsAFailure) {
  NewHolder();
  EXPECT_FALSE(Run({}, u"cat"));
}

TEST_F(RunTest, ScriptThresholdsIncludeTheirBounds) {
  NewHolder();
  settings::TCollocateScriptSettingsRec t{};
  t.min_word_length = 2;
  t.max_word_length = 4;
  t.min_word_freq = 3;
  t.max_word_freq = 5;
  t.min_texts = 1;
  t.max_texts = 2;
  // The last two arguments are the number of texts and the frequency. The first call sits on the
  // three lower bounds and the second on the three upper ones; the next four each break a single
  // bound.
  EXPECT_TRUE(holder->WordMeetsScriptThresholds(t, u"ab", 1, 3));
  EXPECT_TRUE(holder->WordMeetsScriptThresholds(t, u"abcd", 2, 5));
  EXPECT_FALSE(holder->WordMeetsScriptThresholds(t, u"a", 1, 3));
  EXPECT_FALSE(holder->WordMeetsScriptThresholds(t, u"abcde", 1, 3));
  EXPECT_FALSE(holder->WordMeetsScriptThresholds(t, u"abc", 3, 3));
  EXPECT_FALSE(holder->WordMeetsScriptThresholds(t, u"abc", 1, 6));
  // With the stop state at 2 a word is refused even though its length, texts and frequency are
  // within bounds. The state is global, so it goes back to 0.
  rt::SetStopState(2);
  EXPECT_FALSE(holder->WordMeetsScriptThresholds(t, u"abc", 1, 4));
  rt::SetStopState(0);
}

class UserFilterRun : public VedivaranceRig {
 protected:
  // The library is compiled once for the suite with the system's C compiler. The outcome is kept
  // in built_, so a machine without a compiler skips the tests and does not fail them.
  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char d[] = "/tmp/vedi_filterXXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    lib_dir_ = d;
    lib_ = lib_dir_ + "/liblinefilter.so";
    const std::string cmd = "cc -shared -fPIC -O1 -I'" QS_SOURCE_DIR "/include' -o '" + lib_ + "' '" +
                            QS_TEST_FIXTURES "/line_filter.c' 2>/dev/null";
    built_ = std::system(cmd.c_str()) == 0 && ::chmod(lib_.c_str(), 0755) == 0;
  }
  static void TearDownTestSuite() { std::system(("rm -rf '" + lib_dir_ + "'").c_str()); }
  void SetUp() override {
    if (!built_) GTEST_SKIP() << "no system C compiler to build the filter library";
    VedivaranceRig::SetUp();
    log_ = (dir / "log.txt").string();
    // The file name is set before keeping is switched on, so messages go to this log from the
    // first one.
    rt::RuntimeLog().SetLogFilename(rt::Utf8ToUtf16(log_));
    rt::RuntimeLog().SetKeeping(true);
  }
  // Googletest calls TearDown after a skip in SetUp too, so these steps also run when the ones
  // above were not reached.
  void TearDown() override {
    rt::RuntimeLog().SetKeeping(false);
    SetUseUserFilter(0, 1);
    VedivaranceRig::TearDown();
  }
  int LogCount(const std::string& what) {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The log is UTF-16 or UTF-8; compare without the zero bytes.
    std::string text;
    // An ASCII letter in UTF-16 carries one zero byte; with those dropped, a message can be found
    // in either encoding by the same search.
    for (char ch : ss.str())
      if (ch != 0) text.push_back(ch);
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  static std::string lib_dir_, lib_;
  static bool built_;
  std::string log_;
};
std::string UserFilterRun::lib_dir_, UserFilterRun::lib_;
bool UserFilterRun::built_ = false;

TEST_F(UserFilterRun, TheFilterDecidesEachLineAndIsBoundOncePerRun) {
  SetUseUserFilter(1, 1);
  SetUserDLLFileName(rt::Utf8ToUtf16(lib_).c_str());
  ASSERT_TRUE(Run({Text("a.txt", "cat dog cat dog cat"), Text("b.txt", "x cat"), Text("c.txt", "cat")}, u"cat"));
  // Hits at bytes 0 and 8 of a.txt, 2 of b.txt and 0 of c.txt pass; 16 does not.
  EXPECT_EQ(List().Count(), 4);
  // One load and one release for three texts show that the library is held through the whole run
  // and not bound again for each text.
  EXPECT_EQ(LogCount("User filter library loaded"), 1);
  EXPECT_EQ(LogCount("User filter library released"), 1);
  EXPECT_FALSE(rt::UserLineFilterBound());
}

TEST_F(UserFilterRun, AMissingLibraryMeansNoFilterAndALogLine) {
  SetUseUserFilter(1, 1);
  SetUserDLLFileName(rt::Utf8ToUtf16(lib_dir_ + "/missing.so").c_str());
  ASSERT_TRUE(Run({Text("a.txt", "cat dog cat dog cat")}, u"cat"));
  // All three hits stay, including the one at byte 16 that the filter turns down in the test
  // above.
  EXPECT_EQ(List().Count(), 3);
  EXPECT_EQ(LogCount("User filter library refused"), 1);
}

}  // namespace
}  // namespace qs::test

namespace qs::test {
namespace {

// Looks for the part anywhere inside a note, so a test need not know the rest of the note's
// wording or its place in the list.
bool HasNote(const std::vector<std::u16string>& notes, const std::u16string& part) {
  for (const std::u16string& n : notes)
    if (n.find(part) != std::u16string::npos) return true;
  return false;
}

TEST_F(RunTest, NotesNameTheSettingsTheTextsWithoutLinesAndEachSearchWordsShare) {
  Conc([](auto& c) { c.CharactersToSaveOnDisk = 80; });
  // The slash separates two search words. a.txt gives two lines for cat and one for dog, and c.txt
  // one more for cat, so cat has 3 of 4 lines, 75 percent, and dog 1 of 4.
  ASSERT_TRUE(Run({Text("a.txt", "cat cat dog"), Text("b.txt", "nothing"), Text("c.txt", "cat")}, u"cat/dog"));
  const std::vector<std::u16string>& notes = holder->MainNotes();
  EXPECT_TRUE(HasNote(notes, u"80 characters saved per entry"));
  EXPECT_TRUE(HasNote(notes, u"not found in b.txt"));
  EXPECT_TRUE(HasNote(notes, u"vedivarance lines: 4 found"));
  EXPECT_TRUE(HasNote(notes, u"3 entries found for cat (75%)"));
  EXPECT_TRUE(HasNote(notes, u"1 entries found for dog (25%)"));
  EXPECT_EQ(holder->SearchWords().GetHitsFound(0), 3);
}

}  // namespace
}  // namespace qs::test

namespace qs::test {
namespace {

TEST_F(RunTest, ATextThatCannotBeReadEndsTheRunWithWhatWasFound) {
  const fs::path gone = Text("2.txt", "cat");
  // The text is written first and removed by the hook, so its path is in the list of texts but
  // there is nothing to read.
  before_run = [&] { fs::remove(gone); };
  EXPECT_FALSE(Run({Text("1.txt", "cat"), gone, Text("3.txt", "cat")}, u"cat"));
  // A false result does not discard the lines: the one from 1.txt is kept. 3.txt is not reached,
  // so its count stays 0 although it contains the word.
  EXPECT_EQ(List().Count(), 1);
  EXPECT_EQ(hits_per_text, (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(holder->TextFilesWithSearchWord().Count(), 1);
}

}  // namespace
}  // namespace qs::test

namespace qs::test {
namespace {

TEST_F(RunTest, TheStopListIsLoadedOnDemandWhenWanted) {
  const fs::path stops = Text("stops.txt", "the\nof\n");
  SetLemmaMatchStopFilename(1, 2, rt::Utf8ToUtf16(stops.string()).c_str());
  // The stop file is named but the list is marked as not loaded, which leaves the wanted setting
  // to decide whether the file is read.
  rt::SetListLoaded(2, false);
  NewHolder();
  SetLemmaMatchStopWanted(1, 2, 0);
  holder->LoadStopListIfWanted();
  EXPECT_EQ(holder->fSettings.StopListWanted, 0);
  EXPECT_FALSE(rt::ListLoaded(2));
  SetLemmaMatchStopWanted(1, 2, 1);
  // The setting is taken at this call and not when the holder was made, so turning it on now is
  // enough: the holder's own copy becomes nonzero and the list is loaded.
  holder->LoadStopListIfWanted();
  EXPECT_NE(holder->fSettings.StopListWanted, 0);
  EXPECT_TRUE(rt::ListLoaded(2));
  // The words, the loaded mark and the setting are global, so they are put back for the tests that
  // follow.
  ClearOne(1, 2);
  rt::SetListLoaded(2, false);
  SetLemmaMatchStopWanted(1, 2, 0);
}

}  // namespace
}  // namespace qs::test
