// The lock on a result's name: one holder at a time (also two in one
// process), the lock file goes with the holder, and a killed holder's lock
// is free again.
#include "platform/output_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace
