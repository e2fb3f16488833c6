// The settings block's mapping: creation, sharing with a separately started
// process, a fresh block after the last close, and the bounds of the streamed
// reads and writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/shared_memory.h"
#include "setstore7.h"
#include "settings/SetstoreLog.h"
#include "settings/SetstoreShared.h"
#include "tests/support/unique_block.h"

namespace {

using qs::settings::BlockBytes;
using qs::settings::SharedSettings;
using qs::settings::TFixedMap;

const std::string kBlockName = "setstore_compartilhar7.0.0.100fixed";
constexpr int32_t kSingleValues = 96628;  // first of the single 32-bit values

// The child side talks through these descriptors, named in the environment.
constexpr char kChildEnv[] = "QS_BLOCK_CHILD_SUFFIX";
constexpr char kChildInEnv[] = "QS_BLOCK_CHILD_IN";
constexpr char kChildOutEnv[] = "QS_BLOCK_CHILD_OUT";

class SharedBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { qs::test::UseUniqueSettingsBlock(); }
  void TearDown() override { qs::settings::CloseSetstoreSharing(); }

  static std::string ObjectName() { return qs::rt::SharedMemoryName(kBlockName); }
  static bool ObjectExists() {
    int fd = ::shm_open(ObjectName().c_str(), O_RDONLY, 0);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }
};

// ---- a separately started process -------------------------------------------

// Reads one line (without the line feed), waiting at most timeout.
bool ReadLine(int fd, std::string& line, std::chrono::milliseconds timeout) {
  line.clear();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    if (::read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    line += c;
  }
}

void WriteLine(int fd, const std::string& line) {
  std::string text = line + "\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// A copy of this test program running only SharedBlockChild.MapsReportsAndWaits
// on the parent's block, fed and read through two pipes.
class ChildProcess {
 public:
  bool Start() {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return false;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      ::setenv(kChildEnv, std::getenv("SETSTORE_SHM_SUFFIX"), 1);
      ::setenv(kChildInEnv, std::to_string(down[0]).c_str(), 1);
      ::setenv(kChildOutEnv, std::to_string(up[1]).c_str(), 1);
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, STDOUT_FILENO);
      ::execl("/proc/self/exe", "test_settings", "--gtest_filter=SharedBlockChild.MapsReportsAndWaits",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_child_ = down[1];
    from_child_ = up[0];
    return true;
  }
  // "size value" from the child once it has mapped the block.
  bool Report(int32_t& size, int32_t& value) {
    std::string line;
    if (!ReadLine(from_child_, line, std::chrono::seconds(20))) return false;
    return std::sscanf(line.c_str(), "%d %d", &size, &value) == 2;
  }
  // Lets the child close the block and end; true when it ended well.
  bool Finish() {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (from_child_ >= 0) ::close(from_child_);
    from_child_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ~ChildProcess() { Finish(); }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

// Runs only inside a child started by ChildProcess: maps the parent's block,
// reports its map size and the value at offset 96628, writes 0x13572468 at
// offset 96632 and keeps the block mapped until the parent closes the pipe.
TEST(SharedBlockChild, MapsReportsAndWaits) {
  const char* suffix = std::getenv(kChildEnv);
  if (!suffix) GTEST_SKIP() << "runs only as the child of a shared block test";
  ::setenv("SETSTORE_SHM_SUFFIX", suffix, 1);  // the parent's own block
  const int in = std::atoi(std::getenv(kChildInEnv));
  const int out = std::atoi(std::getenv(kChildOutEnv));

  SetupSetstoreSharing();
  ASSERT_NE(SharedSettings, nullptr);
  ASSERT_NE(BlockBytes(), nullptr);
  TFixedMap& map = *SharedSettings->fixedmap;
  EXPECT_FALSE(map.Created());
  map.WriteIntegerAt(kSingleValues + 4, 0x13572468);
  WriteLine(out, std::to_string(map.MapSize()) + " " + std::to_string(map.ReadIntegerAt(kSingleValues)));
  std::string ignored;
  ReadLine(in, ignored, std::chrono::seconds(20));  // ends at the parent's close
  qs::settings::CloseSetstoreSharing();
}

// ---- the tests --------------------------------------------------------------

TEST_F(SharedBlockTest, NewProcessCreatesAZeroedBlockWithTheSizeWord) {
  ASSERT_FALSE(ObjectExists());
  SetupSetstoreSharing();
  ASSERT_NE(BlockBytes(), nullptr);
  EXPECT_TRUE(SharedSettings->fixedmap->Created());
  EXPECT_EQ(SharedSettings->fixedmap->MapSize(), 96784);
  EXPECT_EQ(SharedSettings->fixedmap->MappedLength(), 96788u);

  int fd = ::shm_open(ObjectName().c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 96788);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  void* p = ::mmap(nullptr, 96788, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(p, MAP_FAILED);
  const auto* bytes = static_cast<const uint8_t*>(p);
  EXPECT_EQ(bytes[0], 0x10);
  EXPECT_EQ(bytes[1], 0x7A);
  EXPECT_EQ(bytes[2], 0x01);
  EXPECT_EQ(bytes[3], 0x00);
  size_t non_zero = 0;
  for (size_t i = 4; i < 96788; ++i) non_zero += bytes[i] != 0;
  EXPECT_EQ(non_zero, 0u);
  ::munmap(p, 96788);
}

TEST_F(SharedBlockTest, ObjectNameCarriesMappingNameUserAndSafeSuffix) {
  ::setenv("SETSTORE_SHM_SUFFIX", "t1/../x y", 1);
  EXPECT_EQ(qs::rt::SharedMemoryName(kBlockName),
            "/" + kBlockName + "." + std::to_string(::getuid()) + "t1..xy");
}

TEST_F(SharedBlockTest, SecondProcessSharesTheBlockAndKeepsItAlive) {
  SetupSetstoreSharing();
  ASSERT_NE(BlockBytes(), nullptr);
  SharedSettings->fixedmap->WriteIntegerAt(kSingleValues, 0x0BADF00D);

  ChildProcess child;
  ASSERT_TRUE(child.Start());
  int32_t size = 0, value = 0;
  ASSERT_TRUE(child.Report(size, value));
  EXPECT_EQ(size, 96784);
  EXPECT_EQ(value, 0x0BADF00D);
  EXPECT_EQ(SharedSettings->fixedmap->ReadIntegerAt(kSingleValues + 4), 0x13572468);

  // Mapping again while the child maps the block keeps its contents.
  SetupSetstoreSharing();
  ASSERT_NE(BlockBytes(), nullptr);
  EXPECT_FALSE(SharedSettings->fixedmap->Created());
  EXPECT_EQ(SharedSettings->fixedmap->ReadIntegerAt(kSingleValues), 0x0BADF00D);
  EXPECT_EQ(SharedSettings->fixedmap->ReadIntegerAt(kSingleValues + 4), 0x13572468);
  EXPECT_TRUE(child.Finish());

  // Now this process alone maps it: mapping again gives a fresh block.
  SetupSetstoreSharing();
  ASSERT_NE(BlockBytes(), nullptr);
  EXPECT_TRUE(SharedSettings->fixedmap->Created());
  EXPECT_EQ(SharedSettings->fixedmap->ReadIntegerAt(kSingleValues), 0);
  EXPECT_EQ(SharedSettings->fixedmap->ReadIntegerAt(0), 96784);
}

// A forked child that maps the block again and ends leaves its parent's
// block shared: a value the child wrote is there for the next process.
TEST_F(SharedBlockTest, AForkedChildThatMapsAgainAndEndsLeavesTheBlock) {
  SetupSetstoreSharing();
  ASSERT_NE(BlockBytes(), nullptr);
  SharedSettings->fixedmap->WriteIntegerAt(kSingleValues, 0x600DF00D);
  const pid_t child = ::fork();
  if (child == 0) {
    SetupSetstoreSharing();  // the parent maps it: the block is kept
    const bool kept = BlockBytes() != nullptr && !SharedSettings->fixedmap->Created() &&
                      SharedSettings->fixedmap->ReadIntegerAt(kSingleValues) == 0x600DF00D;
    SharedSettings->fixedmap->WriteIntegerAt(kSingleValues + 4, 0x13572468);
    std::exit(kept ? 0 : 3);  // the library's unload closes the child's view
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(ObjectExists());
  TFixedMap next("7.0.0.100fixed", 96784);  // as another process would
  EXPECT_FALSE(next.Created());
  EXPECT_EQ(next.ReadIntegerAt(kSingleValues), 0x600DF00D);
  EXPECT_EQ(next.ReadIntegerAt(kSingleValues + 4), 0x13572468);
}

TEST_F(SharedBlockTest, LastCloseRemovesTheBlockAndTheNextOneIsFresh) {
  SetupSetstoreSharing();
  ASSERT_NE(BlockBytes(), nullptr);
  SharedSettings->fixedmap->WriteIntegerAt(kSingleValues, 7);
  SharedSettings->fixedmap->WriteIntegerAt(0, 0x00FF00FF);

  SetupSetstoreSharing();  // alone: a new block
  ASSERT_NE(BlockBytes(), nullptr);
  EXPECT_EQ(SharedSettings->fixedmap->ReadIntegerAt(kSingleValues), 0);
  EXPECT_EQ(SharedSettings->fixedmap->ReadIntegerAt(0), 96784);

  qs::settings::CloseSetstoreSharing();
  EXPECT_FALSE(ObjectExists());
  EXPECT_EQ(BlockBytes(), nullptr);
}

TEST_F(SharedBlockTest, OpenerRecordsTheWordAtOffsetZeroAsItsMapSize) {
  TFixedMap first("7.0.0.100fixed", 96784);
  ASSERT_NE(first.Base(), nullptr);
  ASSERT_TRUE(first.Created());
  first.WriteIntegerAt(0, 0x00C08040);  // a colour written by the defaults

  TFixedMap second("7.0.0.100fixed", 96784);  // a second holder, as another process
  ASSERT_NE(second.Base(), nullptr);
  EXPECT_FALSE(second.Created());
  EXPECT_EQ(second.MapSize(), 0x00C08040);
  second.WriteIntegerAt(96000, 99);
  EXPECT_EQ(first.ReadIntegerAt(96000), 99);
}

// The recorded size of an opener comes from a colour field; copies must still
// stay inside the real mapping of 96,788 bytes.
TEST_F(SharedBlockTest, StreamedCopiesStayInsideTheRealMapping) {
  TFixedMap first("7.0.0.100fixed", 96784);
  ASSERT_NE(first.Base(), nullptr);
  first.WriteIntegerAt(0, 0x7FFFFFF0);
  TFixedMap map("7.0.0.100fixed", 96784);
  ASSERT_EQ(map.MapSize(), 0x7FFFFFF0);
  map.WriteIntegerAt(96780, 0x04030201);

  std::vector<uint8_t> buffer(200, 0xEE);
  struct ReadCase {
    int32_t index, count, expected;
  };
  for (const ReadCase& c : std::vector<ReadCase>{{96780, 100, 8},   // only the rest of the view
                                                  {96780, 4, 4},
                                                  {96788, 10, 0},   // at the end
                                                  {-4, 10, 0},      // negative index
                                                  {0, -1, 0},       // negative count
                                                  {100, 0, 0}}) {
    EXPECT_EQ(map.ReadFromMemmap(buffer.data(), c.index, c.count), c.expected) << c.index << " " << c.count;
    EXPECT_EQ(map.Position(), c.index + c.expected);
  }
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));

  // The recorded size also limits reads when it is the smaller one.
  first.WriteIntegerAt(0, 50);
  TFixedMap small("7.0.0.100fixed", 96784);
  EXPECT_EQ(small.ReadFromMemmap(buffer.data(), 40, 100), 10);
  EXPECT_EQ(small.ReadFromMemmap(buffer.data(), 50, 1), 0);

  const std::vector<uint8_t> data(16, 0xAB);
  EXPECT_FALSE(map.WriteToMemmap(data.data(), 96780, 16));  // would pass the end
  EXPECT_FALSE(map.WriteToMemmap(data.data(), -1, 4));
  EXPECT_FALSE(map.WriteToMemmap(data.data(), 0, -1));
  EXPECT_EQ(map.ReadIntegerAt(96780), 0x04030201);
  EXPECT_TRUE(map.WriteToMemmap(data.data(), 96772, 16));  // ends exactly at the end
  EXPECT_EQ(map.Position(), 96788);
  EXPECT_EQ(static_cast<uint32_t>(first.ReadIntegerAt(96784)), 0xABABABABu);

  EXPECT_TRUE(map.CommitPage(map.AddressAt(100), 100));
  EXPECT_FALSE(map.CommitPage(map.Base(), -1));
  EXPECT_FALSE(map.CommitPage(map.Base(), 96788));  // inside the recorded size, past the view
  EXPECT_FALSE(small.CommitPage(small.Base(), 50));  // at the recorded size
  EXPECT_EQ(map.AddressAt(96788), nullptr);
  EXPECT_EQ(map.ReadIntegerAt(96785), 0);
}

TEST_F(SharedBlockTest, ChecksizeMapsAgainWithTheWantedSize) {
  TFixedMap map("7.0.0.100fixed", 96784);
  map.Checksize(96784);  // unchanged: stays mapped
  EXPECT_TRUE(map.Created());
  map.Checksize(1000);  // alone: a new block of 1,004 bytes
  ASSERT_NE(map.Base(), nullptr);
  EXPECT_EQ(map.MapSize(), 1000);
  EXPECT_EQ(map.MappedLength(), 1004u);
}

TEST_F(SharedBlockTest, ShortBlocksAreRefused) {
  // Another holder made the object far shorter than the block.
  qs::rt::SharedMemory foreign;
  ASSERT_EQ(foreign.Open(kBlockName, 100), qs::rt::SharedMemory::Outcome::kCreated);
  SetupSetstoreSharing();
  ASSERT_NE(SharedSettings, nullptr);
  EXPECT_EQ(BlockBytes(), nullptr);
  qs::settings::CloseSetstoreSharing();
}

// A name held by another user, or open to others, is never used; the process
// goes on with a block of its own holding the defaults, and says so.
TEST_F(SharedBlockTest, RefusedBlockLeavesAPrivateBlockOfDefaults) {
  struct Holder {
    mode_t mode;
    uid_t owner;  // -1: this user
  };
  std::vector<Holder> holders = {{0644, static_cast<uid_t>(-1)}};
  if (::geteuid() == 0) holders.insert(holders.end(), {{0600, 65534}, {0666, 65534}});
  for (const Holder& h : holders) {
    int fd = ::shm_open(ObjectName().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchmod(fd, h.mode), 0);
    if (h.owner != static_cast<uid_t>(-1)) {
      ASSERT_EQ(::fchown(fd, h.owner, static_cast<gid_t>(-1)), 0);
    }
    SetupSetstoreSharing();
    ASSERT_NE(BlockBytes(), nullptr) << std::oct << h.mode;
    EXPECT_TRUE(SharedSettings->fixedmap->Private());
    EXPECT_EQ(GetWordListDispersionDivisions(), 8);  // the defaults
    EXPECT_NE(qs::settings::SetstoreFailure().find(u"not shared"), std::u16string::npos);
    ASSERT_EQ(SetWordListDispersionDivisions(5), 1);  // it keeps working
    EXPECT_EQ(GetWordListDispersionDivisions(), 5);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 0);  // the other's object was not touched
    qs::settings::CloseSetstoreSharing();
    ::close(fd);
    ::shm_unlink(ObjectName().c_str());
  }
}

// A suffix that keeps no character would reach the user's common block: no
// block at all, and a failure text that says why.
TEST_F(SharedBlockTest, SuffixWithoutUsableCharactersIsRefused) {
  for (const char* suffix : {"/", "/ *", " \t*"}) {
    ::setenv("SETSTORE_SHM_SUFFIX", suffix, 1);
    EXPECT_EQ(qs::rt::SharedMemoryName(kBlockName), "") << suffix;
    SetupSetstoreSharing();
    EXPECT_EQ(BlockBytes(), nullptr) << suffix;
    EXPECT_NE(qs::settings::SetstoreFailure().find(u"SETSTORE_SHM_SUFFIX"), std::u16string::npos);
    qs::settings::CloseSetstoreSharing();
  }
  ::setenv("SETSTORE_SHM_SUFFIX", "", 1);  // empty: no suffix asked for
  EXPECT_EQ(qs::rt::SharedMemoryName(kBlockName), "/" + kBlockName + "." + std::to_string(::getuid()));
}

}  // namespace
