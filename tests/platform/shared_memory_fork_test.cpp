// Named shared memory and forks: a forked child that closes the block (or
// ends) never removes it while its parent maps it, nor the parent while the
// child does; the last of them to close removes it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>

#include "platform/shared_memory.h"
#include "tests/support/unique_block.h"

namespace qs::rt {
namespace {

const std::string kName = "qs_fork_test";

bool ObjectExists() {
  const int fd = ::shm_open(SharedMemoryName(kName).c_str(), O_RDONLY, 0);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// What another process opening the block now finds: 1 opened with the
// parent's byte, 2 a new block, 0 a failure.
int AnotherOpener(uint8_t expected) {
  SharedMemory other;
  const SharedMemory::Outcome o = other.Open(kName, 4096);
  if (o == SharedMemory::Outcome::kOpened && other.Data()[0] == expected) return 1;
  return o == SharedMemory::Outcome::kCreated ? 2 : 0;
}

int ExitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SharedMemoryForkTest : public ::testing::Test {
 protected:
  void SetUp() override { test::UseUniqueSettingsBlock("fork"); }
  void TearDown() override { ::shm_unlink(SharedMemoryName(kName).c_str()); }
};

// The child closes its copy (as a child that ends through the library's
// unload or maps the block again does): the parent's block stays, shared.
TEST_F(SharedMemoryForkTest, AChildsCloseLeavesTheParentsBlock) {
  SharedMemory parent;
  ASSERT_EQ(parent.Open(kName, 4096), SharedMemory::Outcome::kCreated);
  parent.Data()[0] = 42;
  const pid_t child = ::fork();
  if (child == 0) {
    parent.Close();
    SharedMemory again;  // mapping again finds the parent's block
    const int found = again.Open(kName, 4096) == SharedMemory::Outcome::kOpened && again.Data()[0] == 42 ? 0 : 3;
    again.Close();
    ::_exit(found);
  }
  EXPECT_EQ(ExitCode(child), 0);
  EXPECT_TRUE(ObjectExists());
  EXPECT_EQ(AnotherOpener(42), 1);
  // The parent, the last to map it, removes it.
  parent.Close();
  EXPECT_FALSE(ObjectExists());
}

// The parent closes first while its child maps the block: the block stays
// for the child, which removes it at its own close.
TEST_F(SharedMemoryForkTest, AParentsCloseLeavesTheChildsBlock) {
  SharedMemory parent;
  ASSERT_EQ(parent.Open(kName, 4096), SharedMemory::Outcome::kCreated);
  parent.Data()[0] = 7;
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    char c;
    if (::read(go[0], &c, 1) != 1) ::_exit(4);
    const bool kept = ObjectExists() && AnotherOpener(7) == 1;
    parent.Close();  // the child's own copy, now the last
    const char said = kept && !ObjectExists() ? 'y' : 'n';
    (void)!::write(done[1], &said, 1);
    ::_exit(0);
  }
  parent.Close();
  (void)!::write(go[1], "g", 1);
  char said = 0;
  EXPECT_EQ(::read(done[0], &said, 1), 1);
  EXPECT_EQ(said, 'y');
  EXPECT_EQ(ExitCode(child), 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
}  // namespace qs::rt
