// With no settings block mapped every accessor gives its neutral answer
// (0, false, an empty text, a zero-filled buffer), writes nothing and records
// the failure; and every accessor that the public header declares is exported
// by the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "setstore7.h"
#include "settings/AccessorsCore.h"
#include "settings/SetstoreLog.h"
#include "settings/SetstoreShared.h"

namespace {

// Each test in this fixture runs with BlockBytes() null. A fatal failure in SetUp makes GoogleTest
// skip the test body, so no accessor is judged while a block is still mapped.
class NoBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    // A block left mapped by an earlier test in the same process would make getters return stored
    // values and let setters succeed.
    qs::settings::CloseSetstoreSharing();
    ASSERT_EQ(qs::settings::BlockBytes(), nullptr);
  }
};

// A buffer larger than the record, filled with a marker: the getter must zero
// exactly the record's bytes.
void ExpectZeroed(const std::vector<uint8_t>& buffer, size_t size, const char* name) {
  // The buffer must hold at least size + 1 bytes, since buffer[size] is read as the guard. ASSERT
  // stops at the first wrong byte, which gives one message per record, and it leaves only this
  // helper, so the caller goes on with its next check.
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(buffer[i], 0) << name << " byte " << i;
  EXPECT_EQ(buffer[size], 0xEE) << name;
}

// A null pointer counts as a failure: callers may read the text without a test, so the getter has
// to point at a terminator even when there is no block.
bool IsEmptyText(const char16_t* text) { return text && text[0] == 0; }

// The table is included inside the function body, so its rows expand into checks in place. Each
// macro therefore has to yield complete statements, with its own semicolon or braces, and keep the
// parameter list its rows use.
TEST_F(NoBlock, EveryTableAccessorGivesItsNeutralAnswer) {
#define GET_SCALAR(Get, field, T) EXPECT_EQ(Get(), T{}) << #Get;
// The argument is 1 and not 0 because setters may also answer 0 for an unchanged value; storing 0
// into a zeroed field would look the same as a refusal.
#define SET_SCALAR(Set, field, T) EXPECT_EQ(Set(static_cast<T>(1)), 0) << #Set;
#define SCALAR(Get, Set, field, T) GET_SCALAR(Get, field, T) SET_SCALAR(Set, field, T)
// The return type can differ from the field's own type, so the row names it and the comparison is
// made in that type.
#define GET_WIDENED(Get, field, TRet) EXPECT_EQ(Get(), TRet{}) << #Get;
#define SET_NARROWED(Set, field, TArg) EXPECT_EQ(Set(static_cast<TArg>(1)), 0) << #Set;
// The braces give each row its own b, which lets many rows share one function. A 48-byte record
// gets a 49-byte buffer: bytes 0 to 47 must become 0 and byte 48 must keep 0xEE.
#define GET_RECORD(Get, field)                      \
  {                                                 \
    std::vector<uint8_t> b(QS_SIZE(field) + 1, 0xEE); \
    Get(b.data());                                  \
    ExpectZeroed(b, QS_SIZE(field), #Get);          \
  }
#define SET_RECORD(Set, field)                      \
  {                                                 \
    std::vector<uint8_t> r(QS_SIZE(field), 1);      \
    EXPECT_EQ(Set(r.data()), 0) << #Set;            \
  }
#define RECORD(Get, Set, field) GET_RECORD(Get, field) SET_RECORD(Set, field)
#define TEXT_PTR(Get, field) EXPECT_TRUE(IsEmptyText(Get())) << #Get;
#define TEXT_SET(Set, field) EXPECT_EQ(Set(u"x"), 0) << #Set;
#define TEXT(Get, Set, field) TEXT_PTR(Get, field) TEXT_SET(Set, field)
#define FOLDER(Get, Set, field) TEXT_PTR(Get, field) TEXT_SET(Set, field)
// QS_SIZE counts bytes, so half of it is the length in char16_t units. For a 522-byte field the
// last unit checked is 522 / 2 - 1 = 260. A getter that only wrote a terminator at b[0] would
// leave '#' there and fail. The field must fit in the 400 units.
#define TEXT_COPY(Get, field)                                   \
  {                                                             \
    std::vector<char16_t> b(400, u'#');                         \
    EXPECT_EQ(Get(b.data(), 400), 0) << #Get;                   \
    EXPECT_EQ(b[0], 0) << #Get;                                 \
    EXPECT_EQ(b[QS_SIZE(field) / 2 - 1], 0) << #Get;            \
  }
#define GET_INDEXED(Get, field, TIndex, T, count) EXPECT_EQ(Get(0), T{}) << #Get;
#define SET_INDEXED(Set, field, TIndex, T, count) EXPECT_EQ(Set(0, static_cast<T>(1)), 0) << #Set;
// The row supplies the first valid index, because a range need not start at 0. The declval
// expression stands inside sizeof and is never evaluated, so no block record is needed to measure
// one element.
#define GET_INDEXED_RECORD(Get, field, TIndex, first, count)   \
  {                                                            \
    const size_t size = sizeof(std::declval<::TSettingsBlockRec&>().field[0]); \
    std::vector<uint8_t> b(size + 1, 0xEE);                    \
    Get(first, b.data());                                      \
    ExpectZeroed(b, size, #Get);                               \
  }
// One 600-byte source serves all rows of this kind, so it must not be smaller than the largest
// element among them.
#define SET_INDEXED_RECORD(Set, field, TIndex, first, count)   \
  {                                                            \
    std::vector<uint8_t> r(600, 1);                            \
    EXPECT_EQ(Set(first, r.data()), 0) << #Set;                \
  }
#define GET_INDEXED_TEXT(Get, field, count) EXPECT_TRUE(IsEmptyText(Get(0))) << #Get;
#define SET_INDEXED_FOLDER(Set, field, count) EXPECT_EQ(Set(0, u"/x"), 0) << #Set;
#define GET_INDEXED2(Get, field, T) EXPECT_EQ(Get(0, 0), T{}) << #Get;
#define SET_INDEXED2(Set, field, T) EXPECT_EQ(Set(0, 0, static_cast<T>(1)), 0) << #Set;
#define GET_INDEXED2_TEXT(Get, field) EXPECT_TRUE(IsEmptyText(Get(0, 0))) << #Get;
#define SET_INDEXED2_TEXT(Set, field) EXPECT_EQ(Set(0, 0, u"x"), 0) << #Set;
#include "settings/Accessors.inc"
}

// These accessors are called by hand with their own arguments. For those that return nothing, the
// check is simply that the call comes back without touching the null block.
TEST_F(NoBlock, EverySpecialAccessorGivesItsNeutralAnswer) {
  // Shared by the record setters below, so it has to cover the largest of them; the text settings
  // alone take 3028 bytes.
  std::vector<uint8_t> rec(3100, 1);
  char16_t text[300];
  EXPECT_EQ(SetDisplayWordsPerMillion(2), 0);
  SetMenuAltered(1);
  SetCallingTool(1);
  EXPECT_EQ(SetHitlinerParam(1), 0);
  EXPECT_EQ(SetCutLowCase(1), 0);
  EXPECT_EQ(SetIsDoublingWords(1), 0);
  EXPECT_EQ(SetLogging(1), 0);
  SetColoursDone();
  SetDefDirDone();
  SetAllSettingsDone();
  IncTimesEndOfTextHeaderCut();
  // A zero byte in a mapped block reads as 1 here, because the getter inverts it. The 0 shows that
  // the missing block is handled before the inversion.
  EXPECT_EQ(GetThisTextFileWanted(), 0);
  EXPECT_EQ(SetTagsWanted(1), 0);
  // With a block, 0 is accepted and stored as "no limit", so the refusal can only come from the
  // missing block.
  EXPECT_EQ(SetTextSettingsMaxTexts(0), 0);
  EXPECT_EQ(GetBaseHeadingsWidth(0), 0);
  EXPECT_EQ(GetBaseHeadingsWidth(3), 0);
  EXPECT_EQ(SetBaseHeadingsWidth(0, 1), 0);
  EXPECT_EQ(SetTextSettings(rec.data()), 0);
  EXPECT_EQ(SetLangDetails(rec.data()), 0);
  EXPECT_EQ(SetStandardTextMarkers(15, rec.data()), 0);
  SetTextSettingsStandardMarkers(rec.data());
  EXPECT_EQ(SetConcSaveRec(rec.data()), 0);
  EXPECT_EQ(SetPercentColourRanges(rec.data()), 0);
  EXPECT_EQ(GetAPercentageColour(50), 0);
  EXPECT_EQ(SetMatchListBasis(0, 1), 0);
  EXPECT_EQ(SetEndOfTextHeader(u"x"), 0);
  EXPECT_EQ(SetWordListClusterTag(u"x"), 0);
  // An empty field in a mapped block reads as "*.*"; without a block that fallback must not
  // appear.
  EXPECT_TRUE(IsEmptyText(GetDefaultTextSpecs()));
  EXPECT_EQ(SetDefaultTextSpecs(u"x"), 0);
  EXPECT_EQ(SetTagsToExcludeFilename(u"x"), 0);
  EXPECT_EQ(SetTagsToIncludeFilename(u"x"), 0);
  EXPECT_EQ(SetTagsToTranslateFilename(u"x"), 0);
  EXPECT_EQ(SetInstructionsFolder(u"/x"), 0);
  EXPECT_EQ(SetTheLogFileName(u"/x"), 0);
  std::fill(std::begin(text), std::end(text), u'#');
  EXPECT_EQ(GetATempString(1, text, 300), 0);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(text[260], 0);
  // The capacity passed is 300, but only the field's 261 units, 0 to 260, are cleared. Unit 261
  // keeps its marker.
  EXPECT_EQ(text[261], u'#');
  EXPECT_EQ(SetATempString(1, u"x"), 0);
  EXPECT_TRUE(IsEmptyText(GetLastUsedFile(2)));
  EXPECT_EQ(SetLastUsedFile(2, u"x"), 0);
  EXPECT_EQ(SetLastMainToolFileName(0, u"x.kdb"), 0);
  EXPECT_EQ(SetChosenTextFiles(0, u"x", 1), 0);
  SetNewChoiceOfTextFiles(0, 1);
  EXPECT_EQ(SetUseUserFilter(1, 0), 0);
  EXPECT_EQ(SetMenuItemChecked(0, 1), 0);
  ClearPopupMenuTagsInUse();
  EXPECT_EQ(GetMenuShortcut(0, 1), 0);
  EXPECT_EQ(SetMenuShortcut(0, 1, 1), 0);
  SetMenuCurrentShortcutsToDefaultValues();
  EXPECT_EQ(GetDefaultColumnVisible(0, 0), 0);
  EXPECT_EQ(SetDefaultColumnVisible(0, 0, 1), 0);
  EXPECT_EQ(GetWordHandling1Colour(0, 0), 0);
  EXPECT_EQ(SetWordHandling1Colour(0, 0, 1), 0);
  // 240 bytes for the largest record read here, plus one guard byte.
  std::vector<uint8_t> buffer(241, 0xEE);
  GetAllWordHandling1ColourRecsOfStyle(0, buffer.data());
  ExpectZeroed(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 49), 48, "GetAllWordHandling1ColourRecsOfStyle");
  // The refill is needed before each getter: the last call zeroed bytes 0 to 47, so the guard at
  // byte 20 would already be 0 and the next check would fail.
  buffer.assign(241, 0xEE);
  GetWordHandling4ColourRecAndTypeface(0, 0, buffer.data());
  ExpectZeroed(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 21), 20, "GetWordHandling4ColourRecAndTypeface");
  EXPECT_EQ(SetWordHandling4ColourRecAndTypeface(0, 0, rec.data()), 0);
  buffer.assign(241, 0xEE);
  GetAllWordHandling4ColourRecsOfStyle(0, buffer.data());
  ExpectZeroed(buffer, 240, "GetAllWordHandling4ColourRecsOfStyle");
  buffer.assign(241, 0xEE);
  GetWordHandling4ColourRec(0, 0, buffer.data());
  ExpectZeroed(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 17), 16, "GetWordHandling4ColourRec");
  EXPECT_EQ(GetWordHandling4Colour(0, 0, 0), 0);
  EXPECT_EQ(SetWordHandling4Colour(0, 0, 0, 1), 0);
  EXPECT_EQ(SetWordHandling4Typeface(0, 0, 1), 0);
  SetstoreVariant variant;
  // Filled with a marker so that the zeros found afterwards must have been written by the getter.
  std::memset(&variant, 0xEE, sizeof(variant));
  GetTempVariant(&variant);
  EXPECT_EQ(variant.vt, 0);
  EXPECT_EQ(variant.value[7], 0);
  const SetstoreVariant one{3, {0, 0, 0}, {1}};
  EXPECT_EQ(SetTempVariant(&one), 0);
  SetNewWnd(3, 9);
  UnSetWnd(3, 9);
}

// Only the accessor's name is searched for, which leaves the rest of the message free to change.
// The second call shows that a later failure is recorded as well.
TEST_F(NoBlock, TheFailureIsRecorded) {
  GetAutoSave();
  EXPECT_NE(qs::settings::SetstoreFailure().find(u"GetAutoSave"), std::u16string::npos);
  SetTheLogFileName(u"/x");
  EXPECT_NE(qs::settings::SetstoreFailure().find(u"SetTheLogFileName"), std::u16string::npos);
}

// Every function of the header's accessor region is exported by the library.
TEST(SettingsAccessorExports, EveryDeclaredAccessorIsExported) {
  // The header is read as text at run time, so a newly declared accessor is covered without an
  // edit here.
  std::ifstream header(std::string(QS_SOURCE_DIR) + "/include/setstore7.h");
  ASSERT_TRUE(header.good());
  std::stringstream text;
  text << header.rdbuf();
  const std::string all = text.str();
  const size_t begin = all.find("/* BEGIN settings accessors */");
  const size_t end = all.find("/* END settings accessors */");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string region = all.substr(begin, end - begin);

  // RTLD_NOW resolves the library's undefined functions at load time, so a missing one fails here
  // and not at a later call.
  void* library = ::dlopen((std::string(QS_BUILD_LIB_DIR) + "/libSetstore7.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  // Group 1 is the last word before the first parenthesis: in "SETSTORE7_API int f(void)" it is f.
  // Excluding ; and ( keeps a match from running on into the next declaration.
  const std::regex declaration(R"(SETSTORE7_API\s+[^;(]*?\b(\w+)\s*\()");
  // Without this count, a pattern that matched nothing would let the loop pass with no name
  // checked.
  size_t count = 0;
  for (auto it = std::sregex_iterator(region.begin(), region.end(), declaration); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    // dlsym looks up the plain name, so an accessor with C++ linkage would not be found. EXPECT
    // lets one run list all the missing names.
    EXPECT_NE(::dlsym(library, name.c_str()), nullptr) << name;
    ++count;
  }
  EXPECT_GT(count, 300u);  // the region was found and read
  ::dlclose(library);
}

}  // namespace
