// The export: names of sample code points, "unknown" for everything the names
// file does not list, the buffer contract, threads and the shared library.
#include "codenamer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "names_file.h"

namespace {

using charnames_test::NamesFileLines;
using charnames_test::U16;

// The result stops at the first zero unit, so what follows the terminator is not seen here; the
// tests of the buffer contract read the raw buffer instead. The buffer starts uninitialised, so
// the call must write a terminator for every code point, named or not.
std::u16string NameOf(uint32_t code_point) {
  char16_t buffer[CODENAMER_BUFFER_UNITS];
  CardinalToUnicodeName(code_point, buffer);
  return std::u16string(buffer);
}

// The expected name is kept as narrow text and goes through U16 before it is compared with the
// 16-bit result.
struct Sample {
  uint32_t code_point;
  const char* name;
};

// Hand-checked names across all eighteen tables: first and last entries,
// controls, one-word and hyphenated names, repeated words, range endpoints in
// mixed case, and the longest names.
const Sample kSamples[] = {
    {0x0000, "<control>"},
    {0x001F, "<control>"},
    {0x007F, "<control>"},
    {0x009F, "<control>"},
    {0x0020, "SPACE"},
    {0x0021, "EXCLAMATION MARK"},
    {0x002D, "HYPHEN-MINUS"},
    {0x00A0, "NO-BREAK SPACE"},
    {0x01C5, "LATIN CAPITAL LETTER D WITH SMALL LETTER Z WITH CARON"},
    {0x0410, "CYRILLIC CAPITAL LETTER A"},
    {0x0411, "CYRILLIC CAPITAL LETTER BE"},
    {0x0753, "ARABIC LETTER BEH WITH THREE DOTS POINTING UPWARDS BELOW AND TWO DOTS ABOVE"},
    {0x09A5, "BENGALI LETTER THA"},
    {0x09A6, "BENGALI LETTER DA"},
    {0x09F8, "BENGALI CURRENCY NUMERATOR ONE LESS THAN THE DENOMINATOR"},
    {0x0E0B, "THAI CHARACTER SO SO"},
    {0x0F02, "TIBETAN MARK GTER YIG MGO -UM RNAM BCAD MA"},
    {0x0F0A, "TIBETAN MARK BKA- SHOG YIG MGO"},
    {0x0F39, "TIBETAN MARK TSA -PHRU"},
    {0x0FBC, "TIBETAN SUBJOINED LETTER FIXED-FORM RA"},
    {0x0FBE, "TIBETAN KU RU KHA"},
    {0x0FBF, "TIBETAN KU RU KHA BZHI MIG CAN"},
    {0x115F, "HANGUL CHOSEONG FILLER"},
    {0x148A, "CANADIAN SYLLABICS CAAI"},
    {0x148B, "CANADIAN SYLLABICS CI"},
    {0x16A0, "RUNIC LETTER FEHU FEOH FE F"},
    {0x1955, "TAI LE LETTER YA"},
    {0x2030, "PER MILLE SIGN"},
    {0x2032, "PRIME"},
    {0x2118, "SCRIPT CAPITAL P"},
    {0x22F4, "SMALL ELEMENT OF WITH VERTICAL BAR AT END OF HORIZONTAL STROKE"},
    {0x2391, "PASSIVE-PULL-DOWN-OUTPUT SYMBOL"},
    {0x24C2, "CIRCLED LATIN CAPITAL LETTER M"},
    {0x24C3, "CIRCLED LATIN CAPITAL LETTER N"},
    {0x269C, "FLEUR-DE-LIS"},
    {0x28FF, "BRAILLE PATTERN DOTS-12345678"},
    {0x292D, "SOUTH EAST ARROW CROSSING NORTH EAST ARROW"},
    {0x292E, "NORTH EAST ARROW CROSSING SOUTH EAST ARROW"},
    {0x2965, "DOWNWARDS HARPOON WITH BARB LEFT BESIDE DOWNWARDS HARPOON WITH BARB RIGHT"},
    {0x2EE8, "CJK RADICAL SIMPLIFIED WHEAT"},
    {0x2EE9, "CJK RADICAL SIMPLIFIED YELLOW"},
    {0x3355, "SQUARE REMU"},
    {0x3356, "SQUARE RENTOGEN"},
    {0x3400, "<CJK Ideograph Extension A, First>"},
    {0x4DB5, "<CJK Ideograph Extension A, Last>"},
    {0x4E00, "<CJK Ideograph, First>"},
    {0x9FBB, "<CJK Ideograph, Last>"},
    {0xA311, "YI SYLLABLE SAX"},
    {0xA312, "YI SYLLABLE SA"},
    {0xAC00, "<Hangul Syllable, First>"},
    {0xD7A3, "<Hangul Syllable, Last>"},
    {0xD800, "<Non Private Use High Surrogate, First>"},
    {0xDBFF, "<Private Use High Surrogate, Last>"},
    {0xDC00, "<Low Surrogate, First>"},
    {0xE000, "<Private Use, First>"},
    {0xF8FF, "<Private Use, Last>"},
    {0xFAC9, "CJK COMPATIBILITY IDEOGRAPH-FAC9"},
    {0xFACA, "CJK COMPATIBILITY IDEOGRAPH-FACA"},
    {0xFB1F, "HEBREW LIGATURE YIDDISH YOD YOD PATAH"},
    {0xFBF9, "ARABIC LIGATURE UIGHUR KIRGHIZ YEH WITH HAMZA ABOVE WITH ALEF MAKSURA ISOLATED FORM"},
    {0xFE18, "PRESENTATION FORM FOR VERTICAL RIGHT WHITE LENTICULAR BRAKCET"},
    {0xFF7E, "HALFWIDTH KATAKANA LETTER SE"},
    {0xFF7F, "HALFWIDTH KATAKANA LETTER SO"},
    {0xFFFD, "REPLACEMENT CHARACTER"},
    {0x1203D, "CUNEIFORM SIGN ASH OVER ASH OVER ASH CROSSING ASH OVER ASH OVER ASH"},
    {0x12076, "CUNEIFORM SIGN DIM2"},
    {0x12077, "CUNEIFORM SIGN DIN"},
    {0x1D0A0, "BYZANTINE MUSICAL SYMBOL AGOGI GORGOTERI"},
    {0x1D0A1, "BYZANTINE MUSICAL SYMBOL AGOGI POLI GORGI"},
    {0x1D1CC, "MUSICAL SYMBOL TEMPUS IMPERFECTUM CUM PROLATIONE IMPERFECTA DIMINUTION-1"},
    {0x1D638, "MATHEMATICAL SANS-SERIF ITALIC SMALL W"},
    {0x1D639, "MATHEMATICAL SANS-SERIF ITALIC SMALL X"},
    {0x20000, "<CJK Ideograph Extension B, First>"},
    {0x2A6D6, "<CJK Ideograph Extension B, Last>"},
    {0x2F800, "CJK COMPATIBILITY IDEOGRAPH-2F800"},
    {0xE0001, "LANGUAGE TAG"},
    {0xE003B, "TAG SEMICOLON"},
    {0xE003C, "TAG LESS-THAN SIGN"},
    {0xE01EF, "VARIATION SELECTOR-256"},
    {0xF0000, "<Plane 15 Private Use, First>"},
    {0xFFFFD, "<Plane 15 Private Use, Last>"},
    {0x100000, "<Plane 16 Private Use, First>"},
    {0x10FFFD, "<Plane 16 Private Use, Last>"},
};

// Unassigned, later-version, noncharacter, range-interior and out-of-range values.
const uint32_t kUnknown[] = {
    0x0370, 0x0378, 0x09A9, 0x09FB, 0x0FBD, 0x0FCE, 0x1249, 0x1677, 0x18B0, 0x214F,
    0x2E9A, 0x3401, 0x4DB6, 0x4E01, 0x9FBC, 0xA48D, 0xAC01, 0xD7A4, 0xDC01, 0xE001,
    0xFDD0, 0xFFFE, 0xFFFF, 0x11000, 0x1D455, 0x20001, 0x2A6D5, 0xE0000, 0xE01F0, 0xF0001,
    0xFFFFE, 0x100001, 0x10FFFE, 0x10FFFF, 0x110000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
};

TEST(CardinalToUnicodeName, SampleNames) {
  for (const Sample& s : kSamples) EXPECT_EQ(NameOf(s.code_point), U16(s.name)) << std::hex << s.code_point;
}

// A range is named at its two ends alone: 0x3400 and 0x4DB5 have names in kSamples, while 0x3401
// between them and 0x4DB6 just after them must both give "unknown". The list runs on to
// 0xFFFFFFFF, so values beyond U+10FFFF must be answered in the same way.
TEST(CardinalToUnicodeName, UnlistedValuesGiveUnknown) {
  for (uint32_t cp : kUnknown) EXPECT_EQ(NameOf(cp), u"unknown") << std::hex << cp;
}

// Every line of the names file gives exactly its name and every other value
// up to U+10FFFF gives "unknown", with zeros from the terminator to unit 100.
TEST(CardinalToUnicodeName, EveryCodePointMatchesTheNamesFile) {
  const auto& lines = NamesFileLines();
  // A names file that is empty or cut short stops the test here; otherwise the loop below would
  // expect "unknown" for each missing line.
  ASSERT_EQ(lines.size(), 17720u);
  std::unordered_map<uint32_t, std::u16string_view> expected;
  // The map holds views, not copies, so the text behind them must stay in place until the loop is
  // done. emplace keeps the first of two lines with the same code point.
  for (const auto& line : lines) expected.emplace(line.code_point, line.name);

  // One buffer serves all code points and is not cleared between calls, so the rest of a longer
  // name left behind by the previous call shows up in the check for zeros.
  char16_t buffer[CODENAMER_BUFFER_UNITS];
  size_t named = 0;
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    CardinalToUnicodeName(cp, buffer);
    const auto it = expected.find(cp);
    const std::u16string_view want = it == expected.end() ? std::u16string_view(u"unknown") : it->second;
    const std::u16string_view got(buffer);
    // A wrong name skips both the check for zeros and the count below, so if the code point is
    // listed, the final count fails as well.
    if (got != want) {
      ADD_FAILURE() << "U+" << std::hex << cp;
      continue;
    }
    // Starts at the terminator itself: for "SPACE" units 5 to 100 must be zero.
    for (size_t i = got.size(); i < CODENAMER_BUFFER_UNITS; ++i)
      if (buffer[i] != 0) ADD_FAILURE() << "U+" << std::hex << cp << " unit " << std::dec << i;
    if (it != expected.end()) ++named;
  }
  // Equal counts also show that the loop reached every line: a repeated code point, or one above
  // U+10FFFF, would leave named short.
  EXPECT_EQ(named, lines.size());
}

// The four values cover a name of 83 units, a control, an ordinary letter and a value beyond
// Unicode.
TEST(CardinalToUnicodeName, FillsExactly101UnitsOfThePrefilledBuffer) {
  for (uint32_t cp : {0xFBF9u, 0x0000u, 0x0041u, 0xFFFFFFFFu}) {
    // The fill is not zero, so a unit the call left alone can be told from one it cleared. Units 0
    // to 100 belong to the call; the 39 units from 101 to 139 must keep the fill.
    std::vector<char16_t> buffer(140, char16_t{0xAAAA});
    CardinalToUnicodeName(cp, buffer.data());
    const std::u16string name(buffer.data());
    EXPECT_FALSE(name.empty());
    for (size_t i = name.size(); i < CODENAMER_BUFFER_UNITS; ++i) EXPECT_EQ(buffer[i], 0) << i;
    for (size_t i = CODENAMER_BUFFER_UNITS; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAAAA) << i;
  }
  // This buffer has no spare units, so the call must manage with exactly the size the header
  // gives.
  std::vector<char16_t> buffer(CODENAMER_BUFFER_UNITS, char16_t{0xAAAA});
  CardinalToUnicodeName(0xFBF9, buffer.data());
  EXPECT_EQ(std::u16string(buffer.data()).size(), 83u);
  EXPECT_EQ(buffer[83], 0);
}

// Nothing is compared: the test passes if both calls, one for a named value and one for an unnamed
// value, return normally.
TEST(CardinalToUnicodeName, NullBufferIsIgnored) {
  CardinalToUnicodeName(0x0041, nullptr);
  CardinalToUnicodeName(0xFFFFFFFF, nullptr);
}

TEST(CardinalToUnicodeName, EightThreadsAgreeWithOne) {
  // Folds all units of each buffer, zeros included, into one number that depends on their order.
  // Each call has its own buffer and hash, so threads running it share nothing but the function
  // under test. The result is compared only with other runs of this lambda.
  auto digest = [] {
    uint64_t hash = 1469598103934665603ull;
    char16_t buffer[CODENAMER_BUFFER_UNITS];
    for (uint32_t cp = 0; cp <= 0x110000; ++cp) {
      CardinalToUnicodeName(cp, buffer);
      for (char16_t unit : buffer) hash = (hash ^ unit) * 1099511628211ull;
    }
    return hash;
  };
  const uint64_t single = digest();
  // Sized before the threads start and not resized afterwards, so the reference each thread holds
  // stays valid. Each thread writes its own element, which needs no lock.
  std::vector<uint64_t> results(8);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&r, &digest] { r = digest(); });
  // The joins must come before the results are read, and destroying a thread that is still
  // joinable would end the program.
  for (auto& t : threads) t.join();
  for (uint64_t r : results) EXPECT_EQ(r, single);
}

// The shared library exports the function by its plain C name.
TEST(CardinalToUnicodeName, SharedLibraryExportsItByName) {
  // RTLD_NOW resolves the library's undefined functions at once, so one that cannot be found fails
  // here and not at the first call.
  void* library = dlopen(QS_BUILD_LIB_DIR "/libCodenamer.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << "build libCodenamer.so first: " << dlerror();
  // The lookup finds only an unmangled name, so it fails if the export loses its C linkage. dlsym
  // knows nothing of types: this cast must be kept in step with the declaration by hand.
  auto* function = reinterpret_cast<void (*)(uint32_t, char16_t*)>(dlsym(library, "CardinalToUnicodeName"));
  ASSERT_NE(function, nullptr);
  char16_t buffer[CODENAMER_BUFFER_UNITS];
  function(0x2391, buffer);
  EXPECT_EQ(std::u16string(buffer), u"PASSIVE-PULL-DOWN-OUTPUT SYMBOL");
  // This name must not be visible from outside the library; a null result is the pass.
  EXPECT_EQ(dlsym(library, "FindUnicodeName"), nullptr);
  // The function pointer is no longer valid once the library is unloaded, so calls through it
  // belong above this line.
  dlclose(library);
}

}  // namespace
