/*
 * Checks how the platform layer finds and makes its folders, and the small text helpers for
 * extensions, blanks and tool names. The folder tests share a fixture that gives each test an
 * empty root folder and an environment object; a test sets the variables first and then calls the
 * function, since the answer depends on them. Where a value cannot be used, the tests expect the
 * next source or the system default, and an empty optional when no source is left.
 */
#include "platform/folders.h"
#include "platform/tool_names.h"
#include "platform/trimmed.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using qs::rt::PathFromUtf8;
using qs::rt::PathToUtf8;

using qs::test::ScopedEnv;

// root_ is the scratch folder of one test, and env_ is the object through which the tests change
// environment variables.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests running side by side in separate
    // folders. What an earlier run with the same id left behind is deleted before the folder is
    // made.
    root_ = fs::temp_directory_path() / ("folders_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up does not turn into a
    // test failure.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Makes the configuration folder as well, because the table test deletes it before each case.
  void WriteUserDirs(const std::string& config, const std::string& text) {
    fs::create_directories(config);
    std::ofstream(config + "/user-dirs.dirs") << text;
  }
  fs::path root_;
  ScopedEnv env_;
};

TEST_F(FoldersTest, DocumentsFolderFollowsXdg) {
  const std::string home = (root_ / "home").string();
  const std::string config = (root_ / "cfg").string();
  // An absolute XDG_DOCUMENTS_DIR wins over HOME, and so does an absolute entry in user-dirs.dirs;
  // relative values are passed over. $HOME is replaced only as a whole name, so "$HOMEX/p" falls
  // back to HOME. A slash at the end is dropped: "/data/docs/" gives "/data/docs".
  struct Case {
    const char* what;
    std::optional<std::string> xdg_docs;
    std::optional<std::string> user_dirs;  // content of user-dirs.dirs
    std::optional<std::string> home;
    std::optional<std::string> expected;
  } cases[] = {
      {"env override", "/data/docs/", std::nullopt, home, "/data/docs"},
      {"relative env ignored", "docs", std::nullopt, home, home},
      {"user-dirs with $HOME", std::nullopt, "# c\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home,
       home + "/Dokumente"},
      {"user-dirs absolute", std::nullopt, "XDG_DOCUMENTS_DIR=\"/srv/papers\"\n", home, "/srv/papers"},
      {"user-dirs relative ignored", std::nullopt, "XDG_DOCUMENTS_DIR=\"papers\"\n", home, home},
      {"$HOMEX is not $HOME", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOMEX/p\"\n", home, home},
      {"fallback to HOME", std::nullopt, std::nullopt, home + "/", home},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"$HOME entry without HOME", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/D\"\n", std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the user-dirs.dirs of one case would still be there for the next.
    fs::remove_all(config);
    env_.Set("XDG_DOCUMENTS_DIR", c.xdg_docs);
    env_.Set("XDG_CONFIG_HOME", config);
    env_.Set("HOME", c.home);
    if (c.user_dirs) WriteUserDirs(config, *c.user_dirs);
    auto got = qs::rt::DocumentsFolder();
    if (c.expected) {
      // Leaves the test if there is no value, so the dereference below is never reached with an
      // empty optional.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, PathFromUtf8(*c.expected));
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

TEST_F(FoldersTest, SettingsFolderIsUnderXdgConfig) {
  env_.Set("XDG_CONFIG_HOME", "/etc/xdg-user");
  EXPECT_EQ(qs::rt::SettingsFolder(), std::u16string(u"/etc/xdg-user/quillo7"));
  // A relative XDG_CONFIG_HOME counts as not set, so the folder comes from HOME with .config
  // added.
  env_.Set("XDG_CONFIG_HOME", "relative");
  env_.Set("HOME", "/home/u");
  EXPECT_EQ(qs::rt::SettingsFolder(), std::u16string(u"/home/u/.config/quillo7"));
  env_.Set("XDG_CONFIG_HOME", std::nullopt);
  env_.Set("HOME", std::nullopt);
  EXPECT_FALSE(qs::rt::SettingsFolder().has_value());
}

// The effective user id is part of the name, so users sharing one temporary folder get different
// ones: id 1000 gives "quillo7-1000".
std::string ExpectedTempName() { return "quillo7-" + std::to_string(::geteuid()); }

TEST_F(FoldersTest, PrivateTempFolderIsMadeWithMode0700) {
  // The slash at the end checks that joining the name on does not double it.
  env_.Set("TMPDIR", root_.string() + "/");
  auto got = qs::rt::PrivateTempFolder();
  ASSERT_TRUE(got.has_value());
  const std::string expected = (root_ / ExpectedTempName()).string();
  EXPECT_EQ(*got, PathFromUtf8(expected));
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a folder would fail the S_ISDIR check
  // below.
  ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Found again on the next call, and a loose mode is narrowed.
  ::chmod(expected.c_str(), 0777);
  EXPECT_EQ(qs::rt::PrivateTempFolder(), got);
  ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FoldersTest, PrivateTempFolderRefusesALinkOrAFile) {
  // The link leads to a real folder, so a check that followed links would accept it.
  const std::string target = (root_ / "elsewhere").string();
  fs::create_directories(target);
  for (bool as_link : {true, false}) {
    SCOPED_TRACE(as_link ? "symbolic link" : "plain file");
    fs::path base = root_ / (as_link ? "a" : "b");
    fs::create_directories(base);
    fs::path planted = base / ExpectedTempName();
    if (as_link) fs::create_directory_symlink(target, planted);
    else std::ofstream(planted.string()) << "x";
    env_.Set("TMPDIR", base.string());
    auto got = qs::rt::PrivateTempFolder();
    // The planted entry is never used; the system default is taken instead.
    ASSERT_TRUE(got.has_value());
    EXPECT_NE(*got, PathFromUtf8(planted.string()));
    EXPECT_EQ(*got, PathFromUtf8("/tmp/" + ExpectedTempName()));
  }
}

// Each step adds 41 characters, a slash and 40 letters, so a root of 60 ends at 265 after five
// steps. The base alone is then over the limit, while each single folder name stays short enough
// to be created.
TEST_F(FoldersTest, PrivateTempFolderKeepsTo255Units) {
  // A base folder so deep that the temporary folder would pass 255 units.
  fs::path deep = root_;
  while (deep.string().size() < 260) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  env_.Set("TMPDIR", deep.string());
  auto got = qs::rt::PrivateTempFolder();
  ASSERT_TRUE(got.has_value());
  EXPECT_LE(got->size(), qs::rt::kMaxTempFolderLength);
  EXPECT_EQ(*got, PathFromUtf8("/tmp/" + ExpectedTempName()));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  const std::u16string path = qs::rt::ProgramPath();
  ASSERT_FALSE(path.empty());
  // On Linux this link names the running executable, which gives a path to compare with that does
  // not come from the tested function.
  EXPECT_EQ(path, PathFromUtf8(fs::read_symlink("/proc/self/exe").string()));
  const std::u16string& folder = qs::rt::ProgramFolder();
  EXPECT_EQ(folder, PathFromUtf8(fs::read_symlink("/proc/self/exe").parent_path().string()));
  EXPECT_NE(folder.back(), u'/');
}

TEST_F(FoldersTest, MadeFolderMakesParentsAndRefusesAFile) {
  const std::string deep = (root_ / "a" / "b" / "c").string();
  EXPECT_TRUE(qs::rt::MadeFolder(PathFromUtf8(deep)));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(qs::rt::MadeFolder(PathFromUtf8(deep)));  // already there

  std::ofstream(root_ / "file") << "x";
  std::u16string why;
  EXPECT_FALSE(qs::rt::MadeFolder(PathFromUtf8((root_ / "file").string()), &why));
  EXPECT_FALSE(why.empty());
  // Here the file stands where a parent folder is needed. The reason argument is left out, as it
  // is optional.
  EXPECT_FALSE(qs::rt::MadeFolder(PathFromUtf8((root_ / "file" / "sub").string())));

  EXPECT_TRUE(qs::rt::MadeFolderOf(PathFromUtf8((root_ / "d" / "e" / "list.lst").string())));
  EXPECT_TRUE(fs::is_directory(root_ / "d" / "e"));
  EXPECT_FALSE(fs::exists(root_ / "d" / "e" / "list.lst"));
  // With no folder part there is nothing to make, which counts as success.
  EXPECT_TRUE(qs::rt::MadeFolderOf(u"list.lst"));  // no folder part
  EXPECT_TRUE(qs::rt::MadeFolderOf(u"/list.lst"));
  EXPECT_FALSE(qs::rt::MadeFolderOf(PathFromUtf8((root_ / "file" / "list.lst").string())));
}

TEST(HasExtension, LooksAtTheLastPartOnly) {
  // Both slash and backslash end a part, so the dot in "a.b\\list" does not count. The dot needs
  // text on both sides within the last part: ".lst" and "list." have no extension.
  const struct {
    const char16_t* name;
    bool expected;
  } cases[] = {
      {u"list.lst", true},      {u"list", false},         {u"list.", false},
      {u".lst", false},         {u"/a/.lst", false},      {u"a\\.lst", false},
      {u"a.b/list", false},     {u"a.b\\list", false},    {u"/a/b/list.cnc", true},
      {u"a.b/c.d.e", true},     {u"", false},             {u".", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qs::rt::HasExtension(c.name), c.expected) << PathToUtf8(c.name);
}

TEST(TrimmedBlanks, DropsUnitsUpToSpaceAtBothEndsOnly) {
  // Units 0x01 to 0x20 are cut at the ends, while 0x21 is the first one kept. Blanks inside the
  // text stay, as in "a b".
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"", u""},           {u" \t\r\n", u""},       {u"word", u"word"},
      {u"  a b  ", u"a b"}, {u"\x01x\x1f", u"x"},      {u"\xA0x\xA0", u"\xA0x\xA0"},  // no-break space stays
      {u"x\x21", u"x\x21"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qs::rt::TrimmedBlanks(std::u16string_view(c.text)), std::u16string_view(c.expected))
        << PathToUtf8(c.text);
  // Where char is signed, 0xE9 is -23; compared as such with a space it would be cut as a blank.
  EXPECT_EQ(qs::rt::TrimmedBlanks(std::string_view("\xE9 x \xE9")), "\xE9 x \xE9");  // bytes above 0x7F stay
  // The literal is a space, a tab, the letters ab and a line feed.
  EXPECT_EQ(qs::rt::TrimmedBlanks(std::string_view(" \tab\n")), "ab");
}

TEST(ToolNames, EveryToolButTheLastHasADistinctName) {
  std::map<std::u16string, int> seen;
  for (int t = 0; t < 17; ++t) {
    const std::u16string& name = qs::rt::ToolName(static_cast<uint8_t>(t));
    EXPECT_FALSE(name.empty()) << t;
    EXPECT_EQ(name.find(u'/'), std::u16string::npos) << t;  // usable as a folder name
    // emplace reports false when the name is already a key, which is how a duplicate shows up.
    EXPECT_TRUE(seen.emplace(name, t).second) << t;
    EXPECT_FALSE(qs::rt::ShortToolFilename(static_cast<uint8_t>(t)).empty()) << t;
  }
  // Numbers from 17 up give an empty name instead of reading past the names; 200 stands for values
  // far outside.
  EXPECT_TRUE(qs::rt::ToolName(17).empty());
  EXPECT_TRUE(qs::rt::ToolName(200).empty());
  EXPECT_TRUE(qs::rt::ShortToolFilename(17).empty());
}

TEST(ToolNames, AbbreviationsAreTwoToFourCapitals) {
  for (int t = 3; t <= 15; ++t) {
    // Tools 11 and 14 are skipped, so this test says nothing about their abbreviations.
    if (t == 11 || t == 14) continue;
    const std::u16string& a = qs::rt::ToolNameAbbreviation(static_cast<uint8_t>(t));
    EXPECT_GE(a.size(), 2u) << t;
    EXPECT_LE(a.size(), 4u) << t;
    for (char16_t c : a) EXPECT_TRUE(c >= u'A' && c <= u'Z') << t;
  }
}

}  // namespace
