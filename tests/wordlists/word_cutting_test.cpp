// The word cutter over a kind array: where tokens start and end, what they
// carry (tags, numbers, flags, markers), and that a token reaching the end
// of the chunk is whole.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/char_kinds.h"
#include "wordlists/WordCutter.h"

namespace qs {
namespace {

struct Cut {
  std::u16string word;  // as terminated in the buffer
  int32_t taken, blanked, kept;
  uint16_t tag_number;
  bool number;
  uint8_t flags;
  int32_t marker_slot;
  bool operator==(const Cut&) const = default;
};

void PrintTo(const Cut& c, std::ostream* os) {
  *os << "{" << std::string(c.word.begin(), c.word.end()) << " taken " << c.taken << " blanked " << c.blanked
      << " kept " << c.kept << " tag " << c.tag_number << " number " << c.number << " flags " << int(c.flags)
      << " marker " << c.marker_slot << "}";
}

// Text and kinds; a character given in `special` (by position) gets that kind.
std::vector<Cut> CutAll(std::u16string text, std::vector<std::pair<size_t, uint16_t>> special = {}) {
  const auto n = static_cast<int32_t>(text.size());
  std::vector<uint16_t> kinds(text.size() + 2, 0);
  rt::GetCharKindsW(text.data(), text.size(), kinds.data());
  for (auto [pos, kind] : special) kinds[pos] = kind;
  text.push_back(u'\0');
  std::vector<Cut> out;
  int32_t i = 0;
  TCutToken<char16_t> t;
  while (NextCut(text.data(), kinds.data(), n, &i, t)) {
    out.push_back(Cut{t.word ? std::u16string(t.word) : u"", t.taken, t.blanked, t.kept, t.tag_number, t.number,
                      t.flags, t.marker_slot});
  }
  EXPECT_LE(i, n + 1);  // never beyond the terminator
  return out;
}

TEST(WordCutting, PlainWordsPunctuationAndNumbers) {
  EXPECT_EQ(CutAll(u"abc, 1st x9"), (std::vector<Cut>{{u"abc", 3, 0, 0, 0, false, 1, 0},
                                                       {u"1st", 3, 0, 0, 0, true, 0, 0},
                                                       {u"x9", 2, 0, 0, 0, true, 0, 0}}));
}

TEST(WordCutting, TokenReachingTheChunkEndIsWhole) {
  // The last character is a letter: the kind array's terminator ends it.
  EXPECT_EQ(CutAll(u"one two"), (std::vector<Cut>{{u"one", 3, 0, 0, 0, false, 0, 0},
                                                   {u"two", 3, 0, 0, 0, false, 0, 0}}));
}

TEST(WordCutting, KindsThatStartContinueOrEnd) {
  // 0x0008 (a word cut for beginning in lower case) starts nothing; 0x0302
  // (a multi-word-unit join) and 0x0200 (defined) continue a word.
  EXPECT_EQ(CutAll(u"ab cd ef", {{3, 8}, {4, 8}, {2, 0x0302}}),
            (std::vector<Cut>{{u"ab ", 3, 0, 0, 0, false, 0, 0}, {u"ef", 2, 0, 0, 0, false, 0, 0}}));
  EXPECT_EQ(CutAll(u"a-b", {{1, 0x0200}}), (std::vector<Cut>{{u"a-b", 3, 0, 0, 0, false, 0, 0}}));
  // A combining mark (defined only) starts no word.
  EXPECT_EQ(CutAll(u"\u0301a"), (std::vector<Cut>{{u"a", 1, 0, 0, 0, false, 0, 0}}));
}

TEST(WordCutting, TagsAndMarkers) {
  // <N>dog with <N> kept tag 2 (kind 0x0803), then a blanked <x> that parts
  // "ca" from "t", then a sentence-end marker ending "t", then a marker on
  // its own.
  const std::u16string text = u"<N>dog ca<x>t. ! ";
  std::vector<std::pair<size_t, uint16_t>> special = {{0, 0x0803}, {1, 0x0803}, {2, 0x0803},
                                                      {9, 0x0800}, {10, 0x0800}, {11, 0x0800},
                                                      {13, 0x880F}, {15, 0x8810}};
  EXPECT_EQ(CutAll(text, special), (std::vector<Cut>{{u"<N>dog", 6, 0, 3, 3, false, 0, 0},
                                                     {u"ca", 2, 0, 0, 0, false, 0, 0},
                                                     {u"t", 1, 0, 0, 0, false, 0, 15},
                                                     {u"", 0, 0, 0, 0, false, 0, 16}}));
  // A marker's later characters are skipped; one ending a token gives no slot.
  EXPECT_EQ(CutAll(u"ab<s>", {{2, 0x8800}, {3, 0x8800}, {4, 0x8800}}),
            (std::vector<Cut>{{u"ab", 2, 0, 0, 0, false, 0, 0}}));
}


// The cutting rules one character at a time, as a reference for the cutter,
// which passes over plain runs several kinds at a step.
bool ReferenceCut(const std::vector<uint16_t>& kinds, int32_t len, int32_t* i, Cut& t) {
  t = Cut{u"", 0, 0, 0, 0, false, 0, 0};
  int32_t p = *i;
  for (;; ++p) {
    if (p >= len) {
      *i = p;
      return false;
    }
    const uint16_t k = kinds[p];
    if (k >= 0x8000) {
      if (k == 0x8800) continue;
      t.marker_slot = k & 0x7FF;
      *i = p + 1;
      return true;
    }
    if (k & 0x0800) {
      if (k == 0x0800) continue;
      t.tag_number = k & 0x7FF;
      t.kept = 1;
      break;
    }
    if ((k & 0x0200) && (k & 0x0104)) {
      t.number = (k & 0x0004) != 0;
      break;
    }
  }
  int32_t q = p + 1;
  for (;; ++q) {
    const uint16_t k = kinds[q];
    if (k >= 0x8000) {
      t.marker_slot = k & 0x7FF;
      break;
    }
    if (k == 0x0800) break;  // a blanked tag ends the word
    if (k & 0x0800) {
      ++t.kept;
      continue;
    }
    if ((k & 0x0200) && ((k & 0x0104) || k == 0x0200)) {
      t.number = t.number || (k & 0x0004) != 0;
      continue;
    }
    if (k & 0x0010) t.flags = 1;
    break;
  }
  t.taken = q - p;
  t.word = std::u16string(static_cast<size_t>(q - p), u'x');
  *i = q + 1;
  return true;
}

TEST(WordCutting, LongRunsCutAsOneCharacterAtATime) {
  // Random kinds, mostly letters in runs of every length (across the cutter's
  // 8- and 16-kind steps), with digits, separators, punctuation, kinds that
  // only continue a word, tags and markers.
  const uint16_t kAny[] = {0x0300, 0x0301, 0x0302, 0x0204, 0x0200, 0x0008, 0x0000, 0x0010, 0x0210,
                           0x0800, 0x0803, 0x8800, 0x8805, 0x0100, 0x0004};
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const int32_t len = static_cast<int32_t>(rng() % 90);
    std::vector<uint16_t> kinds(static_cast<size_t>(len) + 2, 0);
    for (int32_t p = 0; p < len;) {
      const int32_t run = static_cast<int32_t>(rng() % 24);
      for (int32_t r = 0; r < run && p < len; ++r) kinds[static_cast<size_t>(p++)] = 0x0300 | (rng() % 3 == 0);
      if (p < len) kinds[static_cast<size_t>(p++)] = kAny[rng() % std::size(kAny)];
    }
    std::u16string text(static_cast<size_t>(len) + 1, u'x');
    std::vector<Cut> got, want;
    int32_t i = 0, j = 0;
    TCutToken<char16_t> t;
    while (NextCut(text.data(), kinds.data(), len, &i, t)) {
      got.push_back(Cut{t.word ? std::u16string(static_cast<size_t>(t.taken), u'x') : u"", t.taken, t.blanked,
                        t.kept, t.tag_number, t.number, t.flags, t.marker_slot});
    }
    Cut c;
    while (ReferenceCut(kinds, len, &j, c)) want.push_back(c);
    ASSERT_EQ(got, want) << "round " << round;
    EXPECT_EQ(i, j);
  }
}

// The block cutter gives NextCut's cuts, fields and positions: random kinds
// whose runs cross the 64-kind blocks (and end on every offset of the last
// block), with tags and markers inside, before and after words, and a word
// or a gap reaching the chunk's end.
TEST(WordCutting, BlockCutterCutsAsNextCut) {
  const uint16_t kAny[] = {0x0300, 0x0301, 0x0302, 0x0204, 0x0200, 0x0008, 0x0000, 0x0010, 0x0210, 0x0800,
                           0x0803, 0x8800, 0x8805, 0x0100, 0x0004, 0x0A04, 0x8000, 0x0214};
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    const int32_t len = static_cast<int32_t>(rng() % 400);
    std::vector<uint16_t> kinds(static_cast<size_t>(len) + 2, 0);
    const int32_t longest = round % 4 == 0 ? 150 : 12;  // some words over whole blocks
    const uint32_t rare = 1 + rng() % 12;               // how often a kind other than a letter comes
    for (int32_t p = 0; p < len;) {
      const int32_t run = static_cast<int32_t>(rng() % static_cast<uint32_t>(longest));
      for (int32_t r = 0; r < run && p < len; ++r) {
        kinds[static_cast<size_t>(p++)] = rng() % (4 * rare) == 0 ? 0x0204 : static_cast<uint16_t>(0x0300 | (rng() % 3 == 0));
      }
      if (p < len) kinds[static_cast<size_t>(p++)] = rng() % rare == 0 ? kAny[rng() % std::size(kAny)] : 0x0008;
    }
    std::u16string a(static_cast<size_t>(len) + 1, u'x'), b = a;
    TBlockCutter<char16_t> cutter(b.data(), kinds.data(), len);
    int32_t i = 0, j = 0;
    TCutToken<char16_t> t, u;
    for (int step = 0;; ++step) {
      const bool more = NextCut(a.data(), kinds.data(), len, &i, t);
      ASSERT_EQ(cutter.Next(&j, u), more) << "round " << round << " step " << step;
      ASSERT_EQ(i, j) << "round " << round << " step " << step;
      if (!more) break;
      const Cut want{u"", t.taken, t.blanked, t.kept, t.tag_number, t.number, t.flags, t.marker_slot};
      const Cut got{u"", u.taken, u.blanked, u.kept, u.tag_number, u.number, u.flags, u.marker_slot};
      ASSERT_EQ(got, want) << "round " << round << " step " << step;
      ASSERT_EQ(t.word ? t.word - a.data() : -1, u.word ? u.word - b.data() : -1);
    }
    EXPECT_EQ(a, b) << "round " << round;  // the same terminators written
  }
}

#if defined(QS_KIND_BLOCK_512)
// The wide masks equal the portable ones for every 16-bit kind, in every
// lane of a block.
TEST(WordCutting, WideKindBlocksEqualThePortableOnes) {
  if (!rt::HasWideVectors()) GTEST_SKIP() << "no 512-bit vectors here";
  std::vector<uint16_t> kinds(65536 + 64);
  for (size_t v = 0; v < kinds.size(); ++v) kinds[v] = static_cast<uint16_t>(v * 40503u);  // every value, scattered
  for (size_t base = 0; base + 64 <= kinds.size(); base += 61) {  // every value meets many lanes
    const TKindBlock want = KindBlockOf(kinds.data() + base), got = KindBlockOf512(kinds.data() + base);
    ASSERT_EQ(got.start, want.start) << base;
    ASSERT_EQ(got.go_on, want.go_on) << base;
    ASSERT_EQ(got.digit, want.digit) << base;
    ASSERT_EQ(got.special, want.special) << base;
    ASSERT_EQ(got.start_or_special, want.start_or_special) << base;
  }
}
#endif

}  // namespace
}  // namespace qs
