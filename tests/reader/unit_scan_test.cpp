// The vector scans of a chunk's units against a plain walk (one unit, any
// of four, a pair): every length
// around the vector steps, hits in the first and last places, the pair's
// second unit just past the range, and UTF-16 units from a threshold on.
#include "reader/UnitScan.h"

#include <gtest/gtest.h>

#include <string>

namespace qs {
namespace {

template <class C>
size_t WalkAnyOf4(const std::basic_string<C>& t, size_t from, size_t to, char16_t from_unit) {
  for (size_t i = from; i < to; ++i) {
    const auto u = static_cast<std::make_unsigned_t<C>>(t[i]);
    if (u == '<' || u == '.' || u == '!' || u == '?' || (sizeof(C) == 2 && from_unit != 0 && u >= from_unit)) return i;
  }
  return kNoUnits;
}

template <class C>
size_t WalkPair(const std::basic_string<C>& t, size_t from, size_t last) {
  for (size_t i = from; i < last; ++i)
    if (t[i] == C('<') && t[i + 1] == C('m')) return i;
  return kNoUnits;
}

template <class C>
size_t WalkUnit(const std::basic_string<C>& t, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (t[i] == C('<')) return i;
  return kNoUnits;
}

template <class C>
void CompareOn(const std::basic_string<C>& alphabet) {
  uint32_t seed = 7;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (size_t len = 0; len < 300; ++len) {
    for (int round = 0; round < 4; ++round) {
      std::basic_string<C> t;
      // Mostly letters, so that hits are rare and the long steps run.
      for (size_t i = 0; i < len; ++i) t.push_back(next() % 9 == 0 ? alphabet[next() % alphabet.size()] : C('a'));
      const size_t from = len > 0 ? next() % (len + 1) : 0;
      for (const char16_t from_unit : {char16_t{0}, char16_t{0x0589}}) {
        EXPECT_EQ((FindAnyOf4<C>(t.data(), from, len, C('<'), C('.'), C('!'), C('?'), from_unit)),
                  WalkAnyOf4(t, from, len, from_unit))
            << "length " << len << " from " << from;
      }
      EXPECT_EQ(FindUnit(t.data(), from, len, C('<')), WalkUnit(t, from, len)) << "length " << len << " from " << from;
      if (len >= 1) {
        const size_t last = len - 1;  // t[last] is read as a second unit
        EXPECT_EQ(FindUnitPair<C>(t.data(), std::min(from, last), last, C('<'), C('m')),
                  WalkPair(t, std::min(from, last), last))
            << "length " << len << " from " << from;
      }
    }
  }
}

TEST(UnitScan, VectorScansAgreeWithAWalk) {
  CompareOn<char16_t>(u"<m.!?\u0589\u0588\uFF61\u3002 <m");
  CompareOn<char>(std::string("<m.!?\xA1 <m"));
}

TEST(UnitScan, APairNeedsBothUnits) {
  const std::u16string t = u"<<x<m" + std::u16string(40, u'a') + u"<";
  EXPECT_EQ(FindUnitPair<char16_t>(t.data(), 0, t.size() - 1, u'<', u'm'), 3u);
  // A "<" in the last place has no second unit in the range.
  EXPECT_EQ(FindUnitPair<char16_t>(t.data(), 4, t.size() - 1, u'<', u'm'), kNoUnits);
}

}  // namespace
}  // namespace qs
