// A chunk cut by WordCharacterCuts and prepared part by part (each part
// holding the white-space character it shares with the next) must come out
// as the whole chunk prepared at once, for the allowed-character passes and
// for the word-character passes, in both widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/char_kinds.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "reader/TagHandler.h"
#include "results/BufferProcessor.h"

namespace {

using namespace qs;

// Prepares text and kinds part by part as the cuts say.
template <class C, class F>
void ByParts(C* text, uint16_t* kinds, const std::vector<size_t>& cuts, F&& prepare) {
  const size_t parts = cuts.size() - 1;
  for (size_t j = 0; j < parts; ++j) {
    const size_t end = j + 1 < parts ? cuts[j + 1] + 1 : cuts.back();
    prepare(text + cuts[j], kinds + cuts[j], end - cuts[j]);
  }
}

TEST(AllowablesParts, PartsPreparedApartGiveTheWholeChunk) {
  // Separators, digits, allowed characters and white space crowd each
  // other, so that cuts fall right beside changes in both directions.
  const char16_t palette[] = {u'1', u'2', u'.', u',', u'-', u'a', u'b', u'\'', u' ', u' ', u'\n', u'!', 0x2019};
  const uint16_t odd_kinds[] = {kKindTag, kKindTag | 3, kKindMarker | 15, 0x8800, rt::C1_PUNCT | rt::C1_SPACE};
  std::mt19937 rng(25);
  int cut_cases = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const size_t n = 20 + rng() % 300;
    std::u16string text;
    for (size_t i = 0; i < n; ++i) text.push_back(palette[rng() % std::size(palette)]);
    const std::string bytes = rt::Utf16ToCodePage(uint32_t{1252}, text);
    std::vector<uint16_t> kinds(n + 2, 0), kinds_a(n + 2, 0);
    rt::GetCharKindsW(text.data(), n, kinds.data());
    rt::GetCharKindsA(bytes.data(), n, 1252, kinds_a.data());
    for (size_t i = 0; i < n; ++i)
      if (rng() % 11 == 0) kinds[i] = kinds_a[i] = odd_kinds[rng() % std::size(odd_kinds)];
    TWordCharacterSettings s;
    s.setting = trial % 7 == 0 ? 1 : 0;
    s.allowed = trial % 4 == 0 ? u"" : trial % 4 == 1 ? u"-'" : trial % 4 == 2 ? u"-\u2019a" : u"- ";
    s.at_end = trial % 2 != 0;
    s.at_start = trial % 3 < 2;
    s.code_page = 1252;
    const size_t parts = 2 + static_cast<size_t>(trial) % 6;
    const size_t least = 8 + static_cast<size_t>(trial) % 13;

    for (bool blanking : {false, true}) {
      auto whole = [&](bool wide, void* t, uint16_t* k, size_t count) {
        if (blanking) PrepareWordCharacters(wide, t, k, count, s);
        else HandleAllowablesIn(wide, t, k, count, s);
      };
      // UTF-16.
      const std::vector<size_t> cuts = WordCharacterCuts(true, text.data(), kinds.data(), n, s, parts, least);
      ASSERT_GE(cuts.size(), 2u);
      ASSERT_EQ(cuts.front(), 0u);
      ASSERT_EQ(cuts.back(), n);
      for (size_t j = 1; j + 1 < cuts.size(); ++j) {
        ASSERT_GE(cuts[j], cuts[j - 1] + least);
        const char16_t c = text[cuts[j]];
        ASSERT_TRUE(c == u' ' || c == u'\n') << "cut at " << cuts[j];
        ASSERT_EQ(s.allowed.find(c), std::u16string::npos) << "an allowed character may change: no cut there";
      }
      if (cuts.size() > 2) ++cut_cases;
      std::u16string plain_w = text;
      std::vector<uint16_t> plain_k = kinds;
      whole(true, plain_w.data(), plain_k.data(), n);
      std::u16string w = text;
      std::vector<uint16_t> k = kinds;
      ByParts(w.data(), k.data(), cuts, [&](char16_t* t, uint16_t* kk, size_t c) { whole(true, t, kk, c); });
      ASSERT_EQ(w, plain_w) << "trial " << trial << (blanking ? ", blanking" : "");
      ASSERT_EQ(k, plain_k) << "trial " << trial << (blanking ? ", blanking" : "");

      // 8-bit.
      const std::vector<size_t> cuts_a = WordCharacterCuts(false, bytes.data(), kinds_a.data(), n, s, parts, least);
      std::string plain_a = bytes;
      std::vector<uint16_t> plain_ka = kinds_a;
      whole(false, plain_a.data(), plain_ka.data(), n);
      std::string a = bytes;
      std::vector<uint16_t> ka = kinds_a;
      ByParts(a.data(), ka.data(), cuts_a, [&](char* t, uint16_t* kk, size_t c) { whole(false, t, kk, c); });
      ASSERT_EQ(a, plain_a) << "8-bit, trial " << trial;
      ASSERT_EQ(ka, plain_ka) << "8-bit, trial " << trial;
    }
  }
  EXPECT_GT(cut_cases, 300);  // the cuts were really made
}

TEST(AllowablesParts, NoCutWithoutAFreeWhiteSpace) {
  TWordCharacterSettings s;
  s.allowed = u"-";
  // No white space at all, and white space that is an allowed character.
  const std::u16string dense(500, u'x');
  std::vector<uint16_t> kinds(dense.size() + 2, 0);
  rt::GetCharKindsW(dense.data(), dense.size(), kinds.data());
  EXPECT_EQ(WordCharacterCuts(true, dense.data(), kinds.data(), dense.size(), s, 4, 16),
            (std::vector<size_t>{0, dense.size()}));
  std::u16string spaced;
  for (int i = 0; i < 100; ++i) spaced += u"ab c ";
  kinds.assign(spaced.size() + 2, 0);
  rt::GetCharKindsW(spaced.data(), spaced.size(), kinds.data());
  EXPECT_GT(WordCharacterCuts(true, spaced.data(), kinds.data(), spaced.size(), s, 4, 16).size(), 2u);
  s.allowed = u" ";
  EXPECT_EQ(WordCharacterCuts(true, spaced.data(), kinds.data(), spaced.size(), s, 4, 16),
            (std::vector<size_t>{0, spaced.size()}));
  // One part asked for, or nothing to cut.
  EXPECT_EQ(WordCharacterCuts(true, spaced.data(), kinds.data(), spaced.size(), TWordCharacterSettings{}, 1, 16),
            (std::vector<size_t>{0, spaced.size()}));
  EXPECT_EQ(WordCharacterCuts(true, spaced.data(), kinds.data(), 0, TWordCharacterSettings{}, 4, 16),
            (std::vector<size_t>{0, 0}));
}

}  // namespace
