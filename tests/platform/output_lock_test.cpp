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
  const pid_t child = ::fork();
  if (child == 0) {
    bool busy = false;
    std::string why;
    auto lock = OutputLock::TryTake(base, &busy, &why);
    ::pause();
    ::_exit(0);
  }
  // The child holds it (its file stays after the kill).
  for (int i = 0; i < 200 && !fs::exists(dir_ + "/.same.lock"); ++i) ::usleep(5000);
  ::usleep(20000);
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
