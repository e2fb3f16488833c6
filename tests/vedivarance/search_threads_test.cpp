// The search with threads to spare (the reader's allowed-character passes
// split over them, the chunk's tag and marker places found once) must make
// the very lines and records of the search on one thread, over texts of
// several chunks: numbers, allowed characters, tags and UTF-8 characters
// of two to four bytes on either side of the chunk ends.
#include <cstring>
#include <string>
#include <vector>

#include "results/BufferProcessor.h"
#include "tests/support/scoped_env.h"
#include "tests/vedivarance/search_rig.h"

namespace qs::test {
namespace {

using SearchThreads = VedivaranceRig;

// About `bytes` of text: sentences with the search word, numbers, hyphens,
// apostrophes, tags and multi-byte characters; every so often a run with no
// white space at all, so that a chunk may end inside it.
std::string MixedText(size_t bytes) {
  const char* pieces[] = {
      "The cat sat on the mat. ",
      "In 1,234.5 cases the well-known rule held; ",
      "\xC3\xA9t\xC3\xA9 the caf\xC3\xA9 \xE2\x80\x9Cthe\xE2\x80\x9D open. ",
      "<b>the</b> tagged <i>word</i> the<p>\n",
      "\xE4\xB8\xAD\xE6\x96\x87 the \xF0\x9F\x98\x80 emoji the end.\n\n",
      "don't the 3-2 score, the  the\t\tthe\r\n",
  };
  std::string out;
  size_t k = 0;
  while (out.size() < bytes) {
    out += pieces[k % std::size(pieces)];
    if (++k % 199 == 0) {
      // Some 12,000 bytes without a code of 32 or less: the chunk's end
      // is then cut on a UTF-8 boundary alone.
      for (int i = 0; i < 2000; ++i) out += "\xC3\xA9" "\xE2\x80\x9C" "\xF0\x9F\x98\x80" "-";
      out += " the ";
    }
  }
  out += "last the";  // the text ends mid-chunk, on the word
  return out;
}

TEST_F(SearchThreads, LinesAreTheSameOnOneThreadAndOnSeveral) {
  const std::string bytes = MixedText(size_t{9} << 19);
  const fs::path one = Text("mixed.txt", bytes);
  const fs::path two = Text("plain.txt", std::string(3 * kChunkBytes / 2, 'x') + " the " + std::string(100, '1') + " the");
  std::vector<std::vector<std::string>> runs;
  for (const char* threads : {"1", "4"}) {
    ScopedEnv env;
    env.Set("CORPUS_THREADS", threads);
    holder.reset();
    ASSERT_TRUE(Run({one, two}, u"the"));
    runs.push_back(LineBytes());
  }
  ASSERT_GT(runs[0].size(), 5000u);
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); ++i) ASSERT_EQ(runs[0][i], runs[1][i]) << "line " << i;

  // Each line's byte position points at its hit in the file's bytes, after
  // any number of multi-byte characters.
  int32_t checked = 0;
  const int32_t first_text = Line(0).base.filename_num_original;  // the lines come text by text
  for (int32_t r = 0; r < List().Count(); ++r) {
    const THitlinerEntryRec& rec = Line(r);
    if (rec.base.filename_num_original != first_text) continue;
    const size_t at = rec.base.byte_position;
    ASSERT_LE(at + 3, bytes.size());
    const std::string hit = bytes.substr(at, 3);
    ASSERT_TRUE(hit == "the" || hit == "The") << "row " << r << " at byte " << at << ": " << hit;
    ++checked;
  }
  EXPECT_GT(checked, 5000);
}

}  // namespace
}  // namespace qs::test
