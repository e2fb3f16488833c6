// Settings accessors whose behaviour differs from their family: value rules,
// side effects on other settings, texts with their own clearing, menus, the
// library's own log state and the tool-window notices to the controller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/message_sink.h"
#include "setstore7.h"
#include "settings/SetstoreLog.h"
#include "settings/SetstoreShared.h"
#include "tests/support/unique_block.h"

namespace {

// Byte offsets from the start of the block, written as numbers so that the tests pin the layout
// itself: a field that moves fails here even when its getter and setter still agree with each
// other.
constexpr size_t kTextSettings = 42848;
constexpr size_t kConcSaveRec = 49664;
constexpr size_t kMenuItemChecked = 54951;
constexpr size_t kMenuAltered = 96772;

// Tests write through the accessors and check the raw bytes through block_, or the other way
// round. Several of them rely on the fresh block being all zeros.
class SpecialAccessors : public ::testing::Test {
 protected:
  void SetUp() override {
    // The unique block has to be chosen before sharing is set up, since that call is what maps it.
    // BlockBytes() is read last because it is null until then.
    qs::test::UseUniqueSettingsBlock();
    SetupSetstoreSharing();
    block_ = qs::settings::BlockBytes();
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override {
    qs::settings::CloseSetstoreSharing();
    // A test's sink may hold references to its local variables, so it must not outlive the test.
    qs::rt::SetMessageSink({});
    // The log's switch and file name live in this process and not in the block; closing the block
    // would leave them set for the next test.
    qs::settings::SetstoreLog().SetKeeping(false);
    qs::settings::SetstoreLog().SetLogFilename(u"");
  }

  // memcpy reads a value at whatever offset is given, with no demand on alignment. T must be
  // trivially copyable.
  template <typename T>
  T At(size_t offset) const {
    T v;
    std::memcpy(&v, block_ + offset, sizeof(T));
    return v;
  }
  // Stops at a zero unit or after the given number of units, so a field without a terminator does
  // not run on into its neighbour.
  std::u16string TextAt(size_t offset, size_t units) const {
    std::u16string s;
    for (size_t i = 0; i < units && At<char16_t>(offset + 2 * i); ++i) s += At<char16_t>(offset + 2 * i);
    return s;
  }

  uint8_t* block_ = nullptr;
};

// The setter answers true only when the stored value changes. The false for 0, 1, 5 and 255 is a
// refusal, while the false for the second 4 means "no change".
TEST_F(SpecialAccessors, DisplayWordsPerMillionTakesOnlyTwoToFour) {
  ASSERT_TRUE(SetDisplayWordsPerMillion(2));
  for (uint8_t refused : {0, 1, 5, 255}) {
    EXPECT_FALSE(SetDisplayWordsPerMillion(refused));
    EXPECT_EQ(GetDisplayWordsPerMillion(), 2);
  }
  EXPECT_TRUE(SetDisplayWordsPerMillion(4));
  EXPECT_FALSE(SetDisplayWordsPerMillion(4));
}

TEST_F(SpecialAccessors, MaxTextsBelowOneMeansNoLimit) {
  EXPECT_TRUE(SetTextSettingsMaxTexts(0));
  // The bytes of 0x7FFFFFFF, lowest first: a limit of 0 is stored as 2147483647, the largest
  // int32_t.
  const uint8_t expected[] = {0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(std::memcmp(block_ + 45552, expected, 4), 0);
  // The value is converted before the change test, so 0 and -7 both become the limit already
  // stored.
  EXPECT_FALSE(SetTextSettingsMaxTexts(0));
  EXPECT_FALSE(SetTextSettingsMaxTexts(-7));
  EXPECT_TRUE(SetTextSettingsMaxTexts(10));
  EXPECT_EQ(At<int32_t>(45552), 10);
}

TEST_F(SpecialAccessors, TagsWantedAboveZeroTurnsOnTagTreatment) {
  // -1 is stored as a change but is not above zero, so the switch at byte 1040 of the text
  // settings stays 0.
  EXPECT_TRUE(SetTagsWanted(-1));
  EXPECT_EQ(block_[kTextSettings + 1040], 0);
  EXPECT_TRUE(SetTagsWanted(3));
  EXPECT_EQ(block_[kTextSettings + 1040], 1);
  EXPECT_EQ(GetTagsWanted(), 3);
  block_[kTextSettings + 1040] = 0;
  EXPECT_FALSE(SetTagsWanted(3));  // no change, so no side effect
  EXPECT_EQ(block_[kTextSettings + 1040], 0);
}

TEST_F(SpecialAccessors, TextSettingsSetTheComplexScriptByte) {
  std::vector<uint8_t> rec(3028, 0);
  const uint32_t japanese = 0x0411;
  // The setter reads the language id from bytes 4 to 7 of the record and derives byte 1041 from
  // it.
  std::memcpy(rec.data() + 4, &japanese, 4);
  EXPECT_TRUE(SetTextSettings(rec.data()));
  EXPECT_EQ(block_[kTextSettings + 1041], 1);
  // The comparison stops before byte 1041, which the setter computes: it is 0 in rec but 1 in the
  // block.
  EXPECT_EQ(std::memcmp(block_ + kTextSettings, rec.data(), 1041), 0);

  // The language part alone: English is not a complex script.
  std::vector<uint8_t> lang(1040, 0);
  const uint32_t english = 0x0409;
  std::memcpy(lang.data() + 4, &english, 4);
  // Index 1039 is the last byte of the 1040-byte language part, so finding the 9 in the block
  // shows that the copy reaches its end. Byte 1041 lies outside that part and is still recomputed.
  lang[1039] = 9;
  EXPECT_TRUE(SetLangDetails(lang.data()));
  EXPECT_EQ(block_[kTextSettings + 1041], 0);
  EXPECT_EQ(block_[kTextSettings + 1039], 9);
  EXPECT_FALSE(SetLangDetails(lang.data()));

  std::vector<uint8_t> out(3028);
  GetTextSettings(out.data());
  EXPECT_EQ(std::memcmp(out.data(), block_ + kTextSettings, 3028), 0);
}

TEST_F(SpecialAccessors, StandardTextMarkers) {
  std::vector<uint8_t> marker(204, 0);
  // Eight bytes are the four letters; the zero-filled record supplies the terminator.
  std::memcpy(marker.data(), u"auto", 8);
  EXPECT_TRUE(SetStandardTextMarkers(15, marker.data()));
  // The base is chosen so that index 14 falls on the first marker: 41064 + 14 * 204 = 43920, which
  // is kTextSettings + 1072. Eight markers follow, 14 to 21. Index 15 starts at 44124.
  const size_t at = 41064 + 15 * 204;
  EXPECT_EQ(TextAt(at, 100), u"auto");
  EXPECT_EQ(block_[at + 201], 1);
  EXPECT_TRUE(SetStandardTextMarkers(15, marker.data()));  // no change test

  // "autox" begins with "auto" yet leaves byte 201 at 0, so the flag needs the whole text to match
  // and not just its start.
  std::memcpy(marker.data(), u"autox", 10);
  EXPECT_TRUE(SetStandardTextMarkers(21, marker.data()));
  EXPECT_EQ(block_[41064 + 21 * 204 + 201], 0);
  EXPECT_EQ(TextAt(41064 + 21 * 204, 100), u"autox");

  // Both neighbours of the range are refused. Index 22 would start at 41064 + 22 * 204 = 45552, on
  // top of the maximum number of texts.
  EXPECT_FALSE(SetStandardTextMarkers(13, marker.data()));
  EXPECT_FALSE(SetStandardTextMarkers(22, marker.data()));
  EXPECT_EQ(block_[41064 + 13 * 204], 0);

  std::vector<uint8_t> all(1632, 0x5C);
  SetTextSettingsStandardMarkers(all.data());
  EXPECT_EQ(block_[kTextSettings + 1072], 0x5C);
  EXPECT_EQ(block_[kTextSettings + 1072 + 1631], 0x5C);
  // All eight markers take 8 * 204 = 1632 bytes, so offset 2704 is the first byte after them and
  // must stay untouched.
  EXPECT_EQ(block_[kTextSettings + 2704], 0);
}

TEST_F(SpecialAccessors, ConcSaveRecMirrorsFlagsIntoMenuChecks) {
  std::vector<uint8_t> rec(2580, 0);
  rec[1739] = 1;           // tag 87
  rec[1733] = 1;           // tag 181
  rec[1744] = 0x08 | 0x10; // tags 101 and 112, not 100
  rec[1766] = 0x01 | 0x04; // tags 117 and 119
  // These two start at 1 while their flags in rec are clear, which shows that the setter also
  // removes checks and does not only add them.
  block_[kMenuItemChecked + 100] = 1;
  block_[kMenuItemChecked + 118] = 1;
  EXPECT_TRUE(SetConcSaveRec(rec.data()));
  EXPECT_EQ(std::memcmp(block_ + kConcSaveRec, rec.data(), rec.size()), 0);
  const std::vector<std::pair<int, int>> checks = {{87, 1},  {181, 1}, {100, 0}, {101, 1}, {112, 1},
                                                   {117, 1}, {118, 0}, {119, 1}, {120, 0}, {121, 0}};
  for (auto [tag, want] : checks) EXPECT_EQ(block_[kMenuItemChecked + tag], want) << "tag " << tag;
  // Writing the checks must raise the menu-altered flag too, as a single SetMenuItemChecked that
  // changes a check does.
  EXPECT_EQ(block_[kMenuAltered], 1);
  EXPECT_FALSE(SetConcSaveRec(rec.data()));
}

TEST_F(SpecialAccessors, PercentColours) {
  const int32_t colours[4] = {0x10, 0x20, 0x30, 0x40};
  EXPECT_TRUE(SetPercentColourRanges(colours));
  EXPECT_EQ(GetShouldColourPercentages(), 1);
  // Each pair straddles a band edge: up to 33, 67, 85 and 100 the four colours apply in turn, and
  // above 100 the answer is 0. 0xFFFFFFFF is what -1 becomes as an unsigned argument.
  struct { uint32_t percent; int32_t colour; } cases[] = {
      {0, 0x10}, {33, 0x10}, {34, 0x20}, {67, 0x20}, {68, 0x30}, {85, 0x30}, {86, 0x40}, {100, 0x40}, {101, 0}, {0xFFFFFFFF, 0}};
  for (auto c : cases) EXPECT_EQ(GetAPercentageColour(c.percent), c.colour) << c.percent;

  // The switch is set whenever a colour is not 0, even with no change.
  ASSERT_TRUE(SetShouldColourPercentages(0));
  EXPECT_FALSE(SetPercentColourRanges(colours));
  EXPECT_EQ(GetShouldColourPercentages(), 1);
  ASSERT_TRUE(SetShouldColourPercentages(0));
  // With all four colours 0 the store is a change, but the switch keeps the 0 set just before.
  const int32_t black[4] = {0, 0, 0, 0};
  EXPECT_TRUE(SetPercentColourRanges(black));
  EXPECT_EQ(GetShouldColourPercentages(), 0);
}

TEST_F(SpecialAccessors, MenuChecksShortcutsAndPopupTags) {
  EXPECT_TRUE(SetMenuItemChecked(46, 1));
  EXPECT_EQ(block_[kMenuAltered], 1);
  // Cleared by hand so that the repeated call can show it does not raise the flag when the check
  // stays the same.
  block_[kMenuAltered] = 0;
  EXPECT_FALSE(SetMenuItemChecked(46, 1));
  EXPECT_EQ(block_[kMenuAltered], 0);
  std::vector<uint8_t> checks(225);
  GetAllMenuCheckStates(checks.data());
  EXPECT_EQ(checks[46], 1);

  // The second argument picks the set: 1 is the default shortcut, 0 the current one. Tag 31
  // therefore still reads 0 as its current shortcut until the defaults are copied.
  EXPECT_TRUE(SetMenuShortcut(31, 1, 0x4077));
  EXPECT_TRUE(SetMenuShortcut(200, 1, 0xC077));
  EXPECT_TRUE(SetMenuShortcut(5, 0, 0x72));
  EXPECT_EQ(GetMenuShortcut(31, 1), 0x4077);
  EXPECT_EQ(GetMenuShortcut(31, 0), 0);
  // The copy covers tags without a default as well, so the current 0x72 of tag 5 is overwritten
  // with 0.
  SetMenuCurrentShortcutsToDefaultValues();
  EXPECT_EQ(GetMenuShortcut(31, 0), 0x4077);
  EXPECT_EQ(GetMenuShortcut(200, 0), 0xC077);
  EXPECT_EQ(GetMenuShortcut(5, 0), 0);  // its default is none
  std::vector<uint16_t> current(225);
  GetMenuCurrentShortcuts(current.data());
  EXPECT_EQ(current[200], 0xC077);
  EXPECT_EQ(At<uint16_t>(53826 + 2 * 200), 0xC077);

  ASSERT_TRUE(SetPopupMenuTagInUse(103, 1));
  // Tag 224 is the last of the 225 tags, so its clearing shows that the loop reaches the end.
  ASSERT_TRUE(SetPopupMenuTagInUse(224, 1));
  ClearPopupMenuTagsInUse();
  EXPECT_EQ(GetPopupMenuTagInUse(103), 0);
  EXPECT_EQ(GetPopupMenuTagInUse(224), 0);
}

TEST_F(SpecialAccessors, TextsWithTheirOwnClearing) {
  const std::u16string header(100, u'h');
  // The header field holds 82 units: 56980 + 164 = 57144, where this neighbour begins. Its marker
  // shows whether cutting 100 letters to 80 still spilled over.
  std::memset(block_ + 57144, 0xA5, 496);  // text-selection entry 1
  EXPECT_TRUE(SetEndOfTextHeader(header.c_str()));
  EXPECT_EQ(std::u16string(GetEndOfTextHeader()), std::u16string(80, u'h'));
  EXPECT_EQ(block_[57144], 0xA5);
  EXPECT_EQ(block_[57143], 0);
  EXPECT_TRUE(SetEndOfTextHeader(u"x"));
  // Storing "x" writes units 0 and 1 only. Unit 2 held an 'h' from the long text, so a 0 there can
  // only come from clearing.
  EXPECT_EQ(At<char16_t>(56980 + 2 * 2), 0);  // the field was cleared first

  EXPECT_TRUE(SetWordListClusterTag(u"<mwu-long-cluster-tag-name>"));
  // Twenty units and a terminator take 42 bytes, and 85844 + 42 = 85886 is where the default text
  // specs begin.
  EXPECT_EQ(std::u16string(GetWordListClusterTag()), u"<mwu-long-cluster-ta");
  EXPECT_EQ(std::u16string(GetWordListClusterTag()).size(), 20u);
  EXPECT_TRUE(SetWordListClusterTag(u"<mwu>"));
  EXPECT_EQ(At<char16_t>(85844 + 2 * 10), 0);
  EXPECT_FALSE(SetWordListClusterTag(u"<mwu>"));
  EXPECT_TRUE(SetWordListClusterTag(u""));
  EXPECT_EQ(std::u16string(GetWordListClusterTag()), u"");
}

TEST_F(SpecialAccessors, DefaultTextSpecs) {
  EXPECT_EQ(std::u16string(GetDefaultTextSpecs()), u"*.*");
  // The change test looks at the stored field, which is empty, and not at the "*.*" that the
  // getter shows in its place.
  EXPECT_FALSE(SetDefaultTextSpecs(u""));  // equal to the empty field
  EXPECT_TRUE(SetDefaultTextSpecs(u"*.txt"));
  EXPECT_EQ(std::u16string(GetDefaultTextSpecs()), u"*.txt");
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(GetDefaultTextSpecs()), block_ + 85886);
  // Emptying a field that holds text stores "." instead, so the getter no longer falls back to
  // "*.*". The units behind it, left from "*.txt", must be 0.
  EXPECT_TRUE(SetDefaultTextSpecs(u""));
  EXPECT_EQ(std::u16string(GetDefaultTextSpecs()), u".");
  EXPECT_EQ(At<char16_t>(85886 + 2), 0);
  EXPECT_EQ(At<char16_t>(85886 + 4), 0);
  EXPECT_TRUE(SetDefaultTextSpecs(u"0123456789abc"));
  EXPECT_EQ(std::u16string(GetDefaultTextSpecs()), u"0123456789");
}

TEST_F(SpecialAccessors, TagFileNamesAreStoredWithoutAChangeTest) {
  EXPECT_TRUE(SetTagsToExcludeFilename(u"/tags/ex.txt"));
  EXPECT_TRUE(SetTagsToExcludeFilename(u"/tags/ex.txt"));
  EXPECT_EQ(std::u16string(GetTagsToExcludeFilename()), u"/tags/ex.txt");
  // The source here is the field itself, which is refused; a pointer to another field of the block
  // is accepted on the next line.
  EXPECT_FALSE(SetTagsToExcludeFilename(GetTagsToExcludeFilename()));
  EXPECT_TRUE(SetTagsToIncludeFilename(GetTagsToExcludeFilename()));
  EXPECT_EQ(TextAt(91930, 261), u"/tags/ex.txt");
  EXPECT_TRUE(SetTagsToTranslateFilename(std::u16string(300, u't').c_str()));
  EXPECT_EQ(TextAt(92452, 261), std::u16string(260, u't'));
}

TEST_F(SpecialAccessors, LastMainToolFileNameAndLastUsedFiles) {
  // The extension decides the place: a .kdb name goes to last-used entry 2 and a .tokens name to
  // entry 23, leaving the tool's own entry empty.
  EXPECT_TRUE(SetLastMainToolFileName(0, u"/db/words.kdb"));
  EXPECT_EQ(std::u16string(GetLastUsedFile(2)), u"/db/words.kdb");
  EXPECT_EQ(std::u16string(GetLastMainToolFileName(0)), u"");
  EXPECT_TRUE(SetLastMainToolFileName(12, u"/ix/corpus.tokens"));  // tool plays no part
  EXPECT_EQ(TextAt(37948, 261), u"/ix/corpus.tokens");
  EXPECT_TRUE(SetLastMainToolFileName(3, u"/db/WORDS.KDB"));  // compared exactly
  EXPECT_EQ(TextAt(12832 + 3 * 522, 261), u"/db/WORDS.KDB");
  EXPECT_TRUE(SetLastMainToolFileName(9, u"/a.kdb/list.lst"));  // a folder's dot is no extension
  EXPECT_EQ(std::u16string(GetLastMainToolFileName(9)), u"/a.kdb/list.lst");
  EXPECT_TRUE(SetLastMainToolFileName(9, u"/a.kdb/list.lst"));  // no change test
  // Tool 12 was accepted above only because of its extension; an ordinary name needs a tool that
  // has an entry of its own.
  EXPECT_FALSE(SetLastMainToolFileName(10, u"/x/list.lst"));  // stored nowhere
  EXPECT_TRUE(SetLastUsedFile(23, u"/ix/other.tokens"));
  EXPECT_TRUE(SetLastUsedFile(23, u"/ix/other.tokens"));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(GetLastUsedFile(23)), block_ + 37948);
}

TEST_F(SpecialAccessors, TemporaryStrings) {
  EXPECT_TRUE(SetATempString(1, u"one"));
  EXPECT_TRUE(SetATempString(7, u"other"));
  EXPECT_FALSE(SetATempString(-3, u"other"));  // any index but 1 is the second
  EXPECT_EQ(TextAt(86710, 261), u"one");
  EXPECT_EQ(TextAt(87232, 261), u"other");
  char16_t buffer[261];
  // The answer is the length in units without the terminator.
  EXPECT_EQ(GetATempString(1, buffer, 261), 3);
  EXPECT_EQ(std::u16string(buffer), u"one");
  EXPECT_EQ(GetATempString(0, buffer, 261), 5);
  EXPECT_EQ(std::u16string(buffer), u"other");
}

TEST_F(SpecialAccessors, StoresWithoutATest) {
  SetNewChoiceOfTextFiles(3, 1);
  EXPECT_EQ(GetNewChoiceOfTextFiles(3), 1);
  // Index 4 is one past the end; a write there would land on byte 12568, the first user filter.
  SetNewChoiceOfTextFiles(4, 1);
  EXPECT_EQ(block_[12568], 0);  // the next field
  // The value comes first and the index second: 9 goes to byte 12568 + 2, and index 4 is refused
  // below.
  EXPECT_TRUE(SetUseUserFilter(9, 2));
  EXPECT_TRUE(SetUseUserFilter(9, 2));
  EXPECT_EQ(block_[12568 + 2], 9);
  EXPECT_FALSE(SetUseUserFilter(9, 4));
  SetCallingTool(16);
  EXPECT_EQ(GetCallingTool(), 16);
  SetMenuAltered(1);
  EXPECT_EQ(GetMenuAltered(), 1);
  // The fresh block already holds 0, yet the answer is true, since no change test is made.
  EXPECT_TRUE(SetHitlinerParam(0));
  EXPECT_TRUE(SetCutLowCase(1));
  EXPECT_TRUE(SetCutLowCase(1));
  EXPECT_EQ(GetCutLowCase(), 1);
  EXPECT_TRUE(SetIsDoublingWords(1));
  EXPECT_EQ(block_[96762], 1);
  SetColoursDone();
  SetDefDirDone();
  SetAllSettingsDone();
  EXPECT_EQ(block_[96747], 1);
  EXPECT_EQ(block_[96749], 1);
  EXPECT_EQ(block_[96751], 1);
  EXPECT_TRUE(SetTimesEndOfTextHeaderCut(2147483647));
  // The counter wraps from 2147483647 to -2147483648. The expected value is written as a
  // subtraction because 2147483648 does not fit an int.
  IncTimesEndOfTextHeaderCut();
  EXPECT_EQ(GetTimesEndOfTextHeaderCut(), -2147483647 - 1);
}

TEST_F(SpecialAccessors, ThisTextFileWantedIsTheNegatedByte) {
  EXPECT_EQ(GetThisTextFileWanted(), 1);
  block_[96776] = 1;
  EXPECT_EQ(GetThisTextFileWanted(), 0);
  // 2 with its lowest bit flipped is 3; a logical "not" would give 0 here.
  block_[96776] = 2;
  EXPECT_EQ(GetThisTextFileWanted(), 3);  // the lowest bit alone is inverted
}

TEST_F(SpecialAccessors, BaseHeadingsWidthKinds) {
  EXPECT_TRUE(SetBaseHeadingsWidth(1, 5));
  EXPECT_TRUE(SetBaseHeadingsWidth(2, 6));
  // Kind 0 is stored last, at 96726, behind kinds 1 and 2, so the kind is not a plain index into
  // the three widths.
  EXPECT_TRUE(SetBaseHeadingsWidth(0, 7));
  EXPECT_EQ(At<int16_t>(96722), 5);
  EXPECT_EQ(At<int16_t>(96724), 6);
  EXPECT_EQ(At<int16_t>(96726), 7);
  EXPECT_EQ(GetBaseHeadingsWidth(0), 7);
  EXPECT_FALSE(SetBaseHeadingsWidth(0, 7));
}

TEST_F(SpecialAccessors, LoggingSwitchesTheLibrarysOwnLog) {
  // The same log object that the setters act on, so its state can be compared with what the block
  // holds.
  auto& log = qs::settings::SetstoreLog();
  EXPECT_TRUE(SetLogging(1));
  EXPECT_TRUE(log.Keeping());
  EXPECT_EQ(GetLogging(), 1);
  EXPECT_TRUE(SetLogging(0));
  EXPECT_FALSE(log.Keeping());

  EXPECT_TRUE(SetTheLogFileName(u"/tmp/a.log"));
  EXPECT_EQ(log.GetLogFilename(), u"/tmp/a.log");
  // Another process stored the same name first: the block does not change,
  // yet this library still takes the name.
  log.SetLogFilename(u"");
  EXPECT_FALSE(SetTheLogFileName(u"/tmp/a.log"));
  EXPECT_EQ(log.GetLogFilename(), u"/tmp/a.log");
  EXPECT_EQ(std::u16string(GetTheLogFilename()), u"/tmp/a.log");
}

TEST_F(SpecialAccessors, ToolWindowNotices) {
  std::vector<qs::rt::PostedMessage> posted;
  // The sink appends to a local vector by reference, so nothing may be posted once this test has
  // returned; TearDown removes the sink.
  qs::rt::SetMessageSink([&](const qs::rt::PostedMessage& m) { posted.push_back(m); });
  SetNewWnd(3, 9);  // no controller window yet
  UnSetWnd(3, 9);
  EXPECT_TRUE(posted.empty());

  ASSERT_TRUE(SetShellWnd(77));
  SetNewWnd(3, 9);
  // A new window of tool 16 sends no notice, although its removal below does. A window of 0 is not
  // announced either.
  SetNewWnd(16, 9);
  SetNewWnd(3, 0);
  UnSetWnd(16, 9);
  const std::vector<qs::rt::PostedMessage> expected = {
      {77, 0x0400 + 611, 3, 9},
      {77, 0x0400 + 612, 16, 9},
  };
  // Comparing the whole list checks the number and order of the notices as well as their contents.
  EXPECT_EQ(posted, expected);
}

}  // namespace
