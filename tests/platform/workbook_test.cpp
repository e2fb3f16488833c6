// The in-memory workbook: the HTML fragment language of its cells, sheet
// names made valid and unique, the cell text limit, cells set twice, merges
// spanning a number of columns, and saving through a file beside the target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/workbook.h"

namespace qs::rt {
namespace {

TEST(HtmlFragment, RunsOfColourAndBoldness) {
  auto runs = ParseHtmlFragment(u"<font color = \"#FF0000\">red</font> <b>bold <font color=\"#0000ff\">blue</font></b>");
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, u"red");
  EXPECT_EQ(runs[0].colour, 0x0000FFu);  // stored red in the low byte
  EXPECT_FALSE(runs[0].bold);
  EXPECT_EQ(runs[1].text, u" ");
  EXPECT_EQ(runs[1].colour, kNoColour);
  EXPECT_EQ(runs[2].text, u"bold ");
  EXPECT_TRUE(runs[2].bold);
  EXPECT_EQ(runs[3].text, u"blue");
  EXPECT_EQ(runs[3].colour, 0xFF0000u);
  EXPECT_TRUE(runs[3].bold);

  // References, other tags as text, unclosed or broken markup as text.
  runs = ParseHtmlFragment(u"&lt;a&gt; &amp; &#233;&#x1F600; <i>x</i> &bogus; <font color=\"#12\">");
  ASSERT_EQ(runs.size(), 1u);
  const std::u16string expected =
      std::u16string(u"<a> & \u00E9") + std::u16string{0xD83D, 0xDE00} + u" <i>x</i> &bogus; <font color=\"#12\">";
  EXPECT_EQ(runs[0].text, expected);
  EXPECT_TRUE(ParseHtmlFragment(u"<b></b><font color=\"#000000\"></font>").empty());
  EXPECT_EQ(ParseHtmlFragment(u"&#xD800;&#99999999;")[0].text, u"\uFFFD\uFFFD");
}

TEST(Workbook, SheetNamesAreMadeValidAndUnique) {
  Workbook book;
  EXPECT_EQ(book.SetAnActiveSheetname(u"[x]:y"), u"_x__y");
  book.SetAnActiveSheet(book.AddASheet());
  EXPECT_EQ(book.SetAnActiveSheetname(u"_X__Y"), u"_X__Y~2");
  book.SetAnActiveSheet(book.AddASheet());
  EXPECT_EQ(book.SetAnActiveSheetname(u"a/b\\c*d?e 0123456789012345678901234567").size(), 31u);
  EXPECT_EQ(book.SetAnActiveSheetname(u""), u"Sheet");
  EXPECT_EQ(book.SetAnActiveSheetname(u"'quoted'"), u"_quoted_");
  EXPECT_FALSE(book.SetAnActiveSheet(4));
}

TEST(Workbook, CellsKeepTheLastValueAndLongTextsAreCut) {
  Workbook book;
  book.SetACellString(2, 3, u"first");
  book.SetACellDouble(2, 3, 2.5);
  EXPECT_EQ(book.CellText(1, 2, 3), u"2.5");
  book.SetACellHTMLString(1, 1, u"<b>a</b>b");
  EXPECT_EQ(book.CellText(1, 1, 1), u"ab");
  book.SetACellString(0, 1, u"ignored");
  book.SetACellString(1, 16385, u"ignored");
  EXPECT_EQ(book.CellCount(), 3u);

  std::u16string longer(40000, u'x');
  longer[32766] = 0xD83D;  // a pair across the limit counts as one character
  longer[32767] = 0xDE00;
  book.SetACellString(3, 1, longer);
  EXPECT_EQ(book.CellText(1, 3, 1).size(), 32768u);
  book.SetACellString(4, 1, std::u16string{u'a', 0x0001, 0xDC00, 0xFFFF});
  EXPECT_EQ(book.CellText(1, 4, 1), u"a\uFFFD\uFFFD\uFFFD");
}

TEST(Workbook, SavesBesideTheTargetAndKeepsTheOldFileOnFailure) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qs_workbook_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Workbook book;
  const int32_t f = book.DefinedFormatNum0Based(0, u"#,##0", 2, false, 0, -1, 536870911, 0x0000FF, 0x1FFFFFFF, 1);
  book.SetACellIntWithFormat(1, 1, 1234, f);
  book.MergeCells(2, 1, 2, -1, 3);
  book.SetACellWordWrap(1, 1, true);
  const std::string target = (dir / "book.xlsx").string();
  std::string why;
  ASSERT_TRUE(book.SaveAnExcelFile(target, &why)) << why;
  std::ifstream in(target, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.rfind("PK", 0), 0u);

  std::filesystem::create_directories(dir / "taken.xlsx");
  EXPECT_FALSE(book.SaveAnExcelFile((dir / "taken.xlsx").string(), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.xlsx"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qs::rt
