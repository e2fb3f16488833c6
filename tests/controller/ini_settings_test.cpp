// Reading and writing the initialisation file against a private settings
// block: missing and refused files, an empty file's defaults, conversions,
// key edge cases, the switch to another folder's file, encodings and the
// round trip through the write mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "controller/IniRuntimeValues.h"
#include "controller/IniSettings.h"
#include "controller/MenuModel.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/marker_codes.h"
#include "platform/mem_ini_file.h"
#include "platform/process_state.h"
#include "platform/shared_memory.h"
#include "platform/tool_names.h"
#include "settings/SettingsBlock.h"
#include "setstore7.h"
#include "tests/support/scoped_env.h"
#include "tests/support/unique_block.h"

namespace qs {
namespace {

using settings::TSettingsBlockRec;
namespace fs = std::filesystem;

constexpr size_t kBlockSize = settings::layout::kSettingsBlockSize;

// A read-only view of this process's settings block.
class BlockView {
 public:
  // The object is opened without O_CREAT, so this works only once the block exists. On failure
  // base_ stays null, and Snapshot then returns an empty vector instead of failing.
  BlockView() {
    const std::string name = rt::SharedMemoryName("setstore_compartilhar7.0.0.100fixed");
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    if (fd >= 0) {
      void* p = ::mmap(nullptr, kBlockSize, PROT_READ, MAP_SHARED, fd, 0);
      // The mapping stays valid after the descriptor is closed, so only the address has to be
      // kept.
      if (p != MAP_FAILED) base_ = static_cast<const uint8_t*>(p);
      ::close(fd);
    }
  }
  ~BlockView() {
    if (base_) ::munmap(const_cast<uint8_t*>(base_), kBlockSize);
  }
  // A snapshot is a copy, so later changes to the block do not reach it and two moments can be
  // compared.
  std::vector<uint8_t> Snapshot() const { return base_ ? std::vector<uint8_t>(base_, base_ + kBlockSize) : std::vector<uint8_t>(); }

 private:
  const uint8_t* base_ = nullptr;
};

// Byte ranges where two snapshots differ, as "offset+length" texts.
std::vector<std::pair<size_t, size_t>> Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Neighbouring differing bytes are joined into one run. For 1 2 3 4 against 1 9 9 4 the result
  // is the single pair {1, 2}.
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    size_t j = i;
    while (j < a.size() && a[j] != b[j]) ++j;
    out.push_back({i, j - i});
    // j is the end or a byte that is equal in both, so the loop's own increment past it skips no
    // difference.
    i = j;
  }
  return out;
}

// Reads a value of type T at a byte offset. Copying avoids alignment trouble, since offsets into
// the byte vector need not suit T. The offset is not checked, so offset plus the size of T must
// stay within the vector.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// The getter takes an untyped pointer, so the compiler cannot check that Rec is the record it
// fills. The caller must pair the two by hand, because Rec alone sets the size of the buffer.
template <typename Rec>
std::vector<uint8_t> Record(void (*get)(void*)) {
  std::vector<uint8_t> b(sizeof(Rec));
  get(b.data());
  return b;
}

std::u16string U16(const std::string& s) { return rt::PathFromUtf8(s); }

// Only a to z are changed; accented and other letters stay as they are.
std::u16string Upper(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}
std::string Utf8(const std::u16string& s) { return rt::PathToUtf8(s); }
// Builds the heading from the tool's own name, so the tests keep working if a tool is renamed.
std::string ToolSection(uint8_t tool) { return "[" + Utf8(Upper(rt::ToolName(tool))) + "]\n"; }

// All tests share one settings block, made once for the suite, but each has its own temporary
// folder and environment. What one test leaves in the block is undone by the defaults that SetUp
// stores.
class IniSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The private block name has to be in place before sharing is set up, since that is when the
    // block is opened under its name.
    test::UseUniqueSettingsBlock("ini");
    SetupSetstoreSharing();
  }

  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/ini_settings_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    // Home, documents and configuration folders all point into the temporary folder, so that no
    // test reads or changes the real user's files.
    env_.Set("HOME", dir_);
    env_.Set("XDG_DOCUMENTS_DIR", dir_ + "/docs");
    env_.Set("XDG_CONFIG_HOME", dir_ + "/config");
    // The number format follows the locale: with a German one 2.5 is written as "2,5". The C
    // locale keeps decimal points in the files and the expected values.
    env_.Set("LC_ALL", std::string("C"));
    SetAllDefaults();
    SetNetworkCopy(false);
    rt::ClearFailureMessage();
  }
  void TearDown() override {
    // Logging stops before the folder is removed, because the log file lies inside it.
    rt::RuntimeLog().SetKeeping(false);
    // The style is kept in the process as well as in the block, and one of the edge cases changes
    // it, so it is put back to 7 by hand.
    rt::SetGlobal_TMSStyle(7);
    SetNetworkCopy(false);
    std::error_code ec;
    // The overload with an error code does not throw, so a leftover that cannot be deleted does
    // not fail the test.
    fs::remove_all(dir_, ec);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary that is closed at the end of the statement, so the bytes are in
    // the file before its path is returned. An earlier file of the same name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Writes the bytes as the ini file and reads it.
  bool ReadIni(const std::string& bytes, const std::string& name = "quillo7.ini") {
    // The name needs a variable because the call may change it, as when reading moves to another
    // folder's file. Tests that care about the new name call ReadOrWriteIniSettings themselves.
    // The second argument is 1 to read and 0 to write.
    std::u16string file = U16(Write(name, bytes));
    return ReadOrWriteIniSettings(file, 1);
  }

  // Turns the log's 16-bit text into UTF-8 for searching. The first two bytes, the byte order
  // mark, are skipped and the rest is joined low byte first, so 41 00 becomes "A". An odd byte at
  // the end is ignored.
  std::string LogText() const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return Utf8(text);
  }
  void StartLog() {
    log_ = dir_ + "/run.log";
    // The file name is set before keeping is switched on, so that the first lines already go to
    // this test's log.
    rt::RuntimeLog().SetLogFilename(U16(log_));
    rt::RuntimeLog().SetKeeping(true);
  }


 public:
  // Public because the checks in the edge case table are lambdas outside the class and need the
  // folder to build the paths they expect.
  std::string dir_;

 protected:
  std::string log_;
  test::ScopedEnv env_;
  // Built with each fixture object, which happens after SetUpTestSuite has made the block, so
  // there is something to map.
  BlockView block_;
};

constexpr size_t kUserFolderOffset = offsetof(TSettingsBlockRec, UserReadWriteFolder);

TEST_F(IniSettingsTest, MissingFileChangesOnlyTheUserFolder) {
  StartLog();
  const std::vector<uint8_t> before = block_.Snapshot();
  // Without a mapped block both snapshots would be empty, Differences would find nothing and the
  // loop below would pass without testing anything.
  ASSERT_EQ(before.size(), kBlockSize);
  std::u16string file = U16(dir_ + "/sub/none.ini");
  EXPECT_FALSE(ReadOrWriteIniSettings(file, 1));
  for (const auto& [offset, length] : Differences(before, block_.Snapshot())) {
    EXPECT_GE(offset, kUserFolderOffset);
    // The field takes 522 bytes, which is 261 units of two bytes. A run that starts inside it and
    // ends beyond it must fail too, so both ends are checked.
    EXPECT_LE(offset + length, kUserFolderOffset + 522);
  }
  // The user folder is taken from the file's path although neither the file nor the folder "sub"
  // exists.
  EXPECT_EQ(std::u16string(GetUserReadWriteFolder()), U16(dir_ + "/sub"));
  EXPECT_FALSE(rt::FailureMessage().empty());
  EXPECT_NE(LogText().find("ini_file_name now open & being read is " + dir_ + "/sub/none.ini"), std::string::npos);
}

TEST_F(IniSettingsTest, ControllerFileLiesInTheDocumentsProductFolder) {
  Write("docs/quillo7/quillo7.ini", "[GENERAL]\ninterface language=5\n");
  ASSERT_EQ(ControllerIniFileName(), U16(dir_ + "/docs/quillo7/quillo7.ini"));
  EXPECT_TRUE(ReadControllerIniSettings());
  EXPECT_EQ(GetChosenLanguageInterface(), 5);
  EXPECT_EQ(std::u16string(GetUserReadWriteFolder()), U16(dir_ + "/docs/quillo7"));

  // Without a documents folder nothing changes.
  env_.Set("HOME", std::nullopt);
  env_.Set("XDG_DOCUMENTS_DIR", std::nullopt);
  env_.Set("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(ControllerIniFileName(), std::nullopt);
  // This refusal is stricter than the one for a missing file: with no file name there is no folder
  // to take over either, so even the user folder must stay as it was.
  const std::vector<uint8_t> before = block_.Snapshot();
  EXPECT_FALSE(ReadControllerIniSettings());
  EXPECT_TRUE(Differences(before, block_.Snapshot()).empty());
  EXPECT_FALSE(rt::FailureMessage().empty());
}

TEST_F(IniSettingsTest, RefusedFilesChangeOnlyTheUserFolder) {
  const std::string fifo = dir_ + "/fifo.ini";
  // Opening a FIFO for reading normally waits for a writer, and there is none here. A reader that
  // did not refuse it would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir_ + "/big.ini";
  {
    std::ofstream out(big, std::ios::binary);
    // A valid key at the front makes a partial reading visible, because it would change a byte
    // outside the user folder.
    out << "[GENERAL]\nkeep everything simple=0\n";
    // Seeking past 16 MiB and writing one byte gives a file of 16777227 bytes, just over 16777216,
    // without writing all of them.
    out.seekp((16 << 20) + 10);
    out << "x";
  }
  // The third path is the temporary folder itself, which exists but is not a regular file.
  for (const std::string& path : {fifo, big, dir_}) {
    SCOPED_TRACE(path);
    rt::ClearFailureMessage();
    const std::vector<uint8_t> before = block_.Snapshot();
    std::u16string file = U16(path);
    EXPECT_FALSE(ReadOrWriteIniSettings(file, 1));
    EXPECT_FALSE(rt::FailureMessage().empty());
    for (const auto& [offset, length] : Differences(before, block_.Snapshot())) {
      EXPECT_GE(offset, kUserFolderOffset);
      EXPECT_LE(offset + length, kUserFolderOffset + 522);
    }
  }
}

TEST_F(IniSettingsTest, EmptyFileStoresTheDefaults) {
  // Values other than the defaults are stored first, so that the checks can tell a default written
  // by the reading from one that was there before.
  SetIgnoreTagsSpan(77);
  // The highest byte of the stop list settings is the flag checked at the end. It is set for tools
  // 0 and 2, and an empty file must clear it.
  SetStopListSettings(0, 0x01000000);
  SetStopListSettings(2, 0x01000000);
  ASSERT_TRUE(ReadIni(""));
  EXPECT_EQ(GetIgnoreTagsSpan(), 200);
  EXPECT_EQ(At<int32_t>(Record<settings::TRulerPlotWordCloudColoursRec>(GetRulerPlotWordCloudFeatures), 40), 8);

  settings::TTextsett_rec32 text{};
  GetTextSettings(&text);
  for (int slot = 14; slot <= 21; ++slot) {
    SCOPED_TRACE(slot);
    // Marker slots 14 to 21 are elements 0 to 7 of the array. Slot 15, element 1, is the one whose
    // default is "auto" with its flag on.
    const auto& m = text.standard_markers[slot - 14];
    EXPECT_EQ(std::u16string(m.text), slot == 15 ? u"auto" : u"");
    EXPECT_EQ(m.auto_process, slot == 15 ? 1 : 0);
  }

  // Ten 32-bit numbers fill bytes 0 to 39 of the record, and 2147483647, the largest of them,
  // leaves an upper limit open. The bytes from 40 on must be zero.
  const std::vector<uint8_t> colloc = Record<settings::TCollocateScriptSettingsRec>(GetCollocateScriptSettings);
  const int32_t expected[] = {100, 1, 2147483647, 10, 2147483647, 1, 2147483647, 1, 2147483647, 10};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(At<int32_t>(colloc, 4 * i), expected[i]) << 4 * i;
  for (size_t i = 40; i < colloc.size(); ++i) EXPECT_EQ(colloc[i], 0) << i;

  EXPECT_EQ(At<int32_t>(Record<settings::QS_keywords_settings_type32>(GetKeywordsSettings), 1048), 500);
  EXPECT_EQ(Record<settings::TWordlist_settings_rec>(GetWordlistSettings)[23], 50);
  // The cast to unsigned comes before the shift, so that a set top bit is not copied into the bits
  // above the flag.
  for (uint8_t tool = 0; tool < 3; ++tool) EXPECT_EQ(static_cast<uint32_t>(GetStopListSettings(tool)) >> 24, 0u) << int(tool);
}

TEST(IniConversions, Table) {
  // Each word is one bit of the result: bold and underline give 5, and all four words together
  // give 15.
  EXPECT_EQ(TypefaceFromWords(u"bold underline"), 5);
  EXPECT_EQ(TypefaceFromWords(u"Bold"), 0);  // case-sensitive
  EXPECT_EQ(TypefaceToWords(15), u"[]+bold+italics+strikeout+underline");
  EXPECT_EQ(TypefaceToWords(0), u"[]");
  EXPECT_EQ(StyleIndexFromName(u"nosuch"), 7);
  EXPECT_EQ(StyleIndexFromName(u"Blue"), 0);
  EXPECT_EQ(StyleIndexFromName(u"blue"), 7);  // exact names only
  // The first number goes into the low 16 bits and the second into the high ones: 4 * 65536 + 2 is
  // 0x00040002. In the same way "5,5" gives 5 * 65536 + 5 = 327685.
  EXPECT_EQ(TwoIntsFromString(u"2-4", u'-'), 0x00040002);
  EXPECT_EQ(TwoIntsFromString(u"5,5", u','), 327685);
  EXPECT_EQ(TwoIntsFromString(u"3", u'-'), std::nullopt);
  EXPECT_EQ(TwoIntsFromString(u"2-x", u'-'), std::nullopt);
  EXPECT_EQ(TwoIntsToString(0x00040002, u'-'), u"2-4");

  // A name followed by a number in brackets. If either bracket is missing, both results are empty;
  // if only the number is bad, the name is kept and the number is 0.
  struct NameCase {
    const char16_t* text;
    const char16_t* name;
    int32_t number;
  } names[] = {{u"Copy (22)", u"Copy", 22}, {u"Copy 22)", u"", 0}, {u"Copy (x)", u"Copy", 0}, {u"Copy (22", u"", 0}};
  for (const NameCase& c : names) {
    // Starting from "junk" shows that the name is overwritten even when the text does not fit the
    // pattern.
    std::u16string name = u"junk";
    EXPECT_EQ(NameAndNumberFromString(c.text, name), c.number);
    EXPECT_EQ(name, c.name);
  }

  test::ScopedEnv env;
  env.Set("LC_ALL", std::string("C"));
  EXPECT_EQ(FormattedFloat(2.5, 3), u"2.5");
  EXPECT_EQ(FormattedFloat(2, 3), u"2");
  EXPECT_EQ(FormattedFloat(1.0 / 3, 2), u"0.33");
  // The locale is changed between two calls, so this also checks that FormattedFloat does not hold
  // on to the earlier separator.
  env.Set("LC_ALL", std::string("de_DE.UTF-8"));
  EXPECT_EQ(FormattedFloat(2.5, 3), u"2,5");

  uint8_t keys[6];
  SortKeysFromString(u"centre", keys);
  // A single name fills the first key, and 13, the code of Filename, fills the two after it. The
  // last three bytes form a second group that is set as well.
  EXPECT_EQ(std::vector<uint8_t>(keys, keys + 6), (std::vector<uint8_t>{5, 13, 13, 1, 13, 13}));
  SortKeysFromString(u"R1,nosuch,Filename,L5", keys);
  // R1 is 6, the unknown name becomes 13 just as Filename does, and L5 comes fourth, so it has no
  // place among the three keys.
  EXPECT_EQ(std::vector<uint8_t>(keys, keys + 3), (std::vector<uint8_t>{6, 13, 13}));
  const uint8_t three[3] = {6, 6, 8};
  // Writing stops at the first repeated key: after 6 comes 6 again, so the 8 that follows is not
  // written either.
  EXPECT_EQ(SortKeysToString(three), u"R1");
  const uint8_t distinct[3] = {6, 7, 8};
  EXPECT_EQ(SortKeysToString(distinct), u"R1,R2,R3");

  // The codes in braces are matched by exact case, so {cr} stays as text.
  EXPECT_EQ(rt::EncodedCRLFTAB(u"a{CR}{LF}b{TAB}{cr}"), u"a\r\nb\t{cr}");
}


// One key (or a few) against the bytes it must leave in a record.
struct EdgeCase {
  const char* name;
  std::string ini;                            // the whole file
  // Runs after the defaults are stored, so it can put in a value that the reading must replace or
  // must leave alone. It may be null.
  std::function<void()> before;               // settings made before reading
  // Receives the fixture because some expected values are paths under its temporary folder.
  std::function<void(IniSettingsTest&)> check;
};

std::vector<uint8_t> ConcRec() { return Record<settings::TConcSettingsRec32>(GetConcSaveRec); }
std::vector<uint8_t> PrinterRec() { return Record<settings::TPrinterPrefsRec>(GetPrinterPrefs); }
std::vector<uint8_t> MediaRec() { return Record<settings::TMediaMarkersRec>(GetMediaMarkers); }
std::vector<uint8_t> IndexRec() { return Record<settings::TWordlist_index_settings_rec>(GetWordlistIndexSettings); }
// Reads a fixed text field of the given number of units and cuts it at the first zero. A field
// without a zero is returned whole.
std::u16string TextAt(const std::vector<uint8_t>& rec, size_t offset, size_t units) {
  std::u16string s(units, u'\0');
  std::memcpy(s.data(), rec.data() + offset, units * 2);
  return s.substr(0, s.find(u'\0'));
}

TEST_F(IniSettingsTest, KeyEdgeCases) {
  const std::string conc = ToolSection(1), words = ToolSection(0), kws = ToolSection(2);
  // Longer than the 31-unit field it is written to: 30 units are kept and the last one stays free
  // for the terminating zero.
  const std::string forty(40, 'm');
  const EdgeCase cases[] = {
      {"ruler divisions 1", "[COLOURS]\nruler divisions=1\n", nullptr,
       [](auto&) {
         // A value below the smallest allowed is raised to 2 and does not fall back to the default
         // of 8.
         EXPECT_EQ(At<int32_t>(Record<settings::TRulerPlotWordCloudColoursRec>(GetRulerPlotWordCloudFeatures), 40), 2);
       }},
      {"max. word length 300", words + "max. word length=300\n", nullptr,
       [](auto&) { EXPECT_EQ(Record<settings::TWordlist_settings_rec>(GetWordlistSettings)[23], 44); }},
      {"collocate horizons", conc + "collocate horizons=5,5\n", nullptr,
       [](auto&) { EXPECT_EQ(At<int32_t>(ConcRec(), 1704), 327685); }},
      {"collocate horizons without comma", conc + "collocate horizons=7\n",
       [] { SetConcSaveRecCollocHorizons(0x00030002); },
       [](auto&) { EXPECT_EQ(At<int32_t>(ConcRec(), 1704), 0x00030002); }},
      {"cluster sizes, word lists", words + "cluster sizes=2-4\n", nullptr,
       [](auto&) {
         // The same key is stored differently per tool: for word lists as two 32-bit numbers in
         // the index record, for tool 1 as two 16-bit numbers in its own record.
         EXPECT_EQ(At<int32_t>(IndexRec(), 3244), 2);
         EXPECT_EQ(At<int32_t>(IndexRec(), 3260), 4);
       }},
      {"cluster sizes, vedivarances", conc + "cluster sizes=2-4\n", nullptr,
       [](auto&) {
         EXPECT_EQ(At<int16_t>(ConcRec(), 1758), 2);
         EXPECT_EQ(At<int16_t>(ConcRec(), 1760), 4);
       }},
      {"cluster sizes not numbers", conc + "cluster sizes=2-x\n", [] { SetConcSaveRecClusterNMIn(3); },
       [](auto&) {
         // One bad half spoils the whole pair: the 2 is readable but is not stored, so the earlier
         // 3 remains and a failure message is set.
         EXPECT_EQ(At<int16_t>(ConcRec(), 1758), 3);
         EXPECT_FALSE(rt::FailureMessage().empty());
       }},
      {"print units cm, margin 2.54", "[PRINTING]\nprint units=cm\nprint left margin=2.54\n", nullptr,
       [](auto&) {
         EXPECT_EQ(PrinterRec()[345], 1);
         // Margins are kept in inches whatever the unit in the file, so 2.54 cm is stored as 1.0.
         // The margin missing from the file goes through the same conversion from its default.
         EXPECT_EQ(At<float>(PrinterRec(), 328), 1.0f);
         EXPECT_EQ(At<float>(PrinterRec(), 332), 1.0f);  // default 2.54 cm
       }},
      {"print units inches", "[PRINTING]\nprint units=inch\nprint top margin=0.5\n", nullptr,
       [](auto&) {
         EXPECT_EQ(PrinterRec()[345], 0);
         // With inches as the unit the number is stored unchanged.
         EXPECT_EQ(At<float>(PrinterRec(), 336), 0.5f);
       }},
      {"in colour false, landscape", "[PRINTING]\nin colour=0\nprint orientation=landscape\n", nullptr,
       [](auto&) {
         // This byte has the opposite sense of the key: "in colour=0" stores 1.
         EXPECT_EQ(PrinterRec()[326], 1);
         EXPECT_EQ(PrinterRec()[344], 1);
       }},
      {"characters to save and tag gap below", conc + "characters to save=100\nmax. tag gap=50\n", nullptr,
       [](auto&) {
         // These two keys are moved to the nearest limit instead of being refused: 100 becomes 500
         // and 50 becomes 100. The next case does the same at the upper end, with 3000 and 1000.
         EXPECT_EQ(At<uint16_t>(ConcRec(), 1740), 500);
         EXPECT_EQ(At<int32_t>(ConcRec(), 1772), 100);
       }},
      {"characters to save and tag gap above", conc + "characters to save=5000\nmax. tag gap=2000\n", nullptr,
       [](auto&) {
         EXPECT_EQ(At<uint16_t>(ConcRec(), 1740), 3000);
         EXPECT_EQ(At<int32_t>(ConcRec(), 1772), 1000);
       }},
      {"out-of-range values change nothing",
       "[TAGS]\ntag search span=9\n[ADVANCED]\ntimeline date delicacy=12\n[GENERAL]\nopen or save format=7\n",
       [] {
         // Unlike the bounded keys above, these three drop a value outside their range, so what
         // was stored before must survive the reading.
         SetIgnoreTagsSpan(77);
         SetTimeLinePlotBase(5);
         SetOpenAndSaveDialogOption(3);
       },
       [](auto&) {
         EXPECT_EQ(GetIgnoreTagsSpan(), 77);
         EXPECT_EQ(GetTimeLinePlotBase(), 5);
         EXPECT_EQ(GetOpenAndSaveDialogOption(), 3);
       }},
      {"sort with one name", conc + "vedivarance sort=centre\n", nullptr,
       [](auto&) {
         // One name sets the first key to 5, and 13 takes the place of the two missing ones. An
         // empty value, in the next case, gives the default R1, R2, R3 instead, which is 6, 7, 8.
         EXPECT_EQ(ConcRec()[1745], 5);
         EXPECT_EQ(ConcRec()[1746], 13);
         EXPECT_EQ(ConcRec()[1747], 13);
       }},
      {"empty sort restores the default", conc + "vedivarance sort=\n", nullptr,
       [](auto&) {
         const std::vector<uint8_t> r = ConcRec();
         EXPECT_EQ(std::vector<uint8_t>(r.begin() + 1745, r.begin() + 1748), (std::vector<uint8_t>{6, 7, 8}));
       }},
      {"display items in capitals", conc + "default vedivarance display=HIDE WORDS,hide heading tags,nonsense\n",
       [] {
         // Bit 0x10 is set beforehand to show that the names add to the bits already there: 0x10
         // with 0x02 gives 0x12. Letter case does not matter, and the unknown name is passed over.
         SetConcSaveRecDisplayOptions(0x10);
         SetConcSaveRecHideOptions(0);
       },
       [](auto&) {
         EXPECT_EQ(ConcRec()[1744], 0x12);
         EXPECT_EQ(ConcRec()[1766], 0x08);
       }},
      {"keyword sort by first letter", kws + "keyword sort=keyness first\n", [] { SetKwSort(0); },
       [](auto&) { EXPECT_EQ(GetKwSort(), 6); }},
      {"keyword sort as the writer names it", kws + "keyword sort=By Keyness\n", [] { SetKwSort(4); },
       [](auto&) { EXPECT_EQ(GetKwSort(), 6); }},
      {"media extensions, two items", "[MEDIA FILES]\nmedia filename extensions=*.ogg, .flac\n",
       [] {
         settings::TMediaMarkersRec m;
         GetMediaMarkers(&m);
         // Ten bytes are the four units of ".mp4" and its terminating zero.
         std::memcpy(reinterpret_cast<uint8_t*>(&m) + 1200, u".mp4", 10);
         SetMediaMarkers(&m);
       },
       [](auto&) {
         // The slots are 22 bytes apart, 11 units each. The star and the blank before an item are
         // removed, and slots beyond the listed items are not cleared.
         EXPECT_EQ(TextAt(MediaRec(), 1156, 11), u".ogg");
         EXPECT_EQ(TextAt(MediaRec(), 1178, 11), u".flac");
         EXPECT_EQ(TextAt(MediaRec(), 1200, 11), u".mp4");  // slot 2 as it was
       }},
      {"text of 40 units into 31", "[MEDIA FILES]\nmarker of start of filename=" + forty + "\n", nullptr,
       [](auto&) { EXPECT_EQ(TextAt(MediaRec(), 1046, 31), std::u16string(30, u'm')); }},
      {"markers take their own automatic flag",
       "[TEXT CHARACTERISTICS]\nend of sentence marker=auto\nstart of paragraph marker={CR}{LF}\n", nullptr,
       [](auto&) {
         settings::TTextsett_rec32 text{};
         GetTextSettings(&text);
         EXPECT_EQ(text.standard_markers[1].auto_process, 1);
         EXPECT_EQ(std::u16string(text.standard_markers[2].text), u"\r\n");
         EXPECT_EQ(text.standard_markers[2].auto_process, 0);
       }},
      {"concgram thresholds", "[QSCONCGRAM]\nconcgram procedures and thresholds=MI3,4.5,T score,,mi,9\n", nullptr,
       [](auto&) {
         const auto r = Record<settings::TConcgramMutualChecks>(GetConcgramMutualChecks);
         // Each procedure takes 8 bytes, a flag at offset 4 and a float threshold at offset 8. MI3
         // is entry 2, so its flag is byte 20 and its threshold starts at byte 24.
         EXPECT_EQ(r[4 + 8 * 2], 1);
         EXPECT_EQ(At<float>(r, 8 + 8 * 2), 4.5f);
         EXPECT_EQ(r[4 + 8 * 5], 0);  // empty threshold
       }},
      {"column visibility", conc + "show Set column=0\nshow N column=0\n" + kws + "show Keyness column=0\n",
       [] { SetDefaultColumnVisible(10, 0, 1); },
       [](auto&) {
         // The columns of tool 1 are kept under index 10 and those of tool 2 under index 1. "show
         // N column" matches no key, so column 0 keeps the 1 stored beforehand.
         EXPECT_EQ(GetDefaultColumnVisible(10, 2), 0);
         EXPECT_EQ(GetDefaultColumnVisible(10, 0), 1);  // columns 0 and 1 have no key
         EXPECT_EQ(GetDefaultColumnVisible(1, 8), 0);
         EXPECT_EQ(GetDefaultColumnVisible(1, 7), 1);
       }},
      {"unknown colour style", "[COLOURS]\ngeneral colour style=nosuch\ntimeline hits blob=#010203\n",
       [] {
         rt::SetGlobal_TMSStyle(3);
         SetCurrentTMSStyle(3);
         SetWordHandling1Colour(7, 0, 0x123456);
       },
       [](auto&) {
         // An unknown style name gives style 7 both in the process and in the block, replacing the
         // 3 set beforehand.
         EXPECT_EQ(rt::Global_TMSStyle(), 7);
         EXPECT_EQ(GetCurrentTMSStyle(), 7);
         EXPECT_EQ(GetWordHandling1Colour(7, 0), GetWordHandling1ColourDEFAULT(7, 0));  // reset first
         // A colour is written red first but stored with red in the lowest byte, so #010203
         // becomes 0x030201. It must be applied after the reset to the style's defaults, or the
         // reset would wipe it out.
         EXPECT_EQ(GetWordHandling1Colour(7, 1), 0x030201);
       }},
      {"right-click actions", "[ADVANCED]\nright-click actions=Copy, Zap: x\n", [] { SetPopupMenuTagInUse(12, 1); },
       [](auto&) {
         EXPECT_EQ(GetPopupMenuTagInUse(22), 1);
         EXPECT_EQ(GetPopupMenuTagInUse(11), 1);
         // The key replaces the whole selection: item 12 was switched on beforehand and is not in
         // the list, so it goes off.
         EXPECT_EQ(GetPopupMenuTagInUse(12), 0);
       }},
      {"menu shortcut used elsewhere", "[ADVANCED]\nmenu shortcuts=Open...(3):Ctrl+C\n", nullptr,
       [](auto&) {
         // Ctrl+C already belongs to item 22, so item 3 keeps its Ctrl+O and no shortcut is held
         // twice.
         EXPECT_EQ(GetMenuShortcut(3, 0), TextToShortCut(u"Ctrl+O"));
         EXPECT_EQ(GetMenuShortcut(22, 0), TextToShortCut(u"Ctrl+C"));
       }},
      {"menu shortcut stored", "[ADVANCED]\nmenu shortcuts=Open...(3):Ctrl+K\n", nullptr,
       [](auto&) { EXPECT_EQ(GetMenuShortcut(3, 0), TextToShortCut(u"Ctrl+K")); }},
      {"percentages in columns", "[GENERAL]\nshow percentages in columns=3\n", [] { SetMenuItemChecked(106, 0); },
       [](auto&) {
         // One number sets two things: being above zero it ticks menu item 106, and its value 3 is
         // stored as well.
         EXPECT_EQ(GetMenuItemChecked(106), 1);
         EXPECT_EQ(GetDisplayWordsPerMillion(), 3);
       }},
      {"stop list case without a key", words + "stoplist is case sensitive=1\n", nullptr,
       [](auto&) {
         // The flag is the top byte of the tool's stop list settings. Tool 1 has no such key in
         // this file and must not pick up the flag of tool 0.
         EXPECT_EQ(static_cast<uint32_t>(GetStopListSettings(0)) >> 24, 1u);
         EXPECT_EQ(static_cast<uint32_t>(GetStopListSettings(1)) >> 24, 0u);
       }},
      {"placeholder paths", kws + "reference corpus=%USER_FOLDER%/ref/corpus.lst\n", nullptr,
       [](IniSettingsTest& t) {
         // The placeholder stands for the folder of the settings file being read, which here is
         // the temporary folder.
         const auto r = Record<settings::QS_keywords_settings_type32>(GetKeywordsSettings);
         EXPECT_EQ(TextAt(r, 2142, 261), U16(t.dir_ + "/ref/corpus.lst"));
       }},
      {"empty path is no path", "[MEDIA FILES]\nmedia folder=\n", nullptr,
       [](IniSettingsTest&) { EXPECT_EQ(std::u16string(GetDownloadMediaFolder()), u""); }},
      {"absent path takes its default", "[MEDIA FILES]\n", nullptr,
       [](IniSettingsTest& t) { EXPECT_EQ(std::u16string(GetDownloadMediaFolder()), U16(t.dir_ + "/download")); }},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Defaults come first, then the case's own preparation, then the reading. In another order the
    // preparation would be lost or one case would leak into the next.
    SetAllDefaults();
    rt::ClearFailureMessage();
    if (c.before) c.before();
    ASSERT_TRUE(ReadIni(c.ini));
    c.check(*this);
  }
}

TEST_F(IniSettingsTest, IndexFolderOfTheFileNameStaysWhateverTheLogging) {
  for (bool logging : {false, true}) {
    SCOPED_TRACE(logging);
    if (logging) StartLog();
    // The folder that the index name leads to exists before the reading, so the test can tell
    // whether the reading leaves it alone.
    fs::create_directories(dir_ + "/idx.tokens");
    ASSERT_TRUE(ReadIni("[INDEXING]\nindex filename=%USER_FOLDER%/idx\n"));
    EXPECT_TRUE(fs::is_directory(dir_ + "/idx.tokens"));
    // An index name directly in the user folder leaves entry 23 empty. The name one folder further
    // down, read after the loop, is stored with ".tokens" added although "sub" does not exist.
    EXPECT_EQ(std::u16string(GetLastUsedFile(23)), u"");
  }
  ASSERT_TRUE(ReadIni("[INDEXING]\nindex filename=%USER_FOLDER%/sub/idx\n"));
  EXPECT_EQ(std::u16string(GetLastUsedFile(23)), U16(dir_ + "/sub/idx.tokens"));
}

TEST_F(IniSettingsTest, NetworkFolderSwitch) {
  // The file's own folder, in other case and with a trailing "/": no switch.
  std::string upper_dir = dir_;
  // toupper is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char first.
  for (char& c : upper_dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::u16string file = U16(Write("quillo7.ini", "[NETWORK]\nnetwork-read/write folder=" + upper_dir + "/\n"));
  const std::u16string first = file;
  ASSERT_TRUE(ReadOrWriteIniSettings(file, 1));
  // The upper-case path need not exist on disk, so the two folders must be found equal by
  // comparing their names without regard to case.
  EXPECT_EQ(file, first);

  // A relative folder is not taken.
  file = U16(Write("quillo7.ini", "[NETWORK]\nnetwork-read/write folder=other\n"));
  ASSERT_TRUE(ReadOrWriteIniSettings(file, 1));
  EXPECT_EQ(file, first);
  EXPECT_EQ(std::u16string(GetUserReadWriteFolder()), U16(dir_));

  // Another folder holding the host program's ini: reading continues there.
  const std::string program = fs::read_symlink("/proc/self/exe").stem().string();
  // The file in the other folder is looked for under the name of the running program, not
  // quillo7.ini, so the test takes that name from its own executable.
  Write("other/" + program + ".ini", "[GENERAL]\ninterface language=9\n");
  // The folder is given in quotes, which must be removed. The language is 4 here and 9 in the
  // other file, so the result shows which file had the last word.
  file = U16(Write("quillo7.ini", "[NETWORK]\nnetwork-read/write folder=\"" + dir_ +
                                      "/other\"\n[GENERAL]\ninterface language=4\n"));
  ASSERT_TRUE(ReadOrWriteIniSettings(file, 1));
  // The caller's name is changed to the file that was read in the end, so a later write would go
  // there.
  EXPECT_EQ(file, U16(dir_ + "/other/" + program + ".ini"));
  EXPECT_EQ(GetChosenLanguageInterface(), 9);
  EXPECT_EQ(std::u16string(GetUserReadWriteFolder()), U16(dir_ + "/other"));
  EXPECT_FALSE(fs::exists(dir_ + "/other/interfaces"));  // reading makes nothing
}

// Reading a settings file, and writing one, makes no folder: folders that do
// not exist yet are taken and made only when a run saves a result there.
TEST_F(IniSettingsTest, ReadingAndWritingSettingsMakeNoFolders) {
  ASSERT_TRUE(fs::create_directories(dir_ + "/cfg"));
  const std::string away = dir_ + "/away";
  const std::string ini = "[NETWORK]\nnetwork-read/write folder=" + away + "/net\n[FOLDERS]\ntexts=" + away +
                          "/texts\n" + "Word lists=" + away + "/lists\n[MEDIA FILES]\nmedia folder=" + away +
                          "/media\n[INDEXING]\nindex filename=" + away + "/idx/name\n";
  // Directory iteration has no fixed order, so the names are sorted to make two listings
  // comparable.
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  Write("cfg/plain.ini", ini);
  const std::vector<std::string> before = entries();
  std::u16string file = U16(dir_ + "/cfg/plain.ini");
  ASSERT_TRUE(ReadOrWriteIniSettings(file, 1));
  EXPECT_EQ(entries(), before);
  // The folders are taken all the same.
  EXPECT_EQ(std::u16string(GetDefaultTextFolder()), U16(away + "/texts"));
  EXPECT_EQ(std::u16string(GetDefaultFolder(0)), U16(away + "/lists"));
  EXPECT_EQ(std::u16string(GetDownloadMediaFolder()), U16(away + "/media"));
  EXPECT_EQ(std::u16string(GetUserReadWriteFolder()), U16(away + "/net"));

  // The defaults (folders under the settings file's own folder) and writing.
  SetAllDefaults();
  std::u16string empty = U16(Write("cfg/empty.ini", ""));
  ASSERT_TRUE(ReadOrWriteIniSettings(empty, 1));
  std::u16string out = U16(dir_ + "/cfg/out.ini");
  ASSERT_TRUE(ReadOrWriteIniSettings(out, 0));
  std::vector<std::string> now = entries();
  // The two settings files made by this part are expected and are taken out of the list. Whatever
  // else is new, such as a folder from the defaults, makes the comparison fail.
  now.erase(std::remove(now.begin(), now.end(), dir_ + "/cfg/out.ini"), now.end());
  now.erase(std::remove(now.begin(), now.end(), dir_ + "/cfg/empty.ini"), now.end());
  EXPECT_EQ(now, before);

  // A path that is a file, or a relative one, is still refused.
  Write("file", "x");
  // A value that no default gives, so finding it afterwards proves that the refused path changed
  // nothing.
  SetDefaultFolder(0, u"/kept");
  ASSERT_TRUE(ReadIni("[FOLDERS]\nWord lists=" + dir_ + "/file\n"));
  EXPECT_EQ(std::u16string(GetDefaultFolder(0)), u"/kept");
}

TEST_F(IniSettingsTest, NetworkInstallation) {
  SetNetworkCopy(true);
  // Set to 0 first, so that the 1 expected below must come from the reading.
  SetQSHelpAccessMode(0);
  ASSERT_TRUE(ReadIni("[GENERAL]\ncheck for updates=weekly\nhelp access=CHM\n"));
  // On a network copy "weekly" is not followed and 3 is stored; the same key gives 1 once the
  // network flag is off.
  EXPECT_EQ(GetUpdateCheckFrequency(), 3);
  EXPECT_EQ(GetQSHelpAccessMode(), 1);  // from NETWORK, default "URL"
  ASSERT_TRUE(ReadIni("[NETWORK]\nhelp access=CHM\n"));
  EXPECT_EQ(GetQSHelpAccessMode(), 0);
  SetNetworkCopy(false);
  ASSERT_TRUE(ReadIni("[GENERAL]\ncheck for updates=weekly\n[NETWORK]\nhelp access=URL\n"));
  EXPECT_EQ(GetUpdateCheckFrequency(), 1);
  EXPECT_EQ(GetQSHelpAccessMode(), 0);  // from GENERAL, default "CHM"
}

TEST_F(IniSettingsTest, EncodingsGiveOneBlock) {
  const std::u16string text =
      u"[general]\r\nKEEP EVERYTHING SIMPLE=0\r\n[PRINTING]\r\nprint header=caf\u00e9\r\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t c : text) {
    // Each unit is split into two bytes: U+00E9 becomes E9 00 in the first text and 00 E9 in the
    // second. Section and key are also in unusual case, so their matching is tested along the way.
    le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  }
  const std::string utf8 = Utf8(text);
  std::string ansi = utf8;
  // The two UTF-8 bytes of the accented letter become the single byte E9. Followed by a line end
  // that is not valid UTF-8, so a reader has to fall back to a one-byte encoding.
  ansi.replace(ansi.find("\xC3\xA9"), 2, "\xE9");
  std::vector<uint8_t> first;
  for (const std::string& bytes : {le, be, utf8, "\xEF\xBB\xBF" + utf8, ansi}) {
    SetAllDefaults();
    ASSERT_TRUE(ReadIni(bytes));
    EXPECT_EQ(GetSettingsSimple(), 0);
    EXPECT_EQ(TextAt(PrinterRec(), 0, 81), u"caf\u00e9");
    // The whole block is compared with that of the first encoding, so a difference in a setting
    // the test does not name shows up too.
    const std::vector<uint8_t> now = block_.Snapshot();
    if (first.empty()) first = now;
    EXPECT_TRUE(Differences(first, now).empty());
  }
}

// The fixture names tool sections "[@n]" and tool folder keys "@@n=".
std::string EveryKeyFile() {
  std::ifstream in(std::string(QS_TEST_FIXTURES) + "/every_key_off_default.ini", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // Both marks are four characters long, which is the length given to replace. Each replacement
  // removes a mark, so the search can start again from the beginning until none is left.
  for (uint8_t tool : {0, 1, 2, 3, 5}) {
    const std::string n = std::to_string(tool);
    for (size_t at; (at = text.find("[@" + n + "]")) != std::string::npos;)
      text.replace(at, 4, "[" + Utf8(Upper(rt::ToolName(tool))) + "]");
    for (size_t at; (at = text.find("@@" + n + "=")) != std::string::npos;)
      text.replace(at, 4, Utf8(rt::ToolName(tool)) + "=");
  }
  return text;
}

TEST_F(IniSettingsTest, RoundTripThroughTheWriteMode) {
  ASSERT_TRUE(ReadIni(EveryKeyFile()));
  const std::vector<uint8_t> read = block_.Snapshot();
  // If the file were ignored, defaults would be compared with defaults and the round trip would
  // pass for nothing.
  EXPECT_EQ(GetChosenLanguageInterface(), 3);  // the file was read at all

  const std::string old_text = "[OLD]\nkey=value\n";
  // A file is already there under the output name, so that writing has something to move to the
  // .bak file.
  std::u16string out = U16(Write("written.ini", old_text));
  ASSERT_TRUE(ReadOrWriteIniSettings(out, 0));
  std::ifstream bak(dir_ + "/written.ini.bak", std::ios::binary);
  std::stringstream ss;
  ss << bak.rdbuf();
  EXPECT_EQ(ss.str(), old_text);

  // Every key of the file was written again.
  const std::string every = EveryKeyFile();
  rt::TMyMemIniFile written(out);
  std::string section;
  for (size_t pos = 0; pos < every.size();) {
    const size_t end = every.find('\n', pos);
    // The last line may lack a line end: end is then npos, and the length reaches to the end of
    // the text.
    const std::string line = every.substr(pos, end - pos);
    pos = end == std::string::npos ? every.size() : end + 1;
    if (line.empty()) continue;
    if (line[0] == '[') section = line.substr(1, line.size() - 2);
    else EXPECT_TRUE(written.ValueExists(U16(section), U16(line.substr(0, line.find('='))))) << line;
  }

  // The defaults wipe out the first reading, so every setting that matches afterwards was carried
  // by the written file.
  SetAllDefaults();
  ASSERT_TRUE(ReadOrWriteIniSettings(out, 1));
  const std::vector<uint8_t> again = block_.Snapshot();
  for (const auto& [offset, length] : Differences(read, again))
    ADD_FAILURE() << "block differs at " << offset << " for " << length << " bytes";
}

// A written file's text without its line of the day it was written.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  // The match starts at the line end before the key, and the erasure stops just before the next
  // one. "a", the dated line and "b" therefore leave "a" and "b" on two lines.
  if (const size_t at = text.find("\ndefaults saved="); at != std::string::npos)
    text.erase(at, text.find('\n', at + 1) - at);
  return text;
}

// A file written, read and written again is the same file, and what was
// read is what was written: from the factory defaults with and without a
// documents folder (empty folders, no index file, no proxy port), and for
// each key-word sort the writer names.
TEST_F(IniSettingsTest, AWrittenFileReadsBackAndIsWrittenAgainTheSame) {
  // The round with a documents folder has to come first, because the variables removed for the
  // second round are not set again within the test.
  for (const bool documents : {true, false}) {
    if (!documents) {
      env_.Set("HOME", std::nullopt);
      env_.Set("XDG_DOCUMENTS_DIR", std::nullopt);
      env_.Set("XDG_CONFIG_HOME", std::nullopt);
    }
    for (const uint8_t sort : {0, 4, 5, 6}) {
      SCOPED_TRACE(std::string(documents ? "documents folder, " : "no documents folder, ") + "sort " +
                   std::to_string(sort));
      SetAllDefaults();
      SetKwSort(sort);
      std::u16string first = U16(dir_ + "/first.ini"), second = U16(dir_ + "/second.ini");
      ASSERT_TRUE(ReadOrWriteIniSettings(first, 0));
      // Without this the sort would still be in the block from before, and reading it back would
      // prove nothing.
      SetAllDefaults();
      ASSERT_TRUE(ReadOrWriteIniSettings(first, 1));
      EXPECT_EQ(GetKwSort(), sort);
      ASSERT_TRUE(ReadOrWriteIniSettings(second, 0));
      const std::string a = FileText(dir_ + "/first.ini"), b = FileText(dir_ + "/second.ini");
      EXPECT_EQ(a, b);
      if (!documents) {
        // Each text includes the line ends on both sides, so it matches a whole line and shows
        // that nothing follows the equals sign.
        for (const char* line : {"\nmedia folder=\n", "\nindex filename=\n", "\nproxy port=0\n", "\ntexts=\n"})
          EXPECT_NE(a.find(line), std::string::npos) << line;
      }
    }
  }
}

// The warnings of the last reading, one text.
std::string WarningsText() {
  // One line per warning, so an empty text means that there was none.
  std::string out;
  for (const std::u16string& w : IniReadWarnings()) out += rt::PathToUtf8(w) + "\n";
  return out;
}

// What the reader makes of a value is said in a warning: names it does not
// know (with the nearest it knows), numbers kept in fewer bits than given,
// numbers bounded, sort names, and long values cut.
TEST_F(IniSettingsTest, WarningsSayWhatWasStored) {
  const std::string conc = ToolSection(1), words = ToolSection(0);
  struct Case {
    const char* name;
    std::string ini;
    // These are parts of warnings, one entry per warning expected, since their number is compared
    // with the number of warnings.
    std::vector<std::string> said;  // each in the warnings
    std::function<void()> check;
  };
  // Far longer than a warning should repeat: the first 60 characters are quoted, followed by the
  // full length.
  const std::string long_value(5000, 'x');
  const Case cases[] = {
      {"unknown key",
       words + "case sensitiv wordlisting=1\n",
       {"[WORD LISTS] case sensitiv wordlisting: not a known key of this section; it is not read (the nearest "
        "known key is \"case sensitive wordlisting\")"},
       nullptr},
      {"unknown section",
       "[WORD LIST]\nmin. word length=3\n",
       {"[WORD LIST]: not a known section; nothing of it is read (the nearest known section is [WORD LISTS])"},
       [] { EXPECT_EQ(Record<settings::TWordlist_settings_rec>(GetWordlistSettings)[22], 1); }},
      {"byte field",
       words + "max. word length=300\n",
       {"max. word length=300: not from 0 to 255 (it is kept in one byte); it is stored as 44"},
       [] { EXPECT_EQ(Record<settings::TWordlist_settings_rec>(GetWordlistSettings)[23], 44); }},
      {"byte field that makes every word too long",
       words + "max. word length=256\n",
       {"it is stored as 0, which makes every word too long"},
       nullptr},
      {"16-bit field",
       words + "type/token basis=70000\n",
       {"type/token basis=70000: not from 0 to 65535 (it is kept in 16 bits); it is stored as 4464"},
       [] {
         const auto r = Record<settings::TWordlist_settings_rec>(GetWordlistSettings);
         // The 16 bits are put together from two bytes, low byte first: 70000 - 65536 = 4464.
         EXPECT_EQ(r[0] | (r[1] << 8), 4464);
       }},
      {"16-bit setter",
       words + "width (print units) of word column=40000\n",
       {"not from -32768 to 32767 (it is kept in 16 bits); it is stored as -25536"},
       [] { EXPECT_EQ(GetBaseHeadingsWidth(0), -25536); }},
      {"save as text characters bounded",
       conc + "vedivarance save as text characters=10000000\n",
       {"vedivarance save as text characters=10000000: not from 0 to 3000; 3000 is used"},
       [] { EXPECT_EQ(GetConcCharactersForTextOnly(), 3000); }},
      {"dispersion divisions bounded",
       words + "dispersion divisions=32000\n",
       {"dispersion divisions=32000: not from 0 to 100; 100 is used"},
       [] { EXPECT_EQ(GetWordListDispersionDivisions(), 100); }},
      // Bounded as an index's reader takes them.
      {"index span above",
       "[INDEXING]\nspan=102\n",
       {"span=102: not from 0 to 101; 101 is used"},
       [] { EXPECT_EQ(At<int32_t>(IndexRec(), 3048), 101); }},
      {"index span below",
       "[INDEXING]\nspan=-1\n",
       {"span=-1: not from 0 to 101; 0 is used"},
       [] { EXPECT_EQ(At<int32_t>(IndexRec(), 3048), 0); }},
      {"index span at the top",
       "[INDEXING]\nspan=2147483647\n",
       {"not from 0 to 101; 101 is used"},
       [] { EXPECT_EQ(At<int32_t>(IndexRec(), 3048), 101); }},
      {"index cluster sizes",
       words + "cluster sizes=3-200\n",
       {"cluster sizes=3-200: not from 0 to 102; 3-102 is used"},
       [] {
         // The two sizes are bounded separately: 3 is within range and stays, 200 is lowered to
         // 102.
         EXPECT_EQ(At<int32_t>(IndexRec(), 3244), 3);
         EXPECT_EQ(At<int32_t>(IndexRec(), 3260), 102);
       }},
      {"an unknown sort name gives Filename",
       conc + "vedivarance sort=R1,bogus,L2\n",
       {"\"bogus\" is not a sort name; the second sort key is \"Filename\""},
       [this] {
         const std::vector<uint8_t> r = ConcRec();
         // R1 is 6 and L2 is 3, with 13 for the unknown name between them. The other keys keep
         // their places, and writing the settings gives the name that 13 stands for.
         EXPECT_EQ(std::vector<uint8_t>(r.begin() + 1745, r.begin() + 1748), (std::vector<uint8_t>{6, 13, 3}));
         std::u16string out = U16(dir_ + "/sort.ini");
         ASSERT_TRUE(ReadOrWriteIniSettings(out, 0));
         rt::TMyMemIniFile written(out);
         EXPECT_EQ(written.ReadString(u"VEDIVARANCES", u"vedivarance sort", u""), u"R1,Filename,L2");
       }},
      {"a long value is cut",
       "[TAGS]\ntag search span=" + long_value + "\n",
       {"tag search span=" + std::string(60, 'x') + "... (5000 characters): not a whole number"},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetAllDefaults();
    ASSERT_TRUE(ReadIni(c.ini));
    const std::string text = WarningsText();
    for (const std::string& s : c.said) EXPECT_NE(text.find(s), std::string::npos) << text;
    // Comparing the number as well catches a surplus warning, which the search for the expected
    // texts would miss.
    EXPECT_EQ(IniReadWarnings().size(), c.said.size()) << text;
    EXPECT_LT(text.size(), 1000u);
    if (c.check) c.check();
  }

  // A file the write mode wrote reads back without a warning.
  std::u16string out = U16(dir_ + "/written.ini");
  // The settings written are those left by the last case, so they are the defaults apart from what
  // that case changed.
  ASSERT_TRUE(ReadOrWriteIniSettings(out, 0));
  ASSERT_TRUE(ReadOrWriteIniSettings(out, 1));
  EXPECT_EQ(WarningsText(), "");

  // Many unknown keys give a few lines.
  std::string many = "[GENERAL]\n";
  for (int i = 0; i < 5000; ++i) many += "unknown key " + std::to_string(i) + "=1\n";
  ASSERT_TRUE(ReadIni(many));
  // The first 20 unknown keys get a line each and one more line counts the rest: 5000 - 20 = 4980.
  ASSERT_EQ(IniReadWarnings().size(), 21u);
  EXPECT_NE(WarningsText().find("4980 more unknown sections or keys"), std::string::npos);
}

// Every numeric key of the table given the largest and smallest 32-bit
// values: what it stores stays within what its field and its users take.
TEST_F(IniSettingsTest, NumericKeysAreBounded) {
  const std::string conc = ToolSection(1), words = ToolSection(0);
  struct Bound {
    std::string section_and_key;
    // The getters return integers of different widths. Widening them all to 64 bits lets one
    // comparison serve them without cutting a value.
    std::function<int64_t()> stored;
    int64_t lo, hi;
  };
  const Bound bounds[] = {
      {conc + "vedivarance save as text characters", [] { return GetConcCharactersForTextOnly(); }, 0, 3000},
      {conc + "characters to save", [] { return GetConcSaveRecCharactersToSaveOnDisk(); }, 500, 3000},
      {words + "dispersion divisions", [] { return GetWordListDispersionDivisions(); }, 0, 100},
      {"[TAGS]\ntag search span", [] { return GetIgnoreTagsSpan(); }, 10, 32767},
      {"[ADVANCED]\ntimeline date delicacy", [] { return GetTimeLinePlotBase(); }, 0, 11},
  };
  for (const Bound& b : bounds) {
    for (const char* value : {"2147483647", "-2147483648"}) {
      SCOPED_TRACE(b.section_and_key + "=" + value);
      SetAllDefaults();
      // The text holds the section heading and the key on two lines, so adding the value completes
      // a whole file.
      ASSERT_TRUE(ReadIni(b.section_and_key + "=" + value + "\n"));
      // Some of these keys move the value to a limit and others ignore it and keep the default.
      // Both are accepted here, as long as the result lies in the range.
      EXPECT_GE(b.stored(), b.lo);
      EXPECT_LE(b.stored(), b.hi);
      // Either way the user must be told, and told once.
      EXPECT_EQ(IniReadWarnings().size(), 1u) << WarningsText();
    }
  }
}

}  // namespace
}  // namespace qs
