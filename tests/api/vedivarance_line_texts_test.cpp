// Vedivarance lines as a host reads them: the text each line names, and the
// context and exclusion words a caller adds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corpusapi.h"
#include "setstore7.h"
#include "tests/support/api_text.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace qs::test;

class VedivaranceLineTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllDefaults();
    FreeUpConc();
    SetCurrentTool(1);
    FreeFilesToProcess();
    for (uint8_t kind = 0; kind < 4; ++kind) {
      SetupSearchWords(kind);
      ClearSearchWords(kind);
    }
    dir = qs::test::FreshTestFolder("vdlines_");
  }
  void TearDown() override {
    FreeUpConc();
    FreeFilesToProcess();
    for (uint8_t kind = 0; kind < 4; ++kind) ClearSearchWords(kind);
    SetCurrentTool(0);
    fs::remove_all(dir);
  }
  void Choose(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    ASSERT_EQ(AddAFileToProcess(U16((dir / name).string()).c_str()), -1) << U8(Failure());
  }
  // (line text, text number) of every line.
  static std::vector<std::pair<std::u16string, int32_t>> Lines() {
    std::vector<std::pair<std::u16string, int32_t>> out;
    for (int32_t row = 0; row < GetVedivaranceCount(); ++row) {
      static TAPIHitlinerEntryRec rec;
      VedivaranceLine(&rec, row);
      out.emplace_back(rec.conc_line, rec.filename_num_original);
    }
    return out;
  }
  fs::path dir;
};

// Texts a (hits), b (none) and c (hits): each line's number is its text's
// place among the files to process, so that it names the right one.
TEST_F(VedivaranceLineTextsTest, ALineNamesItsTextByItsPlaceAmongTheChosenTexts) {
  Choose("a.txt", "the alpha owl flew home.\n");
  Choose("b.txt", "nothing to find in here.\n");
  Choose("c.txt", "the gamma owl sat still. Another owl came.\n");
  ASSERT_EQ(AddASearchWord(u"owl", 0), -1);
  ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << U8(Failure());
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& [line, number] : lines) {
    ASSERT_GE(number, 1) << U8(line);
    ASSERT_LE(number, GetFilesToProcessCount());
    const std::string text = U8(GetAFileToProcess(number - 1));
    const bool in_a = line.find(u"alpha") != std::u16string::npos;
    EXPECT_EQ(fs::path(text).filename().string(), in_a ? "a.txt" : "c.txt") << U8(line);
  }
}

// Context words (kind 3) keep only lines with one of them near the hit;
// exclusion words (kind 2) drop those lines; the settings need not switch
// them on. "cat{dog}" names its own context word.
TEST_F(VedivaranceLineTextsTest, ContextAndExclusionWordsAddedByTheCallerApply) {
  // Words more than the context horizons (5) apart do not meet.
  Choose("pets.txt",
         "the cat and the dog ran off together.\n"
         "one two three four five six seven eight nine ten cat eleven twelve thirteen fourteen fifteen sixteen.\n"
         "dog one two three four five six seven eight nine cat house.\n");
  struct Case {
    const char16_t* search;
    uint8_t kind;  // 0: no other words
    const char16_t* other;
    int32_t lines;
  } cases[] = {
      {u"cat", 0, u"", 3},    {u"cat{dog}", 0, u"", 1},     {u"cat", 3, u"dog", 1},
      {u"cat", 2, u"dog", 2}, {u"cat", 3, u"dog/house", 2}, {u"cat", 2, u"dog/house", 1},
  };
  for (const Case& c : cases) {
    for (uint8_t kind = 0; kind < 4; ++kind) ClearSearchWords(kind);
    ASSERT_EQ(AddASearchWord(c.search, 0), -1);
    if (c.kind != 0) {
      ASSERT_EQ(AddASearchWord(c.other, c.kind), -1) << U8(Failure());
    }
    ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << U8(Failure());
    EXPECT_EQ(GetVedivaranceCount(), c.lines) << U8(c.search) << " kind " << int(c.kind) << " " << U8(c.other);
  }
}

}  // namespace
