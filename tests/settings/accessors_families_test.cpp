// Settings accessors by family: each writes the bytes at the offset the block
// layout gives it, a setter reports a change exactly when it wrote, texts are
// cut and compared as stored, folders are normalised and compared whole, and
// indexes are checked against their arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "setstore7.h"
#include "settings/SetstoreShared.h"
#include "tests/support/unique_block.h"

namespace {

// Each test gets a block of its own that starts zeroed, so a first non-zero value must count as a
// change. The helpers read and write the block directly, which checks the accessors against the
// layout and not merely against each other.
class AccessorFamilies : public ::testing::Test {
 protected:
  // The order matters: first the unique block, then the sharing, and only then the address. A null
  // address ends the test before its body runs.
  void SetUp() override {
    qs::test::UseUniqueSettingsBlock();
    SetupSetstoreSharing();
    block_ = qs::settings::BlockBytes();
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override { qs::settings::CloseSetstoreSharing(); }

  // Copies the bytes, so the offset need not be aligned for T. No bounds are checked: offset plus
  // the size of T must stay inside the block.
  template <typename T>
  T At(size_t offset) const {
    T v;
    std::memcpy(&v, block_ + offset, sizeof(T));
    return v;
  }
  // Plants a value without going through a setter, for states that a setter would not produce,
  // such as leftovers behind a terminator.
  template <typename T>
  void Put(size_t offset, T v) {
    std::memcpy(block_ + offset, &v, sizeof(T));
  }
  // The text stored at offset: units before the first 0, at most `units`.
  std::u16string TextAt(size_t offset, size_t units) const {
    std::u16string s;
    // The limit is needed because a field without a 0 would otherwise be read on into the next
    // one; such a field gives exactly `units` units.
    for (size_t i = 0; i < units; ++i) {
      char16_t c = At<char16_t>(offset + 2 * i);
      if (!c) break;
      s += c;
    }
    return s;
  }
  void PutText(size_t offset, const std::u16string& text) {
    std::memcpy(block_ + offset, text.c_str(), (text.size() + 1) * 2);
  }

  // Borrowed from the shared block and valid only between SetUp and TearDown.
  uint8_t* block_ = nullptr;
};

TEST_F(AccessorFamilies, ScalarSetterWritesOnlyAChangedValue) {
  EXPECT_EQ(GetAutoSave(), 0);
  // Zero is what the fresh block already holds, so setting it is no change.
  EXPECT_FALSE(SetAutoSave(0));
  EXPECT_EQ(At<uint8_t>(96739), 0);
  EXPECT_TRUE(SetAutoSave(7));
  EXPECT_EQ(At<uint8_t>(96739), 7);  // the byte as given, not a normalised 1
  EXPECT_FALSE(SetAutoSave(7));
  EXPECT_EQ(GetAutoSave(), 7);
}

// A broad sample of scalar accessors of every width and region: the setter
// writes the value's bytes at the offset of the layout and the getter reads
// them back.
TEST_F(AccessorFamilies, ScalarsLieAtTheirOffsets) {
  // Width is the number of bytes the field takes in the block. The getter's answer is widened to
  // 64 bits so that signed and unsigned fields fit one table.
  struct Case {
    const char* name;
    size_t offset;
    size_t width;
    std::function<uint8_t()> set;  // stores value
    std::function<int64_t()> get;
    int64_t value;
  };
  // No value may be 0, since the block starts zeroed and the first call has to report a change.
  // Sums such as 49664 + 1733 are the start of a record plus the field's place in it. The ShellWnd
  // value has its top bit set and must come back as a positive number, without sign extension.
  const std::vector<Case> cases = {
      {"CurrentTMSStyle", 38992, 1, [] { return SetCurrentTMSStyle(5); }, [] { return GetCurrentTMSStyle(); }, 5},
      {"QSHelpAccessMode", 39464, 1, [] { return SetQSHelpAccessMode(3); }, [] { return GetQSHelpAccessMode(); }, 3},
      {"CurrentList", 39465, 1, [] { return SetCurrentList(25); }, [] { return GetCurrentList(); }, 25},
      {"KeyboardChoice", 42820, 4, [] { return SetKeyboardChoice(-9); }, [] { return GetKeyboardChoice(); }, -9},
      {"UpdateCheckFrequency", 45876, 1, [] { return SetUpdateCheckFrequency(2); }, [] { return GetUpdateCheckFrequency(); }, 2},
      {"TextsChosenFor", 45880, 1, [] { return SetTextsChosenFor(4); }, [] { return GetTextsChosenFor(); }, 4},
      {"ChosenLanguageInterface", 45884, 4, [] { return SetChosenLanguageInterface(0x0409); }, [] { return GetChosenLanguageInterface(); }, 0x0409},
      {"KeywordsHandleAmount", 46724 + 1580, 1, [] { return SetKeywordsHandleAmount(1); }, [] { return GetKeywordsSettingsHandleAmount(); }, 1},
      {"TimeLinePlotBase", 49660, 1, [] { return SetTimeLinePlotBase(9); }, [] { return GetTimeLinePlotBase(); }, 9},
      {"EntriesWantedPerSW", 49664 + 648, 4, [] { return SetConcSaveRecEntriesWantedPerSw(2147483646); }, [] { return GetConcSaveRecEntriesWantedPerSW(); }, 2147483646},
      {"CollocHorizons", 49664 + 1704, 4, [] { return SetConcSaveRecCollocHorizons(0x00050004); }, [] { return GetConcSaveRecCollocHorizons(); }, 0x00050004},
      {"ContextHorizons", 49664 + 1708, 4, [] { return SetConcSaveRecContextHorizons(0x00030002); }, [] { return GetConcSaveRecContextHorizons(); }, 0x00030002},
      {"Blanking", 49664 + 1733, 1, [] { return SetConcSaveRecBlanking(1); }, [] { return GetConcSaveRecBlanking(); }, 1},
      {"WithCollocates", 49664 + 1734, 1, [] { return SetConcSaveRecWithCollocates(1); }, [] { return GetConcSaveRecWithCollocates(); }, 1},
      {"CharactersToSaveOnDisk", 49664 + 1740, 2, [] { return SetConcSaveRecCharactersToSaveOnDisk(60000); }, [] { return GetConcSaveRecCharactersToSaveOnDisk(); }, 60000},
      {"CollocMinFreq", 49664 + 1742, 2, [] { return SetConcSaveRecCollocMinFreq(5); }, [] { return GetConcSaveRecCollocMinFreq(); }, 5},
      {"DisplayOptions", 49664 + 1744, 1, [] { return SetConcSaveRecDisplayOptions(0x19); }, [] { return GetConcSaveRecDisplayOptions(); }, 0x19},
      {"HideOptions", 49664 + 1766, 1, [] { return SetConcSaveRecHideOptions(0x1F); }, [] { return GetConcSaveRecHideOptions(); }, 0x1F},
      {"DisplayWordsPerMillion", 52856, 1, [] { return SetDisplayWordsPerMillion(3); }, [] { return GetDisplayWordsPerMillion(); }, 3},
      {"KwSort", 53824, 1, [] { return SetKwSort(2); }, [] { return GetKwSort(); }, 2},
      {"ShellWnd", 96628, 4, [] { return SetShellWnd(0xFEDCBA98u); }, [] { return GetShellWnd(); }, 0xFEDCBA98u},
      {"ProgressWnd", 96632, 4, [] { return SetProgressWnd(77); }, [] { return GetProgressWnd(); }, 77},
      {"TempOne32char", 96656, 4, [] { return SetTempOne32char(0x1F600); }, [] { return GetTempOne32char(); }, 0x1F600},
      {"TagsTranslateWanted", 96668, 4, [] { return SetTagsTranslateWanted(2); }, [] { return GetTagsTranslateWanted(); }, 2},
      {"DefaultMonitor", 96684, 4, [] { return SetDefaultMonitor(1); }, [] { return GetDefaultMonitor(); }, 1},
      {"CutStartOfTextLine", 96692, 4, [] { return SetCutStartOfTextLine(12); }, [] { return GetCutStartOfTextLine(); }, 12},
      {"TotalBytes", 96716, 4, [] { return SetTotalBytes(-5); }, [] { return GetTotalBytes(); }, -5},
      {"WordlistIndexHighFreqNum", 96728, 2, [] { return SetWordlistIndexHighFreqNum(500); }, [] { return GetWordlistIndexHighFreqNum(); }, 500},
      {"WordListDispersionDivisions", 96730, 2, [] { return SetWordListDispersionDivisions(8); }, [] { return GetWordListDispersionDivisions(); }, 8},
      {"RandomRange", 96736, 2, [] { return SetRandomRange(-3); }, [] { return GetRandomRange(); }, -3},
      {"KwsAllIn_one_ResultsFile", 96746, 1, [] { return SetKwsAllIn_one_ResultsFile(1); }, [] { return GetKwsAllIn_one_ResultsFile(); }, 1},
      {"Randomising", 96770, 1, [] { return SetRandomising(1); }, [] { return GetRandomising(); }, 1},
      {"AskWhetherToSaveRunConcData", 96779, 1, [] { return SetAskWhetherToSaveRunConcData(1); }, [] { return GetAskWhetherToSaveRunConcData(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, because the values of the earlier cases stay in the block.
    std::vector<uint8_t> before(block_, block_ + 96784);
    EXPECT_TRUE(c.set());
    EXPECT_FALSE(c.set());
    EXPECT_EQ(c.get(), c.value);
    int64_t stored = 0;
    std::memcpy(&stored, block_ + c.offset, c.width);
    // The field's bytes went into the low end of a zeroed 64-bit number, so a negative value needs
    // its upper bits filled in. For -3 in two bytes, 0xFFFD becomes -3 once all bits above the
    // sixteenth are set. The width test keeps the shift below 64.
    if (c.width < 8 && c.value < 0) stored |= ~((int64_t{1} << (8 * c.width)) - 1);
    EXPECT_EQ(stored, c.value);
    // Nothing else of the block moved.
    for (size_t i = 0; i < before.size(); ++i) {
      if (i >= c.offset && i < c.offset + c.width) continue;
      ASSERT_EQ(block_[i], before[i]) << "byte " << i;
    }
  }
}

TEST_F(AccessorFamilies, FieldSettersOfRecordsWriteTheirOffsets) {
  struct Case {
    const char* name;
    size_t offset;
    std::function<uint8_t()> set;
  };
  // Each setter is given 1, so the check reads just the lowest byte of the field, which holds the
  // 1 whatever the width on a little-endian machine.
  const std::vector<Case> cases = {
      {"TagTreatment", 42848 + 1040, [] { return SetTagTreatment(1); }},
      {"RequirePrecomposed", 42848 + 1042, [] { return SetTextSettingsRequirePrecomposedCharacters(1); }},
      {"ClearingDefaultMarkup", 42848 + 1046, [] { return SetClearingDefaultMarkup(1); }},
      {"NumbersIncluded", 42848 + 1047, [] { return SetTextSettingsNumbersIncluded(1); }},
      {"TagVisibility", 42848 + 2708, [] { return SetTagVisibility(1); }},
      {"WithContext", 49664 + 1736, [] { return SetConcSaveRecWithContext(1); }},
      {"CollocatesStopAt", 49664 + 1737, [] { return SetConcSaveRecCollocatesStopAt(1); }},
      {"SWPadded", 49664 + 1739, [] { return SetConcSaveRecSWPadded(1); }},
      {"ContextStopAt", 49664 + 1757, [] { return SetConcSaveRecContextStopAt(1); }},
      {"IgnoreConcTextStats", 49664 + 1767, [] { return SetConcSaveRecIgnoreConcTextStats(1); }},
      {"ShowFullFilenamePath", 49664 + 1768, [] { return SetConcSaveRecShowFullFilenamePath(1); }},
      {"SkipPunctuation", 49664 + 1769, [] { return SetConcSaveRecSkipPunctuation(1); }},
      {"MergeSWSForCollocs", 49664 + 1770, [] { return SetConcSaveRecMergeSWSForCollocs(1); }},
      {"CollocatesCaseSensitive", 49664 + 1778, [] { return SetConcSaveRecCollocatesCaseSensitive(1); }},
      {"ShowColloc0Freq", 49664 + 1780, [] { return SetConcSaveRecShowColloc0Freq(1); }},
      {"PlotFilesBeforeSWs", 49664 + 1782, [] { return SetConcSaveRecPlotFilesBeforeSWs(1); }},
      {"ColouringOptions", 49664 + 1792, [] { return SetConcSaveRecColouringOptions(1); }},
      {"ClusterSettingsToLeft", 49664 + 1714, [] { return SetConcSaveRecClusterSettingsToLeft(1); }},
      {"ClusterSettingsToRight", 49664 + 1716, [] { return SetConcSaveRecClusterSettingsToRight(1); }},
      {"ClusterSettingsMinFreq", 49664 + 1718, [] { return SetConcSaveRecClusterSettingsMinFreq(1); }},
      {"ClusterNMIn", 49664 + 1758, [] { return SetConcSaveRecClusterNMIn(1); }},
      {"ClusterNMax", 49664 + 1760, [] { return SetConcSaveRecClusterNMax(1); }},
      {"AvoidHitsWithin", 49664 + 1784, [] { return SetConcSaveRecAvoidHitsWithin(1); }},
      {"KeyWordsSettingsMaxWanted", 46724 + 1048, [] { return SetKeyWordsSettingsMaxWanted(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A field must still be 0 when its turn comes. This also catches an earlier case that put its
    // 1 in the wrong place, on a field tested later.
    EXPECT_EQ(block_[c.offset], 0);
    EXPECT_TRUE(c.set());
    EXPECT_EQ(block_[c.offset], 1);
    EXPECT_FALSE(c.set());
  }
}

TEST_F(AccessorFamilies, SixteenBitFieldsWidenAndNarrow) {
  // Read sign-extended; compared sign-extended with the 32-bit argument and
  // stored as its low 16 bits, so a value beyond 16 bits never compares equal.
  Put<int16_t>(96720, -2);
  EXPECT_EQ(GetFileChooseListStyle(), -2);
  EXPECT_FALSE(SetFileChooseListStyle(-2));
  // 0x10005 is 65541, of which the low 16 bits, 5, are stored. The next call compares 65541 with 5
  // and so reports a change again.
  EXPECT_TRUE(SetFileChooseListStyle(0x10005));
  EXPECT_EQ(At<int16_t>(96720), 5);
  EXPECT_TRUE(SetFileChooseListStyle(0x10005));
  EXPECT_TRUE(SetIgnoreTagsSpan(200));
  EXPECT_EQ(At<int16_t>(96732), 200);
  EXPECT_EQ(GetIgnoreTagsSpan(), 200);

  // The collocate minimum length is a byte passed as 16 bits.
  EXPECT_TRUE(SetConcSaveRecCollocMinLength(0x0103));
  // Of 0x0103 only the low byte 3 is kept. The next byte belongs to the SWPadded setting, and a
  // 16-bit write would have put the 1 there.
  EXPECT_EQ(block_[49664 + 1738], 3);
  EXPECT_EQ(block_[49664 + 1739], 0);
  EXPECT_EQ(GetConcSaveRecCollocMinLength(), 3);
  EXPECT_FALSE(SetConcSaveRecCollocMinLength(3));
}

TEST_F(AccessorFamilies, RecordsAreComparedAndCopiedWhole) {
  std::vector<uint8_t> rec(2664);
  // The bytes repeat only every 256, so a record copied from a slightly shifted place does not
  // compare equal.
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i * 7 + 1);
  EXPECT_TRUE(SetKeywordsSettings(rec.data()));
  EXPECT_EQ(std::memcmp(block_ + 46724, rec.data(), rec.size()), 0);
  EXPECT_FALSE(SetKeywordsSettings(rec.data()));
  rec.back() ^= 1;  // the last byte alone makes a difference
  EXPECT_TRUE(SetKeywordsSettings(rec.data()));
  std::vector<uint8_t> out(rec.size());
  // The read-back must include the last byte just flipped, which shows that the second set stored
  // the whole record.
  GetKeywordsSettings(out.data());
  EXPECT_EQ(out, rec);

  // Records at the region borders: sizes from the layout.
  const struct {
    size_t offset;
    size_t size;
    uint8_t (*set)(const void*);
    void (*get)(void*);
  } records[] = {
      {38996, 60, SetTagPreferences, GetTagPreferences},
      {39248, 60, SetDetailedConsistencySettings, GetDetailedConsistencySettings},
      {39468, 3352, SetWordlistIndexSettings, GetWordlistIndexSettings},
      {42824, 8, SetTemp2Longint, GetTemp2Longint},
      {42832, 16, SetTemp2Int64, GetTemp2Int64},
      {45888, 832, SetProgressParams, GetProgressParams},
      {49456, 204, SetVersionInfo, GetVersionInfo},
      {52244, 84, SetCollocateScriptSettings, GetCollocateScriptSettings},
      {52748, 24, SetClipboardSettings, GetClipboardSettings},
      {53780, 44, SetRulerPlotWordCloudFeatures, GetRulerPlotWordCloudFeatures},
      {55401, 5, SetStartupOptions, GetStartupOptions},
      {55664, 1316, SetMediaMarkers, GetMediaMarkers},
      {84920, 908, SetProxySettings, GetProxySettings},
  };
  // The records stand in ascending order of offset, and the check for an extra byte needs that.
  // The record at 42824 ends at 42832, where the next one starts; were that one set first, its
  // 0xAB would already be there.
  for (const auto& r : records) {
    SCOPED_TRACE(r.offset);
    // The source has one more 0xAB than the record, so a setter that copies too much leaves that
    // value in the byte behind the record.
    std::vector<uint8_t> in(r.size + 1, 0xAB);
    EXPECT_TRUE(r.set(in.data()));
    EXPECT_EQ(block_[r.offset], 0xAB);
    EXPECT_EQ(block_[r.offset + r.size - 1], 0xAB);
    EXPECT_NE(block_[r.offset + r.size], 0xAB);  // never one byte more
    EXPECT_FALSE(r.set(in.data()));
    // The last byte is a guard: it keeps its 0x11 only if the getter stops at the record's size.
    std::vector<uint8_t> got(r.size + 1, 0x11);
    r.get(got.data());
    EXPECT_EQ(got[r.size - 1], 0xAB);
    EXPECT_EQ(got[r.size], 0x11);
  }
  // A null record is refused and reported as no change.
  EXPECT_FALSE(SetPlotSettings(nullptr));
}

TEST_F(AccessorFamilies, TextSetterCutsAndComparesTheStoredText) {
  // The field has 261 units, one of them for the terminator, so 260 of the 300 letters are kept.
  const std::u16string long_text(300, u'a');
  EXPECT_TRUE(SetTempPathFolder(long_text.c_str()));
  EXPECT_EQ(TextAt(87754, 261), std::u16string(260, u'a'));
  // The stored text differs from the argument, so the same call changes again.
  EXPECT_TRUE(SetTempPathFolder(long_text.c_str()));
  // The five letters and their terminator overwrite units 0 to 5, so unit 6 still holds a letter
  // of the long text.
  EXPECT_TRUE(SetTempPathFolder(u"short"));
  EXPECT_EQ(std::u16string(GetTempPathFolder()), u"short");
  EXPECT_EQ(At<char16_t>(87754 + 2 * 6), u'a');  // units behind the terminator keep their values
  EXPECT_FALSE(SetTempPathFolder(u"short"));
  EXPECT_TRUE(SetTempPathFolder(u"Short"));  // case matters
  // A null text is stored as the empty text, so setting the empty text afterwards is no change.
  EXPECT_TRUE(SetTempPathFolder(nullptr));
  EXPECT_EQ(std::u16string(GetTempPathFolder()), u"");
  EXPECT_FALSE(SetTempPathFolder(u""));

  // A 31-unit marker holds 30 units.
  const std::u16string marker(40, u'm');
  EXPECT_TRUE(SetConc_SW_TXT_Marker(marker.c_str()));
  EXPECT_EQ(TextAt(52390, 31), std::u16string(30, u'm'));
  // 31 units are 62 bytes, so the next field starts at 52390 + 62 = 52452. A terminator or letter
  // written past the end would show there.
  EXPECT_EQ(TextAt(52452, 31), u"");  // the next field is untouched

  // The text pointer sees changes made through the block.
  const char16_t* url = GetTempURL();
  EXPECT_TRUE(SetTempURL(u"http://x"));
  // The pointer was taken before the text was set. It shows the new text because it points into
  // the block itself, not to a copy.
  EXPECT_EQ(std::u16string(url), u"http://x");
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(url), block_ + 89320);
}

TEST_F(AccessorFamilies, TextCopyGettersFillTheCallersBuffer) {
  ASSERT_TRUE(SetConc_Context_W_TXT_Marker(u"<ctx>"));
  std::vector<char16_t> buffer(31, u'#');
  // The answer is the length of the stored text without its terminator.
  EXPECT_EQ(GetConc_Context_W_TXT_Marker(buffer.data(), 31), 5);
  EXPECT_EQ(std::u16string(buffer.data()), u"<ctx>");
  EXPECT_EQ(buffer[30], 0);  // zeros up to the field's length

  std::vector<char16_t> small(4, u'#');
  // A capacity of 3 leaves room for two units and the terminator. The answer is still the full
  // length 5, so a result not below the capacity tells the caller that the text was cut.
  EXPECT_EQ(GetConc_Context_W_TXT_Marker(small.data(), 3), 5);  // cut: length tells
  EXPECT_EQ(std::u16string(small.data()), u"<c");
  EXPECT_EQ(small[3], u'#');  // nothing beyond the capacity
  // With no buffer or no capacity nothing is written and only the length is given, which lets a
  // caller ask for the size first.
  EXPECT_EQ(GetConc_Context_W_TXT_Marker(nullptr, 10), 5);
  EXPECT_EQ(GetConc_Context_W_TXT_Marker(small.data(), 0), 5);

  // The vedivarance search word: the setter takes the whole 81-unit field.
  char16_t word[81] = {};
  // Ten bytes are the five letters. The terminator comes from the zeroed array.
  std::memcpy(word, u"house", 10);
  word[60] = u'z';  // leftovers are part of the compared field
  EXPECT_TRUE(SetConcSaveRecSearchword(word));
  EXPECT_FALSE(SetConcSaveRecSearchword(word));
  EXPECT_EQ(At<char16_t>(49664 + 120), u'z');
  char16_t out[81];
  // The getter copies up to the terminator and fills the rest with zeros, so the z stored at unit
  // 60 does not come back although it is in the block.
  EXPECT_EQ(GetConcSaveRecSearchword(out, 81), 5);
  EXPECT_EQ(std::u16string(out), u"house");
  EXPECT_EQ(out[60], 0);
  EXPECT_TRUE(SetConcSaveRecContextword(word));
  EXPECT_EQ(TextAt(49664 + 486, 81), u"house");
  EXPECT_TRUE(SetConcSaveRecExclusionword(word));
  // The exclusion word starts at 162 = 81 * 2, directly behind the search word, so a search word
  // one unit too long would reach into it.
  EXPECT_EQ(TextAt(49664 + 162, 81), u"house");

  EXPECT_TRUE(SetKeywordsSettingsReferenceCorpus(u"/corpora/ref.lst"));
  EXPECT_EQ(TextAt(46724 + 2142, 261), u"/corpora/ref.lst");
  char16_t ref[261];
  EXPECT_EQ(GetKeywordsSettingsReferenceCorpus(ref, 261), 16);
  EXPECT_EQ(std::u16string(ref), u"/corpora/ref.lst");

  EXPECT_TRUE(SetSplitterEOTMarker(u"[FF]"));
  char16_t eot[31];
  EXPECT_EQ(GetSplitterEOTMarker(eot, 31), 4);
  EXPECT_EQ(std::u16string(eot), u"[FF]");
}

TEST_F(AccessorFamilies, FolderSettersNormaliseAndCompareAllUnits) {
  // The trailing slash is dropped before the folder is compared, so the same folder with or
  // without it is no change. The dots in the longer form below also resolve to /data/x.
  EXPECT_TRUE(SetDefaultTextFolder(u"/data/x/"));
  EXPECT_EQ(std::u16string(GetDefaultTextFolder()), u"/data/x");
  EXPECT_FALSE(SetDefaultTextFolder(u"/data/x"));
  EXPECT_FALSE(SetDefaultTextFolder(u"/data/./y/../x/"));
  // Leftovers behind the terminator count: the folder's array is zero-filled.
  Put<char16_t>(94018 + 2 * 100, u'q');
  EXPECT_TRUE(SetDefaultTextFolder(u"/data/x"));
  // The text was the same, but unit 100 was not zero. The setter saw the difference and rewrote
  // the field with zeros behind the text.
  EXPECT_EQ(At<char16_t>(94018 + 2 * 100), 0);
  EXPECT_TRUE(SetDownloadMediaFolder(u"/"));
  // The root is the exception to dropping the trailing slash, as nothing would be left of it.
  EXPECT_EQ(TextAt(88798, 261), u"/");

  // A relative folder becomes absolute against the current folder.
  EXPECT_TRUE(SetTempZipFolder(u"relative/zips"));
  const std::u16string zips = GetTempZipFolder();
  // The current folder differs from run to run, so only the leading slash and the last 14 units
  // are checked.
  EXPECT_EQ(zips.front(), u'/');
  EXPECT_EQ(zips.substr(zips.size() - 14), u"/relative/zips");

  // Per tool: tool 0-17 for default folders, 0-9 for the last opened one.
  EXPECT_TRUE(SetDefaultFolder(17, u"/tools/seventeen/"));
  EXPECT_EQ(TextAt(23272 + 17 * 522, 261), u"/tools/seventeen");
  // A folder takes 261 units, or 522 bytes. The 18 default folders end at 23272 + 18 * 522 =
  // 32668, where the chosen text files start, so an index of 18 that got through would overwrite
  // the first of those.
  EXPECT_FALSE(SetDefaultFolder(18, u"/x"));
  EXPECT_EQ(GetDefaultFolder(18), nullptr);
  EXPECT_TRUE(SetLastOpenedFolder(9, u"/last"));
  EXPECT_EQ(std::u16string(GetLastOpenedFolder(9)), u"/last");
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(GetLastOpenedFolder(9)), block_ + 18052 + 9 * 522);
  // The ten last opened folders end at 18052 + 10 * 522 = 23272, which is the default folder of
  // tool 0. The index must therefore be refused and not merely wrapped or passed on.
  EXPECT_FALSE(SetLastOpenedFolder(10, u"/last"));
  EXPECT_EQ(GetLastOpenedFolder(10), nullptr);
  EXPECT_EQ(GetLastMainToolFileName(10), nullptr);
}

TEST_F(AccessorFamilies, InstructionsFolderComparesTheFolderAsGiven) {
  // Unlike the folder setters above, this one compares before it normalises, and what it stores is
  // still the normalised folder.
  EXPECT_TRUE(SetInstructionsFolder(u"/help/"));
  EXPECT_EQ(TextAt(90886, 261), u"/help");
  // "/help/" differs from the stored "/help", so it reports a change although
  // the normalised folder is the same.
  EXPECT_TRUE(SetInstructionsFolder(u"/help/"));
  EXPECT_FALSE(SetInstructionsFolder(u"/help"));
}

// Every per-tool and indexed accessor at the edge of its bounds.
TEST_F(AccessorFamilies, IndexesAreChecked) {
  struct Case {
    const char* name;
    size_t last_offset;                       // offset of the last valid element
    std::function<uint8_t(int)> set;          // sets element i to 1
    std::function<int64_t(int)> get;
    int last;                                 // last valid index
  };
  // The offsets show the element sizes: 4 bytes for StopListSettings (3 * 4 = 12), 106 for a match
  // list record, 2 for a shortcut (224 * 2 = 448). The last grid has 21 columns a row, so row 10,
  // column 20 is 10 * 21 + 20 = 230. Its getter answers 1 for a bad index, which the lambda turns
  // into the 0 that the loop expects. The match list lambda counts on the getter clearing the
  // record for a bad index.
  const std::vector<Case> cases = {
      {"SettingsAlteredByTool", 12588 + 4, [](int i) { return SetSettingsAlteredByTool(i, 1); }, [](int i) { return GetSettingsAlteredByTool(i); }, 4},
      {"FastMinimalProcessing", 12580 + 3, [](int i) { return SetFastMinimalProcessing(i, 1); }, [](int i) { return GetFastMinimalProcessing(i); }, 3},
      {"ZipAllResults", 12584 + 2, [](int i) { return SetZipAllResults(i, 1); }, [](int i) { return GetZipAllResults(i); }, 2},
      {"OutputResultsCase", 12560 + 2, [](int i) { return SetOutputResultsCase(i, 1); }, [](int i) { return GetOutputResultsCase(i); }, 2},
      {"RemoveDuplicatesAutomatically", 12576 + 2, [](int i) { return SetRemoveDuplicatesAutomatically(i, 1); }, [](int i) { return GetRemoveDuplicatesAutomatically(i); }, 2},
      {"WizardStartsAutomatically", 12572 + 2, [](int i) { return SetWizardStartsAutomatically(i, 1); }, [](int i) { return GetWizardStartsAutomatically(i); }, 2},
      {"RelationMatchWanted", 3744 + 3, [](int i) { return SetRelationMatchWanted(i, 1); }, [](int i) { return GetRelationMatchWanted(i); }, 3},
      {"LemmaListSettings", 4172 + 3, [](int i) { return SetLemmaListSettings(i, 1); }, [](int i) { return GetLemmaListSettings(i); }, 3},
      {"StopListSettings", 4176 + 12, [](int i) { return SetStopListSettings(i, 1); }, [](int i) { return GetStopListSettings(i); }, 3},
      {"MatchListBasis", 3748 + 3 * 106, [](int i) { return SetMatchListBasis(i, 1); }, [](int i) { uint8_t r[106]; GetMatchListSettings(i, r); return r[0]; }, 3},
      {"ToolsOpen", 12760 + 17 * 4, [](int i) { return SetToolsOpen(i, 1); }, [](int i) { return GetToolsOpen(i); }, 17},
      {"KeypressMode", 12740 + 17, [](int i) { return SetKeyPressMode(i, 1); }, [](int i) { return GetKeypressMode(i); }, 17},
      {"ActiveMainToolWindow", 12596 + 17 * 4, [](int i) { return SetActiveMainToolWindow(i, 1); }, [](int i) { return GetActiveMainToolWindow(i); }, 17},
      {"ActiveChildToolWindow", 12668 + 17 * 4, [](int i) { return SetActiveChildToolWindow(i, 1); }, [](int i) { return GetActiveChildToolWindow(i); }, 17},
      {"LemmaMatchStopWanted[3][3]", 12544 + 15, [](int i) { return SetLemmaMatchStopWanted(i, 3, 1); }, [](int i) { return GetLemmaMatchStopWanted(i, 3); }, 3},
      {"LemmaMatchStopWanted[0][k]", 12544 + 3, [](int k) { return SetLemmaMatchStopWanted(0, k, 1); }, [](int k) { return GetLemmaMatchStopWanted(0, k); }, 3},
      {"MenuItemChecked", 54951 + 224, [](int i) { return SetMenuItemChecked(i, 1); }, [](int i) { return GetMenuItemChecked(i); }, 224},
      {"PopupMenuTagInUse", 54726 + 224, [](int i) { return SetPopupMenuTagInUse(i, 1); }, [](int i) { return GetPopupMenuTagInUse(i); }, 224},
      {"CarryoutProcedureTagBoolean", 55176 + 224, [](int i) { return SetCarryoutProcedureTagBoolean(i, 1); }, [](int i) { return GetCarryoutProcedureTagBoolean(i); }, 224},
      {"MenuShortcut", 53826 + 448, [](int i) { return SetMenuShortcut(i, 0, 1); }, [](int i) { return GetMenuShortcut(i, 0); }, 224},
      {"DefaultMenuShortcut", 54276 + 448, [](int i) { return SetMenuShortcut(i, 1, 1); }, [](int i) { return GetMenuShortcut(i, 1); }, 224},
      {"UseUserFilter", 12568 + 3, [](int i) { return SetUseUserFilter(1, i); }, [](int i) { return GetUseUserFilter(i); }, 3},
      {"DefaultColumnVisible[10][c]", 52514 + 230, [](int c) { return SetDefaultColumnVisible(10, c, 1); }, [](int c) { return GetDefaultColumnVisible(10, c) == 1 && c >= 0 && c <= 20 ? 1 : 0; }, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole block is kept, not just the array, because a bad index would write to a neighbour.
    // PopupMenuTagInUse, for one, has 225 bytes from 54726, and its index 225 would be the first
    // byte of MenuItemChecked at 54951.
    std::vector<uint8_t> before(block_, block_ + 96784);
    EXPECT_FALSE(c.set(c.last + 1)) << "one past the end";
    EXPECT_EQ(c.get(c.last + 1), 0);
    EXPECT_FALSE(c.set(-1));  // a byte index of -1 is 255
    ASSERT_EQ(std::memcmp(before.data(), block_, before.size()), 0) << "an out-of-range call wrote";
    // The last valid index has to work too, so a bound that is one too small fails here just as
    // one too large fails above.
    EXPECT_TRUE(c.set(c.last));
    EXPECT_EQ(c.get(c.last), 1);
    EXPECT_EQ(block_[c.last_offset], 1);
  }
}

TEST_F(AccessorFamilies, OutOfRangeAnswersThatTheLibraryGives) {
  // Not every getter answers 0 for a bad index: this one gives 2.
  EXPECT_EQ(GetBaseHeadingsWidth(3), 2);
  EXPECT_FALSE(SetBaseHeadingsWidth(3, 9));
  // A column out of range counts as visible, whereas a valid one in a fresh block reads 0. Callers
  // cannot tell a bad index from a visible column by the answer.
  EXPECT_EQ(GetDefaultColumnVisible(11, 0), 1);
  EXPECT_EQ(GetDefaultColumnVisible(0, 21), 1);
  EXPECT_EQ(GetDefaultColumnVisible(0, -1), 1);
  EXPECT_EQ(GetDefaultColumnVisible(0, 0), 0);
  EXPECT_FALSE(SetDefaultColumnVisible(0, -1, 1));
  EXPECT_EQ(GetLastUsedFile(3), nullptr);
  EXPECT_FALSE(SetLastUsedFile(3, u"x"));

  // The 0xEE filling shows that for a bad index the getter clears all 528 bytes of the caller's
  // slot instead of leaving it as it was.
  std::vector<uint8_t> slot(528, 0xEE);
  GetChosenTextFiles(10, slot.data());
  EXPECT_EQ(slot, std::vector<uint8_t>(528, 0));
  EXPECT_FALSE(SetChosenTextFiles(10, u"x", 1));

  std::vector<uint8_t> entry(496, 0xEE);
  GetTextSelectAtAllString(0, entry.data());
  EXPECT_EQ(entry, std::vector<uint8_t>(496, 0));
  // The 29 entries of 496 bytes from 70536 end at 84920, where the proxy settings start, so index
  // 29 must not write.
  EXPECT_FALSE(SetTextSelectWithinContext(29, entry.data()));
  EXPECT_FALSE(SetTextSelectWithinContext(-1, entry.data()));

  // Both indexes are checked separately. Row 0 with column 4 would otherwise quietly name row 1,
  // column 0 of the four by four table.
  EXPECT_EQ(GetLemmaMatchStopFilename(4, 0), nullptr);
  EXPECT_EQ(GetLemmaMatchStopFilename(0, 4), nullptr);
  EXPECT_FALSE(SetLemmaMatchStopFilename(0, 4, u"x"));
  EXPECT_FALSE(SetStopListSettings(4, 1));
  EXPECT_EQ(GetStopListSettings(4), 0);
}

TEST_F(AccessorFamilies, IndexedElementsLieWhereTheLayoutSays) {
  EXPECT_TRUE(SetLemmaMatchStopFilename(1, 2, u"stop.txt"));
  // The table starts at 4192 and holds four names of 522 bytes a row, so row 1, column 2 is the
  // seventh name: 4192 + 6 * 522 = 7324.
  EXPECT_EQ(TextAt(7324, 261), u"stop.txt");
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(GetLemmaMatchStopFilename(1, 2)), block_ + 7324);
  EXPECT_FALSE(SetLemmaMatchStopFilename(1, 2, u"stop.txt"));

  std::vector<uint8_t> entry(496);
  for (size_t i = 0; i < entry.size(); ++i) entry[i] = static_cast<uint8_t>(i + 3);
  EXPECT_TRUE(SetTextSelectAtAllString(5, entry.data()));
  EXPECT_EQ(std::memcmp(block_ + 56648 + 5 * 496, entry.data(), 496), 0);
  EXPECT_FALSE(SetTextSelectAtAllString(5, entry.data()));
  // Changing only the last byte must count as a change, which proves that the comparison covers
  // all 496 bytes.
  entry[495] ^= 0xFF;
  EXPECT_TRUE(SetTextSelectAtAllString(5, entry.data()));
  // 28 is the last valid index here. The entry still has its flipped last byte, so the read-back
  // checks that end of the record as well.
  EXPECT_TRUE(SetTextSelectWithinContext(28, entry.data()));
  EXPECT_EQ(std::memcmp(block_ + 70536 + 28 * 496, entry.data(), 496), 0);
  std::vector<uint8_t> back(496);
  GetTextSelectWithinContext(28, back.data());
  EXPECT_EQ(back, entry);

  EXPECT_TRUE(SetChosenTextFiles(9, u"/texts/a.txt", 42));
  EXPECT_EQ(TextAt(32668 + 9 * 528, 261), u"/texts/a.txt");
  // The name takes 522 bytes and the number starts at 524, the next multiple of four. A slot is
  // therefore 528 bytes.
  EXPECT_EQ(At<int32_t>(32668 + 9 * 528 + 524), 42);
  EXPECT_FALSE(SetChosenTextFiles(9, u"/texts/a.txt", 42));
  // The name and the number are compared together: first only the number differs, then only the
  // name, and each alone is a change.
  EXPECT_TRUE(SetChosenTextFiles(9, u"/texts/a.txt", 43));
  EXPECT_TRUE(SetChosenTextFiles(9, u"/texts/b.txt", 43));
  std::vector<uint8_t> slot(528);
  GetChosenTextFiles(9, slot.data());
  // The getter gives the slot byte for byte, with the two bytes between name and number included.
  EXPECT_EQ(std::memcmp(slot.data(), block_ + 32668 + 9 * 528, 528), 0);
}

}  // namespace
