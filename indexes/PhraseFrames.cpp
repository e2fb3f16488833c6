// Phrase frames (see PhraseFrames.h).
#include "indexes/PhraseFrames.h"

#include <algorithm>

#include "engine/ParallelSort.h"
#include "engine/Progress.h"
#include "platform/large_memory.h"
#include "platform/process_state.h"

namespace qs {

// Finds phrase frames, the patterns that clusters share once a word after the first gives way to
// the wildcard. A TPhraseFramesList stores clusters in flat arrays, and PhraseFrames inserts their
// gapped variants into a tree that merges nothing on insertion. Traverse and Count each sort the
// records afresh, which makes equal patterns neighbours; Traverse then pools each group into one
// callback. When no cluster exceeds three words, FramesOfThreeWordClusters reports the same frames
// from one sorted array, without a tree. Generate lists the variants of a single pattern in the
// order PhraseFrames inserts them.
void TGappedComb::Generate(const TTypeRecArray& pattern) {
  combis.clear();
  const size_t n = pattern.size();
  if (n <= 2) return;
  for (size_t len = n; len >= 3; --len)
    for (size_t i = 1; i < n && i < len; ++i)
      for (size_t s = 0; s + len <= n; ++s) {
        TTypeRecArray v(pattern.begin() + static_cast<std::ptrdiff_t>(s),
                        pattern.begin() + static_cast<std::ptrdiff_t>(s + len));
        v[i] = kWildcardTypeNumber;
        combis.push_back(std::move(v));
      }
}

TPhraseFrameTree::TPhraseFrameTree(int32_t min_freq_, TPhraseFrameEvent on_add, int32_t longest, int32_t shortest,
                                   uint32_t lowest, uint32_t highest)
    : OnAddToWordlist(std::move(on_add)),
      min_freq(min_freq_),
      longest_(longest),
      shortest_(shortest),
      lowest_(lowest),
      highest_(highest) {
  // Must follow the member initialisers, because the seeds are worked out from the length and word
  // ranges stored there.
  Seed_Tree();
}

void TPhraseFrameTree::Seed_Tree() {
  // A list without clusters passes longest 0 and shortest 2147483647, so its tree gets no seeds.
  if (longest_ < shortest_) return;
  // This is half the width of the range, not its midpoint: first words from 100 to 500 give m =
  // 200 and seeds filled with 200, 100 and 300.
  const uint32_t m = (highest_ - lowest_) >> 1;
  std::vector<uint32_t> words;
  for (int32_t len = shortest_; len <= longest_; ++len)
    for (uint32_t v : {m, m >> 1, m + (m >> 1)}) {
      words.assign(static_cast<size_t>(len), v);
      // A seed has no entries and frequency 0, so it can't make a frame or change a sum, yet Count
      // includes its pattern. With m = 0 the three seeds of a length are equal and count as one.
      TInserted seed{static_cast<uint32_t>(keys_.size()), len, static_cast<uint32_t>(entries_.size()), 0, 0};
      keys_.insert(keys_.end(), words.begin(), words.end());
      inserted_.push_back(seed);
    }
}

void TPhraseFrameTree::Insert(const TPhraseFrame_Rec& frame) {
  // The offsets are taken before the arrays grow, so they point at the first word and first entry
  // appended below.
  inserted_.push_back(TInserted{static_cast<uint32_t>(keys_.size()), static_cast<int32_t>(frame.neighbour_pattern.size()),
                                static_cast<uint32_t>(entries_.size()),
                                static_cast<int32_t>(frame.linked_WL_entries.size()), frame.frequency});
  keys_.insert(keys_.end(), frame.neighbour_pattern.begin(), frame.neighbour_pattern.end());
  entries_.insert(entries_.end(), frame.linked_WL_entries.begin(), frame.linked_WL_entries.end());
  // numbers_ must stay as long as entries_, since one offset serves both. A frame whose numbers
  // don't pair up with its entries gets kNoClusterNumber for each entry instead.
  if (frame.linked_numbers.size() == frame.linked_WL_entries.size())
    numbers_.insert(numbers_.end(), frame.linked_numbers.begin(), frame.linked_numbers.end());
  else
    numbers_.resize(entries_.size(), kNoClusterNumber);
}

void TPhraseFrameTree::Reserve(size_t patterns, size_t words) {
  inserted_.reserve(inserted_.size() + patterns);
  entries_.reserve(entries_.size() + patterns);
  numbers_.reserve(numbers_.size() + patterns);
  keys_.reserve(keys_.size() + words);
}

void TPhraseFrameTree::InsertPattern(const uint32_t* words, int32_t len, TQSBaseListObject* entry, int32_t frequency,
                                     uint32_t number) {
  inserted_.push_back(
      TInserted{static_cast<uint32_t>(keys_.size()), len, static_cast<uint32_t>(entries_.size()), 1, frequency});
  // The words are copied, so the caller may reuse its buffer; it must not point into keys_ itself,
  // which may move while growing.
  keys_.insert(keys_.end(), words, words + len);
  entries_.push_back(entry);
  numbers_.push_back(number);
}

bool TPhraseFrameTree::SamePattern(const TInserted& a, const TInserted& b) const {
  // The length test comes first: it keeps a pattern from matching a longer one that begins with
  // the same words, and keeps std::equal within b's words.
  return a.len == b.len && std::equal(keys_.begin() + a.key_at, keys_.begin() + a.key_at + a.len, keys_.begin() + b.key_at);
}

std::vector<uint32_t> TPhraseFrameTree::Order() const {
  std::vector<uint32_t> order(inserted_.size());
  const uint32_t* keys = keys_.data();
  // Patterns of type numbers (below 2^28, as the index gives them) are
  // sorted by a key that holds the length and the first three words, so
  // that most comparisons read no pattern; longer patterns that share the
  // key compare their other words. The order is the same.
  uint32_t any = 0;
  int32_t longest = 0;
  // OR-ing all words together lets a single mask test show whether any of them, wildcard included,
  // has a bit outside the type number range.
  for (uint32_t v : keys_) any |= v;
  for (const TInserted& r : inserted_) longest = std::max(longest, r.len);
  // The packed key gives 8 bits to the length and 28 to each of two words. A larger value would
  // spill into its neighbour and spoil the order, so such trees take the plain comparison further
  // down.
  if ((any & ~kTypeNumberMask) == 0 && longest < 256) {
    struct Key {
      uint64_t head;  // length, first and second word
      uint32_t third;
      uint32_t k;
    };
    std::vector<Key> sorted(inserted_.size());
    for (uint32_t k = 0; k < sorted.size(); ++k) {
      const TInserted& r = inserted_[k];
      const uint32_t* w = keys + r.key_at;
      // Words 5 7 9 give a head of 3 << 56 | 5 << 28 | 7 and a third of 9. Zeros for absent words
      // can't cause a false match, because the length is part of the head.
      sorted[k] = Key{(uint64_t(uint32_t(r.len)) << 56) | (uint64_t(r.len > 0 ? w[0] : 0) << 28) | (r.len > 1 ? w[1] : 0),
                      r.len > 2 ? w[2] : 0, k};
    }
    std::sort(sorted.begin(), sorted.end(), [&](const Key& a, const Key& b) {
      if (a.head != b.head) return a.head < b.head;
      if (a.third != b.third) return a.third < b.third;
      // Equal heads mean equal lengths, so the length read from one key bounds the walk over both
      // patterns.
      const auto len = static_cast<int32_t>(a.head >> 56);
      if (len > 3) {
        const uint32_t* u = keys + inserted_[a.k].key_at;
        const uint32_t* v = keys + inserted_[b.k].key_at;
        for (int32_t j = 3; j < len; ++j)
          if (u[j] != v[j]) return u[j] < v[j];
      }
      // The insertion number settles ties, because std::sort doesn't keep equal elements in order
      // by itself. Traverse relies on this to list clusters in the order they came.
      return a.k < b.k;
    });
    for (size_t k = 0; k < sorted.size(); ++k) order[k] = sorted[k].k;
    return order;
  }
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  // Equal patterns keep the order they came in.
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    const TInserted& a = inserted_[x];
    const TInserted& b = inserted_[y];
    if (a.len != b.len) return a.len < b.len;
    for (int32_t j = 0; j < a.len; ++j) {
      const uint32_t u = keys[a.key_at + j], v = keys[b.key_at + j];
      if (u != v) return u < v;
    }
    return x < y;
  });
  return order;
}

size_t TPhraseFrameTree::Count() const {
  const std::vector<uint32_t> order = Order();
  size_t n = 0;
  // In sorted order a pattern is new exactly when it differs from the one just before it.
  for (size_t k = 0; k < order.size(); ++k)
    if (k == 0 || !SamePattern(inserted_[order[k - 1]], inserted_[order[k]])) ++n;
  return n;
}

void TPhraseFrameTree::Traverse() const {
  if (!OnAddToWordlist) return;
  const std::vector<uint32_t> order = Order();
  TPhraseFrame_Rec f;
  for (size_t k = 0; k < order.size();) {
    const TInserted& first = inserted_[order[k]];
    size_t end = k + 1;
    int64_t entries = first.entries;
    while (end < order.size() && SamePattern(first, inserted_[order[end]])) entries += inserted_[order[end++]].entries;
    // The test is on pooled entries, not on records: a seed adds none, and one Insert may bring
    // several.
    if (entries > 1) {
      // Frequencies add up as 32-bit values, as each insertion did.
      uint32_t frequency = 0;
      for (size_t j = k; j < end; ++j) frequency += static_cast<uint32_t>(inserted_[order[j]].frequency);
      // The minimum applies to the pooled sum, not to each cluster: two clusters of frequency 3
      // pass a minimum of 5. The comparison is signed, so a sum above 2147483647 counts as
      // negative.
      if (static_cast<int32_t>(frequency) >= min_freq) {
        f.frequency = static_cast<int32_t>(frequency);
        f.neighbour_pattern.assign(keys_.begin() + first.key_at, keys_.begin() + first.key_at + first.len);
        f.linked_WL_entries.clear();
        f.linked_numbers.clear();
        for (size_t j = k; j < end; ++j) {
          const TInserted& r = inserted_[order[j]];
          f.linked_WL_entries.insert(f.linked_WL_entries.end(), entries_.begin() + r.entries_at,
                                     entries_.begin() + r.entries_at + r.entries);
          f.linked_numbers.insert(f.linked_numbers.end(), numbers_.begin() + r.entries_at,
                                  numbers_.begin() + r.entries_at + r.entries);
        }
        // f is refilled for the next frame, so a callback that wants to keep the lists must copy
        // them.
        OnAddToWordlist(f);
      }
    }
    k = end;
  }
}

void TPhraseFramesList::Clear() {
  // The limits start inverted so that the first cluster sets both ends of each range; min_freq
  // keeps its value.
  lowest_inserted = 2147483647;
  highest_inserted = 0;
  longest_inserted = 0;
  shortest_inserted = 2147483647;
  frames_.clear();
  keys_.clear();
}

void TPhraseFramesList::AddANeighbourRec(TQSBaseListObject* entry, const TNeighbourRec& cluster) {
  AddCluster(entry, cluster.neighbours.data(), cluster.neighbours.size(), cluster.freq);
}

void TPhraseFramesList::AddCluster(TQSBaseListObject* entry, const uint32_t* words, size_t n, int32_t frequency) {
  const auto len = static_cast<int32_t>(n);
  shortest_inserted = std::min(shortest_inserted, len);
  longest_inserted = std::max(longest_inserted, len);
  // Only the first word feeds the range used for the seeds, and an empty cluster has none to read.
  if (n > 0) {
    lowest_inserted = std::min(lowest_inserted, words[0]);
    highest_inserted = std::max(highest_inserted, words[0]);
  }
  // Clusters of one or two words are stored too. They yield no variants, but they take up a
  // number, and a cluster's number is its index here.
  frames_.push_back(TCluster{entry, frequency, keys_.size(), n});
  keys_.insert(keys_.end(), words, words + n);
}

void TPhraseFramesList::Reserve(size_t clusters, size_t words) {
  frames_.reserve(frames_.size() + clusters);
  keys_.reserve(keys_.size() + words);
}

std::unique_ptr<TPhraseFrameTree> TPhraseFramesList::PhraseFrames(TPhraseFrameEvent event) const {
  auto tree = std::make_unique<TPhraseFrameTree>(min_freq, std::move(event), longest_inserted, shortest_inserted,
                                                 lowest_inserted, highest_inserted);
  // The gapped variants of each pattern, in TGappedComb's order.
  size_t variants = 0, words = 0;
  for (const TCluster& f : frames_)
    for (size_t len = 3; len <= f.len; ++len) {
      // A length has len - 1 wildcard places and f.len - len + 1 starts. A four-word cluster gives
      // 3 x 1 + 2 x 2 = 7 variants holding 12 + 12 = 24 words. These sums must follow the
      // insertion loops below if those change.
      variants += (len - 1) * (f.len - len + 1);
      words += len * (len - 1) * (f.len - len + 1);
    }
  tree->Reserve(variants, words);
  std::vector<uint32_t> v;
  for (size_t number = 0; number < frames_.size(); ++number) {
    const TCluster& f = frames_[number];
    // The cluster's place among those held (shown only when it changes).
    LibraryProgress().ThisPercent(static_cast<int32_t>(number * 100 / frames_.size()));
    rt::MaybeYield();
    tree->current_item_WL_Pointer = f.entry;
    tree->current_item_frequency = f.frequency;
    const size_t n = f.len;
    if (n <= 2) continue;
    const uint32_t* pattern = keys_.data() + f.key_at;
    for (size_t len = n; len >= 3; --len)
      for (size_t i = 1; i < n && i < len; ++i)
        for (size_t s = 0; s + len <= n; ++s) {
          // Copying the words afresh for each variant also undoes the wildcard set in the previous
          // one.
          v.assign(pattern + s, pattern + s + len);
          v[i] = kWildcardTypeNumber;
          tree->InsertPattern(v.data(), static_cast<int32_t>(len), tree->current_item_WL_Pointer,
                              tree->current_item_frequency, static_cast<uint32_t>(number));
        }
  }
  return tree;
}

bool FramesOfThreeWordClusters(size_t n, const std::function<std::pair<const uint32_t*, size_t>(size_t)>& words_of,
                               const std::function<int32_t(size_t)>& frequency_of, int32_t min_freq,
                               const TFrameOfThree& on_frame) {
  // All lengths are checked before anything is reported, so a False result lets the caller turn to
  // the tree without getting frames twice. words_of is called again in later passes and must give
  // the same answers.
  for (size_t number = 0; number < n; ++number)
    if (words_of(number).second > 3) return false;
  // The two gapped variants of each cluster of three (the second and the
  // third word as the wildcard), sorted by their words; equal ones keep
  // the order of their clusters, as the tree's. Its seeds hold no cluster
  // and add nothing to a frame.
  struct Variant {
    // First word in the high half, second in the low half, so one comparison orders both. Length
    // needs no place in the key, as all variants have three words.
    uint64_t first_two;
    uint32_t third;
    uint32_t number;
  };
  std::vector<Variant> variants;
  size_t threes = 0;
  for (size_t number = 0; number < n; ++number) threes += words_of(number).second == 3 ? 1 : 0;
  rt::ReserveOnLargePages(variants, threes * 2);
  for (size_t number = 0; number < n; ++number) {
    // The cluster's place among those held, as the tree shows it.
    LibraryProgress().ThisPercent(static_cast<int32_t>(number * 100 / n));
    const auto [w, len] = words_of(number);
    // Shorter clusters are skipped but still counted in number, which keeps the reported numbers
    // equal to those of a TPhraseFramesList.
    if (len != 3) continue;
    const auto k = static_cast<uint32_t>(number);
    // Clusters 5 7 9 and 5 8 9 both produce 5 * 9 here and so share a frame, while their other
    // variants, 5 7 * and 5 8 *, stay apart.
    variants.push_back(Variant{(uint64_t{w[0]} << 32) | kWildcardTypeNumber, w[2], k});
    variants.push_back(Variant{(uint64_t{w[0]} << 32) | w[1], kWildcardTypeNumber, k});
  }
  SortOnThreads(variants, [](const Variant& a, const Variant& b) {
    if (a.first_two != b.first_two) return a.first_two < b.first_two;
    if (a.third != b.third) return a.third < b.third;
    // Ending on the cluster number makes the order complete, so the result doesn't depend on how
    // the sort treats equal elements.
    return a.number < b.number;
  });
  std::vector<uint32_t> numbers;
  for (size_t k = 0; k < variants.size();) {
    size_t end = k + 1;
    while (end < variants.size() && variants[end].first_two == variants[k].first_two &&
           variants[end].third == variants[k].third)
      ++end;
    if (end - k > 1) {
      // Frequencies add up as 32-bit values, as in the tree.
      uint32_t frequency = 0;
      numbers.clear();
      for (size_t j = k; j < end; ++j) {
        frequency += static_cast<uint32_t>(frequency_of(variants[j].number));
        numbers.push_back(variants[j].number);
      }
      if (static_cast<int32_t>(frequency) >= min_freq) {
        // The shift brings back the first word and the cast to 32 bits keeps the second.
        const uint32_t pattern[3] = {static_cast<uint32_t>(variants[k].first_two >> 32),
                                     static_cast<uint32_t>(variants[k].first_two), variants[k].third};
        // Both pointers are valid only during the call: pattern is local and numbers is cleared
        // for the next group.
        on_frame(pattern, static_cast<int32_t>(frequency), numbers.data(), numbers.size());
      }
    }
    k = end;
  }
  // True means the clusters were handled here, even if no frame was reported, as with n = 0.
  return true;
}

}  // namespace qs
