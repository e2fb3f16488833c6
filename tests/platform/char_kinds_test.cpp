#include "platform/char_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qs::rt {
namespace {

TEST(CharKinds, ClassicClassesOfUtf16Characters) {
  struct Case {
    char16_t c;
    uint16_t kind;
  } cases[] = {
      {u'A', 0x381},    {u'a', 0x382},    {u'5', 0x284},    {u' ', 0x248},
      {u'\t', 0x268},   {u'.', 0x210},    {u'\u00E9', 0x302}, {u'\n', 0x228},
      {u'\r', 0x228},   {u'\x01', 0x220}, {u'G', 0x301},    {u'\u00A0', 0x248},
      {u'\u0301', 0x200},  // combining mark: defined only
      {u'\u0663', 0x204},  // Arabic-Indic digit three
      {u'\u05D0', 0x300},  // Hebrew letter: alpha without case
      {u'\u00B2', 0x214},  // superscript two: digit and punctuation
      {u'\u2029', 0x208},  // paragraph separator
      {u'\u0378', 0x000},  // unassigned
      {u'\uE000', 0x200},  // private use
      {u'$', 0x210},
  };
  for (const auto& tc : cases) EXPECT_EQ(CharKindW(tc.c), tc.kind) << std::hex << int(tc.c);
}

TEST(CharKinds, SurrogatePairGetsCodePointKindOnBothHalves) {
  // U+1D400 MATHEMATICAL BOLD CAPITAL A (Lu), then a lone high surrogate.
  std::u16string text = u"x\U0001D400\xD800y";
  std::vector<uint16_t> kinds(text.size(), 0xFFFF);
  ASSERT_TRUE(GetCharKindsW(text.data(), text.size(), kinds.data()));
  EXPECT_EQ(kinds[0], 0x302);
  EXPECT_EQ(kinds[1], 0x301);
  EXPECT_EQ(kinds[2], 0x301);
  EXPECT_EQ(kinds[3], 0x200);  // unpaired surrogate: defined only
  EXPECT_EQ(kinds[4], 0x302);
}

TEST(CharKinds, EightBitTablesFollowTheirCodePage) {
  const uint16_t* cp1252 = CharKindTableA(1252);
  const uint16_t* cp1251 = CharKindTableA(1251);
  ASSERT_NE(cp1252, nullptr);
  ASSERT_NE(cp1251, nullptr);
  EXPECT_EQ(cp1252[0xE9], 0x302);  // U+00E9
  EXPECT_EQ(cp1251[0xE9], 0x302);  // U+0439, also a lower-case letter
  EXPECT_EQ(cp1251[0xC9], 0x301);  // U+0419
  EXPECT_EQ(cp1252[0x41], 0x381);  // 'A'
  EXPECT_EQ(cp1252[0x81], 0x220);  // a C1 control, as the code page maps it
  EXPECT_EQ(CharKindTableA(1253)[0xD2], 0);  // unassigned in 1253
  EXPECT_EQ(CharKindTableA(1252), cp1252);  // cached
  EXPECT_EQ(CharKindTableA(12345), nullptr);

  const char text[] = "Ab 9.";
  uint16_t kinds[5];
  ASSERT_TRUE(GetCharKindsA(text, 5, 1252, kinds));
  EXPECT_EQ(kinds[0], 0x381);
  EXPECT_EQ(kinds[1], 0x382);
  EXPECT_EQ(kinds[2], 0x248);
  EXPECT_EQ(kinds[3], 0x284);
  EXPECT_EQ(kinds[4], 0x210);
  EXPECT_FALSE(GetCharKindsA(text, 5, 12345, kinds));
}

TEST(CharKinds, DoubleByteCharactersClassifyBothBytes) {
  // Shift-JIS (932): 0x82 0xA0 is HIRAGANA LETTER A (Lo); its trail byte alone
  // would not be a letter, and a plain ASCII letter follows.
  const char text[] = "\x82\xA0" "a";
  uint16_t kinds[3];
  ASSERT_TRUE(GetCharKindsA(text, 3, 932, kinds));
  EXPECT_EQ(kinds[0], 0x300);
  EXPECT_EQ(kinds[1], 0x300);
  EXPECT_EQ(kinds[2], 0x382);
}

TEST(CharKinds, ZeroWidthJoinersContinueWords) {
  std::u16string text = u"a\u200Db\u200Cc";
  std::vector<uint16_t> kinds(text.size());
  ASSERT_TRUE(GetCharKindsW(text.data(), text.size(), kinds.data()));
  EXPECT_EQ(kinds[1], 0x210);  // a format character
  SetZeroWidthJoinersToDefined(text.data(), kinds.data(), text.size());
  SetZeroWidthNonJoinersToDefinedAlpha(text.data(), kinds.data(), text.size());
  EXPECT_EQ(kinds[1], 0x200);
  EXPECT_EQ(kinds[3], 0x300);
}

}  // namespace
}  // namespace qs::rt
