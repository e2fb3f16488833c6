// Building an index through the word hand-over: the bytes of the two files
// (empty and small builds), the settings record, seeds, and what a failed
// write does to the build.
#include <signal.h>
#include <sys/resource.h>

#include "index_test_support.h"
#include "engine/StreamForms.h"
#include "results/StandardHeadings.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using namespace qs::test;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("ix"));

// Files of this process may grow to at most `bytes` while it lives (a
// write past it fails instead of raising SIGXFSZ); the old limit comes back
// at its end.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0) return;
    held = true;
    old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit low = old;
    low.rlim_cur = bytes;
    set = ::setrlimit(RLIMIT_FSIZE, &low) == 0;
  }
  ~FileSizeLimit() {
    if (!held) return;
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  struct rlimit old{};
  void (*old_handler)(int) = SIG_DFL;
  bool held = false;  // the old limit and handler were taken
  bool set = false;
};

class IndexBuildTest : public IndexTest {
 protected:
  // A handler of a fresh index, ready for words.
  // The words below are 8-bit.
  std::unique_ptr<TIndexHandler> Start(T_WholeWordlistHolder& h, const std::string& name) {
    h.SetUnicode(false);
    auto x = std::make_unique<TIndexHandler>(&h, &h.StatsList(), Base(name), ifom_create);
    EXPECT_TRUE(x->LoadedTheFiles());
    EXPECT_TRUE(x->ReadyToStartComputing());
    return x;
  }
  // Words of one text: (word, byte position), running words counted on.
  static void Feed(TIndexHandler& x, int32_t text, int32_t& running,
                   const std::vector<std::pair<std::string, int32_t>>& words, uint8_t last_flags = 0) {
    x.SetRunningWordsAtFileStart(running);
    int32_t window = 0;
    for (size_t i = 0; i < words.size(); ++i) {
      ++running;
      x.HandleAWord(window, words[i].first.c_str(), nullptr, 0xFFFF, static_cast<int32_t>(words[i].first.size()), 0,
                    text, words[i].second, running, 0, i + 1 == words.size() ? last_flags : 0);
    }
    EXPECT_TRUE(x.MakeLastEntryEOT());
  }
};

TEST_F(IndexBuildTest, AnEmptyBuildWritesHeaderAndSettingsOnlyAndCannotBeReopened) {
  auto h = NewHolder();
  auto x = Start(*h, "empty.tokens");
  ASSERT_TRUE(x->ProcessAfterWordHandling(0, {}));
  EXPECT_EQ(x->DudSeeds, 19);
  EXPECT_EQ(x->Types(), 0);
  const std::vector<uint8_t> t = FileBytes(Path("empty.tokens"));
  ASSERT_EQ(t.size(), 3413u);
  const std::vector<uint8_t> head = {0x51, 0x53, 0x57, 0x37, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F,
                                     'W', 'O', 'R', 'D', '_', 'L', 'I', 'S', 'T', '_', 'I', 'N', 'D', 'E', 'X'};
  // Bytes 4-7: the build's identity, not 0, the same in both files.
  EXPECT_NE(I32(t, 4), 0);
  EXPECT_EQ(I32(FileBytes(Path("empty.types")), 4), I32(t, 4));
  EXPECT_EQ(WithoutBuildIdentity(std::vector<uint8_t>(t.begin(), t.begin() + 32)), head);
  for (size_t i = 32; i < 57; ++i) EXPECT_EQ(t[i], 0) << i;
  EXPECT_EQ(I32(t, 57), 0);
  EXPECT_EQ(I32(t, 61), -1);  // a running-word base of 0
  const std::vector<uint8_t> types = FileBytes(Path("empty.types"));
  ASSERT_GT(types.size(), 61u);
  EXPECT_EQ(WithoutBuildIdentity(std::vector<uint8_t>(types.begin(), types.begin() + 32)), head);
  EXPECT_EQ(I32(types, 57), 0);
  // No offsets: the standard headings of a word list and the notes (none) follow.
  TQSMemoryStream tail(std::vector<uint8_t>(types.begin() + 61, types.end()));
  TGridHeaderList headings;
  std::vector<std::u16string> notes{u"x"};
  ASSERT_TRUE(ReadGridHeadings(tail, headings));
  ASSERT_TRUE(ReadStringList(tail, notes));
  EXPECT_EQ(tail.Remaining(), 0);
  EXPECT_EQ(headings.Count(), StandardGridHeadings(lt_wordlist).Count());
  EXPECT_GT(headings.Count(), 0);
  EXPECT_TRUE(notes.empty());
  x.reset();
  TIndexHandler again(h.get(), &h->StatsList(), Base("empty"), ifom_read);
  EXPECT_FALSE(again.LoadedTheFiles());
}

TEST_F(IndexBuildTest, TokenChainsTypesAndMarkersOfTwoTexts) {
  auto h = NewHolder();
  auto x = Start(*h, "small");
  int32_t running = 0;
  Feed(*x, 1, running, {{"a", 0}, {"b", 2}, {"a", 4}}, 2);  // the last word ends a sentence
  Feed(*x, 2, running, {{"a", 0}});
  ASSERT_TRUE(x->ProcessAfterWordHandling(2, {}));
  EXPECT_EQ(x->DudSeeds, 19);
  EXPECT_EQ(x->Types(), 2);
  const std::vector<uint8_t> t = FileBytes(Path("small.tokens"));
  ASSERT_EQ(t.size(), 3477u);
  EXPECT_EQ(I32(t, 57), 4);
  const int32_t want[4][4] = {{0, 2, 1, 0}, {1, -1, 1, 2}, {INT32_MIN, 3, 1, 4}, {INT32_MIN, -1, 2, 0}};
  for (int r = 0; r < 4; ++r)
    for (int f = 0; f < 4; ++f) EXPECT_EQ(I32(t, 61 + 16 * r + 4 * f), want[r][f]) << r << "," << f;
  const std::vector<uint8_t> types = FileBytes(Path("small.types"));
  EXPECT_EQ(I32(types, 57), 2);
  EXPECT_EQ(I32(types, 61), 69);
  const int32_t type0[6] = {0, 3, 0, 4, 2, 3};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(I32(types, 69 + 4 * f), type0[f]) << f;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(types[69 + 24 + i], 0xFF);
  EXPECT_EQ(I32(types, 69 + 36), 1);  // the word "a": length 1, then its byte
  EXPECT_EQ(types[69 + 40], 'a');
  EXPECT_EQ(I32(types, 65), 69 + 41);
}

TEST_F(IndexBuildTest, AWordEqualToASeedBecomesAnOrdinaryType) {
  auto h = NewHolder();
  auto x = Start(*h, "seed");
  int32_t running = 0;
  Feed(*x, 1, running, {{"M_8z", 0}, {"q", 5}, {"M_8z", 7}});
  ASSERT_TRUE(x->ProcessAfterWordHandling(1, {}));
  EXPECT_EQ(x->DudSeeds, 18);
  EXPECT_EQ(x->Types(), 2);
  EXPECT_EQ(x->WordNumberFromWord(u"M_8z"), 0u);
  EXPECT_EQ(x->PointerFromWordType(0)->freq, 2);
}

TEST_F(IndexBuildTest, TheRunningWordBaseIsStoredNegative) {
  auto h = NewHolder();
  auto x = Start(*h, "base");
  int32_t running = 0;
  Feed(*x, 1, running, {{"w", 0}});
  x->IndexSettings.running_word_base = 5;
  ASSERT_TRUE(x->ProcessAfterWordHandling(1, {}));
  const std::vector<uint8_t> t = FileBytes(Path("base.tokens"));
  EXPECT_EQ(std::vector<uint8_t>(t.begin() + 77, t.begin() + 81), (std::vector<uint8_t>{0xFA, 0xFF, 0xFF, 0xFF}));
}

// The vedivarance's collocate horizons (left, right) are copied into the
// index settings whenever these come from the shared block, so an index
// file carries them at offset 3212 of its settings record (it carried 0).
TEST_F(IndexBuildTest, TheCollocateHorizonsTravelWithTheIndexSettings) {
  settings::TConcSettingsRec32 conc{};
  GetConcSaveRec(&conc);
  const settings::TConcSettingsRec32 before = conc;
  conc.CollocHorizons[0] = 3;
  conc.CollocHorizons[1] = 7;
  SetConcSaveRec(&conc);
  auto h = NewHolder();
  auto x = Start(*h, "horizons");
  int32_t running = 0;
  Feed(*x, 1, running, {{"w", 0}});
  ASSERT_TRUE(x->ProcessAfterWordHandling(1, {}));
  const std::vector<uint8_t> t = FileBytes(Path("horizons.tokens"));
  ASSERT_GE(t.size(), size_t{77 + 3216});
  EXPECT_EQ(std::vector<uint8_t>(t.begin() + 77 + 3212, t.begin() + 77 + 3216), (std::vector<uint8_t>{3, 0, 7, 0}));
  // Refreshed from the shared block: the horizons in force now.
  conc.CollocHorizons[0] = 5;
  conc.CollocHorizons[1] = 1;
  SetConcSaveRec(&conc);
  x->ResetTheSettingsFromTextbuf();
  EXPECT_EQ(x->IndexSettings.colloc_horizons_copy, 5 | (1 << 16));
  SetConcSaveRec(&before);
}

TEST_F(IndexBuildTest, ATextWithoutWordsMarksNothing) {
  auto h = NewHolder();
  auto x = Start(*h, "gap");
  int32_t running = 0;
  Feed(*x, 1, running, {{"x", 0}, {"y", 2}}, 1);
  Feed(*x, 2, running, {});
  Feed(*x, 3, running, {{"x", 0}});
  ASSERT_TRUE(x->ProcessAfterWordHandling(3, {}));
  const std::vector<uint8_t> t = FileBytes(Path("gap.tokens"));
  EXPECT_EQ(static_cast<uint32_t>(I32(t, 61 + 16)), 0x80000001u);
  EXPECT_EQ(static_cast<uint32_t>(I32(t, 61 + 32)), 0x80000000u);
}

// Types are read from the type file a block at a time: many types (records
// across the ends of blocks) read back, and so do records stored out of
// type order (the offsets lead; the last type stays last, before the
// headings).
TEST_F(IndexBuildTest, ManyTypesReadBackWhateverTheRecordOrder) {
  auto h = NewHolder();
  constexpr int kTypes = 30000;
  std::vector<std::string> words;
  for (int i = 0; i < kTypes; ++i) words.push_back("w" + std::to_string(i * 7919) + std::string(i % 13, 'x'));
  {
    auto x = Start(*h, "many");
    x->SetRunningWordsAtFileStart(0);
    int32_t window = 0, running = 0;
    for (int step = 1; step <= 2; ++step)
      for (int i = 0; i < kTypes; i += step) {
        ++running;
        x->HandleAWord(window, words[i].c_str(), nullptr, 0xFFFF, static_cast<int32_t>(words[i].size()), 0, 1,
                       2 * running, running, 0, 0);
      }
    ASSERT_TRUE(x->MakeLastEntryEOT());
    ASSERT_TRUE(x->ProcessAfterWordHandling(1, {}));
  }
  auto read_back = [&](const char* what) {
    TIndexHandler again(h.get(), &h->StatsList(), Base("many"), ifom_read);
    ASSERT_TRUE(again.LoadedTheFiles()) << what;
    ASSERT_EQ(again.Types(), kTypes) << what;
    for (uint32_t i = 0; i < kTypes; ++i) {
      const TIndexTypeRec* r = again.PointerFromWordType(i);
      ASSERT_NE(r, nullptr) << what << " " << i;
      ASSERT_EQ(std::string(static_cast<const char*>(r->w)), words[i]) << what << " " << i;
      ASSERT_EQ(r->freq, i % 2 == 0 ? 2 : 1) << what << " " << i;
    }
  };
  read_back("as written");
  std::vector<uint8_t> types = FileBytes(Path("many.types"));
  ASSERT_GT(types.size(), size_t{1} << 20);
  // Records 0 .. M-2 stored in reverse order.
  const auto m = static_cast<size_t>(I32(types, 57));
  ASSERT_EQ(m, static_cast<size_t>(kTypes));
  auto offset = [&](size_t i) { return static_cast<size_t>(I32(types, 61 + 4 * i)); };
  std::vector<uint8_t> out(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(offset(0)));
  for (size_t i = m - 1; i-- > 0;) {
    PutI32(out, 61 + 4 * i, static_cast<int32_t>(out.size()));
    out.insert(out.end(), types.begin() + static_cast<std::ptrdiff_t>(offset(i)),
               types.begin() + static_cast<std::ptrdiff_t>(offset(i + 1)));
  }
  PutI32(out, 61 + 4 * (m - 1), static_cast<int32_t>(out.size()));
  out.insert(out.end(), types.begin() + static_cast<std::ptrdiff_t>(offset(m - 1)), types.end());
  ASSERT_EQ(out.size(), types.size());
  WriteBytes(Path("many.types"), out);
  read_back("reordered");
}

// A token write that fails (the file size limit here) stops the build: no
// later word goes in and the save fails, so no index with lost tokens is left.
TEST_F(IndexBuildTest, AFailedTokenWriteStopsTheBuild) {
  auto h = NewHolder();
  auto x = Start(*h, "full");
  const FileSizeLimit limit(1 << 20);
  ASSERT_TRUE(limit.set);
  x->SetRunningWordsAtFileStart(0);
  int32_t window = 0;
  const char* words[] = {"p", "q"};
  for (int32_t i = 0; i < 300000 && x->OK(); ++i)
    x->HandleAWord(window, words[i & 1], nullptr, 0xFFFF, 1, 0, 1, 2 * i, i + 1, 0, 0);
  const bool ok_after = x->OK();
  const bool more = x->AddWord("p", 1, 0, 1, 0, window);
  const bool saved = x->ProcessAfterWordHandling(1, {});
  EXPECT_FALSE(ok_after);
  EXPECT_FALSE(more);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(rt::FailureMessage().empty());
}

// With the token file written in the background (words handed over from the
// chunk workers), a failed write still stops the build: it shows when the
// next buffer is handed to the writer, and the save fails.
TEST_F(IndexBuildTest, AFailedBackgroundTokenWriteStopsTheBuild) {
  auto h = NewHolder();
  auto x = Start(*h, "full_background");
  x->AllowThreads();
  const FileSizeLimit limit(1 << 20);
  ASSERT_TRUE(limit.set);
  x->SetRunningWordsAtFileStart(0);
  int32_t window = 0;
  const char* words[] = {"p", "q"};
  int32_t added = 0;
  for (; added < 600000 && x->OK(); ++added)
    x->HandleAWord(window, words[added & 1], nullptr, 0xFFFF, 1, 0, 1, 2 * added, added + 1, 0, 0);
  const bool ok_after = x->OK();
  const bool more = x->AddWord("p", 1, 0, 1, 0, window);
  const bool saved = x->ProcessAfterWordHandling(1, {});
  EXPECT_FALSE(ok_after);
  EXPECT_LT(added, 600000);
  EXPECT_FALSE(more);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(rt::FailureMessage().empty());
}

}  // namespace
}  // namespace qs
