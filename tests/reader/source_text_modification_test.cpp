/*
 * Runs the functions that change source texts on real files in a fresh temporary directory and
 * compares the files byte by byte afterwards. A test writes a text in a known encoding, asks for a
 * replacement or an inserted tag at a position, and reads back the text and often its .original
 * backup. Entries in the modification log are checked the same way, but they need a log name to be
 * set first.
 */
#include "reader/SourceTextModification.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "tests/support/fifo.h"

namespace qs {
namespace {

class SourceTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qs_modify_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    // The log name is held outside the fixture, so without this a later test in the same process
    // would still have one, in a directory that is gone.
    SetModificationLogFilename(u"");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::u16string Name(const std::string& name) const { return rt::Utf8ToUtf16(Path(name)); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream f(Path(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const {
    struct stat st {};
    return ::lstat(Path(name).c_str(), &st) == 0;
  }
  static std::string Le(const std::u16string& s) {
    std::string b("\xFF\xFE", 2);
    for (char16_t c : s) {
      b.push_back(static_cast<char>(c & 0xFF));
      b.push_back(static_cast<char>(c >> 8));
    }
    return b;
  }
  static std::string Be(const std::u16string& s) {
    std::string b("\xFE\xFF", 2);
    for (char16_t c : s) {
      b.push_back(static_cast<char>(c >> 8));
      b.push_back(static_cast<char>(c & 0xFF));
    }
    return b;
  }
  std::string dir_;
};

TEST(UserTags, FromText) {
  EXPECT_EQ(UserTagFromText(u"JS1"), u"<ut_JS1/>");
  EXPECT_EQ(UserTagFromText(u"<b>"), u"<b>");
  EXPECT_EQ(UserTagFromText(u"<b"), u"<b/>");
  EXPECT_EQ(UserTagFromText(u""), u"<ut_/>");
  const std::u16string ts = ModificationTimestamp();
  ASSERT_EQ(ts.size(), 12u);
  for (char16_t c : ts) EXPECT_TRUE(c >= u'0' && c <= u'9');
}

TEST_F(SourceTexts, SpacesReplacedInsideTheSpanOnly) {
  const std::u16string text = u"Go to\r\nNew York <w NN1> city\r\nnow";
  Write("le.txt", Le(text));
  std::u16string span;
  // Positions count units from 1: the first line with its CR LF takes 7, so 8 is the N of New,
  // index 7 below. The 20 units run to the t of city, and the space inside the tag stays.
  ReplaceSpacesInSpanW(Name("le.txt"), u'_', 8, span, 20);
  EXPECT_EQ(span, u"New York <w NN1> cit");
  std::u16string expected = text;
  expected.replace(7, 20, u"New_York_<w NN1>_cit");
  EXPECT_EQ(Read("le.txt"), Le(expected));
  EXPECT_EQ(Read("le.txt.original"), Le(text));

  // A second change keeps the first backup.
  ReplaceSpacesInSpanW(Name("le.txt"), u'_', 1, span, 5);
  EXPECT_EQ(Read("le.txt.original"), Le(text));
  EXPECT_EQ(Read("le.txt").substr(0, 12), Le(u"Go_to"));

  // Big-endian texts stay big-endian.
  Write("be.txt", Be(u"a b c"));
  ReplaceSpacesInSpanW(Name("be.txt"), u'+', 1, span, 3);
  EXPECT_EQ(Read("be.txt"), Be(u"a+b c"));

  // UTF-8 with a two-byte replacement: the bytes around the span are kept.
  Write("u8.txt", "\xC3\xA9t\xC3\xA9 x y\nz");
  // The start counts characters, not bytes: each accented letter takes two bytes, yet the space
  // after them is character 4. Each replaced space grows from one byte to two, so the rest of the
  // file moves up.
  ReplaceSpacesInSpanW(Name("u8.txt"), u'\u00B7', 4, span, 3);
  EXPECT_EQ(span, u" x ");
  EXPECT_EQ(Read("u8.txt"), "\xC3\xA9t\xC3\xA9\xC2\xB7x\xC2\xB7y\nz");

  // A span beyond the end changes nothing.
  const std::string before = Read("be.txt");
  // The text a+b c has five characters, so this span starts at the remaining space and runs past
  // the end. Not even that space is replaced, and the span left from the call before is emptied.
  ReplaceSpacesInSpanW(Name("be.txt"), u'+', 4, span, 10);
  EXPECT_TRUE(span.empty());
  EXPECT_EQ(Read("be.txt"), before);
  ReplaceSpacesInSpanW(Name("missing.txt"), u'+', 1, span, 1);
  EXPECT_TRUE(span.empty());
}

TEST_F(SourceTexts, EightBitSpans) {
  Write("a.txt", "x New York\n<w NN1> y\r\n");
  std::string span;
  ReplaceSpacesInSpanA(Name("a.txt"), '_', 3, span, 16);
  EXPECT_EQ(span, "New York\n<w NN1>");
  EXPECT_EQ(Read("a.txt"), "x New_York\n<w NN1> y\r\n");
}

TEST_F(SourceTexts, InsertedTagsLeaveOtherBytesAlone) {
  const std::u16string text = u"one two\r\nthree";
  Write("le.txt", Le(text));
  ::chmod(Path("le.txt").c_str(), 0640);
  ::symlink(Path("le.txt").c_str(), Path("link.txt").c_str());
  std::u16string tag = u"JS1";
  // The position is a byte offset that leaves out the byte order mark: 8 bytes are the four units
  // before "two". The result counts units, 9 for the completed tag, although the file grows by 18
  // bytes.
  EXPECT_EQ(InsertTagIntoFile(Name("link.txt"), tag, 8, true, 0), 9);
  EXPECT_EQ(tag, u"<ut_JS1/>");
  EXPECT_EQ(Read("le.txt"), Le(u"one <ut_JS1/>two\r\nthree"));
  struct stat st {};
  ASSERT_EQ(::lstat(Path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link still points at the text
  ASSERT_EQ(::stat(Path("le.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The backup is named after the path that was given, here the link, not after the file it leads
  // to.
  EXPECT_EQ(Read("link.txt.original"), Le(text));

  Write("b.txt", "caf\xE9 bar");
  // A backup that is already there is not written over, even when this run did not make it.
  Write("b.txt.original", "from an earlier run");
  std::u16string t2 = u"<\u00E9";
  EXPECT_EQ(InsertTagIntoFile(Name("b.txt"), t2, 5, false, 1252), 4);
  EXPECT_EQ(Read("b.txt"), "caf\xE9 <\xE9/>bar");
  EXPECT_EQ(Read("b.txt.original"), "from an earlier run");

  std::u16string t3 = u"x";
  EXPECT_EQ(InsertTagIntoFile(Name("b.txt"), t3, 1000, false, 1252), 0);  // beyond the end
  EXPECT_EQ(InsertTagIntoFile(Name("b.txt"), t3, 0, true, 0), 0);        // not UTF-16
  EXPECT_EQ(Read("b.txt"), "caf\xE9 <\xE9/>bar");
}

TEST_F(SourceTexts, BackupOnceAndModificationLog) {
  Write("t.txt", "text");
  std::vector<std::u16string> done;
  EXPECT_TRUE(BackupOriginalOnce(Name("t.txt"), done));
  Write("t.txt", "changed");
  EXPECT_TRUE(BackupOriginalOnce(Name("t.txt"), done));
  EXPECT_EQ(done.size(), 1u);
  EXPECT_EQ(Read("t.txt.original"), "text");

  std::u16string id;
  // Refused while no log name is set, and no number is used up: the first entry written gets 1.
  EXPECT_FALSE(AddToModificationLog(u"JS1", u"t.txt", u"AB", id, 1, 10, u"", u"202401020304"));
  SetModificationLogFilename(Name("mods.log"));
  ASSERT_TRUE(AddToModificationLog(u"JS1", u"t.txt", u"AB", id, 1, 10, u"", u"202401020304"));
  EXPECT_EQ(id, u"<ut_AB1/>");
  ASSERT_TRUE(AddToModificationLog(u"New York", u"t.txt", u"AB", id, 2, 20, u"New_York", u"202401020305"));
  EXPECT_EQ(id, u"<ut_AB2/>");
  ASSERT_TRUE(AddToModificationLog(u"x", u"t.txt", u"AB", id, 3, 30, u"", u"202401020306"));
  EXPECT_EQ(id, u"<ut_AB3/>");
  // The fifth argument picks the action: 1 for SET, 2 for SEARCHWORD, 3 for UNDO, whose line ends
  // after two tabs instead of four. The byte order mark stands once, so later entries are appended
  // without one.
  EXPECT_EQ(Read("mods.log"),
            Le(u"AB\t202401020304\tt.txt\t<ut_AB1/>\tSET\t10\t\t\t<ut_JS1/>\t\r\n"
               u"AB\t202401020305\tt.txt\t<ut_AB2/>\tSEARCHWORD\t20\tNew York\tNew_York\t\t\r\n"
               u"AB\t202401020306\tt.txt\t<ut_AB3/>\tUNDO\t30\t\t\r\n"));
  ASSERT_TRUE(AddToModificationLog(u"y", u"t.txt", u"", id, 1, 1, u"", u"202401020307"));
  EXPECT_EQ(id, u"<ut__4/>");
}

// A FIFO named as a source text is left alone at once: no insertion, no wait.
TEST_F(SourceTexts, FifoIsNotReadAsAText) {
  qs::test::ScopedFifo fifo(Path("fifo.txt"));
  ASSERT_TRUE(fifo.ok());
  // Opening a FIFO for reading normally waits for a writer, so a helper checks that the call comes
  // back in time. Starting at -1 tells a returned 0 from no result.
  int32_t inserted = -1;
  EXPECT_TRUE(fifo.ReturnsPromptly<int32_t>([&] {
    std::u16string tag = u"x";
    return InsertTagIntoFile(Name("fifo.txt"), tag, 0, false, 1252);
  }, &inserted));
  EXPECT_EQ(inserted, 0);
}

}  // namespace
}  // namespace qs
