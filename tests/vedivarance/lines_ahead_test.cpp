// With threads to spare, the lines of a chunk's hits are built ahead in
// batches on helper threads and then taken in turn. Whatever the settings
// (collocate spans beyond the eleven inline positions, short lines, a limit
// on the lines wanted that ends a batch early, lines built ahead and then
// refused, 8-bit and UTF-16 text, hits at a text's first and last characters
// and at chunk ends), the lines and records must be those of the search on
// one thread.
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/vedivarance/search_rig.h"

namespace qs::test {
namespace {

class LinesAhead : public VedivaranceRig {
 protected:
  // The lines of a run over the texts on one thread and on four.
  void ExpectSameOnOneAndFour(const std::vector<std::string>& texts, const std::u16string& word, size_t least) {
    std::vector<std::vector<std::string>> runs;
    for (const char* threads : {"1", "4"}) {
      ScopedEnv env;
      env.Set("CORPUS_THREADS", threads);
      std::vector<fs::path> paths;
      for (size_t i = 0; i < texts.size(); ++i) paths.push_back(Text("t" + std::to_string(i) + ".txt", texts[i]));
      holder.reset();
      ASSERT_TRUE(Run(paths, word));
      runs.push_back(LineBytes());
    }
    ASSERT_GE(runs[0].size(), least);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) ASSERT_EQ(runs[0][i], runs[1][i]) << "line " << i;
  }
};

// Sentences with the word, tags, numbers, multi-byte characters and runs of
// white space; the text starts and ends on the word.
std::string Mixed(size_t bytes) {
  const char* pieces[] = {
      "The cat sat on the mat. ",
      "In 1,234.5 cases the well-known rule held;   \t ",
      "\xC3\xA9t\xC3\xA9 the caf\xC3\xA9 \xE2\x80\x9Cthe\xE2\x80\x9D open.\n\n",
      "<b>the</b> tagged the<p>\n",
      "\xE4\xB8\xAD\xE6\x96\x87 the \xF0\x9F\x98\x80 emoji the end.\r\n",
  };
  std::string out = "the ";
  for (size_t k = 0; out.size() < bytes; ++k) out += pieces[k % std::size(pieces)];
  return out + "the";
}

TEST_F(LinesAhead, SameLinesAsOneThreadWhateverTheSettings) {
  struct Case {
    const char* name;
    int16_t colloc_left, colloc_right;
    int32_t characters, wanted;
    int32_t avoid_within = -1;  // hits this close to the last one are refused
  };
  const Case cases[] = {
      {"defaults", 5, 5, 1000, 0},
      {"wide collocate spans", 30, 40, 1000, 0},
      {"short lines", 5, 5, 60, 0},
      {"refused lines", 5, 5, 200, 0, 6},
      {"a limit inside a batch", 5, 5, 1000, 1500},  // last: the limit stays set
  };
  // Several chunks, thousands of hits a chunk; an 8-bit text beside them.
  const std::string utf8 = Mixed(size_t{3} << 19);
  std::string latin1;
  while (latin1.size() < 200000) latin1 += "caf\xE9 the na\xEFve the\t\tend. ";
  // UTF-16 LE with its byte-order mark: byte positions count two bytes a unit after it.
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : rt::Utf8ToUtf16(Mixed(200000))) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conc([&](settings::TConcSettingsRec32& s) {
      s.CollocHorizons[0] = c.colloc_left;
      s.CollocHorizons[1] = c.colloc_right;
      s.CharactersToSaveOnDisk = c.characters;
      if (c.wanted > 0) s.EntriesWantedPerSW = c.wanted;
      s.AvoidHitsWithin = c.avoid_within;
    });
    ExpectSameOnOneAndFour({utf8, latin1, utf16}, u"the",
                           c.wanted > 0 ? static_cast<size_t>(c.wanted) : c.avoid_within >= 0 ? 5000 : 20000);
    if (c.wanted > 0) {
      EXPECT_EQ(List().Count(), c.wanted);
    }
  }
}

}  // namespace
}  // namespace qs::test
