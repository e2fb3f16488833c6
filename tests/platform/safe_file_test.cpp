// Safe replacement of files: a commit replaces the target, a failure or an
// abandoned file leaves the previous one and no temporary file, links planted
// at temporary names are never followed, and the permission rule.
#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using qs::rt::SafeFile;
using qs::rt::SafeFileFailure;
using qs::rt::SafeFileMode;
using qs::rt::SafeFileOptions;

namespace {

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qs_safe_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  mode_t ModeOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::lstat(Path(name).c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  std::string dir_;
};

TEST_F(SafeFileTest, CommitReplacesTheTargetAndLeavesNothingElse) {
  Put("list.dat", "old contents");
  auto f = SafeFile::Create(Path("list.dat"));
  ASSERT_NE(f, nullptr);
  const std::string temp = f->TempPath();
  EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir_));
  ASSERT_TRUE(f->Write("new ", 4));
  ASSERT_TRUE(f->Write(std::string_view("bytes")));
  EXPECT_EQ(Get("list.dat"), "old contents");  // nothing changes before the commit
  ASSERT_TRUE(f->Commit());
  EXPECT_EQ(f->Failure(), SafeFileFailure::kNone);
  EXPECT_EQ(Get("list.dat"), "new bytes");
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(Names(), std::vector<std::string>{"list.dat"});

  // The one-call form, also for a target that does not exist yet.
  ASSERT_TRUE(qs::rt::WriteFileReplacing(Path("fresh.dat"), "abc"));
  EXPECT_EQ(Get("fresh.dat"), "abc");
  EXPECT_EQ(Names(), (std::vector<std::string>{"fresh.dat", "list.dat"}));
}

TEST_F(SafeFileTest, AFailedWriteKeepsThePreviousFileAndRemovesTheTemporaryOne) {
  Put("list.dat", "previous");
  // Files may not grow beyond 8 bytes: the write fails with EFBIG.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto f = SafeFile::Create(Path("list.dat"));
  const bool wrote = f && f->Write(std::string(64, 'x'));
  const bool committed = f && f->Commit();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(committed);
  EXPECT_EQ(f->Failure(), SafeFileFailure::kWrite);
  EXPECT_EQ(f->Reason(), std::strerror(EFBIG));
  EXPECT_EQ(qs::rt::LastSafeFileFailure(), std::strerror(EFBIG));
  EXPECT_EQ(Get("list.dat"), "previous");
  EXPECT_EQ(Names(), std::vector<std::string>{"list.dat"});
}

// What is not a regular file is never replaced: a device (here reached
// through a link) or a folder is refused with the reason, a pipe that a
// process reads is written through, one that nobody reads is refused.
TEST_F(SafeFileTest, DevicesAndPipesAreNeverReplaced) {
  fs::create_symlink("/dev/null", Path("null.lnk"));
  fs::create_directory(Path("folder"));
  for (const char* name : {"null.lnk", "folder"}) {
    SCOPED_TRACE(name);
    std::string why;
    EXPECT_EQ(SafeFile::Create(Path(name), {}, &why), nullptr);
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    EXPECT_FALSE(qs::rt::WriteFileReplacing(Path(name), "x", {}, &why));
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("null.lnk"))));
  EXPECT_TRUE(fs::is_character_file(fs::status("/dev/null")));

  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  std::string why;
  EXPECT_FALSE(qs::rt::WriteFileReplacing(Path("pipe"), "x", {}, &why));
  EXPECT_EQ(why, "a pipe that no process reads");
  const int reader = ::open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto f = SafeFile::Create(Path("pipe"));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->WritesThrough());
  EXPECT_TRUE(f->Write("bytes"));
  EXPECT_TRUE(f->Commit());
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  EXPECT_EQ(std::string(got, 5), "bytes");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Path("pipe"))));
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "null.lnk", "pipe"}));
}

TEST_F(SafeFileTest, AnAbandonedOrFailedRenameKeepsThePreviousFile) {
  Put("list.dat", "previous");
  {
    auto f = SafeFile::Create(Path("list.dat"));
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Write("never saved"));
  }  // destroyed without a commit
  EXPECT_EQ(Get("list.dat"), "previous");
  EXPECT_EQ(Names(), std::vector<std::string>{"list.dat"});

  // The new file is gone before the rename (another process removed it).
  auto f = SafeFile::Create(Path("list.dat"));
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->Write("data"));
  fs::remove(f->TempPath());
  EXPECT_FALSE(f->Commit());
  EXPECT_EQ(f->Failure(), SafeFileFailure::kRename);
  EXPECT_EQ(f->Reason(), std::strerror(ENOENT));
  EXPECT_EQ(Get("list.dat"), "previous");
  EXPECT_EQ(Names(), std::vector<std::string>{"list.dat"});
  EXPECT_FALSE(f->Commit());  // once only
}

TEST_F(SafeFileTest, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
  Put("victim.txt", "keep me");
  const std::string missing = Path("created-through-link");
  // The temporary names count up: plant links at the next ones.
  std::string next;
  {
    auto probe = SafeFile::Create(Path("list.dat"));
    ASSERT_NE(probe, nullptr);
    const std::string t = probe->TempPath();
    const size_t end = t.rfind(".tmp");
    const size_t start = t.rfind('.', end - 1) + 1;
    const unsigned long long n = std::stoull(t.substr(start, end - start));
    for (unsigned long long k = 1; k <= 3; ++k) {
      const std::string link = t.substr(0, start) + std::to_string(n + k) + ".tmp";
      ASSERT_EQ(::symlink(k == 2 ? missing.c_str() : Path("victim.txt").c_str(), link.c_str()), 0);
    }
  }
  auto f = SafeFile::Create(Path("list.dat"));
  ASSERT_NE(f, nullptr);
  struct stat st {};
  ASSERT_EQ(::lstat(f->TempPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ASSERT_TRUE(f->Write("saved"));
  ASSERT_TRUE(f->Commit());
  EXPECT_EQ(Get("list.dat"), "saved");
  EXPECT_EQ(Get("victim.txt"), "keep me");
  EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
  size_t links = 0;
  for (const auto& e : fs::directory_iterator(dir_)) links += e.is_symlink() ? 1 : 0;
  EXPECT_EQ(links, 3u);  // the planted links are left as they were
}

// A save removes its target's temporary files that processes now gone left
// (a run killed during a save) and nothing else: not those of a live process
// or of this one, not another target's, not a link.
TEST_F(SafeFileTest, ASaveRemovesItsTargetsLeftoversOfGoneProcesses) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // gone, its id free
  const std::string gone = std::to_string(child), alive = std::to_string(::getppid());
  std::string own_salt;
  {
    // (In a folder of its own: a folder is read for leftovers once.)
    fs::create_directory(Path("sub"));
    auto probe = SafeFile::Create(Path("sub/probe.txt"));
    ASSERT_NE(probe, nullptr);
    const std::string t = probe->TempPath();  // .probe.txt.PID.SALT.N.tmp
    const size_t n_dot = t.rfind('.', t.size() - 5), salt_dot = t.rfind('.', n_dot - 1);
    own_salt = t.substr(salt_dot + 1, n_dot - salt_dot - 1);
  }
  const std::string own = std::to_string(::getpid());
  const std::vector<std::string> removed = {".out.txt." + gone + ".1f2e.3.tmp",
                                            ".out.txt." + own + ".0." + "7.tmp"};  // an earlier process with this id
  const std::vector<std::string> kept = {".out.txt." + alive + ".1f2e.3.tmp", ".out.txt." + own + "." + own_salt + ".9.tmp",
                                         ".other.txt." + gone + ".1f2e.3.tmp", ".out.txt.x" + gone + ".1f2e.3.tmp",
                                         "out.txt." + gone + ".1f2e.3.tmp",
                                         ".out.txt.0" + gone + ".1f2e.3.tmp"};  // no save writes an id with a 0 first
  for (const auto& n : removed) Put(n, "left over");
  for (const auto& n : kept) Put(n, "keep");
  ASSERT_EQ(::symlink(Path("out.txt").c_str(), Path(".out.txt." + gone + ".1f2e.4.tmp").c_str()), 0);
  ASSERT_TRUE(qs::rt::WriteFileReplacing(Path("out.txt"), "saved"));
  EXPECT_EQ(Get("out.txt"), "saved");
  for (const auto& n : removed) EXPECT_FALSE(fs::exists(fs::symlink_status(Path(n)))) << n;
  for (const auto& n : kept) EXPECT_EQ(Get(n), "keep") << n;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path(".out.txt." + gone + ".1f2e.4.tmp"))));
}

TEST_F(SafeFileTest, PermissionRule) {
  const mode_t saved_umask = ::umask(027);
  Put("kept.dat", "old");
  ::chmod(Path("kept.dat").c_str(), 0754);
  struct Case {
    const char* name;
    SafeFileMode rule;
    mode_t mode;
    mode_t expected;
  };
  const Case cases[] = {
      {"umask.dat", SafeFileMode::kCreate, 0666, 0640},
      {"private.dat", SafeFileMode::kCreate, 0600, 0600},
      {"exact.dat", SafeFileMode::kExact, 0604, 0604},
      {"kept.dat", SafeFileMode::kKeepTarget, 0600, 0754},
      {"new.dat", SafeFileMode::kKeepTarget, 0666, 0640},  // no target: as kCreate
  };
  for (const Case& c : cases) {
    SafeFileOptions options;
    options.rule = c.rule;
    options.mode = c.mode;
    EXPECT_TRUE(qs::rt::WriteFileReplacing(Path(c.name), "x", options)) << c.name;
    EXPECT_EQ(ModeOf(c.name), c.expected) << c.name;
  }
  // A file that gets its mode at commit is private while it is written.
  SafeFileOptions exact;
  exact.rule = SafeFileMode::kExact;
  exact.mode = 0666;
  auto f = SafeFile::Create(Path("exact.dat"), exact);
  ::umask(saved_umask);
  ASSERT_NE(f, nullptr);
  struct stat st {};
  ASSERT_EQ(::lstat(f->TempPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
