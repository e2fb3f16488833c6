// Folder walker: masks, order, recursion, excluded folders, symbolic links.
#include "platform/file_iterator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Widens each byte to one UTF-16 unit, which is right only for ASCII text; the paths made in these
// tests are ASCII.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(FileMask, WildcardsTable) {
  // A dot in the mask need not be in the name: "*.*" takes README and "not*.*" takes notes. A "?"
  // needs exactly one unit, so "*.htm?" refuses a.htm. An empty mask takes x.txt. For "abcabd"
  // against "*abd" the star must be tried again further on, since the first "ab" is followed by c.
  struct Case {
    const char16_t* name;
    const char16_t* mask;
    bool match;
  } cases[] = {
      {u"a.txt", u"*.*", true},     {u"README", u"*.*", true},    {u"README", u"*", true},
      {u"a.txt", u"*.txt", true},   {u"A.TXT", u"*.txt", true},   {u"a.txt.bak", u"*.txt", false},
      {u"a.htm", u"*.htm?", false}, {u"a.html", u"*.htm?", true}, {u"ab", u"a?", true},
      {u"abc", u"a?", false},       {u"notes", u"not*.*", true},  {u"x.txt", u"", true},
      {u"abcabd", u"*abd", true},   {u"aaa", u"a*a*a*a", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qs::rt::MatchesFileMask(c.name, c.mask), c.match)
        << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
}

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/qs_walk_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    // Each file holds its own relative name as its text, which makes a.txt 5 bytes long;
    // FileDetailsAndDates relies on that size.
    for (const char* f : {"b.txt", "a.txt", "NOEXT", "sub/c.txt", "sub/deep/d.txt", "old/e.txt", "sub/old/f.txt",
                          "other/g.txt"}) {
      fs::create_directories(fs::path(root_ + "/" + f).parent_path());
      std::ofstream(root_ + "/" + f) << f;
    }
    fs::create_directory_symlink(root_ + "/other", root_ + "/linkdir");
    fs::create_symlink(root_ + "/a.txt", root_ + "/sub/linked.txt");
  }
  void TearDown() override { fs::remove_all(root_); }
  // Walks the folder again on each call, so settings changed since the last call take effect. The
  // root is cut off each name because its last part differs from run to run.
  std::vector<std::u16string> Names(qs::rt::FileIterator& it) {
    it.IterateFindingFiles();
    std::vector<std::u16string> out;
    for (auto& n : it.AllFileNames()) out.push_back(n.substr(root_.size()));
    return out;
  }
  std::string root_;
};

TEST_F(WalkTest, RecursesInOrderExcludesAndSkipsFolderLinks) {
  qs::rt::FileIterator it;
  it.SetFolder(U(root_ + "/"));
  it.SetMask(u"*.*");
  EXPECT_EQ(Names(it), (std::vector<std::u16string>{u"/NOEXT", u"/a.txt", u"/b.txt"}));

  it.SetSubfolders(true);
  // A bare name bars folders at every depth, so old/e.txt and sub/old/f.txt are both missing
  // below, while a full path bars that one folder. The blank after the semicolon is not part of
  // the entry. Files of a folder come before those of its subfolders: sub/linked.txt precedes
  // sub/deep/d.txt.
  it.SetExcludedDirs(U("old; " + root_ + "/other"));
  EXPECT_EQ(Names(it), (std::vector<std::u16string>{u"/NOEXT", u"/a.txt", u"/b.txt", u"/sub/c.txt",
                                                     u"/sub/linked.txt", u"/sub/deep/d.txt"}));
  it.SetExcludedDirs(u"");
  it.SetMask(u"c*;d*");
  EXPECT_EQ(Names(it), (std::vector<std::u16string>{u"/sub/c.txt", u"/sub/deep/d.txt"}));
  // linkdir points at "other" but is never entered.
  it.SetMask(u"g.txt");
  EXPECT_EQ(Names(it), (std::vector<std::u16string>{u"/other/g.txt"}));

  qs::rt::FileIterator missing;
  missing.SetFolder(U(root_ + "/nowhere"));
  EXPECT_FALSE(missing.IterateFindingFiles());
}

// A FIFO and links that lead nowhere or in a circle match the mask but are no
// texts: listed apart, never as files; a link to a folder is neither.
TEST_F(WalkTest, NamesThatAreNoRegularFileAreListedApart) {
  ASSERT_EQ(::mkfifo((root_ + "/sub/pipe.txt").c_str(), 0600), 0);
  fs::create_symlink(root_ + "/gone.txt", root_ + "/sub/broken.txt");
  fs::create_symlink(root_ + "/sub/loop.txt", root_ + "/sub/loop.txt");
  fs::create_directory_symlink(root_ + "/other", root_ + "/sub/dir.txt");
  fs::create_symlink(root_ + "/sub/pipe.txt", root_ + "/sub/topipe.html");
  qs::rt::FileIterator it;
  it.SetFolder(U(root_ + "/sub"));
  it.SetMask(u"*.txt");
  ASSERT_TRUE(it.IterateFindingFiles());
  ASSERT_EQ(it.Results().size(), 1u);
  // These are bare names in sorted order. dir.txt is absent because it leads to a folder,
  // topipe.html because the mask does not take it.
  EXPECT_EQ(it.Results()[0].left_out, (std::vector<std::u16string>{u"broken.txt", u"loop.txt", u"pipe.txt"}));
  EXPECT_EQ(Names(it), (std::vector<std::u16string>{u"/sub/c.txt", u"/sub/linked.txt"}));
  // A folder holding only such names is kept for them.
  fs::remove(root_ + "/sub/c.txt");
  // Removes the link itself; its target a.txt stays.
  fs::remove(root_ + "/sub/linked.txt");
  it.SetMask(u"*.html");
  ASSERT_TRUE(it.IterateFindingFiles());
  ASSERT_EQ(it.Results().size(), 1u);
  EXPECT_TRUE(it.Results()[0].files.empty());
  EXPECT_EQ(it.Results()[0].left_out, (std::vector<std::u16string>{u"topipe.html"}));
}

TEST_F(WalkTest, FileDetailsAndDates) {
  qs::rt::FoundFile f;
  ASSERT_TRUE(qs::rt::FileDetails(U(root_ + "/a.txt"), &f));
  EXPECT_EQ(f.name, u"a.txt");
  EXPECT_EQ(f.size, 5);
  EXPECT_FALSE(qs::rt::FileDetails(U(root_ + "/sub"), &f));
  EXPECT_FALSE(qs::rt::FileDetails(U(root_ + "/none"), &f));
  // The result counts days with the time of day as the fraction: 43200 seconds are half a day,
  // hence 25569.5 on the next line.
  EXPECT_DOUBLE_EQ(qs::rt::UnixTimeToDateTime(0), 25569.0);
  EXPECT_DOUBLE_EQ(qs::rt::UnixTimeToDateTime(86400 / 2), 25569.5);
}

}  // namespace
