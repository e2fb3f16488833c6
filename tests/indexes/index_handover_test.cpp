// The index built through the word tree's hand-over holds the types of the
// plain word list, each once and with the same frequency: the look-up hint
// read ahead from a word as cut is used only while the word handed over is
// that spelling (not after a number became "#", a long word was cut, a tag
// was blanked or split off).
#include <map>
#include <tuple>

#include "index_test_support.h"
#include "reader/TagHandler.h"
#include "results/StatsList.h"
#include "tests/support/shared_block_environment.h"
#include "texts/ChosenTextsList.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

using namespace qs::test;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("ih"));

class IndexHandOverTest : public IndexTest {
 protected:
  void SetUp() override {
    SetAllDefaults();
    IndexTest::SetUp();
  }
  void UseTextSettings(bool numbers_included) {
    settings::TTextsett_rec32 ts{};
    GetTextSettings(&ts);
    ts.lang.lcid = 0x0409;
    ts.lang.win_codepage = 1252;
    ts.numbers_included = numbers_included ? 1 : 0;
    SetTextSettings(&ts);
    tags = std::make_unique<TTextTagHandler>(0x0409, 1252, ts.ignore_tags);
    tags->LoadCurrentTextMarkers();
  }
  std::unique_ptr<T_WholeWordlistHolder> Holder() {
    return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, false, false, tags.get(),
                                                   nullptr);
  }
  void Choose(TSharedChosenFilesClass& texts) {
    for (const fs::path& p : paths) ASSERT_TRUE(texts.ToolAddAFile(U16(p.string())));
  }
  // Word -> frequency of the plain word list.
  std::map<std::u16string, int32_t> WordList() {
    TSharedChosenFilesClass texts(false, nullptr, 0);
    Choose(texts);
    auto h = Holder();
    int32_t converted = 0;
    EXPECT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist, converted));
    std::map<std::u16string, int32_t> out;
    TQSWordList& wl = h->WordList();
    for (int32_t row = 0; row < wl.Count(); ++row) {
      int32_t r = row;
      const int32_t freq = wl.WordlistData(false, r).freq;
      EXPECT_TRUE(out.emplace(wl.GetAWordAsString(row, 1), freq).second);
    }
    return out;
  }
  // Word -> frequency of the index built through the hand-over and read
  // back; every spelling once.
  std::map<std::u16string, int32_t> IndexTypes(int64_t& tokens) {
    {
      TSharedChosenFilesClass texts(false, nullptr, 0);
      Choose(texts);
      auto h = Holder();
      EXPECT_TRUE(h->StartAnIndexHandler(Base("mixed.tokens"), ifom_create));
      EXPECT_TRUE(h->IndexHandler()->LoadedTheFiles());
      int32_t converted = 0;
      EXPECT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist_index, converted));
      EXPECT_TRUE(h->IndexHandler()->ProcessAfterWordHandling(static_cast<double>(paths.size()), {}));
    }
    auto h = Holder();
    EXPECT_TRUE(h->StartAnIndexHandler(Base("mixed.tokens"), ifom_read));
    EXPECT_TRUE(h->IndexHandler()->LoadedTheFiles());
    auto& index = *dynamic_cast<TIndexHandler*>(h->IndexHandler());
    tokens = index.TotalTokensInIndex;
    std::map<std::u16string, int32_t> out;
    for (const TIndexTypeRec* r : index.TypeIndexTree.Records())
      EXPECT_TRUE(out.emplace(index.WidestringFromPointer(r->w), r->freq).second);
    return out;
  }
  // Builds the word list and the index of the same texts and compares them.
    void Compare(bool numbers) {
    // Numbers, hyphens, apostrophes, accented letters (UTF-8), tags, words far
    // longer than the longest counted, at chunk and text ends.
    std::string made = "\xEF\xBB\xBF";
    for (int i = 0; i < 3000; ++i) {
      made += "The 1990 caf\xC3\xA9 na\xC3\xAFve well-known don't <b>bold</b> 3.14 2nd ";
      made += std::string(60 + i % 7, 'x') + " " + std::string(60 + i % 7, 'x') + "y ";
      made += "word" + std::to_string(i % 400) + " w\xC3\xB6rd" + std::to_string(i % 50) + ". ";
      if (i % 10 == 0) made += "\n\n";
    }
    made += "end";
    paths.push_back(Text("made.txt", made));
    // Real text: a few documentation files of the machine.
    int real = 0;
    for (const auto& e : fs::directory_iterator("/usr/share/doc", fs::directory_options::skip_permission_denied)) {
      const fs::path p = e.path() / "copyright";
      std::error_code ec;
      if (fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 2000) {
        paths.push_back(p);
        if (++real == 12) break;
      }
    }
    UseTextSettings(numbers);
    const std::map<std::u16string, int32_t> words = WordList();
    int64_t tokens = 0;
    const std::map<std::u16string, int32_t> types = IndexTypes(tokens);
    EXPECT_GT(words.size(), 400u);
    EXPECT_EQ(words, types);
    int64_t sum = 0;
    for (const auto& [w, f] : types) sum += f;
    EXPECT_EQ(sum, tokens);
  }
  std::unique_ptr<TTextTagHandler> tags;
  std::vector<fs::path> paths;
};

// (An index opened for reading makes its settings current, so each setting
// gets its own test.)
TEST_F(IndexHandOverTest, IndexTypesAreThoseOfThePlainWordList) { Compare(true); }
TEST_F(IndexHandOverTest, IndexTypesAreThoseOfThePlainWordListWithNumbersReplaced) { Compare(false); }

// With several threads the chunks are cut on the workers and their words
// handed over as each chunk is replayed: the index files are byte for byte
// those of one thread. Texts of several chunks each: UTF-8 with numbers,
// tags, accented and overlong words, then a UTF-16 text (the index turns
// UTF-16 between two texts), then a short one.
TEST_F(IndexHandOverTest, SeveralThreadsBuildTheFilesOfOneThread) {
  std::string made = "\xEF\xBB\xBF";
  for (int i = 0; made.size() < (size_t{5} << 20); ++i) {
    made += "The 1990 caf\xC3\xA9 na\xC3\xAFve well-known <b>bold</b> 3.14 " + std::string(55 + i % 9, 'q') + " ";
    made += "word" + std::to_string(i % 9000) + " w\xC3\xB6rd" + std::to_string(i % 70) + ". ";
    if (i % 10 == 0) made += "\n\n";
  }
  paths.push_back(Text("a.txt", made));
  std::string wide = "\xFF\xFE";
  for (int i = 0; wide.size() < (size_t{5} << 20); ++i) {
    const std::u16string w = u"Stra\u00DFe \u0394\u03AD\u03BB\u03C4\u03B1 word" + U16(std::to_string(i % 12000)) + u" caf\u00E9. ";
    wide.append(reinterpret_cast<const char*>(w.data()), w.size() * 2);
  }
  paths.push_back(Text("b.txt", wide));
  paths.push_back(Text("c.txt", "a last short text, word1 and caf\xC3\xA9."));
  UseTextSettings(false);
  std::vector<std::vector<std::vector<uint8_t>>> runs;
  for (const char* threads : {"1", "4"}) {
    setenv("CORPUS_THREADS", threads, 1);
    const std::string name = std::string("t") + threads;
    {
      TSharedChosenFilesClass texts(false, nullptr, 0);
      Choose(texts);
      auto h = Holder();
      ASSERT_TRUE(h->StartAnIndexHandler(Base(name + ".tokens"), ifom_create));
      ASSERT_TRUE(h->IndexHandler()->LoadedTheFiles());
      int32_t converted = 0;
      ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist_index, converted));
      ASSERT_TRUE(h->IndexHandler()->ProcessAfterWordHandling(static_cast<double>(paths.size()), {}));
    }
    runs.emplace_back();
    for (const char* ext : {".tokens", ".types", ".stats", ".markup"})
      runs.back().push_back(WithoutBuildIdentity(FileBytes(Path(name + ext))));
  }
  unsetenv("CORPUS_THREADS");
  ASSERT_GT(runs[0][0].size(), size_t{8} << 20);
  for (size_t f = 0; f < runs[0].size(); ++f) EXPECT_TRUE(runs[0][f] == runs[1][f]) << "file " << f;
}

// The standardised type/token ratio of an index is the word list's: every
// type of a window counts, also one met in an earlier window or text (not
// only types new to the index), on one thread and on several. Texts of
// more than one chunk: the same 600 words over and over, twice (the second
// text meets no new type at all), then a real text.
TEST_F(IndexHandOverTest, TheIndexsTypeTokenRatioIsTheWordLists) {
  std::string cycle;
  for (int i = 0; i < 600; ++i) {
    const std::string word{'w', static_cast<char>('a' + i / 26 % 26), static_cast<char>('a' + i % 26)};
    cycle += word + (i % 13 == 12 ? ".\n" : " ");
  }
  std::string big;
  while (big.size() < (size_t{5} << 19)) big += cycle;
  paths.push_back(Text("a.txt", big));
  paths.push_back(Text("b.txt", big));
  paths.push_back("/usr/share/common-licenses/GPL-3");
  UseTextSettings(false);
  // Count, mean and summed deviations of the windows: per text, then overall.
  using Windows = std::vector<std::tuple<int32_t, float, float>>;
  auto windows = [](const TQSStatsList& stats) {
    Windows out;
    for (int32_t i = 0; i < stats.Count(); ++i) {
      const TText_stats_rec& w = stats.Entry(i)->BaseData().sttr;
      out.emplace_back(w.count, w.mean, w.sd);
    }
    const TText_stats_rec& o = stats.Overall_stats.sttr;
    out.emplace_back(o.count, o.mean, o.sd);
    return out;
  };
  for (const char* threads : {"1", "4"}) {
    setenv("CORPUS_THREADS", threads, 1);
    TSharedChosenFilesClass texts(false, nullptr, 0);
    Choose(texts);
    auto list = Holder();
    int32_t converted = 0;
    ASSERT_TRUE(list->MakeWordlist(texts, 0, lt_wordlist, converted));
    auto index = Holder();
    ASSERT_TRUE(index->StartAnIndexHandler(Base(std::string("sttr") + threads + ".tokens"), ifom_create));
    ASSERT_TRUE(index->IndexHandler()->LoadedTheFiles());
    ASSERT_TRUE(index->MakeWordlist(texts, 0, lt_wordlist_index, converted));
    const Windows expected = windows(list->StatsList());
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_GT(std::get<0>(expected[1]), 100);
    EXPECT_FLOAT_EQ(std::get<1>(expected[1]), 600.0f);  // every window of b holds all 600 words
    EXPECT_EQ(windows(index->StatsList()), expected) << "threads " << threads;
  }
  unsetenv("CORPUS_THREADS");
}

}  // namespace
}  // namespace qs
