// Factory defaults: the whole block, the default folders, the colour styles
// and their exports, checked through the accessors and byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "settings/SetstoreLog.h"
#include "settings/SetstoreShared.h"
#include "setstore7.h"
#include "tests/support/scoped_env.h"
#include "tests/support/unique_block.h"

namespace {

namespace fs = std::filesystem;

// Scribble writes this many bytes through the mapped pointer, so it must not exceed the block's
// real size. The last case of the byte table ends exactly here: 10 bytes from offset 96774 reach
// 96784.
constexpr size_t kBlockSize = 96784;

using qs::test::ScopedEnv;

// Reads two digits at a time and skips blanks between pairs, so "E8 03" gives the bytes E8 and 03.
// The two digits of a byte must stand together. A lone digit at the very end is dropped, because
// the loop needs a full pair, and std::stoul throws on text that is not hexadecimal.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') { ++i; continue; }
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::u16string U16(const std::string& s) { return qs::rt::PathFromUtf8(s); }

// Gives each test a mapped block, a scratch folder and a fixed environment. The environment is set
// here, before the test body calls SetAllDefaults, because the expected locale and folders follow
// from it; a test that needs other values overrides them first.
class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qs::test::UseUniqueSettingsBlock();
    SetupSetstoreSharing();
    // A fatal failure in SetUp keeps googletest from running the test body, which would otherwise
    // write through a null pointer in Scribble.
    ASSERT_NE(qs::settings::BlockBytes(), nullptr);
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("defaults_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The expected bytes depend on these three: LC_ALL gives the language fields,
    // XDG_DOCUMENTS_DIR the root of the default folders and TMPDIR the parent of the temporary
    // folder. Without them the results would vary with the machine.
    env_.Set("LC_ALL", "C");
    env_.Set("XDG_DOCUMENTS_DIR", "/srv/docs");
    env_.Set("TMPDIR", dir_.string());
  }
  void TearDown() override {
    qs::settings::CloseSetstoreSharing();
    // The error_code overload reports a failed removal here instead of throwing, so cleaning up
    // cannot end the test program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Asks for the address on each call rather than keeping it, as the mapping lasts only until
  // CloseSetstoreSharing.
  uint8_t* Bytes() { return qs::settings::BlockBytes(); }
  // Returns a copy, so a snapshot taken here keeps its values when the block is scribbled over
  // later. There is no range check: offset + n must stay within kBlockSize.
  std::vector<uint8_t> At(size_t offset, size_t n) {
    return std::vector<uint8_t>(Bytes() + offset, Bytes() + offset + n);
  }
  // Fills the block with a pattern so that nothing is 0 by chance.
  void Scribble() { std::memset(Bytes(), 0xAB, kBlockSize); }
  // The expected temporary folder: TMPDIR, then "quillo7-" and the effective user id, so user 1000
  // gets ".../quillo7-1000".
  std::u16string TempFolder() { return U16((dir_ / ("quillo7-" + std::to_string(::geteuid()))).string()); }

  fs::path dir_;
  ScopedEnv env_;
};

TEST_F(DefaultsTest, SetAllDefaultsGivesTheNamedValues) {
  Scribble();
  SetAllDefaults();
  // The low byte 0x77 is the key F8 and 0x4000 is Ctrl. Alt adds 0x8000, which is why Alt+Ctrl+F8
  // is 0xC077 and appears as "77 C0" in the byte table.
  EXPECT_EQ(GetMenuShortcut(31, 0), 0x4077);  // "Ctrl+F8", current
  EXPECT_EQ(GetMenuShortcut(31, 1), 0x4077);  // and default
  EXPECT_EQ(GetMenuShortcut(2, 1), 0);
  EXPECT_EQ(GetDisplayWordsPerMillion(), 2);
  EXPECT_EQ(GetWordListDispersionDivisions(), 8);
  EXPECT_EQ(std::u16string(GetWordListClusterTag()), u"<mwu>");
  EXPECT_EQ(std::u16string(GetDefaultTextSpecs()), u"*.*");
  EXPECT_EQ(GetMenuAltered(), 1);
  EXPECT_EQ(GetShouldColourPercentages(), 1);
  EXPECT_EQ(GetBaseHeadingsWidth(1), 5);
  EXPECT_EQ(GetBaseHeadingsWidth(0), 2);
  EXPECT_EQ(GetBaseHeadingsWidth(2), 2);
  EXPECT_EQ(GetWordHandling1Colour(7, 9), 0xFFFFFF);
  // Row 1 holds its four colours in the order A, black, C, B, so index 3 is base B. In the block
  // this is 624 + 7 * 240 + 1 * 20 + 3 * 4 = 2336.
  EXPECT_EQ(GetWordHandling4Colour(7, 1, 3), 0xFFFFFF);  // base B of style 7
  EXPECT_EQ(GetCallingTool(), 16);
  EXPECT_EQ(GetCurrentTMSStyle(), 0);
  // The largest signed 32-bit value, stored as FF FF FF 7F at offset 96704.
  EXPECT_EQ(GetMaximumPrintFrequency(), 2147483647);
  EXPECT_EQ(GetAutoSaveMinutes(), 10);
  EXPECT_EQ(GetConcCharactersForTextOnly(), 100);
  EXPECT_EQ(GetMenuItemChecked(177), 1);
  EXPECT_EQ(GetMenuItemChecked(80), 1);
  EXPECT_EQ(GetMenuItemChecked(46), 1);
  EXPECT_EQ(GetMenuItemChecked(47), 0);
  EXPECT_EQ(GetPopupMenuTagInUse(103), 1);
  EXPECT_EQ(GetPopupMenuTagInUse(104), 0);
  EXPECT_EQ(GetShellWnd(), 0u);
  EXPECT_EQ(GetLogging(), 0);
  EXPECT_EQ(GetAskWhetherToSaveModifiedData(), 1);
  EXPECT_EQ(GetAskWhetherToSaveRunConcData(), 0);
}

// Hand-checked bytes at block offsets after SetAllDefaults (with LC_ALL=C,
// whose locale is 0x0409 with code page 1252).
TEST_F(DefaultsTest, SetAllDefaultsWritesTheseBytes) {
  Scribble();
  SetAllDefaults();
  // Offsets are mostly written as record start plus field offset, and values are little-endian:
  // colour CDFAFF is stored as FF FA CD 00. The one-colour table has 13 styles of 12 rows of 4
  // bytes (0 to 623); the four-colour table follows with 13 styles of 12 rows of 20 bytes (624 to
  // 3743). Shortcuts take 2 bytes per tag, so tag 200 lies 400 bytes into its table. Offset 0
  // serves both the size word and the first colour, and the colour must be written last to give
  // the expected bytes.
  struct Case {
    const char* what;
    size_t offset;
    const char* hex;
  } cases[] = {
      {"size word overwritten by style 0 row 0 (008000)", 0, "00 80 00 00"},
      {"style 12 row 11 one colour (808080)", 12 * 48 + 11 * 4, "80 80 80 00"},
      {"style 0 row 0 four colours, typeface, reserved 0", 624,
       "00 00 00 00 00 00 00 00 DA EA FD 00 C4 DA FA 00 00 00 00 00"},
      {"style 3 row 8 typeface 8", 624 + 3 * 240 + 8 * 20 + 16, "08 08 00 00"},
      {"style 5 row 10 colour 2 is CDFAFF", 624 + 5 * 240 + 10 * 20 + 8, "FF FA CD 00"},
      {"keypress mode of tool 1", 12740, "00 01 00"},
      {"tag preferences +0", 38996, "01"},
      {"char-gram settings +0..+8", 39056, "01 01 01 00 03 00 00 00 14 00 00 00"},
      {"char-gram settings +52", 39056 + 52, "02 00 00 00"},
      {"moving window +0 and +12", 39180, "E8 03 00 00 64 00 00 00 00 00 00 00 02 00 00 00 0A 00 00 00"},
      {"detailed consistency min_freq, min_texts", 39248 + 12, "01 00 00 00 01 00 00 00"},
      {"concgram settings", 39308, "01 01 00 00 00 00 00 00 09 00"},
      {"word cloud +3 +4 +8 (0.99) +12 (0.913) +20", 39404,
       "00 00 00 01 01 00 00 00 A4 70 7D 3F 5E BA 69 3F 00 00 00 00 09 00 00 00"},
      {"current list 25", 39465, "19"},
      {"index: relation stop-at byte", 39468 + 3033, "02"},
      {"index: span, joint freq, max working 0.5, statistics 0-5", 39468 + 3048,
       "05 00 00 00 05 00 00 00 00 00 00 3F 00 C0 79 C4 00 00 40 40 00 00 40 40 00 00 80 3F 00 00 40 40 "
       "00 00 00 40 00 C0 79 C4"},
      {"index: statistic 10 stays -999", 39468 + 3060 + 40, "00 C0 79 C4"},
      {"index: relation min texts, min word-2 freq", 39468 + 3128, "01 00 00 00 05 00 00 00"},
      {"index: clusters +3244..+3260", 39468 + 3244, "03 00 00 00 01 00 00 00 00 00 48 42 00 00 00 00 04 00 00 00"},
      {"index: no phrase frames, cluster min freq", 39468 + 3268, "01"},
      {"index: cluster min freq", 39468 + 3276, "03 00 00 00"},
      {"index: index min freq", 39468 + 3292, "05 00 00 00"},
      {"text settings: locale 0x0409", 42848 + 4, "09 04 00 00"},
      {"text settings: font size 10, \"Segoe UI\"", 42848 + 331,
       "0A 53 00 65 00 67 00 6F 00 65 00 20 00 55 00 49 00 00 00"},
      {"text settings: +43 byte 1", 42848 + 43, "01"},
      {"text settings: code pages 1252 and 477", 42848 + 46, "E4 04 DD 01"},
      {"text settings: language name", 42848 + 936, "45 00 6E 00 67 00 6C 00 69 00 73 00 68 00 00 00"},
      {"text settings: tag treatment +1040", 42848 + 1040, "01"},
      {"text settings: clearing default markup", 42848 + 1046, "01"},
      {"text settings: ignore tags < and >", 42848 + 1048,
       "3C 00 00 00 00 00 00 00 00 00 00 00 3E 00 00 00"},
      {"text settings: marker kind 15 \"auto\"", 42848 + 1276, "61 00 75 00 74 00 6F 00 00 00"},
      {"text settings: MaxTexts, tag visibility", 42848 + 2704, "FF FF FF 7F 01"},
      {"update check, convert options, viewer align", 45876, "01 0D 00 01"},
      {"calling tool 16", 45881, "10"},
      {"unexported 16-bit value 38", 46720, "26 00"},
      {"keywords +1040 (0.1) +1044 3 +1048 1000", 46724 + 1040, "CD CC CC 3D 03 00 00 00 E8 03 00 00"},
      {"keywords +1060..+1080", 46724 + 1060,
       "02 00 00 00 01 00 00 00 D0 07 00 00 03 00 00 00 00 00 00 00 05 00 00 00"},
      {"keywords +1589", 46724 + 1589, "01"},
      {"keywords +1600 5.0 +1604 1.5 +1608 2.5", 46724 + 1600, "00 00 A0 40 00 00 C0 3F 00 00 20 40"},
      {"keyword database +4..+36", 49388 + 4,
       "01 00 00 00 05 00 00 00 05 00 00 00 02 00 00 00 00 00 A0 40 00 00 00 00 1E 00 00 00 64 00 00 00 "
       "C8 00 00 00"},
      {"vedivarance: entries wanted", 49664 + 648, "FE FF FF 7F"},
      {"vedivarance: horizons +1704..+1718", 49664 + 1704, "05 00 05 00 05 00 05 00 00 00 05 00 05 00 05 00"},
      {"vedivarance: +1734..+1747", 49664 + 1734, "01 00 00 02 03 00 E8 03 05 00 00 04 06 06"},
      {"vedivarance: cluster n min/max", 49664 + 1758, "03 00 03 00"},
      {"vedivarance: +1772 200", 49664 + 1772, "C8 00 00 00"},
      {"vedivarance: avoid hits within -1", 49664 + 1784, "FF FF FF FF"},
      {"vedivarance: colouring options", 49664 + 1792, "03"},
      {"collocate script settings", 52244,
       "FF FF FF 7F 01 00 00 00 FF FF FF 7F 0A 00 00 00 FF FF FF 7F 01 00 00 00 FF FF FF 7F 01 00 00 00 "
       "FF FF FF 7F 05 00 00 00 00"},
      {"splitter end-of-text marker", 52452, "5B 00 46 00 46 00 5D 00 00 00"},
      {"column visibility: first and last", 52514, "01"},
      {"column visibility: last, then reserved", 52744, "01 00"},
      {"clipboard settings", 52748, "01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01"},
      {"plot settings", 52772, "01 01 01 01 00 00 00 00 00 00 00 00 64 00 00 00 88 13 00 00"},
      {"word-list settings", 52832, "E8 03 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 E1 F5 05 00 01 01 31"},
      {"words per million", 52856, "02"},
      {"plot colours and ruler divisions", 53780,
       "A9 A9 A9 00 FF 00 00 00 C0 C0 C0 00 00 00 FF 00 00 00 80 00 FF FF FF 00 8B 00 00 00 FF 8C 00 00 "
       "00 64 00 00 FF FF FF 00 08 00 00 00"},
      {"current shortcuts of tags 0-5", 53826, "00 00 71 40 00 00 4F 40 50 40 72 00"},
      {"current shortcut of tag 200 (Alt+Ctrl+F8)", 53826 + 400, "77 C0"},
      {"default shortcut of tags 32-34", 54276 + 64, "77 60 74 00 79 00"},
      {"default shortcut of tags 167 and 170", 54276 + 334, "74 A0 00 00 00 00 46 40"},
      {"default shortcut of tag 180, 224", 54276 + 360, "45 C0"},
      {"popup tags 5, 22, 29, 103", 54726 + 5, "01"},
      {"popup tag 22", 54726 + 22, "01"},
      {"popup tag 29", 54726 + 29, "01"},
      {"carry-out procedure flags all 1", 55176, "01 01 01"},
      {"carry-out flag 224", 55176 + 224, "01"},
      {"startup options", 55401, "01 00 00 00 01 00 00"},
      {"concgram mutual checks +16 (3.0)", 55408 + 16, "00 00 40 40"},
      {"media markers +0", 55664, "01 00"},
      {"media markers +1108", 55664 + 1108, "0A 00 00 00"},
      {"media markers .mp4 .mp3", 55664 + 1156,
       "2E 00 6D 00 70 00 34 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 2E 00 6D 00 70 00 33 00"},
      {"media markers .avi", 55664 + 1222, "2E 00 61 00 76 00 69 00 00 00"},
      {"media markers +1288 (1.5)", 55664 + 1288, "00 00 C0 3F"},
      {"percentage colours", 85828, "00 00 00 00 00 00 00 00 00 00 00 00 80 00 00 00"},
      {"cluster tag", 85844, "3C 00 6D 00 77 00 75 00 3E 00 00 00"},
      {"text specs", 85886, "2A 00 2E 00 2A 00 00 00"},
      {"shell and progress windows 0", 96628, "00 00 00 00 00 00 00 00"},
      {"text-only characters 100, autosave 10", 96672, "64 00 00 00 0A 00 00 00"},
      {"max print frequency", 96704, "FF FF FF 7F"},
      {"heading widths of kinds 1, 2, 0; high freq 500; divisions 8; ignore span 200", 96720,
       "00 00 05 00 02 00 02 00 F4 01 08 00 C8 00 00 00 03 00"},
      {"logging 0 .. should colour percentages 1", 96738, "00 00 00 00 00 00 00 00 00 00 01"},
      {"randomising, menu altered", 96770, "00 00 01"},
      {"viewer toolbar; rounding; ask flags", 96774, "01 00 00 01 01 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The length of the hex text decides how many bytes are compared. Bytes between the cases are
    // not checked by this test.
    std::vector<uint8_t> want = Hex(c.hex);
    EXPECT_EQ(At(c.offset, want.size()), want);
  }
}

TEST_F(DefaultsTest, SetAllDefaultsTakesTheLocaleFromTheEnvironment) {
  // Replaces the "C" from SetUp and has to come before SetAllDefaults, which takes the locale from
  // the environment at that moment.
  env_.Set("LC_ALL", "de_DE.UTF-8");
  SetAllDefaults();
  EXPECT_EQ(At(42848 + 4, 4), Hex("07 04 00 00"));
  // 0x04E4 is 1252: the code page follows the language, and the ".UTF-8" suffix does not change
  // it.
  EXPECT_EQ(At(42848 + 46, 2), Hex("E4 04"));
  EXPECT_EQ(At(42848 + 936, 14), Hex("47 00 65 00 72 00 6D 00 61 00 6E 00 00 00"));  // "German"
}

TEST_F(DefaultsTest, DefaultFoldersLieUnderTheDocumentsRoot) {
  Scribble();
  SetAllDefaults();
  const std::u16string root = u"/srv/docs/quillo7";
  EXPECT_EQ(std::u16string(GetDefaultTextFolder()), root + u"/text");
  EXPECT_EQ(std::u16string(GetDownloadMediaFolder()), root + u"/download");
  EXPECT_EQ(std::u16string(GetInstructionsFolder()), root);
  EXPECT_EQ(std::u16string(GetDefaultFolder(0)), root + u"/Word lists");
  EXPECT_EQ(std::u16string(GetDefaultFolder(16)), root + u"/Controller");
  // Folder 17 is the root with a closing slash, while the instructions folder is the same root
  // without one. Code that joins names to these paths has to allow for both forms.
  EXPECT_EQ(std::u16string(GetDefaultFolder(17)), root + u"/");
  // Both temporary folders come from TMPDIR and the user id, not from the documents root.
  EXPECT_EQ(std::u16string(GetTempZipFolder()), TempFolder());
  EXPECT_EQ(std::u16string(GetTempPathFolder()), TempFolder());
}

TEST_F(DefaultsTest, LongFolderNamesAreCutTo260Units) {
  // One slash and 250 letters make 251 units, and "/quillo7" brings that to 259. The limit of 260
  // therefore leaves room for just the next slash, so "/Vedivarances" and "/text" are both cut to
  // the same stored path ending in "/quillo7/".
  const std::string docs = "/" + std::string(250, 'd');
  env_.Set("XDG_DOCUMENTS_DIR", docs);
  SetAllDefaults();
  const std::u16string full = U16(docs) + u"/quillo7/Vedivarances";
  const std::u16string stored = GetDefaultFolder(1);
  EXPECT_EQ(stored, full.substr(0, 260));
  const std::u16string text_folder = GetDefaultTextFolder();
  EXPECT_EQ(text_folder, (U16(docs) + u"/quillo7/text").substr(0, 260));
}

// There is no Scribble here on purpose: the checks rely on a fresh block being zero. A full
// SetAllDefaults would give 16 for the calling tool, 0x4077 for the shortcut and a filled
// temporary folder, so zero and empty values show that those fields were left alone.
TEST_F(DefaultsTest, SetAllFoldersToDefaultWritesOnlyTheFolders) {
  SetAllFoldersToDefault();
  EXPECT_EQ(std::u16string(GetDefaultFolder(2)), u"/srv/docs/quillo7/Keywords");
  EXPECT_EQ(GetCallingTool(), 0);
  EXPECT_EQ(GetMenuShortcut(31, 0), 0);
  EXPECT_EQ(std::u16string(GetTempPathFolder()), u"");
}

TEST_F(DefaultsTest, WithoutADocumentsFolderOnlyTheFoldersStayEmpty) {
  // All three variables are removed, because under the XDG convention the user's folder list is
  // found through XDG_CONFIG_HOME or, failing that, through HOME, and either could still lead to a
  // documents folder.
  env_.Set("XDG_DOCUMENTS_DIR", std::nullopt);
  env_.Set("XDG_CONFIG_HOME", std::nullopt);
  env_.Set("HOME", std::nullopt);
  const std::string log = (dir_ / "settings.log").string();
  // The log has to be named and switched on before SetAllDefaults runs, or the failure would leave
  // no line to look for below.
  qs::settings::SetstoreLog().SetLogFilename(U16(log));
  qs::settings::SetstoreLog().SetKeeping(true);
  Scribble();

  SetAllDefaults();  // must not throw

  const std::u16string message = u"Couldn't find My Documents folder location.";
  EXPECT_EQ(qs::settings::SetstoreFailure(), message);
  // Every default but the folders is written, so that a run with no home
  // folder still has a language, its text settings and its limits.
  EXPECT_EQ(GetWordListDispersionDivisions(), 8);
  EXPECT_EQ(GetWordHandling1Colour(7, 9), 0xFFFFFF);
  // The temporary folder needs no documents folder, so it is filled even though the lookup failed.
  EXPECT_EQ(std::u16string(GetTempPathFolder()), TempFolder());
  EXPECT_EQ(GetAskWhetherToSaveModifiedData(), 1);
  EXPECT_EQ(GetCallingTool(), 16);
  EXPECT_EQ(At(42848 + 2704, 4), Hex("FF FF FF 7F"));  // MaxTexts
  EXPECT_EQ(GetMenuShortcut(31, 0), 0x4077);
  EXPECT_EQ(GetDisplayWordsPerMillion(), 2);
  // The folders stay empty.
  EXPECT_EQ(std::u16string(GetDefaultTextFolder()), u"");
  // The block held 0xAB before the call, so an empty text here means that SetAllDefaults cleared
  // the folder fields although it could not fill them.
  EXPECT_EQ(std::u16string(GetDefaultFolder(0)), u"");
  EXPECT_EQ(std::u16string(GetDownloadMediaFolder()), u"");

  // The failure is in this library's log.
  qs::settings::SetstoreLog().SetKeeping(false);
  // The log is UTF-16 in little-endian order, read as raw bytes and copied into 16-bit units,
  // which suits a little-endian machine. The byte order mark stays in the text as its first unit
  // and does not disturb the search for a substring.
  std::ifstream in(log, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  EXPECT_NE(text.find(message), std::u16string::npos);

  // SetAllFoldersToDefault alone fails the same way and writes nothing.
  Scribble();
  // The snapshot covers the whole block, so a single folder byte cleared before the lookup fails
  // would show up. This differs from SetAllDefaults, which does empty the folders in the same
  // situation.
  std::vector<uint8_t> before = At(0, kBlockSize);
  SetAllFoldersToDefault();
  EXPECT_EQ(At(0, kBlockSize), before);
}

TEST_F(DefaultsTest, ResetToDefaultColoursMatchesTheWholeDefaults) {
  Scribble();
  SetAllDefaults();
  const std::vector<uint8_t> defaults = At(0, kBlockSize);
  // The first and the last valid style must give the same result: the call restores the colours of
  // all 13 styles, whichever one is passed.
  for (uint8_t style : {uint8_t(0), uint8_t(12)}) {
    SCOPED_TRACE(style);
    Scribble();
    EXPECT_EQ(ResetToDefaultColours(style), 1);
    // 3744 is the end of both colour tables: 13 * 12 * 4 = 624 bytes of single colours and 13 * 12
    // * 20 = 3120 bytes of four-colour records.
    for (size_t i = 0; i < 3744; ++i) {
      // A four-colour record has 16 bytes of colours, 2 of typeface and 2 reserved. Offset 642,
      // for example, gives (642 - 624) % 20 = 18 and is reserved. SetAllDefaults leaves zeros
      // there while this call skips them, so these bytes cannot be compared with the defaults.
      const bool reserved = i >= 624 && ((i - 624) % 20 == 18 || (i - 624) % 20 == 19);
      if (reserved) {
        ASSERT_EQ(Bytes()[i], 0xAB) << "offset " << i;  // not written
      } else {
        // ASSERT stops at the first differing byte, which keeps a shifted table from printing
        // thousands of failures.
        ASSERT_EQ(Bytes()[i], defaults[i]) << "offset " << i;
      }
    }
    EXPECT_EQ(At(85828, 16), std::vector<uint8_t>(defaults.begin() + 85828, defaults.begin() + 85844));
    // 44 bytes are ten plot colours and the ruler divisions, so the reset restores that count of 8
    // as well.
    EXPECT_EQ(At(53780, 44), std::vector<uint8_t>(defaults.begin() + 53780, defaults.begin() + 53824));
    // The flag was 0xAB after Scribble, so the reset itself must have set it to 1.
    EXPECT_EQ(GetShouldColourPercentages(), 1);
    EXPECT_EQ(Bytes()[3744], 0xAB);  // nothing beyond the colours
  }
}

TEST(DefaultColourGetters, OneColourTable) {
  // Valid styles are 0 to 12 and valid rows 0 to 11. Beyond either limit the getter returns 0,
  // which is also the value of black, so a caller cannot tell the two apart.
  struct Case {
    uint8_t style, row;
    int32_t colour;
  } cases[] = {
      {0, 0, 0x008000}, {12, 8, 0x800080}, {7, 9, 0xFFFFFF}, {1, 10, 0xB469FF},
      {11, 11, 0xC0DCC0}, {12, 10, 0x908070}, {3, 12, 0}, {13, 0, 0}, {255, 255, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetWordHandling1ColourDEFAULT(c.style, c.row), c.colour) << int(c.style) << "," << int(c.row);
}

TEST(DefaultColourGetters, FourColourRecordLeavesTheLastTwoBytes) {
  // Rows are built from three base colours A, B and C of the style, mixed with fixed ones. Style 0
  // has A 800000, B FDEADA and C FADAC4. The limits work differently from the one-colour getter: a
  // row above 11 falls back to the colours of row 0, while a style above 12 gives zeros. In both
  // cases the first 18 bytes are still written.
  struct Case {
    uint8_t style, row;
    const char* hex;  // the 20 bytes, the last two left at EE
  } cases[] = {
      // row 0: window text (black) twice, B, C
      {2, 0, "00 00 00 00 00 00 00 00 EA F0 CF 00 B1 C0 8C 00 00 00 EE EE"},
      // row 1: A, black, C, B (style 7: A 000000, B FFFFFF, C 7BEEFF)
      {7, 1, "00 00 00 00 00 00 00 00 FF EE 7B 00 FF FF FF 00 00 00 EE EE"},
      // row 6: D30094, A, B, C with typeface 1 (style 11: A FFFFFF, B FFFFFF, C A9A9A9)
      {11, 6, "94 00 D3 00 FF FF FF 00 FF FF FF 00 A9 A9 A9 00 01 01 EE EE"},
      // row 10: 000080, A, CDFAFF, C (style 0)
      {0, 10, "80 00 00 00 00 00 80 00 FF FA CD 00 C4 DA FA 00 00 00 EE EE"},
      // a row above 11: row 0 with typeface 0
      {4, 200, "00 00 00 00 00 00 00 00 DA EA FD 00 F8 F8 FF 00 00 00 EE EE"},
      // a style above 12: zeros
      {13, 0, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 EE EE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + "," + std::to_string(c.row));
    // The EE filling makes untouched bytes visible: a getter that wrote zeros to the last two
    // would fail the comparison. A caller's buffer must hold at least the 18 bytes that are
    // written.
    std::vector<uint8_t> buffer(20, 0xEE);
    GetWordHandling4ColourRecAndTypefaceDEFAULT(c.style, c.row, buffer.data());
    EXPECT_EQ(buffer, Hex(c.hex));
  }
  GetWordHandling4ColourRecAndTypefaceDEFAULT(0, 0, nullptr);  // no buffer: nothing happens
}

TEST(DefaultsWithoutBlock, ExportsDoNothing) {
  // Makes sure that no block is mapped, whatever ran earlier in this process. The two calls after
  // it return nothing, so the test just shows that they come back without touching a block.
  qs::settings::CloseSetstoreSharing();
  SetAllDefaults();
  SetAllFoldersToDefault();
  // 0 reports that nothing was reset; with a block mapped the same call returns 1.
  EXPECT_EQ(ResetToDefaultColours(7), 0);
  EXPECT_EQ(GetWordHandling1ColourDEFAULT(7, 9), 0xFFFFFF);  // needs no block
}

}  // namespace
