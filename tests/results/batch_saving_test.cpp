// Batch saving into numbered group folders and zipping into archives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "results/BatchProcedures.h"
#include "results/BatchSaving.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Runs during static initialization, so the environment is registered before the tests start.
// GoogleTest owns the object from then on, and it must not be deleted here.
const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("bs"));

class Holder : public TTextoriumholder {
 public:
  Holder() : TTextoriumholder(nullptr, nullptr, nullptr, settings::TTextsett_rec32{}, false, false, nullptr, nullptr) {}
};

std::u16string U(const fs::path& p) { return rt::Utf8ToUtf16(p.string()); }

// Sorted because a directory iterator gives no fixed order. Subfolders are listed by name but not
// entered, so a leftover group folder shows up in a comparison. A missing folder throws.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Process id and test name make up the folder name, so tests run in parallel do not share files.
// The batch record is shared by the whole process: installing the defaults clears the root folder,
// so the root must be set after that. Handlers set by a test capture its locals by reference, and
// releasing the record at the end keeps them from outliving the test.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("qs_batch_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    InstallBatchDefaults();
    BatchProcedures().BatchRootFolder = U(root);
    rt::SetCurrentTool(0);
  }
  void TearDown() override {
    ReleaseBatchProcedures();
    fs::remove_all(root);
  }
  fs::path root;
};

// Group folders start at a total of 512 texts, and not in mode 2. The leading number is the text's
// number divided by 512, rounded down: 511 gives 0 and 512 gives 1. Only the last extension is
// replaced, and both kinds of slash end a folder.
TEST(BatchNames, GroupsAndNames) {
  EXPECT_TRUE(BatchUsesExtraFolders(512, 1));
  EXPECT_TRUE(BatchUsesExtraFolders(600, 0));
  EXPECT_FALSE(BatchUsesExtraFolders(511, 1));
  EXPECT_FALSE(BatchUsesExtraFolders(5000, 2));
  EXPECT_EQ(BatchGroupFolderName(511), u"0gFg7guj");
  EXPECT_EQ(BatchGroupFolderName(512), u"1gFg7guj");
  EXPECT_EQ(BareNameWithExtension(u"C:\\texts\\a.b.txt", u".lst"), u"a.b.lst");
  EXPECT_EQ(BareNameWithExtension(u"/t/readme", u".lst"), u"readme.lst");
  EXPECT_EQ(JoinPath(u"/a/", u"b"), u"/a/b");
  EXPECT_EQ(JoinPath(u"/a", u"b"), u"/a/b");
}

// The folder follows from the text's number, not from how many were saved: three texts are enough
// to fill two folders.
TEST_F(BatchTest, LargeBatchesSpreadOverGroupFolders) {
  BatchProcedures().mode = 1;
  std::vector<int32_t> progressed;
  BatchProcedures().OnProgressing = [&](int32_t n) { progressed.push_back(n); };
  Holder h;
  ASSERT_TRUE(h.BatchSaveToTempDir(u"/texts/one.txt", 1, 512, 0));
  ASSERT_TRUE(h.BatchSaveToTempDir(u"/texts/two.txt", 511, 512, 0));
  ASSERT_TRUE(h.BatchSaveToTempDir(u"/texts/last.txt", 512, 512, 0));
  EXPECT_EQ(Names(root / "0gFg7guj"), (std::vector<std::string>{"one.lst", "two.lst"}));
  EXPECT_EQ(Names(root / "1gFg7guj"), (std::vector<std::string>{"last.lst"}));
  EXPECT_EQ(BatchProcedures().ExtraFoldersUsed, 2);
  EXPECT_EQ(BatchProcedures().BatchTempFileNames.size(), 3u);
  EXPECT_EQ(h.OneBatchFname, U(root / "1gFg7guj" / "last.lst"));
  EXPECT_EQ(progressed, (std::vector<int32_t>{1, 511, 512}));
}

// A total of 1000 would call for group folders in mode 1. Here both results land in the root,
// where the second "same.lst" must take a new name instead of overwriting the first.
TEST_F(BatchTest, ModeTwoNeverUsesGroupFoldersAndNamesStayUnique) {
  BatchProcedures().mode = 2;
  BatchProcedures().Preserve_FileDates = true;
  Holder h;
  ASSERT_TRUE(h.BatchSaveToTempDir(u"/a/same.txt", 600, 1000, 36526.0));  // 2000-01-01
  ASSERT_TRUE(h.BatchSaveToTempDir(u"/b/same.txt", 601, 1000, 36526.0));
  EXPECT_EQ(Names(root), (std::vector<std::string>{"same.lst", "same_2.lst"}));
  const auto when = fs::last_write_time(root / "same.lst");
  // The epoch of the file clock depends on the library, so the time is converted to the system
  // clock before seconds are counted.
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::file_clock::to_sys(when).time_since_epoch()).count();
  // The date counts days, with 1970-01-01 as day 25569: (36526 - 25569) * 86400 = 946684800, taken
  // as UTC.
  EXPECT_EQ(secs, 946684800);
}

TEST_F(BatchTest, OneArchiveTakesTheResults) {
  BatchProcedures().mode = 2;
  Holder h;
  ASSERT_TRUE(h.BatchSaveToTempDir(u"a.txt", 1, 2, 0));
  ASSERT_TRUE(h.BatchSaveToTempDir(u"b.txt", 2, 2, 0));
  std::ofstream(root / "notes.txt") << "stays";
  ASSERT_TRUE(h.BatchZipFromTempDir(u".lst", u"results.zip", 2));
  EXPECT_EQ(h.ZipsAdded(), 2);
  EXPECT_EQ(h.last_batch_zip_Fullname, U(root / "results.zip"));
  // In mode 2 the zipped results are gone although this test never asks for deletion; a file with
  // another extension is neither packed nor removed.
  EXPECT_EQ(Names(root), (std::vector<std::string>{"notes.txt", "results.zip"}));
  rt::ZipArchive z;
  ASSERT_TRUE(z.Open(U(root / "results.zip")));
  EXPECT_EQ(z.SortedShortNames(), (std::vector<std::u16string>{u"a.lst", u"b.lst"}));
  EXPECT_EQ(z.Comment(), "Quillo Batch file .lst");
}

// The question whether to replace it is answered "no", and the user is
// told so by a warning.
TEST_F(BatchTest, AnExistingArchiveIsLeftAlone) {
  std::ofstream(root / "results.zip") << "old archive";
  std::ofstream(root / "x.lst") << "result";
  Holder h;
  rt::ForgetWarnings();
  // A refused replacement still returns true, so only the count of added entries tells that
  // nothing was packed.
  EXPECT_TRUE(h.BatchZipFromTempDir(u".lst", u"results.zip", 1));
  EXPECT_EQ(rt::Warnings(),
            (std::vector<std::u16string>{u"replace the archive " + U(root / "results.zip") + u"? (answered: no)"}));
  rt::ForgetWarnings();
  EXPECT_EQ(h.ZipsAdded(), 0);
  std::ifstream f(root / "results.zip");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "old archive");
  EXPECT_TRUE(fs::exists(root / "x.lst"));
}

// Texts 3 and 700 fall into groups 0 and 1 (700 / 512 = 1). With a total of 70000 each group gets
// its own archive, named by adding the group number after the full name, as in "big.zip1".
TEST_F(BatchTest, GroupsGetArchivesOfTheirOwnAboveTheLimit) {
  BatchProcedures().mode = 1;
  BatchProcedures().BatchRootCopyTo = U(root / "copies");
  BatchProcedures().Delete_Results_After_Zipping = true;
  Holder h;
  ASSERT_TRUE(h.BatchSaveToTempDir(u"a.txt", 3, 70000, 0));
  ASSERT_TRUE(h.BatchSaveToTempDir(u"b.txt", 700, 70000, 0));
  std::vector<bool> last_flags;
  // Set only after the saves, since it matters to zipping alone. The last flag must be true for
  // the final group and no earlier one.
  BatchProcedures().OnZippingASection = [&](int32_t, int32_t, bool multiple, bool last) {
    EXPECT_TRUE(multiple);
    last_flags.push_back(last);
  };
  ASSERT_TRUE(h.BatchZipFromTempDir(u".lst", u"big.zip", 70000));
  EXPECT_EQ(last_flags, (std::vector<bool>{false, true}));
  // The exact listing also proves that the emptied group folders are removed and that no "copies"
  // folder is made.
  EXPECT_EQ(Names(root), (std::vector<std::string>{"big.zip0", "big.zip1"}));
  rt::ZipArchive z0, z1;
  ASSERT_TRUE(z0.Open(U(root / "big.zip0")));
  ASSERT_TRUE(z1.Open(U(root / "big.zip1")));
  EXPECT_EQ(z0.SortedShortNames(), std::vector<std::u16string>{u"a.lst"});
  EXPECT_EQ(z1.SortedShortNames(), std::vector<std::u16string>{u"b.lst"});
  EXPECT_EQ(h.ZipsAdded(), 2);
}

// A total of 600 is enough for group folders (599 / 512 = 1) but not for separate archives, so
// both groups go into one, under bare names without their folders.
TEST_F(BatchTest, GroupsShareOneArchiveBelowTheLimit) {
  BatchProcedures().mode = 1;
  Holder h;
  ASSERT_TRUE(h.BatchSaveToTempDir(u"a.txt", 3, 600, 0));
  ASSERT_TRUE(h.BatchSaveToTempDir(u"b.txt", 599, 600, 0));
  ASSERT_TRUE(h.BatchZipFromTempDir(u".lst", u"all.zip", 600));
  rt::ZipArchive z;
  ASSERT_TRUE(z.Open(U(root / "all.zip")));
  EXPECT_EQ(z.SortedShortNames(), (std::vector<std::u16string>{u"a.lst", u"b.lst"}));
  // Results stay in their group folders unless deleting was asked for.
  EXPECT_TRUE(fs::exists(root / "1gFg7guj" / "b.lst"));
}

}  // namespace
}  // namespace qs
