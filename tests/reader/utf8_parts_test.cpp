// A UTF-8 chunk decoded (or counted) in parts, cut before bytes that continue
// no sequence, gives what the whole chunk gives: the same validity, units and
// text, strict and lenient, whether the text ends there or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "reader/BufferProcessorEncoding.h"

namespace {

using namespace qs;

std::u16string Units(const std::vector<char16_t>& out, size_t n) { return std::u16string(out.data(), n); }

TEST(Utf8Parts, EveryCutGivesTheWhole) {
  // Lead bytes of every length, continuation bytes, bytes that never lead
  // (C0, F5, FF), the bounds of surrogates and overlong forms (E0, ED, F0, F4).
  const uint8_t alphabet[] = {'a', ' ', 0x80, 0x8F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                              0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::mt19937 rng(11);
  for (int trial = 0; trial < 4000; ++trial) {
    const size_t n = 1 + rng() % 24;
    std::vector<uint8_t> s(n);
    for (uint8_t& b : s) b = alphabet[rng() % std::size(alphabet)];
    for (bool lenient : {false, true}) {
      for (bool tail_ok : {false, true}) {
        std::vector<char16_t> whole_out(n + 4), part_out(n + 4);
        const TUtf8ChunkResult whole = DecodeUtf8Chunk(s.data(), n, whole_out.data(), lenient, tail_ok);
        for (size_t cut = 1; cut < n; ++cut) {
          if ((s[cut] & 0xC0) == 0x80) continue;
          const TUtf8ChunkResult a = DecodeUtf8Part(s.data(), cut, part_out.data(), lenient, tail_ok, true);
          const TUtf8ChunkResult b =
              DecodeUtf8Part(s.data() + cut, n - cut, part_out.data() + a.units, lenient, tail_ok, false);
          const TUtf8ChunkResult ca = DecodeUtf8Part(s.data(), cut, nullptr, lenient, tail_ok, true);
          const TUtf8ChunkResult cb = DecodeUtf8Part(s.data() + cut, n - cut, nullptr, lenient, tail_ok, false);
          const std::string what = "trial " + std::to_string(trial) + " cut " + std::to_string(cut) +
                                   (lenient ? " lenient" : " strict") + (tail_ok ? " tail" : "");
          ASSERT_EQ(a.valid && b.valid, whole.valid) << what;
          ASSERT_EQ(ca.valid, a.valid) << what;
          ASSERT_EQ(cb.valid, b.valid) << what;
          if (!whole.valid) continue;
          ASSERT_EQ(ca.units, a.units) << what;
          ASSERT_EQ(cb.units, b.units) << what;
          ASSERT_EQ(a.units + b.units, whole.units) << what;
          ASSERT_EQ(a.non_ascii || b.non_ascii, whole.non_ascii) << what;
          ASSERT_EQ(Units(part_out, whole.units), Units(whole_out, whole.units)) << what;
        }
      }
    }
  }
}

TEST(Utf8Parts, CutsFallBeforeSequenceStarts) {
  std::mt19937 rng(3);
  // Mostly three-byte characters, and a damaged stretch of continuation
  // bytes longer than any sequence at one nominal cut.
  std::vector<uint8_t> s;
  while (s.size() < 100000) {
    if (rng() % 4 == 0) s.push_back('x');
    else s.insert(s.end(), {0xE4, 0xB8, 0xAD});
  }
  s.insert(s.begin() + 50000, 100, 0x80);
  for (size_t parts : {2, 3, 4, 7}) {
    const std::vector<size_t> cuts = Utf8PartCuts(s.data(), s.size(), parts, 1000);
    ASSERT_EQ(cuts.front(), 0u);
    ASSERT_EQ(cuts.back(), s.size());
    EXPECT_GE(cuts.size(), parts) << "a cut is passed by only at the damaged stretch";
    for (size_t j = 1; j + 1 < cuts.size(); ++j) {
      EXPECT_NE(s[cuts[j]] & 0xC0, 0x80) << parts << " parts, cut " << j;
      EXPECT_GE(cuts[j] - cuts[j - 1], 1000u);
    }
    EXPECT_GE(cuts.back() - cuts[cuts.size() - 2], 1000u);
  }
  EXPECT_EQ(Utf8PartCuts(s.data(), 1500, 4, 1000), (std::vector<size_t>{0, 1500}));
}

}  // namespace
