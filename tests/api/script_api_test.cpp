// The script API's exports as a C++ host calls them (the static library, the
// load step run by the test environment): set-up and its refusals, texts,
// word lists over all texts and per text, stopping, saving, the busy
// refusal inside callbacks, an exception inside a computation, and the
// failure message.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/ApiLibrary.h"
#include "api/ApiState.h"
#include "engine/Progress.h"
#include "corpusapi.h"
#include "platform/message_sink.h"
#include "platform/output_lock.h"
#include "platform/process_state.h"
#include "reader/BufferProcessorChunks.h"
#include "settings/SettingsBlock.h"
#include "setstore7.h"
#include "tests/support/unique_block.h"
#include "texts/FontTables.h"
#include "texts/LanguageList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;

class ApiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qs::test::UseUniqueSettingsBlock("sa");
    qs::api::LoadCorpusapi();
    SetAllDefaults();
  }
  void TearDown() override { qs::api::UnloadCorpusapi(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new ApiEnvironment);

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string FailureText() {
  char16_t buf[512];
  GetLastFailureMessage(buf, 512);
  return buf;
}

struct Row {
  std::u16string word;
  int32_t freq;
  int32_t texts;
  bool operator==(const Row&) const = default;
};

// The index keeps every word and every cluster seen once, with no cap on
// the working memory.
void KeepEveryWordAndCluster() {
  qs::settings::TWordlist_index_settings_rec is{};
  GetWordlistIndexSettings(&is);
  is.index_min_freq = 1;
  is.cluster_settings.min_freq = 1;
  is.cluster_settings.max_working_percentage = 100;
  SetWordlistIndexSettings(&is);
}

// The failure message as 8-bit text (its characters cut to a byte), for
// test messages.
std::string Why() {
  const std::u16string text = FailureText();
  return std::string(text.begin(), text.end());
}

Row RowAt(int32_t i, bool by_frequency) {
  TAPIWordlistEntryRec r;
  std::memset(&r, 0xAA, sizeof r);
  GetWordListDetails(&r, i, by_frequency ? 1 : 0);
  return {r.word, r.frequency, r.number_of_texts};
}

void PrintTo(const Row& r, std::ostream* os) {
  *os << std::string(r.word.begin(), r.word.end()) << " " << r.freq << " " << r.texts;
}

// Builds an index of the chosen texts as `index`, opens it and gives the rows
// of its word list in alphabetical order.
std::vector<Row> IndexWordRows(const std::u16string& index) {
  std::vector<Row> words;
  if (ComputeWordListIndex(index.c_str()) != -1) {
    ADD_FAILURE() << Why();
    return words;
  }
  if (!qs::api::CreateWordlistHolder(true) ||
      !qs::api::State().wordlist_holder->OpenAnIndexAndLoadWords(index).first) {
    ADD_FAILURE() << "the index cannot be opened";
    return words;
  }
  qs::TQSWordList* index_words = qs::api::State().wordlist_holder->GetWordList(qs::lt_wordlist_index);
  if (index_words == nullptr) {
    ADD_FAILURE() << "the index has no word list";
    return words;
  }
  for (int32_t i = 0; i < index_words->Count(); ++i) words.push_back(RowAt(i, false));
  return words;
}

class ScriptApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other tests of this program map blocks of their own: the defaults again.
    SetAllDefaults();
    FreeUpWordlist();
    SetCurrentTool(0);
    FreeFilesToProcess();
    SetProcessMessages(nullptr, nullptr);
    qs::rt::SetMessageSink(nullptr);
    SetShellWnd(0);
    dir = qs::test::FreshTestFolder("api_");
  }
  void TearDown() override {
    SetProcessMessages(nullptr, nullptr);
    qs::rt::SetMessageSink(nullptr);
    fs::remove_all(dir);
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // a.txt "The cat saw the CAT." (UTF-8) and b.txt "the dog" (UTF-16 LE, BOM).
  void ChooseFixture() {
    ASSERT_EQ(AddAFileToProcess(U16(Write("a.txt", "The cat saw the CAT.").string()).c_str()), -1);
    std::string b = "\xFF\xFE";
    for (char c : std::string("the dog")) b += std::string{c, '\0'};
    ASSERT_EQ(AddAFileToProcess(U16(Write("b.txt", b).string()).c_str()), -1);
  }
  static std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir;
};

TEST_F(ScriptApiTest, WordListOverTwoTextsByFrequencyAndAlphabetically) {
  std::vector<qs::rt::PostedMessage> posted;
  qs::rt::SetMessageSink([&](const qs::rt::PostedMessage& m) { posted.push_back(m); });
  ReadSettingsAndSetupWindowMessaging(77, nullptr, nullptr);  // a controller at window 77
  ChooseFixture();
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << std::string(FailureText().begin(), FailureText().end());
  EXPECT_EQ(GetWordlistCount(), 4);
  EXPECT_EQ(RowAt(0, true), (Row{u"THE", 3, 2}));
  EXPECT_EQ(RowAt(1, true), (Row{u"CAT", 2, 1}));
  EXPECT_EQ(RowAt(2, true), (Row{u"SAW", 1, 1}));
  EXPECT_EQ(RowAt(3, true), (Row{u"DOG", 1, 1}));
  EXPECT_EQ(RowAt(0, false), (Row{u"CAT", 2, 1}));
  EXPECT_EQ(RowAt(3, false), (Row{u"THE", 3, 2}));
  for (int32_t bad : {4, -1}) {
    EXPECT_EQ(RowAt(bad, true), (Row{u"", 0, 0})) << bad;
    EXPECT_EQ(RowAt(bad, false), (Row{u"", 0, 0})) << bad;
  }
  GetWordListDetails(nullptr, 0, 1);  // writes nothing, no crash
  // The chosen texts were saved for the controller, which is told so.
  ASSERT_GE(posted.size(), 2u);
  const auto& a = posted[posted.size() - 2];
  const auto& b = posted.back();
  EXPECT_EQ(a.window, 77u);
  EXPECT_EQ(a.message, 0x400u + 228);
  EXPECT_EQ(b.message, 0x400u + 1);
  EXPECT_EQ(b.wparam & 0xFFFF, 561u);
  EXPECT_EQ(b.lparam, 1);

  // No texts: a failure, and the previous rows stay readable.
  FreeFilesToProcess();
  EXPECT_EQ(ComputeWordList(0, nullptr, u""), 0);
  EXPECT_NE(FailureText().find(u"no texts"), std::u16string::npos);
  // A host that takes its yield procedure back after each run still reads
  // why the run failed: setting the procedure cannot fail and clears nothing.
  SetProcessMessages(nullptr, nullptr);
  EXPECT_NE(FailureText().find(u"no texts"), std::u16string::npos);
  EXPECT_EQ(GetWordlistCount(), 4);
  EXPECT_EQ(RowAt(0, true), (Row{u"THE", 3, 2}));
}

TEST_F(ScriptApiTest, OneListPerTextAndAnUnmakeableFolder) {
  for (const char* n : {"a", "b", "c"})
    ASSERT_EQ(AddAFileToProcess(U16(Write(std::string("in/") + n + ".txt", "one two two").string()).c_str()), -1);
  const fs::path out = dir / "out";
  ASSERT_EQ(ComputeWordList(-1, nullptr, U16(out.string()).c_str()), -1);
  EXPECT_EQ(GetWordlistCount(), 3);
  for (const char* n : {"a.lst", "b.lst", "c.lst"}) EXPECT_TRUE(fs::is_regular_file(out / n)) << n;
  EXPECT_EQ(std::u16string(GetSavedWordlistFilename()), U16((out / "c.lst").string()));

  const fs::path blocker = Write("blocker", "x");
  EXPECT_EQ(ComputeWordList(1, nullptr, U16((blocker / "sub").string()).c_str()), 0);
  EXPECT_FALSE(FailureText().empty());
  EXPECT_EQ(RowAt(0, false), (Row{u"", 0, 0}));  // the holder was freed
  EXPECT_EQ(SaveWordList(U16((dir / "x").string()).c_str(), 4, nullptr), 0);
}

TEST_F(ScriptApiTest, StopFromTheYieldProcedureKeepsWhatWasRead) {
  const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo"};
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(AddAFileToProcess(U16(Write(std::string(words[i]) + ".txt", words[i]).string()).c_str()), -1);
  struct Probe {
    int calls = 0;
    int16_t add_inside = 1;
    int32_t count_inside = -1;
    std::u16string failure_inside;
  } probe;
  SetProcessMessages(
      [](void* ctx) {
        auto* p = static_cast<Probe*>(ctx);
        if (p->calls++ == 0) {
          // Inside a callback: a query answers, anything else is refused.
          p->count_inside = GetWordlistCount();
          p->add_inside = AddAFileToProcess(u"/etc/hostname");
          p->failure_inside = FailureText();
        }
        // Text i of n: stop once the first text is done.
        int32_t i_of_n[2] = {0, 0};
        GetTemp2Longint(i_of_n);
        if (i_of_n[0] >= 1) StopProcessing();
      },
      &probe);
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1);
  EXPECT_GT(probe.calls, 0);
  EXPECT_EQ(probe.add_inside, 0);
  EXPECT_EQ(probe.failure_inside, u"busy");
  EXPECT_GE(probe.count_inside, 0);
  EXPECT_EQ(GetFilesToProcessCount(), 5);
  EXPECT_GE(GetWordlistCount(), 1);
  EXPECT_LT(GetWordlistCount(), 5);
  // The next computation starts cleared.
  SetProcessMessages(nullptr, nullptr);
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1);
  EXPECT_EQ(GetWordlistCount(), 5);
}

TEST_F(ScriptApiTest, ExceptionInsideAComputationIsCaught) {
  const fs::path log = Write("api.log", "");
  SetTheLogFileName(U16(log.string()).c_str());
  SetLogging(1);
  ChooseFixture();
  SetProcessMessages([](void*) { throw std::runtime_error("host yield failed"); }, nullptr);
  EXPECT_EQ(ComputeWordList(0, nullptr, u""), 0);
  EXPECT_NE(FailureText().find(u"host yield failed"), std::u16string::npos);
  EXPECT_EQ(RowAt(0, false), (Row{u"", 0, 0}));
  SetLogging(0);
  const std::string text = Bytes(log);
  std::string ascii;
  for (size_t i = 0; i + 1 < text.size(); i += 2) ascii += text[i];
  EXPECT_NE(ascii.find("Textorium Error noticed"), std::string::npos);
  EXPECT_NE(ascii.find("host yield failed"), std::string::npos);
  // An exception without a message: the failure still names the export
  // and says what happened, never a bare or empty fault.
  SetProcessMessages([](void*) { throw std::runtime_error(""); }, nullptr);
  EXPECT_EQ(ComputeWordList(0, nullptr, u""), 0);
  EXPECT_EQ(FailureText().rfind(u"ComputeWordList: ", 0), 0u) << Why();
  EXPECT_GT(FailureText().size(), std::u16string(u"ComputeWordList: ").size()) << Why();
  EXPECT_EQ(FailureText().find(u"()"), std::u16string::npos) << Why();
  // The host goes on.
  SetProcessMessages(nullptr, nullptr);
  EXPECT_EQ(ComputeWordList(0, nullptr, u""), -1);
  EXPECT_EQ(GetWordlistCount(), 4);
}

TEST_F(ScriptApiTest, SaveWordListNamesTheFileWritten) {
  EXPECT_EQ(SaveWordList(U16((dir / "none").string()).c_str(), 4, nullptr), 0);  // no word list
  ChooseFixture();
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1);
  const fs::path out = dir / "deep" / "out";
  ASSERT_EQ(SaveWordList(U16(out.string()).c_str(), 4, nullptr), -1);
  const fs::path lst = dir / "deep" / "out.lst";
  EXPECT_EQ(std::u16string(GetSavedWordlistFilename()), U16(lst.string()));
  const std::string bytes = Bytes(lst);
  ASSERT_GT(bytes.size(), 57u);
  EXPECT_EQ(bytes[56], 9);
  EXPECT_EQ(SaveWordList(U16((dir / "y.lst").string()).c_str(), 5, nullptr), 0);
  EXPECT_NE(FailureText().find(u"format 5"), std::u16string::npos);
  EXPECT_EQ(std::u16string(GetSavedWordlistFilename()), U16(lst.string()));
  EXPECT_FALSE(fs::exists(dir / "y.lst"));
  // Below a regular file nothing can be saved.
  const fs::path blocker = Write("blocker", "x");
  EXPECT_EQ(SaveWordList(U16((blocker / "z.lst").string()).c_str(), 4, nullptr), 0);
  EXPECT_NE(FailureText().find(U16((blocker / "z.lst").string())), std::u16string::npos);
}

TEST_F(ScriptApiTest, ExportFormatsReplaceTheExtension) {
  ChooseFixture();
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1);
  const struct {
    uint8_t format;
    const char* name;
    std::string start;
  } cases[] = {{0, "x.txt", "\xFF\xFE"}, {1, "x.xml", "\xEF\xBB\xBF<"}, {2, "x.xlsx", "PK\x03\x04"}, {3, "x.rtf", "{\\rtf"}};
  for (const auto& c : cases) {
    ASSERT_EQ(SaveWordList(U16((dir / "x.lst").string()).c_str(), c.format, nullptr), -1) << c.name;
    EXPECT_EQ(std::u16string(GetSavedWordlistFilename()), U16((dir / c.name).string()));
    EXPECT_EQ(Bytes(dir / c.name).substr(0, c.start.size()), c.start) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir / "x.lst"));
}

// Stopped at any point (the callback stops at its n-th call, for every n a
// whole run reaches): a stop before the clusters are all counted fails and
// saves nothing; a later one (while the whole list is sorted or saved) may
// let the whole list be saved, but never a part of it. The callback takes
// 11 ms, so that the library calls it at a fixed rhythm (at every 256th
// chance) and the n-th call comes at the same place each time.
TEST_F(ScriptApiTest, ClustersStoppedAnywhereSaveNoPartOfTheList) {
  std::string text;
  uint32_t seed = 99;
  for (int i = 0; i < 6000; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += "w" + std::to_string((seed >> 16) % 40) + " ";
  }
  ASSERT_EQ(AddAFileToProcess(U16(Write("many.txt", text).string()).c_str()), -1);
  const std::u16string name = U16((dir / "ix").string());
  ASSERT_EQ(ComputeWordListIndex(name.c_str()), -1) << std::string(FailureText().begin(), FailureText().end());
  KeepEveryWordAndCluster();
  struct Stopper {
    int32_t calls = 0;
    int32_t stop_at = 0;  // 0: never
  } stopper;
  SetProcessMessages(
      [](void* ctx) {
        auto* s = static_cast<Stopper*>(ctx);
        usleep(11000);
        if (++s->calls == s->stop_at) StopProcessing();
      },
      &stopper);
  ASSERT_EQ(ComputeWordListClusters(3, name.c_str(), U16((dir / "whole").string()).c_str()), -1);
  const std::string whole = Bytes(dir / "whole.lst");
  const int32_t calls = stopper.calls;
  ASSERT_GT(calls, 10);
  int32_t failed = 0;
  for (int32_t n = 1; n <= calls; ++n) {
    stopper = Stopper{0, n};
    const std::string cut = "cut" + std::to_string(n);
    if (ComputeWordListClusters(3, name.c_str(), U16((dir / cut).string()).c_str()) == 0) {
      ++failed;
      EXPECT_FALSE(fs::exists(dir / (cut + ".lst"))) << "stopped at call " << n;
    } else {
      EXPECT_EQ(Bytes(dir / (cut + ".lst")), whole) << "stopped at call " << n;
    }
  }
  SetProcessMessages(nullptr, nullptr);
  // Most calls come while the clusters are counted.
  EXPECT_GT(failed, calls / 2);
}

TEST_F(ScriptApiTest, IndexReplacesTheOldFilesAndFreesTheWordList) {
  ChooseFixture();
  const fs::path old = Write("idx.tokens", "old");
  const std::u16string name = U16((dir / "idx").string());
  ASSERT_EQ(ComputeWordListIndex(name.c_str()), -1) << std::string(FailureText().begin(), FailureText().end());
  EXPECT_EQ(std::u16string(GetSavedWordlistIndexFilename()), name);
  EXPECT_FALSE(fs::exists(dir / "idx.tokens.bak"));
  for (const char* ext : {".tokens", ".types"}) EXPECT_TRUE(fs::is_regular_file(dir / ("idx" + std::string(ext)))) << ext;
  EXPECT_NE(Bytes(old), "old");
  EXPECT_EQ(RowAt(0, false), (Row{u"", 0, 0}));  // the holder was freed
  // Clusters need an index that exists.
  EXPECT_EQ(ComputeWordListClusters(2, U16((dir / "none").string()).c_str(), U16((dir / "c").string()).c_str()), 0);
  EXPECT_NE(FailureText().find(u"none"), std::u16string::npos);
  // No texts: nothing is touched.
  FreeFilesToProcess();
  EXPECT_EQ(ComputeWordListIndex(name.c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "idx.tokens"));
}

// Clusters of an index built with the default settings, computed with the
// settings the host chose since: THE CAT SAW THE CAT | THE DOG.
TEST_F(ScriptApiTest, ClustersOfAnIndexFollowTheHostsSettingsAndAreSaved) {
  ChooseFixture();
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1);  // 4 rows: the count stays
  const std::u16string name = U16((dir / "ix").string());
  ASSERT_EQ(ComputeWordListIndex(name.c_str()), -1) << std::string(FailureText().begin(), FailureText().end());
  // The defaults (index minimum 5, clusters minimum 3) leave no cluster of
  // two words: a failure with a reason, nothing saved.
  EXPECT_EQ(ComputeWordListClusters(2, name.c_str(), U16((dir / "none").string()).c_str()), 0);
  EXPECT_NE(FailureText().find(u"no clusters"), std::u16string::npos);
  EXPECT_FALSE(fs::exists(dir / "none.lst"));
  EXPECT_EQ(GetWordlistCount(), 4);
  // An index that cannot be opened: a failure naming it.
  Write("junk.tokens", "junk");
  EXPECT_EQ(ComputeWordListClusters(2, U16((dir / "junk").string()).c_str(), U16((dir / "j").string()).c_str()), 0);
  EXPECT_NE(FailureText().find(u"junk"), std::u16string::npos);
  EXPECT_FALSE(fs::exists(dir / "j.lst"));

  const struct {
    int32_t min_freq;
    std::vector<Row> rows;  // alphabetically
  } cases[] = {
      {2, {{u"THE CAT", 2, 1}}},
      {1, {{u"CAT SAW", 1, 1}, {u"SAW THE", 1, 1}, {u"THE CAT", 2, 1}, {u"THE DOG", 1, 1}}},
  };
  for (const auto& c : cases) {
    qs::settings::TWordlist_index_settings_rec is{};
    GetWordlistIndexSettings(&is);
    is.index_min_freq = 1;
    is.cluster_settings.min_freq = c.min_freq;
    is.cluster_settings.min_size = 3;
    is.cluster_settings.max_size = 4;
    is.cluster_settings.max_working_percentage = 100;
    SetWordlistIndexSettings(&is);
    const std::u16string out = U16((dir / ("c" + std::to_string(c.min_freq))).string());
    ASSERT_EQ(ComputeWordListClusters(2, name.c_str(), out.c_str()), -1)
        << std::string(FailureText().begin(), FailureText().end());
    EXPECT_EQ(std::u16string(GetSavedWordlistFilename()), out + u".lst");
    EXPECT_EQ(Bytes(dir / ("c" + std::to_string(c.min_freq) + ".lst")).at(56), 9) << c.min_freq;
    std::vector<Row> rows;
    for (int32_t i = 0; i < static_cast<int32_t>(c.rows.size()) + 1; ++i) rows.push_back(RowAt(i, false));
    EXPECT_EQ(rows.back(), (Row{u"", 0, 0}));
    rows.pop_back();
    EXPECT_EQ(rows, c.rows) << c.min_freq;
    EXPECT_EQ(GetWordlistCount(), 4);  // the word list's
    // The size asked for is the shared cluster size.
    GetWordlistIndexSettings(&is);
    EXPECT_EQ(is.cluster_settings.min_size, 2);
    EXPECT_EQ(is.cluster_settings.max_size, 2);
    EXPECT_EQ(is.cluster_settings.min_freq, c.min_freq);
  }
  // The list stays with the holder and saves again in another format.
  ASSERT_EQ(SaveWordList(U16((dir / "c.txt").string()).c_str(), 0, nullptr), -1);
  EXPECT_EQ(Bytes(dir / "c.txt").substr(0, 2), "\xFF\xFE");
  // Without its statistics file the index gives no clusters, and says why.
  fs::remove(dir / "ix.stats");
  EXPECT_EQ(ComputeWordListClusters(2, name.c_str(), U16((dir / "nostats").string()).c_str()), 0);
  EXPECT_NE(FailureText().find(u"has no statistics file " + name + u".stats"), std::u16string::npos)
      << std::string(FailureText().begin(), FailureText().end());
  EXPECT_FALSE(fs::exists(dir / "nostats.lst"));
}

TEST_F(ScriptApiTest, TheMovingWindowOfAnIndexIsSavedBesideIt) {
  ChooseFixture();
  const std::u16string name = U16((dir / "ix").string());
  ASSERT_EQ(ComputeWordListIndex(name.c_str()), -1) << std::string(FailureText().begin(), FailureText().end());

  // The moving window: two runs of windows of two words give the report and
  // the plot data beside the index; one planned run saves nothing.
  qs::settings::TMovingWindowSettingsRec window{};
  GetMovingWindowSettings(&window);
  window.value0 = 2;
  window.value16 = 2;
  SetMovingWindowSettings(&window);
  ASSERT_EQ(ComputeAndSaveIndexMovingWindow(name.c_str()), -1)
      << std::string(FailureText().begin(), FailureText().end());
  EXPECT_EQ(std::u16string(GetSavedWordlistIndexMovingWindowFilename()), U16((dir / "ix_moving_window.txt").string()));
  EXPECT_EQ(Bytes(dir / "ix_moving_window.txt").substr(0, 2), "\xFF\xFE");
  EXPECT_TRUE(fs::is_regular_file(dir / "ix_moving_window.plotdata"));
  window.value16 = 1;
  SetMovingWindowSettings(&window);
  EXPECT_EQ(ComputeAndSaveIndexMovingWindow(name.c_str()), 0);
  EXPECT_EQ(std::u16string(GetSavedWordlistIndexMovingWindowFilename()), u"");
  EXPECT_FALSE(FailureText().empty());
}

// A failure found deep in the index code reaches the log through the export,
// in the same words the host reads.
TEST_F(ScriptApiTest, ADeepIndexFailureIsLogged) {
  ChooseFixture();
  const std::u16string name = U16((dir / "ix").string());
  ASSERT_EQ(ComputeWordListIndex(name.c_str()), -1) << std::string(FailureText().begin(), FailureText().end());
  const fs::path log = Write("api.log", "");
  SetTheLogFileName(U16(log.string()).c_str());
  SetLogging(1);
  qs::settings::TMovingWindowSettingsRec window{};
  GetMovingWindowSettings(&window);
  window.value0 = 0;  // no window size: refused by the index's moving window
  window.value16 = 2;
  SetMovingWindowSettings(&window);
  EXPECT_EQ(ComputeAndSaveIndexMovingWindow(name.c_str()), 0);
  SetLogging(0);
  const std::u16string said = FailureText();
  ASSERT_NE(said.find(u"at least 1"), std::u16string::npos) << std::string(said.begin(), said.end());
  const std::string text = Bytes(log);
  std::string ascii;
  for (size_t i = 0; i + 1 < text.size(); i += 2) ascii += text[i];
  EXPECT_NE(ascii.find(std::string(said.begin(), said.end()) + "\r\n"), std::string::npos) << ascii;
}

TEST_F(ScriptApiTest, TextsAreRegularFilesNamedOnce) {
  EXPECT_EQ(GetAFileToProcess(0), nullptr);  // no list yet
  const fs::path a = Write("sub/a.txt", "x");
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  EXPECT_EQ(AddAFileToProcess(u"sub/./a.txt"), -1);
  EXPECT_EQ(AddAFileToProcess(U16(a.string()).c_str()), 0);  // the same text
  EXPECT_EQ(AddAFileToProcess(u"sub/../sub/a.txt"), 0);
  EXPECT_EQ(GetFilesToProcessCount(), 1);
  EXPECT_EQ(std::u16string(GetAFileToProcess(0)), U16(a.string()));
  EXPECT_EQ(std::u16string(GetAFileToProcess(1)), u"");
  EXPECT_EQ(std::u16string(GetAFileToProcess(-1)), u"");
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  EXPECT_EQ(AddAFileToProcess(U16((dir / "fifo.txt").string()).c_str()), 0);
  EXPECT_EQ(AddAFileToProcess(U16((dir / "sub").string()).c_str()), 0);
  EXPECT_EQ(AddAFileToProcess(U16((dir / "missing.txt").string()).c_str()), 0);
  EXPECT_EQ(AddAFileToProcess(nullptr), 0);
  EXPECT_FALSE(FailureText().empty());
  EXPECT_EQ(GetFilesToProcessCount(), 1);
  ASSERT_EQ(::chdir("/"), 0);

  // A folder by mask, with and without subfolders, one folder left out.
  Write("tree/b.txt", "x");
  Write("tree/c.htm", "x");
  Write("tree/deeper/d.txt", "x");
  Write("tree/skip/e.txt", "x");
  FreeFilesToProcess();
  AddAllFiles(U16((dir / "tree" / "*.txt").string()).c_str(), u"", 0);
  EXPECT_EQ(GetFilesToProcessCount(), 1);
  AddAllFiles(U16((dir / "tree" / "*.txt;*.htm").string()).c_str(), u"skip", -1);
  EXPECT_EQ(GetFilesToProcessCount(), 3);
  // Texts are kept per tool.
  SetCurrentTool(2);
  EXPECT_EQ(GetFilesToProcessCount(), 0);
  SetCurrentTool(0);
  EXPECT_EQ(GetFilesToProcessCount(), 3);
}

TEST_F(ScriptApiTest, SetUpRefusalsAndTheFailureMessage) {
  SetCurrentTool(18);
  EXPECT_EQ(qs::rt::CurrentTool(), 0);
  const std::u16string text = FailureText();
  EXPECT_NE(text.find(u"18"), std::u16string::npos);
  // The copy is cut to the capacity; the length is the whole message's.
  char16_t small[5];
  std::memset(small, 0x55, sizeof small);
  EXPECT_EQ(GetLastFailureMessage(small, 5), static_cast<int32_t>(text.size()));
  EXPECT_EQ(std::u16string(small), text.substr(0, 4));
  EXPECT_EQ(GetLastFailureMessage(nullptr, 5), static_cast<int32_t>(text.size()));
  // Cluster sizes outside 1-102 are refused before anything else.
  for (int32_t size : {0, 103}) {
    EXPECT_EQ(ComputeWordListClusters(size, u"/nonexistent/i", u"/nonexistent/o"), 0);
    EXPECT_NE(FailureText().find(u"cluster size"), std::u16string::npos);
  }
  EXPECT_EQ(FreeUpWordlist(), -1);
  EXPECT_EQ(FreeUpWordlist(), -1);
}

// One fixture read by the three tools that read texts: a tag right after a
// sentence end, a tag holding a full stop, and both. Every tool ignores all
// three tags.
TEST_F(ScriptApiTest, TheWordListTheIndexAndTheVedivaranceReadTagsAlike) {
  const std::string text = "d <e f.>\ng. <h i>\na. <b c.>\n";
  const fs::path file = Write("m.txt", text);
  const std::vector<Row> kept = {{u"A", 1, 1}, {u"D", 1, 1}, {u"G", 1, 1}};  // alphabetically
  ASSERT_EQ(AddAFileToProcess(U16(file.string()).c_str()), -1);

  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << Why();
  std::vector<Row> words;
  for (int32_t i = 0; i < GetWordlistCount(); ++i) words.push_back(RowAt(i, false));
  EXPECT_EQ(words, kept);

  qs::settings::TWordlist_index_settings_rec is{};
  GetWordlistIndexSettings(&is);
  is.index_min_freq = 1;  // every word of the index is shown
  SetWordlistIndexSettings(&is);
  EXPECT_EQ(IndexWordRows(U16((dir / "m").string())), kept);
  FreeUpWordlist();

  SetCurrentTool(1);
  FreeFilesToProcess();
  ASSERT_EQ(AddAFileToProcess(U16(file.string()).c_str()), -1);
  SetupSearchWords(0);
  for (const char* w : {"a", "b", "c", "d", "e", "f", "g", "h", "i"}) {
    ClearSearchWords(0);
    ASSERT_EQ(AddASearchWord(U16(w).c_str(), 0), -1);
    ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << w;
    const bool outside_tags = std::string("adg").find(w) != std::string::npos;
    EXPECT_EQ(GetVedivaranceCount(), outside_tags ? 1 : 0) << w;
  }
  FreeUpConc();
  ClearSearchWords(0);
  FreeFilesToProcess();
  SetCurrentTool(0);
}

// A removed tag parts the words glued to it on either side, in the word
// list, the index (and the clusters made from it) and the vedivarance
// alike, also where a chunk of the text ends just before the tag.
TEST_F(ScriptApiTest, ATagGluedToWordsPartsThemInEveryTool) {
  KeepEveryWordAndCluster();
  // Words of four letters joined by "<br>" with no space anywhere: with
  // chunks of 8 x 12 + 4 bytes the chunks end in turn just before a "<br>"
  // and just after one, so that the tag lies on either side of a chunk end.
  std::string long_text;
  std::vector<std::u16string> long_words;
  for (int i = 0; i < 60; ++i) {
    const std::string w = {'q', static_cast<char>('a' + i / 26 % 26), static_cast<char>('a' + i % 26), 'z'};
    long_text += w + "<br>";
    long_words.push_back(U16(w));
  }
  const struct {
    std::string text;
    int32_t chunk_bytes;  // 0: the usual chunks
    std::vector<Row> words;          // alphabetically
    std::vector<Row> clusters;       // of two words, alphabetically
  } cases[] = {
      {"one<br>two three<p>four</p>five\n", 0,
       {{u"FIVE", 1, 1}, {u"FOUR", 1, 1}, {u"ONE", 1, 1}, {u"THREE", 1, 1}, {u"TWO", 1, 1}},
       {{u"FOUR FIVE", 1, 1}, {u"ONE TWO", 1, 1}, {u"THREE FOUR", 1, 1}, {u"TWO THREE", 1, 1}}},
      {long_text, 8 * 12 + 4, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk_bytes);
    qs::SetChunkBytesForTests(c.chunk_bytes);
    FreeFilesToProcess();
    SetCurrentTool(0);
    const fs::path file = Write("glued.txt", c.text);
    ASSERT_EQ(AddAFileToProcess(U16(file.string()).c_str()), -1);
    std::vector<Row> want = c.words;
    if (want.empty()) {
      for (const std::u16string& w : long_words) {
        std::u16string upper = w;
        for (char16_t& ch : upper) ch = static_cast<char16_t>(ch - u'a' + u'A');
        want.push_back({upper, 1, 1});
      }
    }

    ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << Why();
    std::vector<Row> words;
    for (int32_t i = 0; i < GetWordlistCount(); ++i) words.push_back(RowAt(i, false));
    EXPECT_EQ(words, want);

    const std::u16string index = U16((dir / "g").string());
    EXPECT_EQ(IndexWordRows(index), want);
    FreeUpWordlist();
    if (!c.clusters.empty()) {
      ASSERT_EQ(ComputeWordListClusters(2, index.c_str(), U16((dir / "gc").string()).c_str()), -1) << Why();
      // The count stays the word list's: the rows up to the first empty one.
      std::vector<Row> clusters;
      for (int32_t i = 0; !RowAt(i, false).word.empty(); ++i) clusters.push_back(RowAt(i, false));
      EXPECT_EQ(clusters, c.clusters);
      FreeUpWordlist();
    }

    SetCurrentTool(1);
    FreeFilesToProcess();
    ASSERT_EQ(AddAFileToProcess(U16(file.string()).c_str()), -1);
    SetupSearchWords(0);
    int32_t hits = 0;
    for (const Row& r : want) {
      ClearSearchWords(0);
      ASSERT_EQ(AddASearchWord(r.word.c_str(), 0), -1);
      ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << Why();
      EXPECT_EQ(GetVedivaranceCount(), 1) << std::string(r.word.begin(), r.word.end());
      hits += GetVedivaranceCount();
    }
    EXPECT_EQ(hits, static_cast<int32_t>(want.size()));
    FreeUpConc();
    ClearSearchWords(0);
    FreeFilesToProcess();
    SetCurrentTool(0);
  }
  qs::SetChunkBytesForTests(0);
}

// Each computation and save reports its own progress: its first report
// starts at 0 with no message of the job before, a whole job ends at 100,
// and a host that stopped one job at 30% does not stop the next at once.
TEST_F(ScriptApiTest, EachJobReportsItsOwnProgressFrom0To100) {
  struct Seen {
    std::vector<std::pair<int32_t, std::u16string>> reports;  // overall percent, short message
    int32_t stop_at = -1;                                     // a percentage that stops the job; -1 none
  } seen;
  const auto record = [](void* ctx) {
    auto* s = static_cast<Seen*>(ctx);
    qs::tProgressParams p{};
    GetProgressParams(&p);
    s->reports.emplace_back(p.overall_percent, p.short_message);
    if (s->stop_at >= 0 && p.overall_percent >= s->stop_at) StopProcessing();
  };
  const auto last_record = [] {
    qs::tProgressParams p{};
    GetProgressParams(&p);
    return std::make_pair(p.overall_percent, std::u16string(p.short_message));
  };
  ChooseFixture();
  SetProcessMessages(record, &seen);
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << Why();
  ASSERT_FALSE(seen.reports.empty());
  EXPECT_EQ(seen.reports.front().first, 0);
  EXPECT_EQ(last_record().first, 100);

  // A save starts from 0 with none of the word list's messages.
  seen.reports.clear();
  ASSERT_EQ(SaveWordList(U16((dir / "w.xlsx").string()).c_str(), 2, nullptr), -1) << Why();
  for (const auto& [percent, message] : seen.reports) {
    EXPECT_EQ(message.find(u"frequency order"), std::u16string::npos) << percent;
  }
  if (!seen.reports.empty()) {
    EXPECT_EQ(seen.reports.front().first, 0);
  }
  EXPECT_EQ(last_record().first, 100);

  // After a job that ended at 100, a host that stops at 30% sees the next
  // job start at 0: it is not stopped at its first report.
  seen.stop_at = 30;
  seen.reports.clear();
  ComputeWordList(0, nullptr, u"");
  ASSERT_FALSE(seen.reports.empty());
  EXPECT_EQ(seen.reports.front().first, 0);
  seen.stop_at = -1;
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << Why();

  // A vedivarance ends at 100 "done".
  SetCurrentTool(1);
  FreeFilesToProcess();
  ChooseFixture();
  SetupSearchWords(0);
  ClearSearchWords(0);
  ASSERT_EQ(AddASearchWord(u"cat", 0), -1);
  seen.reports.clear();
  ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << Why();
  ASSERT_FALSE(seen.reports.empty());
  EXPECT_EQ(seen.reports.front().first, 0);
  EXPECT_EQ(seen.reports.back(), std::make_pair(int32_t{100}, std::u16string(u"done")));
  EXPECT_EQ(last_record(), std::make_pair(int32_t{100}, std::u16string(u"done")));
  SetProcessMessages(nullptr, nullptr);
  FreeUpConc();
  ClearSearchWords(0);
  FreeFilesToProcess();
  SetCurrentTool(0);
}

// Clusters hide the progress display at their end; the jobs after them
// report their own progress all the same (messages and percentages).
TEST_F(ScriptApiTest, AJobAfterClustersReportsItsOwnProgress) {
  struct Seen {
    std::vector<std::pair<int32_t, std::u16string>> reports;  // overall percent, short message
  } seen;
  const auto record = [](void* ctx) {
    qs::tProgressParams p{};
    GetProgressParams(&p);
    static_cast<Seen*>(ctx)->reports.emplace_back(p.overall_percent, p.short_message);
  };
  ChooseFixture();
  KeepEveryWordAndCluster();
  const std::u16string index = U16((dir / "idx").string());
  ASSERT_EQ(ComputeWordListIndex(index.c_str()), -1) << Why();
  ASSERT_EQ(ComputeWordListClusters(2, index.c_str(), U16((dir / "c2").string()).c_str()), -1) << Why();
  SetProcessMessages(record, &seen);
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << Why();
  SetProcessMessages(nullptr, nullptr);
  const auto with_message =
      std::count_if(seen.reports.begin(), seen.reports.end(), [](const auto& r) { return !r.second.empty(); });
  const auto part_way = std::count_if(seen.reports.begin(), seen.reports.end(),
                                      [](const auto& r) { return r.first > 0 && r.first < 100; });
  EXPECT_GT(with_message, 0);
  EXPECT_GT(part_way, 0);
  qs::tProgressParams last{};
  GetProgressParams(&last);
  EXPECT_EQ(last.overall_percent, 100);
  EXPECT_NE(std::u16string(last.short_message), u"");
}

// An empty text is refused with that reason, by the word list and by the
// vedivarance alike; no internal fault reaches the caller.
TEST_F(ScriptApiTest, AnEmptyTextIsRefusedSayingSo) {
  const fs::path empty = Write("e.txt", "");
  ASSERT_EQ(AddAFileToProcess(U16(empty.string()).c_str()), -1);
  EXPECT_EQ(ComputeWordList(0, nullptr, u""), 0);
  EXPECT_NE(FailureText().find(u"the text is empty"), std::u16string::npos)
      << Why();
  EXPECT_NE(FailureText().find(u"e.txt"), std::u16string::npos);

  SetCurrentTool(1);
  FreeFilesToProcess();
  ASSERT_EQ(AddAFileToProcess(U16(empty.string()).c_str()), -1);
  SetupSearchWords(0);
  ClearSearchWords(0);
  ASSERT_EQ(AddASearchWord(u"the", 0), -1);
  EXPECT_EQ(ComputeVedivarance(nullptr, nullptr), 0);
  const std::u16string why = FailureText();
  EXPECT_NE(why.find(u"the text is empty"), std::u16string::npos) << std::string(why.begin(), why.end());
  EXPECT_EQ(why.find(u"internal fault"), std::u16string::npos);
  // Beside a text that is read, the empty one is skipped by both tools.
  ASSERT_EQ(AddAFileToProcess(U16(Write("t.txt", "the cat").string()).c_str()), -1);
  EXPECT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << Why();
  EXPECT_EQ(GetVedivaranceCount(), 1);
  EXPECT_EQ(FailureText(), u"");
  FreeUpConc();
  SetCurrentTool(0);
  ASSERT_EQ(AddAFileToProcess(U16((dir / "t.txt").string()).c_str()), -1);
  EXPECT_EQ(ComputeWordList(0, nullptr, u""), -1) << Why();
  EXPECT_EQ(GetWordlistCount(), 2);
  SetCurrentTool(1);
  ClearSearchWords(0);
  FreeFilesToProcess();
  SetCurrentTool(0);
}

// A text without a word gives a word list of no rows and success, in one
// list and one list per text alike; a success leaves no failure behind, also
// when a text beside it could not be read.
TEST_F(ScriptApiTest, ATextWithoutAWordGivesAListOfNoRows) {
  ASSERT_EQ(AddAFileToProcess(U16(Write("marks.txt", "... !!! -- ?\n").string()).c_str()), -1);
  ASSERT_EQ(AddAFileToProcess(U16(Write("e.txt", "").string()).c_str()), -1);  // cannot be read
  EXPECT_EQ(ComputeWordList(0, nullptr, u""), -1) << Why();
  EXPECT_EQ(GetWordlistCount(), 0);
  EXPECT_EQ(RowAt(0, true), (Row{u"", 0, 0}));
  EXPECT_EQ(FailureText(), u"");
  ASSERT_EQ(SaveWordList(U16((dir / "none.lst").string()).c_str(), 4, nullptr), -1) << Why();

  const fs::path folder = dir / "per";
  EXPECT_EQ(ComputeWordList(-1, nullptr, U16(folder.string()).c_str()), -1) << Why();
  EXPECT_EQ(GetWordlistCount(), 1);
  EXPECT_TRUE(fs::is_regular_file(folder / "marks.lst"));
  EXPECT_EQ(FailureText(), u"");
}

// A settings block that was never set up (no language in its text settings)
// makes no computation: a failure that says so, not an empty result.
TEST_F(ScriptApiTest, ASettingsBlockNeverSetUpIsAFailure) {
  ChooseFixture();
  std::vector<uint8_t> zero(3028, 0);
  SetTextSettings(zero.data());
  EXPECT_EQ(ComputeWordList(0, nullptr, u""), 0);
  EXPECT_NE(FailureText().find(u"never set up"), std::u16string::npos)
      << Why();
  EXPECT_EQ(ComputeWordListIndex(U16((dir / "ix").string()).c_str()), 0);
  EXPECT_NE(FailureText().find(u"never set up"), std::u16string::npos);
  EXPECT_FALSE(fs::exists(dir / "ix.tokens"));
  SetAllDefaults();
  EXPECT_EQ(ComputeWordList(0, nullptr, u""), -1);
}

// The word-list count is written by ComputeWordList alone and keeps its
// value until it runs again: the index, the clusters, the moving window and
// freeing leave it, while the rows are those of the holder kept (none, the
// clusters, the index's words, none).
TEST_F(ScriptApiTest, TheWordListCountKeepsItsValueUntilTheWordListIsMadeAgain) {
  ChooseFixture();
  KeepEveryWordAndCluster();
  const std::u16string name = U16((dir / "ix").string());
  ASSERT_EQ(AddAFileToProcess(U16(Write("c.txt", "a bird").string()).c_str()), -1);
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1);
  ASSERT_EQ(GetWordlistCount(), 6);
  FreeFilesToProcess();
  ChooseFixture();
  ASSERT_EQ(ComputeWordListIndex(name.c_str()), -1) << Why();
  EXPECT_EQ(GetWordlistCount(), 6);
  EXPECT_EQ(RowAt(0, false), (Row{u"", 0, 0}));  // the index's holder is freed
  ASSERT_EQ(ComputeWordListClusters(2, name.c_str(), U16((dir / "c").string()).c_str()), -1);
  EXPECT_EQ(GetWordlistCount(), 6);
  for (int32_t i = 0; i < 4; ++i) EXPECT_NE(RowAt(i, false).word.find(u' '), std::u16string::npos) << i;
  EXPECT_EQ(RowAt(4, false), (Row{u"", 0, 0}));
  qs::settings::TMovingWindowSettingsRec window{};
  GetMovingWindowSettings(&window);
  window.value0 = 2;
  window.value16 = 2;
  SetMovingWindowSettings(&window);
  ASSERT_EQ(ComputeAndSaveIndexMovingWindow(name.c_str()), -1);
  EXPECT_EQ(GetWordlistCount(), 6);
  // THE CAT SAW DOG: the index's four words, none past them.
  for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(RowAt(i, false).word.empty()) << i;
  EXPECT_EQ(RowAt(4, false), (Row{u"", 0, 0}));
  ASSERT_EQ(SaveWordList(U16((dir / "w.txt").string()).c_str(), 0, nullptr), -1);
  const std::string saved = Bytes(dir / "w.txt");
  size_t lines = 0;
  for (size_t i = 0; i + 1 < saved.size(); i += 2)
    if (saved[i] == '\n' && saved[i + 1] == 0) ++lines;
  EXPECT_EQ(lines, 5u);  // the heading and the four rows
  FreeUpWordlist();
  EXPECT_EQ(GetWordlistCount(), 6);
  EXPECT_EQ(RowAt(0, false), (Row{u"", 0, 0}));
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1);
  EXPECT_EQ(GetWordlistCount(), 4);
}

// An index is written aside and put in place when whole: the folder is
// made, the old index stays when a build stops, no backup is left.
TEST_F(ScriptApiTest, AnIndexIsPutInPlaceOnlyWhenWhole) {
  ChooseFixture();
  const fs::path base = dir / "new" / "folder" / "ix";
  const std::u16string name = U16(base.string());
  ASSERT_EQ(ComputeWordListIndex(name.c_str()), -1) << Why();
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(base.parent_path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> whole = {"ix.markup", "ix.stats", "ix.tokens", "ix.types"};
  EXPECT_EQ(files(), whole);

  // Built again: the new index replaces the old, no ".bak" beside it.
  ASSERT_EQ(ComputeWordListIndex(name.c_str()), -1);
  EXPECT_EQ(files(), whole);
  const std::string tokens = Bytes(dir / "new/folder/ix.tokens");

  // Stopped while reading: the old index is untouched, nothing else is left.
  SetProcessMessages([](void*) { StopProcessing(); }, nullptr);
  EXPECT_EQ(ComputeWordListIndex(name.c_str()), 0);
  EXPECT_NE(FailureText().find(u"stopped"), std::u16string::npos) << Why();
  SetProcessMessages(nullptr, nullptr);
  EXPECT_EQ(files(), whole);
  EXPECT_EQ(Bytes(dir / "new/folder/ix.tokens"), tokens);

  // A folder that cannot be made: a failure naming it, nothing written.
  const fs::path blocker = Write("blocker", "x");
  EXPECT_EQ(ComputeWordListIndex(U16((blocker / "ix").string()).c_str()), 0);
  EXPECT_NE(FailureText().find(U16(blocker.string())), std::u16string::npos);
}

// Two runs never write one result at once: while another run holds the
// name, a build or a save of it is refused and what is there stays; a list
// keeps its name from its first save to its last export.
TEST_F(ScriptApiTest, AResultNameAnotherRunIsWritingIsRefused) {
  ChooseFixture();
  const std::u16string ix = U16((dir / "ix").string());
  ASSERT_EQ(ComputeWordListIndex(ix.c_str()), -1) << Why();
  const std::string tokens = Bytes(dir / "ix.tokens");
  bool busy = false;
  std::string why;
  {
    auto other = qs::rt::OutputLock::TryTake((dir / "ix").string(), &busy, &why);
    ASSERT_TRUE(other);
    EXPECT_EQ(ComputeWordListIndex(ix.c_str()), 0);
    EXPECT_NE(FailureText().find(u"another run"), std::u16string::npos) << Why();
    EXPECT_NE(FailureText().find(ix), std::u16string::npos) << Why();
    EXPECT_EQ(Bytes(dir / "ix.tokens"), tokens);
  }
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1);
  const std::u16string out = U16((dir / "same").string());
  {
    auto other = qs::rt::OutputLock::TryTake((dir / "same").string(), &busy, &why);
    ASSERT_TRUE(other);
    EXPECT_EQ(SaveWordList(out.c_str(), 4, nullptr), 0);
    EXPECT_NE(FailureText().find(u"another run"), std::u16string::npos) << Why();
    EXPECT_FALSE(fs::exists(dir / "same.lst"));
  }
  ASSERT_EQ(SaveWordList(out.c_str(), 4, nullptr), -1) << Why();
  // From the first save on, another run cannot take the name...
  EXPECT_FALSE(qs::rt::OutputLock::TryTake((dir / "same").string(), &busy, &why));
  EXPECT_TRUE(busy);
  ASSERT_EQ(SaveWordList(out.c_str(), 0, nullptr), -1) << Why();
  // ...until the list goes.
  FreeUpWordlist();
  EXPECT_TRUE(qs::rt::OutputLock::TryTake((dir / "same").string(), &busy, &why));
  EXPECT_FALSE(fs::exists(dir / ".same.lock"));
}

// A build removes nothing of another name: files that look like a build's
// leftovers or backups but are the user's stay, whatever index is built.
TEST_F(ScriptApiTest, AnIndexBuildRemovesNoFileItDidNotMake) {
  ChooseFixture();
  const std::vector<std::string> users = {"house~building.notes.txt", "report~building.v2.doc", "mine.tokens.bak",
                                          "mine.types.bak",           "mine.markup.bak",        "old.tokens.bak",
                                          "mine~building.1.tokens",   "mine~building.notes"};
  for (const std::string& f : users) Write(f, "user's " + f);
  for (const char* name : {"mine", "other", "house"}) {
    ASSERT_EQ(ComputeWordListIndex(U16((dir / name).string()).c_str()), -1) << Why();
    for (const std::string& f : users) EXPECT_EQ(Bytes(dir / f), "user's " + f) << name << " " << f;
  }
}

// What cannot be an index's file, or its name, or its lock, is refused before
// anything is read, naming it; nothing of the same name is replaced.
TEST_F(ScriptApiTest, IndexOutputsThatCannotBeWrittenAreRefused) {
  ChooseFixture();
  const auto refused = [&](const fs::path& index, const std::string& named, const std::string& said) {
    SCOPED_TRACE(index.string());
    EXPECT_EQ(ComputeWordListIndex(U16(index.string()).c_str()), 0);
    EXPECT_NE(FailureText().find(U16(named)), std::u16string::npos) << Why();
    EXPECT_NE(FailureText().find(U16(said)), std::u16string::npos) << Why();
  };
  // Files of the index that are not regular files (or link to one that is not).
  ASSERT_EQ(::mkfifo((dir / "f.stats").c_str(), 0600), 0);
  refused(dir / "f", (dir / "f.stats").string(), "not a regular file");
  EXPECT_TRUE(fs::is_fifo(dir / "f.stats"));
  fs::create_directories(dir / "d.tokens");
  refused(dir / "d", (dir / "d.tokens").string(), "not a regular file");
  EXPECT_TRUE(fs::is_directory(dir / "d.tokens"));
  fs::create_symlink("/dev/null", dir / "n.types");
  refused(dir / "n", (dir / "n.types").string(), "not a regular file");
  EXPECT_TRUE(fs::is_symlink(dir / "n.types"));
  // A name with no base; a name whose files would be too long for the system.
  refused(dir / ".hidden", ".hidden", "no base name");
  EXPECT_FALSE(fs::exists(dir / ".tokens"));
  refused(dir / std::string(249, 'x'), std::string(249, 'x'), "too long");
  // A lock that cannot be taken: a folder, or a link that leads nowhere.
  fs::create_directories(dir / ".lf.lock");
  refused(dir / "lf", (dir / ".lf.lock").string(), "folder");
  fs::create_symlink(dir / "nowhere", dir / ".ll.lock");
  refused(dir / "ll", (dir / ".ll.lock").string(), "link");
  for (const char* name : {"lf.tokens", "ll.tokens", "nowhere"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
  // The longest name whose files the system allows is built and opened.
  const std::u16string longest = U16((dir / std::string(248, 'y')).string());
  KeepEveryWordAndCluster();
  EXPECT_EQ(IndexWordRows(longest).size(), 4u);
}

// Settings an index's reader would refuse (set through the API, where no
// reading of a settings file bounds them) build nothing: the old index stays
// and opens.
TEST_F(ScriptApiTest, AnIndexThatCouldNotBeOpenedIsNeverBuilt) {
  ChooseFixture();
  KeepEveryWordAndCluster();
  const std::u16string ix = U16((dir / "ix").string());
  ASSERT_EQ(ComputeWordListIndex(ix.c_str()), -1) << Why();
  const std::string tokens = Bytes(dir / "ix.tokens");
  qs::settings::TWordlist_index_settings_rec good{};
  GetWordlistIndexSettings(&good);
  const struct {
    int32_t span, max_size;
    const char* said;
  } cases[] = {{102, 4, "span 102"}, {-1, 4, "span -1"}, {2147483647, 4, "span"}, {5, 200, "cluster sizes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    qs::settings::TWordlist_index_settings_rec bad = good;
    bad.relation_settings.span = c.span;
    bad.cluster_settings.max_size = c.max_size;
    SetWordlistIndexSettings(&bad);
    EXPECT_EQ(ComputeWordListIndex(ix.c_str()), 0);
    EXPECT_NE(FailureText().find(U16(c.said)), std::u16string::npos) << Why();
    EXPECT_EQ(Bytes(dir / "ix.tokens"), tokens);
  }
  SetWordlistIndexSettings(&good);
  EXPECT_EQ(IndexWordRows(ix).size(), 4u);
}

// A write that fails (here: past the file-size limit, as on a full disk)
// is reported with the system's reason and the name the caller gave, not
// the name the index was built under, and not as texts that could not be
// read; a list's save says the same.
TEST_F(ScriptApiTest, AFailedWriteGivesTheReasonAndTheNameAsked) {
  std::string text;
  // 700 types of letters only, so that no word setting folds them together.
  for (int i = 0; i < 3000; ++i) {
    const int n = i % 700;
    text += std::string("word") + char('a' + n / 26 % 26) + char('a' + n % 26) + " ";
  }
  ASSERT_EQ(AddAFileToProcess(U16(Write("long.txt", text).string()).c_str()), -1);
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << Why();
  const std::u16string ix = U16((dir / "ix").string());
  const std::u16string wl = U16((dir / "wl").string());
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  const auto before = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int16_t saved = SaveWordList(wl.c_str(), 0, nullptr);
  const std::u16string save_failure = FailureText();
  const int16_t built = ComputeWordListIndex(ix.c_str());
  const std::u16string index_failure = FailureText();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, before);
  const std::u16string reason = U16(std::strerror(EFBIG));
  EXPECT_EQ(saved, 0);
  EXPECT_NE(save_failure.find(U16((dir / "wl.txt").string()) + u": " + reason), std::u16string::npos)
      << std::string(save_failure.begin(), save_failure.end());
  EXPECT_EQ(built, 0);
  EXPECT_NE(index_failure.find(reason), std::u16string::npos) << std::string(index_failure.begin(), index_failure.end());
  EXPECT_NE(index_failure.find(ix), std::u16string::npos) << std::string(index_failure.begin(), index_failure.end());
  EXPECT_EQ(index_failure.find(u"~building"), std::u16string::npos);
  EXPECT_EQ(index_failure.find(u"could be read"), std::u16string::npos);
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename().string().find("ix"), std::string::npos);
}

}  // namespace

namespace {

// A list named in a settings file is loaded and applied by the tool's next
// run; one that cannot be read fails the run, naming the file.
TEST_F(ScriptApiTest, AListNamedInTheSettingsIsAppliedOrIsAFailure) {
  const fs::path stop = Write("stop.txt", "the\r\n");
  const fs::path ini = Write("lists.ini", "[WORD LISTS]\nstop list file=" + stop.string() + "\n");
  const auto clean = [] {
    UseSettingsFile(u"");
    qs::rt::SetListLoaded(2, false);
  };
  ASSERT_EQ(UseSettingsFile(U16(ini.string()).c_str()), -1) << Why();
  ReadSettingsAndSetupWindowMessaging(0, nullptr, nullptr);
  EXPECT_EQ(GetLemmaMatchStopWanted(0, 2), 1);
  ChooseFixture();
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << Why();
  std::vector<std::u16string> words;
  for (int32_t i = 0; i < GetWordlistCount(); ++i) words.push_back(RowAt(i, false).word);
  EXPECT_EQ(words, (std::vector<std::u16string>{u"CAT", u"DOG", u"SAW"}));
  clean();

  // The list file gone: the run fails and names it.
  const fs::path missing = dir / "missing.txt";
  const fs::path ini2 = Write("missing.ini", "[WORD LISTS]\nstop list file=" + missing.string() + "\n");
  ASSERT_EQ(UseSettingsFile(U16(ini2.string()).c_str()), -1) << Why();
  ReadSettingsAndSetupWindowMessaging(0, nullptr, nullptr);
  EXPECT_EQ(ComputeWordList(0, nullptr, u""), 0);
  EXPECT_NE(FailureText().find(u"stop list " + U16(missing.string()) + u" could not be read"), std::u16string::npos)
      << Why();
  clean();
}

// While the library is loaded the fifteen font lists exist (empty) and the
// language list exists (empty) beside the locales the system knows; both go
// at unload.
TEST(ScriptApiLoad, FontAndLanguageListsLiveWithTheLibrary) {
  for (const auto& e : qs::CharsetTable()) {
    ASSERT_NE(e.fonts, nullptr);
    EXPECT_TRUE(e.fonts->empty());
  }
  ASSERT_NE(qs::LanguageList(), nullptr);
  EXPECT_EQ(qs::LanguageList()->Count(), 0);
  EXPECT_EQ(qs::LanguageList()->CurrentLangNum, -1);
  const std::vector<int32_t>& ids = qs::SystemLocaleIDs();
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x0409), ids.end());
  qs::api::UnloadCorpusapi();
  for (const auto& e : qs::CharsetTable()) EXPECT_EQ(e.fonts, nullptr);
  EXPECT_EQ(qs::LanguageList(), nullptr);
  EXPECT_TRUE(qs::SystemLocaleIDs().empty());
  qs::api::LoadCorpusapi();
  SetAllDefaults();
  EXPECT_NE(qs::LanguageList(), nullptr);
}

}  // namespace
