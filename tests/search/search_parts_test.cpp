// A chunk searched in parts (on other threads, in any order) gives the hits
// of one pass over the whole: hits that cross a cut, overlapping candidates
// (one pass takes the first and skips those inside it) and several search
// words at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/SearchEngine.h"
#include "search/SearchItems.h"
#include "search_support.h"

namespace qs {
namespace {

using test::Classified;
using Hits = std::vector<std::pair<int32_t, int32_t>>;

// Each search word's chunk hits, searched with `parts` parts (1: one pass).
// The parts run last to first, so that none can lean on one before it.
std::vector<Hits> ChunkHitsOf(const Classified& c, const std::u16string& words, bool whole_words, size_t parts,
                              size_t* runs_in_parts) {
  TSearchAndDoEngine engine(true, whole_words, 0x0409);
  TSearchWordItems items(0x0409);
  items.AddedSearchWords(words);
  auto on_found = +[](void*, void*, const TSearchFound_Rec&) { return true; };
  auto on_count = +[](void*, void*, const TSearchStatsRec&) {};
  engine.PrepareForVedivarancing(u"t.txt", c.text.data(), c.kinds.data(), c.kinds.data() + c.text.size(),
                                 static_cast<int64_t>(c.text.size() * 2), static_cast<int64_t>(c.text.size()), 0,
                                 false, {on_found, nullptr}, {on_count, nullptr});
  if (parts > 1)
    engine.SetPartRunner(parts, [runs_in_parts](size_t n, const std::function<void(size_t)>& part) {
      if (n > 1) ++*runs_in_parts;
      for (size_t j = n; j-- > 0;) part(j);
    });
  std::vector<Hits> out;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const auto* hits = engine.ChunkHits(items.GetPtr(i), i);
    Hits h;
    if (hits)
      for (const auto& x : *hits) h.emplace_back(x.start, x.length);
    out.push_back(std::move(h));
  }
  return out;
}

std::u16string Repeat(const std::vector<std::u16string>& pieces, size_t units) {
  std::u16string out;
  for (size_t k = 0; out.size() < units; ++k) out += pieces[k % pieces.size()];
  return out;
}

TEST(SearchParts, SameHitsAsOnePass) {
  struct Case {
    const char* name;
    std::u16string words;
    bool whole_words;
    std::vector<std::u16string> pieces;
  };
  const Case cases[] = {
      // Runs of odd and even lengths: the pairs a part finds depend on where it starts.
      {"overlapping pairs", u"aa", false, {u"aaaaaaa ", u"aaaa ", u"aaaaaaaaaaa b", u"aaa\n"}},
      // One run: a cut at an odd place makes a part's pairs straddle one pass's.
      {"one long run", u"aa", false, {u"a"}},
      {"overlap of one", u"aba", false, {u"ababababa ", u"abababab", u"x ababa "}},
      {"whole words, several", u"the/then/caf\u00e9",
       true,
       {u"The cat sat on the mat then left. ", u"caf\u00e9 the\u2019s theme; then\n",
        u"\u4e2d\u6587 the \U0001F600 then the end. "}},
  };
  constexpr size_t kUnits = 1'100'000;  // room for four parts
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Classified text(Repeat(c.pieces, kUnits));
    size_t unused = 0;
    const std::vector<Hits> whole = ChunkHitsOf(text, c.words, c.whole_words, 1, &unused);
    ASSERT_FALSE(whole.empty());
    ASSERT_GT(whole[0].size(), 1000u);
    for (size_t parts : {2, 3, 4, 7}) {
      size_t runs = 0;
      EXPECT_EQ(whole, ChunkHitsOf(text, c.words, c.whole_words, parts, &runs)) << parts << " parts";
      EXPECT_GT(runs, 0u) << parts << " parts";
    }
  }
}

}  // namespace
}  // namespace qs
