// Notes of a result: the standard opening lines, settings lines, timing
// notes, detail lines, and the file-information text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "results/ResultNotes.h"
#include "results/Textoriumholder.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// The initialiser runs before main, so GoogleTest knows the environment before the first test
// starts. GoogleTest takes ownership of the object, and nothing here may delete it.
const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("rn"));

// Zero-initialises the record, so every field not set below is 0. The byte counts leave out the
// terminator: "English" is 7 units of 2 bytes, so 14, and the zeros already in the record follow
// it.
settings::TTextsett_rec32 Settings() {
  settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  std::memcpy(ts.lang.language_name, u"English", 14);
  std::memcpy(ts.lang.font_name, u"Serif", 10);
  ts.lang.font_size = 12;
  return ts;
}

// Passes null for every pointer and false for both flags, leaving the text settings as the only
// real input to the notes.
class Holder : public TTextoriumholder {
 public:
  Holder() : TTextoriumholder(nullptr, nullptr, nullptr, Settings(), false, false, nullptr, nullptr) {}
};

// Compares whole lines, so the leading tab in an expected text counts; the position in the list
// does not.
bool HasLine(const std::vector<std::u16string>& notes, const std::u16string& line) {
  return std::find(notes.begin(), notes.end(), line) != notes.end();
}

class ResultNotesTest : public ::testing::Test {
 protected:
  // The tool, batch mode and list flags belong to the process, not to a holder, so each test
  // starts by putting them back to known values.
  void SetUp() override {
    rt::SetCurrentTool(0);
    rt::SetBatchMode(false);
    for (int k = 0; k < 4; ++k) rt::SetListLoaded(k, false);
  }
  void TearDown() override { rt::SetBatchMode(false); }
};

TEST_F(ResultNotesTest, OpeningLinesWithAndWithoutBatch) {
  Holder h;
  rt::SetBatchMode(true);
  h.StartStandardNotes(3, lt_wordlist, u"MakeWordlist", u"based on 2 texts");
  // Stops the test before the indexing below could run past the end of a shorter list.
  ASSERT_GE(h.MainNotes().size(), 3u);
  EXPECT_EQ(h.MainNotes()[0], ListTypeName(lt_wordlist));
  EXPECT_EQ(h.MainNotes()[1], u"# 3");
  EXPECT_EQ(h.MainNotes()[2], u"based on 2 texts");
  EXPECT_FALSE(HasLine(h.MainNotes(), u"MAKEWORDLIST"));

  rt::SetBatchMode(false);
  // The same holder is started again, and this call must replace the earlier lines: if it
  // appended, entry 1 would still be "# 3".
  h.StartStandardNotes(3, lt_wordlist, u"", u"");
  EXPECT_NE(h.MainNotes()[1].substr(0, 2), u"# ");
}

TEST_F(ResultNotesTest, FormatsListsAndSettingsLines) {
  Holder h;
  TFileHandledRec f{};
  f.IsHTML = 1;
  f.InZip = 1;
  h.UpdateAllFileHandledInfo(f, true);
  SetLemmaMatchStopFilename(0, 2, u"/lists/stop.txt");
  // The name and the loaded flag are both set for list 2, the slot that the "stop list" line is
  // expected to report.
  rt::SetListLoaded(2, true);
  settings::TTextsett_rec32 shared = Settings();
  shared.standard_markers[1].auto_process = 1;  // marker 15: sentence end
  // Five units, "<p>" plus CR and LF, make 10 bytes. The expected line spells the two control
  // characters as {CR}{LF}, so one marker stays on one line.
  std::memcpy(shared.standard_markers[2].text, u"<p>\r\n", 10);
  SetTextSettings(&shared);
  h.SetTotalFilesToProcess(4);

  h.StartStandardNotes(0, lt_wordlist, u"", u"");
  const auto& n = h.MainNotes();
  EXPECT_TRUE(HasLine(n, u"\tHTML text"));
  EXPECT_TRUE(HasLine(n, u"\tzipped text"));
  EXPECT_TRUE(HasLine(n, u"\tstop list: /lists/stop.txt"));
  EXPECT_TRUE(HasLine(n, u"\tlanguage: English"));
  EXPECT_TRUE(HasLine(n, u"\tfont: Serif, size 12"));
  EXPECT_TRUE(HasLine(n, u"\tsentence end marked by auto"));
  EXPECT_TRUE(HasLine(n, u"\tparagraph start marked by <p>{CR}{LF}"));
  EXPECT_TRUE(HasLine(n, u"\tsentence start marked by not marked"));
  EXPECT_TRUE(HasLine(n, u"\t4 texts to process"));

  // The HTML flag set earlier is still in the holder, so the missing "HTML text" line shows that
  // the mixed flag takes the place of the single formats.
  h.mixed_text_formats = true;
  h.StartStandardNotes(0, lt_wordlist, u"", u"");
  EXPECT_TRUE(HasLine(h.MainNotes(), u"\tmixed text formats"));
  EXPECT_FALSE(HasLine(h.MainNotes(), u"\tHTML text"));
  rt::SetListLoaded(2, false);
}

TEST_F(ResultNotesTest, TimingTexts) {
  struct Case {
    double ms;
    std::u16string text;
  };
  // Covers each form of the text: nothing up to 200 ms, then milliseconds, seconds, and minutes
  // with seconds. 3723000 ms is 3723 s, or 62 * 60 + 3, giving 62:03: minutes run past 59 instead
  // of turning into hours.
  for (const Case& c : {Case{150, u""}, Case{200, u""}, Case{350, u"took 350 ms"}, Case{5000, u"took 5 seconds"},
                        Case{75000, u"took 01:15"}, Case{3723000, u"took 62:03"}}) {
    EXPECT_EQ(TimingNoteText(c.ms), c.text) << c.ms;
  }
  Holder h;
  GlobalProcessTimes()[0] = 75000;
  GlobalProcessTimes()[1] = 150;
  // Of these three calls only the first adds a line: slot 1 holds 150 ms, which has no timing
  // text, and slot 200 is out of range and ignored.
  h.AddATimingNote(0);
  h.AddATimingNote(1);
  h.AddATimingNote(200);  // no such slot
  EXPECT_EQ(h.MainNotes(), std::vector<std::u16string>{u"\t" + ListTypeName(0) + u" (took 01:15)"});
  // The times are shared by the whole process, so they are cleared for later tests.
  GlobalProcessTimes().fill(0);
}

TEST_F(ResultNotesTest, DetailAndLaterNotes) {
  Holder h;
  // The empty string gives no line. With 2 as the last argument the first line gets one tab and
  // the next two; with 0, below, neither gets a tab.
  h.AddNoteDetails({u"first", u"", u"second"}, 2);
  EXPECT_EQ(h.MainNotes(), (std::vector<std::u16string>{u"\tfirst", u"\t\tsecond"}));
  h.MainNotes().clear();
  h.AddNoteDetails({u"a", u"b"}, 0);
  EXPECT_EQ(h.MainNotes(), (std::vector<std::u16string>{u"a", u"b"}));
  h.MainNotes().clear();
  h.AddOneLaterNote(u"", u"proc");
  EXPECT_TRUE(h.MainNotes().empty());
  h.AddOneLaterNote(u"recomputed", u"Recompute");
  // A later note adds three lines at once; the first is only counted here, and its text is not
  // compared.
  ASSERT_EQ(h.MainNotes().size(), 3u);
  EXPECT_EQ(h.MainNotes()[1], u"\tRecompute");
  EXPECT_EQ(h.MainNotes()[2], u"\trecomputed");
  h.AddOneDuringMainComputationNote(u"");
  EXPECT_EQ(h.MainNotes().size(), 3u);
}

TEST_F(ResultNotesTest, FileInformationText) {
  // Each number is the text's position in the input, counted from 1, not its place within its
  // group, so b.txt keeps 2 although it is the only text not found.
  EXPECT_EQ(FileInfoLines({{u"/t/a.txt", true}, {u"/t/b.txt", false}, {u"/t/c.txt", true}}),
            (std::vector<std::u16string>{u"2 found", u"1\t/t/a.txt", u"3\t/t/c.txt", u"1 not found", u"2\t/t/b.txt"}));
  EXPECT_EQ(FileInfoNameFor(u"/r/list.lst", u"0905"), u"/r/list(0905)_FileInfo.txt");
  // The dot belongs to the folder name, so nothing is cut off: only a dot in the last part of the
  // path starts an extension.
  EXPECT_EQ(FileInfoNameFor(u"/r.d/list", u"0905"), u"/r.d/list(0905)_FileInfo.txt");

  // The process id keeps test programs running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("qs_notes_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::u16string result = rt::Utf8ToUtf16((dir / "list.lst").string());
  std::ofstream(dir / "list.lst") << "x";
  Holder h;
  h.OpenedFilename = result;
  const std::u16string name = h.FileInfoFilename();
  EXPECT_EQ(name.substr(0, result.size() - 4), result.substr(0, result.size() - 4));
  const std::u16string tail = u")_FileInfo.txt";
  ASSERT_GT(name.size(), tail.size() + 5);
  EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
  // The tail begins with ")", so a "(" five units before it leaves exactly four units in between,
  // as in (0905). Only this shape is checked, not the four units themselves.
  EXPECT_EQ(name[name.size() - tail.size() - 5], u'(');
  ASSERT_TRUE(h.CopyFilenamesInfoToNotepad({{u"a.txt", true}}));
  std::ifstream f(rt::Utf16ToUtf8(name), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), {});
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16. The next four bytes are "1" and a space,
  // the start of "1 found"; the explicit lengths are needed because the expected bytes contain
  // zeros.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  EXPECT_EQ(bytes.substr(2, 4), std::string("1\0 \0", 4));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qs
