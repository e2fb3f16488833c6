// Putting a built index in place when builds are killed: whether a build
// lives is told by its lock, not its process id; a swap a killed build left
// is finished only into the index it was made for and never over files
// written after it; the next build removes every name a killed build left
// (its safe saves' temporary files too) and only those; files of two builds
// are refused saying so.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "cats_index_fixture.h"
#include "indexes/IndexFileBackup.h"
#include "platform/encodings.h"
#include "platform/safe_file.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using namespace qs::test;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("is"));

const std::vector<std::string> kExts = {".tokens", ".types", ".stats", ".markup"};

class IndexSwapTest : public CatsIndexTest {
 protected:
  // The bytes of the index "<dir>/<name>", file by file ("" for a missing one).
  std::map<std::string, std::vector<uint8_t>> Files(const std::string& name) const {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string& e : kExts)
      files[e] = fs::exists(Path(name + e)) ? FileBytes(Path(name + e)) : std::vector<uint8_t>{};
    return files;
  }
  // Builds an index of one text and moves its files to the names a build of
  // `target` by process `pid` (this one's when 0) gives them: a built index
  // waiting to be put in place. Returns the built ".tokens".
  std::u16string BuiltAs(const std::string& target, const std::string& text, pid_t pid = 0) {
    BuildOneText("built", text);
    std::string base = rt::Utf16ToUtf8(IndexBuildName(Base(target)));
    base.resize(base.size() - 7);
    if (pid != 0) base = base.substr(0, base.rfind('.') + 1) + std::to_string(pid);
    for (const std::string& e : kExts)
      if (fs::exists(Path("built" + e))) fs::rename(Path("built" + e), base + e);
    return U16(base + ".tokens");
  }
  // The name (without folder and extension) of a built ".tokens".
  static std::string StemOf(const std::u16string& built) { return fs::path(rt::Utf16ToUtf8(built)).stem().string(); }
  // Names in the folder with "~index-build" in them.
  std::vector<std::string> BuildNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find("~index-build") != std::string::npos) names.push_back(e.path().filename());
    return names;
  }
};

// A process that waits until it is killed.
pid_t Sleeper() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::pause();
  }
  return pid;
}

void Kill(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A build killed during its swap whose process id another process has
// taken since is gone: a reader does not wait for it and finishes its swap.
// A build that holds its lock (another process, stopped in its swap) is
// alive, whatever its id: its files stay until it is killed.
TEST_F(IndexSwapTest, ABuildLivesWhileItHoldsItsLock) {
  Build();
  const pid_t other = Sleeper();
  const std::u16string built = BuiltAs("cats", "A dog sat. A dog ran far away today. ", other);
  const auto dogs = Files(StemOf(built));
  ASSERT_TRUE(PutIndexFilesInPlace(built, Base("cats"), 6));  // stopped after the first move, as by a kill
  EXPECT_FALSE(IndexSwapUnderWay(Base("cats")));
  auto h = NewHolder();
  EXPECT_TRUE(h->OpenAnIndexAndLoadWords(Base("cats")).first) << rt::Utf16ToUtf8(rt::FailureMessage());
  h.reset();
  EXPECT_EQ(Files("cats"), dogs);
  EXPECT_TRUE(BuildNames().empty());
  Kill(other);

  // Another process builds and stops in its swap, holding its lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  BuildOneText("owls", "An owl flies. ");
  const auto owls = Files("owls");
  const pid_t builder = ::fork();
  if (builder == 0) {
    const IndexBuild build(Base("cats"));
    std::string base = rt::Utf16ToUtf8(build.Name());
    base.resize(base.size() - 7);
    for (const std::string& e : kExts)
      if (fs::exists(Path("owls" + e))) fs::rename(Path("owls" + e), base + e);
    const bool stopped = build.Claimed() && PutIndexFilesInPlace(build.Name(), Base("cats"), 6);
    (void)!::write(ready[1], stopped ? "y" : "n", 1);
    for (;;) ::pause();
  }
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  EXPECT_EQ(said, 'y');
  EXPECT_TRUE(IndexSwapUnderWay(Base("cats")));
  const std::vector<std::string> its_files = BuildNames();
  EXPECT_FALSE(its_files.empty());
  RemoveDeadIndexBuilds(Base("cats"));
  EXPECT_EQ(BuildNames(), its_files);
  Kill(builder);
  EXPECT_FALSE(IndexSwapUnderWay(Base("cats")));
  RemoveDeadIndexBuilds(Base("cats"));
  EXPECT_TRUE(BuildNames().empty());
  EXPECT_EQ(Files("cats"), owls);
  ::close(ready[0]);
  ::close(ready[1]);
}

// Files put in place of the index after a killed build's swap began (here a
// newer index moved in by hand, as another machine sharing the folder might)
// are never replaced by the rest of that swap; what the build left goes.
TEST_F(IndexSwapTest, AKilledSwapIsNeverFinishedOverNewerFiles) {
  Build();
  const std::u16string built = BuiltAs("cats", "A dog sat. A dog ran far away today. ");
  ASSERT_TRUE(PutIndexFilesInPlace(built, Base("cats"), 6));
  BuildOneText("owls", "An owl flies over the wide wet field. ");
  const auto owls = Files("owls");
  for (const std::string& e : kExts) {
    if (fs::exists(Path("owls" + e)))
      fs::rename(Path("owls" + e), Path("cats" + e));
    else
      fs::remove(Path("cats" + e));
  }
  RemoveDeadIndexBuilds(Base("cats"));
  EXPECT_EQ(Files("cats"), owls);
  EXPECT_TRUE(BuildNames().empty());
  auto h = NewHolder();
  EXPECT_TRUE(h->OpenAnIndexAndLoadWords(Base("cats")).first) << rt::Utf16ToUtf8(rt::FailureMessage());
}

// Two index names of 208 bytes that share their first 200 and the hash of
// the build names: the killed rebuild of one is never put in place as the
// other (whose tidying leaves it alone); the next open of its own finishes it.
TEST_F(IndexSwapTest, ASwapGoesOnlyIntoTheIndexItWasMadeFor) {
  // Found by a search: 200 "n" and these ends have one FNV-1a hash.
  const std::string a = std::string(200, 'n') + "rkzleaaa", b = std::string(200, 'n') + "babaabaa";
  ASSERT_EQ(IndexBuildName(Base(a)), IndexBuildName(Base(b)));
  BuildOneText(a, "The cat sat. ");
  const auto a_files = Files(a);
  const std::u16string built = BuiltAs(b, "A dog sat. A dog ran far away today. ");
  const auto b_built = Files(StemOf(built));
  ASSERT_TRUE(PutIndexFilesInPlace(built, Base(b), 2));  // the marker and the first move
  auto h = NewHolder();
  EXPECT_TRUE(h->OpenAnIndexAndLoadWords(Base(a)).first) << rt::Utf16ToUtf8(rt::FailureMessage());
  h.reset();
  RemoveDeadIndexBuilds(Base(a));
  EXPECT_EQ(Files(a), a_files);
  EXPECT_FALSE(BuildNames().empty());
  h = NewHolder();
  EXPECT_TRUE(h->OpenAnIndexAndLoadWords(Base(b)).first) << rt::Utf16ToUtf8(rt::FailureMessage());
  EXPECT_EQ(Files(b), b_built);
  EXPECT_TRUE(BuildNames().empty());
}

// A build killed while it saved its statistics leaves the safe save's
// temporary file beside its own names; the next build of the index removes
// them all, for a short name and for one whose temporary names keep only its
// start, and nothing that is not that build's.
TEST_F(IndexSwapTest, TheNextBuildRemovesEveryNameAKilledBuildLeft) {
  for (const std::string& stem : {std::string("ix"), std::string(120, 'L')}) {
    SCOPED_TRACE(stem.size());
    std::string base = rt::Utf16ToUtf8(IndexBuildName(Base(stem)));
    base.resize(base.size() - 7);
    const pid_t killed = ::fork();
    if (killed == 0) {
      const std::string own = base.substr(0, base.rfind('.') + 1) + std::to_string(::getpid());
      std::ofstream(own + ".tokens") << "t";
      std::ofstream(own + ".types") << "t";
      std::unique_ptr<rt::SafeFile> stats = rt::SafeFile::Create(own + ".stats");
      ::_exit(stats && stats->Write("half") ? 0 : 1);  // killed before its rename: nothing tidies
    }
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(std::distance(fs::directory_iterator(dir), {}), 3);
    // Names like them that no build of this index by that process makes:
    // another target's of that process, and (where the temporary names keep
    // only the start) one of a process that lives.
    const std::string k = std::to_string(killed);
    const std::string built_stats = fs::path(base).filename().string() + ".stats";
    std::vector<std::string> users = {".dogs.stats." + k + ".1f.0.tmp"};
    if (stem == "ix") {
      const std::string other =
          built_stats.substr(0, built_stats.rfind('.', built_stats.size() - 7) + 1) + "999999998.stats";
      users.push_back(rt::SafeFileTempNamePrefix(other) + "." + k + ".1f.0.tmp");
      users.push_back(rt::SafeFileTempNamePrefix(stem + ".lst") + "." + k + ".1f.0.tmp");
    } else {
      users.push_back(rt::SafeFileTempNamePrefix(built_stats) + "." + std::to_string(::getpid()) + ".1f.0.tmp");
    }
    for (const std::string& u : users) std::ofstream(Path(u)) << "x";
    RemoveDeadIndexBuilds(Base(stem));
    std::vector<std::string> now;
    for (const auto& e : fs::directory_iterator(dir)) now.push_back(e.path().filename());
    std::sort(now.begin(), now.end());
    std::sort(users.begin(), users.end());
    EXPECT_EQ(now, users);
    for (const std::string& u : users) fs::remove(Path(u));
  }
}

// Files of two builds whose counts agree are refused saying that their
// build identities differ.
TEST_F(IndexSwapTest, FilesOfTwoBuildsAreRefusedForTheirIdentities) {
  BuildOneText("again", "The cat sat. The cat ran. ");
  BuildOneText("cats", "The cat sat. The cat ran. ");
  fs::copy_file(Path("again.types"), Path("cats.types"), fs::copy_options::overwrite_existing);
  auto h = NewHolder();
  EXPECT_FALSE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
  const std::string said = rt::Utf16ToUtf8(rt::FailureMessage());
  EXPECT_NE(said.find("identities of different builds"), std::string::npos) << said;
  EXPECT_EQ(said.find("counts"), std::string::npos) << said;
}

}  // namespace
}  // namespace qs
