// Texts longer than one chunk (2 MiB; 1 Mi characters in UTF-16): a line
// whose hit lies near a chunk's edge has its whole context, and a text
// unit that goes on across chunks counts as one, in every encoding.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "tests/vedivarance/search_rig.h"
#include "vedivarance/Collocates.h"

namespace qs::test {
namespace {

enum class Encoding { kAnsi, kUtf8, kUtf16 };

std::string Encoded(const std::u16string& text, Encoding e) {
  switch (e) {
    case Encoding::kAnsi: {
      std::string out;
      for (char16_t c : text) out += static_cast<char>(c);  // Latin-1 letters only
      return out;
    }
    case Encoding::kUtf8: return rt::Utf16ToUtf8(text);
    case Encoding::kUtf16: {
      std::string out = "\xFF\xFE";
      for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
      }
      return out;
    }
  }
  return {};
}

const char* Name(Encoding e) { return e == Encoding::kAnsi ? "8-bit" : e == Encoding::kUtf8 ? "UTF-8" : "UTF-16"; }

class ChunkEdges : public VedivaranceRig, public ::testing::WithParamInterface<Encoding> {};

// Hits "cat kN" every 40 characters over 6,000 bytes of the file around
// 2 MiB and 4 MiB (chunk edges in every encoding), amid filler "abé" (two
// bytes in UTF-8). Each line is the text around its hit, as wide as every
// other line.
TEST_P(ChunkEdges, ALineHasItsWholeContextWhateverChunkItsHitFallsIn) {
  std::u16string text;
  int hit = 0;
  const size_t edges[] = {size_t{2} << 20, size_t{4} << 20};
  size_t bytes = GetParam() == Encoding::kUtf16 ? 2 : 0;  // of the file so far
  auto add = [&](const std::u16string& s) {
    text += s;
    for (char16_t c : s)
      bytes += GetParam() == Encoding::kUtf16 ? 2 : (GetParam() == Encoding::kUtf8 && c > 0x7F) ? 2 : 1;
  };
  while (bytes < (size_t{4} << 20) + 8000) {
    bool near = false;
    for (size_t e : edges) near = near || (bytes + 3000 > e && bytes < e + 3000);
    if (near) {
      add(u"cat k" + rt::Utf8ToUtf16(std::to_string(hit++)) + u" one two three four five six seven eight nine ten ");
    } else {
      add(u"ab\u00e9 ");
    }
  }
  CountEveryCollocate();
  ASSERT_TRUE(Run({Text("t.txt", Encoded(text, GetParam()))}, u"cat")) << Name(GetParam());
  ASSERT_EQ(List().Count(), hit);
  // Every line as wide as the first, its hit as far in, and the text
  // around its hit (but for the end, where a cut word is blanked).
  int32_t width = -1, midpoint = -1;
  std::vector<std::string> wrong;
  for (int32_t r = 0; r < List().Count(); ++r) {
    const std::u16string line = LineText(r);
    const int32_t m = Line(r).base.midpoint;
    ASSERT_GE(m, 0);
    const std::u16string tail = line.substr(static_cast<size_t>(m));
    ASSERT_EQ(tail.rfind(u"cat k", 0), 0u);
    const std::u16string key = tail.substr(0, tail.find(u' ', 4) + 1);
    const size_t at = text.find(key);
    ASSERT_NE(at, std::u16string::npos);
    if (width < 0) {
      width = static_cast<int32_t>(line.size());
      midpoint = m;
    }
    const size_t compared = line.size() > 16 ? line.size() - 16 : 0;
    if (static_cast<int32_t>(line.size()) != width || m != midpoint || static_cast<size_t>(m) > at ||
        line.substr(0, compared) != text.substr(at - static_cast<size_t>(m), compared))
      wrong.push_back(rt::Utf16ToUtf8(key) + "(" + std::to_string(m) + "/" + std::to_string(line.size()) + ")");
  }
  EXPECT_TRUE(wrong.empty()) << Name(GetParam()) << ": " << wrong.size() << " lines cut, the first " << wrong.front();
  // The collocates, made from the lines, are those of the text: each word
  // after the hit within the horizons, once a line.
  TCollocateList& collocates = CollocateListOf(*holder);
  std::map<std::u16string, int32_t> totals;
  for (int32_t r = 0; r < collocates.Count(); ++r)
    totals[collocates.CollocateData(r).wd] = collocates.CollocateData(r).total;
  for (const char16_t* w : {u"ONE", u"TWO", u"THREE", u"FOUR"}) EXPECT_EQ(totals[w], hit) << Name(GetParam());
}

// One sentence of more than a chunk, then a short one: each line of the
// long one gets its whole length, wherever its hit lies.
TEST_P(ChunkEdges, ASentenceThatGoesOnAcrossChunksCountsWhole) {
  MarkSentenceEnds();
  const int fillers = 800000;  // > 2 MiB in 8-bit, > 1 Mi characters
  std::u16string text = u"cat ";
  for (int i = 0; i < fillers; ++i) text += i == fillers / 2 ? u"cat " : u"ab\u00e9 ";
  text += u"cat end. Cat ok.";
  ASSERT_TRUE(Run({Text("t.txt", Encoded(text, GetParam()))}, u"cat")) << Name(GetParam());
  ASSERT_EQ(List().Count(), 4);
  std::vector<int32_t> lengths;
  for (int32_t r = 0; r < List().Count(); ++r) lengths.push_back(Line(r).base.extras.out_of[1]);
  std::sort(lengths.begin(), lengths.end());
  EXPECT_EQ(lengths, (std::vector<int32_t>{2, fillers + 3, fillers + 3, fillers + 3})) << Name(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Encodings, ChunkEdges, ::testing::Values(Encoding::kAnsi, Encoding::kUtf8, Encoding::kUtf16),
                         [](const ::testing::TestParamInfo<Encoding>& i) {
                           return std::string(i.param == Encoding::kAnsi   ? "Ansi"
                                              : i.param == Encoding::kUtf8 ? "Utf8"
                                                                           : "Utf16");
                         });

}  // namespace
}  // namespace qs::test
