// The hits of a search that keeps where they are and builds no lines (the
// key-word plots): each hit's text, search word and word number, in the
// order its line would have been added to the vedivarance list; and, while
// there are no more hits than the plot shows contexts for, the plot context
// its line would have given. Twelve bytes a hit instead of a line of context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qs {

struct THitPosition {
  int32_t filename_num_original = 0;  // 1-based number in the file list
  int32_t sw_number = 0;              // 0-based search word
  int32_t word_num = 0;               // word number of the hit in its text
};

struct THitPositionStore {
  // Set before a search: its hits come here, and the list gets no lines.
  bool active = false;
  std::vector<THitPosition> hits;
  // contexts[k] is hit k's plot context while contexts_kept; once the hits
  // outnumber the contexts a plot shows, none are kept.
  std::vector<std::u16string> contexts;
  bool contexts_kept = true;

  int32_t Count() const { return static_cast<int32_t>(hits.size()); }
  // Forgets the hits (active stays as it is).
  void Clear() {
    hits.clear();
    hits.shrink_to_fit();
    contexts.clear();
    contexts.shrink_to_fit();
    contexts_kept = true;
  }
  // Drops hits [first, ...) for which drop(k) holds, keeping the order.
  template <typename F>
  bool RemoveFrom(int32_t first, F drop) {
    size_t out = static_cast<size_t>(first);
    bool removed = false;
    for (size_t k = static_cast<size_t>(first); k < hits.size(); ++k) {
      if (drop(static_cast<int32_t>(k))) {
        removed = true;
        continue;
      }
      if (contexts_kept && k < contexts.size()) contexts[out] = std::move(contexts[k]);
      hits[out++] = hits[k];
    }
    hits.resize(out);
    if (contexts.size() > out) contexts.resize(out);
    return removed;
  }
};

}  // namespace qs
