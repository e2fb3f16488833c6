// Chunks counted behind worker threads against the same chunks counted on
// one thread, where the counting thread holds back the occurrences of a
// type met again in a chunk: windows and byte divisions that end inside a
// chunk, types met first by a token with a marker or a tag and then by a
// plain one (and the reverse), texts that end between chunks, numbers
// replaced or kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/char_kinds.h"
#include "platform/locale.h"
#include "word_tree_test_rig.h"

namespace qs::test {
namespace {

using ChunkReplay = TreeRig;

// The chunks of one text: a small vocabulary, so that most tokens are a type
// met before in the chunk. "ALPHA" is met first with a marker and then
// plainly, "BETA" the reverse; "GAMMA" also comes after a kept tag, and
// "DELTA" after a blanked one.
std::vector<Chunk> TextChunks(int text) {
  static const char16_t* const kWords[] = {u"the ", u"of ", u"and ", u"cat ", u"12 ", u"x ", u"7 ", u"v2.0 ", u"sat "};
  std::vector<Chunk> chunks;
  for (int k = 0; k < 4; ++k) {
    Chunk c;
    c.Words(u"alpha").Marker(15).Words(u"beta ");
    for (int r = 0; r < 120; ++r) {
      c.Words(kWords[(r * 7 + k + text) % 9]);
      if (r % 17 == 3) c.Words(u"alpha ").Words(u"beta").Marker(17, u"  ");
      if (r % 23 == 5) c.Kept(u"<N>", 0).Words(u"gamma ");
      if (r % 13 == 2) c.Words(u"gamma delta ").Words(u"de").Blanked(u"<i>").Words(u"lta ");
      if (r % 29 == 11) c.Words(u"w" + std::u16string(1, char16_t(u'a' + (r + k * 3 + text) % 26)) + u" ");
      if (r % 31 == 7) c.Marker(14).Words(u"delta ");
    }
    chunks.push_back(c);
  }
  return chunks;
}

TEST_F(ChunkReplay, HeldBackCountsMatchOneThread) {
  // Divisions of 97 bytes and windows of 7 tokens end inside every chunk.
  std::vector<int64_t> divisions;
  for (int64_t k = 1; k <= 400; ++k) divisions.push_back(k * 97);
  wl.value0 = 7;
  auto count = [&](uint8_t treatment, bool workers) {
    setenv("CORPUS_THREADS", workers ? "3" : "1", 1);
    Make(treatment, false, divisions);
    unsetenv("CORPUS_THREADS");
    EXPECT_EQ(tree->CountsInParallel(), workers);
    tree->ChangeUnicodeSettingTo(true);
    tree->SetCountingBehindTexts(workers);
    return CountOutcome({TextChunks(1), TextChunks(2), TextChunks(3)}, workers, true);
  };
  for (const bool numbers : {false, true}) {
    text_settings.numbers_included = numbers ? 1 : 0;
    for (const int min_len : {1, 2}) {
      wl.option22 = min_len;
      for (uint8_t treatment = 0; treatment <= 3; ++treatment) {
        SCOPED_TRACE(testing::Message() << "treatment " << int(treatment) << ", numbers " << numbers << ", min "
                                        << min_len);
        const ChunkOutcome one = count(treatment, false);
        const ChunkOutcome several = count(treatment, true);
        ASSERT_EQ(one.texts.size(), 3u);
        EXPECT_GT(one.running, 1000);
        ExpectSameOutcome(one, several);
      }
    }
  }
}

}  // namespace
}  // namespace qs::test
