// Marks written into the source texts: a set inserted at the hit with the
// later lines moved, the tag's place in UTF-16, UTF-8 and code-page texts,
// the one backup, joined search words, skipped files and the dated log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "reader/SourceTextModification.h"
#include "search_rig.h"
#include "tests/support/shared_block_environment.h"
#include "vedivarance/SourceTextMarks.h"

namespace qs::test {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SharedBlockEnvironment("vk"));

std::string Le(const std::u16string& s) {
  std::string b("\xFF\xFE", 2);
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c & 0xFF));
    b.push_back(static_cast<char>(c >> 8));
  }
  return b;
}

std::string Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class SourceTextMarks : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    SetFastMinimalProcessing(1, 1);
  }
  void TearDown() override {
    SetModificationLogFilename(u"");
    SetFastMinimalProcessing(1, 0);
    VedivaranceRig::TearDown();
  }
  // Called as the host calls it: through the result-list base, so that
  // the vedivarance list's override is what answers.
  int32_t Modify(int32_t how, char16_t joiner, const std::u16string& initials, bool dated = false) {
    TQSBaseLemmaMatchCapableList* base = &List();
    return base->ModifySourceTexts(how, joiner, initials, dated);
  }
};

TEST_F(SourceTextMarks, ASetMovesTheLaterLinesOfItsText) {
  std::u16string text(200, u'x');
  // Hits at units 49, 99 and 149: bytes 100, 200 and 300 of the file.
  text.replace(48, 5, u" cat ");
  text.replace(98, 5, u" cat ");
  text.replace(148, 5, u" cat ");
  const fs::path p = Text("t.txt", Le(text));
  ASSERT_TRUE(Run({p}, u"cat"));
  ASSERT_EQ(List().Count(), 3);
  int32_t row_of[3] = {-1, -1, -1};  // the lines at 100, 200 and 300
  for (int32_t r = 0; r < 3; ++r) row_of[Line(r).base.byte_position / 100 - 1] = r;
  ASSERT_TRUE(row_of[0] >= 0 && row_of[1] >= 0 && row_of[2] >= 0);
  // The third line is put on 100 too: it does not move.
  List().MutableHitlinerData(row_of[2])->base.byte_position = 100;
  List().SetACategoryString(row_of[0], 2, u"noun");
  EXPECT_EQ(Modify(mst_set, 0, u"MS"), 1);
  const std::u16string tag = u"<ut_noun tid=\"MS\"/>";
  ASSERT_EQ(tag.size(), 19u);
  EXPECT_EQ(Line(row_of[0]).base.byte_position, 138u);
  EXPECT_EQ(Line(row_of[1]).base.byte_position, 238u);
  EXPECT_EQ(Line(row_of[2]).base.byte_position, 100u);
  std::u16string expected = text;
  expected.insert(49, tag);
  EXPECT_EQ(Bytes(p), Le(expected));
  EXPECT_EQ(Bytes(dir / "t.txt.original"), Le(text));
  EXPECT_EQ(Modify(mst_none, 0, u""), -1);
  EXPECT_EQ(Modify(mst_undo, 0, u""), 0);
}

TEST_F(SourceTextMarks, TheTagLandsBeforeTheHitInEachEncoding) {
  struct Case {
    const char* name;
    std::string before, after;
  };
  const Case cases[] = {
      {"utf16.txt", Le(u"the black cat sat"), Le(u"the black <ut_n/>cat sat")},
      {"utf8.txt", "caf\xC3\xA9 cat", "caf\xC3\xA9 <ut_n/>cat"},
      {"utf8sig.txt", "\xEF\xBB\xBF" "caf\xC3\xA9 cat", "\xEF\xBB\xBF" "caf\xC3\xA9 <ut_n/>cat"},
      {"cp1252.txt", "caf\xE9 cat", "caf\xE9 <ut_n/>cat"},
  };
  for (const Case& c : cases) {
    holder.reset();
    const fs::path p = Text(c.name, c.before);
    ASSERT_TRUE(Run({p}, u"cat")) << c.name;
    ASSERT_EQ(List().Count(), 1) << c.name;
    List().SetACategoryString(0, 2, u"n");
    const uint32_t pos = Line(0).base.byte_position;
    EXPECT_EQ(Modify(mst_set, 0, u""), 1) << c.name;
    EXPECT_EQ(Bytes(p), c.after) << c.name;
    EXPECT_EQ(Line(0).base.byte_position, pos + (c.after.size() - c.before.size())) << c.name;
    // A second call backs nothing up again: the first copy stays.
    EXPECT_EQ(Modify(mst_set, 0, u""), 1) << c.name;
    EXPECT_EQ(Bytes(fs::path(p.string() + ".original")), c.before) << c.name;
  }
}

TEST_F(SourceTextMarks, MultiWordSearchWordsAreJoined) {
  const fs::path p8 = Text("a.txt", "I love New York today");
  const fs::path p16 = Text("w.txt", Le(u"I love New York today"));
  ASSERT_TRUE(Run({p8, p16}, u"New York/love"));
  ASSERT_EQ(List().Count(), 4);
  EXPECT_EQ(Modify(mst_search_word, u'_', u""), 0);  // no mark inserted without initials or a log
  EXPECT_EQ(Bytes(p8), "I love New_York today");
  EXPECT_EQ(Bytes(p16), Le(u"I love New_York today"));
  // With initials the joined hit gets a numbered tag.
  holder.reset();
  ASSERT_TRUE(Run({Text("b.txt", "in New York now")}, u"New York"));
  EXPECT_EQ(Modify(mst_search_word, u'-', u"MS"), 1);
  EXPECT_EQ(Bytes(dir / "b.txt"), "in <ut_MS0/>New-York now");
}

TEST_F(SourceTextMarks, MissingAndReadOnlyFilesAreSkippedAndADatedChangeIsLogged) {
  const fs::path gone = Text("gone.txt", "a cat"), locked = Text("locked.txt", "a cat"), open = Text("open.txt", "a cat");
  ASSERT_TRUE(Run({gone, locked, open}, u"cat"));
  ASSERT_EQ(List().Count(), 3);
  for (int32_t r = 0; r < 3; ++r) List().SetACategoryString(r, 2, u"n");
  fs::remove(gone);
  ::chmod(locked.c_str(), 0444);
  const fs::path log = dir / "changes.log";
  SetModificationLogFilename(rt::Utf8ToUtf16(log.string()));
  EXPECT_EQ(Modify(mst_set, 0, u"", true), 1);
  EXPECT_EQ(Bytes(locked), "a cat");
  EXPECT_FALSE(fs::exists(locked.string() + ".original"));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_EQ(Bytes(open), "a <ut_n/>cat");
  const std::string logged = Bytes(log);
  EXPECT_NE(logged.find(std::string("S\0E\0T\0", 6)), std::string::npos);
  ::chmod(locked.c_str(), 0644);
}

}  // namespace
}  // namespace qs::test
