// Upper-casing whole runs must give what upper-casing each code point alone
// gives, whatever mix of ASCII, Latin-1, other BMP letters, surrogate pairs
// and lone surrogates the run holds and wherever blocks of units begin.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/locale.h"

namespace {

using namespace qs::rt;

// One code point (or lone surrogate) at a time: runs shorter than a block.
std::u16string UpperByCodePoint(uint32_t lcid, const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool pair = s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                      s[i + 1] <= 0xDFFF;
    out += UpperCased(lcid, s.substr(i, pair ? 2 : 1));
    if (pair) ++i;
  }
  return out;
}

std::string UpperByByte(uint32_t lcid, uint32_t code_page, const std::string& s) {
  std::string out;
  for (char c : s) out += UpperCasedAnsi(lcid, code_page, std::string(1, c));
  return out;
}

// Pieces that runs are made of: mostly ASCII, so that long ASCII stretches
// meet the other kinds of text at every offset.
const std::u16string kPieces[] = {
    u"a", u"z", u"A", u"m", u"i", u"0", u" ", u".", u"{", u"`", u"\x7F",
    u"\u00E9", u"\u00DF", u"\u00FF", u"\u0131", u"\u03C3", u"\u0444",
    u"\U00010428",  // a letter outside the BMP with an upper case
    u"\U0001D41A",  // one without
    u"\xD800", u"\xDC00",  // lone halves
};

TEST(UpperCaseRuns, WholeRunEqualsCodePointByCodePoint) {
  std::mt19937 rng(7);
  // Every short length with other pieces often, then longer runs of mostly
  // ASCII pieces that meet the others at every offset.
  std::vector<std::pair<size_t, unsigned>> shapes;
  for (size_t length = 0; length <= 40; ++length) shapes.push_back({length, 4});
  for (size_t length = 41; length <= 200; length += 9) shapes.push_back({length, 40});
  for (uint32_t lcid : {0x0409u, 0x041Fu, 0x0408u, 0x0419u}) {
    for (const auto& [length, odds] : shapes) {
      for (int trial = 0; trial < 12; ++trial) {
        std::u16string s;
        while (s.size() < length) {
          const size_t pick = rng() % odds == 0 ? rng() % std::size(kPieces) : rng() % 8;
          s += kPieces[pick];
        }
        s.resize(length);  // may split a pair: a lone lead at the end
        EXPECT_EQ(UpperCased(lcid, s), UpperByCodePoint(lcid, s)) << std::hex << lcid << " length " << length;
      }
    }
  }
}

TEST(UpperCaseRuns, LocaleCasingOfAsciiLettersInLongRuns) {
  const std::u16string text = u"istanbul is a city in turkey, with mixed Case and ascii";
  EXPECT_EQ(UpperCased(0x041F, text), u"\u0130STANBUL \u0130S A C\u0130TY \u0130N TURKEY, W\u0130TH M\u0130XED CASE AND ASC\u0130\u0130");
  EXPECT_EQ(UpperCased(0x0409, text), u"ISTANBUL IS A CITY IN TURKEY, WITH MIXED CASE AND ASCII");
}

TEST(UpperCaseRuns, EightBitRunsEqualByteByByte) {
  std::mt19937 rng(11);
  struct Case {
    uint32_t lcid, code_page;
  } cases[] = {{0x0409, 1252}, {0x041F, 1254}, {0x0419, 1251}, {0x0408, 1253}};
  for (const Case& c : cases) {
    for (size_t length = 0; length <= 40; ++length) {
      for (int trial = 0; trial < 12; ++trial) {
        std::string s(length, ' ');
        for (char& b : s) b = static_cast<char>(rng() % 5 == 0 ? 0x80 + rng() % 128 : 0x20 + rng() % 96);
        EXPECT_EQ(UpperCasedAnsi(c.lcid, c.code_page, s), UpperByByte(c.lcid, c.code_page, s))
            << c.code_page << " length " << length;
      }
    }
  }
  EXPECT_EQ(UpperCasedAnsi(0x041F, 1254, "istanbul is a city in turkey"), "\xDDSTANBUL \xDDS A C\xDDTY \xDDN TURKEY");
}

}  // namespace
