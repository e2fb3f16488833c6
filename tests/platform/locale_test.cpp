#include "platform/locale.h"

#include <gtest/gtest.h>

#include "platform/encodings.h"

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace qs::rt;

// Sets LC_ALL for one test and restores the previous value afterwards.
class ScopedLcAll {
 public:
  explicit ScopedLcAll(const char* value) {
    const char* old = std::getenv("LC_ALL");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("LC_ALL", value, 1);
  }
  ~ScopedLcAll() {
    if (had_)
      setenv("LC_ALL", old_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(Locale, SystemDefaultFromPosixLocale) {
  struct Case {
    const char* posix;
    uint32_t lcid;
  } cases[] = {
      {"C", 0x0409},        {"POSIX", 0x0409},         {"tr_TR.UTF-8", 0x041F},
      {"de_DE@euro", 0x0407}, {"xx_YY.UTF-8", 0x0409}, {"ja_JP.eucJP", 0x0411},
      {"tr", 0x041F},
  };
  for (const Case& c : cases) {
    ScopedLcAll env(c.posix);
    EXPECT_EQ(SystemDefaultLCID(), c.lcid) << c.posix;
  }
  ScopedLcAll env("ru_RU.UTF-8");
  EXPECT_EQ(SystemAnsiCodePage(), 1251u);
}

TEST(Locale, AnsiCodePageByPrimaryLanguage) {
  struct Case {
    uint32_t lcid, cp;
  } cases[] = {
      {0x0409, 1252}, {0x0407, 1252}, {0x041F, 1254}, {0x0419, 1251}, {0x0402, 1251},
      {0x0411, 932},  {0x0804, 936},  {0x0404, 950},  {0x0412, 949},  {0x0408, 1253},
      {0x0415, 1250}, {0x081A, 1250}, {0x0C1A, 1251}, {0x042C, 1254}, {0x082C, 1251},
      {0x040D, 1255}, {0x0401, 1256}, {0x0426, 1257}, {0x042A, 1258}, {0x041E, 874},
      {0x0439, 1252}, {0xFFFF, 1252},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiCodePageForLCID(c.lcid), c.cp) << std::hex << c.lcid;
}

TEST(Locale, NamesOfLocales) {
  EXPECT_EQ(IcuLocaleForLCID(0x041F), "tr_TR");
  EXPECT_EQ(IcuLocaleForLCID(0x9999), "");
  EXPECT_EQ(EnglishLanguageName(0x041F), u"Turkish");
  EXPECT_EQ(EnglishLanguageName(0x0407), u"German");
  EXPECT_EQ(EnglishLanguageName(0x9999), u"");
}

TEST(Locale, CollationNeverCallsDifferentSpellingsEqual) {
  EXPECT_LT(CompareWithLocale(0x0409, u"apple", u"Banana"), 0);
  EXPECT_LT(CompareWithLocale(0x0407, u"\u00e4", u"b"), 0);  // ä sorts with a in German
  EXPECT_EQ(CompareWithLocale(0x0409, u"same", u"same"), 0);
  // Canonically equivalent forms differ in code units, so they are not equal.
  int r = CompareWithLocale(0x0409, u"\u00e9", u"e\u0301");
  EXPECT_NE(r, 0);
  EXPECT_EQ(r, -CompareWithLocale(0x0409, u"e\u0301", u"\u00e9"));
  // Turkish sorts ç after c and before d.
  EXPECT_LT(CompareWithLocale(0x041F, u"\u00e7", u"d"), 0);
  EXPECT_GT(CompareWithLocale(0x041F, u"\u00e7", u"cz"), 0);
}

// Collation keys order texts exactly as CompareWithLocale does, in every
// locale: case and accents, Turkish dotted and dotless i, German sharp s,
// Swedish å after z, texts the collator calls equal (canonically equivalent
// forms, ignorable characters), a ligature of eighteen letters whose key is
// many times its length, surrogate pairs, lone surrogates and noncharacters;
// a locale ICU does not know uses the root collator.
TEST(Locale, CollationKeysOrderAsTheCollatorCompares) {
  const std::u16string texts[] = {
      u"", u"a", u"A", u"\u00e1", u"\u00c1", u"a\u0301", u"ab", u"aB", u"Ab", u"a b", u"b",
      u"\u00e4", u"ae", u"\u00e6", u"\u00c6", u"\u00df", u"ss", u"SS", u"\u1e9e", u"i", u"I",
      u"\u0131", u"\u0130", u"i\u0307", u"c", u"\u00e7", u"cz", u"d", u"o", u"\u00f6", u"z",
      u"\u00e5", u"\u00c5", u"resume", u"r\u00e9sum\u00e9", u"R\u00e9sum\u00e9", u"co-op",
      u"coop", u"\ufb01", u"fi", u"a\u200bb", u"9", u"10", u"\u00bd", u"\u4e2d", u"\ufdfa",
      u"\ufdfa\ufdfa", u"\U0001d49c", u"\xd800", u"x\xdfff", u"\ufffd", u"\ufffe", u"\uffff"};
  for (uint32_t lcid : {0x0409u, 0x041Fu, 0x0407u, 0x041Du, 0x0C0Au, 0x0411u, 0x9999u}) {
    std::vector<std::string> keys;
    for (const std::u16string& t : texts) keys.push_back(CollationKey(lcid, t));
    for (size_t i = 0; i < std::size(texts); ++i) {
      for (size_t j = 0; j < std::size(texts); ++j) {
        const int by_key = keys[i].compare(keys[j]);
        const int expected = CompareWithLocale(lcid, texts[i], texts[j]);
        EXPECT_EQ((by_key > 0) - (by_key < 0), expected)
            << "lcid " << lcid << ", texts " << i << " and " << j;
      }
    }
  }
  std::string appended = "prefix";
  AppendCollationKey(0x0409, u"r\u00e9sum\u00e9", appended);
  EXPECT_EQ(appended, "prefix" + CollationKey(0x0409, u"r\u00e9sum\u00e9"));
}

TEST(Locale, UpperCasingUtf16KeepsLength) {
  EXPECT_EQ(UpperCased(0x0409, u"stra\u00dfe istanbul"), u"STRA\u00dfE ISTANBUL");
  EXPECT_EQ(UpperCased(0x041F, u"istanbul \u0131"), u"\u0130STANBUL I");
  EXPECT_EQ(UpperCased(0x0409, u"\u0149x"), u"\u0149X");  // ŉ has no 1:1 upper form
  // A supplementary letter (Deseret small long I) is upper-cased as a pair.
  EXPECT_EQ(UpperCased(0x0409, u"\U00010428"), u"\U00010400");
  std::u16string lone = u"a\xD800";
  EXPECT_EQ(UpperCased(0x0409, lone), u"A\xD800");
}

TEST(Locale, UpperCasingAnsiInCodePage) {
  // Turkish in 1254: i -> İ (0xDD); ı (0xFD) -> I.
  EXPECT_EQ(UpperCasedAnsi(0x041F, 1254, "istanbul\xFD"), "\xDDSTANBULI");
  // English in 1252: ß (0xDF) stays, é (0xE9) -> É (0xC9), ÿ (0xFF) -> Ÿ (0x9F).
  EXPECT_EQ(UpperCasedAnsi(0x0409, 1252, "\xDF\xE9\xFFz"), "\xDF\xC9\x9FZ");
  // Turkish casing in 1252, which has no İ: i stays.
  EXPECT_EQ(UpperCasedAnsi(0x041F, 1252, "i"), "i");
  // Russian in 1251: а (0xE0) -> А (0xC0).
  EXPECT_EQ(UpperCasedAnsi(0x0419, 1251, "\xE0z"), "\xC0Z");
  // Japanese 932: a double-byte kana stays intact, ASCII and full-width
  // letters are upper-cased; a trail byte in the ASCII range is never touched.
  std::string sj = "a\x82\x81\x83\x61";  // a, full-width a (82 81), katakana (83 61)
  EXPECT_EQ(UpperCasedAnsi(0x0411, 932, sj), "A\x82\x60\x83\x61");
}

TEST(Locale, CodePageConversions) {
  EXPECT_EQ(CodePageToUtf16(1252, "caf\xE9 \x80"), u"caf\u00e9 \u20ac");
  EXPECT_EQ(Utf16ToCodePage(1252, u"caf\u00e9 \u20ac"), "caf\xE9 \x80");
  EXPECT_EQ(Utf16ToCodePage(1252, u"\u0130x"), "?x");
  EXPECT_EQ(CodePageToUtf16(1254, "\xDD"), u"\u0130");
  EXPECT_EQ(CodePageToUtf16(1252, "\x81"), u"\u0081");  // as Windows maps it
  EXPECT_EQ(CodePageToUtf16(932, "\x82\xA0"), u"\u3042");
  EXPECT_EQ(Utf16ToCodePage(932, u"\u3042"), "\x82\xA0");
  EXPECT_EQ(CodePageToUtf16(99999, "\xE9"), u"\u00e9");  // unknown -> 1252
  {
    ScopedLcAll env("ru_RU.UTF-8");
    EXPECT_EQ(CodePageToUtf16(0, "\xE0"), u"\u0430");  // 0: system code page
  }
}

TEST(Locale, ConversionsDecodeWithTheSharedByteMaps) {
  const CodePageMap* map = GetCodePageMap(1251);
  ASSERT_NE(map, nullptr);
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(CodePageToUtf16(1251, std::string(1, static_cast<char>(b))), std::u16string(1, map->to_utf16[b]))
        << b;
  // Where the two sets of functions differ, each keeps its own answer: a byte
  // decoded to U+001A (0x7F of a DOS page) gives U+FFFD here, and a page that
  // ICU knows only under another name than "windows-NNNN" is read as 1252.
  std::u16string w;
  ASSERT_TRUE(CodePageToUtf16(uint16_t{437}, "\x7F\x80", w));
  EXPECT_EQ(w, u"\u001A\u00C7");
  EXPECT_EQ(CodePageToUtf16(437, "\x7F\x80"), u"\uFFFD\u00C7");
  ASSERT_TRUE(CodePageToUtf16(uint16_t{28591}, "\x80", w));
  EXPECT_EQ(w, u"\u0080");
  EXPECT_EQ(CodePageToUtf16(28591, "\x80"), u"\u20AC");
}

}  // namespace
