#include "platform/encodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qs::rt {
namespace {

TEST(Encodings, CodePagesConvertThroughIcu) {
  std::u16string w;
  ASSERT_TRUE(CodePageToUtf16(1252, "\xE9", w));
  EXPECT_EQ(w, u"\u00E9");
  ASSERT_TRUE(CodePageToUtf16(1251, "\xE9", w));
  EXPECT_EQ(w, u"\u0439");
  ASSERT_TRUE(CodePageToUtf16(1253, "a\x80z\xD2", w));
  EXPECT_EQ(w, u"a\u20ACz\uFFFD");  // one unit per byte; unassigned byte -> U+FFFD
  ASSERT_TRUE(CodePageToUtf16(932, "\x82\xA0x", w));
  EXPECT_EQ(w, u"\u3042x");
  EXPECT_FALSE(CodePageToUtf16(12345, "abc", w));
  EXPECT_TRUE(w.empty());

  std::string a;
  ASSERT_TRUE(Utf16ToCodePage(1251, u"\u0439\u4E00", a));
  EXPECT_EQ(a, "\xE9?");
  ASSERT_TRUE(Utf16ToCodePage(28591, u"\u00E9", a));
  EXPECT_EQ(a, "\xE9");
}

TEST(Encodings, ThreadsShareOneMapPerCodePage) {
  // Threads may race to build a code page's map; they all get the one map.
  std::vector<const CodePageMap*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = GetCodePageMap(1257); });
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (const CodePageMap* m : seen) EXPECT_EQ(m, seen[0]);
  EXPECT_EQ(seen[0]->to_utf16[0xE0], u'\u0105');
}

TEST(Encodings, StrictUtf8) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"caf\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},      // U+1F600
      {"\xC0\xAF", false},             // overlong "/"
      {"\xE0\x80\xAF", false},         // overlong
      {"\xED\xA0\x80", false},         // surrogate
      {"\xF4\x90\x80\x80", false},     // above U+10FFFF
      {"\x80", false},                 // lone continuation
      {"caf\xE9", false},              // 8-bit text
      {"\xC3", false},                 // cut off
  };
  for (const auto& tc : cases) EXPECT_EQ(IsValidUtf8(tc.bytes), tc.valid) << tc.bytes;

  std::u16string w;
  ASSERT_TRUE(DecodeUtf8("a\xF0\x9F\x98\x80", w));
  EXPECT_EQ(w, u"a\U0001F600");
  size_t tail = 99;
  ASSERT_TRUE(DecodeUtf8("ab\xE2\x82", w, &tail));  // a euro sign cut after two bytes
  EXPECT_EQ(w, u"ab");
  EXPECT_EQ(tail, 2u);
  EXPECT_FALSE(DecodeUtf8("ab\xE2\x82", w));
  EXPECT_FALSE(DecodeUtf8("a\xFF" "b", w, &tail));
}

TEST(Encodings, Utf8FallsBackToTheCodePage) {
  std::u16string w;
  bool utf8 = false;
  ASSERT_TRUE(Utf8OrCodePageToUtf16("\xEF\xBB\xBF" "caf\xC3\xA9", 1252, w, &utf8));
  EXPECT_TRUE(utf8);
  EXPECT_EQ(w, u"caf\u00E9");
  ASSERT_TRUE(Utf8OrCodePageToUtf16("caf\xE9", 1252, w, &utf8));
  EXPECT_FALSE(utf8);
  EXPECT_EQ(w, u"caf\u00E9");
}

TEST(Encodings, Utf8RoundTripForFileNames) {
  const std::u16string name = u"/tmp/\u00E9t\u00E9/\U0001F600.txt";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(name)), name);
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Encodings, PrecomposeComposesSequencesOnly) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"e\u0301", u"\u00E9"},
      {u"\u212B", u"\u212B"},                 // singleton stays
      {u"A\u030A", u"\u00C5"},
      {u"a\u0323\u0302", u"\u1EAD"},          // two marks in canonical order
      {u"a\u0302\u0323", u"\u00E2\u0323"},   // marks are not reordered
      {u"\u1100\u1161", u"\uAC00"},           // Hangul L + V
      {u"\u1100\u1161\u11A8", u"\uAC01"},     // L + V + T
      {u"\u0B47\u0B3E", u"\u0B4B"},           // a vowel sign that is itself a starter
      {u"x\u0301", u"x\u0301"},               // no composite exists
      {u"\u0301e", u"\u0301e"},               // leading mark stays
      {u"e\u0301 o\u0308", u"\u00E9 \u00F6"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(Precomposed(tc.in), tc.out);
    EXPECT_LE(Precomposed(tc.in).size(), tc.in.size());
  }
}

// The test one unit at a time, as the detection is defined.
bool PlainIsTextUnicode(const unsigned char* b, size_t byte_count) {
  if (byte_count < 2 || (byte_count & 1)) return false;
  const size_t units = std::min<size_t>(byte_count, 65536) / 2;
  size_t low = 0, zero_low = 0;
  for (size_t i = 0; i < units; ++i) {
    const uint16_t u = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    if (u == 0 || u == 0xFFFE || u == 0xFFFF) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 == units) break;
      const uint16_t t = static_cast<uint16_t>(b[2 * i + 2] | (b[2 * i + 3] << 8));
      if (t < 0xDC00 || t > 0xDFFF) return false;
      ++i;
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0C && u != 0x0D) return false;
    if (u < 0x100) ++low;
    else if ((u & 0xFF) == 0) ++zero_low;
  }
  return low > 0 && low > zero_low && low * 100 >= units;
}

// Random texts of units drawn from the kinds the detection tells apart
// (low, high with a zero low byte, controls, surrogates whole and broken,
// the refused values, 8-bit pairs), of every length around the steps and
// past the window; mostly acceptable units so that the counts decide.
TEST(Encodings, IsTextUnicodeAsTheUnitByUnitTest) {
  const uint16_t refused[] = {0x0000, 0x0001, 0x001F, 0xFFFE, 0xFFFF, 0xDC00, 0xDFFF};
  const uint16_t accepted[] = {0x0041, 0x0009, 0x000A, 0x000C, 0x000D, 0x00E9, 0x0100, 0x4E00, 0x2019, 0x6568, 0x0020};
  std::mt19937 rng(17);
  int said_yes = 0;
  for (int round = 0; round < 1300; ++round) {
    const size_t n = round < 1000 ? static_cast<size_t>(round % 70) : 32768 + static_cast<size_t>(rng() % 40) - 20;
    std::vector<uint16_t> u;
    const unsigned odds = 1 + rng() % 400;  // how rare a refused unit or a surrogate is
    for (size_t k = 0; k < n; ++k) {
      const unsigned r = static_cast<unsigned>(rng() % odds);
      if (r == 0) u.push_back(refused[rng() % std::size(refused)]);
      else if (r == 1) u.push_back(0xD800 + static_cast<uint16_t>(rng() % 0x400));  // a lead, maybe broken
      else if (r == 2) { u.push_back(0xD83D); u.push_back(0xDE00); }
      else u.push_back(accepted[rng() % std::size(accepted)]);
    }
    std::string bytes;
    for (uint16_t x : u) {
      bytes.push_back(static_cast<char>(x & 0xFF));
      bytes.push_back(static_cast<char>(x >> 8));
    }
    if (round % 7 == 0 && !bytes.empty()) bytes.pop_back();  // an odd count
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool want = PlainIsTextUnicode(b, bytes.size());
    ASSERT_EQ(IsTextUnicode(bytes.data(), bytes.size()), want) << "round " << round << ", " << bytes.size() << " bytes";
    said_yes += want;
  }
  EXPECT_GT(said_yes, 100);  // both answers were met
}

TEST(Encodings, IsTextUnicodeIsDeterministic) {
  auto le = [](const std::u16string& s) {
    std::string b;
    for (char16_t c : s) {
      b.push_back(static_cast<char>(c & 0xFF));
      b.push_back(static_cast<char>(c >> 8));
    }
    return b;
  };
  auto be = [](const std::u16string& s) {
    std::string b;
    for (char16_t c : s) {
      b.push_back(static_cast<char>(c >> 8));
      b.push_back(static_cast<char>(c & 0xFF));
    }
    return b;
  };
  EXPECT_TRUE(IsTextUnicode(le(u"Hello world\r\n").data(), le(u"Hello world\r\n").size()));
  EXPECT_TRUE(IsTextUnicode(le(u"\u4E2D\u6587 \u6587\u5B57").data(), 10));
  std::string bush = "Bush hid the facts";
  EXPECT_FALSE(IsTextUnicode(bush.data(), bush.size()));  // 8-bit text, no zero bytes
  std::string utf8 = "caf\xC3\xA9 ok";
  EXPECT_FALSE(IsTextUnicode(utf8.data(), utf8.size()));
  EXPECT_FALSE(IsTextUnicode(be(u"Hello world").data(), be(u"Hello world").size()));
  EXPECT_FALSE(IsTextUnicode("a", 1));
  EXPECT_FALSE(IsTextUnicode("ab\0", 3));
  std::string with_nul = le(u"ab") + std::string(2, '\0') + le(u"cd");
  EXPECT_FALSE(IsTextUnicode(with_nul.data(), with_nul.size()));
  std::string control = le(u"ab\x01" "c");
  EXPECT_FALSE(IsTextUnicode(control.data(), control.size()));
  std::string lone = le(u"ab\xDC00" "c");
  EXPECT_FALSE(IsTextUnicode(lone.data(), lone.size()));
}

TEST(Encodings, ByteOrderMarksAndSwapping) {
  EXPECT_TRUE(UnicodeSigned("\xFF\xFE", 2));
  EXPECT_TRUE(UnicodeSigned("\xFE\xFF", 2));
  EXPECT_FALSE(UnicodeSigned("\xFF", 1));
  EXPECT_FALSE(UnicodeByteReversed("\xFF\xFE", 2));
  EXPECT_TRUE(UnicodeByteReversed("\xFE\xFFxx", 4));
  EXPECT_TRUE(IsUTF8Signature("\xEF\xBB\xBF", 3));
  EXPECT_FALSE(IsUTF8Signature("\xEF\xBB", 2));

  std::u16string s = u"\x4100\x0042";
  SwapUtf16Bytes(s.data(), s.size());
  EXPECT_EQ(s, u"\x0041\x4200");
  char bytes[5] = {1, 2, 3, 4, 5};
  SwapUtf16Bytes(bytes, 5);
  EXPECT_EQ(std::string(bytes, 5), std::string("\x02\x01\x04\x03\x05", 5));
}

}  // namespace
}  // namespace qs::rt
