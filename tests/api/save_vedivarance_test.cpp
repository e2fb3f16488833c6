// SaveVedivarance and GetSavedVedivaranceFilename as a host calls them: the
// vedivarance file and a text export, the name of the file written, and the
// refusals that keep it.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "corpusapi.h"
#include "setstore7.h"
#include "tests/support/api_text.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace qs::test;

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveVedivaranceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllDefaults();
    FreeUpConc();
    SetCurrentTool(1);
    FreeFilesToProcess();
    SetupSearchWords(0);
    ClearSearchWords(0);
    dir = FreshTestFolder("savevd_");
  }
  void TearDown() override {
    FreeUpConc();
    FreeFilesToProcess();
    SetCurrentTool(0);
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(SaveVedivaranceTest, OwnFileAndTextExportNameTheFileWritten) {
  EXPECT_EQ(SaveVedivarance(U16((dir / "none").string()).c_str(), 4, nullptr), 0);  // no vedivarance
  std::ofstream(dir / "t.txt", std::ios::binary) << "the cat sat on the mat with a cat";
  ASSERT_EQ(AddAFileToProcess(U16((dir / "t.txt").string()).c_str()), -1);
  ASSERT_EQ(AddASearchWord(u"cat", 0), -1);
  ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1);

  ASSERT_EQ(SaveVedivarance(U16((dir / "x").string()).c_str(), 4, nullptr), -1);
  const fs::path cnc = dir / "x.cnc";
  EXPECT_EQ(std::u16string(GetSavedVedivaranceFilename()), U16(cnc.string()));
  const std::string bytes = Bytes(cnc);
  ASSERT_GT(bytes.size(), 57u + 464u + 2580u);
  EXPECT_EQ(bytes[56], 9);

  EXPECT_EQ(SaveVedivarance(U16((dir / "y").string()).c_str(), 5, nullptr), 0);
  EXPECT_EQ(std::u16string(GetSavedVedivaranceFilename()), U16(cnc.string()));

  // Formats 0-3 go through the list exporters under the export's extension,
  // and each holds the lines: a heading row, then both hits with their
  // contexts.
  struct Export {
    uint8_t format;
    const char* ext;
    std::string start;
  };
  const Export exports[] = {{0, "txt", "\xFF\xFE"},
                            {1, "xml", "\xEF\xBB\xBF<"},
                            {2, "xlsx", "PK\x03\x04"},
                            {3, "rtf", "{\\rtf"}};
  for (const Export& e : exports) {
    ASSERT_EQ(SaveVedivarance(U16((dir / "lines.cnc").string()).c_str(), e.format, nullptr), -1) << FailureText();
    const fs::path written = dir / (std::string("lines.") + e.ext);
    EXPECT_EQ(std::u16string(GetSavedVedivaranceFilename()), U16(written.string()));
    const std::string got = Bytes(written);
    EXPECT_EQ(got.substr(0, e.start.size()), e.start) << e.ext;
    if (e.format == 2) continue;  // compressed
    std::string want = "sat on the mat";
    if (e.format == 0) {
      std::string wide;
      for (char c : want) wide += std::string{c, '\0'};
      want = wide;
    }
    EXPECT_NE(got.find(want), std::string::npos) << e.ext;
  }
}

// The notes saved with a vedivarance name the cluster horizons as such: the
// words left and right of the search word, not cluster sizes.
TEST_F(SaveVedivaranceTest, NotesNameTheClusterHorizons) {
  SetConcSaveRecClusterSettingsToLeft(2);
  SetConcSaveRecClusterSettingsToRight(3);
  std::ofstream(dir / "t.txt", std::ios::binary) << "the cat sat on the mat with a cat";
  ASSERT_EQ(AddAFileToProcess(U16((dir / "t.txt").string()).c_str()), -1);
  ASSERT_EQ(AddASearchWord(u"cat", 0), -1);
  ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << FailureText();
  ASSERT_EQ(SaveVedivarance(U16((dir / "x").string()).c_str(), 4, nullptr), -1) << FailureText();
  const std::string bytes = Bytes(dir / "x.cnc");
  const auto wide = [](const std::string& s) {
    std::string w;
    for (char c : s) w += std::string{c, '\0'};
    return w;
  };
  EXPECT_NE(bytes.find(wide("cluster horizons L2 to R3")), std::string::npos);
  EXPECT_EQ(bytes.find(wide("clusters of")), std::string::npos);
}

}  // namespace
