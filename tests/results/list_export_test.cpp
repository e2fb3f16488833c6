// The list exports as UTF-16 text and XML: bytes against hand-checked
// bytes, the export selection, escaping and naming in XML (checked by
// xmllint too), failures that keep the old file, the standard headings, and
// a vedivarance line cut into three sections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "export_list_fixture.h"
#include "platform/process_state.h"
#include "results/StandardHeadings.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using test::ExportDir;
using test::ExportHolder;
using test::ExportList;
using test::ReadBytes;
using test::Utf16LE;

// Builds a small list in a fresh fixture per test, exports it through the holder into a test
// directory, and compares the resulting bytes with literals. Cell formatting, XML naming and
// escaping, and line cutting are also called directly, so a failure there points below the file
// writing. The rows and the export selection live in the fixture and end with each test. The stop
// state, failure message and text-only width live outside it, so tests that touch them set them
// explicitly. googletest owns the registered environment and deletes it; do not delete it here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("le"));

class ListExportTest : public ::testing::Test {
 protected:
  // Row 0 is the heading row, so "the" is row 1 and "cat" row 2. Tests that select rows or add
  // more count on these numbers.
  void SetUp() override {
    rt::SetCurrentTool(0);
    list_.Headings({u"N", u"Word", u"Freq."});
    list_.AddRow(u"the", 5);
    list_.AddRow(u"cat", 2);
  }
  // Relies on xmllint's exit status; a shell that cannot find xmllint also returns nonzero, so a
  // missing tool looks like malformed XML. The path sits in single quotes and must contain none
  // itself.
  bool XmlWellFormed(const std::string& path) {
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
  }
  // Declared before list_, which takes its address, so the holder is built first and destroyed
  // last.
  ExportHolder holder_;
  ExportList list_{&holder_};
  ExportDir dir_;
};

TEST_F(ListExportTest, TextIsUtf16WithRowsAndChosenColumns) {
  ASSERT_TRUE(holder_.SaveListAsTXT(&list_, dir_.File("all.txt")));
  EXPECT_EQ(ReadBytes(dir_.Utf8("all.txt")),
            "\xFF\xFE" + Utf16LE(u"N\tWord\tFreq.\r\n1\tthe\t5\r\n2\tcat\t2\r\n"));
  EXPECT_TRUE(list_.text_export);

  // An empty set means no restriction: here all rows, but just columns 0 and 2, counted from 0.
  holder_.SetExportSelection({}, {0, 2});
  ASSERT_TRUE(holder_.SaveListAsTXT(&list_, dir_.File("cols.txt")));
  EXPECT_EQ(ReadBytes(dir_.Utf8("cols.txt")), "\xFF\xFE" + Utf16LE(u"N\tFreq.\r\n1\t5\r\n2\t2\r\n"));

  // Rows 0 and 2: the headings and the second entry.
  holder_.SetExportSelection({0, 2}, {});
  ASSERT_TRUE(holder_.SaveListAsTXT(&list_, dir_.File("rows.txt")));
  // Word is back, so the new selection replaced the column choice instead of adding to it. The
  // entry keeps its number 2 although it is the first one written.
  EXPECT_EQ(ReadBytes(dir_.Utf8("rows.txt")), "\xFF\xFE" + Utf16LE(u"N\tWord\tFreq.\r\n2\tcat\t2\r\n"));
}

TEST_F(ListExportTest, TextKeepsEveryUnitAsItStands) {
  const std::u16string odd = {u'a', 0x0001, 0xD800, u'b', 0xFFFF};
  list_.AddRow(odd, 1);
  // Row 3 is the one just added after the two from SetUp. Leaving out row 0 drops the heading
  // line, so the file is the mark, five units and a line end: 2 + 10 + 4 = 16 bytes.
  holder_.SetExportSelection({3}, {1});
  ASSERT_TRUE(holder_.SaveListAsTXT(&list_, dir_.File("odd.txt")));
  EXPECT_EQ(ReadBytes(dir_.Utf8("odd.txt")), "\xFF\xFE" + Utf16LE(odd + u"\r\n"));
}

TEST_F(ListExportTest, NoExportableRowGivesNoTextFileButTheXmlWrapper) {
  const std::string old_text = "previous";
  std::ofstream(dir_.Utf8("none.txt"), std::ios::binary) << old_text;
  // The list has rows 0 to 2, so 99 matches nothing.
  holder_.SetExportSelection({99}, {});
  EXPECT_FALSE(holder_.SaveListAsTXT(&list_, dir_.File("none.txt")));
  EXPECT_EQ(ReadBytes(dir_.Utf8("none.txt")), old_text);
  // Must come before the XML export below, which adds a second file.
  EXPECT_EQ(dir_.EntryCount(), 1u);  // no temporary file left

  ASSERT_TRUE(holder_.SaveListAsXML(&list_, dir_.File("none.xml")));
  EXPECT_EQ(ReadBytes(dir_.Utf8("none.xml")),
            "\xEF\xBB\xBF<Textorium_Tools>\r\n<word_list>\r\n</word_list>\r\n</Textorium_Tools>");
  EXPECT_TRUE(XmlWellFormed(dir_.Utf8("none.xml")));
}

// Ties round to the even digit (2.5 gives 2, 3.5 gives 4), -0.4 loses its minus sign when it
// rounds to zero, a percentage gets no sign, and kNoNumber gives an empty text.
TEST_F(ListExportTest, CellTextsFollowTheDisplayKind) {
  struct Case {
    uint8_t number_type;
    float value;
    uint8_t decimals;
    const char16_t* text;
  } cases[] = {
      {nd_plain, 2.5f, 0, u"2"},     {nd_plain, 3.5f, 0, u"4"},        {nd_decimals, 2.5f, 2, u"2.50"},
      {nd_percent, 12.345f, 1, u"12.3"}, {nd_plain, -0.4f, 0, u"0"},   {nd_plain, kNoNumber, 0, u""},
      {nd_per_million, 1234567.0f, 0, u"1234567"},
  };
  for (const Case& c : cases) {
    TGrid_data_rec cell;
    cell.cell_kind = gdk_number;
    cell.is_numeric = true;
    cell.numbers.number_type = c.number_type;
    cell.numbers.value = c.value;
    cell.decimals = c.decimals;
    EXPECT_EQ(list_.DoExportaCellToTXT(cell), c.text) << c.value;
  }
  TGrid_data_rec date;
  date.cell_kind = gdk_date;
  // A date cell whose date was not set exports as a placeholder, not as an empty text.
  EXPECT_EQ(list_.DoExportaCellToTXT(date), u"??");
  date.date = 2460000.5;
  EXPECT_EQ(list_.DoExportaCellToTXT(date).size(), 10u);  // YYYY-MM-DD

  TGrid_data_rec word;
  word.text = u"cat";
  word.prefix = u"<w>";
  word.suffix = u"</w>";
  // The affixes are set but stay out of the export until show_affixes is turned on.
  EXPECT_EQ(list_.DoExportaCellToTXT(word), u"cat");
  word.show_affixes = true;
  EXPECT_EQ(list_.DoExportaCellToTXT(word), u"<w>cat</w>");
}

// Element names are the cleaned heading plus the column number, except in column 0: "Freq."
// becomes "Freq_" and then "Freq_2". The quotation marks are part of the content, and nothing
// follows the closing tag.
TEST_F(ListExportTest, XmlBytesOfASmallList) {
  ASSERT_TRUE(holder_.SaveListAsXML(&list_, dir_.File("list.xml")));
  const std::string expected =
      "\xEF\xBB\xBF<Textorium_Tools>\r\n<word_list>\r\n"
      "\t<Row0>\r\n\t\t<N>\"N\"</N>\r\n\t\t<Word1>\"Word\"</Word1>\r\n\t\t<Freq_2>\"Freq.\"</Freq_2>\r\n\t</Row0>\r\n"
      "\t<Row1>\r\n\t\t<N>\"1\"</N>\r\n\t\t<Word1>\"the\"</Word1>\r\n\t\t<Freq_2>\"5\"</Freq_2>\r\n\t</Row1>\r\n"
      "\t<Row2>\r\n\t\t<N>\"2\"</N>\r\n\t\t<Word1>\"cat\"</Word1>\r\n\t\t<Freq_2>\"2\"</Freq_2>\r\n\t</Row2>\r\n"
      "</word_list>\r\n</Textorium_Tools>";
  EXPECT_EQ(ReadBytes(dir_.Utf8("list.xml")), expected);
  EXPECT_TRUE(XmlWellFormed(dir_.Utf8("list.xml")));
}

TEST(XmlText, NamesAndEscapes) {
  const std::pair<std::u16string, std::u16string> names[] = {
      {u"%", u"percent"}, {u"#", u"num"}, {u"ab. 1", u"ab___"}, {u"", u"_"},
      {u"Fréq", u"Fréq"}, {u"a:b", u"a_b"}, {std::u16string{0xD83D, 0xDE00}, u"__"},
  };
  // Replacement goes unit by unit, so a surrogate pair yields two underscores. Digits are replaced
  // too: "ab. 1" loses its point, space and 1.
  for (const auto& [text, name] : names) EXPECT_EQ(XmlNameOf(text), name);

  const std::pair<std::u16string, std::string> escapes[] = {
      {u"&\"", "&amp;&quot;"},
      {u"<a>", "&lt;a&gt;"},
      {u"\\", "&#92;"},
      {u"é\u00A0", "&#233;&#160;"},
      {u"\u0100", "\xC4\x80"},
      {std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {std::u16string{u'a', 0x0001, u'\t', 0xD800, 0xDC00, 0xDC00, 0xFFFE, 0xFFFF}, "a\xEF\xBF\xBD\t\xF0\x90\x80\x80\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // U+00E9 and U+00A0 become decimal references, while U+0100 is written as plain UTF-8. In the
  // last case D800 DC00 pair up as U+10000; the second DC00 is left alone and becomes U+FFFD, as
  // do 0x0001, 0xFFFE and 0xFFFF, but the tab stays.
  for (const auto& [text, bytes] : escapes) EXPECT_EQ(XmlEscapedUtf8(text), bytes);
}

TEST_F(ListExportTest, XmlOfAwkwardCellsAndHeadingsIsWellFormed) {
  list_.Headings({u"N", u"Word", u"%", u""});
  list_.AddRow(std::u16string{u'&', u'"', 0x0001, 0xD800, u'x', 0xDC00, 0xD83D, 0xDE00}, 1);
  ASSERT_TRUE(holder_.SaveListAsXML(&list_, dir_.File("odd.xml")));
  const std::string bytes = ReadBytes(dir_.Utf8("odd.xml"));
  // The empty heading is named "_", and column number 3 makes it "_3".
  EXPECT_NE(bytes.find("\t\t<_3>\"\"</_3>\r\n"), std::string::npos);  // an empty heading
  EXPECT_NE(bytes.find("\t\t<percent2>\"5\"</percent2>\r\n"), std::string::npos);
  // D800 is followed by x and DC00 follows x, so each is unpaired and replaced; D83D DE00 is a
  // pair and survives as one four-byte character.
  EXPECT_NE(bytes.find("\"&amp;&quot;\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD\xF0\x9F\x98\x80\""), std::string::npos);
  EXPECT_TRUE(XmlWellFormed(dir_.Utf8("odd.xml")));
}

TEST_F(ListExportTest, UnwritableTargetFailsWithAMessageAndKeepsWhatWasThere) {
  std::filesystem::create_directories(dir_.Utf8("taken"));
  for (bool xml : {false, true}) {
    // Cleared on each pass, so the XML case cannot succeed on the message left by the text case.
    rt::ClearFailureMessage();
    const std::u16string target = xml ? dir_.File("taken") : dir_.File("missing/list.txt");
    EXPECT_FALSE(xml ? holder_.SaveListAsXML(&list_, target) : holder_.SaveListAsTXT(&list_, target));
    EXPECT_FALSE(rt::FailureMessage().empty());
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Utf8("taken")));
  // The one entry is "taken": the missing folder was not created and no partial file remains.
  EXPECT_EQ(dir_.EntryCount(), 1u);
}

// A list whose row 2 asks for a stop when its number is read, as Ctrl-C
// does while an export runs.
class StoppingList : public ExportList {
 public:
  using ExportList::ExportList;
  // The number itself is returned as usual, so the export can learn of the stop just from the
  // state.
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override {
    if (row == 2 && column == 2) rt::SetStopState(2);
    return ExportList::NumericalData(column, row);
  }
};

TEST_F(ListExportTest, AStopDuringAnExportKeepsWhatWasThereAndOneFromBeforeDoesNot) {
  StoppingList stopping(&holder_);
  stopping.Headings({u"N", u"Word", u"Freq."});
  // Four rows leave two still to export after the stop at row 2.
  for (const char16_t* w : {u"a", u"b", u"c", u"d"}) stopping.AddRow(w, 1);
  for (const char* name : {"stop.txt", "stop.xml", "stop.rtf"}) {
    std::ofstream(dir_.Utf8(name), std::ios::binary) << "previous";
    rt::ClearFailureMessage();
    const std::u16string target = dir_.File(name);
    // "stop." is five characters long, so the rest is the extension that picks the exporter.
    const std::string ext = std::string(name).substr(5);
    const bool saved = ext == "txt"   ? holder_.SaveListAsTXT(&stopping, target)
                       : ext == "xml" ? holder_.SaveListAsXML(&stopping, target)
                                      : holder_.SaveListAsRTF(&stopping, target);
    // Reset before the checks, so the state does not carry into the next format.
    rt::SetStopState(0);
    EXPECT_FALSE(saved) << name;
    EXPECT_EQ(ReadBytes(dir_.Utf8(name)), "previous") << name;
    EXPECT_NE(rt::FailureMessage().find(u"stopped"), std::u16string::npos) << name;
  }
  EXPECT_EQ(dir_.EntryCount(), 3u);  // no temporary file left
  // A stop left from an earlier run does not keep a later export from being written.
  rt::SetStopState(2);
  EXPECT_TRUE(holder_.SaveListAsTXT(&list_, dir_.File("after.txt")));
  rt::SetStopState(0);
  EXPECT_EQ(ReadBytes(dir_.Utf8("after.txt")), "\xFF\xFE" + Utf16LE(u"N\tWord\tFreq.\r\n1\tthe\t5\r\n2\tcat\t2\r\n"));
}

TEST(StandardHeadings, TablesOfTheListTypes) {
  EXPECT_EQ(OfficialStandardNOfHeaders(lt_wordlist), 9);
  EXPECT_EQ(OfficialStandardNOfHeaders(lt_keywords), 13);
  EXPECT_EQ(OfficialStandardNOfHeaders(lt_statistics), kStatsGridColumns);
  EXPECT_EQ(OfficialStandardNOfHeaders(lt_vedivarance), 16);
  EXPECT_EQ(OfficialStandardNOfHeaders(lt_vedivarance_clusters), 6);
  EXPECT_EQ(OfficialStandardNOfHeaders(lt_patterns), 12);
  EXPECT_EQ(OfficialStandardNOfHeaders(lt_vedivarance_plot), 7);

  const TGridHeaderList words = StandardGridHeadings(lt_wordlist);
  EXPECT_EQ(words.Get(1)->data_kind, gdk_text);
  EXPECT_EQ(words.Get(2)->data_kind, gdk_number);
  EXPECT_TRUE(words.Get(2)->carries_totals);
  // With nine headings counted from 0, this is the last one, and it keeps its own position as
  // true_col.
  EXPECT_EQ(words.Get(8)->true_col, 8);
  EXPECT_EQ(StandardGridHeadings(lt_vedivarance).Get(14)->data_kind, gdk_date);

  TQSBaseHolder holder;
  TQSStatsList stats(&holder);
  // No headings were given to this list; the count comes from its own base headings.
  EXPECT_EQ(stats.CopyOfBaseHeadings().Count(), kStatsGridColumns);
}

TEST_F(ListExportTest, VedivaranceLineInThreeSections) {
  std::u16string line;
  for (int i = 0; i < 40; ++i) line += static_cast<char16_t>(u'A' + (i % 26));
  TGrid_data_rec cell;
  cell.kind = 6;
  cell.text = line;
  cell.hit_position = 20;
  cell.hit_length = 5;
  cell.cut_position = 0;
  SetConcCharactersForTextOnly(20);
  // A width of 20 is shared as 10 units on each side of the hit. With the hit at 20 to 24, the
  // left part is units 10 to 19 and the right part 25 to 34.
  TThreeSectionsOFConcLine s = list_.ConcLinein3Sections(cell);
  EXPECT_EQ(s.left, line.substr(10, 10));
  EXPECT_EQ(s.centre, line.substr(20, 5));
  EXPECT_EQ(s.right, line.substr(25, 10));
  // The exported text is the three parts joined: 10 + 5 + 10 = 25 units from unit 10.
  EXPECT_EQ(list_.DoExportaCellToTXT(cell), line.substr(10, 25));

  // Without the setting the whole line stays; a cut position trims the left.
  SetConcCharactersForTextOnly(0);
  EXPECT_EQ(list_.ExportedConcLineToTXT(cell), line);
  cell.text = u"ab  cd HIT  ef  ";
  cell.hit_position = 7;
  cell.hit_length = 3;
  cell.cut_position = 2;
  s = list_.ConcLinein3Sections(cell);
  // Cutting at 2 leaves two blanks before "cd", which are trimmed as well. Blanks next to the hit
  // stay; those at the outer ends go.
  EXPECT_EQ(s.left, u"cd ");
  EXPECT_EQ(s.centre, u"HIT");
  EXPECT_EQ(s.right, u"  ef");

  // A hit outside the line is clamped into it.
  const TThreeSectionsOFConcLine clamped = LineInThreeSections(u"abc", -4, 99);
  // Start -4 becomes 0 and length 99 shrinks to the 3 units there are, so the centre takes the
  // whole text.
  EXPECT_EQ(clamped.left, u"");
  EXPECT_EQ(clamped.centre, u"abc");
  // A start of 7 is brought back to the end, 3, which puts the whole text on the left.
  EXPECT_EQ(LineInThreeSections(u"abc", 7, 2).left, u"abc");
}

}  // namespace
}  // namespace qs
