// The reader's passes over a chunk's kinds look at blocks of units at once;
// each must give exactly what the plain walk, one unit at a time in text
// order, gives. Kinds are drawn at random (not from the text) so that every
// mix of neighbours, tag bits and block offsets is met, in both widths.
#include <cctype>
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "results/BufferProcessor.h"
#include "reader/BufferProcessorEncoding.h"
#include "reader/TagHandler.h"
#include "results/Textoriumholder.h"
#include "platform/char_kinds.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "setstore7.h"
#include "tests/results/english_holder.h"
#include "tests/support/unique_block.h"

namespace {

using namespace qs;

constexpr uint16_t kPunct = rt::C1_PUNCT;
constexpr uint16_t kDigit = rt::C1_DIGIT;
constexpr uint16_t kWordKinds = rt::C1_ALPHA | rt::C1_DIGIT;

// ---- the plain walks --------------------------------------------------------------------

template <class C>
void PlainMidWord(C* text, const uint16_t* kinds, uint16_t cls, uint16_t around, size_t count) {
  if (count < 3) return;
  for (size_t i = 1; i + 1 < count; ++i) {
    const uint16_t k = kinds[i];
    if ((k & cls) && !(k & (kKindTag | around)) && (kinds[i - 1] & around) && (kinds[i + 1] & around))
      text[i] = static_cast<C>(' ');
  }
}

template <class C>
void PlainNumbers(const C* t, uint16_t* kinds, size_t count) {
  if (count < 3) return;
  for (size_t i = 1; i + 1 < count; ++i) {
    const char16_t c = static_cast<char16_t>(static_cast<std::make_unsigned_t<C>>(t[i]));
    if ((kinds[i] & kPunct) && (c == u'.' || c == u',') && (kinds[i - 1] & kDigit) && (kinds[i + 1] & kDigit) &&
        !(kinds[i - 1] & 0x8800) && !(kinds[i + 1] & 0x8800))
      kinds[i] = kDigit | rt::C1_DEFINED;
  }
}

// `units` are the allowed units as the chunk holds them; `kinds_of_units`
// their own kinds, which decide whether only punctuation is looked at.
template <class C>
void PlainMiddle(const C* t, uint16_t* kinds, const std::u16string& units, const std::vector<uint16_t>& kinds_of_units,
                 size_t count, bool at_end, bool at_start) {
  bool all_punct = true;
  for (uint16_t k : kinds_of_units)
    if (!(k & kPunct)) all_punct = false;
  const uint16_t filter = all_punct ? kPunct : 0xFFFF;
  auto is_word = [&](size_t i) { return (kinds[i] & kWordKinds) && !(kinds[i] & 0x8800); };
  for (size_t i = 0; i < count; ++i) {
    const char16_t c = static_cast<char16_t>(static_cast<std::make_unsigned_t<C>>(t[i]));
    if (!(kinds[i] & filter) || units.find(c) == std::u16string::npos || (kinds[i] & 0x8800)) continue;
    const bool before = i > 0 && is_word(i - 1);
    const bool after = i + 1 < count && is_word(i + 1);
    if (before && after) kinds[i] = rt::C1_DEFINED;
    else if (before && at_end) kinds[i] = rt::C1_DEFINED;
    else if (after && at_start) kinds[i] = rt::C1_DEFINED | rt::C1_ALPHA;
  }
}

// ---- random chunks ------------------------------------------------------------------------

const uint16_t kKindPalette[] = {
    0x0000, 0x0048,           // cut, space
    0x0102, 0x0101, 0x0182,   // letters
    0x0284, 0x0204,           // digits
    0x0210, 0x0010,           // punctuation
    kKindTag, kKindTag | 0x0010, 0x8000 | 0x0104, 0x0300, 0x0200, 0x0214,
};
const char16_t kUnitPalette[] = {u'a', u'Z', u'1', u'.', u',', u'-', u'\'', u'_', u' ', 0x00E9, 0x2019, 0x0444};

struct RandomChunk {
  std::u16string wide;
  std::string narrow;  // the same units cut to bytes
  std::vector<uint16_t> kinds;
};

RandomChunk MakeChunk(std::mt19937& rng, size_t n) {
  RandomChunk c;
  // Runs of plain letters between the mixed stretches, as in prose.
  for (size_t i = 0; i < n; ++i) {
    const bool plain = rng() % 3 == 0;
    const char16_t u = plain ? u'a' : kUnitPalette[rng() % std::size(kUnitPalette)];
    c.wide.push_back(u);
    c.narrow.push_back(static_cast<char>(u == 0x2019 ? 0x92 : u & 0xFF));
    c.kinds.push_back(plain ? 0x0102 : kKindPalette[rng() % std::size(kKindPalette)]);
  }
  c.kinds.push_back(0);
  c.kinds.push_back(0);
  return c;
}

template <class Body>
void ForRandomChunks(unsigned seed, Body&& body) {
  std::mt19937 rng(seed);
  // Every short length, then longer ones that hold stretches of 32 units.
  for (size_t n = 0; n <= 40; ++n)
    for (int trial = 0; trial < 40; ++trial) body(MakeChunk(rng, n), n);
  for (size_t n = 41; n <= 160; n += 7)
    for (int trial = 0; trial < 100; ++trial) body(MakeChunk(rng, n), n);
}

// ---- the comparisons ------------------------------------------------------------------------

TEST(ReaderFastPaths, MidWordPunctuationBlanking) {
  ForRandomChunks(1, [](const RandomChunk& c, size_t n) {
    for (uint16_t around : {kWordKinds, uint16_t{0x0104}}) {
      std::u16string fast = c.wide, plain = c.wide;
      BlankOutMidWordPunctuation(fast.data(), c.kinds.data(), kPunct, around, n);
      PlainMidWord(plain.data(), c.kinds.data(), kPunct, around, n);
      ASSERT_EQ(fast, plain) << "length " << n;
      std::string fastA = c.narrow, plainA = c.narrow;
      BlankOutMidWordPunctuation(fastA.data(), c.kinds.data(), kPunct, around, n);
      PlainMidWord(plainA.data(), c.kinds.data(), kPunct, around, n);
      ASSERT_EQ(fastA, plainA) << "length " << n;
    }
  });
}

TEST(ReaderFastPaths, SeparatorsInsideNumbers) {
  ForRandomChunks(2, [](const RandomChunk& c, size_t n) {
    for (bool wide : {true, false}) {
      std::vector<uint16_t> fast = c.kinds, plain = c.kinds;
      const void* text = wide ? static_cast<const void*>(c.wide.data()) : c.narrow.data();
      HandleMiddleCharsInNumbers(wide, 0, text, fast.data(), n);
      if (wide) PlainNumbers(c.wide.data(), plain.data(), n);
      else PlainNumbers(c.narrow.data(), plain.data(), n);
      ASSERT_EQ(fast, plain) << (wide ? "wide" : "8-bit") << " length " << n;
    }
  });
  // Runs of separated digits, where each change feeds the next test.
  std::u16string text = u"x 1.2.3,4..5 ,6, 7.8.9.0.1.2.3.4.5.6.7.8.9 .";
  std::vector<uint16_t> kinds(text.size() + 2, 0);
  for (size_t i = 0; i < text.size(); ++i) kinds[i] = rt::CharKindW(text[i]);
  std::vector<uint16_t> plain = kinds;
  HandleMiddleCharsInNumbers(true, 0, text.data(), kinds.data(), text.size());
  PlainNumbers(text.data(), plain.data(), text.size());
  EXPECT_EQ(kinds, plain);
  EXPECT_EQ(kinds[3], kDigit | rt::C1_DEFINED);
  EXPECT_EQ(kinds[9], kPunct | rt::C1_DEFINED);  // "..": not between digits

  // A lone number in a long run of letters, at every offset from the start
  // of a stretch that is passed over whole.
  for (size_t at = 0; at < 72; ++at) {
    const std::u16string t = std::u16string(at, u'a') + u"1.2" + std::u16string(40, u'a');
    std::vector<uint16_t> k(t.size() + 2, 0);
    for (size_t i = 0; i < t.size(); ++i) k[i] = rt::CharKindW(t[i]);
    HandleMiddleCharsInNumbers(true, 0, t.data(), k.data(), t.size());
    EXPECT_EQ(k[at + 1], kDigit | rt::C1_DEFINED) << "at " << at;
  }

  // A separator whose kind is also a digit's makes the one before it a
  // digit, and that change makes the separator itself one, at every offset.
  for (size_t at = 0; at < 20; ++at) {
    std::u16string t(at, u'a');
    t += u"1..2";
    t.append(12, u'a');
    std::vector<uint16_t> k(t.size() + 2, 0);
    for (size_t i = 0; i < t.size(); ++i) k[i] = rt::CharKindW(t[i]);
    k[at + 2] = kPunct | kDigit;
    std::vector<uint16_t> p = k;
    HandleMiddleCharsInNumbers(true, 0, t.data(), k.data(), t.size());
    PlainNumbers(t.data(), p.data(), t.size());
    EXPECT_EQ(k, p) << "at " << at;
    EXPECT_EQ(k[at + 2], kDigit | rt::C1_DEFINED) << "at " << at;
  }
}

TEST(ReaderFastPaths, AllowedCharactersInWords) {
  // Punctuation only, with a non-ASCII one; a letter among them (every kind
  // is looked at); and more allowed characters than are compared at once.
  // A lone hyphen in a long run of letters, at every offset.
  for (size_t at = 1; at < 72; ++at) {
    const std::u16string t = std::u16string(at, u'a') + u"-" + std::u16string(40, u'a');
    std::vector<uint16_t> k(t.size() + 2, 0);
    for (size_t i = 0; i < t.size(); ++i) k[i] = rt::CharKindW(t[i]);
    HandleMiddleChars(t.data(), k.data(), u"-", t.size(), true, false, false, 1252);
    EXPECT_EQ(k[at], rt::C1_DEFINED) << "at " << at;
  }
  const std::u16string lists[] = {u"-'", u"-\u2019", u"_a\u00E9", u"-'.,;:!?()[]{}<>/\\"};
  for (const std::u16string& allowed : lists) {
    ForRandomChunks(3, [&](const RandomChunk& c, size_t n) {
      for (int flags = 0; flags < 4; ++flags) {
        const bool at_end = flags & 1, at_start = flags & 2;
        std::vector<uint16_t> fast = c.kinds, plain = c.kinds;
        HandleMiddleChars(c.wide.data(), fast.data(), allowed, n, true, at_end, at_start, 1252);
        std::vector<uint16_t> unit_kinds;
        for (char16_t u : allowed) unit_kinds.push_back(rt::CharKindW(u));
        PlainMiddle(c.wide.data(), plain.data(), allowed, unit_kinds, n, at_end, at_start);
        ASSERT_EQ(fast, plain) << "wide, length " << n;

        const std::string bytes = rt::Utf16ToCodePage(1252, allowed);
        std::u16string byte_units;
        std::vector<uint16_t> byte_kinds;
        for (char b : bytes) {
          byte_units.push_back(static_cast<unsigned char>(b));
          byte_kinds.push_back(rt::CharKindTableA(1252)[static_cast<unsigned char>(b)]);
        }
        fast = plain = c.kinds;
        HandleMiddleChars(c.narrow.data(), fast.data(), allowed, n, false, at_end, at_start, 1252);
        PlainMiddle(c.narrow.data(), plain.data(), byte_units, byte_kinds, n, at_end, at_start);
        ASSERT_EQ(fast, plain) << "8-bit, length " << n;
      }
    });
  }
}

TEST(ReaderFastPaths, StripedPassesEqualThePassesOneAfterTheOther) {
  // Dense separators, digits, hyphens and letters, so that every stripe
  // boundary meets changes that feed the next position.
  const char16_t palette[] = {u'1', u'2', u'.', u',', u'-', u'a', u'b', u'\'', u' ', u'!', 0x2019};
  std::mt19937 rng(9);
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{17}, size_t{64}, size_t{203}}) {
    for (int trial = 0; trial < 30; ++trial) {
      std::u16string text;
      for (size_t i = 0; i < n; ++i) text.push_back(palette[rng() % std::size(palette)]);
      std::string bytes = rt::Utf16ToCodePage(1252, text);
      std::vector<uint16_t> kinds(n + 2, 0), kindsA(n + 2, 0);
      rt::GetCharKindsW(text.data(), n, kinds.data());
      rt::GetCharKindsA(bytes.data(), n, 1252, kindsA.data());
      // Now and then a tag or random kind in between.
      for (size_t i = 0; i < n; ++i)
        if (rng() % 9 == 0) kinds[i] = kindsA[i] = kKindPalette[rng() % std::size(kKindPalette)];
      const uint8_t setting = trial % 5 == 0 ? 1 : 0;
      const std::u16string allowed = trial % 3 == 0 ? u"" : trial % 3 == 1 ? u"-'" : u"-\u2019a";
      const bool at_end = trial % 2, at_start = trial % 4 < 2;

      std::u16string plainW = text;
      std::vector<uint16_t> plainK = kinds;
      HandleMiddleCharsInNumbers(true, setting, plainW.data(), plainK.data(), n);
      HandleMiddleChars(plainW.data(), plainK.data(), allowed, n, true, at_end, at_start, 1252);
      BlankOutMidWordPunctuation(plainW.data(), plainK.data(), kPunct, kWordKinds, n);
      std::string plainA = bytes;
      std::vector<uint16_t> plainKA = kindsA;
      HandleMiddleCharsInNumbers(false, setting, plainA.data(), plainKA.data(), n);
      HandleMiddleChars(plainA.data(), plainKA.data(), allowed, n, false, at_end, at_start, 1252);
      BlankOutMidWordPunctuation(plainA.data(), plainKA.data(), kPunct, kWordKinds, n);

      for (size_t stripe : {size_t{2}, size_t{3}, size_t{5}, size_t{8}, size_t{13}, size_t{16}, size_t{8192}}) {
        std::u16string w = text;
        std::vector<uint16_t> k = kinds;
        PrepareWordCharacters(true, w.data(), k.data(), n, setting, allowed, at_end, at_start, 1252, stripe);
        ASSERT_EQ(w, plainW) << "length " << n << ", stripe " << stripe;
        ASSERT_EQ(k, plainK) << "length " << n << ", stripe " << stripe;
        std::string a = bytes;
        std::vector<uint16_t> ka = kindsA;
        PrepareWordCharacters(false, a.data(), ka.data(), n, setting, allowed, at_end, at_start, 1252, stripe);
        ASSERT_EQ(a, plainA) << "8-bit, length " << n << ", stripe " << stripe;
        ASSERT_EQ(ka, plainKA) << "8-bit, length " << n << ", stripe " << stripe;
      }
    }
  }

  // Changes that feed a later pass one position back, at every offset from
  // a stripe boundary: "." made a digit makes "-" (whose kind here is also
  // a digit's) inside a word; "-" made a letter makes "!" mid-word.
  for (const std::u16string pattern : {u"7-.5", u"a!-b"}) {
    for (size_t offset = 0; offset < 12; ++offset) {
      const std::u16string text = std::u16string(offset + 2, u'x') + pattern + u"yz";
      const size_t n = text.size();
      std::vector<uint16_t> kinds(n + 2, 0);
      rt::GetCharKindsW(text.data(), n, kinds.data());
      kinds[text.find(u'-')] |= kDigit;
      std::u16string plainW = text;
      std::vector<uint16_t> plainK = kinds;
      HandleMiddleCharsInNumbers(true, 0, plainW.data(), plainK.data(), n);
      HandleMiddleChars(plainW.data(), plainK.data(), u"-", n, true, false, true, 1252);
      BlankOutMidWordPunctuation(plainW.data(), plainK.data(), kPunct, kWordKinds, n);
      EXPECT_NE(plainK, kinds);
      for (size_t stripe : {size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{8}}) {
        std::u16string w = text;
        std::vector<uint16_t> k = kinds;
        PrepareWordCharacters(true, w.data(), k.data(), n, 0, u"-", false, true, 1252, stripe);
        EXPECT_EQ(w, plainW) << "offset " << offset << ", stripe " << stripe;
        EXPECT_EQ(k, plainK) << "offset " << offset << ", stripe " << stripe;
      }
    }
  }
}

// The chunk step's passes in stripes (markers and unwanted tags, word
// characters, upper-casing) leave a chunk as the passes over the whole chunk
// one after the other: tags that run across the stripes' ends, sentence
// ends whose look-ahead does, two tag pairs, numbers, allowed characters
// and surrogate pairs at every offset from them.
TEST(ReaderFastPaths, ChunkPassesInStripesEqualThePassesOverTheWhole) {
  const std::u16string palette[] = {u"<", u">", u"[", u"]", u".", u"!", u" ", u" ", u"1", u",", u"-", u"'", u"B",
                                    u"\U00010428", u"\u00E9", u". B", u"<a. B>", u"[b. B]"};
  std::mt19937 rng(31);
  int changed = 0;
  for (int trial = 0; trial < 240; ++trial) {
    // Half the texts are dense with what the passes change.
    std::u16string text;
    const size_t n_wanted = 600 + rng() % 9000;
    const unsigned letters = trial / 6 % 2 ? 3 : 1;
    while (text.size() < n_wanted)
      text += rng() % (letters + 1) ? std::u16string(1 + rng() % 7, u'a') : palette[rng() % std::size(palette)];
    const size_t n = text.size();
    std::vector<uint16_t> kinds(n + 2, 0);
    ASSERT_TRUE(rt::GetCharKindsW(text.data(), n, kinds.data()));
    for (size_t i = 0; i < n; ++i)
      if (rng() % 97 == 0) kinds[i] = kKindTag;
    TDeferredTagPasses p;
    p.wanted = true;
    p.sentence_ends = trial % 4 != 3;
    p.span = std::array<int32_t, 3>{3, 20, 200}[trial % 3];
    p.mark = trial % 2 == 0;
    p.pairs = trial % 5 == 4 ? 0 : trial % 5 >= 2 ? 2 : 1;
    p.start = {u'[', u'<', 0, 0, 0, 0};
    p.end = {u']', u'>', 0, 0, 0, 0};
    TWordCharacterSettings words;
    words.setting = trial % 7 == 0 ? 1 : 0;
    words.allowed = trial % 3 == 0 ? u"" : trial % 3 == 1 ? u"-'" : u"-'a";
    words.at_end = trial % 2;
    words.at_start = trial % 4 < 2;
    const bool with_words = trial % 6 != 5;
    const bool upper = trial % 8 != 7;

    std::u16string whole = text;
    std::vector<uint16_t> whole_kinds = kinds;
    const int32_t ends = RunDeferredTagPasses(p, true, whole.data(), whole_kinds.data(), n);
    if (with_words) {
      HandleMiddleCharsInNumbers(true, words.setting, whole.data(), whole_kinds.data(), n);
      HandleMiddleChars(whole.data(), whole_kinds.data(), words.allowed, n, true, words.at_end, words.at_start, 1252);
      BlankOutMidWordPunctuation(whole.data(), whole_kinds.data(), kPunct, kWordKinds, n);
    }
    if (upper) rt::UpperCaseInPlace(0x0409, whole.data(), n);
    changed += whole != text || whole_kinds != kinds;

    for (size_t stripe : {size_t{1}, size_t{997}, size_t{4096}, size_t{1} << 16}) {
      std::u16string t = text;
      std::vector<uint16_t> k = kinds;
      EXPECT_EQ(RunChunkPassesInStripes(&p, with_words ? &words : nullptr, upper, 0x0409, t.data(), k.data(), n, stripe),
                ends);
      EXPECT_TRUE(t == whole) << "trial " << trial << ", stripe " << stripe;
      EXPECT_TRUE(k == whole_kinds) << "trial " << trial << ", stripe " << stripe;
    }
  }
  EXPECT_GE(changed, 200);
}

// Real text of this machine (licences and copyright notes, with their
// numbers, versions, hyphens, apostrophes and markup), with the characters
// of each "<...>" of tag kind: the passes together, wide and 8-bit, in the
// reader's stripes, give what the plain walks give one after the other.
TEST(ReaderFastPaths, RealTextPreparedAsByThePlainWalks) {
  std::u16string text;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const char* dir : {"/usr/share/common-licenses", "/usr/share/doc"}) {
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().filename() != "changelog.gz" && it->path().extension() != ".gz")
        files.push_back(it->path());
      if (files.size() >= 400) break;
    }
  }
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string w;
    if (bytes.size() < (1 << 20) && rt::DecodeUtf8(bytes, w)) text += w;
    if (text.size() > (size_t{1} << 20)) break;
  }
  if (text.size() < 10000) GTEST_SKIP() << "no real text found";
  const size_t n = text.size();
  std::string bytes;
  ASSERT_TRUE(rt::Utf16ToCodePage(1252, text, bytes) || !bytes.empty());
  bytes.resize(n, '?');
  std::vector<uint16_t> kinds(n + 2, 0), kindsA(n + 2, 0);
  rt::GetCharKindsW(text.data(), n, kinds.data());
  rt::GetCharKindsA(bytes.data(), n, 1252, kindsA.data());
  for (size_t i = 0, open = std::u16string::npos; i < n; ++i) {
    if (text[i] == u'<') open = i;
    if (text[i] == u'>' && open != std::u16string::npos && i - open < 40) {
      for (size_t j = open; j <= i; ++j) kinds[j] = kindsA[j] = kKindTag;
      open = std::u16string::npos;
    }
  }
  const std::u16string allowed = u"-'\u2019";
  const std::vector<uint16_t> unit_kinds = {rt::CharKindW(u'-'), rt::CharKindW(u'\''), rt::CharKindW(0x2019)};
  for (int flags = 0; flags < 4; ++flags) {
    const bool at_end = flags & 1, at_start = flags & 2;
    std::u16string plainW = text, w = text;
    std::vector<uint16_t> plainK = kinds, k = kinds;
    PlainNumbers(plainW.data(), plainK.data(), n);
    PlainMiddle(plainW.data(), plainK.data(), allowed, unit_kinds, n, at_end, at_start);
    PlainMidWord(plainW.data(), plainK.data(), kPunct, kWordKinds, n);
    PrepareWordCharacters(true, w.data(), k.data(), n, 0, allowed, at_end, at_start, 1252);
    ASSERT_EQ(k, plainK) << "flags " << flags;
    ASSERT_TRUE(w == plainW) << "flags " << flags;

    std::string plainA = bytes, a = bytes;
    std::vector<uint16_t> plainKA = kindsA, ka = kindsA;
    const std::u16string byte_units = {u'-', u'\'', 0x92};
    const std::vector<uint16_t> byte_kinds = {rt::CharKindTableA(1252)[0x2D], rt::CharKindTableA(1252)[0x27],
                                              rt::CharKindTableA(1252)[0x92]};
    PlainNumbers(plainA.data(), plainKA.data(), n);
    PlainMiddle(plainA.data(), plainKA.data(), byte_units, byte_kinds, n, at_end, at_start);
    PlainMidWord(plainA.data(), plainKA.data(), kPunct, kWordKinds, n);
    PrepareWordCharacters(false, a.data(), ka.data(), n, 0, allowed, at_end, at_start, 1252);
    ASSERT_EQ(ka, plainKA) << "8-bit, flags " << flags;
    ASSERT_TRUE(a == plainA) << "8-bit, flags " << flags;
  }
}

TEST(ReaderFastPaths, Utf8ChunksDecodeAsTheRuntimeDecodes) {
  // Mostly ASCII with two-, three- and four-byte characters now and then,
  // so that long ASCII runs end at every offset; then one bad byte.
  const char16_t* const others[] = {u"\u00E9", u"\u4E2D", u"\U0001F600", u"\u00DF\u00E9"};
  std::mt19937 rng(13);
  for (size_t length = 0; length <= 300; length += (length < 40 ? 1 : 7)) {
    for (int trial = 0; trial < 6; ++trial) {
      std::u16string text;
      while (text.size() < length)
        text += rng() % 50 == 0 ? std::u16string(others[rng() % 4]) : std::u16string(1, u' ' + rng() % 95);
      const std::string bytes = rt::Utf16ToUtf8(text);
      std::vector<char16_t> out(bytes.size() + 4);
      const TUtf8ChunkResult r =
          DecodeUtf8Chunk(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data(), false, true);
      ASSERT_TRUE(r.valid) << "length " << length;
      EXPECT_EQ(std::u16string(out.data(), r.units), text) << "length " << length;
      if (bytes.empty()) continue;
      // A stray continuation byte: strict decoding stops just before it.
      std::string bad = bytes;
      const size_t at = rng() % bad.size();
      bad.insert(at, 1, '\x80');
      const TUtf8ChunkResult b =
          DecodeUtf8Chunk(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), out.data(), false, true);
      EXPECT_FALSE(b.valid);
      EXPECT_LE(b.units, rt::Utf8ToUtf16(bad.substr(0, at)).size() + 1) << "length " << length;
    }
  }
}

// ---- classification of a whole chunk ----------------------------------------------------------

// Keeps the kinds of the one chunk of a short text.
class KindsOfChunk : public TBufferProcessor {
 public:
  KindsOfChunk(TTextoriumholder* h, const TChosenFileDetailsFullRec& d)
      : TBufferProcessor(h, true, false, false, lt_wordlist, d, nullptr, nullptr, nullptr) {}
  bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override {
    kinds.assign(Wchar_Kinds(), Wchar_Kinds() + ValidBufferCharacters() + 2);
    if (ChunkIsUnicode()) text.assign(TextW(), static_cast<size_t>(ValidBufferCharacters()));
    return true;
  }
  std::vector<uint16_t> kinds;
  std::u16string text;
};

// A file of dir read through the reader for an English holder (UTF-16 when
// unicode): whether it read, and the kinds and text of its one chunk.
struct ChunkRead {
  bool ok = false;
  std::vector<uint16_t> kinds;
  std::u16string text;
};
ChunkRead ReadChunkOf(const std::filesystem::path& dir, const std::u16string& name, bool unicode) {
  test::EnglishHolder holder;
  holder.SetUnicode(unicode);
  TChosenFileDetailsFullRec d;
  d.folder = rt::Utf8ToUtf16(dir.string());
  d.short_name = name;
  KindsOfChunk reader(&holder, d);
  ChunkRead r;
  r.ok = reader.SetupTheBuffer() && reader.ReadAndProcess(1);
  r.kinds = std::move(reader.kinds);
  r.text = std::move(reader.text);
  return r;
}

TEST(ReaderFastPaths, ChunkKindsEqualTheRuntimeClassification) {
  test::UseUniqueSettingsBlock("fp");
  SetupSetstoreSharing();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qs_fast_paths_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // No character that the pipeline gives another kind ("-", ".", ",").
  const std::u16string pieces[] = {u"a", u"Q", u"7", u" ", u"!", u"\u00E9", u"\u4E2D", u"\U0001F600",
                                   u"\U00010428", u"\xD800", u"\xDC00", u"\r\n", std::u16string(1, u'\0')};
  std::mt19937 rng(5);
  // Every short length with other characters often; then longer texts of
  // mostly ASCII (every code below 0x80 but those three), where long runs
  // of it meet the others at every offset.
  std::vector<std::pair<size_t, unsigned>> shapes;
  for (size_t length = 1; length <= 40; ++length) shapes.push_back({length, 3});
  for (size_t length = 41; length <= 400; length += 11) shapes.push_back({length, 60});
  for (const auto& [length, odds] : shapes) {
    for (int trial = 0; trial < 3; ++trial) {
      std::u16string text;
      while (text.size() < length) {
        if (rng() % odds == 0) text += pieces[rng() % std::size(pieces)];
        else if (odds == 3) text += u"abc"[rng() % 3];
        else text += static_cast<char16_t>(1 + rng() % 127);
        if (text.back() == u'-' || text.back() == u'.' || text.back() == u',') text.back() = u'x';
      }
      for (bool utf16 : {true, false}) {
        std::u16string expected_text = text;
        std::string bytes;
        if (utf16) {
          bytes = "\xFF\xFE";
          for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
          // NULs are read as spaces.
          for (char16_t& c : expected_text)
            if (c == 0) c = u' ';
        } else {
          // UTF-8 holds no lone surrogate (and a NUL would make it look
          // like UTF-16).
          for (size_t i = 0; i < text.size(); ++i) {
            const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                              text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if (pair) ++i;
            else if ((text[i] >= 0xD800 && text[i] <= 0xDFFF) || text[i] == 0) expected_text[i] = u'x';
          }
          bytes = rt::Utf16ToUtf8(expected_text);
        }
        const std::filesystem::path file = dir / "text.txt";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const ChunkRead reader = ReadChunkOf(dir, u"text.txt", true);
        ASSERT_TRUE(reader.ok);
        const std::u16string chunk = expected_text + u" ";
        std::vector<uint16_t> expected(chunk.size() + 2, 0);
        ASSERT_TRUE(rt::GetCharKindsW(chunk.data(), chunk.size(), expected.data()));
        EXPECT_EQ(reader.kinds, expected) << (utf16 ? "UTF-16" : "UTF-8") << ", length " << length;
        if (utf16) {
          for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == 0) {
              EXPECT_EQ(reader.text[i], u' ') << "length " << length << ", at " << i;
            }
          }
        }
      }
    }
  }
  std::filesystem::remove_all(dir);
}

// A chunk of many pieces (decoded and classified a piece at a time on one
// thread) holds the text and kinds of the runtime's decoding and
// classification of the whole, with characters of two, three and four
// bytes wherever the pieces meet; a bad byte in a late piece leaves the
// whole chunk to be read at once, through the code page.
TEST(ReaderFastPaths, ChunkOfManyPiecesEqualsTheRuntimeReading) {
  test::UseUniqueSettingsBlock("fq");
  SetupSetstoreSharing();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qs_fast_pieces_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const char16_t* const pieces[] = {u"word ", u"Q7 ", u"\r\n", u"\u00E9", u"\u4E2D", u"\U0001F600", u"x\U00010428 "};
  std::mt19937 rng(23);
  std::u16string text;
  while (text.size() < 600'000) text += pieces[rng() % std::size(pieces)];
  std::string bytes = rt::Utf16ToUtf8(text);
  const std::filesystem::path file = dir / "text.txt";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  ChunkRead reader = ReadChunkOf(dir, u"text.txt", true);
  ASSERT_TRUE(reader.ok);
  std::u16string chunk = text + u" ";
  std::vector<uint16_t> expected(chunk.size() + 2, 0);
  ASSERT_TRUE(rt::GetCharKindsW(chunk.data(), chunk.size(), expected.data()));
  EXPECT_TRUE(reader.text == text + u" ");
  EXPECT_TRUE(reader.kinds == expected);

  // A Latin-1 byte near the end, in a text that is ASCII before it.
  std::string latin(500'000, 'a');
  for (size_t i = 7; i < latin.size(); i += 8) latin[i] = ' ';
  latin.insert(latin.size() - 100, "caf\xE9 ");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << latin;
  reader = ReadChunkOf(dir, u"text.txt", true);
  ASSERT_TRUE(reader.ok);
  chunk = rt::Utf8ToUtf16(latin.substr(0, latin.size() - 105)) + u"caf\u00E9 " +
          rt::Utf8ToUtf16(latin.substr(latin.size() - 100)) + u" ";
  expected.assign(chunk.size() + 2, 0);
  ASSERT_TRUE(rt::GetCharKindsW(chunk.data(), chunk.size(), expected.data()));
  EXPECT_TRUE(reader.text == chunk);
  EXPECT_TRUE(reader.kinds == expected);
  std::filesystem::remove_all(dir);
}

TEST(ReaderFastPaths, MultiWordUnitSpanClosesWithinTheSpan) {
  test::UseUniqueSettingsBlock("mw");
  SetupSetstoreSharing();
  ASSERT_EQ(SetWordListClusterTag(u"<mwu>"), 1);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qs_fast_paths_mwu_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // An unclosed opening tag first: its span reaches the closing tag only
  // 15 characters on; the second opening tag's span is 8 ("New York").
  const std::string text = "<mwu>x <mwu>New York</mwu> today";
  const size_t inside = text.find(" York"), unclosed = text.find("x ") + 1;
  std::ofstream(dir / "mwu.txt", std::ios::binary) << text;
  for (bool unicode : {true, false}) {
    for (int32_t limit : {8, 9, 15, 16}) {
      ASSERT_EQ(SetIgnoreTagsSpan(limit), 1);
      const ChunkRead reader = ReadChunkOf(dir, u"mwu.txt", unicode);
      ASSERT_TRUE(reader.ok);
      EXPECT_EQ(reader.kinds[inside] == kKindMultiWordUnitJoin, limit > 8) << unicode << " " << limit;
      EXPECT_EQ(reader.kinds[unclosed] == kKindMultiWordUnitJoin, limit > 15) << unicode << " " << limit;
    }
  }
  SetWordListClusterTag(u"");
  std::filesystem::remove_all(dir);
}

// The tags are found by a vector scan for their first character: spans that
// start and end on every place of a vector, a "<" that begins no tag, a
// closing tag that ends the text, and a chunk without any "<".
TEST(ReaderFastPaths, MultiWordUnitSpansAtEveryAlignment) {
  test::UseUniqueSettingsBlock("mx");
  SetupSetstoreSharing();
  ASSERT_EQ(SetWordListClusterTag(u"<mwu>"), 1);
  ASSERT_EQ(SetIgnoreTagsSpan(40), 1);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qs_fast_paths_mwx_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (size_t pad = 0; pad < 72; ++pad) {  // the tags at every place of a step of 32 units
    for (bool at_end : {false, true}) {
      const std::string text = std::string(pad, 'a') + " a<b <mwu>New York</mwu>" + (at_end ? "" : " and more text here");
      const size_t inside = text.find(" York");
      std::ofstream(dir / "mwu.txt", std::ios::binary | std::ios::trunc) << text;
      for (bool unicode : {true, false}) {
        const ChunkRead reader = ReadChunkOf(dir, u"mwu.txt", unicode);
        ASSERT_TRUE(reader.ok);
        EXPECT_EQ(reader.kinds[inside], kKindMultiWordUnitJoin) << pad << " " << at_end << " " << unicode;
        EXPECT_NE(reader.kinds[text.find(" a<b")], kKindMultiWordUnitJoin) << pad;
      }
    }
  }
  // (A lower-case letter's kind equals the joining kind: only the other
  // characters can show a span.)
  const std::string plain = "no tag at all / mwu> here, New York";
  std::ofstream(dir / "mwu.txt", std::ios::binary | std::ios::trunc) << plain;
  for (bool unicode : {true, false}) {
    const ChunkRead reader = ReadChunkOf(dir, u"mwu.txt", unicode);
    ASSERT_TRUE(reader.ok);
    for (size_t i = 0; i < plain.size(); ++i) {
      if (!std::isalpha(static_cast<unsigned char>(plain[i]))) {
        EXPECT_NE(reader.kinds[i], kKindMultiWordUnitJoin) << i;
      }
    }
  }
  SetWordListClusterTag(u"");
  std::filesystem::remove_all(dir);
}

}  // namespace
