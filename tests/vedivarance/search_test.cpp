// The search in a text: byte positions in every encoding, the per-search-word
// limit, sampling, the avoid-hits checks, context and exclusion words, the
// text-unit lengths and damaged input.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "search_rig.h"
#include "tests/support/shared_block_environment.h"

namespace qs::test {
namespace {

// Registering from a namespace-scope initializer happens before main, so the environment is in
// place when the tests start. GoogleTest takes ownership of the object; the pointer is kept just
// to have something to initialise.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SharedBlockEnvironment("vs"));

using Search = VedivaranceRig;

// Writes the low byte first whatever the machine's own byte order: u'c' becomes 0x63 0x00.
std::string Utf16Le(const std::u16string& s, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE") : std::string();
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

TEST_F(Search, BytePositionIsTheHitsOffsetInItsFileInEveryEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    bool unicode_holder;
    uint32_t expected;
  };
  // Expected offsets count bytes from the start of the file, signature included. In the first case
  // the mark takes 2 bytes and the ten characters before "cat" take 20, giving 22; in the third, 3
  // for the signature, 2 for the accented letter, 1 for "a" and 1 for the space give 7.
  const Case cases[] = {
      {"utf16 with mark", Utf16Le(u"abcdefghi cat dog", true), false, 22},
      {"utf8 without signature", "\xC3\xA9" "a cat", true, 4},
      {"utf8 with signature", "\xEF\xBB\xBF\xC3\xA9" "a cat", false, 7},
      {"utf8 four-byte character", "\xF0\x9F\x98\x80 cat", true, 5},
      {"8-bit", "one two cat", false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made here and not left to Run, because SetUnicode has to reach the holder before the search
    // starts.
    NewHolder();
    if (c.unicode_holder) holder->SetUnicode(true);
    ASSERT_TRUE(Run({Text(std::string(c.name) + ".txt", c.bytes)}, u"cat"));
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(Line(0).base.byte_position, c.expected);
    EXPECT_EQ(HitText(0), u"cat");
    holder.reset();
  }
}

TEST_F(Search, BytePositionsInALaterChunkCountTheBytesBeforeIt) {
  // A UTF-8 text longer than one chunk with multi-byte characters all along.
  std::string text;
  int32_t words = 0;
  // One piece is 18 bytes but 15 characters, so a position counted in characters would fall far
  // short of the expected one. The loop ends after 291,272 pieces, or 873,816 words.
  while (text.size() < (5u << 20)) {
    text += "caf\xC3\xA9 na\xC3\xAFve word ";
    words += 3;
  }
  text += "zebra ";
  NewHolder();
  holder->SetUnicode(true);
  ASSERT_TRUE(Run({Text("long.txt", text)}, u"zebra"));
  ASSERT_EQ(List().Count(), 1);
  // "zebra " is the last 6 bytes of the text, so the hit starts at size() - 6.
  EXPECT_EQ(Line(0).base.byte_position, text.size() - 6);
  // The running words grow chunk by chunk.
  EXPECT_EQ(Line(0).base.word_num, words + 1);
  // The hit is the last word of the text, so its 1-based number is also the text's word total.
  EXPECT_EQ(holder->TextFilesWithSearchWord().GetAnEntryRec(0, false).base.words_in_source_file, words + 1);
}

// A line of plain text holds none of the rare parts: its tag context is the
// empty word, held without them.
TEST_F(Search, PlainLinesHoldNoRareParts) {
  ASSERT_TRUE(Run({Text("t.txt", "a big red cat sat on the mat. the cat ran.")}, u"cat"));
  ASSERT_EQ(List().Count(), 2);
  for (int32_t r = 0; r < List().Count(); ++r) {
    EXPECT_FALSE(Line(r).HasRareParts()) << r;
    ASSERT_TRUE(Line(r).tag_context()) << r;
    EXPECT_TRUE(IsSharedEmptyWord(Line(r).tag_context().get())) << r;
  }
}

TEST_F(Search, TwoSearchWordsWithFiveWantedStopAtTenLines) {
  Conc([](auto& c) { c.EntriesWantedPerSW = 5; });
  std::string text;
  for (int i = 0; i < 12; ++i) text += "apple pear banana ";
  ASSERT_TRUE(Run({Text("t.txt", text)}, u"apple/banana"));
  // The text offers 24 hits, 12 of each search word; each word stops at its own five.
  EXPECT_EQ(List().Count(), 10);
  ASSERT_GE(List().sws_found_counter.size(), 2u);
  int per_sw[2] = {0, 0};
  for (int32_t r = 0; r < List().Count(); ++r) ++per_sw[Line(r).base.sw_number];
  EXPECT_EQ(per_sw[0], 5);
  EXPECT_EQ(per_sw[1], 5);
}

TEST_F(Search, TheSixthHitOfASearchWordSetsTheLimitFlag) {
  Conc([](auto& c) { c.EntriesWantedPerSW = 5; });
  // The y stands after the sixth x, so the search must go on past a word that has used up its
  // allowance.
  ASSERT_TRUE(Run({Text("t.txt", "x x x x x x y")}, u"x/y"));
  EXPECT_EQ(List().Count(), 6);  // five x and the y
  EXPECT_TRUE(List().sw_limit_reached);
}

TEST_F(Search, SamplingKeepsAboutOneHitInRange) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "cat ";
  struct Case {
    int16_t range;
    int lo, hi;
  };
  // A range of 3 should keep about 3000 / 3 = 1000 hits, and the bounds allow 150 either way.
  // Ranges 1 and 0 both keep all 3000.
  for (const Case c : {Case{3, 850, 1150}, Case{1, 3000, 3000}, Case{0, 3000, 3000}}) {
    SCOPED_TRACE(c.range);
    Conc([](auto& s) { s.CharactersToSaveOnDisk = 40; });
    SetRandomising(1);
    SetRandomRange(c.range);
    holder.reset();
    ASSERT_TRUE(Run({Text("t.txt", text)}, u"cat"));
    EXPECT_GE(List().Count(), c.lo);
    EXPECT_LE(List().Count(), c.hi);
  }
  // TearDown resets the sampling seed but not this switch, so the test turns it off itself.
  SetRandomising(0);
}

TEST_F(Search, AvoidHitsWithinWordsOfTheLastHit) {
  struct Case {
    int32_t gap;
    const char* text;
    std::vector<int32_t> kept;  // word numbers
  };
  // The distance is the difference between two word numbers, and a hit goes when it is no greater
  // than the gap. With gap 0 even neighbours, 1 apart, stay.
  const Case cases[] = {
      {0, "cat cat x cat", {1, 2, 4}},
      {3, "cat x x x cat x cat", {1, 5}},  // 4 apart kept, 2 apart dropped
      {-1, "cat cat cat", {1, 2, 3}},                       // negative: off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Conc([&](auto& s) { s.AvoidHitsWithin = c.gap; });
    // Run reuses a holder that already exists, so it is dropped here to give each case a new one.
    holder.reset();
    ASSERT_TRUE(Run({Text("t.txt", c.text)}, u"cat"));
    EXPECT_EQ(WordNumbers(), c.kept);
  }
}

TEST_F(Search, ALaterSearchWordCloseAfterAnEarlierOneIsDeleted) {
  Conc([](auto& s) { s.AvoidHitsWithin = 1; });
  // dog 1 word after cat (word 2 after 1) goes; dog 1 word before cat (word 6 before 7) stays.
  ASSERT_TRUE(Run({Text("t.txt", "cat dog x y z dog cat")}, u"cat/dog"));
  EXPECT_EQ(WordNumbers(), (std::vector<int32_t>{1, 6, 7}));
}

TEST_F(Search, ManyCloseHitsOfTwoSearchWords) {
  // Every dog stands right after a cat: all dogs go, every cat stays.
  Conc([](auto& s) {
    // Successive cats are 2 words apart, more than the gap of 1, so they do not remove one
    // another.
    s.AvoidHitsWithin = 1;
    s.CharactersToSaveOnDisk = 20;
  });
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "cat dog ";
  ASSERT_TRUE(Run({Text("t.txt", text)}, u"cat/dog"));
  // Of 40,000 hits half remain. Count() itself must have dropped, so the deleted lines are out of
  // the list and not merely marked.
  EXPECT_EQ(List().Count(), 20000);
  for (int32_t r = 0; r < List().Count(); r += 997) EXPECT_EQ(Line(r).base.sw_number, 0);
}

TEST_F(Search, ExclusionWordsInsideTheWindowDropTheLine) {
  Conc([](auto& s) {
    s.WithExclusion = 1;
    s.ContextHorizons[0] = 2;
    s.ContextHorizons[1] = 2;
  });
  // Run passes on whatever exclusion holds at that moment, null meaning no exclusion words, so the
  // list must be filled first. The window it is tested against is the one set in ContextHorizons.
  exclusion = std::make_unique<TExclusionWordItems>(0x0409);
  exclusion->AddedSearchWords(u"black");
  ASSERT_TRUE(Run({Text("t.txt", "the black cat sat. a b c d e f black x y cat z. cat w black")}, u"cat"));
  // The first cat has black one word left and the third two words right:
  // both go; the second has it three words left and stays.
  EXPECT_EQ(WordNumbers(), (std::vector<int32_t>{14}));
}

TEST_F(Search, ContextWordsAllRequiredOrAtAnExactPosition) {
  Conc([](auto& s) {
    s.WithContext = 1;
    s.ContextHorizons[0] = 5;
    s.ContextHorizons[1] = 5;
  });
  context = std::make_unique<TContextWordItems>(0x0409);
  context->AddedSearchWords(u"big/red");
  context->Options().all_required = true;
  // The cats are words 3, 11 and 19. Word 11 has big beside it but the nearest red is 7 words off,
  // and word 19 has red beside it but big 9 words off; both fall outside the horizon of 5.
  ASSERT_TRUE(Run({Text("t.txt", "big red cat. x x x x x x big cat. y y y y y y red cat")}, u"cat"));
  EXPECT_EQ(WordNumbers(), (std::vector<int32_t>{3}));

  // A negative gap counts leftwards. Cat at word 3 has big at word 1, exactly two back; cat at
  // word 14 has big at word 11, inside the horizon but three back, so it goes.
  Conc([](auto& s) { s.ContextExactGap = -2; });
  // A new list, so that all_required from the first half does not carry over.
  context = std::make_unique<TContextWordItems>(0x0409);
  context->AddedSearchWords(u"big");
  context->Options().exact_position = true;
  holder.reset();
  ASSERT_TRUE(Run({Text("t.txt", "big x cat. q q q q q q q big x y cat")}, u"cat"));
  EXPECT_EQ(WordNumbers(), (std::vector<int32_t>{3}));
}

TEST_F(Search, ALineFirstInItsSentenceGetsTheSentenceLength) {
  // Must come before Run, which makes the holder and hands it the tag handler created here.
  MarkSentenceEnds();
  ASSERT_TRUE(Run({Text("t.txt", "Cat one two. Three cat four five six. Cat")}, u"cat"));
  ASSERT_EQ(List().Count(), 3);
  // Keyed by word number, so the checks do not depend on the order of the list. The hits are words
  // 1, 5 and 9, in sentences of 3, 5 and 1 words; word 5 is the first hit of its sentence though
  // not its first word.
  std::map<int32_t, int32_t> length_by_word;
  for (int32_t r = 0; r < List().Count(); ++r) length_by_word[Line(r).base.word_num] = Line(r).base.extras.out_of[1];
  EXPECT_EQ(length_by_word[1], 3);
  EXPECT_EQ(length_by_word[5], 5);
  EXPECT_EQ(length_by_word[9], 1);  // the sentence ended with the text
}

TEST_F(Search, AnIgnoredTagTouchingTheHitIsTheLinesOnlyTagRunWhereverItFalls) {
  // The kept tag "<b>" after left contexts of many lengths (its run falls at
  // every place within a block of 8 characters, and after long plain
  // stretches); "<i>" away from the hit is dropped, as is "</b>".
  tags = std::make_unique<THitlinerTextTagHandler>(0x0409, 1252);
  tags->RefreshFromSettings(nullptr);
  for (int left : {0, 1, 5, 7, 8, 9, 15, 16, 17, 40, 63}) {
    SCOPED_TRACE(left);
    holder.reset();
    const std::string words = left == 0 ? "" : std::string(static_cast<size_t>(left), 'w') + " ";
    ASSERT_TRUE(Run({Text("t.txt", "<i> " + words + "<b>cat</b> tail")}, u"cat"));
    ASSERT_EQ(List().Count(), 1);
    const std::u16string line = LineText(0);
    const size_t at = line.find(u"<b>cat");
    ASSERT_NE(at, std::u16string::npos) << rt::Utf16ToUtf8(line);
    EXPECT_EQ(line.find(u"<i>"), std::u16string::npos);
    const auto& runs = Line(0).tag_positions_in_line.Items();
    ASSERT_EQ(runs.size(), 1u) << rt::Utf16ToUtf8(line);
    // The run must start where the tag stands in the finished line, after "<i>" has been taken
    // out, and its length of 3 is that of "<b>".
    EXPECT_EQ(runs[0].tag_position, static_cast<int16_t>(at));
    EXPECT_EQ(runs[0].used_length, 3);
    EXPECT_EQ(runs[0].tagnumber_1Based, 0);
  }
  // A text without tags gives lines without tag runs.
  holder.reset();
  ASSERT_TRUE(Run({Text("t.txt", std::string(100, 'w') + " cat " + std::string(100, 'v'))}, u"cat"));
  ASSERT_EQ(List().Count(), 1);
  EXPECT_EQ(Line(0).tag_positions_in_line.Count(), 0);
  // 100 + 5 + 100 = 205 characters; anything the line holds beyond them is not compared.
  EXPECT_EQ(LineText(0).substr(0, 205), std::u16string(100, u'w') + u" cat " + std::u16string(100, u'v'));
}

TEST_F(Search, DamagedTextsNeverCrash) {
  // A fixed seed gives the same sequence of texts on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  Conc([](auto& s) { s.CharactersToSaveOnDisk = 60; });
  for (int round = 0; round < 30; ++round) {
    std::string bytes(static_cast<size_t>(rng() % 3000 + 1), '\0');
    for (char& b : bytes) {
      const uint32_t v = rng() % 10;
      // About four bytes in ten come from eight characters that form hits, tags and breaks; the
      // rest may be any byte value, including broken multi-byte sequences.
      b = v < 4 ? "ab <>x\n\x01"[rng() % 8] : static_cast<char>(rng());
    }
    // A third of the rounds claim to be UTF-16, a third UTF-8, and the rest carry no added mark.
    // The length is random, so a UTF-16 text may end in half a unit.
    if (round % 3 == 0) bytes = "\xFF\xFE" + bytes;
    if (round % 3 == 1) bytes = "\xEF\xBB\xBF" + bytes;
    holder.reset();
    // The result is left unchecked: a damaged text may give no lines, but the lines it does give
    // must keep within the bounds below.
    Run({Text("r.txt", bytes)}, u"a/ab/x*");
    for (int32_t r = 0; r < List().Count(); ++r) {
      const THitlinerEntryRec& l = Line(r);
      EXPECT_GE(l.base.midpoint, 0);
      EXPECT_LE(l.base.midpoint, 62);
      EXPECT_LE(static_cast<int64_t>(l.base.byte_position), static_cast<int64_t>(bytes.size()));
    }
  }
}

}  // namespace
}  // namespace qs::test

namespace qs::test {
namespace {

TEST_F(Search, ReReadingAKnownLineRebuildsItFromAWindowOfItsText) {
  Conc([](auto& s) { s.CharactersToSaveOnDisk = 40; });
  std::string text;
  for (int i = 0; i < 300; ++i) text += "caf\xC3\xA9 w" + std::to_string(i) + " ";
  text += "the zebra stood still. ";
  for (int i = 0; i < 50; ++i) text += "na\xC3\xAFve ";
  NewHolder();
  holder->SetUnicode(true);
  const fs::path p = Text("t.txt", text);
  ASSERT_TRUE(Run({p}, u"zebra"));
  ASSERT_EQ(List().Count(), 1);
  // A reference into the holder's list, so the holder must stay alive and unchanged until the last
  // comparison.
  const THitlinerEntryRec& found = Line(0);
  EXPECT_EQ(found.base.byte_position, text.find("zebra"));

  // Only the position, length and search word number are filled in. The line's text and midpoint
  // are left for the reader to supply, which is what the final checks rely on.
  THitlinerEntryRec known;
  known.base.byte_position = found.base.byte_position;
  known.base.hit_characters = found.base.hit_characters;
  known.base.sw_number = found.base.sw_number;
  TChosenFileDetailsFullRec d;
  d.folder = rt::Utf8ToUtf16(p.parent_path().string());
  d.short_name = u"t.txt";
  THitlinerBufferProcessor reader(holder.get(), false, nullptr, &holder->SearchWords(), nullptr, nullptr, nullptr,
                                  nullptr, lt_vedivarance, false, false, d, nullptr);
  reader.fKnownHitlinerEntryPtr = &known;
  reader.KnownBytePosition = static_cast<int32_t>(found.base.byte_position);
  // The hit is at byte 3194, so reading starts at byte 2894. Those 300 bytes hold well over the 40
  // characters a line is set to save, even with two-byte letters among them.
  reader.StartReadingFrom = found.base.byte_position - 300;
  reader.SetReadTheWholeFile(false);
  ASSERT_TRUE(reader.SetupTheBuffer());
  ASSERT_TRUE(reader.ReadAndProcess(-1));
  // The line rebuilt from the window must equal the one found by reading the text from its start,
  // with the hit at the same place in it.
  EXPECT_EQ(holder->WordAsString(known.conc_line.get()), LineText(0));
  EXPECT_EQ(known.base.midpoint, found.base.midpoint);
}

}  // namespace
}  // namespace qs::test
