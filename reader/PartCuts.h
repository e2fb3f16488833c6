// Where a chunk's work may be cut into parts for threads, at places a test
// finds: the cut searches of the decoder, the word-character passes and the
// end-of-sentence walk share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qs {

// Cuts of `count` units into at most `parts` parts: cut j is the place
// first_from(from, to) gives below `to`, looking from about count * j /
// parts (and `least` units past the cut before) for at most `most_looked`
// units, never into the last `least` units; where it gives `to` (none), the
// part joins the next. The first cut is 0, the last the count.
template <class FirstFrom>
std::vector<size_t> PartCuts(size_t count, size_t parts, size_t least, size_t most_looked, FirstFrom&& first_from) {
  std::vector<size_t> cuts{0};
  for (size_t j = 1; j < parts; ++j) {
    const size_t from = std::max(count / parts * j, cuts.back() + least);
    const size_t to = std::min(count > least ? count - least : 0, from + most_looked);
    if (from >= to) continue;
    const size_t at = first_from(from, to);
    if (at < to) cuts.push_back(at);
  }
  cuts.push_back(count);
  return cuts;
}

}  // namespace qs
