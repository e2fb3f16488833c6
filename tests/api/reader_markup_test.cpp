// Mark-up as a host meets it: a kept tag keeps the word it encloses in the
// word list, the index and the vedivarance; a wildcard text marker that
// misses once still marks the markers after it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "api/ApiState.h"
#include "corpusapi.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "reader/TagSwapLists.h"
#include "settings/SettingsBlock.h"
#include "setstore7.h"
#include "tests/support/api_text.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace {

namespace fs = std::filesystem;

std::string Failure() {
  char16_t buf[512];
  GetLastFailureMessage(buf, 512);
  return qs::rt::Utf16ToUtf8(buf);
}

class ReaderMarkupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllDefaults();
    FreeUpWordlist();
    FreeUpConc();
    char tmpl[] = "/tmp/qs_markup_XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The swap files of this test's tag lists, where no other process looks.
    saved_temp_ = qs::rt::TempFolder();
    qs::rt::SetTempFolder(qs::rt::Utf8ToUtf16(dir_.string()));
  }
  void TearDown() override {
    qs::test::FreeResultsAndTexts();
    SetAllDefaults();
    SetTagsWanted(0);
    SetTagModified(1);
    qs::rt::SetTempFolder(saved_temp_);
    fs::remove_all(dir_);
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static void Choose(const fs::path& text) {
    for (uint8_t tool : {0, 1}) {
      SetCurrentTool(tool);
      FreeFilesToProcess();
      ASSERT_EQ(AddAFileToProcess(qs::rt::Utf8ToUtf16(text.string()).c_str()), -1) << Failure();
    }
    SetCurrentTool(0);
  }
  static std::set<std::u16string> WordListWords() {
    std::set<std::u16string> words;
    EXPECT_EQ(ComputeWordList(0, nullptr, u""), -1) << Failure();
    qs::TQSWordList* list = qs::api::State().wordlist_holder->GetWordList(qs::lt_wordlist);
    if (list == nullptr) return words;
    for (int32_t r = 0; r < list->Count(); ++r) words.insert(list->WordRow(r)->MainWordOnly());
    return words;
  }
  fs::path dir_;
  std::u16string saved_temp_;
};

TEST_F(ReaderMarkupTest, AKeptTagKeepsTheWordItEncloses) {
  {
    qs::TTagsToKeepList keep(0x0409, 1252);
    for (const char16_t* t : {u"<b>", u"</b>"}) {
      qs::TStoredTagRec r;
      r.tag = t;
      keep.Add(r);
    }
    ASSERT_TRUE(keep.SavedToTempfile());
  }
  SetTagsWanted(1);
  SetTagModified(1);
  const fs::path text = Write("bold.txt", "<b>bold</b> x and <b>two</b>\n");
  Choose(text);
  EXPECT_EQ(WordListWords(), (std::set<std::u16string>{u"BOLD", u"X", u"AND", u"TWO"}));
  // The index holds the word at its place: the "b" after the tag.
  qs::settings::TWordlist_index_settings_rec is{};
  GetWordlistIndexSettings(&is);
  is.index_min_freq = 1;
  SetWordlistIndexSettings(&is);
  ASSERT_EQ(ComputeWordListIndex(qs::rt::Utf8ToUtf16((dir_ / "bold").string()).c_str()), -1) << Failure();
  ASSERT_TRUE(qs::api::CreateWordlistHolder(true));
  ASSERT_TRUE(qs::api::State().wordlist_holder->OpenAnIndexAndLoadWords(qs::rt::Utf8ToUtf16((dir_ / "bold").string())).first);
  qs::TQSWordList* index_words = qs::api::State().wordlist_holder->GetWordList(qs::lt_wordlist_index);
  ASSERT_NE(index_words, nullptr);
  std::set<std::u16string> in_index;
  for (int32_t i = 0; i < index_words->Count(); ++i) in_index.insert(index_words->WordRow(i)->MainWordOnly());
  EXPECT_EQ(in_index, (std::set<std::u16string>{u"BOLD", u"X", u"AND", u"TWO"}));
  // The vedivarance finds it as well.
  SetCurrentTool(1);
  SetupSearchWords(0);
  ClearSearchWords(0);
  ASSERT_EQ(AddASearchWord(u"bold", 0), -1);
  ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << Failure();
  ASSERT_EQ(GetVedivaranceCount(), 1);
  auto rec = std::make_unique<TAPIHitlinerEntryRec>();
  VedivaranceLine(rec.get(), 0);
  EXPECT_EQ(rec->byte_position, 3);
  SetCurrentTool(0);
}

// With the end-of-paragraph marker "[p#]", "[p]" is no marker (no digits),
// but the "[p7]" after it is: it leaves no word P7 behind.
TEST_F(ReaderMarkupTest, AWildcardMarkerAfterANearMissIsMarked) {
  qs::settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  const std::u16string marker = u"[p#]";
  std::memset(&ts.standard_markers[17 - 14], 0, sizeof ts.standard_markers[0]);
  std::memcpy(ts.standard_markers[17 - 14].text, marker.data(), marker.size() * 2);
  SetTextSettings(&ts);
  Choose(Write("markers.txt", "a [p12] b [p] c [p7] d\n"));
  EXPECT_EQ(WordListWords(), (std::set<std::u16string>{u"A", u"B", u"P", u"C", u"D"}));
}

}  // namespace
