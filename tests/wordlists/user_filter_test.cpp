// The user filter library: what may be loaded (absolute path, regular file,
// owner, permissions), binding once per run with every load logged, and the
// walk of the word tree through the filter (dropping, replacing, merging).
// The library is built from a fixture with the system compiler.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/encodings.h"
#include "platform/log_writer.h"
#include "platform/user_filter_library.h"
#include "word_tree_test_rig.h"

namespace qs::test {
namespace {

// Compiles a small C filter into a shared library in a temporary directory, once for the suite,
// and runs it against the binding functions and a real word tree. The binding that
// rt::UserFilter() shows is shared by the whole process, so each test must end with it closed. Two
// tests bind by path and look at the handle, the log and the refusal reasons; the last lets the
// tree bind through the settings and compares the rows of its walk.
class UserFilter : public TreeRig {
 protected:
  static void SetUpTestSuite() {
    TreeRig::SetUpTestSuite();
    // A writable array, because mkdtemp puts the real name in place of the X's.
    char dir[] = "/tmp/wordtree_filterXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    lib_ = dir_ + "/libcolourfilter.so";
    const std::string cmd = "cc -shared -fPIC -O1 -I'" QS_SOURCE_DIR "/include' -o '" + lib_ + "' '" +
                            QS_TEST_FIXTURES "/user_filter_colour.c' 2>/dev/null";
    // The mode is set outright because a umask of 002 would leave the compiler's output
    // group-writable, which the file check refuses.
    built_ = std::system(cmd.c_str()) == 0 && ::chmod(lib_.c_str(), 0755) == 0;
  }
  static void TearDownTestSuite() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  void SetUp() override {
    // The skip returns before the rig is set up, but TearDown still runs, so it has to cope with a
    // tree that was never made.
    if (!built_) GTEST_SKIP() << "no system C compiler to build the filter library";
    TreeRig::SetUp();
  }
  void TearDown() override {
    // The tree goes first, as it releases a library it has bound; the close after it covers tests
    // that bound one directly.
    tree.reset();
    rt::CloseLibraryFunction();
  }

  // A copy of the library with the given mode.
  std::string CopyWithMode(const std::string& name, mode_t mode) {
    const std::string to = dir_ + "/" + name;
    std::system(("cp '" + lib_ + "' '" + to + "'").c_str());
    ::chmod(to.c_str(), mode);
    // cp alone would lose mode bits to the umask, so the write bits under test come from the
    // chmod.
    return to;
  }

  static std::string dir_, lib_;
  static bool built_;
};
std::string UserFilter::dir_, UserFilter::lib_;
bool UserFilter::built_ = false;

TEST_F(UserFilter, BindsOnceAndLogsEachLoad) {
  const std::string log = dir_ + "/log.txt";
  rt::RuntimeLog().SetLogFilename(rt::Utf8ToUtf16(log));
  rt::RuntimeLog().SetKeeping(true);
  const std::u16string path = rt::Utf8ToUtf16(lib_);
  ASSERT_TRUE(rt::FindLibraryFunction(path, QS_USER_FILTER_FUNCTION_NAME));
  void* handle = rt::UserFilter().handle;
  // A second request for the same path and function succeeds on the handle already held, which is
  // why the log shows one load for two calls.
  ASSERT_TRUE(rt::FindLibraryFunction(path, QS_USER_FILTER_FUNCTION_NAME));
  EXPECT_EQ(rt::UserFilter().handle, handle);
  EXPECT_STREQ(static_cast<const char*>(rt::CallUserWordFilter("COLOUR", 0x0409, false)), "COLOR");
  EXPECT_EQ(rt::CallUserWordFilter("THE", 0x0409, false), nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(rt::CallUserWordFilter(u"COLOUR", 0x0409, true))), u"COLOR");
  rt::CloseLibraryFunction();
  EXPECT_EQ(rt::UserFilter().function, nullptr);
  // With nothing bound the call also gives null, the same answer as for THE above, so null alone
  // does not tell a dropped word from a missing filter.
  EXPECT_EQ(rt::CallUserWordFilter("WORD", 0x0409, false), nullptr);
  rt::RuntimeLog().SetKeeping(false);

  std::ifstream in(log, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string raw = bytes.str();
  // The log is read as UTF-16, two bytes a unit, and copied into a string so that it can be
  // searched by unit.
  std::u16string text(raw.size() / 2, u'\0');
  std::memcpy(text.data(), raw.data(), text.size() * 2);
  auto count = [&](std::u16string_view what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(u"User filter library loaded"), 1);
  EXPECT_EQ(count(u"User filter library released"), 1);
}

TEST_F(UserFilter, RefusesUnsafeFiles) {
  struct Case {
    const char* name;
    std::string path;
    const char* reason;
  };
  // Both modes are 0755 plus one write bit: 020 for the group here, 002 for others in the next.
  const std::string group_writable = CopyWithMode("group.so", 0775);
  const std::string world_writable = CopyWithMode("world.so", 0757);
  const Case cases[] = {
      {"relative path", "libcolourfilter.so", "not an absolute path"},
      {"group-writable", group_writable, "writable by group or others"},
      {"world-writable", world_writable, "writable by group or others"},
      {"directory", dir_, "not a regular file"},
      {"missing", dir_ + "/none.so", "cannot be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(rt::CheckUserLibraryFile(c.path).find(c.reason), std::string::npos) << rt::CheckUserLibraryFile(c.path);
    EXPECT_FALSE(rt::FindLibraryFunction(rt::Utf8ToUtf16(c.path), QS_USER_FILTER_FUNCTION_NAME));
    EXPECT_EQ(rt::UserFilter().handle, nullptr);
  }
  // The file itself passes here; the missing function name alone makes the binding fail.
  EXPECT_FALSE(rt::FindLibraryFunction(rt::Utf8ToUtf16(lib_), "NoSuchFunction"));
  EXPECT_EQ(rt::UserFilter().function, nullptr);
  // Only root can give a file away, so the owner check is tried only then; mode 0755 leaves the
  // owner as the one reason to refuse.
  if (::geteuid() == 0) {
    const std::string other = CopyWithMode("other.so", 0755);
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    EXPECT_EQ(rt::CheckUserLibraryFile(other), "owned by another user");
  }
}

TEST_F(UserFilter, WalkDropsReplacesAndMerges) {
  SetUseUserFilter(1, 0);
  SetUserDLLFileName(rt::Utf8ToUtf16(lib_).c_str());
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode);
    Make();
    ASSERT_TRUE(tree->canUserFilter);
    if (unicode) {
      Feed(u"colour color the aardvark zebra colour");
    } else {
      FeedA("colour color the aardvark zebra colour");
    }
    // The second text adds one more "color", so COLOR has frequency 2 in 2 texts before the merge.
    // COLOUR's 2 from the first text make it 4, still in 2 texts. ZEBRA is 1 from aardvark and 1
    // of its own.
    tree->StartText(2);
    if (unicode) Feed(u"color"); else FeedA("color");
    // Walk order: AARDVARK (as ZEBRA), COLOR, COLOUR (joins COLOR with its
    // frequency only, not its texts), THE (dropped), ZEBRA (joins the row
    // made for AARDVARK).
    EXPECT_EQ(Walk(), (std::vector<Row>{{u"ZEBRA", 2, 1, u""}, {u"COLOR", 4, 2, u""}}));
  }
  tree.reset();
  EXPECT_EQ(rt::UserFilter().handle, nullptr);  // released with the tree
  SetUseUserFilter(0, 0);
}

}  // namespace
}  // namespace qs::test
