// The word-list holder's runs: one list over all texts (completed, sorted,
// counted), an unreadable text among three, a stop request after the first
// of five texts, the one-list-per-text loop with its names, skipped texts and
// per-text statistics, and merging two holders.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lemmatix.h"
#include "platform/encodings.h"
#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "reader/TagHandler.h"
#include "reader/TagSwapLists.h"
#include "results/BatchProcedures.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "texts/ChosenTextsList.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "wordlists/WordlistChunkWorkers.h"
#include "tests/support/test_folder.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("wh"));

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class WordlistHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::SetCurrentTool(0);
    rt::SetStopState(0);
    rt::SetMessageSink(nullptr);
    rt::ClearFailureMessage();
    // Every setting from its default: tests run before may leave others
    // (tags, numbers) in the shared settings block.
    SetAllDefaults();
    // type/token basis 1000, min texts 1, max frequency 10^8, case-insensitive,
    // min frequency 1, word lengths 1 to 49 (offsets 0, 2, 16, 20, 21, 22, 23).
    uint8_t ws[24] = {};
    const int16_t basis = 1000, min_texts = 1;
    const int32_t max_freq = 100000000;
    std::memcpy(ws + 0, &basis, 2);
    std::memcpy(ws + 2, &min_texts, 2);
    std::memcpy(ws + 16, &max_freq, 4);
    ws[21] = 1;
    ws[22] = 1;
    ws[23] = 49;
    SetWordlistSettings(ws);
    dir = qs::test::FreshTestFolder("wlholder_");
  }
  void TearDown() override {
    rt::SetMessageSink(nullptr);
    rt::SetStopState(0);
    fs::remove_all(dir);
  }
  fs::path Text(const std::string& rel, const std::string& content) {
    const fs::path p = dir / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  void Choose(TSharedChosenFilesClass& texts, const std::vector<fs::path>& paths) {
    for (const fs::path& p : paths) ASSERT_TRUE(texts.ToolAddAFile(U16(p.string())));
  }
  static std::unique_ptr<T_WholeWordlistHolder> NewHolder() {
    return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr,
                                                   nullptr);
  }
  // A run in which a worker fails on every chunk but a text's first: no
  // list, and the failure names the text `named` and the worker's reason.
  void ExpectAWorkerFailure(T_WholeWordlistHolder& h, const std::vector<fs::path>& paths, const fs::path& named) {
    chunk_worker_test_hook = [](int32_t start) {
      if (start > 0) throw std::runtime_error("worker broke");
    };
    TSharedChosenFilesClass texts(false, nullptr, 0);
    Choose(texts, paths);
    int32_t converted = 0;
    rt::ClearFailureMessage();
    EXPECT_FALSE(h.MakeWordlist(texts, 0, lt_wordlist, converted));
    chunk_worker_test_hook = nullptr;
    const std::u16string failure = rt::FailureMessage();
    EXPECT_NE(failure.find(U16(named.string())), std::u16string::npos) << rt::Utf16ToUtf8(failure);
    EXPECT_NE(failure.find(u"worker broke"), std::u16string::npos) << rt::Utf16ToUtf8(failure);
    EXPECT_EQ(h.WordList().Count(), 0);
    EXPECT_EQ(h.StatsList().Count(), 0);
  }
  static std::vector<std::pair<std::u16string, int32_t>> Rows(const TQSWordList& wl) {
    std::vector<std::pair<std::u16string, int32_t>> r;
    for (int32_t i = 0; i < wl.Count(); ++i) r.emplace_back(wl.Get(i)->MainWordOnly(), wl.Get(i)->MainWordFrequency());
    return r;
  }
  fs::path dir;
};

TEST_F(WordlistHolderTest, OneListOverAllTextsIsCompletedAndSorted) {
  TSharedChosenFilesClass texts(false, nullptr, 0);
  Choose(texts, {Text("one.txt", "the cat sat on the mat. "), Text("two.txt", "The dog sat caf\xE9. ")});
  auto h = NewHolder();
  int32_t converted = -1;
  ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist, converted));
  EXPECT_EQ(converted, 0);
  using R = std::vector<std::pair<std::u16string, int32_t>>;
  EXPECT_EQ(Rows(h->WordList()), (R{{u"CAF\u00C9", 1}, {u"CAT", 1}, {u"DOG", 1}, {u"MAT", 1}, {u"ON", 1}, {u"SAT", 2}, {u"THE", 3}}));
  EXPECT_EQ(h->WordlistCounts.running_words, 10);
  EXPECT_EQ(h->WordlistCounts.types, 7);
  EXPECT_EQ(h->WordlistCounts.types2, 7);
  ASSERT_EQ(h->StatsList().Count(), 2);
  EXPECT_EQ(h->StatsList().Overall_stats.tokens, 10);
  EXPECT_EQ(h->StatsList().Overall_stats.types, 7);
  int32_t row = h->WordList().Find_Word(u"THE");
  int32_t r = row;
  EXPECT_EQ(h->WordList().WordlistData(false, r).n_texts, 2);
  EXPECT_EQ(texts.File(0).words, 6);
  EXPECT_FALSE(h->MainNotes().empty());
}

// Numbers listed as "#": the "%" column's base counts them, so no share
// passes 100 % (it was 600 % for "#" here), the shares add up to 100 % and
// each agrees with the share the key-word list gives the word (whose base
// is the study list's running words).
TEST_F(WordlistHolderTest, SharesOfAListWithNumbersAsHashAddUpTo100AndAgreeWithTheKeyWordList) {
  TSharedChosenFilesClass texts(false, nullptr, 0);
  Choose(texts, {Text("n.txt", "alpha 1 2 3. alpha work 2007 v2 x1y. ")});
  auto h = NewHolder();
  ASSERT_EQ(h->TextSettings().numbers_included, 0);
  int32_t converted = 0;
  ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist, converted));
  using R = std::vector<std::pair<std::u16string, int32_t>>;
  ASSERT_EQ(Rows(h->WordList()), (R{{u"#", 6}, {u"ALPHA", 2}, {u"WORK", 1}}));
  TKeyWordList& kw = h->KeywordsList();
  kw.GetRunningWordsIntoSettings(h.get(), kw_study);
  ASSERT_EQ(kw.KWSettings.study_running_words, 9);
  double sum = 0;
  for (int32_t r = 0; r < h->WordList().Count(); ++r) {
    const TNumberDisplayAndSinglesRec share = h->WordList().NumericalData(3, r);
    EXPECT_EQ(share.number_type, nd_percent);
    const int32_t freq = h->WordList().WordRow(r)->data.freq;
    EXPECT_NEAR(share.value, freq * 100.0 / kw.KWSettings.study_running_words, 1e-4) << r;
    sum += share.value;
  }
  EXPECT_NEAR(sum, 100.0, 1e-3);
}

TEST_F(WordlistHolderTest, AnUnreadableTextOfThreeLeavesTwoTexts) {
  TSharedChosenFilesClass texts(false, nullptr, 0);
  const fs::path gone = Text("b.txt", "lost words ");
  Choose(texts, {Text("a.txt", "alpha beta "), gone, Text("c.txt", "gamma alpha ")});
  fs::remove(gone);
  int duds = 0;
  auto h = std::make_unique<T_WholeWordlistHolder>(
      nullptr, nullptr, [&](const TChosenFileDetailsFullRec&) { ++duds; }, lt_wordlist, false, false, nullptr,
      nullptr);
  int32_t converted = 0;
  ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist, converted));
  EXPECT_EQ(duds, 1);
  EXPECT_EQ(h->StatsList().Count(), 2);
  bool based_on_two = false;
  for (const std::u16string& line : h->MainNotes())
    if (line.find(u"based on 2 texts") != std::u16string::npos) based_on_two = true;
  EXPECT_TRUE(based_on_two);
  EXPECT_EQ(h->WordList().Count(), 3);
  EXPECT_EQ(h->dud_source_Files.size(), 1u);
}

TEST_F(WordlistHolderTest, ARunThatReadsNoTextFailsNamingTheFirstRefused) {
  // One text gone, one turned into a folder after they were chosen: each
  // order names its own first text.
  const fs::path gone = dir / "gone.txt";
  const fs::path folder = dir / "folder.txt";
  for (const auto& order : {std::vector<fs::path>{gone, folder}, std::vector<fs::path>{folder, gone}}) {
    fs::remove_all(folder);
    Text("gone.txt", "x ");
    Text("folder.txt", "y ");
    TSharedChosenFilesClass texts(false, nullptr, 0);
    Choose(texts, order);
    fs::remove(gone);
    fs::remove(folder);
    fs::create_directories(folder);
    rt::ClearFailureMessage();
    auto h = NewHolder();
    int32_t converted = 0;
    EXPECT_FALSE(h->MakeWordlist(texts, 0, lt_wordlist, converted));
    const std::u16string failure = rt::FailureMessage();
    EXPECT_NE(failure.find(U16(order[0].string())), std::u16string::npos) << rt::Utf16ToUtf8(failure);
    EXPECT_EQ(failure.find(U16(order[1].string())), std::u16string::npos) << rt::Utf16ToUtf8(failure);
    EXPECT_NE(failure.find(u"could be read"), std::u16string::npos) << rt::Utf16ToUtf8(failure);
    EXPECT_EQ(h->WordList().Count(), 0);
    EXPECT_EQ(h->unprocessed_texts, 2);
  }
}

// The bytes of a saved list with its notes left out (they hold the time the
// run took).
std::string ListBytesWithoutNotes(T_WholeWordlistHolder& h, const fs::path& at) {
  h.MainNotes().clear();
  EXPECT_TRUE(h.SaveToFile(U16(at.string()), 0, 0, 0));
  std::ifstream in(at, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Several megabytes of mixed text: words, numbers, versions, hyphens,
// accented letters (UTF-8 or Latin-1), sentences and paragraphs.
std::string MixedText(uint32_t seed, size_t bytes, bool latin1) {
  static const char* const kWords[] = {"the", "of", "version", "Build", "x86-64", "re-read", "v1.2.3", "2024",
                                       "7", "a", "FILE", "e.g.", "don't", "foo_bar", "<b>", "1st", "#", "--help"};
  std::string out;
  uint32_t x = seed;
  while (out.size() < bytes) {
    x = x * 1664525u + 1013904223u;
    const uint32_t r = x >> 8;
    if (r % 11 == 0) {
      out += latin1 ? "caf\xE9 " : "caf\xC3\xA9 ";
    } else if (r % 7 == 0) {
      out += "w" + std::to_string(r % 5000) + "x ";  // many rare types
    } else {
      out += kWords[r % (sizeof(kWords) / sizeof(kWords[0]))];
      out += (r % 13 == 0) ? ". " : (r % 101 == 0) ? "\n\n" : " ";
    }
  }
  return out;
}

TEST_F(WordlistHolderTest, OneThreadAndSeveralGiveTheSameList) {
  // A large 8-bit text first, then UTF-8 texts (the tree turns UTF-16 during
  // the run), one that turns out not to be UTF-8 after its first chunk, a
  // Latin-1 text read into the UTF-16 tree, and small texts.
  std::string broken = MixedText(3, 5u << 20, false);
  broken += "\xE9t\xE9 ";
  broken += MixedText(4, 2u << 20, false);
  const std::vector<fs::path> paths = {
      Text("big-latin1.txt", MixedText(1, 5u << 20, true)), Text("utf8.txt", MixedText(2, 5u << 20, false)),
      Text("broken-utf8.txt", broken), Text("latin1.txt", MixedText(5, 3u << 20, true)),
      Text("small1.txt", "one 1 two 2 caf\xC3\xA9 "), Text("small2.txt", "TWO two 22 w1x ")};
  struct Case {
    const char* name;
    bool numbers_included;
  };
  for (const Case& c : {Case{"numbers replaced", false}, Case{"numbers included", true}}) {
    settings::TTextsett_rec32 ts{};
    GetTextSettings(&ts);
    ts.numbers_included = c.numbers_included ? 1 : 0;
    SetTextSettings(&ts);
    std::string lists[2];
    int32_t running[2] = {0, 0};
    const char* threads[2] = {"1", "4"};
    for (int k = 0; k < 2; ++k) {
      setenv("CORPUS_THREADS", threads[k], 1);
      TSharedChosenFilesClass texts(false, nullptr, 0);
      Choose(texts, paths);
      auto h = NewHolder();
      int32_t converted = 0;
      EXPECT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist, converted)) << c.name;
      running[k] = h->WordlistCounts.running_words;
      lists[k] = ListBytesWithoutNotes(*h, dir / ("list" + std::to_string(k) + ".lst"));
    }
    unsetenv("CORPUS_THREADS");
    EXPECT_GT(running[0], 3000000) << c.name;
    EXPECT_EQ(running[0], running[1]) << c.name;
    EXPECT_EQ(lists[0].size(), lists[1].size()) << c.name;
    EXPECT_TRUE(lists[0] == lists[1]) << c.name;
  }
}

// Mark-up as documentation has it: HTML elements, sentences ending before
// a tag and inside one, and a multi-word unit in one chunk of several.
std::string MarkedUpText(uint32_t seed, size_t bytes) {
  static const char* const kPieces[] = {"<p>The end. Next", "<a href=\"x.html\">Link</a>. and", "e.g. this",
                                        "Stop! Go", "<b>bo</b>ld", "v1.2 <i>x.</i> Y", "3.14", "<br/>", "the of"};
  std::string out;
  uint32_t x = seed;
  while (out.size() < bytes) {
    x = x * 1664525u + 1013904223u;
    const uint32_t r = x >> 8;
    out += kPieces[r % (sizeof(kPieces) / sizeof(kPieces[0]))];
    out += (r % 17 == 0) ? "\n\n" : " ";
    if (out.size() > bytes / 2 && out.size() < bytes / 2 + 40) out += "<mwu>new york</mwu> ";
  }
  return out;
}

TEST_F(WordlistHolderTest, WithTheScriptApisTagObjectsOneThreadAndSeveralGiveTheSameList) {
  // The tag objects a word list of the script API gets: the automatic end
  // of sentence and the unwanted "<...>" pass run on the workers, but for a
  // chunk holding a multi-word unit, and on the reading thread when words
  // that begin in lower case are cut.
  const std::vector<fs::path> paths = {Text("html.txt", MarkedUpText(1, 5u << 20)),
                                       Text("mixed.txt", MixedText(2, 3u << 20, false)),
                                       Text("latin1.txt", MixedText(3, 3u << 20, true)),
                                       Text("small.txt", "<p>One. Two <b>three</b>. four")};
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  const auto lcid = static_cast<uint32_t>(ts.lang.lcid);
  const uint8_t saved_cut_low_case = GetCutLowCase();
  for (const bool cut_low_case : {false, true}) {
    SetCutLowCase(cut_low_case ? 1 : 0);
    std::string lists[2];
    const char* threads[2] = {"1", "4"};
    for (int k = 0; k < 2; ++k) {
      setenv("CORPUS_THREADS", threads[k], 1);
      TTagsToTranslateList translation(lcid, ts.lang.win_codepage);
      TTextTagHandler tags(lcid, ts.lang.win_codepage);
      tags.RefreshFromSettings(&translation);
      TSharedChosenFilesClass texts(false, nullptr, 0);
      Choose(texts, paths);
      T_WholeWordlistHolder h(nullptr, nullptr, nullptr, lt_wordlist, false, false, &tags, &translation);
      int32_t converted = 0;
      EXPECT_TRUE(h.MakeWordlist(texts, 0, lt_wordlist, converted));
      // The mark-up is left out and the unit is one word.
      EXPECT_LT(h.WordList().Find_Word(u"HREF"), 0);
      EXPECT_GE(h.WordList().Find_Word(u"NEW YORK"), 0);
      EXPECT_GT(h.StatsList().Overall_stats.sentences.count, 100000);
      lists[k] = ListBytesWithoutNotes(h, dir / ("tags" + std::to_string(k) + ".lst"));
    }
    unsetenv("CORPUS_THREADS");
    EXPECT_EQ(lists[0].size(), lists[1].size()) << "cut low case " << cut_low_case;
    EXPECT_TRUE(lists[0] == lists[1]) << "cut low case " << cut_low_case;
  }
  SetCutLowCase(saved_cut_low_case);
}

// Loads a list file of the word-list tool (kind 0 lemmas, 2 stop words).
void LoadToolList(const fs::path& at, const std::string& content, uint8_t kind) {
  std::ofstream(at, std::ios::binary) << content;
  ASSERT_NE(LoadedOne(0, U16(at.string()).c_str(), kind, nullptr, nullptr, nullptr, nullptr, 0x0409, 0, 0), 0);
}

TEST_F(WordlistHolderTest, ManyTextsCountedBehindTheirReadingGiveTheSameList) {
  // Thirty short texts (each one chunk, so the queue runs on across text
  // ends), one of several chunks among them, and one that cannot be read:
  // the list, the statistics and what is kept of each text on four threads
  // are those of one, under the settings that change what is counted.
  std::vector<fs::path> paths;
  for (int k = 0; k < 30; ++k) {
    if (k == 12) paths.push_back(Text("t/big.txt", MixedText(40, 5u << 20, false)));
    if (k == 20) paths.push_back(dir / "t" / "gone.txt");
    paths.push_back(Text("t/s" + std::to_string(k) + ".txt", MixedText(static_cast<uint32_t>(100 + k), 3000 + 7000 * (k % 4), k % 3 == 0)));
  }
  struct Case {
    const char* name;
    bool numbers_included;
    uint8_t tag_treatment;
    bool stop_list;
    bool lemma_list;
    bool word_characters;  // apostrophes and underscores in words, also at their ends
    bool cut_low_case;     // words beginning in lower case are cut
  };
  const Case cases[] = {{"defaults", false, 0, false, false, false, false},
                        {"numbers included", true, 0, false, false, false, false},
                        {"tags as prefixes", false, 1, false, false, false, false},
                        {"stop list", false, 0, true, false, false, false},
                        {"lemma list", false, 0, false, true, false, false},
                        {"characters allowed in words", false, 0, false, false, true, false},
                        {"low-case words cut", true, 0, false, false, true, true}};
  settings::TTextsett_rec32 saved{};
  GetTextSettings(&saved);
  const uint8_t saved_cut_low_case = GetCutLowCase();
  LoadToolList(dir / "stops.txt", "THE\nOF\nA\n", 2);
  LoadToolList(dir / "lemmas.txt", "BUILD -> FILE, VERSION\nTHE -> A\n", 0);
  for (const Case& c : cases) {
    settings::TTextsett_rec32 ts = saved;
    ts.numbers_included = c.numbers_included ? 1 : 0;
    ts.tag_treatment = c.tag_treatment;
    std::fill(std::begin(ts.lang.extra_ansi), std::end(ts.lang.extra_ansi), u'\0');
    if (c.word_characters) {
      ts.lang.extra_ansi[0] = u'\'';
      ts.lang.extra_ansi[1] = u'_';
    }
    ts.lang.allow_extra_at_end = c.word_characters ? 1 : 0;
    ts.lang.allow_extra_at_start = c.word_characters ? 1 : 0;
    SetTextSettings(&ts);
    SetCutLowCase(c.cut_low_case ? 1 : 0);
    std::string lists[2];
    std::vector<int32_t> words[2];
    const char* threads[2] = {"1", "4"};
    for (int k = 0; k < 2; ++k) {
      setenv("CORPUS_THREADS", threads[k], 1);
      TSharedChosenFilesClass texts(false, nullptr, 0);
      Text("t/gone.txt", "lost ");
      Choose(texts, paths);
      fs::remove(dir / "t" / "gone.txt");
      auto h = NewHolder();
      h->Using_Stoplist = c.stop_list;
      h->Using_Lemmalist = c.lemma_list;
      int32_t converted = 0;
      EXPECT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist, converted)) << c.name;
      EXPECT_EQ(h->unprocessed_texts, 1) << c.name;
      EXPECT_EQ(h->StatsList().Count(), 31) << c.name;
      for (int32_t i = 0; i < texts.FileCount(); ++i) words[k].push_back(static_cast<int32_t>(texts.FileContents(i)));
      lists[k] = ListBytesWithoutNotes(*h, dir / ("list" + std::to_string(k) + ".lst"));
    }
    unsetenv("CORPUS_THREADS");
    EXPECT_EQ(words[0], words[1]) << c.name;
    EXPECT_EQ(lists[0].size(), lists[1].size()) << c.name;
    EXPECT_TRUE(lists[0] == lists[1]) << c.name;
  }
  ClearOne(0, 2);
  ClearOne(0, 0);
  SetCutLowCase(saved_cut_low_case);
  SetTextSettings(&saved);
}

TEST_F(WordlistHolderTest, AWorkerFailureBehindTheReadingNamesItsText) {
  // Short texts first, then one of three chunks whose second chunk fails
  // on a worker while the texts after it are being read: no list, and the
  // failure names the text whose chunk failed.
  std::vector<fs::path> paths;
  for (int k = 0; k < 6; ++k) paths.push_back(Text("s" + std::to_string(k) + ".txt", "alpha beta w" + std::to_string(k) + " "));
  paths.push_back(Text("broken.txt", MixedText(8, 5u << 20, false)));
  for (int k = 6; k < 12; ++k) paths.push_back(Text("s" + std::to_string(k) + ".txt", "gamma w" + std::to_string(k) + " "));
  setenv("CORPUS_THREADS", "4", 1);
  auto h = NewHolder();
  ExpectAWorkerFailure(*h, paths, paths[6]);
  unsetenv("CORPUS_THREADS");
}

TEST_F(WordlistHolderTest, AStopOrAWorkerFailureEndsARunOnSeveralThreads) {
  const std::vector<fs::path> paths = {Text("a.txt", MixedText(6, 9u << 20, false)),
                                       Text("b.txt", MixedText(7, 9u << 20, false))};
  setenv("CORPUS_THREADS", "4", 1);
  int32_t whole = 0;
  {
    TSharedChosenFilesClass texts(false, nullptr, 0);
    Choose(texts, paths);
    auto h = NewHolder();
    int32_t converted = 0;
    ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist, converted));
    whole = h->WordlistCounts.running_words;
  }
  {
    // A stop asked for from the host's yield procedure while the first text
    // is counted: the run ends soon, with part of the words.
    static int yields = 0;
    yields = 0;
    rt::SetYieldProc([](void*) {
      if (++yields == 3) rt::SetStopState(2);
    }, nullptr);
    TSharedChosenFilesClass texts(false, nullptr, 0);
    Choose(texts, paths);
    auto h = NewHolder();
    int32_t converted = 0;
    h->MakeWordlist(texts, 0, lt_wordlist, converted);
    rt::SetYieldProc(nullptr, nullptr);
    EXPECT_GE(rt::StopState(), 2);
    EXPECT_LT(h->WordlistCounts.running_words, whole / 2);
    rt::SetStopState(0);
  }
  {
    // A failure on a worker in the second chunk: no list, the failure
    // names the text, and the holder can run again.
    auto h = NewHolder();
    ExpectAWorkerFailure(*h, paths, paths[0]);
    int32_t converted = 0;
    TSharedChosenFilesClass again(false, nullptr, 0);
    Choose(again, {Text("c.txt", "one two two ")});
    EXPECT_TRUE(h->MakeWordlist(again, 0, lt_wordlist, converted));
    EXPECT_EQ(h->WordList().Count(), 2);
  }
  unsetenv("CORPUS_THREADS");
}

TEST_F(WordlistHolderTest, AStopAfterTheFirstOfFiveTextsKeepsThatText) {
  TSharedChosenFilesClass texts(false, nullptr, 0);
  std::vector<fs::path> paths;
  for (int i = 0; i < 5; ++i) paths.push_back(Text("t" + std::to_string(i) + ".txt", "zeta w" + std::string(1, static_cast<char>('a' + i)) + " alpha "));
  Choose(texts, paths);
  rt::SetMessageSink([](const rt::PostedMessage& m) {
    if (m.message == kMsgWordlistTextDone && m.wparam == 0) rt::SetStopState(2);
  });
  auto h = NewHolder();
  int32_t converted = 0;
  ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist, converted));
  using R = std::vector<std::pair<std::u16string, int32_t>>;
  EXPECT_EQ(Rows(h->WordList()), (R{{u"ALPHA", 1}, {u"WA", 1}, {u"ZETA", 1}}));
  EXPECT_EQ(h->StatsList().Count(), 1);
}

TEST_F(WordlistHolderTest, OneListPerTextWritesUniqueNamesAndSkipsUnreadableTexts) {
  TSharedChosenFilesClass texts(false, nullptr, 0);
  const fs::path gone = Text("x/gone.txt", "lost ");
  Choose(texts, {Text("x/a.txt", "apple pear apple "), Text("x/b.txt", "plum "), gone, Text("y/a.txt", "kiwi ")});
  fs::remove(gone);
  auto h = NewHolder();
  const std::u16string out = U16((dir / "out").string());
  bool save_failed = true;
  EXPECT_EQ(h->MakeOneListPerText(texts, out, &save_failed), 3);
  EXPECT_FALSE(save_failed);
  EXPECT_TRUE(fs::exists(dir / "out" / "a.lst"));
  EXPECT_TRUE(fs::exists(dir / "out" / "b.lst"));
  EXPECT_TRUE(fs::exists(dir / "out" / "a_2.lst"));
  EXPECT_FALSE(fs::exists(dir / "out" / "gone.lst"));

  // Each list holds its own text's words and statistics only.
  auto a = NewHolder();
  ASSERT_TRUE(a->ReadWholeFromFile(U16((dir / "out" / "a.lst").string()), 0).first);
  using R = std::vector<std::pair<std::u16string, int32_t>>;
  EXPECT_EQ(Rows(a->WordList()), (R{{u"APPLE", 2}, {u"PEAR", 1}}));
  ASSERT_EQ(a->StatsList().Count(), 1);
  EXPECT_EQ(a->StatsList().Overall_stats.tokens, 3);
  auto a2 = NewHolder();
  ASSERT_TRUE(a2->ReadWholeFromFile(U16((dir / "out" / "a_2.lst").string()), 0).first);
  EXPECT_EQ(Rows(a2->WordList()), (R{{u"KIWI", 1}}));
  ASSERT_EQ(a2->StatsList().Count(), 1);
  EXPECT_EQ(a2->StatsList().Overall_stats.tokens, 1);
}

// A word spread evenly through a short text, listed per text beside a
// long text: its dispersion is over its own text's divisions, the same as
// when the short text is listed alone (over all chosen texts' divisions it
// fell into the first division only, 0.00).
TEST_F(WordlistHolderTest, AListPerTextMeasuresDispersionOverItsOwnText) {
  std::string even, other;
  for (int i = 0; i < 40; ++i) even += "alpha beta gamma delta\n";
  for (int i = 0; i < 3000; ++i) other += "zeta eta theta iota\n";
  const fs::path a = Text("a.txt", even), b = Text("b.txt", other);
  auto dispersion_of_alpha = [&](const fs::path& list) {
    auto r = NewHolder();
    EXPECT_TRUE(r->ReadWholeFromFile(U16(list.string()), 0).first) << list;
    int32_t row = r->WordList().Find_Word(u"ALPHA");
    return row < 0 ? -1.0f : r->WordList().WordlistData(false, row).dispersion;
  };
  TSharedChosenFilesClass alone(false, nullptr, 0), both(false, nullptr, 0);
  Choose(alone, {a});
  Choose(both, {b, a});
  ASSERT_EQ(NewHolder()->MakeOneListPerText(alone, U16((dir / "alone").string())), 1);
  ASSERT_EQ(NewHolder()->MakeOneListPerText(both, U16((dir / "both").string())), 2);
  const float by_itself = dispersion_of_alpha(dir / "alone" / "a.lst");
  EXPECT_GT(by_itself, 0.9f);
  EXPECT_FLOAT_EQ(dispersion_of_alpha(dir / "both" / "a.lst"), by_itself);

  // The batch's lists per text (mode 1) likewise.
  BatchProcedures() = TBatchProceduresRec{};
  BatchProcedures().BatchRootFolder = U16((dir / "batch").string());
  fs::create_directories(dir / "batch");
  int32_t converted = 0;
  const bool made = NewHolder()->MakeWordlist(both, 1, lt_wordlist, converted);
  BatchProcedures() = TBatchProceduresRec{};
  ASSERT_TRUE(made);
  EXPECT_FLOAT_EQ(dispersion_of_alpha(dir / "batch" / "a.lst"), by_itself);
}

TEST_F(WordlistHolderTest, AFailedSaveEndsTheOneListPerTextRun) {
  TSharedChosenFilesClass texts(false, nullptr, 0);
  Choose(texts, {Text("a.txt", "apple "), Text("b.txt", "plum ")});
  // The output "folder" is a file: nothing can be written there.
  const fs::path blocker = Text("blocker", "x");
  auto h = NewHolder();
  bool save_failed = false;
  EXPECT_EQ(h->MakeOneListPerText(texts, U16(blocker.string()), &save_failed), 0);
  EXPECT_TRUE(save_failed);
}

TEST_F(WordlistHolderTest, MergingTwoHoldersAddsWordsAndTexts) {
  TSharedChosenFilesClass one(false, nullptr, 0), two(false, nullptr, 0);
  Choose(one, {Text("a.txt", "red blue ")});
  Choose(two, {Text("b.txt", "blue green blue ")});
  auto h1 = NewHolder();
  auto h2 = NewHolder();
  int32_t c = 0;
  ASSERT_TRUE(h1->MakeWordlist(one, 0, lt_wordlist, c));
  ASSERT_TRUE(h2->MakeWordlist(two, 0, lt_wordlist, c));
  ASSERT_TRUE(h1->MergeWith(*h2, u"b.lst"));
  using R = std::vector<std::pair<std::u16string, int32_t>>;
  EXPECT_EQ(Rows(h1->WordList()), (R{{u"BLUE", 3}, {u"GREEN", 1}, {u"RED", 1}}));
  EXPECT_EQ(h1->StatsList().Count(), 2);
  EXPECT_EQ(h1->WordlistCounts.running_words, 5);
  EXPECT_EQ(h1->WordlistCounts.types2, 3);
  EXPECT_FALSE(h1->MergeWith(*h1, u"self"));
}


// Batch modes: one list per text (1), per text with an archive per folder
// (2), and one list per folder (3), saved into the batch folder.
class WordlistBatchTest : public WordlistHolderTest {
 protected:
  void SetUp() override {
    WordlistHolderTest::SetUp();
    BatchProcedures() = TBatchProceduresRec{};
    BatchProcedures().BatchRootFolder = U16((dir / "batch").string());
    fs::create_directories(dir / "batch");
    Choose(texts, {Text("p/one.txt", "red red blue "), Text("p/two.txt", "green "),
                   Text("q/three.txt", "blue yellow ")});
  }
  void TearDown() override {
    BatchProcedures() = TBatchProceduresRec{};
    WordlistHolderTest::TearDown();
  }
  std::vector<std::u16string> ReadList(const fs::path& p) {
    auto h = NewHolder();
    EXPECT_TRUE(h->ReadWholeFromFile(U16(p.string()), 0).first) << p;
    std::vector<std::u16string> words;
    for (int32_t i = 0; i < h->WordList().Count(); ++i) words.push_back(h->WordList().Get(i)->MainWordOnly());
    return words;
  }
  TSharedChosenFilesClass texts{false, nullptr, 0};
};

TEST_F(WordlistBatchTest, OneListPerText) {
  auto h = NewHolder();
  int32_t converted = 0;
  ASSERT_TRUE(h->MakeWordlist(texts, 1, lt_wordlist, converted));
  using W = std::vector<std::u16string>;
  EXPECT_EQ(ReadList(dir / "batch" / "one.lst"), (W{u"BLUE", u"RED"}));
  EXPECT_EQ(ReadList(dir / "batch" / "two.lst"), (W{u"GREEN"}));
  EXPECT_EQ(ReadList(dir / "batch" / "three.lst"), (W{u"BLUE", u"YELLOW"}));
}

TEST_F(WordlistBatchTest, OneListPerFolder) {
  auto h = NewHolder();
  int32_t converted = 0;
  ASSERT_TRUE(h->MakeWordlist(texts, 3, lt_wordlist, converted));
  std::vector<fs::path> lists;
  for (const auto& e : fs::directory_iterator(dir / "batch")) lists.push_back(e.path());
  std::sort(lists.begin(), lists.end());
  ASSERT_EQ(lists.size(), 2u);
  using W = std::vector<std::u16string>;
  EXPECT_EQ(ReadList(lists[0]), (W{u"BLUE", u"GREEN", u"RED"}));
  EXPECT_EQ(ReadList(lists[1]), (W{u"BLUE", u"YELLOW"}));
}

TEST_F(WordlistBatchTest, PerTextListsZippedPerFolder) {
  BatchProcedures().Zip_Too = true;
  auto h = NewHolder();
  int32_t converted = 0;
  ASSERT_TRUE(h->MakeWordlist(texts, 2, lt_wordlist, converted));
  // The lists were moved into an archive; none is left loose.
  int archives = 0, loose = 0;
  for (const auto& e : fs::directory_iterator(dir / "batch")) {
    if (e.path().extension() == ".zip") ++archives;
    if (e.path().extension() == ".lst") ++loose;
  }
  EXPECT_GE(archives, 1);
  EXPECT_EQ(loose, 0);
}

}  // namespace
}  // namespace qs
