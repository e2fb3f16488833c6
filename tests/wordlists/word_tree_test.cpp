// The word tree: counting, the cutting rules (numbers, long and short words,
// stop list, tags), unit statistics, type/token windows, chunk boundaries,
// encodings, the walk into rows with its limits and dispersion.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "reader/TagHandler.h"
#include "lemmatix.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "word_tree_test_rig.h"
#include "platform/char_kinds.h"
#include "wordlists/WordlistBufferProcessor.h"

namespace qs::test {
namespace {

using WordTree = TreeRig;

TEST_F(WordTree, CountsCaseInsensitively) {
  Make();
  Feed(u"The cat saw the CAT.");
  EXPECT_EQ(running, 5);
  EXPECT_EQ(tree->TypeCount(), 3);
  EXPECT_EQ(tree->fOverall_Stats.types, 3);  // seeds left out
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"CAT", 2, 1, u""}, {u"SAW", 1, 1, u""}, {u"THE", 2, 1, u""}}));
}

TEST_F(WordTree, WalkFollowsCollationAndSkipsSeedsWhateverTheLimits) {
  wl.option21 = 0;  // min frequency 0
  wl.value2 = 0;    // min texts 0
  Make();
  Feed(u"cherry Banana apple banana", /*upper=*/false);
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"apple", 1, 1, u""},
                                      {u"banana", 1, 1, u""},
                                      {u"Banana", 1, 1, u""},
                                      {u"cherry", 1, 1, u""}}));
}

TEST_F(WordTree, TreeOrderMatchesLocaleComparison) {
  Make();
  std::mt19937 rng(7);
  const std::u16string alphabet = u"aAbBe\u00e9\u00e8zZ\u00df\u0130i\u00c6";
  std::vector<std::u16string> words;
  for (int i = 0; i < 300; ++i) {
    std::u16string w(1 + rng() % 5, u'a');
    for (auto& ch : w) ch = alphabet[rng() % alphabet.size()];
    words.push_back(w);
    Feed(Chunk().Words(w).Words(u" "), false);
  }
  std::sort(words.begin(), words.end(),
            [](const std::u16string& a, const std::u16string& b) { return rt::CompareWithLocale(0x0409, a, b) < 0; });
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::vector<std::u16string> walked;
  for (const Row& r : Walk()) walked.push_back(r.word);
  EXPECT_EQ(walked, words);
}

TEST_F(WordTree, NumbersBecomeHashUnlessIncluded) {
  text_settings.numbers_included = 0;
  Make();
  Feed(u"abc1 1st word");
  EXPECT_EQ(tree->Clearables.numbers_removed_count, 2);
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"#", 2, 1, u""}, {u"WORD", 1, 1, u""}}));

  text_settings.numbers_included = 1;
  Make();
  Feed(u"abc1 1st word");
  EXPECT_EQ(tree->Clearables.numbers_removed_count, 0);
  EXPECT_EQ(Walk().size(), 3u);
}

TEST_F(WordTree, ReplacedNumbersAreOneType) {
  // One-character numbers too: the "#" is looked up as "#", not as the
  // digit it replaced; in both encodings. With a longest word of one
  // character a longer number becomes "+", not "#" (so "#" and "+" are two
  // types); numbers end the chunk too.
  struct Case {
    std::u16string text;
    std::vector<Row> rows;
    uint8_t max_len = 49;
  };
  const std::vector<Case> cases = {
      {u"1 2 1 22", {{u"#", 4, 1, u""}}},
      {u"one 1 two 2 three 3 4 5 6 7 8 9 1 1 1 22 33 44 one",
       {{u"#", 15, 1, u""}, {u"ONE", 2, 1, u""}, {u"THREE", 1, 1, u""}, {u"TWO", 1, 1, u""}}},
      {u"7 22 cat 7 333", {{u"#", 2, 1, u""}, {u"+", 3, 1, u""}}, 1},
  };
  text_settings.numbers_included = 0;
  for (const Case& c : cases) {
    wl.option23 = c.max_len;
    for (bool eight_bit : {false, true}) {
      Make();
      if (eight_bit) {
        FeedA(rt::Utf16ToCodePage(1252, c.text));
      } else {
        Feed(c.text);
      }
      EXPECT_EQ(tree->TypeCount(), static_cast<int32_t>(c.rows.size()));
      EXPECT_EQ(Walk(), c.rows) << rt::Utf16ToCodePage(1252, c.text) << (eight_bit ? " 8-bit" : " UTF-16");
    }
  }
}

TEST_F(WordTree, ManyOneDigitNumbersAreCountedAsOneType) {
  text_settings.numbers_included = 0;
  Make();
  std::string text;
  for (int i = 0; i < 200000; ++i) {
    text += static_cast<char>('0' + i % 10);
    text += ' ';
  }
  FeedA(text);
  EXPECT_EQ(tree->TypeCount(), 1);
  EXPECT_EQ(tree->Clearables.numbers_removed_count, 200000);
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"#", 200000, 1, u""}}));
}

TEST_F(WordTree, LongWordsAreCutWithPlusUnlessExact) {
  const std::u16string sixty(60, u'A');
  Make();
  Feed(sixty + u" AB");
  EXPECT_EQ(tree->ftemp_stats.word_lengths[2], 1);
  int counted = 0;
  for (int32_t n : tree->ftemp_stats.word_lengths) counted += n;
  EXPECT_EQ(counted, 1);  // length 60 is in no class
  EXPECT_EQ(Walk()[0].word, std::u16string(48, u'A') + u"+");

  SetExactWordLength(1);
  Make();
  Feed(sixty);
  EXPECT_EQ(Walk()[0].word, sixty);
}

TEST_F(WordTree, ShortWordsCountInTheWindowButNotAsRunningWords) {
  wl.option22 = 2;  // min word length
  Make();
  Feed(u"a bb cc");
  EXPECT_EQ(running, 2);
  EXPECT_EQ(tree->Clearables.token_counter, 3);
  EXPECT_EQ(tree->Clearables.wd_contagems[0], 2);
  EXPECT_EQ(Walk().size(), 2u);
}

TEST_F(WordTree, ContinuousStopListKeepsRunningWordsOnly) {
  char dir[] = "/tmp/wordtree_stopXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/stop.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("the\n", f);
  std::fclose(f);
  rt::SetCurrentTool(0);
  ASSERT_NE(LoadedOne(0, rt::Utf8ToUtf16(path).c_str(), 2, nullptr, nullptr, nullptr, nullptr, 0x0409, 0, 0), 0);
  SetStopListSettings(0, 0x0100);  // second byte: continuous processing
  Make(0, /*using_stoplist=*/true);
  EXPECT_TRUE(tree->fcontinuous_stoplist_processing);
  Feed(u"the cat");
  EXPECT_EQ(running, 2);
  EXPECT_EQ(tree->Clearables.token_counter, 1);
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"CAT", 1, 1, u""}}));
  ClearOne(0, 2);
  std::remove(path.c_str());
  rmdir(dir);
}

TEST_F(WordTree, WindowClosesAfterItsClosingToken) {
  wl.value0 = 4;
  Make();
  Feed(u"A A A A A A A A");
  EXPECT_EQ(tree->ftemp_stats.sttr.count, 2);
  EXPECT_FLOAT_EQ(tree->ftemp_stats.sttr.mean, 1.0f);
  EXPECT_FLOAT_EQ(tree->ftemp_stats.sttr.sd, 0.0f);
  EXPECT_EQ(tree->fOverall_Stats.sttr.count, 2);

  Make();
  Feed(u"A B A C D D E F G");  // windows {A,B,A,C}=3 types, {D,D,E,F}=3
  EXPECT_EQ(tree->ftemp_stats.sttr.count, 2);
  EXPECT_FLOAT_EQ(tree->ftemp_stats.sttr.mean, 3.0f);
}

TEST_F(WordTree, SentenceLengths) {
  Make();
  tree->SetArrayOfTagsFound({0, 2, 0, 0, 0, 0, 0, 0});
  Feed(Chunk().Words(u"One two three").Marker(15, u".").Words(u" Four five").Marker(15, u".").Words(u" "));
  const TText_stats_rec& s = UnitStats(tree->ftemp_stats, kUnitSentence);
  EXPECT_EQ(s.count, 2);
  EXPECT_FLOAT_EQ(s.mean, 2.5f);
  EXPECT_FLOAT_EQ(s.sd, 0.5f);
  TOne_text_stats_data finished = tree->ftemp_stats;
  FinishStandardDeviations(finished);
  EXPECT_NEAR(finished.sentences.sd, 0.7071, 1e-4);
  EXPECT_EQ(UnitStats(tree->fOverall_Stats, kUnitSentence).count, 2);
}

TEST_F(WordTree, DroppedWordBeforeSentenceEndCountsInThatSentence) {
  wl.option22 = 2;
  Make();
  tree->SetArrayOfTagsFound({0, 2, 0, 0, 0, 0, 0, 0});
  Feed(Chunk().Words(u"aa bb c").Marker(15, u".").Words(u" dd ee").Marker(15, u".").Words(u" "));
  const TText_stats_rec& s = UnitStats(tree->ftemp_stats, kUnitSentence);
  EXPECT_EQ(s.count, 2);
  EXPECT_FLOAT_EQ(s.mean, 2.0f);  // 3 words, then 1 (two words, one fewer)
}

TEST_F(WordTree, ShortNumberLeavesItsSentenceOnce) {
  // "5" is both a replaced number and shorter than the minimum: the
  // sentence loses it once (aa, bb count; then dd, ee).
  text_settings.numbers_included = 0;
  wl.option22 = 2;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    setenv("CORPUS_THREADS", threads, 1);
    Make();
    unsetenv("CORPUS_THREADS");
    tree->SetArrayOfTagsFound({0, 2, 0, 0, 0, 0, 0, 0});
    Feed(Chunk().Words(u"aa 5 bb").Marker(15, u".").Words(u" dd ee").Marker(15, u".").Words(u" "));
    tree->CountQueuedChunks();
    const TText_stats_rec& s = UnitStats(tree->ftemp_stats, kUnitSentence);
    EXPECT_EQ(s.count, 2);
    EXPECT_FLOAT_EQ(s.mean, 2.0f);
    EXPECT_EQ(running, 4);
  }
}

TEST_F(WordTree, UnitMarkers) {
  struct Case {
    const char* name;
    TTagsFoundArray found;
    Chunk chunk;
    int kind;
    int32_t n;
    float mean;
  };
  const Case cases[] = {
      {"sentences inside a heading measure nothing",
       {0, 1, 0, 0, 1, 1, 0, 0},
       Chunk().Marker(18).Words(u"Title words").Marker(15).Marker(19).Words(u" a b c").Marker(15),
       kUnitSentence, 1, 3.0f},
      {"paragraph starts measure when there are no ends",
       {0, 0, 1, 0, 0, 0, 0, 0},
       Chunk().Marker(16).Words(u"a b c ").Marker(16).Words(u"d e ").Marker(16),
       kUnitParagraph, 2, 2.5f},
      {"paragraph starts measure nothing when ends exist",
       {0, 0, 1, 1, 0, 0, 0, 0},
       Chunk().Marker(16).Words(u"a b c").Marker(17).Words(u" x ").Marker(16).Words(u"d e").Marker(17),
       kUnitParagraph, 2, 2.5f},
      {"headings", {0, 0, 0, 0, 1, 1, 0, 0},
       Chunk().Marker(18).Words(u"a b").Marker(19).Words(u" text text ").Marker(18).Words(u"c").Marker(19),
       kUnitHeading, 2, 1.5f},
      {"sections", {0, 0, 0, 0, 0, 0, 1, 1},
       Chunk().Marker(20).Words(u"a b c d").Marker(21).Marker(20).Words(u"e f").Marker(21),
       kUnitSection, 2, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    tree->SetArrayOfTagsFound(c.found);
    Feed(c.chunk);
    EXPECT_EQ(UnitStats(tree->ftemp_stats, c.kind).count, c.n);
    EXPECT_FLOAT_EQ(UnitStats(tree->ftemp_stats, c.kind).mean, c.mean);
  }
}

TEST_F(WordTree, OpenUnitsCloseAtTheEndOfText) {
  Make();
  tree->SetArrayOfTagsFound({0, 1, 0, 0, 0, 0, 0, 0});
  Feed(Chunk().Words(u"a b").Marker(15).Words(u" c d e "));
  tree->CloseOpenUnits();
  EXPECT_EQ(UnitStats(tree->ftemp_stats, kUnitSentence).count, 2);
  EXPECT_FLOAT_EQ(UnitStats(tree->ftemp_stats, kUnitSentence).mean, 2.5f);
  EXPECT_EQ(UnitStats(tree->ftemp_stats, kUnitParagraph).count, 1);  // the whole text
}

TEST_F(WordTree, WordsAtChunkEndsAreWholeAndUnitsRunOn) {
  Make();
  tree->SetArrayOfTagsFound({0, 1, 0, 0, 0, 0, 0, 0});
  // Three chunks, each ending on the last letter of a word (the reader's
  // terminator follows), one sentence across all of them.
  Feed(Chunk().Words(u"one two"));
  Feed(Chunk().Words(u"\nthree four"));
  Feed(Chunk().Words(u"\nfive").Marker(15, u"."));
  EXPECT_EQ(running, 5);
  EXPECT_EQ(UnitStats(tree->ftemp_stats, kUnitSentence).count, 1);
  EXPECT_FLOAT_EQ(UnitStats(tree->ftemp_stats, kUnitSentence).mean, 5.0f);
  EXPECT_EQ(Walk().size(), 5u);
}

TEST_F(WordTree, EightBitThenUnicodeTextsShareTypes) {
  Make();
  FeedA("caf\xE9 bar");
  EXPECT_FALSE(tree->TreeInUnicode());
  tree->StartText(2);
  Feed(u"caf\u00e9");  // the reader reports UTF-16 first
  EXPECT_TRUE(tree->TreeInUnicode());
  // The seeds were converted too: still first in their order and never rows.
  const Wordlist_tree_rec* seed = tree->Types().Types().front();
  ASSERT_TRUE(seed->seed);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(seed->w)), u"M_8z");
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"BAR", 1, 1, u""}, {u"CAF\u00c9", 2, 2, u""}}));
}

TEST_F(WordTree, EightBitChunkIntoUnicodeTreeIsWidened) {
  Make();
  Feed(u"caf\u00e9");
  FeedA("caf\xE9");
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"CAF\u00c9", 2, 1, u""}}));
}

TEST_F(WordTree, BlankedTagPartsTheWords) {
  Make();
  Feed(Chunk().Words(u"ab").Blanked(u"<x>").Words(u"cd ef"));
  EXPECT_EQ(tree->ftemp_stats.word_lengths[2], 3);
  EXPECT_EQ(tree->ftemp_stats.word_lengths[4], 0);
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"AB", 1, 1, u""}, {u"CD", 1, 1, u""}, {u"EF", 1, 1, u""}}));
}

TEST_F(WordTree, TextsLimitsAndStop) {
  wl.value2 = 2;  // min texts
  Make();
  Feed(u"alpha beta beta");
  tree->StartText(2);
  Feed(u"beta gamma");
  EXPECT_EQ(tree->Clearables.this_files_entries, 2);
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"BETA", 3, 2, u""}}));

  Make();
  rt::SetStopState(2);
  Feed(u"alpha beta");
  rt::SetStopState(0);
  EXPECT_EQ(running, 0);
}

TEST_F(WordTree, DispersionDivisionsBeyondAByte) {
  std::vector<int64_t> divisions;
  for (int k = 1; k <= 300; ++k) divisions.push_back(k * 10);
  Make(0, false, divisions);
  tree->file_bytes_done = 2560;  // division 256 (a byte would overflow)
  Feed(Chunk().Words(u"aa"));
  const auto& types = tree->Types().Types();
  const Wordlist_tree_rec* aa = types.back();
  tree->FlushDivisionCounts();
  EXPECT_EQ(aa->division_freqs[256], 1);
  EXPECT_EQ(tree->Clearables.division_num, 256);
  tree->file_bytes_done = 2990;
  Feed(Chunk().Words(u"aa aa"));
  tree->FlushDivisionCounts();
  EXPECT_EQ(aa->division_freqs[299], 2);
  tree->file_bytes_done = 3000;  // beyond the last division: counted, in no division
  Feed(Chunk().Words(u"aa"));
  EXPECT_EQ(aa->f, 4);
  EXPECT_EQ(tree->Clearables.division_num, -1);
  const std::vector<Row> rows = Walk();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_GT(list->WordRow(0)->data.dispersion, 0.0f);
}

// Tokens <N>dog <V>dog cat <N>dog, with <N> kept tag 0 and <V> kept tag 1.
Chunk TaggedText() {
  return Chunk().Kept(u"<N>", 0).Words(u"dog ").Kept(u"<V>", 1).Words(u"dog cat ").Kept(u"<N>", 0).Words(u"dog ");
}

TEST_F(WordTree, TagTreatments) {
  struct Case {
    uint8_t treatment;
    std::vector<Row> rows;
    int32_t running;
  };
  const Case cases[] = {
      {0, {{u"CAT", 1, 1, u""}, {u"DOG", 3, 1, u""}}, 4},
      {1, {{u"CAT", 1, 1, u""}, {u"DOG", 2, 1, u"<N>"}, {u"DOG", 1, 1, u"<V>"}}, 4},
      {2, {{u"", 1, 1, u""}, {u"<N>", 2, 1, u""}, {u"<V>", 1, 1, u""}}, 4},
      {3, {{u"DOG", 2, 1, u"<N>"}, {u"DOG", 1, 1, u"<V>"}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.treatment));
    Make(c.treatment);
    Feed(TaggedText());
    EXPECT_TRUE(tree->ATextHasTags);
    EXPECT_TRUE(tree->has_affixes);
    EXPECT_EQ(running, c.running);
    EXPECT_EQ(Walk(), c.rows);
  }
}

// What a tree counted: its rows and every statistic.
struct Counted {
  std::vector<Row> rows;
  int32_t running = 0;
  std::string overall, text, clearables;
  std::vector<std::vector<int32_t>> divisions;  // each type's, in creation order
  bool operator==(const Counted& o) const = default;
};

TEST_F(WordTree, ChunksCutOnWorkersAreCountedAsOnOneThread) {
  // Chunks with kept and blanked tags, text markers, numbers, long words
  // and 8-bit chunks widened for the UTF-16 tree, under every tag
  // treatment, with numbers replaced and included, with and without a
  // minimum word length of 2; counted over byte divisions of 64 KiB. The
  // words recur from chunk to chunk, so that the workers hand over types
  // resolved in earlier chunks: once with tags and UTF-16 from the start,
  // once with the tree switching to UTF-16 after ten 8-bit chunks and to
  // tags mode at chunk 30 (the types known before a switch must not be
  // used after it).
  struct Scenario {
    const char* name;
    bool unicode_first;  // the tree holds UTF-16 words from the start
    size_t eight_bit_before;  // chunks before this one are 8-bit (and the middle one)
    size_t tags_from;  // the first chunk with kept tags
  };
  const Scenario scenarios[] = {{"tags and UTF-16 from the start", true, 0, 0},
                                {"UTF-16 at chunk 10, tags at chunk 30", false, 10, 30}};
  const std::u16string long_word(60, u'l');
  std::string eight_bit;
  for (int r = 0; r < 200; ++r) eight_bit += r % 3 == 0 ? "caf\xE9 the 9 Dog\xE9 " : "the w" + std::string(1, char('a' + r % 26)) + " ";
  std::vector<int64_t> divisions;
  for (int64_t k = 1; k <= 64; ++k) divisions.push_back(k << 16);
  auto count = [&](const Scenario& sc, uint8_t treatment, bool workers) {
    std::vector<Chunk> chunks;
    for (size_t k = 0; k < 40; ++k) {
      Chunk c;
      for (int r = 0; r < 50; ++r) {
        c.Words(u"the cat 7 v1.2 ");
        if (k >= sc.tags_from) c.Kept(u"<N>", 0);
        c.Words(u"dog ").Words(u"ab").Blanked(u"<i>").Words(u"cd ");
        c.Words(u"w" + std::u16string(1, char16_t(u'a' + (k * 50 + r) % 26)) + u" 22 ").Marker(15).Words(u"one ");
        if (r % 7 == 0) {
          if (k >= sc.tags_from) c.Kept(u"<V>", 1);
          c.Words(u"dog ").Words(long_word + u" ").Marker(17, u"  ");
        }
      }
      chunks.push_back(c);
    }
    setenv("CORPUS_THREADS", workers ? "4" : "1", 1);
    Make(treatment, false, divisions);
    unsetenv("CORPUS_THREADS");
    EXPECT_EQ(tree->CountsInParallel(), workers);
    if (sc.unicode_first) tree->ChangeUnicodeSettingTo(true);
    int32_t at = 0;
    for (size_t k = 0; k <= chunks.size(); ++k) {
      const bool wide = k != chunks.size() / 2 && k >= sc.eight_bit_before;
      // The reader tells the tree of UTF-16 text before its first chunk.
      if (wide && k == sc.eight_bit_before && !sc.unicode_first) tree->ChangeUnicodeSettingTo(true);
      std::vector<char16_t> w;
      std::string a;
      std::vector<uint16_t> kinds;
      int32_t n = 0;
      if (wide) {
        const Chunk& c = chunks[std::min(k, chunks.size() - 1)];
        w.assign(c.text.begin(), c.text.end());
        n = static_cast<int32_t>(w.size());
        w.resize(w.size() + 2, 0);
        kinds = c.kinds;
      } else {
        a = eight_bit;
        n = static_cast<int32_t>(a.size());
        kinds.resize(a.size());
        rt::GetCharKindsA(a.data(), a.size(), 1252, kinds.data());
        a.append(2, '\0');
      }
      kinds.resize(kinds.size() + 2, 0);
      void* text = wide ? static_cast<void*>(w.data()) : static_cast<void*>(a.data());
      if (workers) {
        EXPECT_TRUE(tree->QueueChunk(text, kinds.data(), n, at, wide, true, 0x0409, 1252, TTagsFoundArray{}));
      } else {
        if (wide) {
          rt::UpperCaseInPlace(0x0409, w.data(), static_cast<size_t>(n));
        } else {
          rt::UpperCaseAnsiInPlace(0x0409, 1252, a.data(), static_cast<size_t>(n));
        }
        const int32_t before = tree->RunningWords();
        tree->SetArrayOfTagsFound(TTagsFoundArray{});
        EXPECT_TRUE(tree->Processed_Buffer(text, kinds.data(), n, at, wide));
        tree->AddChunkRunningWords(before);
      }
      at += n * (wide ? 2 : 1);
    }
    EXPECT_TRUE(tree->CountQueuedChunks());
    tree->CloseOpenUnits();
    Counted out;
    auto bytes = [](const auto& v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    out.overall = bytes(static_cast<const TOne_text_stats_data&>(tree->fOverall_Stats));
    out.text = bytes(static_cast<const TOne_text_stats_data&>(tree->ftemp_stats));
    out.clearables = bytes(tree->Clearables);
    out.running = running;
    out.rows = Walk();
    out.divisions = DivisionCounts();
    return out;
  };
  for (const Scenario& sc : scenarios) {
    for (const bool numbers : {false, true}) {
      text_settings.numbers_included = numbers ? 1 : 0;
      wl.option22 = numbers ? 2 : 1;  // min word length
      for (uint8_t treatment = 0; treatment <= 3; ++treatment) {
        SCOPED_TRACE(testing::Message() << sc.name << ", treatment " << int(treatment) << " numbers " << numbers);
        const Counted one = count(sc, treatment, false);
        const Counted several = count(sc, treatment, true);
        EXPECT_GT(one.running, 10000);
        EXPECT_EQ(one.rows, several.rows);
        EXPECT_EQ(one.running, several.running);
        EXPECT_TRUE(one.overall == several.overall);
        EXPECT_TRUE(one.text == several.text);
        EXPECT_TRUE(one.clearables == several.clearables);
        EXPECT_GT(one.divisions.size(), 20u);  // the 19 seeds and the types
        EXPECT_TRUE(one.divisions == several.divisions);
      }
    }
  }
}

TEST_F(WordTree, TagFileTagsGiveDisplayTextAndCategory) {
  TTextTagHandler handler(0x0409, 1252, settings::TIgnore_tag_type{});
  UseNounVerbTags(handler);
  ASSERT_EQ(handler.ArrayOfTagfileTags().size(), 2u);
  Make(1);
  Feed(TaggedText());
  const std::vector<Row> rows = Walk();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (Row{u"DOG", 2, 1, u"<N>"}));
  const TQSEntryPrivate* cat = list->WordRow(1)->Private();
  ASSERT_NE(cat, nullptr);
  EXPECT_EQ(cat->category, u"<N>");
  EXPECT_EQ(cat->tag_number, 1);
  EXPECT_EQ(list->WordRow(0)->Private(), nullptr);  // CAT has no tag
  tree.reset();
  tag_handler = nullptr;
}

TEST_F(WordTree, ClearAndReseedForAnotherBatchStep) {
  Make();
  Feed(u"one two");
  tree->Clear();
  tree->Seed_Tree();
  EXPECT_EQ(tree->TypeCount(), 0);
  EXPECT_EQ(tree->counter, kSeedKeyCount);
  Feed(u"three");
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"THREE", 1, 1, u""}}));
}

TEST_F(WordTree, ClearOnWorkersForgetsTheTypesTheyKnew) {
  // The workers hand over types resolved in earlier chunks: a Clear frees
  // those, so the chunks queued after it must be resolved anew.
  setenv("CORPUS_THREADS", "4", 1);
  Make();
  unsetenv("CORPUS_THREADS");
  ASSERT_TRUE(tree->CountsInParallel());
  tree->ChangeUnicodeSettingTo(true);
  auto queue = [&](std::u16string_view words, int times) {
    for (int k = 0; k < times; ++k) {
      const Chunk c = Chunk().Words(words);
      std::vector<char16_t> buf(c.text.begin(), c.text.end());
      buf.resize(buf.size() + 2, 0);
      std::vector<uint16_t> kinds = c.kinds;
      kinds.resize(kinds.size() + 2, 0);
      EXPECT_TRUE(tree->QueueChunk(buf.data(), kinds.data(), static_cast<int32_t>(c.text.size()), 0, true, true,
                                   0x0409, 1252, TTagsFoundArray{}));
    }
    EXPECT_TRUE(tree->CountQueuedChunks());
  };
  queue(u"one two one ", 12);
  EXPECT_EQ(tree->TypeCount(), 2);
  tree->Clear();
  tree->Seed_Tree();
  queue(u"one three ", 12);
  EXPECT_EQ(tree->TypeCount(), 2);
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"ONE", 12, 1, u""}, {u"THREE", 12, 1, u""}}));
}

// The reader drives the tree: an 8-bit text of several chunks (each chunk
// ends on the last letter of a line, before its line break), then a UTF-16
// text; no word is lost at a chunk boundary and both spellings of "cafe"
// with an acute accent are one type.
TEST_F(WordTree, ReadsTextsThroughTheReader) {
  char dir[] = "/tmp/wordtree_readXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string first = std::string(dir) + "/first.txt";
  const std::string second = std::string(dir) + "/second.txt";
  const int lines = 300000;
  {
    std::string a;
    for (int i = 0; i < lines; ++i) a += (i % 3 == 0) ? "caf\xE9 alpha beta\n" : "caf\xE9  alpha  beta\n";
    FILE* f = std::fopen(first.c_str(), "wb");
    std::fwrite(a.data(), 1, a.size(), f);
    std::fclose(f);
    const std::u16string w = u"\uFEFFcaf\u00e9\r\n";
    f = std::fopen(second.c_str(), "wb");
    std::fwrite(w.data(), 2, w.size(), f);
    std::fclose(f);
  }
  Make();
  int64_t done = 0;
  int32_t text = 0;
  for (const std::string& path : {first, second}) {
    TChosenFileDetailsFullRec d;
    d.folder = rt::Utf8ToUtf16(dir);
    d.short_name = rt::Utf8ToUtf16(path.substr(path.rfind('/') + 1));
    tree->StartText(++text);
    TWordlistBufferProcessor reader(holder.get(), text == 1, false, 0, d, tree.get(), nullptr,
                                    [this](bool u) { tree->ChangeUnicodeSettingTo(u); }, done);
    ASSERT_TRUE(reader.SetupTheBuffer());
    ASSERT_TRUE(reader.ReadAndProcess(text));
    done += reader.FileHandledInfo.FileSize;
    if (text == 1) {
      EXPECT_GT(reader.ChunksToDo(), 1);
      EXPECT_EQ(tree->ftemp_stats.tokens, 3 * lines);
    }
  }
  EXPECT_EQ(running, 3 * lines + 1);
  EXPECT_EQ(tree->fOverall_Stats.tokens, 3 * lines + 1);
  EXPECT_EQ(tree->fOverall_Stats.text_size, static_cast<uint32_t>(done));
  EXPECT_EQ(Walk(), (std::vector<Row>{{u"ALPHA", lines, 1, u""}, {u"BETA", lines, 1, u""},
                                      {u"CAF\u00c9", lines + 1, 2, u""}}));
  std::remove(first.c_str());
  std::remove(second.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace qs::test
