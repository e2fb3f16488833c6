// The keyword exports as a host calls them: a study and a reference word
// list made from texts with ComputeWordList and saved, then ComputeKeyWords,
// the count, the rows, the save and the names, and the refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "corpusapi.h"
#include "keywords/WholeKeywordsHolder.h"
#include "wordlists/KeyWordList.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/api_text.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace qs::test;

// Words repeated, separated by spaces.
void Repeat(std::string& text, const std::string& word, int times) {
  for (int i = 0; i < times; ++i) text += word + (i % 12 == 11 ? ".\n" : " ");
}

// Lines of the failure message that warn of a reference sharing no word
// with the study list "study.lst" of two words (one line per warning).
int MismatchWarnings() {
  const std::string told = U8(Failure());
  int n = 0;
  for (size_t at = 0; at <= told.size();) {
    const size_t end = std::min(told.find('\n', at), told.size());
    const std::string line = told.substr(at, end - at);
    if (line.rfind("ComputeKeyWords: warning: ", 0) == 0 &&
        line.find("study.lst: 0 of 2 words found in the reference corpus") != std::string::npos)
      ++n;
    at = end + 1;
  }
  return n;
}

class KeywordExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllDefaults();
    FreeUpWordlist();
    FreeUpKeywords();
    SetCurrentTool(0);
    FreeFilesToProcess();
    dir = qs::test::FreshTestFolder("kwapi_");
  }
  void TearDown() override {
    FreeUpKeywords();
    FreeUpWordlist();
    FreeFilesToProcess();
    fs::remove_all(dir);
  }
  std::u16string Path(const std::string& name) const { return U16((dir / name).string()); }
  // A word list of one text saved as "<name>.lst".
  std::u16string MakeList(const std::string& name, const std::string& text) {
    std::ofstream(dir / (name + ".txt"), std::ios::binary) << text;
    FreeFilesToProcess();
    EXPECT_EQ(AddAFileToProcess(Path(name + ".txt").c_str()), -1);
    EXPECT_EQ(ComputeWordList(0, nullptr, u""), -1) << U8(Failure());
    EXPECT_EQ(SaveWordList(Path(name + ".lst").c_str(), 4, nullptr), -1) << U8(Failure());
    FreeUpWordlist();
    return Path(name + ".lst");
  }
  // Study: 1,000 running words, of which A 25, AND 12, CAT 20, DOG 5, THE 30,
  // ZEBRA 4; the other 904 are 452 words twice each (below the smallest
  // frequency). Reference: 100,000 running words with A 2,500, AND 1,000,
  // CAT 100, DOG 50, THE 6,000, ZOO 700.
  void MakeFixture() {
    std::string s;
    Repeat(s, "the", 30);
    Repeat(s, "a", 25);
    Repeat(s, "cat", 20);
    Repeat(s, "and", 12);
    Repeat(s, "dog", 5);
    Repeat(s, "zebra", 4);
    for (int i = 0; i < 452; ++i) {
      const std::string w = std::string("q") + char('a' + i / 26) + char('a' + i % 26);
      Repeat(s, w, 2);
    }
    study = MakeList("study", s);
    std::string r;
    Repeat(r, "the", 6000);
    Repeat(r, "a", 2500);
    Repeat(r, "and", 1000);
    Repeat(r, "zoo", 700);
    Repeat(r, "cat", 100);
    Repeat(r, "dog", 50);
    Repeat(r, "filler", 89650);
    reference = MakeList("reference", r);
  }
  fs::path dir;
  std::u16string study, reference;
};

TEST_F(KeywordExportsTest, KeyWordsOfAStudyListAgainstAReferenceList) {
  MakeFixture();
  ASSERT_EQ(ComputeKeyWords(nullptr, nullptr, study.c_str(), reference.c_str()), -1) << U8(Failure());
  EXPECT_EQ(GetKeyWordlistCount(), 3);
  TAPIKeyWordEntryRec rec;
  std::memset(&rec, 0xAA, sizeof rec);
  GetKeyWordDetails(&rec, 0);
  EXPECT_EQ(rec.frequency, 20);
  EXPECT_EQ(rec.reference_frequency, 100);
  EXPECT_NEAR(rec.keyness, 78.46, 0.01);
  EXPECT_EQ(std::u16string(rec.word), u"CAT");
  GetKeyWordDetails(&rec, 2);
  EXPECT_EQ(std::u16string(rec.word), u"THE");
  EXPECT_NEAR(rec.keyness, -18.26, 0.01);
  for (int32_t row : {3, -1}) {
    std::memset(&rec, 0xAA, sizeof rec);
    GetKeyWordDetails(&rec, row);
    const TAPIKeyWordEntryRec zero{};
    EXPECT_EQ(std::memcmp(&rec, &zero, sizeof rec), 0) << row;
  }
  GetKeyWordDetails(nullptr, 0);  // writes nothing
  EXPECT_EQ(std::u16string(GetReferenceCorpusFilename()), reference);

  // Saving: format 5 is refused and changes no name; format 0 writes text.
  EXPECT_EQ(SaveKeyWordList(Path("out/kw.kws").c_str(), 5, nullptr), 0);
  EXPECT_EQ(std::u16string(GetSavedKeyWordlistFilename()), u"");
  ASSERT_EQ(SaveKeyWordList(Path("out/kw.kws").c_str(), 0, nullptr), -1) << U8(Failure());
  EXPECT_EQ(std::u16string(GetSavedKeyWordlistFilename()), Path("out/kw.txt"));
  EXPECT_TRUE(fs::exists(dir / "out" / "kw.txt"));
  ASSERT_EQ(SaveKeyWordList(Path("out/kw").c_str(), 4, nullptr), -1) << U8(Failure());
  EXPECT_EQ(std::u16string(GetSavedKeyWordlistFilename()), Path("out/kw.kws"));
  // Computed while the word-list tool is current, the keyword file still
  // carries the keywords tool's signature, and a keywords holder reads it.
  {
    std::ifstream in(dir / "out" / "kw.kws", std::ios::binary);
    char sig[4] = {};
    in.read(sig, 4);
    EXPECT_EQ(std::string(sig, 4), "QSK7");
    qs::T_WholeKeywordsHolder back(nullptr, nullptr, nullptr, qs::lt_keywords, false, false, nullptr, nullptr);
    EXPECT_TRUE(back.ReadWholeFromFile(Path("out/kw.kws"), 2).first) << U8(Failure());
    ASSERT_NE(back.KWs(), nullptr);
    EXPECT_EQ(back.KWs()->Count(), 3);
  }

  // The notes the run wrote reach the saved file: the list's name and how
  // many texts it is based on.
  {
    qs::T_WholeKeywordsHolder back(nullptr, nullptr, nullptr, qs::lt_keywords, false, false, nullptr, nullptr);
    ASSERT_TRUE(back.ReadWholeFromFile(Path("out/kw.kws"), 2).first) << U8(Failure());
    const std::vector<std::u16string>& notes = back.MainNotes();
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(U8(notes[0]), "key words");
    EXPECT_EQ(U8(notes[1]), "based on 1 text file(s)");
  }

  // The same file in other letter case: refused, the count kept.
  std::u16string upper = study;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  EXPECT_EQ(ComputeKeyWords(nullptr, nullptr, study.c_str(), upper.c_str()), 0);
  EXPECT_EQ(GetKeyWordlistCount(), 3);
  EXPECT_NE(Failure().find(u"same file"), std::u16string::npos);

  EXPECT_EQ(FreeUpKeywords(), -1);
  EXPECT_EQ(FreeUpKeywords(), -1);  // without a holder too
  std::memset(&rec, 0xAA, sizeof rec);
  GetKeyWordDetails(&rec, 0);
  EXPECT_EQ(rec.frequency, 0);
}

// A reference word list that shares no word with the study list gives the
// key words and a warning line in the failure message, which the hosts show
// after a successful call.
TEST_F(KeywordExportsTest, AReferenceSharingNoWordIsAWarningOfASuccessfulCall) {
  std::string study_text, other_text, shared_text;
  for (const char* w : {"quux", "zorp"}) Repeat(study_text, w, 100);
  for (const char* w : {"alpha", "beta", "gamma"}) Repeat(other_text, w, 200);
  for (const char* w : {"quux", "zorp", "alpha", "beta"}) Repeat(shared_text, w, 200);
  const std::u16string study = MakeList("study", study_text);
  const std::u16string other = MakeList("other", other_text);
  ASSERT_EQ(ComputeKeyWords(nullptr, nullptr, study.c_str(), other.c_str()), -1) << U8(Failure());
  EXPECT_EQ(GetKeyWordlistCount(), 2);
  EXPECT_EQ(MismatchWarnings(), 1) << U8(Failure());

  // A reference that shares the words: no such warning.
  const std::u16string shared = MakeList("shared", shared_text);
  ASSERT_EQ(ComputeKeyWords(nullptr, nullptr, study.c_str(), shared.c_str()), -1) << U8(Failure());
  EXPECT_EQ(MismatchWarnings(), 0) << U8(Failure());
}

TEST_F(KeywordExportsTest, SameNameInOtherLetterCaseAndMissingFiles) {
  std::ofstream(dir / "list.lst") << "x";
  EXPECT_EQ(ComputeKeyWords(nullptr, nullptr, Path("list.lst").c_str(), Path("LIST.LST").c_str()), 0);
  EXPECT_EQ(ComputeKeyWords(nullptr, nullptr, Path("none.lst").c_str(), Path("list.lst").c_str()), 0);
  EXPECT_NE(Failure().find(u"none.lst"), std::u16string::npos) << U8(Failure());
  // A FIFO as either list: the reason, at once.
  ASSERT_EQ(::mkfifo((dir / "fifo.lst").c_str(), 0600), 0);
  EXPECT_EQ(ComputeKeyWords(nullptr, nullptr, Path("fifo.lst").c_str(), Path("list.lst").c_str()), 0);
  EXPECT_NE(Failure().find(u"not a regular file"), std::u16string::npos) << U8(Failure());
  EXPECT_EQ(ComputeKeyWords(nullptr, nullptr, Path("list.lst").c_str(), Path("fifo.lst").c_str()), 0);
  EXPECT_NE(Failure().find(u"not a regular file"), std::u16string::npos) << U8(Failure());
  EXPECT_EQ(SaveKeyWordList(Path("x.kws").c_str(), 4, nullptr), 0);  // freed after the failure
}

// The stop list named under [KEYWORDS] takes its words out of the key words
// from the first run on; the word lists' own list does not; a list that
// cannot be read fails the run, naming it. The caller's tool stays current.
TEST_F(KeywordExportsTest, TheKeywordsStopListAppliesAndAMissingOneFails) {
  MakeFixture();
  std::ofstream(dir / "stop.txt") << "cat\r\nthe\r\n";
  std::ofstream(dir / "zebra.txt") << "zebra\r\n";
  const auto key_words = [&](const std::string& section_lines) {
    std::ofstream(dir / "k.ini") << "[KEYWORDS]\nmax. p value=0.1\n" << section_lines;
    SetAllDefaults();  // as each run of a host starts
    EXPECT_EQ(UseSettingsFile(Path("k.ini").c_str()), -1) << U8(Failure());
    ReadSettingsAndSetupWindowMessaging(0, nullptr, nullptr);
    std::set<std::u16string> words;
    const int16_t ok = ComputeKeyWords(nullptr, nullptr, study.c_str(), reference.c_str());
    EXPECT_EQ(qs::rt::CurrentTool(), 0);
    if (!ok) return std::set<std::u16string>{u"failed: " + Failure()};
    TAPIKeyWordEntryRec rec;
    for (int32_t row = 0; row < GetKeyWordlistCount(); ++row) {
      GetKeyWordDetails(&rec, row);
      words.insert(rec.word);
    }
    return words;
  };
  std::set<std::u16string> all = key_words("");
  ASSERT_TRUE(all.count(u"CAT") && all.count(u"THE")) << all.size();
  std::set<std::u16string> without = all;
  without.erase(u"CAT");
  without.erase(u"THE");
  EXPECT_EQ(key_words("stop list file=" + (dir / "stop.txt").string() + "\n"), without);
  // The word lists' stop list is theirs.
  EXPECT_EQ(key_words("[WORD LISTS]\nstop list file=" + (dir / "zebra.txt").string() + "\n"), all);
  const std::string missing = (dir / "missing.txt").string();
  const std::set<std::u16string> failed = key_words("stop list file=" + missing + "\n");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed.begin()->find(u"stop list " + U16(missing) + u" could not be read"), std::u16string::npos)
      << U8(*failed.begin());
  UseSettingsFile(u"");
  SetAllDefaults();
}

}  // namespace
