// Chunks of plain words counted from the workers' order-free figures (each
// spelling's occurrences, the ordinal of its previous occurrence in the
// chunk) against the same chunks counted token by token on one thread:
// windows that end inside a chunk and exactly at a chunk's end, byte
// divisions that change inside a chunk and between chunks, words met before
// in an earlier chunk or text, new words in the middle of a chunk, numbers
// replaced or kept, chunks with markers (on words, on numbers, alone) and
// blanked tags, and plain chunks before and after a kept tag (tags mode).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/char_kinds.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "word_tree_test_rig.h"

namespace qs::test {
namespace {

using PlainChunks = TreeRig;

constexpr int kWordsPerPlainChunk = 60;

// The chunks of text `text`: plain chunks of kWordsPerPlainChunk words each,
// and every third chunk one with a marker before "alpha" and "beta" after a
// blanked tag (and in the last text, with tags, "gamma" after a kept tag:
// tags mode from there on). Each text has a word of its own ("only1" ...)
// first met in the middle of its second chunk.
std::vector<Chunk> TextChunks(int text, bool tags) {
  static const char16_t* const kWords[] = {u"the", u"of",  u"and",   u"alpha", u"12", u"x",
                                           u"7",   u"cat", u"beta",  u"sat",   u"on", u"gamma"};
  std::vector<Chunk> chunks;
  for (int k = 0; k < 7; ++k) {
    Chunk c;
    if (k % 3 == 2) {
      c.Words(u"dog ").Marker(15).Words(u"alpha ").Words(u"be").Blanked(u"<i>").Words(u"ta ");
      if (tags && text == 3) c.Kept(u"<N>", 0);
      c.Words(u"gamma ").Words(u"alpha cat ");
      // Headings, paragraphs and sentences: markers on words, on numbers,
      // and alone (two in a row, and at the chunk's end).
      c.Marker(18).Words(u"7 head ").Marker(19).Words(u"12 x ").Marker(15).Marker(17).Words(u"on ");
      c.Marker(16).Words(u"sat ").Words(u"b").Blanked(u"<b>").Words(u"eta ").Marker(15);
      chunks.push_back(c);
      continue;
    }
    for (int r = 0; r < kWordsPerPlainChunk; ++r) {
      std::u16string w = kWords[(r * 5 + r / 7 + k * 3 + text) % 12];
      if (k == 1 && r == 31) w = u"only" + std::u16string(1, char16_t(u'0' + text));
      if (r == 17 && k == 4) w = u"n" + std::u16string(1, char16_t(u'a' + text)) + u"w";
      c.Words(w + (r % 9 == 4 ? u", " : u" "));
    }
    chunks.push_back(c);
  }
  return chunks;
}

TEST_F(PlainChunks, MatchOneThread) {
  // The chunks' encoding: UTF-16, 8-bit, or 8-bit into a tree of UTF-16
  // words (widened).
  enum Encoding { kUtf16, kEightBit, kWidened };
  auto count = [&](uint8_t treatment, Encoding encoding, const std::vector<int64_t>& divisions, bool workers) {
    const bool unicode = encoding == kUtf16;
    setenv("CORPUS_THREADS", workers ? "3" : "1", 1);
    Make(treatment, false, divisions);
    unsetenv("CORPUS_THREADS");
    EXPECT_EQ(tree->CountsInParallel(), workers);
    if (encoding != kEightBit) tree->ChangeUnicodeSettingTo(true);
    tree->SetCountingBehindTexts(workers);
    const bool tags = treatment != 0;
    return CountOutcome({TextChunks(1, tags), TextChunks(2, tags), TextChunks(3, tags)}, workers, unicode);
  };

  // Byte divisions that change between chunks and inside plain chunks (of
  // the first text and at the start of the others), by the chunks' ends.
  auto divisions_of = [](bool unicode) {
    std::vector<int64_t> ends;  // of every chunk of the run
    int64_t at = 0;
    for (int text = 1; text <= 3; ++text) {
      for (const Chunk& c : TextChunks(text, false)) ends.push_back(at += static_cast<int64_t>(c.text.size()) * (unicode ? 2 : 1));
    }
    return std::vector<int64_t>{ends[0], ends[0] + 40, ends[3], ends[6] + 30, ends[13] + 7};
  };
  for (const bool numbers : {false, true}) {
    text_settings.numbers_included = numbers ? 1 : 0;
    // Windows that end inside chunks, exactly at the end of a plain chunk
    // (a new window at the next chunk's start), and once a text.
    for (const int basis : {7, kWordsPerPlainChunk, 1000}) {
      wl.value0 = basis;
      for (const Encoding encoding : {kUtf16, kEightBit, kWidened}) {
        const bool unicode = encoding == kUtf16;
        for (const bool with_divisions : {false, true}) {
          for (const uint8_t treatment : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(testing::Message() << "treatment " << int(treatment) << ", numbers " << numbers
                                            << ", basis " << basis << ", encoding " << int(encoding) << ", divisions " << with_divisions);
            const std::vector<int64_t> divisions = with_divisions ? divisions_of(unicode) : std::vector<int64_t>{};
            const ChunkOutcome one = count(treatment, encoding, divisions, false);
            EXPECT_EQ(tree->PlainChunksCounted(), 0);
            const ChunkOutcome several = count(treatment, encoding, divisions, true);
            // The chunks are counted from their figures, markers and
            // blanked tags too, but for the one with a kept tag and those
            // after it (tags mode).
            EXPECT_EQ(tree->PlainChunksCounted(), treatment == 0 ? 21 : 16);
            ASSERT_EQ(one.texts.size(), 3u);
            ExpectSameOutcome(one, several);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qs::test
