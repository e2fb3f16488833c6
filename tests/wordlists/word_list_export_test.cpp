// A word list computed from a real text on the machine, exported in the four
// formats through its standard headings: the text file has its heading line
// and a line per row, the XML passes xmllint, the RTF unrtf, and the
// workbook opens in openpyxl with the words and frequencies in place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "texts/ChosenTextsList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("we"));

std::string Shell(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen((cmd + " 2>&1").c_str(), "r"), pclose);
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p.get())) > 0) out.append(buf.data(), n);
  return out;
}

TEST(WordListExport, RealTextInFourFormats) {
  const fs::path source = "/usr/share/common-licenses/GPL-3";
  if (!fs::exists(source)) GTEST_SKIP() << "no " << source;
  rt::SetCurrentTool(0);
  // Every setting from its default: a test run before may leave others
  // (text settings, tags) in the shared settings block.
  SetAllDefaults();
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
  for (int32_t c = 2; c <= 8; ++c) SetDefaultColumnVisible(lt_wordlist, c, 1);  // every standard column shown
  const fs::path dir = fs::temp_directory_path() / ("qs_wl_export_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  TSharedChosenFilesClass texts(false, nullptr, 0);
  ASSERT_TRUE(texts.ToolAddAFile(rt::Utf8ToUtf16(source.string())));
  T_WholeWordlistHolder h(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
  int32_t converted = -1;
  ASSERT_TRUE(h.MakeWordlist(texts, 0, lt_wordlist, converted));
  TQSWordList& list = h.WordList();
  ASSERT_GT(list.Count(), 500);
  ASSERT_EQ(list.GridHeadings().Count(), 9);

  const auto file = [&](const char* name) { return (dir / name).string(); };
  ASSERT_TRUE(h.SaveListAsTXT(&list, rt::Utf8ToUtf16(file("gpl.txt"))));
  std::ifstream in(file("gpl.txt"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
  EXPECT_EQ(text.substr(0, text.find(u"\r\n")), u"N\tWord\tFreq.\t%\tTexts\t%\tDispersion\tLemmas\tSet");
  size_t lines = 0;
  for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at + 2)) ++lines;
  EXPECT_EQ(static_cast<int32_t>(lines), list.Count() + 1);

  ASSERT_TRUE(h.SaveListAsXML(&list, rt::Utf8ToUtf16(file("gpl.xml"))));
  EXPECT_EQ(Shell("xmllint --noout '" + file("gpl.xml") + "'"), "");
  ASSERT_TRUE(h.SaveListAsRTF(&list, rt::Utf8ToUtf16(file("gpl.rtf"))));
  EXPECT_NE(Shell("unrtf --text '" + file("gpl.rtf") + "'").find("LICENSE"), std::string::npos);

  ASSERT_TRUE(h.SaveListAsExcel(&list, rt::Utf8ToUtf16(file("gpl.xlsx"))));
  const int32_t the = list.Find_Word(u"THE");
  ASSERT_GE(the, 0);
  const std::string row = std::to_string(the + 6);
  const std::string dump = Shell(std::string("/usr/bin/python3 ") + QS_SOURCE_DIR + "/tests/results/tools/dump_workbook.py '" +
                               file("gpl.xlsx") + "' 1!B5 1!B" + row + " 1!C" + row);
  EXPECT_NE(dump.find("1!B5=Word|@|s"), std::string::npos) << dump;
  EXPECT_NE(dump.find("1!B" + row + "=THE|"), std::string::npos) << dump;
  EXPECT_NE(dump.find("1!C" + row + "=" + std::to_string(list.Get(the)->MainWordFrequency()) + "|#,##0|n"),
            std::string::npos)
      << dump;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qs
