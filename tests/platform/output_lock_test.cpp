// The lock on a result's name: one holder at a time (also two in one
// process), the lock file goes with the holder, and a killed holder's lock
// is free again.
#include "platform/output_lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using qs::rt::OutputLock;

namespace {

class OutputLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qs_lock_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(OutputLockTest, OneHolderAtATimeAndTheFileGoesWithIt) {
  const std::string base = dir_ + "/same";
  EXPECT_EQ(qs::rt::OutputLockPath(base), dir_ + "/.same.lock");
  bool busy = true;
  std::string why;
  auto first = OutputLock::TryTake(base, &busy, &why);
  ASSERT_TRUE(first) << why;
  EXPECT_FALSE(busy);
  EXPECT_TRUE(fs::exists(dir_ + "/.same.lock"));
  EXPECT_FALSE(OutputLock::TryTake(base, &busy, &why));
  EXPECT_TRUE(busy);
  EXPECT_TRUE(OutputLock::TryTake(dir_ + "/other", &busy, &why));  // another name is free
  first.reset();
  EXPECT_FALSE(fs::exists(dir_ + "/.same.lock"));
  EXPECT_TRUE(OutputLock::TryTake(base, &busy, &why));
}

TEST_F(OutputLockTest, AKilledHoldersLockIsFreeAndAFolderThatIsNotThereIsSaid) {
  const std::string base = dir_ + "/same";
  int taken[2];
  ASSERT_EQ(::pipe(taken), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    bool busy = false;
    std::string why;
    auto lock = OutputLock::TryTake(base, &busy, &why);
    const char held = lock ? 1 : 0;
    if (::write(taken[1], &held, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(taken[1]);
  // The child holds it (its file stays after the kill).
  char held = 0;
  ASSERT_EQ(::read(taken[0], &held, 1), 1);
  ::close(taken[0]);
  ASSERT_EQ(held, 1);
  bool busy = false;
  std::string why;
  EXPECT_FALSE(OutputLock::TryTake(base, &busy, &why));
  EXPECT_TRUE(busy);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(OutputLock::TryTake(base, &busy, &why));
  EXPECT_FALSE(OutputLock::TryTake(dir_ + "/missing/x", &busy, &why));
  EXPECT_FALSE(busy);
  EXPECT_FALSE(why.empty());
}

// A name as long as a file name may be has a lock of its own: names that
// share their first 200 bytes never share one, and every lock file's name
// fits the system's limit of 255 bytes.
TEST_F(OutputLockTest, LongNamesSharingTheirStartHaveLocksOfTheirOwn) {
  const std::string start(200, 'n');
  for (const size_t length : {240u, 251u}) {
    const std::string a = dir_ + "/" + start + std::string(length - 200, 'a');
    const std::string b = dir_ + "/" + start + std::string(length - 200, 'b');
    const std::string lock_a = qs::rt::OutputLockPath(a);
    EXPECT_NE(lock_a, qs::rt::OutputLockPath(b)) << length;
    EXPECT_LE(fs::path(lock_a).filename().string().size(), 255u);
    bool busy = false;
    std::string why;
    auto first = OutputLock::TryTake(a, &busy, &why);
    ASSERT_TRUE(first) << why;
    EXPECT_TRUE(OutputLock::TryTake(b, &busy, &why)) << why;
  }
  // A name that fits keeps its whole name; a longer one is named as the
  // command names it too (FNV-1a 64 of the whole name, worked out by hand).
  EXPECT_EQ(qs::rt::OutputLockPath(dir_ + "/" + std::string(249, 'x')), dir_ + "/." + std::string(249, 'x') + ".lock");
  EXPECT_EQ(qs::rt::OutputLockPath(dir_ + "/" + std::string(250, 'n')),
            dir_ + "/." + std::string(200, 'n') + "~0cc2566b9cafe80d.lock");
}

// The system's lock files are empty: a user's file of that name that holds
// something is refused, named, and left as it is.
TEST_F(OutputLockTest, AFileThatIsNotEmptyIsNoLock) {
  const std::string base = dir_ + "/mine";
  { std::ofstream(dir_ + "/.mine.lock") << "notes"; }
  bool busy = true;
  std::string why;
  EXPECT_FALSE(OutputLock::TryTake(base, &busy, &why));
  EXPECT_FALSE(busy);
  EXPECT_NE(why.find(dir_ + "/.mine.lock"), std::string::npos) << why;
  EXPECT_NE(why.find("not empty"), std::string::npos) << why;
  std::ifstream in(dir_ + "/.mine.lock");
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "notes");
}

// A lock file a killed run left must not bar another user: it is readable
// by all whatever the umask, and one that can only be read still locks.
TEST_F(OutputLockTest, ALeftLockFileIsReadableByAllAndReadingIsEnoughToLock) {
  const std::string base = dir_ + "/shared";
  const mode_t old_mask = ::umask(077);
  bool busy = false;
  std::string why;
  auto first = OutputLock::TryTake(base, &busy, &why);
  ::umask(old_mask);
  ASSERT_TRUE(first) << why;
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/.shared.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  first.reset();
  // Left as a killed run of another user leaves it: read-only to us.
  { std::ofstream(dir_ + "/.shared.lock"); }
  fs::permissions(dir_ + "/.shared.lock", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto second = OutputLock::TryTake(base, &busy, &why);
  EXPECT_TRUE(second) << why;
  EXPECT_FALSE(OutputLock::TryTake(base, &busy, &why));
  EXPECT_TRUE(busy);
}

}  // namespace
