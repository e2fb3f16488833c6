// The holder base: result files written safely with their header and holder
// data, read back with the version rules, settings copies, the file-handling
// summary, archives among the chosen texts and script progress.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "results/StatsList.h"
#include "results/Textoriumholder.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Drives TTextoriumholder through a small subclass, Holder, which adds a payload of known size
// after the base's data and can be told to fail, throw or ask for a stop in the middle of a save.
// The tests of saving and reading work on real files in the fixture's TempDir and compare bytes,
// offsets and the number of files left. Much of what is touched is process-wide (current tool,
// stop state, message sink, shared settings), so SetUp resets some of it and tests put other parts
// back themselves. The environment is registered during static initialisation because it has to be
// known before the tests run; GoogleTest then owns it.
const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("ho"));

// SettingsCopies looks for this 50 to see that the constructor took over the settings it was
// given.
settings::TTextsett_rec32 Settings() {
  settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  ts.MaxTexts = 50;
  return ts;
}

// A holder whose own piece after the holder data is `payload_size` bytes.
class Holder : public TTextoriumholder {
 public:
  Holder() : TTextoriumholder(nullptr, nullptr, nullptr, Settings(), false, false, nullptr, nullptr) {}
  // The base writes first, so a throw or a stop strikes when part of the file is already out. With
  // fail_after_payload every byte is written and the save is still reported as failed.
  bool SaveToStream(TQSStream& s) override {
    if (!TTextoriumholder::SaveToStream(s)) return false;
    if (throw_while_saving) throw std::runtime_error("disk trouble");
    // A stop asked while the file is written (a host's Ctrl-C).
    if (stop_while_saving) rt::SetStopState(1);
    std::vector<uint8_t> payload(payload_size, 0xAB);
    return s.WriteBuffer(payload.data(), payload.size()) && !fail_after_payload;
  }
  bool ReadWholeFromStream(TQSStream& s) override {
    if (!TTextoriumholder::ReadWholeFromStream(s)) return false;
    // Whatever the base did not consume is the payload, so 16 here shows that the base stopped
    // reading exactly where it had stopped writing.
    read_payload = s.Remaining();
    return true;
  }
  size_t payload_size = 16;
  bool fail_after_payload = false;
  bool throw_while_saving = false;
  bool stop_while_saving = false;
  // Stays -1 when the base refuses the stream, which tells a refused read from one that left
  // nothing over (0).
  int64_t read_payload = -1;
};

class TempDir {
 public:
  TempDir() {
    // The process id keeps parallel test processes apart, and the counter keeps apart the folders
    // within one process.
    path_ = fs::temp_directory_path() / ("qs_holder_" + std::to_string(::getpid()) + "_" + std::to_string(++n_));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::u16string File(const std::string& name) const { return rt::Utf8ToUtf16((path_ / name).string()); }
  std::string Utf8(const std::string& name) const { return (path_ / name).string(); }
  size_t EntryCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(path_), {})); }

 private:
  static inline int n_ = 0;
  fs::path path_;
};

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Copies the bytes because the offsets need not be aligned (57 is odd). The caller must see to it
// that four bytes are there from off.
int32_t IntAt(const std::vector<uint8_t>& b, size_t off) {
  int32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

class HolderTest : public ::testing::Test {
 protected:
  // Both settings belong to the process and outlast a test: ScriptProgressGoesToTheOwnWindow
  // leaves tool 2 behind, while the file tests here expect to save as tool 0.
  void SetUp() override {
    rt::SetCurrentTool(0);
    rt::SetBatchMode(false);
  }
  TempDir dir;
};

TEST_F(HolderTest, HeaderOfASavedFile) {
  Holder h;
  ASSERT_TRUE(h.SaveToFile(dir.File("a.lst"), 600, 800, 96));
  std::vector<uint8_t> b = ReadAll(dir.Utf8("a.lst"));
  // 541 bytes in all: 57 of header, 468 from the base class and Holder's default payload of 16.
  ASSERT_EQ(b.size(), 57u + 464 + 4 + 16);
  EXPECT_EQ(IntAt(b, 0), CurrentSignature(0));
  // The resolution is stored negated, 96 as -96; the second save below shows that 0 stays 0.
  EXPECT_EQ(IntAt(b, 4), -96);
  EXPECT_EQ(IntAt(b, 8), 600);
  EXPECT_EQ(IntAt(b, 12), 800);
  EXPECT_EQ(b[56], 9);
  EXPECT_EQ(IntAt(b, 57), 19);  // holder version
  // Saving also marks the settings held in memory, not just the copy in the file.
  EXPECT_EQ(h.TextSettings().lang.saved_flag, 1);

  ASSERT_TRUE(h.SaveToFile(dir.File("b.lst"), 0, 0, 0));
  EXPECT_EQ(IntAt(ReadAll(dir.Utf8("b.lst")), 4), 0);
}

// A version below 19 is written as 19 and a higher one is kept: 3 gives 19, 19 gives 19 and 25
// gives 25.
TEST_F(HolderTest, VersionIsRaisedToNineteenOnly) {
  for (int32_t v : {3, 19, 25}) {
    Holder h;
    h.TextoriumExtraStuff.SetTextoriumHolderVersion(v);
    ASSERT_TRUE(h.SaveToFile(dir.File("v.lst"), 0, 0, 0));
    EXPECT_EQ(IntAt(ReadAll(dir.Utf8("v.lst")), 57), v < 19 ? 19 : v) << v;
  }
}

TEST_F(HolderTest, DefaultExtensionOnlyForANameWithout) {
  Holder h;
  ASSERT_TRUE(h.SaveToFile(dir.File("plain"), 0, 0, 0));
  EXPECT_TRUE(fs::exists(dir.Utf8("plain.lst")));
  ASSERT_TRUE(h.SaveToFile(dir.File("given.dat"), 0, 0, 0));
  EXPECT_TRUE(fs::exists(dir.Utf8("given.dat")));
  // Exactly two files means that neither a bare "plain" nor a "given.dat.lst" was made as well.
  EXPECT_EQ(dir.EntryCount(), 2u);
}

TEST_F(HolderTest, ReadBackAndRefusals) {
  Holder h;
  h.TextoriumExtraStuff.SetMainListCount(42);
  h.SaveAParentFilenameInExtraStuff(u"/x/parent.tokens");
  ASSERT_TRUE(h.SaveToFile(dir.File("r.lst"), 0, 0, 0));

  Holder r;
  int32_t announced = 0;
  // Has to be set before the read, since the count of 42 is announced while the file is being
  // read.
  r.SetOnMainListEntriesKnown([&](int32_t n) { announced = n; });
  T2_BooleanRec ok = r.ReadWholeFromFile(dir.File("r.lst"), 0);
  EXPECT_TRUE(ok.first);
  EXPECT_TRUE(ok.second);
  EXPECT_EQ(r.TextoriumHolderVersionNumber(), 19);
  EXPECT_EQ(r.ExtraStuffParentFilename(), u"/x/parent.tokens");
  EXPECT_EQ(announced, 42);
  EXPECT_EQ(r.read_payload, 16);
  EXPECT_EQ(r.OpenedFilename, dir.File("r.lst"));
  EXPECT_EQ(r.ListType(), lt_wordlist);

  // Another tool's file.
  Holder other;
  // The file was saved as tool 0 and is asked for as tool 2. The refusal leaves OpenedFilename
  // empty and a failure message set.
  EXPECT_FALSE(other.ReadWholeFromFile(dir.File("r.lst"), 2).first);
  EXPECT_TRUE(other.OpenedFilename.empty());
  EXPECT_FALSE(rt::FailureMessage().empty());

  // Holder data cut short.
  std::vector<uint8_t> b = ReadAll(dir.Utf8("r.lst"));
  // Keeps the 57-byte header whole and 100 bytes of what follows, so the signature is still there
  // and it is the holder data that runs out.
  b.resize(57 + 100);
  std::ofstream(dir.Utf8("cut.lst"), std::ios::binary).write(reinterpret_cast<char*>(b.data()), b.size());
  Holder cut;
  EXPECT_FALSE(cut.ReadWholeFromFile(dir.File("cut.lst"), 0).first);
  EXPECT_FALSE(cut.ReadWholeFromFile(dir.File("missing.lst"), 0).first);
}

TEST_F(HolderTest, OlderFileWithoutHolderDataReadsWithVersionZero) {
  // The file is nothing but a check record. Reading it succeeds, and the 25 set beforehand shows
  // that the version is really put to 0 and not just left alone.
  TCheckSignature c = ResultFileCheck(0, lt_wordlist, 0, 0, 0);
  std::ofstream(dir.Utf8("old.lst"), std::ios::binary).write(reinterpret_cast<const char*>(&c), sizeof c);
  Holder h;
  h.TextoriumExtraStuff.SetTextoriumHolderVersion(25);
  EXPECT_TRUE(h.ReadWholeFromFile(dir.File("old.lst"), 0).first);
  EXPECT_EQ(h.TextoriumHolderVersionNumber(), 0);
  EXPECT_EQ(h.read_payload, 0);
}

TEST_F(HolderTest, FailedSavesLeaveThePreviousFile) {
  Holder good;
  // The sizes 1, 2, 3 differ from the zeros of the later saves, so even a replaced header would
  // show up in the byte comparison.
  ASSERT_TRUE(good.SaveToFile(dir.File("keep.lst"), 1, 2, 3));
  const std::vector<uint8_t> before = ReadAll(dir.Utf8("keep.lst"));

  Holder refusing;
  refusing.fail_after_payload = true;
  EXPECT_FALSE(refusing.SaveToFile(dir.File("keep.lst"), 0, 0, 0));
  EXPECT_EQ(ReadAll(dir.Utf8("keep.lst")), before);

  Holder throwing;
  throwing.throw_while_saving = true;
  // The exception passes through SaveToFile to the caller, and the earlier file must survive that
  // way out too.
  EXPECT_THROW(throwing.SaveToFile(dir.File("keep.lst"), 0, 0, 0), std::runtime_error);
  EXPECT_EQ(ReadAll(dir.Utf8("keep.lst")), before);

  Holder stopped;
  stopped.stop_while_saving = true;
  EXPECT_FALSE(stopped.SaveToFile(dir.File("keep.lst"), 0, 0, 0));
  // The stop state is process-wide. Left at 1, it could make the file-size save below fail for the
  // wrong reason.
  rt::SetStopState(0);
  EXPECT_EQ(ReadAll(dir.Utf8("keep.lst")), before);
  EXPECT_NE(rt::FailureMessage().find(u"stopped"), std::u16string::npos);

  // A write that the file system refuses: the file-size limit.
  struct sigaction ignore {}, old {};
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
  // error that SaveToFile can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered; an unprivileged process could not raise the hard one again.
  // The payload of 65536 bytes goes well past 4096.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Holder big;
  big.payload_size = 64 * 1024;
  // The result is kept and checked only after the limit and the signal handler are restored, so
  // that the checks do not run under them.
  const bool saved_big = big.SaveToFile(dir.File("keep.lst"), 0, 0, 0);
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(saved_big);
  EXPECT_EQ(ReadAll(dir.Utf8("keep.lst")), before);
  EXPECT_EQ(dir.EntryCount(), 1u);  // no half-written file left beside it
}

TEST_F(HolderTest, SettingsCopies) {
  Holder h;
  EXPECT_EQ(h.TextSettings().MaxTexts, 50);
  // Zero and negative limits are taken as no limit, held as the largest 32-bit integer.
  for (int32_t bad : {0, -5}) {
    settings::TTextsett_rec32 ts = Settings();
    ts.MaxTexts = bad;
    h.SetTextSettings(ts);
    EXPECT_EQ(h.TextSettings().MaxTexts, 2147483647);
  }
  settings::Tfixed_lang_details32 lang = h.TextSettings_Language();
  lang.lcid = 0x0407;
  lang.win_codepage = 1250;
  h.SetTextSettings_Language(lang);
  EXPECT_EQ(h.LCID(), 0x0407u);
  EXPECT_EQ(h.CodePage(), 1250);
}

TEST_F(HolderTest, DisplayFontComesFromTheSharedSettingsOfTheSameLanguage) {
  settings::TTextsett_rec32 shared = Settings();
  // 14 bytes are six UTF-16 units and the terminator; "Stored" below has the same length.
  std::memcpy(shared.lang.font_name, u"Shared", 14);
  SetTextSettings(&shared);
  // Both rounds save the font "Stored". With 0x0409, the language of the shared settings, reading
  // gives "Shared" instead; with 0x0407 the stored name stays.
  for (int32_t lcid : {0x0409, 0x0407}) {
    Holder w;
    settings::TTextsett_rec32 ts = Settings();
    ts.lang.lcid = lcid;
    std::memcpy(ts.lang.font_name, u"Stored", 14);
    w.SetTextSettings(ts);
    TQSMemoryStream s;
    ASSERT_TRUE(w.SavedTextSettings(s));
    s.Seek(0);
    Holder r;
    // Set by hand because ReadTextSettings is called directly, without the whole-file read that
    // would have set the version.
    r.TextoriumExtraStuff.SetTextoriumHolderVersion(19);
    ASSERT_TRUE(r.ReadTextSettings(s));
    EXPECT_EQ(std::u16string(r.TextSettings().lang.font_name), lcid == 0x0409 ? u"Shared" : u"Stored");
  }
}

TEST_F(HolderTest, MixedTextFormatsOnlyForFormatFlags) {
  Holder h;
  TFileHandledRec first{};
  first.IsUnicode = 1;
  // Passing true makes this file the one that later files are compared with, and clears the mixed
  // flag, as the last call of the test shows.
  h.UpdateAllFileHandledInfo(first, true);
  TFileHandledRec same = first;
  same.FileSize = 999;
  same.NotWanted = 1;  // byte 11 is not a format flag
  same.reserved14[3] = 5;
  h.UpdateAllFileHandledInfo(same, false);
  EXPECT_FALSE(h.mixed_text_formats);
  TFileHandledRec other = first;
  other.IsUnicode = 0;
  h.UpdateAllFileHandledInfo(other, false);
  EXPECT_TRUE(h.mixed_text_formats);
  h.UpdateAllFileHandledInfo(first, true);
  EXPECT_FALSE(h.mixed_text_formats);
}

TEST_F(HolderTest, ClientSizeFromTheHeader) {
  Holder h;
  EXPECT_FALSE(h.TryToGetClientHeightOrWidth(1000, true).valid);
  TCheckSignature c = ResultFileCheck(0, lt_wordlist, 2000, 300, 0);
  h.SetCheck(c);
  // 2000 does not fit in the 1000 available, so three quarters of that, 750, is given. The 300 on
  // the next line fits and is returned as it is.
  EXPECT_EQ(h.TryToGetClientHeightOrWidth(1000, true).value, 750);
  EXPECT_EQ(h.TryToGetClientHeightOrWidth(1000, false).value, 300);
  c = ResultFileCheck(0, lt_wordlist, 400, 300, 192);
  h.SetCheck(c);
  // Sizes are brought from the saved resolution to 96: 400 * 96 / 192 = 200. A saved resolution of
  // 0, as above, leaves them unscaled.
  EXPECT_EQ(h.TryToGetClientHeightOrWidth(10000, true).value, 200);
  c.height = 0;
  h.SetCheck(c);
  EXPECT_FALSE(h.TryToGetClientHeightOrWidth(1000, false).valid);
}

TEST_F(HolderTest, ArchivesAmongTheTextsRaiseTheTotal) {
  auto make_zip = [&](const std::string& name, int files) {
    rt::ZipArchive z;
    ASSERT_TRUE(z.Open(dir.File(name), rt::ZipArchive::Mode::kTruncate));
    for (int i = 0; i < files; ++i) z.AddData(u"t" + std::u16string(1, char16_t(u'a' + i)) + u".txt", "text");
    ASSERT_TRUE(z.Close());
  };
  make_zip("five.zip", 5);
  make_zip("three.ZIP", 3);
  Holder h;
  h.SetTotalFilesToProcess(3);
  h.CheckAllFnamesForZippedEntries({dir.File("five.zip"), dir.File("plain.txt"), dir.File("three.ZIP")});
  // Each archive already counts as one text, so it adds its entries less one: (5 - 1) + (3 - 1) =
  // 6. The extension matches in either case, and plain.txt adds nothing.
  EXPECT_EQ(h.TotalFilesToProcess(), 3 + 6);
  h.CheckAllFnamesForZippedEntries({dir.File("gone.zip")});
  // An archive that cannot be read counts as having no entries, so its own place is taken off: 9 -
  // 1 = 8.
  EXPECT_EQ(h.TotalFilesToProcess(), 8);
}

TEST_F(HolderTest, ScriptProgressGoesToTheOwnWindow) {
  std::vector<rt::PostedMessage> posted;
  rt::SetMessageSink([&](const rt::PostedMessage& m) { posted.push_back(m); });
  rt::SetOwnWindow(1);
  rt::SetCurrentTool(2);
  Holder h;
  h.HandleScriptProgress(7, 40);
  // The sink refers to the local vector, so it is removed before anything can end the test early.
  rt::SetMessageSink(nullptr);
  ASSERT_EQ(posted.size(), 1u);
  // The current tool, 2, travels in the high half of the first parameter, above the 5640.
  EXPECT_EQ(posted[0], (rt::PostedMessage{1, rt::WM_USER + 1, 5640u | (2u << 16), 1}));
  int32_t pair[2] = {0, 0};
  // The numbers 7 and 40 are not in the message itself; the receiver fetches them from this shared
  // pair.
  GetTemp2Longint(pair);
  EXPECT_EQ(pair[0], 7);
  EXPECT_EQ(pair[1], 40);
}

TEST_F(HolderTest, MergeAppendsTheOtherNotes) {
  Holder a, b;
  a.MainNotes() = {u"mine"};
  b.MainNotes() = {u"theirs 1", u"theirs 2"};
  EXPECT_TRUE(a.MergeWith(b, u"/x/b.lst"));
  // One own note, one line naming the other file and the other's two notes make four, in that
  // order.
  ASSERT_EQ(a.MainNotes().size(), 4u);
  EXPECT_NE(a.MainNotes()[1].find(u"/x/b.lst"), std::u16string::npos);
  EXPECT_EQ(a.MainNotes()[3], u"theirs 2");
}

class Plain : public TQSBaseLemmaMatchCapableList {
 public:
  // No entry maker is given, since the test looks at the list's flags and never needs a row.
  explicit Plain(TQSBaseHolder* h) : TQSBaseLemmaMatchCapableList(h, nullptr, 1, lt_wordlist, 6) {}
};

TEST_F(HolderTest, RegisteredListsAreConvertedAndReset) {
  Holder h;
  // Declared after the holder, so the lists are destroyed before the holder they point to.
  Plain eight(&h), wide(&h);
  eight.SetTextFormat(false);
  eight.SetModified(8);
  int called = 0;
  // Add returns the index of the list, counted from 0. The callback given with it ends up on the
  // list as OnGetCentreOfMainForm.
  EXPECT_EQ(h.QSBaseLists().Add(&eight, [&](int32_t&, int32_t&) { ++called; }), 0);
  EXPECT_EQ(h.QSBaseLists().Add(&wide, nullptr), 1);
  EXPECT_EQ(h.QSBaseLists().Items(2), nullptr);
  EXPECT_EQ(h.QSBaseLists().Items(-1), nullptr);
  ASSERT_TRUE(eight.OnGetCentreOfMainForm);
  h.SetUnicode(true);
  EXPECT_TRUE(eight.text_format_unicode);
  h.ResetListsModified(false);
  EXPECT_EQ(eight.GetModified(), 0);
  // Only the registrations go. The lists are local variables here, so the holder must not delete
  // them.
  h.ClearBaseLists();
  EXPECT_EQ(h.QSBaseLists().Count(), 0);
}

TEST_F(HolderTest, CapitalisedInPlace) {
  Holder h;
  char16_t w[] = u"straße";
  // The text is changed in place and cannot grow: ß would need two letters as a capital, so it
  // stays and the length is still 6. The flag says whether the buffer holds UTF-16 or 8-bit
  // characters.
  EXPECT_EQ(h.Capitalised(w, true), 6);
  EXPECT_EQ(std::u16string(w), u"STRAßE");
  char a[] = "abc";
  EXPECT_EQ(h.Capitalised(a, false), 3);
  EXPECT_STREQ(a, "ABC");
}

TEST_F(HolderTest, StatsFilenameCellsOfAStatisticsList) {
  std::ofstream(dir.Utf8("here.txt")) << "x";
  Holder h;
  TQSStatsList stats(&h);
  // Without headings there would be no text for row 0 to be compared with below.
  stats.SetGridHeadings(stats.CopyOfBaseHeadings());
  TOne_text_stats_rec here{}, gone{};
  here.filename = dir.File("here.txt");
  here.textual_date = 2460000.5;
  gone.filename = dir.File("gone.txt");
  stats.Add(std::make_unique<TStatsEntry>(here, &stats, false));
  stats.Add(std::make_unique<TStatsEntry>(gone, &stats, false));

  // The arguments are list, column and row. Row 0 is the heading, entries count from row 1, and
  // column 0 shows the row number.
  const TGrid_data_rec top = h.AStatsFilenameDataRec(&stats, 1, 0);
  EXPECT_EQ(top.heading_text, stats.TopRowDataRec(1).heading_text);
  EXPECT_FALSE(top.heading_text.empty());
  EXPECT_EQ(h.AStatsFilenameDataRec(&stats, 0, 2).text, u"2");

  const TGrid_data_rec first = h.AStatsFilenameDataRec(&stats, 1, 1);
  EXPECT_EQ(first.text, dir.File("here.txt"));
  EXPECT_DOUBLE_EQ(first.date, 2460000.5);
  // Status 1 is a file that exists and 2 one that does not, as for gone.txt below; 0 means that
  // nobody looked.
  EXPECT_EQ(first.file_status, 1);
  EXPECT_TRUE(first.is_main_column);
  const TGrid_data_rec second = h.AStatsFilenameDataRec(&stats, 2, 2);
  EXPECT_EQ(second.text, dir.File("gone.txt"));
  EXPECT_EQ(second.file_status, 2);
  EXPECT_FALSE(second.is_main_column);

  // A network name is looked at only when the shared setting says so.
  TOne_text_stats_rec network{};
  network.filename = u"//server/share/a.txt";
  stats.Add(std::make_unique<TStatsEntry>(network, &stats, false));
  // The setting is shared, so its old value is kept and put back after both cases have been tried.
  const uint8_t was = GetUNCNetworkFilesChecking();
  SetUNCNetworkFilesChecking(0);
  EXPECT_EQ(h.AStatsFilenameDataRec(&stats, 1, 3).file_status, 0);
  SetUNCNetworkFilesChecking(1);
  EXPECT_EQ(h.AStatsFilenameDataRec(&stats, 1, 3).file_status, 2);
  SetUNCNetworkFilesChecking(was);

  // Zero records: a row beyond the list, another kind of list, the busy flag.
  EXPECT_TRUE(h.AStatsFilenameDataRec(&stats, 1, 4).text.empty());
  // Row 4 lies beyond the three entries. A grid_col of -1 marks such an empty record.
  EXPECT_EQ(h.AStatsFilenameDataRec(&stats, 1, 4).grid_col, -1);
  EXPECT_EQ(h.AStatsFilenameDataRec(&stats, 0, -1).grid_col, -1);
  TQSBaseLemmaMatchCapableList other(&h, nullptr, 0, lt_wordlist, 0);
  EXPECT_EQ(h.AStatsFilenameDataRec(&other, 1, 0).grid_col, -1);
  GlobalBusyDontShowData() = true;
  EXPECT_TRUE(h.AStatsFilenameDataRec(&stats, 1, 1).text.empty());
  // The flag is global; left set, it would blank the cells for whatever runs next.
  GlobalBusyDontShowData() = false;
}

}  // namespace
}  // namespace qs
