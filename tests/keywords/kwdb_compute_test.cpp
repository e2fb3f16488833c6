// The keywords holder's database run over key-word files and archives of
// them, the keyword file of the database kind read back, and the run's
// refusals (no names, too few key words, foreign archive entries).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "keywords/KWDatabase.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/process_state.h"
#include "platform/tool_names.h"
#include "platform/zip_archive.h"
#include "results/ResultFileHeader.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"
#include "tests/support/test_folder.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// A static initialiser makes the registration happen before the tests start, and the constant
// exists just to hold the call's result. GoogleTest takes ownership of the environment object, so
// nothing here may delete it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("kwdbrun"));

// Widens char by char without decoding, so it suits ASCII text such as the names built in these
// tests. A multi-byte UTF-8 character would come out as several code units.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::unique_ptr<T_WholeKeywordsHolder> NewHolder() {
  return std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr,
                                                 nullptr);
}

// Gives each test a fresh folder and thresholds low enough for tiny inputs: a word needs two texts
// to become a row, and a file needs two key words to count as a text.
class KwdbComputeTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    rt::SetCurrentTool(2);
    settings::TKeyWord_Database_settings s{};
    // The current record is read first, so fields that are not assigned below keep their values
    // when the whole record is written back.
    GetKeywordsDatabaseSettings(&s);
    s.min_database_freq = 2;
    s.min_kws_per_text = 2;
    s.association_statistic = 2;
    s.max_associates = 200;
    SetKeywordsDatabaseSettings(&s);
    dir = qs::test::FreshTestFolder("kwdb_");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::u16string Path(const std::string& name) const { return U16((dir / name).string()); }

  // A key-word file of one text.
  std::u16string KeyWordFile(const std::string& name, const std::vector<std::pair<std::u16string, int32_t>>& words) {
    // The holder lives just for this call, so a caller gets nothing but the path and the database
    // run has to read the list back from disk.
    auto h = NewHolder();
    TKeyWordList& l = *h->KWs();
    for (const auto& [w, f] : words) {
      TKeyword_entry_rec d{};
      d.frequency = f;
      d.keyness = 10;
      l.Add(std::make_unique<TKeyWordEntry>(&l, d, h->NewWordFromString(w), nullptr, nullptr));
    }
    TOne_text_stats_rec r;
    // The name already carries its ".kws" ending, so "three.kws" stands for the text
    // "/texts/three.kws.txt", the form the tests look for later.
    r.filename = U16("/texts/" + name + ".txt");
    l.KWStats()->Add(std::make_unique<TStatsEntry>(r, l.KWStats(), false));
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // function returns a string.
    EXPECT_TRUE(h->SaveToFile(Path(name), 0, 0, 0));
    return Path(name);
  }
};

TEST_F(KwdbComputeTest, FilesAndArchiveBuildTheDatabaseAndReadBack) {
  // X and Y each occur in files one and three, which meets the minimum of two texts. Z could never
  // reach it, as its file is left out.
  const std::u16string f1 = KeyWordFile("one.kws", {{u"X", 4}, {u"Y", 1}});
  const std::u16string f2 = KeyWordFile("two.kws", {{u"Z", 2}});  // too few key words
  const std::u16string f3 = KeyWordFile("three.kws", {{u"X", 6}, {u"Y", 3}});
  // An archive holding the third file and an entry that is no key-word file.
  const std::u16string zipname = Path("more.zip");
  {
    // The inner scope ends the archive and the input stream before the database run opens the same
    // files.
    rt::ZipArchive z;
    ASSERT_TRUE(z.Open(zipname, rt::ZipArchive::Mode::kTruncate));
    std::ifstream in(fs::path(std::string(f3.begin(), f3.end())), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(z.AddData(u"three.kws", bytes));
    ASSERT_TRUE(z.AddData(u"readme.txt", std::string(100, 'x')));
    ASSERT_TRUE(z.Close());
  }
  auto h = NewHolder();
  ASSERT_TRUE(h->ComputeKWDatabase({f1, f2, zipname}));
  EXPECT_FALSE(GlobalBusyDontShowData());
  TKWDBList& db = *h->KWDBList();
  EXPECT_EQ(db.database_total_text_files, 2);
  // Rows X and Y, each key in two texts. File two adds neither a text nor a row.
  ASSERT_EQ(db.Count(), 2);
  EXPECT_EQ(h->KWs()->KWStats()->Count(), 2);
  EXPECT_EQ(h->KWs()->KWStats()->EntryFullFilename(1), u"/texts/three.kws.txt");
  // Just the short key-word file is recorded as skipped, with -1 as its number. The archive's
  // readme entry leaves no record here.
  ASSERT_EQ(db.fComputeKWDBFiles.size(), 1u);
  EXPECT_EQ(db.fComputeKWDBFiles[0].first, f2);
  EXPECT_EQ(db.fComputeKWDBFiles[0].second, -1);
  EXPECT_EQ(h->ListType(), lt_keywords_database);
  EXPECT_EQ(db.GridHeadings().Count(), kKWDBStandardColumns);
  int32_t x = db.Find_Word(u"X");
  ASSERT_GE(x, 0);
  // Frequencies follow the order in which the texts were read: 4 from the loose file, then 6 from
  // the archived one.
  EXPECT_EQ(db.KWDBData(x).KW_freqs_0Based, (std::vector<int32_t>{4, 6}));
  // Y is the one other row, and it shares both of X's texts.
  EXPECT_EQ(db.Row(x)->AssociateCount(), 1);
  EXPECT_NE(h->GetModifiedLists().count(), 0u);

  // The keyword file of the database kind reads back equal.
  db.ComputeRelatedClusters();
  const std::u16string saved = Path("db.kws");
  ASSERT_TRUE(h->SaveToFile(saved, 0, 0, 0));
  auto back = NewHolder();
  ASSERT_TRUE(back->ReadWholeFromFile(saved, 2).first) << std::string(rt::FailureMessage().begin(), rt::FailureMessage().end());
  EXPECT_EQ(back->ListType(), lt_keywords_database);
  TKWDBList& b = *back->KWDBList();
  ASSERT_EQ(b.Count(), db.Count());
  // Rows are compared index by index, so saving and reading must keep their order as well as their
  // content.
  for (int32_t i = 0; i < b.Count(); ++i) {
    EXPECT_EQ(b.WordOfRow(i), db.WordOfRow(i));
    EXPECT_EQ(b.KWDBData(i).KWDB_file_numbers_1Based, db.KWDBData(i).KWDB_file_numbers_1Based);
    EXPECT_EQ(b.KWDBData(i).KW_freqs_0Based, db.KWDBData(i).KW_freqs_0Based);
    EXPECT_EQ(b.Row(i)->AssociateCount(), db.Row(i)->AssociateCount());
  }
  EXPECT_EQ(back->KWs()->KWStats()->Count(), 2);
  EXPECT_EQ(b.database_total_text_files, 2);
}

TEST_F(KwdbComputeTest, NoNamesOrNothingReadable) {
  // One holder serves both refusals. The busy flag has to be down again after each failed run, or
  // it would stay set for whatever comes next.
  auto h = NewHolder();
  EXPECT_FALSE(h->ComputeKWDatabase({}));
  EXPECT_FALSE(GlobalBusyDontShowData());
  EXPECT_FALSE(h->ComputeKWDatabase({Path("missing.kws")}));
  EXPECT_FALSE(GlobalBusyDontShowData());
  EXPECT_EQ(h->KWDBList()->Count(), 0);
}

TEST_F(KwdbComputeTest, NotesNameFourSkippedFilesThenCount) {
  std::vector<std::u16string> names = {KeyWordFile("a.kws", {{u"X", 1}, {u"Y", 1}}),
                                       KeyWordFile("b.kws", {{u"X", 1}, {u"Y", 1}})};
  // One key word per file is below the minimum of two, so these six files are skipped while a.kws
  // and b.kws supply the two texts.
  for (int i = 0; i < 6; ++i) names.push_back(KeyWordFile("s" + std::to_string(i) + ".kws", {{u"Q", 1}}));
  auto h = NewHolder();
  ASSERT_TRUE(h->ComputeKWDatabase(names));
  EXPECT_EQ(h->KWDBList()->fComputeKWDBFiles.size(), 6u);
  int named = 0, etc = 0, total = 0;
  // The notes give full paths, so two tabs followed by the test folder mark a line that names a
  // skipped file.
  const std::u16string folder = U16(dir.string());
  for (const std::u16string& n : h->MainNotes()) {
    if (n.find(u"\t\t" + folder) == 0) ++named;
    if (n == u"\t\tetc.") ++etc;
    if (n.find(u"\ttotal files not meeting the database settings = 6") == 0) ++total;
  }
  // Of six skipped files four are named and the other two are covered by a single "etc." line,
  // while the total line still says 6.
  EXPECT_EQ(named, 4);
  EXPECT_EQ(etc, 1);
  EXPECT_EQ(total, 1);
  // The notes are made again from the list whenever the notes are written.
  h->MainNotes().clear();
  h->AddTextSettingsNotes();
  EXPECT_NE(std::find(h->MainNotes().begin(), h->MainNotes().end(), u"\t\tetc."), h->MainNotes().end());
}

TEST_F(KwdbComputeTest, SettingsRefreshReachesTheDatabase) {
  auto h = NewHolder();
  TKWDBList& db = *h->KWDBList();
  TKeyWord_Database_settings mine = db.KWDBSettings();
  // These values go into the list's own copy of the settings. A refresh that copied the shared
  // record wholesale would replace 1 and 3 with whatever that record holds.
  mine.has_related_clusters = 1;
  mine.related_clusters_found = 3;
  db.SetKWDBSettings(mine);
  settings::TKeyWord_Database_settings s{};
  GetKeywordsDatabaseSettings(&s);
  s.min_association_strength = 2.5f;
  s.max_followups = 7;
  SetKeywordsDatabaseSettings(&s);
  h->UpdateSettingsFromTextbuf(0, nullptr, lt_keywords_database);
  EXPECT_FLOAT_EQ(db.KWDBSettings().min_association_strength, 2.5f);
  EXPECT_EQ(db.KWDBSettings().max_followups, 7);
  // The two fields that describe the rows stay.
  EXPECT_EQ(db.KWDBSettings().has_related_clusters, 1);
  EXPECT_EQ(db.KWDBSettings().related_clusters_found, 3);
}

TEST_F(KwdbComputeTest, DatabaseZipEntryAndMergeOfTwoDatabases) {
  const std::u16string one = KeyWordFile("one.kws", {{u"X", 4}, {u"Y", 1}});
  const std::u16string three = KeyWordFile("three.kws", {{u"X", 6}, {u"Y", 3}});
  const std::u16string four = KeyWordFile("four.kws", {{u"X", 2}, {u"Y", 5}});
  auto a = NewHolder();
  // The two databases overlap in the text of three.kws, which the merge further down has to
  // recognise.
  ASSERT_TRUE(a->ComputeKWDatabase({one, three}));
  auto b = NewHolder();
  ASSERT_TRUE(b->ComputeKWDatabase({three, four}));

  // A database holder goes into an archive as a database.
  const std::u16string zip = Path("dbs.zip");
  // Archived before the merge, so the entry holds the database of two texts.
  ASSERT_TRUE(a->AddToZipFile(zip, u"a.kws"));
  rt::ZipArchive z;
  ASSERT_TRUE(z.Open(zip));
  std::string bytes;
  ASSERT_TRUE(z.ExtractToMemory(0, &bytes));
  TQSMemoryStream stream(bytes.data(), bytes.size());
  TCheckSignature check;
  // The signature is taken off the stream first and handed to the holder, which then reads on from
  // the same stream.
  ASSERT_TRUE(ReadCheckSignature(stream, check));
  auto back = NewHolder();
  back->SetCheck(check);
  ASSERT_TRUE(back->ReadWholeFromStream(stream));
  EXPECT_EQ(back->ListType(), lt_keywords_database);
  EXPECT_EQ(back->KWDBList()->Count(), 2);

  // The shared text is counted once; the rows' numbers point at the merged
  // statistics rows and the associates are computed again.
  ASSERT_TRUE(a->MergeWith(*b, u"b.kws"));
  TQSStatsList& sa = *a->KWs()->KWStats();
  // Two texts on each side with one in common: 2 + 2 - 1 = 3.
  ASSERT_EQ(sa.Count(), 3);
  TKWDBList& db = *a->KWDBList();
  ASSERT_EQ(db.Count(), 2);
  const int32_t x = db.Find_Word(u"X");
  ASSERT_GE(x, 0);
  const TKWDB_entry_rec rx = db.KWDBData(x);
  EXPECT_EQ(rx.KWDB_file_numbers_1Based, (std::vector<int32_t>{1, 2, 3}));
  // 4 from one, 6 from three and 2 from four, which sum to 12. Counting the shared text twice
  // would give 18.
  EXPECT_EQ(rx.KW_freqs_0Based, (std::vector<int32_t>{4, 6, 2}));
  EXPECT_EQ(rx.overall_tokenfreq, 12);
  // File numbers start at 1 and statistics rows at 0, so the third number, 3, means row 2.
  EXPECT_EQ(sa.EntryFullFilename(rx.KWDB_file_numbers_1Based[2] - 1), u"/texts/four.kws.txt");
  ASSERT_EQ(db.Row(x)->AssociateCount(), 1);
  // X and Y now meet in three texts. Associates carried over from either database would still say
  // 2.
  EXPECT_EQ(db.Row(x)->associates->Row(0)->data.n_text_files, 3);
  EXPECT_EQ(db.database_total_text_files, 3);
}

}  // namespace
}  // namespace qs
