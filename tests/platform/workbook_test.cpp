// The in-memory workbook: the HTML fragment language of its cells, sheet
// names made valid and unique, the cell text limit, cells set twice, merges
// spanning a number of columns, saving through a file beside the target, the
// XML written for each kind of cell, and a stop during a save.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "platform/workbook.h"
#include "platform/zip_archive.h"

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

// A new folder at each call (a save looks through each temporary folder for
// leftovers once per process, so a test run again needs another).
std::filesystem::path ScratchFolder(const char* name) {
  static int calls = 0;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    (std::string(name) + std::to_string(::getpid()) + "_" + std::to_string(++calls));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Part of a sheet's XML in a saved workbook: from the dimension to the
// page margins.
std::string SheetXml(const std::filesystem::path& file, int sheet) {
  ZipArchive zip;
  if (!zip.Open(file.u16string())) return "no archive";
  const std::string name = "xl/worksheets/sheet" + std::to_string(sheet) + ".xml";
  std::string xml;
  if (!zip.ExtractToMemory(zip.FindEntry(std::u16string(name.begin(), name.end())), &xml)) return "no " + name;
  const size_t from = xml.find("<dimension"), to = xml.find("<pageMargins");
  return from < to && to != std::string::npos ? xml.substr(from, to - from) : xml;
}

// Every kind of cell: texts that need escaping or their spaces kept, numbers,
// empty cells with a format or word wrap, rich texts whose runs have colour
// and boldness or none, a merge over cells not written, an empty sheet.
TEST(Workbook, EachKindOfCellIsWrittenAsTheSheetFormatWantsIt) {
  Workbook b;
  b.StartAnExcelFile(3);
  const int32_t f1 = b.DefinedFormatNum0Based(0, u"#,##0", 2, false, 0, -1, 0, 0x0000FF, 0x00FFEE, 1);
  const int32_t f2 = b.DefinedFormatNum0Based(0, u"@", 1, true, 0, -1, 0, kNoColour, kNoColour, 1);
  const int32_t f3 = b.DefinedFormatNum0Based(0, u"#,##0.00", 0, false, 0, -1, 0, 0x123456, kNoColour, 1);
  b.SetAnActiveSheetname(u"first");
  b.MergeCells(1, 1, 3, -1, 7);
  b.SetACellStringWithFormat(1, 1, u"Title", f2);
  b.SetACellString(2, 2, u"tab\there\nnl\rcr");
  b.SetACellString(2, 3, u" lead");
  b.SetACellString(2, 4, u"trail ");
  b.SetACellString(2, 5, u"&<>\"' _x0041_ \u00e9\U0001F600");
  b.SetACellString(2, 6, u"\x01\x1f ctl");
  b.SetACellStringWithFormat(2, 7, u"", f1);
  b.SetACellString(2, 8, u"");
  b.SetACellDouble(4, 1, 1e20);
  b.SetACellDouble(4, 2, 0.1);
  b.SetACellDouble(4, 3, -0.0);
  b.SetACellInt(4, 4, 123456789012345678LL);
  b.SetACellDoubleWithFormat(4, 5, 1.5e-10, f3);
  b.SetACellDouble(4, 6, 28.536523818969727);
  b.SetACellIntWithFormat(4, 7, -5, f1);
  b.SetACellWordWrap(5, 1, true);
  b.FormatACellDefinedFormatNum(5, 2, f1);
  b.SetACellWordWrap(5, 3, true);
  b.FormatACellDefinedFormatNum(5, 3, f3);
  b.SetACellWordWrap(6, 1, true);
  b.SetACellHTMLString(6, 1, u"left <b><font color = \"#800000\">The</font></b>  right ");
  b.SetACellHTMLString(6, 2, u"<font color = \"#008000\">&lt;tag&gt;</font> x & y <b>bold</b>");
  b.SetACellHTMLStringWithFormat(6, 3, u"<b>only bold</b>", f1);
  b.SetACellHTMLString(6, 4, u"a<b> </b>\tb\r<font color=\"#0000FF\"> c </font>");
  b.SetACellHTMLString(6, 5, u"<b></b>");
  b.SetACellHTMLStringWithFormat(6, 6, u"x<b>\x02y</b>", f3);
  b.SetACellString(9, 16384, u"far");
  b.SetACellString(10, 1, u"x\r");
  b.SetACellHTMLString(10, 2, u"<b>y</b>z\r");
  b.SetACellString(10, 3, u"\v x\f");
  for (const auto& [col, width] : {std::pair{1, 0.0}, {2, 0.5}, {3, 2.0}, {4, 8.43}, {5, 255.0}, {7, 20.0}})
    b.SetAColumnWidthInChars(col, 96, width);
  b.SetAnActiveSheet(2);
  b.SetAnActiveSheetname(u"positions");
  b.MergeCells(5, 3, 5, -1, 20);
  b.SetACellInt(7, 3, 1);

  const std::filesystem::path dir = ScratchFolder("qs_workbook_xml_");
  std::string why;
  ASSERT_TRUE(b.SaveAnExcelFile((dir / "cells.xlsx").string(), &why)) << why;
  const std::string sheet1 =
      "<dimension ref=\"A1:XFD10\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/>"
      "<cols>"
      "<col min=\"1\" max=\"1\" width=\"0\" customWidth=\"1\"/>"
      "<col min=\"2\" max=\"2\" width=\"0.85546875\" customWidth=\"1\"/>"
      "<col min=\"3\" max=\"3\" width=\"2.7109375\" customWidth=\"1\"/>"
      "<col min=\"4\" max=\"4\" width=\"9.140625\"/>"
      "<col min=\"5\" max=\"5\" width=\"255.7109375\" customWidth=\"1\"/>"
      "<col min=\"7\" max=\"7\" width=\"20.7109375\" customWidth=\"1\"/></cols>"
      "<sheetData>"
      "<row r=\"1\">"
      "<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>Title</t></is></c></row>"
      "<row r=\"2\">"
      "<c r=\"B2\" t=\"inlineStr\"><is><t>tab\there\nnl_x000D_cr</t></is></c>"
      "<c r=\"C2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> lead</t></is></c>"
      "<c r=\"D2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">trail </t></is></c>"
      "<c r=\"E2\" t=\"inlineStr\"><is><t>&amp;&lt;&gt;\"' _x005F_x0041_ \xC3\xA9\xF0\x9F\x98\x80</t></is></c>"
      "<c r=\"F2\" t=\"inlineStr\"><is><t>\xEF\xBF\xBD\xEF\xBF\xBD ctl</t></is></c>"
      "<c r=\"G2\" s=\"2\"/></row>"
      "<row r=\"4\">"
      "<c r=\"A4\"><v>1E+20</v></c>"
      "<c r=\"B4\"><v>0.1</v></c>"
      "<c r=\"C4\"><v>-0</v></c>"
      "<c r=\"D4\"><v>1.234567890123457E+17</v></c>"
      "<c r=\"E4\" s=\"3\"><v>1.5E-10</v></c>"
      "<c r=\"F4\"><v>28.53652381896973</v></c>"
      "<c r=\"G4\" s=\"2\"><v>-5</v></c></row>"
      "<row r=\"5\">"
      "<c r=\"A5\" s=\"4\"/>"
      "<c r=\"B5\" s=\"2\"/>"
      "<c r=\"C5\" s=\"5\"/></row>"
      "<row r=\"6\">"
      "<c r=\"A6\" s=\"4\" t=\"inlineStr\"><is><r><t xml:space=\"preserve\">left </t></r><r><rPr><b/>"
      "<sz val=\"11\"/><color rgb=\"FF800000\"/><rFont val=\"Calibri\"/><family val=\"2\"/>"
      "<scheme val=\"minor\"/></rPr><t>The</t></r><r><rPr><sz val=\"11\"/><color theme=\"1\"/>"
      "<rFont val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></rPr>"
      "<t xml:space=\"preserve\">  right </t></r></is></c>"
      "<c r=\"B6\" t=\"inlineStr\"><is><r><rPr><sz val=\"11\"/><color rgb=\"FF008000\"/><rFont val=\"Calibri\"/>"
      "<family val=\"2\"/><scheme val=\"minor\"/></rPr><t>&lt;tag&gt;</t></r><r><rPr><sz val=\"11\"/>"
      "<color theme=\"1\"/><rFont val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></rPr>"
      "<t xml:space=\"preserve\"> x &amp; y </t></r><r><rPr><b/><sz val=\"11\"/><color theme=\"1\"/>"
      "<rFont val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></rPr><t>bold</t></r></is></c>"
      "<c r=\"C6\" s=\"6\" t=\"inlineStr\"><is><t>only bold</t></is></c>"
      "<c r=\"D6\" t=\"inlineStr\"><is><r><t>a</t></r><r><rPr><b/><sz val=\"11\"/><color theme=\"1\"/>"
      "<rFont val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></rPr><t xml:space=\"preserve\"> </t>"
      "</r><r><rPr><sz val=\"11\"/><color theme=\"1\"/><rFont val=\"Calibri\"/><family val=\"2\"/>"
      "<scheme val=\"minor\"/></rPr><t xml:space=\"preserve\">\tb_x000D_</t></r><r><rPr><sz val=\"11\"/>"
      "<color rgb=\"FF0000FF\"/><rFont val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></rPr>"
      "<t xml:space=\"preserve\"> c </t></r></is></c>"
      "<c r=\"F6\" s=\"3\" t=\"inlineStr\"><is><r><t>x</t></r><r><rPr><b/><sz val=\"11\"/><color theme=\"1\"/>"
      "<rFont val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></rPr><t>\xEF\xBF\xBDy</t></r></is></c></row>"
      "<row r=\"9\">"
      "<c r=\"XFD9\" t=\"inlineStr\"><is><t>far</t></is></c></row>"
      "<row r=\"10\">"
      "<c r=\"A10\" t=\"inlineStr\"><is><t>x_x000D_</t></is></c>"
      "<c r=\"B10\" t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/><color theme=\"1\"/><rFont val=\"Calibri\"/>"
      "<family val=\"2\"/><scheme val=\"minor\"/></rPr><t>y</t></r><r><rPr><sz val=\"11\"/>"
      "<color theme=\"1\"/><rFont val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></rPr>"
      "<t xml:space=\"preserve\">z_x000D_</t></r></is></c>"
      "<c r=\"C10\" t=\"inlineStr\"><is><t>\xEF\xBF\xBD x\xEF\xBF\xBD</t></is></c></row></sheetData>"
      "<mergeCells count=\"1\"><mergeCell ref=\"A1:G3\"/></mergeCells>";
  EXPECT_EQ(SheetXml(dir / "cells.xlsx", 1), sheet1);
  EXPECT_EQ(SheetXml(dir / "cells.xlsx", 2),
            "<dimension ref=\"C5:V7\"/><sheetViews><sheetView tabSelected=\"1\" "
            "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><sheetData><row r=\"7\"><c "
            "r=\"C7\"><v>1</v></c></row></sheetData><mergeCells count=\"1\"><mergeCell ref=\"C5:V5\"/></mergeCells>");
  EXPECT_EQ(SheetXml(dir / "cells.xlsx", 3),
            "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
            "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>");
  std::filesystem::remove_all(dir);
}

// The text of a <t> element as a reader of the format takes it: the XML
// entities, then every "_xHHHH_" as the character it names.
std::u16string ElementTextAsRead(std::string_view xml) {
  std::string text;
  for (size_t i = 0; i < xml.size();) {
    bool entity = false;
    for (const auto& [name, c] : {std::pair<std::string_view, char>{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}})
      if (xml.substr(i, name.size()) == name) {
        text += c;
        i += name.size();
        entity = true;
      }
    if (!entity) text += xml[i++];
  }
  const std::u16string wide = Utf8ToUtf16(text);
  const auto hex = [&](size_t k) { return k < wide.size() && wide[k] < 128 && std::isxdigit(wide[k]); };
  std::u16string read;
  for (size_t i = 0; i < wide.size();) {
    if (wide[i] == u'_' && i + 6 < wide.size() && wide[i + 1] == u'x' && hex(i + 2) && hex(i + 3) && hex(i + 4) &&
        hex(i + 5) && wide[i + 6] == u'_') {
      read += static_cast<char16_t>(std::stoul(Utf16ToUtf8(wide.substr(i + 2, 4)), nullptr, 16));
      i += 7;
    } else {
      read += wide[i++];
    }
  }
  return read;
}

// The text of each inline cell of a sheet as read: its runs' texts joined.
std::vector<std::u16string> CellTextsAsRead(const std::string& sheet_xml) {
  std::vector<std::u16string> cells;
  for (size_t at = sheet_xml.find("<is>"); at != std::string::npos; at = sheet_xml.find("<is>", at + 1)) {
    const size_t end = sheet_xml.find("</is>", at);
    std::u16string cell;
    for (size_t t = sheet_xml.find("<t", at); t < end; t = sheet_xml.find("<t", t + 1)) {
      if (sheet_xml[t + 2] != '>' && sheet_xml[t + 2] != ' ') continue;  // not a <t> element
      const size_t from = sheet_xml.find('>', t) + 1;
      cell += ElementTextAsRead(std::string_view(sheet_xml).substr(from, sheet_xml.find("</t>", from) - from));
    }
    cells.push_back(cell);
  }
  return cells;
}

// The text as an HTML cell fragment gives it.
std::u16string HtmlEscaped(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : text)
    out += c == u'&' ? u"&amp;" : c == u'<' ? u"&lt;" : c == u'>' ? u"&gt;" : std::u16string(1, c);
  return out;
}

// Text that looks like the format's own escapes ("_x0041_", in either case
// of hex digits, next to a carriage return or to another such text) reads
// back as written, and so does a real carriage return, in plain cells and
// in the runs of a rich text.
TEST(Workbook, TextLikeTheFormatsEscapesReadsBackAsWritten) {
  const std::vector<std::u16string> texts = {
      u"_x0041_",  u"A_x00e9_B",   u"_x005F_",       u"_x0041__x0042_", u"__x0041_",  u"_x000D_ and \r",
      u"_xABCD\r", u"\r_x0041_\r", u"_x12_ _xZZZZ_", u"x_x0041",        u"&_x003C_<", u"line\r\nnext",
      u"_",        u"_x",
  };
  Workbook b;
  b.StartAnExcelFile(1);
  int32_t row = 1;
  for (const std::u16string& t : texts) {
    b.SetACellString(row, 1, t);
    // The same text split over two runs of a rich text.
    const size_t half = t.size() / 2;
    b.SetACellHTMLString(row++, 2, HtmlEscaped(t.substr(0, half)) + u"<b>" + HtmlEscaped(t.substr(half)) + u"</b>");
  }
  const std::filesystem::path dir = ScratchFolder("qs_workbook_escapes_");
  std::string why;
  ASSERT_TRUE(b.SaveAnExcelFile((dir / "escapes.xlsx").string(), &why)) << why;
  const std::vector<std::u16string> read = CellTextsAsRead(SheetXml(dir / "escapes.xlsx", 1));
  ASSERT_EQ(read.size(), 2 * texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(Utf16ToUtf8(read[2 * i]), Utf16ToUtf8(texts[i])) << i;
    EXPECT_EQ(Utf16ToUtf8(read[2 * i + 1]), Utf16ToUtf8(texts[i])) << i << " (rich)";
  }
  // A real carriage return is stored as the format stores one.
  EXPECT_NE(SheetXml(dir / "escapes.xlsx", 1).find("<t>line_x000D_\nnext</t>"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A stop asked while the rows are written (here by the host's yield
// procedure) abandons the save and keeps the previous file; a stop left
// from before the save does not count.
TEST(Workbook, AStopDuringTheSaveKeepsThePreviousFile) {
  const std::filesystem::path dir = ScratchFolder("qs_workbook_stop_");
  const std::string target = (dir / "book.xlsx").string();
  { std::ofstream(target) << "previous"; }
  Workbook book;
  for (int32_t row = 1; row <= 20000; ++row) {
    book.SetACellInt(row, 1, row);
    book.SetACellHTMLString(row, 2, u"left <b>word</b> right");
  }
  SetStopState(0);
  SetYieldProc([](void*) { SetStopState(1); }, nullptr);
  std::string why;
  const bool saved = book.SaveAnExcelFile(target, &why);
  SetYieldProc(nullptr, nullptr);
  SetStopState(0);
  EXPECT_FALSE(saved);
  EXPECT_EQ(why, "stopped");
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "previous");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  SetStopState(1);
  EXPECT_TRUE(book.SaveAnExcelFile(target, &why)) << why;
  SetStopState(0);
  EXPECT_EQ(SheetXml(target, 1).substr(0, 28), "<dimension ref=\"A1:B20000\"/>");
  std::filesystem::remove_all(dir);
}

// What a save killed part way left in the temporary folder (its frame and
// libzip's file beside it) goes at the next save there, when the process
// that left it is gone; another process's files stay.
TEST(Workbook, WhatAKilledSaveLeftGoesAtTheNextSave) {
  const std::filesystem::path dir = ScratchFolder("qs_workbook_left_");
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string g = std::to_string(gone), own = std::to_string(::getpid());
  for (const std::string& name :
       std::vector<std::string>{"workbook." + g + ".0.xlsx", "workbook." + g + ".0.xlsx.Ab12Cd",
                                "workbook." + own + ".900.xlsx", "workbook.notes.xlsx"})
    std::ofstream(dir / name) << "x";
  const std::u16string before = TempFolder();
  SetTempFolder(dir.u16string());
  Workbook book;
  book.SetACellInt(1, 1, 1);
  std::string why;
  EXPECT_TRUE(book.SaveAnExcelFile((dir / "out.xlsx").string(), &why)) << why;
  SetTempFolder(before);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"out.xlsx", "workbook." + own + ".900.xlsx", "workbook.notes.xlsx"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qs::rt
