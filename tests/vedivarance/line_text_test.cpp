#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "line_text_support.h"
#include "vedivarance/CollocSpan.h"
#include "vedivarance/LineText.h"

namespace qs {
namespace {

using test::BuildLine;
using test::Find;
using test::LineSource;

std::u16string Repeat(std::u16string_view piece, int times) {
  std::u16string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(LineText, HitNearTheTextStartKeepsTheShortfallAndItsPlace) {
  // "0123456789" then the hit: 10 characters in, 1,000 to save.
  LineSource s(u"abcdefghi cat " + Repeat(u"and more words ", 100));
  const int64_t hit = Find(s, u"cat");
  ASSERT_EQ(hit, 10);
  auto b = BuildLine(s.Params(hit, 3, 1000));
  EXPECT_EQ(b.line.cut[0], 490);
  EXPECT_EQ(b.line.cut[1], 10);
  EXPECT_EQ(b.line.midpoint, 10);
  EXPECT_EQ(b.Text().substr(0, 13), u"abcdefghi cat");
  EXPECT_EQ(b.Word(50), u"cat");
  EXPECT_EQ(b.Word(49), u"abcdefghi");
  EXPECT_EQ(b.Word(51), u"and");
  // Nothing left of the first word: position 48 keeps its default (the line start).
  EXPECT_EQ(b.positions[48].coll_length, 0);
  EXPECT_EQ(b.positions[48].start_position, -10);

  // Characters dropped before the hit move it left; the first character gives 0.
  LineSource spaced(u"a    b cat tail");
  auto c = BuildLine(spaced.Params(Find(spaced, u"cat"), 3, 1000));
  EXPECT_EQ(c.Text().substr(0, 10), u"a b cat ta");
  EXPECT_EQ(c.line.midpoint, 4);
  LineSource first(u"cat sat");
  EXPECT_EQ(BuildLine(first.Params(0, 3)).line.midpoint, 0);
}

TEST(LineText, CompactingCollapsesWhiteSpaceAndShowsTagSymbols) {
  LineSource s(u"one \t\r\n two x\u0001y <b>Z</b> end cat tail");
  // Tag on and off symbols as the reader leaves them.
  const size_t lt = s.text.find(u'<'), gt = s.text.find(u'>');
  s.Char(lt, kTagOnSymbol).Char(gt, kTagOffSymbol);
  auto b = BuildLine(s.Params(Find(s, u"cat"), 3));
  EXPECT_EQ(b.Text(), u"one two xy <b>Z</b> end cat tail");
  // A UTF-16 line ends with two spaces and a zero.
  const auto* line = static_cast<const char16_t*>(b.line.line.get());
  EXPECT_EQ(line[b.line.length], u' ');
  EXPECT_EQ(line[b.line.length + 1], u' ');
  EXPECT_EQ(line[b.line.length + 2], u'\0');
  EXPECT_EQ(b.kinds[static_cast<size_t>(b.line.length)], 0);

  // A white-space character marked as a text marker stays a space, even
  // right after another space.
  LineSource m(u"one  two cat");
  m.Kind(4, 4, 0x8800 + 15);
  EXPECT_EQ(BuildLine(m.Params(Find(m, u"cat"), 3)).Text(), u"one  two cat");
}

TEST(LineText, EightBitLinesKeepTheirLength) {
  std::string text = "xx one   two cat tail and more";
  text.push_back('\0');
  text.push_back('\0');
  std::vector<uint16_t> kinds(text.size(), 0);
  rt::GetCharKindsA(text.data(), text.size() - 2, 1252, kinds.data());
  TContextLineParams p;
  p.text = text.data();
  p.kinds = kinds.data();
  p.kinds_count = static_cast<int64_t>(kinds.size());
  p.wide = false;
  p.hit_index = 13;
  p.hit_length = 3;
  p.characters_to_save = 20;
  std::vector<uint16_t> line_kinds;
  TContextLine out;
  ASSERT_TRUE(BuildContextLine(p, line_kinds, out));
  // Two spaces dropped inside, two added at the end: still 20 characters.
  EXPECT_EQ(std::string(static_cast<const char*>(out.line.get())), "one two cat tail a  ");
  EXPECT_EQ(out.length, 18);
  EXPECT_EQ(out.midpoint, 8);
  // A zero in the text ends the line without padding.
  p.characters_to_save = 1000;
  ASSERT_TRUE(BuildContextLine(p, line_kinds, out));
  EXPECT_EQ(std::string(static_cast<const char*>(out.line.get())), "xx one two cat tail and more");
}

TEST(LineText, IgnoredTagsGoUnlessTheyTouchTheHit) {
  // "<x>" between two words of the left context, "<y>" right before the hit.
  LineSource s(u"alpha <x> beta <y>cat gamma");
  s.Kind(6, 8, kKindTag).Kind(15, 17, kKindTag);
  TContextLineParams p = s.Params(Find(s, u"cat"), 3);
  p.ignore_tags = true;
  auto b = BuildLine(p);
  EXPECT_EQ(b.Text(), u"alpha beta <y>cat gamma");
  EXPECT_EQ(b.kinds[11], kKindBlankedTagKept);  // the kept tag is marked as such
  EXPECT_EQ(b.Word(50), u"cat");
  // Without ignore tags the tag characters stay as they are.
  EXPECT_EQ(BuildLine(s.Params(Find(s, u"cat"), 3)).Text(), u"alpha <x> beta <y>cat gamma");
}

TEST(LineText, SortPositionsAroundATwoWordHit) {
  LineSource s(u"She went to New   York by train, then home.");
  // The hit "New   York" (10 characters, two of its spaces collapse away).
  TContextLineParams p = s.Params(Find(s, u"New"), 10);
  p.spaces_in_search_word = 1;
  auto b = BuildLine(p);
  EXPECT_EQ(b.line.blanks, 2);  // three blank-like characters in the hit, one space in the search word
  EXPECT_EQ(b.Text(), u"She went to New York by train, then home.");
  EXPECT_EQ(b.Word(50), u"New York");  // the whole hit
  EXPECT_EQ(b.Word(51), u"by");        // the first word after the whole hit
  EXPECT_EQ(b.Word(52), u"train");
  EXPECT_EQ(b.Word(53), u"then");
  EXPECT_EQ(b.Word(54), u"home");
  EXPECT_EQ(b.Word(49), u"to");
  EXPECT_EQ(b.Word(47), u"She");
  EXPECT_EQ(b.positions[52].barrier, cs_punctuation);
  EXPECT_EQ(b.positions[51].barrier, cs_none);
  // The last word gets its length although the line ends after a full stop.
  EXPECT_EQ(b.positions[54].coll_length, 4);
  // Beyond the line's ends the defaults: the line start on the left, the end on the right.
  EXPECT_EQ(b.positions[46].coll_length, 0);
  EXPECT_EQ(b.positions[46].start_position, -b.line.midpoint);
  EXPECT_EQ(b.positions[56].coll_length, 0);
  EXPECT_EQ(b.positions[56].start_position, b.line.length - b.line.midpoint);
}

TEST(LineText, MarkersSetBoundaryLevels) {
  struct Case {
    uint16_t slot;
    Tcollocates_stop_at level;
  } cases[] = {{15, cs_sentence}, {17, cs_paragraph}, {19, cs_heading}, {21, cs_section}, {14, cs_none}, {0, cs_none}};
  for (const Case& c : cases) {
    EXPECT_EQ(MarkerBoundaryLevel(static_cast<uint16_t>(kKindMarker + c.slot)), c.level) << c.slot;
    LineSource s(u"one two# cat three");
    s.Kind(7, 7, static_cast<uint16_t>(kKindMarker + c.slot));
    auto b = BuildLine(s.Params(Find(s, u"cat"), 3));
    EXPECT_EQ(b.positions[49].barrier, c.level) << c.slot;
    EXPECT_EQ(b.Word(49), u"two");
  }
}

TEST(LineText, ContextWindowStopsAtTheSentence) {
  LineSource s(u"aa bb. cc dd cat ee. ff gg");
  s.Kind(5, 5, kKindMarker + 15).Kind(19, 19, kKindMarker + 15);
  auto b = BuildLine(s.Params(Find(s, u"cat"), 3));
  ASSERT_EQ(b.Word(48), u"cc");
  // A sentence ends two words left of the hit: the window starts at its sentence.
  int32_t left = 45, right = 55;
  TLineWindow w = ContextSpanInLine(b.positions.data(), b.line.midpoint, b.line.length, cs_sentence, left, right);
  EXPECT_EQ(left, 48);
  // It ends right after the search word's sentence word "ee": right is 51.
  EXPECT_EQ(right, 51);
  EXPECT_EQ(b.Text().substr(static_cast<size_t>(w.start), static_cast<size_t>(w.end - w.start)), u"cc dd cat ee");
  EXPECT_EQ(w.hit_distance, 6);

  // A sentence ending right after the hit word: the window ends with it, the left side stays.
  LineSource t(u"aa bb cc dd cat. ee ff");
  t.Kind(15, 15, kKindMarker + 15);
  auto c = BuildLine(t.Params(Find(t, u"cat"), 3));
  left = 45;
  right = 55;
  w = ContextSpanInLine(c.positions.data(), c.line.midpoint, c.line.length, cs_sentence, left, right);
  EXPECT_EQ(right, 50);
  EXPECT_EQ(left, 45);
  EXPECT_EQ(c.Text().substr(static_cast<size_t>(w.start), static_cast<size_t>(w.end - w.start)), u"aa bb cc dd cat");
  // Without a stop level the window is the whole span.
  left = 49;
  right = 51;
  w = ContextSpanInLine(c.positions.data(), c.line.midpoint, c.line.length, cs_none, left, right);
  EXPECT_EQ(c.Text().substr(static_cast<size_t>(w.start), static_cast<size_t>(w.end - w.start)), u"dd cat. ee");
}

TEST(LineText, TagsMetBesideWords) {
  // Kept tag 1 (kind 0x802) right before "cat", tag 2 before "dog".
  LineSource s(u"one [t]cat [u]dog");
  s.Kind(4, 6, 0x802).Kind(11, 13, 0x803);
  auto b = BuildLine(s.Params(Find(s, u"cat"), 3));
  EXPECT_EQ(b.Word(50), u"cat");
  EXPECT_EQ(b.positions[50].Tag_number_1Based, 2);
  EXPECT_EQ(b.positions[51].Tag_number_1Based, 3);
  EXPECT_EQ(b.Word(51), u"dog");  // the word starts after its tag run

  // A search word with tag mark-up whose hit starts with a kept tag: the
  // word of position 50 is the whole hit, tags included.
  LineSource t(u"one <b>cat</b> two");
  t.Kind(4, 6, 0x802).Kind(10, 13, 0x802);
  auto c = test::BuildLine(t.Params(Find(t, u"<b>"), 10), 0, 101, true);
  EXPECT_EQ(c.positions[50].start_position, 0);
  EXPECT_EQ(c.Word(50), u"<b>cat</b>");
  EXPECT_EQ(c.Word(51), u"two");
  EXPECT_EQ(c.Word(49), u"one");
}

TEST(LineText, UnusableWindowsGiveEmptyLines) {
  LineSource s(u"cat");
  // A window that starts at the last kind: nothing left to copy.
  auto b = BuildLine(s.Params(4, 1, 2));
  EXPECT_EQ(b.line.length, 0);
  EXPECT_EQ(b.line.midpoint, 0);
  // No characters to save: no line at all.
  std::vector<uint16_t> kinds;
  TContextLine out;
  EXPECT_TRUE(BuildContextLine(s.Params(0, 3, 0), kinds, out));
  EXPECT_EQ(out.line, nullptr);
  // Above 30,000 counts as 30,000.
  EXPECT_EQ(EffectiveCharactersToSave(100000), kMaxCharactersToSave);
  LineSource big(Repeat(u"word ", 10000));
  b = BuildLine(big.Params(25000, 4, 100000));
  EXPECT_EQ(b.line.cut[0], 0);
  EXPECT_EQ(b.line.midpoint, 15000);
  EXPECT_EQ(b.kinds.size(), 30002u);
}

TEST(LineText, HostileKindsStayInsideTheLine) {
  // Every kind the scans know, in a dense mix, around hits at every place.
  std::u16string text;
  std::vector<uint16_t> custom;
  const uint16_t kinds[] = {0x301, 0x0208, 0x210, 0x8800 + 15, 0x8800 + 21, 0x800, 0x801, 0x87FF, 0x400, 0x200, 0};
  for (int i = 0; i < 300; ++i) {
    text.push_back(static_cast<char16_t>(i % 7 == 0 ? 1 : i % 5 == 0 ? 24 : u'a' + i % 26));
    custom.push_back(kinds[(i * 7) % 11]);
  }
  LineSource s(text);
  for (size_t i = 0; i < custom.size(); ++i) s.kinds[i] = custom[i];
  for (int64_t hit = 0; hit < 300; hit += 7)
    for (int32_t n : {1, 2, 17, 100, 1000}) {
      TContextLineParams p = s.Params(hit, 5, n);
      p.ignore_tags = hit % 2 == 0;
      auto b = BuildLine(p);
      ASSERT_LE(b.line.length, std::max(n, 0));
      for (const TSortInfoRec& r : b.positions) {
        ASSERT_GE(b.line.midpoint + r.start_position, 0);
        ASSERT_LE(b.line.midpoint + r.start_position + std::max<int16_t>(r.coll_length, 0), b.line.length + 5);
      }
    }
}

// The compacting rules one character at a time, for comparison with the
// block copying of CopyContextCharacters.
std::u16string CompactedByTheRules(const std::u16string& text, const std::vector<uint16_t>& kinds) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0) break;
    if (c == 1) continue;
    if (c == 25) out += u'<';
    else if (c == 24) out += u'>';
    else if (c > 0x20) out += c;
    else if (kinds[i] > 0x8800) out += u' ';
    else if (out.empty() || out.back() != u' ') out += u' ';
  }
  return out;
}

TEST(LineText, BlockCopyingFollowsTheRulesInPlaceAndNot) {
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const char16_t alphabet[] = {u'a', u'b', u'c', u'd', u'e', u' ', u' ', u'\t', u'\n', 1, 24, 25, 0x4E2D, u'.'};
  // Half the rounds are long and mostly letters, as real text is: whole
  // blocks of 8 and 32 characters are then copied at once, a few with a
  // blank, a marker or a tag symbol in them.
  const char16_t letters[] = {u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', 0x4E2D, u','};
  for (int round = 0; round < 600; ++round) {
    const bool long_text = round % 2 == 1;
    const size_t n = 1 + next() % (long_text ? 400 : 120);
    std::u16string text;
    std::vector<uint16_t> kinds;
    for (size_t i = 0; i < n; ++i) {
      const char16_t c = long_text && next() % 6 != 0 ? letters[next() % (sizeof(letters) / sizeof(letters[0]))]
                                                      : alphabet[next() % (sizeof(alphabet) / sizeof(alphabet[0]))];
      text.push_back(c);
      kinds.push_back(c == u' ' && next() % 7 == 0 ? 0x8800 + 15 : rt::CharKindW(c));
    }
    const std::u16string expected = CompactedByTheRules(text, kinds);
    const int32_t hit = static_cast<int32_t>(next() % n);
    for (bool in_place : {false, true}) {
      std::u16string line(n + 3, u'#');
      std::vector<uint16_t> line_kinds(n + 2, 0xFFFF);
      if (in_place) {
        std::copy(text.begin(), text.end(), line.begin());
        std::copy(kinds.begin(), kinds.end(), line_kinds.begin());
      }
      int32_t blanks = 0, length = 0;
      const void* src = in_place ? static_cast<const void*>(line.data()) : text.data();
      const uint16_t* src_kinds = in_place ? line_kinds.data() : kinds.data();
      CopyContextCharacters(hit, hit + 2, src, line.data(), blanks, src_kinds, static_cast<int32_t>(n) + 1,
                            line_kinds.data(), static_cast<int32_t>(n), true, length);
      ASSERT_EQ(line.substr(0, static_cast<size_t>(length)), expected) << round << (in_place ? " in place" : "");
      ASSERT_EQ(line_kinds[static_cast<size_t>(length)], 0);
    }
  }
}

TEST(LineText, TagRunsBlankedOutsideTheHitInLongWindows) {
  // Tag runs anywhere in windows of up to 1,000 kinds, the hit among them:
  // checked against the rule read one kind at a time.
  uint32_t seed = 777;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 300; ++round) {
    const int32_t n = 1 + static_cast<int32_t>(next() % 1000);
    std::vector<uint16_t> kinds(static_cast<size_t>(n), kKindAlpha);
    for (int32_t i = 0; i < n; ++i) {
      if (next() % 40 != 0) continue;
      for (int32_t run = 1 + static_cast<int32_t>(next() % 9); run > 0 && i < n; --run)
        kinds[static_cast<size_t>(i++)] = kKindTag;
    }
    std::u16string line(static_cast<size_t>(n), u'x');
    const int32_t hit = static_cast<int32_t>(next() % static_cast<uint32_t>(n));
    const int32_t hit_length = static_cast<int32_t>(next() % 6);
    // The rule: a run touching the hit on the left, and a run starting in
    // the hit, stay (as kept tags); the characters of every other run go.
    std::vector<uint16_t> want_kinds = kinds;
    std::u16string want_line = line;
    int32_t window_start = hit;
    while (window_start > 0 && want_kinds[static_cast<size_t>(window_start - 1)] == kKindTag)
      want_kinds[static_cast<size_t>(--window_start)] = kKindBlankedTagKept;
    const int32_t window_end = std::min(n, hit + hit_length);
    for (int32_t i = 0; i < n;) {
      if (want_kinds[static_cast<size_t>(i)] != kKindTag) {
        ++i;
        continue;
      }
      const int32_t start = i;
      while (i < n && want_kinds[static_cast<size_t>(i)] == kKindTag) ++i;
      for (int32_t j = start; j < i; ++j) {
        if (start >= window_start && start < window_end) want_kinds[static_cast<size_t>(j)] = kKindBlankedTagKept;
        else if (j != window_start) want_line[static_cast<size_t>(j)] = kDroppedCharacter;
        else break;
      }
    }
    BlankKindRunsOutsideWindow(hit, line.data(), kinds.data(), kKindTag, kDroppedCharacter, hit_length, n, true);
    ASSERT_EQ(line, want_line) << round;
    ASSERT_EQ(kinds, want_kinds) << round;
  }
}

TEST(LineText, MarkedBlocksAnswerAsAScanOfTheWindow) {
  // Texts of sizes around the block and part sizes, marked sparsely or
  // densely, the blocks marked at once or in parts: every window answers
  // as a scan of its kinds would.
  uint32_t seed = 4242;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const int64_t sizes[] = {1, 31, 32, 33, 2047, 2048, 2049, 7000};
  const uint16_t marks[] = {kKindTag, kKindMarkerBit | 15, kKindBlankedTagKept};
  for (const int64_t n : sizes) {
    for (const uint32_t every : {3000u, 200u, 5u}) {
      std::vector<uint16_t> kinds(static_cast<size_t>(n), kKindAlpha);
      for (auto& k : kinds)
        if (next() % every == 0) k = marks[next() % 3];
      TMarkedBlocks blocks;
      blocks.Reset(kinds.data(), n);
      if (n > TMarkedBlocks::kPartKinds) {
        blocks.Mark(TMarkedBlocks::kPartKinds, n);
        blocks.Mark(0, TMarkedBlocks::kPartKinds);
      } else {
        blocks.Mark(0, n);
      }
      for (int round = 0; round < 400; ++round) {
        const int64_t from = static_cast<int64_t>(next() % static_cast<uint32_t>(n + 1));
        const int64_t to = from + static_cast<int64_t>(next() % 1100);
        const bool want = std::any_of(kinds.begin() + from, kinds.begin() + std::min(to, n),
                                      [](uint16_t k) { return (k & kKindMarkedBits) != 0; });
        ASSERT_EQ(blocks.AnyIn(from, to), want) << n << " " << every << " [" << from << "," << to << ")";
      }
    }
  }
}

TEST(CollocSpanTest, WordCountsToPositions) {
  struct Case {
    int32_t l, r;
    uint8_t left, right;
  } cases[] = {{5, 5, 45, 55}, {0, 0, 50, 50}, {50, 51, 0, 101}, {60, 70, 0, 101}, {-3, -1, 50, 50}};
  for (const Case& c : cases) EXPECT_EQ(CollocSpan(c.l, c.r), (TSpanPositions{c.left, c.right})) << c.l << "," << c.r;
}

TEST(SortPositions, BoundsAndStorage) {
  TSortPositionBounds b = SortPositionBounds({48, 53}, {50, 50}, {40, 57});
  EXPECT_EQ(b.lo, 40);
  EXPECT_EQ(b.hi, 57);
  std::vector<TSortInfoRec> pos(kSpanPositions);
  for (int i = 0; i < kSpanPositions; ++i) pos[static_cast<size_t>(i)].coll_length = static_cast<int16_t>(i);
  THitlinerEntryRec within;
  StoreSortPositions(pos.data(), 45, 55, within);
  EXPECT_FALSE(within.HasRareParts());  // positions 45..55 stay in the record
  THitlinerEntryRec rec;
  StoreSortPositions(pos.data(), b.lo, b.hi, rec);
  EXPECT_EQ(rec.other_left_collocs().Count(), 5);
  EXPECT_EQ(rec.other_right_collocs().Count(), 2);
  // Every position reads back from where the record keeps it.
  for (int p = 40; p <= 57; ++p) EXPECT_EQ(SortInfoAtPosition(rec, p).coll_length, p) << p;
  EXPECT_EQ(SortInfoAtPosition(rec, 39).coll_length, 0);
  EXPECT_EQ(SortInfoAtPosition(rec, 58).coll_length, 0);
  EXPECT_EQ(OutermostSortPosition(rec, true), 40);
  EXPECT_EQ(OutermostSortPosition(rec, false), 57);
}

}  // namespace
}  // namespace qs
