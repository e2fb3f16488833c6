// The RTF export: 7-bit bytes with balanced braces, escapes of non-ASCII
// units, sizes and colours of titles, headings and entries, a vedivarance
// line in three runs, and unrtf reading the texts back.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "export_list_fixture.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using test::ExportDir;
using test::ExportHolder;
using test::ExportList;
using test::ReadBytes;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("rt"));

// Lets through line feed, carriage return and 0x20 to 0x7E, so a raw tab fails. Depth may not drop
// below zero at any point: "}{" is refused although its braces are equal in number.
bool SevenBitAndBalanced(const std::string& rtf) {
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(rtf[i]);
    if (b != 0x0A && b != 0x0D && (b < 0x20 || b > 0x7E)) return false;
    if (b == '\\') {
      // Skipping the next byte keeps escaped braces out of the count: "\{" leaves the depth as it
      // was.
      ++i;  // an escaped character or the first letter of a control word
    } else if (b == '{') {
      ++depth;
    } else if (b == '}') {
      if (--depth < 0) return false;
    }
  }
  return depth == 0;
}

// Returns what unrtf prints, or an empty string if the pipe cannot be opened. Error output is
// dropped, so a failing unrtf shows up only as missing text in the caller's checks. The pipe is
// closed by pclose through the unique_ptr on every way out.
std::string Unrtf(const std::string& path) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("unrtf --text '" + path + "' 2>/dev/null").c_str(), "r"), pclose);
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p.get())) > 0) out.append(buf.data(), n);
  return out;
}

TEST(RtfText, Escapes) {
  EXPECT_EQ(RtfEscaped(u"a{b}c\\"), "a\\{b\\}c\\\\");
  EXPECT_EQ(RtfEscaped(u"\u00E9"), "\\u233?");
  EXPECT_EQ(RtfEscaped(std::u16string{0xD83D, 0xDE00}), "\\u-10179?\\u-8704?");
  // The four units after the tab leave just two marks, each U+FFFD, since 65533 - 65536 = -3.
  EXPECT_EQ(RtfEscaped(std::u16string{u'x', u'\t', 0x0001, 0xDC00, u'\r', u'\n'}), "x\\tab \\u-3?\\u-3?");
}

class RtfExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::SetCurrentTool(0);
    rt::SetGlobal_TMSStyle(7);
    // Red sits in the lowest byte of a colour value, so 0x0000FF is written as
    // \red255\green0\blue0.
    SetWordHandling4Colour(7, 3, 0, 0x0000FF);  // search word: red
    SetWordHandling4Colour(7, 1, 0, 0x00FF00);  // headings: green
    list_.Headings({u"N", u"Word", u"Freq."});
    list_.AddRow(u"the", 5);
    list_.AddRow(u"caf\u00E9", 2);
    // Braces as plain text beside a surrogate pair: left unescaped, they would open and close an
    // RTF group and vanish from the text.
    list_.AddRow(std::u16string{u'{', 0xD83D, 0xDE00, u'}'}, 1);
  }
  ExportHolder holder_;
  // Takes the holder's address, so holder_ must stay declared before it; members are built in that
  // order and destroyed in reverse.
  ExportList list_{&holder_};
  ExportDir dir_;
};

TEST_F(RtfExportTest, DocumentOfTitlesHeadingsAndEntries) {
  holder_.OpenedFilename = u"/data/words.lst";
  ASSERT_TRUE(holder_.SaveListAsRTF(&list_, dir_.File("list.rtf")));
  const std::string rtf = ReadBytes(dir_.Utf8("list.rtf"));
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
  EXPECT_TRUE(SevenBitAndBalanced(rtf));
  // \fs counts half points, so titles and headings are 12 point and the entries below 10 point.
  EXPECT_NE(rtf.find("\\fs24\\cf1 Textorium Tools}\\par"), std::string::npos);
  EXPECT_NE(rtf.find("\\fs24\\cf1 /data/words.lst}\\par"), std::string::npos);
  EXPECT_NE(rtf.find("{\\fs24\\cf2 Word}\\tab {\\fs24\\cf2 Freq.}\\tab \\par"), std::string::npos);
  // The first 2 is the row's number and the last its frequency; "café" is the second row and also
  // occurs twice.
  EXPECT_NE(rtf.find("{\\fs20\\cf1 2}\\tab {\\fs20\\cf1 caf\\u233?}\\tab {\\fs20\\cf1 2}\\tab \\par"), std::string::npos);
  EXPECT_NE(rtf.find("\\{\\u-10179?\\u-8704?\\}"), std::string::npos);
  EXPECT_NE(rtf.find("\\red0\\green255\\blue0;"), std::string::npos);

  const std::string text = Unrtf(dir_.Utf8("list.rtf"));
  for (const char* expected : {"Textorium Tools", "word list", "Freq.", "the", "5"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST_F(RtfExportTest, VedivaranceLineInThreeRuns) {
  TGrid_data_rec cell;
  cell.kind = 6;
  cell.text = u"left side HIT right side";
  // Counted from 0: "left side " is 10 units long, so the hit starts at unit 10 and the third run
  // at 13.
  cell.hit_position = 10;
  cell.hit_length = 3;
  SetConcCharactersForTextOnly(0);
  TRtfDocument doc;
  list_.DoExportaCellToRTF(doc, cell, false);
  // In the last run the first space ends the control word \cf1, and the second is the one that
  // belongs to the text.
  EXPECT_EQ(doc.Body(), "{\\fs20\\cf1 left side }{\\fs20\\cf2 HIT}{\\fs20\\cf1  right side}\\tab ");
  // The empty entry before the first colour is number 0, so black is \cf1 and red \cf2. The
  // numbers belong to one document: in the test above \cf2 is the green of the headings.
  EXPECT_NE(doc.Text().find("{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}"), std::string::npos);
}

TEST_F(RtfExportTest, UnwritableTargetFails) {
  // Clears any message left by earlier work, so that the check below can only see one from this
  // save.
  rt::ClearFailureMessage();
  EXPECT_FALSE(holder_.SaveListAsRTF(&list_, dir_.File("missing/list.rtf")));
  EXPECT_FALSE(rt::FailureMessage().empty());
}

}  // namespace
}  // namespace qs
