// Vedivarance clusters; see VedivaranceClusters.h.
#include "vedivarance/VedivaranceClusters.h"

#include <algorithm>
#include <functional>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <exception>
#include <mutex>
#include <system_error>
#include <string_view>
#include <unordered_map>

#include "engine/ParallelLoop.h"
#include "engine/Progress.h"
#include "engine/SortKeyTable.h"
#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"
#include "vedivarance/DerivedLineWords.h"
#include "vedivarance/LineCounting.h"
#include "vedivarance/StreamFailure.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "vedivarance/VedivaranceTexts.h"

namespace qs {
namespace {

std::u16string Number(int64_t v) { return rt::Utf8ToUtf16(std::to_string(v)); }

// Whether `part` is a run of whole words of `whole`.
bool StandsIn(std::u16string_view part, std::u16string_view whole) {
  if (part.empty() || part.size() > whole.size()) return false;
  for (size_t at = whole.find(part); at != std::u16string_view::npos; at = whole.find(part, at + 1)) {
    const bool left = at == 0 || whole[at - 1] == u' ';
    const size_t end = at + part.size();
    const bool right = end == whole.size() || whole[end] == u' ';
    if (left && right) return true;
  }
  return false;
}

TQSBaseHolder& FallbackHolder() {
  static TQSBaseHolder h;
  return h;
}

}  // namespace

// ---- counting ----------------------------------------------------------------------------------

namespace {
// A slot holds item number + 1 in its low half and the hash's high half above it.
inline uint64_t SlotOf(uint64_t hash, size_t item) { return (hash & 0xFFFFFFFF00000000ull) | (item + 1); }
}  // namespace

uint64_t TVedivaranceClusterTree::HashOf(const Counted& c) const {
  const int32_t* ids = c.Ids(keys_);
  uint64_t hash = kFirstHash;
  for (uint8_t k = 0; k < c.count; ++k) hash = ChainHash(hash, ids[k]);
  return hash;
}

void TVedivaranceClusterTree::Grow() {
  const size_t size = std::max<size_t>(slots_.size() * 2, 4096);
  slots_.assign_zeros(size);
  const size_t mask = size - 1;
  for (size_t i = 0; i < items_.size(); ++i) {
    const uint64_t hash = HashOf(items_[i]);
    size_t s = hash & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = SlotOf(hash, i);
  }
}

void TVedivaranceClusterTree::Add(const int32_t* ids, int32_t count, uint64_t hash, int32_t cluster_length) {
  if (count <= 0) return;
  if ((items_.size() + 1) * 4 > slots_.size() * 3) Grow();
  const size_t mask = slots_.size() - 1;
  const uint64_t high = hash & 0xFFFFFFFF00000000ull;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const uint64_t slot = slots_[s];
    if (slot == 0) {
      if (count >= 256 || cluster_length < 0 || cluster_length > INT16_MAX)
        throw std::length_error("clusters: a cluster too long");
      Counted c{};
      c.count = static_cast<uint8_t>(count);
      c.frequency = 1;
      c.cluster_length = static_cast<int16_t>(cluster_length);
      if (count <= kInlineWords) {
        std::copy(ids, ids + count, c.ids);
      } else {
        if (keys_.size() > static_cast<size_t>(INT32_MAX)) throw std::length_error("clusters: too many long clusters");
        c.ids[0] = static_cast<int32_t>(keys_.size());
        keys_.insert(keys_.end(), ids, ids + count);
      }
      items_.push_back(c);
      slots_[s] = SlotOf(hash, items_.size() - 1);
      return;
    }
    if ((slot & 0xFFFFFFFF00000000ull) != high) continue;
    Counted& c = items_[static_cast<size_t>(slot & 0xFFFFFFFFu) - 1];
    if (c.count == count && std::equal(ids, ids + count, c.Ids(keys_))) {
      ++c.frequency;
      return;
    }
  }
}

std::u16string TVedivaranceClusterTree::TextOf(const Counted& c, const line_counting::TCountingWords& words) const {
  std::u16string t;
  const int32_t* ids = c.Ids(keys_);
  for (int32_t k = 0; k < c.count; ++k) {
    if (k) t += u' ';
    t += words.Word(ids[k]);
  }
  return t;
}

bool TVedivaranceClusterTree::TextBefore(const Counted& a, const Counted& b,
                                         const line_counting::TCountingWords& words) const {
  const int32_t* x = a.Ids(keys_);
  const int32_t* y = b.Ids(keys_);
  const int32_t n = std::min(a.count, b.count);
  for (int32_t k = 0; k < n; ++k) {
    if (x[k] == y[k]) continue;  // one word, one text
    const std::u16string_view u = words.Word(x[k]), v = words.Word(y[k]);
    const size_t common = std::min(u.size(), v.size());
    for (size_t i = 0; i < common; ++i)
      if (u[i] != v[i]) return u[i] < v[i];
    // One word begins the other (they differ): the shorter one's text goes
    // on with a space, or ends there.
    if (u.size() < v.size()) return k + 1 == a.count || u' ' < v[u.size()];
    return k + 1 < b.count && u[v.size()] < u' ';
  }
  return a.count < b.count;
}

void TVedivaranceClusterTree::DropUnlisted() {
  size_t kept = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    const Counted c = items_[i];
    if (c.frequency >= fminimum_frequency)
      items_[kept++] = c;
    else
      highest_dropped_ = std::max(highest_dropped_, c.frequency);
  }
  items_.truncate(kept);
}

void TVedivaranceClusterTree::Traverse(const line_counting::TCountingWords& words) {
  ListRangeInto(words, INT32_MIN, INT32_MAX, *this);
  items_.clear();
  keys_.clear();
  slots_.clear();
}

std::vector<int32_t> TVedivaranceClusterTree::ListingBounds(size_t parts) const {
  parts = std::max<size_t>(parts, 1);
  std::vector<int32_t> frequencies;
  for (const Counted& c : items_)
    if (c.frequency >= fminimum_frequency) frequencies.push_back(c.frequency);
  std::vector<int32_t> bounds(parts + 1, INT32_MIN);
  bounds[0] = INT32_MAX;
  const size_t n = frequencies.size();
  for (size_t k = 1; k < parts && n > 0; ++k) {
    // The frequency at place n * k / parts, highest first, opens range k.
    const auto at = frequencies.begin() + static_cast<ptrdiff_t>(n * k / parts);
    std::nth_element(frequencies.begin(), at, frequencies.end(), std::greater<int32_t>());
    bounds[k] = *at + 1;
  }
  return bounds;
}

void TVedivaranceClusterTree::ListRangeInto(const line_counting::TCountingWords& words, int32_t lo, int32_t hi,
                                            TVedivaranceClusterTree& into, const TQSBaseHolder* words_for,
                                            bool keep_texts) const {
  if ((lo != INT32_MIN || hi != INT32_MAX) && words.AnyWithSpace())
    throw std::logic_error("clusters: words with spaces listed in parts");
  std::vector<TVedivaranceClusterTreeRecHolder>& listed = into.fFreqList;
  listed.clear();
  int32_t& max_found = into.max_found;
  max_found = std::max(max_found, highest_dropped_);
  const int32_t minimum = into.fminimum_frequency;
  // A listed cluster's word in the holder's form, its text then let go
  // unless kept.
  auto make_word = [&](TVedivaranceClusterTreeRecHolder& h) {
    if (!words_for) return;
    h.data.line.reset(words_for->NewWordFromString(h.text));
    if (!keep_texts) std::u16string().swap(h.text);
  };
  if (!words.AnyWithSpace()) {
    // Words without spaces: each sequence reads as a text of its own, and
    // the sequences are put in list order by their words; then each is
    // listed, its word made at once.
    std::vector<const Counted*> chosen;
    for (const Counted& c : items_) {
      max_found = std::max(max_found, c.frequency);
      if (c.frequency >= minimum && c.frequency >= lo && c.frequency < hi) chosen.push_back(&c);
    }
    std::sort(chosen.begin(), chosen.end(), [&](const Counted* a, const Counted* b) {
      return a->frequency != b->frequency ? a->frequency > b->frequency : TextBefore(*a, *b, words);
    });
    rt::ReserveOnLargePages(listed, chosen.size());
    for (const Counted* c : chosen) {
      TVedivaranceClusterTreeRecHolder h;
      h.data.frequency = c->frequency;
      h.data.cluster_length = c->cluster_length;
      h.text = TextOf(*c, words);
      make_word(h);
      listed.push_back(std::move(h));
    }
    return;
  }
  // Sequences that read alike are one cluster; the first met gives the
  // length. Their texts put them in order, then their words are made.
  std::unordered_map<std::u16string, size_t> at;
  std::vector<std::pair<std::u16string, Counted>> texts;
  for (const Counted& c : items_) {
    std::u16string t = TextOf(c, words);
    const auto [it, added] = at.try_emplace(t, texts.size());
    if (added)
      texts.emplace_back(std::move(t), c);
    else
      texts[it->second].second.frequency += c.frequency;
  }
  for (auto& [t, c] : texts) {
    max_found = std::max(max_found, c.frequency);
    if (c.frequency < minimum) continue;
    TVedivaranceClusterTreeRecHolder h;
    h.data.frequency = c.frequency;
    h.data.cluster_length = c.cluster_length;
    h.text = std::move(t);
    rt::GrowOnLargePages(listed);
    listed.push_back(std::move(h));
  }
  std::sort(listed.begin(), listed.end(), &ListedBefore);
  for (TVedivaranceClusterTreeRecHolder& h : listed) make_word(h);
}

void TVedivaranceClusterTree::JoinListed(std::vector<std::unique_ptr<TVedivaranceClusterTree>>& trees) {
  if (trees.size() < 2) return;
  TVedivaranceClusterTree& into = *trees.front();
  // Each list is in list order and no text is in two (their sequences
  // differ): one pass takes the first of the lists' heads each time.
  size_t total = 0;
  for (const std::unique_ptr<TVedivaranceClusterTree>& t : trees) {
    into.max_found = std::max(into.max_found, t->max_found);
    total += t->fFreqList.size();
  }
  std::vector<TVedivaranceClusterTreeRecHolder> joined;
  rt::ReserveOnLargePages(joined, total);
  // Lists that are ranges of the order (a count listed by ranges of
  // frequency) join end to end, each let go of as soon as it is taken.
  bool ranges = true;
  const TVedivaranceClusterTreeRecHolder* last = nullptr;
  for (const std::unique_ptr<TVedivaranceClusterTree>& t : trees) {
    if (t->fFreqList.empty()) continue;
    if (last && !ListedBefore(*last, t->fFreqList.front())) ranges = false;
    last = &t->fFreqList.back();
  }
  if (ranges) {
    for (const std::unique_ptr<TVedivaranceClusterTree>& t : trees) {
      joined.insert(joined.end(), std::make_move_iterator(t->fFreqList.begin()),
                    std::make_move_iterator(t->fFreqList.end()));
      std::vector<TVedivaranceClusterTreeRecHolder>().swap(t->fFreqList);
    }
    into.fFreqList = std::move(joined);
    return;
  }
  std::vector<size_t> next(trees.size(), 0);
  for (;;) {
    size_t best = trees.size();
    for (size_t k = 0; k < trees.size(); ++k) {
      if (next[k] == trees[k]->fFreqList.size()) continue;
      if (best == trees.size() ||
          ListedBefore(trees[k]->fFreqList[next[k]], trees[best]->fFreqList[next[best]]))
        best = k;
    }
    if (best == trees.size()) break;
    joined.push_back(std::move(trees[best]->fFreqList[next[best]++]));
  }
  for (const std::unique_ptr<TVedivaranceClusterTree>& t : trees) t->fFreqList.clear();
  into.fFreqList = std::move(joined);
}

// ---- related clusters ----------------------------------------------------------------------------

int32_t ClusterRelation(const TVedivaranceClusterTreeRecHolder& x, const TVedivaranceClusterTreeRecHolder& y) {
  if (y.data.cluster_length > x.data.cluster_length && StandsIn(x.text, y.text)) return 1;
  if (y.data.cluster_length < x.data.cluster_length && StandsIn(y.text, x.text)) return 2;
  return 0;
}

void AddRelatedText(const std::u16string& t, TClusterEntryRec& r, std::unordered_set<std::u16string>& present) {
  if (!present.insert(t).second) return;
  std::u16string& line = r.related_line.Mutable();
  if (!line.empty()) line += u',';
  line += t;
}

void FindRelatedClusters(std::vector<TVedivaranceClusterTreeRecHolder>& list) {
  const size_t n = list.size();
  std::unordered_map<std::u16string_view, uint32_t> index;
  index.reserve(n);
  for (size_t i = 0; i < n; ++i) index.emplace(list[i].text, static_cast<uint32_t>(i));
  // Each related pair, from both sides, as (cluster << 32 | other); found
  // from the longer side by looking up its runs of whole words.
  std::vector<uint64_t> pairs;
  std::vector<size_t> starts, ends;  // word bounds of the longer text
  TProgressClass& progress = LibraryProgress();
  for (size_t y = 0; y < n; ++y) {
    if (rt::StopState() != 0) break;
    // The overall percentage every 16 clusters, this task's every 256.
    if ((y & 0xF) == 0) progress.OverallPercent(static_cast<int32_t>(uint64_t{y} * 100 / n));
    if ((y & 0xFF) == 0) {
      progress.ThisPercent(static_cast<int32_t>(uint64_t{y} * 100 / n));
      rt::MaybeYield();
    }
    const std::u16string_view whole = list[y].text;
    starts.clear();
    ends.clear();
    for (size_t at = 0;;) {
      const size_t sp = whole.find(u' ', at);
      starts.push_back(at);
      ends.push_back(sp == std::u16string_view::npos ? whole.size() : sp);
      if (sp == std::u16string_view::npos) break;
      at = sp + 1;
    }
    const size_t words = starts.size();
    for (size_t first = 0; first < words; ++first) {
      for (size_t last = first; last < words; ++last) {
        if (first == 0 && last + 1 == words) continue;
        const auto it = index.find(whole.substr(starts[first], ends[last] - starts[first]));
        if (it == index.end() || it->second == y) continue;
        const size_t x = it->second;
        if (ClusterRelation(list[x], list[y]) != 1) continue;
        pairs.push_back(uint64_t{x} << 32 | y);
        pairs.push_back(uint64_t{y} << 32 | x);
      }
    }
  }
  // Each cluster's related texts stand in the order of the list, each once.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  std::vector<std::u16string> item(n);  // "TEXT (freq)", made when first needed
  auto item_of = [&](size_t k) -> const std::u16string& {
    std::u16string& t = item[k];
    if (t.empty()) t = list[k].text + u" (" + Number(list[k].data.frequency) + u")";
    return t;
  };
  for (size_t p = 0; p < pairs.size();) {
    const size_t k = static_cast<size_t>(pairs[p] >> 32);
    size_t q = p;
    size_t length = 0;
    for (; q < pairs.size() && (pairs[q] >> 32) == k; ++q) length += item_of(pairs[q] & 0xFFFFFFFFu).size() + 1;
    std::u16string& line = list[k].data.related_line.Mutable();
    line.reserve(line.size() + length);
    for (; p < q; ++p) {
      if (!line.empty()) line += u',';
      line += item_of(pairs[p] & 0xFFFFFFFFu);
    }
  }
}

// ---- the computation -----------------------------------------------------------------------------

namespace {

// What a count of clusters depends on besides the lines.
struct TClusterCountParams {
  int32_t left = 0;   // first position
  int32_t right = 0;  // one past the last position
  int32_t nmin = 0;
  int32_t nmax = 0;
  uint8_t stop_at = 0;
  int32_t spaces = 0;  // of the search word: a phrase's clusters are longer
  int32_t min_freq = 0;
  bool operator==(const TClusterCountParams&) const = default;
};

// The parameters from the holder's settings; the shared block gives the
// sizes unless the options were just chosen, and the stop level always.
TClusterCountParams ClusterCountParams(const settings::TConcSettingsRec32& s, const settings::TConcSettingsRec32& shared,
                                       bool after_options_chosen) {
  TClusterCountParams p;
  for (size_t i = 0; i < std::size(s.Searchword) && s.Searchword[i] != 0; ++i)
    if (s.Searchword[i] == u' ') ++p.spaces;
  // Spans are clamped so that a damaged settings record cannot leave the line.
  p.left = kSpanCentre - std::clamp<int32_t>(s.ClusterSettingsToLeft & 0xFF, 0, 50);
  p.right = kSpanCentre + std::clamp<int32_t>(s.ClusterSettingsToRight & 0xFF, 0, 51);
  p.nmin = after_options_chosen ? s.ClusterNMIn : shared.ClusterNMIn;
  p.nmax = after_options_chosen ? s.ClusterNMax : shared.ClusterNMax;
  p.stop_at = shared.CollocatesStopAt;
  p.min_freq = s.ClusterSettingsMinFreq;
  return p;
}

// The last position a count reads.
int32_t LastClusterPosition(const TClusterCountParams& p) {
  return std::max(p.left, std::min(p.right - 1, kSpanPositions - 1));
}

// Counts the clusters of lines given one at a time into `tree` (only the
// word sequences of part `part` of `parts`). Each line's words are
// numbers; a cluster is counted as the numbers of its words, grown one word
// at a time from each start.
class TClusterCounter {
 public:
  TClusterCounter(const TClusterCountParams& p, TVedivaranceClusterTree& tree, size_t part = 0, size_t parts = 1)
      : p_(p), tree_(tree), part_(part), parts_(parts), last_(LastClusterPosition(p)), smallest_(std::max(p.nmin, 1)) {}
  TClusterCounter(const TClusterCounter&) = delete;
  TClusterCounter& operator=(const TClusterCounter&) = delete;
  ~TClusterCounter() = default;

  // Room for the clusters of `rows` lines (address space only).
  void Reserve(size_t rows) {
    if (p_.nmax >= smallest_ && p_.right > p_.left)
      tree_.Reserve(std::min<size_t>(rows * size_t(p_.right - p_.left) * size_t(p_.nmax - smallest_ + 1) / parts_,
                                     size_t{1} << 24),
                    static_cast<size_t>(std::min(p_.nmax, p_.right - p_.left)));
  }
  // One usable line: words[k] and barriers[k] are those at position first + k.
  void Line(const int32_t* words, const uint8_t* barriers, int32_t first) {
    if (held_ == ring_.size()) AddOldest();
    Find(words, barriers, first, ring_[(oldest_ + held_) % ring_.size()]);
    ++held_;
    if (held_ >= 2) AskItems(ring_[(oldest_ + held_ - 2) % ring_.size()]);
  }
  // Adds the lines still held.
  void Flush() {
    while (held_ > 0) {
      if (held_ >= 2) AskItems(ring_[(oldest_ + 1) % ring_.size()]);
      AddOldest();
    }
  }

 private:
  // One line's clusters: its words and the (hash, start, length) of each.
  struct TPendingAdd {
    uint64_t hash;
    int32_t start;
    int32_t len;
  };
  struct TLineClusters {
    std::vector<int32_t> W = std::vector<int32_t>(kSpanPositions, -1);
    std::vector<uint8_t> B = std::vector<uint8_t>(kSpanPositions, 0);
    std::vector<TPendingAdd> adds;
  };
  // Lines pass three steps, each a line apart, so that the table's memory
  // is asked for before it is used: their clusters are found and their
  // slots asked for; the counted clusters those slots name are asked for;
  // they are added, in the order of the lines.
  void Find(const int32_t* words, const uint8_t* barriers, int32_t first, TLineClusters& line) {
    for (int32_t k = p_.left; k <= last_; ++k) {
      line.W[static_cast<size_t>(k)] = words[k - first];
      line.B[static_cast<size_t>(k)] = barriers[k - first];
    }
    line.adds.clear();
    for (int32_t start = p_.left; start < p_.right; ++start) {
      // AddClustersStartingAt: every size from the smallest to the largest.
      // A cluster fails where a word is missing or it would cross a
      // barrier of the stop level or above (it may end on one; at level 0
      // every barrier stops it); every longer one from the same start fails
      // with it.
      uint64_t hash = TVedivaranceClusterTree::kFirstHash;
      for (int32_t len = 1; len <= p_.nmax; ++len) {
        const int32_t k = start + len - 1;
        if (k >= p_.right || line.W[static_cast<size_t>(k)] < 0) break;
        if (len > 1) {
          const uint8_t b = line.B[static_cast<size_t>(k - 1)];
          if (b != 0 && b >= p_.stop_at) break;
        }
        hash = TVedivaranceClusterTree::ChainHash(hash, line.W[static_cast<size_t>(k)]);
        if (len >= smallest_ && (parts_ == 1 || TVedivaranceClusterTree::PartOfHash(hash, parts_) == part_)) {
          tree_.PrefetchSlot(hash);
          line.adds.push_back({hash, start, len});
        }
      }
    }
  }
  void AskItems(const TLineClusters& line) {
    for (const TPendingAdd& a : line.adds) tree_.PrefetchItem(a.hash);
  }
  void AddOldest() {
    const TLineClusters& line = ring_[oldest_];
    for (const TPendingAdd& a : line.adds)
      tree_.Add(&line.W[static_cast<size_t>(a.start)], a.len, a.hash, p_.spaces + a.len);
    oldest_ = (oldest_ + 1) % ring_.size();
    --held_;
  }

  const TClusterCountParams p_;
  TVedivaranceClusterTree& tree_;
  const size_t part_;
  const size_t parts_;
  const int32_t last_;
  const int32_t smallest_;
  std::array<TLineClusters, 3> ring_;
  size_t oldest_ = 0;
  size_t held_ = 0;
};

// Counts the clusters of the table's usable lines into `tree` (only the
// word sequences of part `part` of `parts`). `go_on` is asked every 256
// lines; false ends the count there.
template <class GoOn>
void CountClusters(const line_words::TLineWordsTable& table, const TClusterCountParams& p,
                   TVedivaranceClusterTree& tree, GoOn go_on, size_t part = 0, size_t parts = 1) {
  TClusterCounter counter(p, tree, part, parts);
  counter.Reserve(static_cast<size_t>(table.Rows()));
  for (int32_t row = 0; row < table.Rows(); ++row) {
    if ((row & 0xFF) == 0 && !go_on()) break;
    if (table.Usable(row)) counter.Line(table.WordsFrom(row), table.BarriersFrom(row), table.First());
  }
  counter.Flush();
}

}  // namespace

// A count of clusters in parts, each part the word sequences of some hashes
// (PartOfHash) counted into a tree of its own and listed there; the parts
// then join (TVedivaranceClusterTree::JoinListed). The workers take the
// parts in turn, and the calling thread takes those still left when it
// comes for the count (HelpAndWait).
struct TClusterPrecount::Job {
  TClusterCountParams params;
  std::shared_ptr<const line_words::TLineWordsTable> table;
  std::vector<std::unique_ptr<TVedivaranceClusterTree>> trees;
  std::atomic<bool> cancel{false};
  std::atomic<size_t> running{0};
  std::atomic<size_t> next_part{0};  // the first part no thread has taken
  std::atomic<size_t> uncounted{0};  // parts not yet counted
  bool joined = false;                // the parts were joined on a worker
  const TQSBaseHolder* words_for = nullptr;  // makes the listed words where each part is counted
  std::function<void()> side_task;           // run by the first worker through (TClusterPrecount)
  std::function<void()> rows_read;           // a count taken over reads no more rows (TClusterPrecount)
  std::atomic<bool> side_taken{false};
  std::mutex failure_lock;
  std::exception_ptr failure;
  std::vector<std::thread> workers;

  Job(const TClusterCountParams& p, std::shared_ptr<const line_words::TLineWordsTable> t, size_t parts)
      : params(p), table(std::move(t)) {
    // Sequences that read alike (words holding spaces) must meet in one tree.
    if (table->Words().AnyWithSpace()) parts = 1;
    for (size_t k = 0; k < std::max<size_t>(parts, 1); ++k)
      trees.push_back(std::make_unique<TVedivaranceClusterTree>(params.min_freq));
  }
  ~Job() { Stop(); }

  // A count made whole elsewhere (TClustersDuringSearch), listed here in
  // parts once `countable`: the parts take no counts of their own.
  std::unique_ptr<const TVedivaranceClusterTree> counted;
  std::vector<int32_t> bounds;  // of the frequency ranges, one a part (ListingBounds)
  std::atomic<bool> countable{true};

  template <class GoOn>
  void CountPart(size_t part, GoOn go_on) {
    if (counted) {
      ListPart(part);
      return;
    }
    try {
      CountClusters(*table, params, *trees[part],
                    [&] { return !cancel.load(std::memory_order_relaxed) && go_on(); }, part, trees.size());
    } catch (...) {
      Failed();
      return;
    }
    ListPart(part);
  }
  // Lists the clusters a part counted.
  void ListPart(size_t part) {
    try {
      // The listed clusters' words in the holder's form, ready for the entries.
      // Parts that are ranges of frequency join by their frequencies alone,
      // and clusters of one size have no related clusters to find: their
      // texts are then let go at once.
      if (counted) {
        counted->ListRangeInto(table->Words(), bounds[part + 1], bounds[part], *trees[part], words_for,
                               params.nmin != params.nmax);
      } else {
        trees[part]->Traverse(table->Words());
        if (words_for)
          for (TVedivaranceClusterTreeRecHolder& h : trees[part]->fFreqList)
            h.data.line.reset(words_for->NewWordFromString(h.text));
      }
    } catch (...) {
      Failed();
    }
  }
  // Keeps the failure of the current exception (the first one) and cancels.
  void Failed() {
    std::lock_guard<std::mutex> hold(failure_lock);
    if (!failure) failure = std::current_exception();
    cancel = true;
  }
  // A worker's end, once it has no part left to count (`last`: it counted
  // the last one): the side task when no one took it, the join of the parts.
  void WorkerDone(bool last) {
    if (side_task && !side_taken.exchange(true)) side_task();
    if (last) JoinOnWorker();
    --running;
  }
  // Counts the parts not yet taken, one at a time; true when this thread
  // counted the last of them.
  template <class GoOn>
  bool CountParts(GoOn go_on) {
    bool last = false;
    for (size_t part; (part = next_part.fetch_add(1)) < trees.size();) {
      CountPart(part, go_on);
      if (--uncounted == 0) last = true;
    }
    return last;
  }
  // Starts `count` workers (the parts are counted on this thread when no
  // worker can be had). The worker that counts the last part joins them.
  void StartWorkers(size_t count) {
    uncounted = trees.size();
    running += count;
    for (size_t k = 0; k < count; ++k) {
      auto work = [this] { WorkerDone(CountParts([] { return true; })); };
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        work();
      }
    }
  }
  // Starts `count` workers that list the parts of `counted` once it is
  // countable (none when no thread can be had).
  void StartListers(size_t count) {
    for (size_t k = 0; k < count; ++k) {
      ++running;
      try {
        workers.emplace_back([this] {
          // The side task first: it needs no part, and the count is not listable yet.
          if (side_task && !side_taken.exchange(true)) side_task();
          while (!countable.load() && !cancel.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
          WorkerDone(countable.load() && CountParts([] { return true; }));
        });
      } catch (const std::system_error&) {
        --running;
      }
    }
  }
  // The calling thread counts the parts no worker has taken (yielding and
  // taking stop requests), then waits for the workers.
  void HelpAndWait() {
    while (!countable.load() && !Done()) Wait();
    if (countable.load())
      CountParts([] {
        rt::MaybeYield();
        return rt::StopState() < 2;
      });
    WaitYielding();
  }
  // Joins the parts of a count that went through (the last worker's step).
  void JoinOnWorker() {
    if (cancel.load()) return;  // a part failed, or a stop request came
    counted.reset();
    try {
      TVedivaranceClusterTree::JoinListed(trees);
      joined = true;
    } catch (...) {
      std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  }
  bool Done() const { return running.load() == 0; }
  // Waits for the workers while yielding; a stop request cancels them.
  void WaitYielding() {
    while (!Done()) Wait();
    Stop();
  }
  // A moment's wait for the workers, yielding; a stop request cancels them.
  void Wait() {
    rt::MaybeYield();
    if (rt::StopState() >= 2) cancel = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    if (!Done()) cancel = true;
    for (std::thread& w : workers) w.join();
    workers.clear();
  }
  // The joined list of a finished count (rethrows a part's failure).
  std::unique_ptr<TVedivaranceClusterTree> Joined() {
    if (failure) std::rethrow_exception(failure);
    if (!joined) {
      counted.reset();  // every part is listed: the counts go before the parts join
      TVedivaranceClusterTree::JoinListed(trees);
    }
    return std::move(trees.front());
  }
};

namespace {
thread_local TClusterPrecount* active_precount = nullptr;
std::atomic<int64_t> during_taken_over{0};
}  // namespace

// The count's thread counts the joined blocks; once a job takes it over,
// the thread counts those left, lists the clusters and ends as a worker of
// that job does.
struct TClusterPrecount::DuringSearch final : line_words::TJoinedBlocksCount {
  DuringSearch(T_WholeHitlinerHolder& h, const TClusterCountParams& p)
      : holder(h), params(p), tree(std::make_unique<TVedivaranceClusterTree>(p.min_freq)), counter(p, *tree) {}
  ~DuringSearch() override { Stop(); }

  T_WholeHitlinerHolder& holder;
  const TClusterCountParams params;
  std::unique_ptr<TVedivaranceClusterTree> tree;  // handed to the job taking over
  TClusterCounter counter;                        // into *tree, on the count's thread
  std::atomic<TClusterPrecount::Job*> job{nullptr};

  bool CancelledToo() const override {
    const TClusterPrecount::Job* j = job.load();
    return j && j->cancel.load(std::memory_order_relaxed);
  }

  bool Count(const TBlock& block) override {
    // The lines to come are not known: room (address space) for the most,
    // asked here, where a failure only drops the count.
    if (!reserved) counter.Reserve(size_t{1} << 24);
    reserved = true;
    const TJoinedRows& r = block.rows;
    const int32_t first = r.table->First();
    const size_t width = static_cast<size_t>(r.table->Last() - first + 1);
    for (size_t i = 0; i < r.rows; ++i) {
      if ((i & 0xFF) == 0 && Cancelled()) return false;
      if (r.usable[i]) counter.Line(r.words_at + i * width, r.barriers + i * width, first);
    }
    return true;
  }

  void Finish(bool whole) override {
    TClusterPrecount::Job& j = *job.load();
    if (j.rows_read) j.rows_read();  // every block read
    if (whole) {
      try {
        counter.Flush();
        counted->EndCounting();
        // Sequences that read alike add up only when a word holds a space.
        if (!j.table->Words().AnyWithSpace()) counted->DropUnlisted();
        // Parts by frequency: the lists then join without comparing texts.
        j.bounds = counted->ListingBounds(j.trees.size());
      } catch (...) {
        j.Failed();
        whole = false;
      }
    }
    // The parts of the list, on this thread and on the others that come for it.
    bool last = false;
    if (whole) {
      j.countable = true;
      last = j.CountParts([] { return true; });
    } else {
      j.cancel = true;  // the listers wait no longer
    }
    j.WorkerDone(last);
  }

  // A job for the count when it read `t` to its end with `p`; this thread
  // is then the job's worker.
  std::unique_ptr<TClusterPrecount::Job> TakeOver(const TClusterCountParams& p,
                                                  const std::shared_ptr<const line_words::TLineWordsTable>& t,
                                                  const TQSBaseHolder& words_for,
                                                  std::function<void()>& side_task,
                                                  std::function<void()>& rows_read) {
    if (!t || !(p == params)) return nullptr;
    std::unique_ptr<TClusterPrecount::Job> taken;
    const size_t listers = static_cast<size_t>(std::max(CorpusThreads() - 2, 1));
    const bool closed = Close(t.get(), [&] {
      // What can fail comes first: once the tree is the job's, nothing may.
      taken = std::make_unique<TClusterPrecount::Job>(p, t, static_cast<size_t>(std::max(CorpusThreads(), 1)));
      taken->workers.reserve(1 + listers);
      counted = tree.get();
      taken->counted = std::move(tree);
      taken->countable = false;
      taken->uncounted = taken->trees.size();
      taken->running = 1;
      taken->words_for = &words_for;
      taken->side_task = std::move(side_task);
      taken->rows_read = std::move(rows_read);
      taken->workers.push_back(TakeThread());
      job = taken.get();
      return true;
    });
    if (!closed) return nullptr;
    ++during_taken_over;
    // The list is made in parts beside the calling thread's other work.
    taken->StartListers(listers);
    return taken;
  }

 private:
  using TJoinedRows = line_words::TLineWordsAhead::TJoinedRows;
  TVedivaranceClusterTree* counted = nullptr;  // the tree, once the job owns it
  bool reserved = false;                        // (the count's thread alone)
};

std::unique_ptr<line_words::TJoinedBlocksCount> CountClustersDuringSearch(T_WholeHitlinerHolder& holder,
                                                                          line_words::TLineWordsAhead& words) {
  if (CorpusThreads() < 3 || !words.Taking()) return nullptr;
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  const TClusterCountParams params = ClusterCountParams(holder.fSettings, shared, false);
  if (params.nmax < std::max(params.nmin, 1) || params.right <= params.left || params.left < words.First() ||
      LastClusterPosition(params) > words.Last())
    return nullptr;
  auto count = std::make_unique<TClusterPrecount::DuringSearch>(holder, params);
  count->Listen(words, holder);
  return count;
}

int64_t ClusterCountsTakenOver() { return during_taken_over.load(); }

bool ClustersCountedDuringSearch(const T_WholeHitlinerHolder& holder) {
  const auto* count = line_words::TJoinedBlocksCount::Of<TClusterPrecount::DuringSearch>(holder);
  return count && count->Counting();
}

TClusterPrecount::TClusterPrecount(T_WholeHitlinerHolder& holder, int32_t workers,
                                   std::function<void()> side_task, std::function<void()> rows_read)
    : holder_(&holder), outer_(active_precount) {
  active_precount = this;
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  const TClusterCountParams params = ClusterCountParams(holder.fSettings, shared, false);
  if (auto* during = line_words::TJoinedBlocksCount::Of<DuringSearch>(holder)) {
    job_ = during->TakeOver(params, line_words::LineWordsFor(holder, params.left, LastClusterPosition(params)),
                            holder, side_task, rows_read);
    if (job_) {
      took_side_task_ = static_cast<bool>(job_->side_task);
      taken_over_ = true;
      return;
    }
  }
  const int32_t threads = CorpusThreads();
  if (workers < 0) workers = threads - 1;
  workers = std::min(workers, threads - 1);
  if (holder.VedivaranceList().Count() < kRowsWorthAWorker || workers < 1) return;
  // More parts than workers: the calling thread takes those left when it
  // comes for the count, so the count does not end on one thread.
  job_ = std::make_unique<Job>(params,
                               line_words::WithRows(holder, line_words::LineWordsFor(holder, params.left,
                                                                                     LastClusterPosition(params))),
                               static_cast<size_t>(std::max(workers, threads)));
  job_->words_for = &holder;
  job_->side_task = std::move(side_task);
  took_side_task_ = static_cast<bool>(job_->side_task);
  job_->StartWorkers(static_cast<size_t>(workers));
}

TClusterPrecount::~TClusterPrecount() {
  job_.reset();
  active_precount = outer_;
}

bool ComputeClusterList(T_WholeHitlinerHolder& holder, bool After_Options_Chosen) {
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  const TClusterCountParams params = ClusterCountParams(holder.fSettings, shared, After_Options_Chosen);
  if (!After_Options_Chosen) {
    holder.fSettings.ClusterNMIn = shared.ClusterNMIn;
    holder.fSettings.ClusterNMax = shared.ClusterNMax;
  }
  if (!dynamic_cast<TVedivaranceClusterList*>(holder.fClusterList.get())) {
    holder.fClusterList = std::make_unique<TVedivaranceClusterList>(&holder, CurrentSignature(rt::CurrentTool()));
    holder.ClearBaseLists();
  }
  auto& list = static_cast<TVedivaranceClusterList&>(*holder.fClusterList);
  list.ClearButNotGridHeadings();
  holder.fSettings.CollocatesStopAt = shared.CollocatesStopAt;

  TVedivaranceList& lines = holder.VedivaranceList();
  if (lines.Count() > 0) {
    // The short message names the step while it runs, and goes with it
    // (also when the count fails).
    LibraryProgress().ProgressShortMessage(vtexts::kClusters);
    struct TShortMessageClearer {
      ~TShortMessageClearer() { LibraryProgress().ProgressShortMessage(u""); }
    } short_message_clearer;
    std::unique_ptr<TVedivaranceClusterTree> tree;
    // The count made on workers meanwhile, when it counted these lines so:
    // waited for here, where stop requests are still taken.
    TClusterPrecount* pre = active_precount;
    while (pre && pre->holder_ != &holder) pre = pre->outer_;
    std::unique_ptr<TClusterPrecount::Job> job;
    if (pre && pre->job_ && pre->job_->params == params && pre->job_->table->Rows() == lines.Count())
      job = std::move(pre->job_);
    if (pre) pre->job_.reset();
    std::exception_ptr failure;
    try {
      if (job) {
        job->HelpAndWait();
        // A count that failed on a worker is made again here.
        if (!job->failure) tree = job->Joined();
      }
      if (!tree) {
        // The lines' words, taken once (shared with the other lists made
        // after the search); a large list is counted in parts, this thread
        // among those counting (it alone yields and takes stop requests).
        const int32_t threads = lines.Count() >= TClusterPrecount::kRowsWorthAWorker ? CorpusThreads() : 1;
        job = std::make_unique<TClusterPrecount::Job>(
            params,
            line_words::WithRows(holder, line_words::LineWordsFor(holder, params.left, LastClusterPosition(params))),
            static_cast<size_t>(std::max(threads, 1)));
        TClusterPrecount::Job& counting = *job;
        const std::thread::id caller = std::this_thread::get_id();
        ParallelFor(
            counting.trees.size(), counting.trees.size(),
            [&](size_t part) {
              if (std::this_thread::get_id() != caller) {
                counting.CountPart(part, [] { return true; });
                return;
              }
              counting.CountPart(part, [] {
                rt::MaybeYield();
                return rt::StopState() < 2;
              });
            },
            [&] {
              rt::MaybeYield();
              if (rt::StopState() >= 2) counting.cancel = true;
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        tree = counting.Joined();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    job.reset();
    if (tree) {
      holder.max_clusters_found = tree->max_found;
      if (params.nmin != params.nmax) {
        LibraryProgress().ProgressLongMessage(
            QSFormat(vtexts::kProcessingNRelatedClusters,
                     {QSNum(static_cast<long long>(tree->fFreqList.size())), QSNum(params.nmin), QSNum(params.nmax)}));
        FindRelatedClusters(tree->fFreqList);
      }
      // The entries are made in parts on the threads, then added in order.
      std::vector<TVedivaranceClusterTreeRecHolder>& listed = tree->fFreqList;
      std::vector<std::unique_ptr<TQSBaseListObject>> made(listed.size());
      const size_t threads = static_cast<size_t>(CorpusThreads());
      const size_t per_part = std::max<size_t>(256, (listed.size() + threads - 1) / threads);
      ParallelFor(
          (listed.size() + per_part - 1) / per_part, threads,
          [&](size_t part) {
            for (size_t i = part * per_part; i < std::min(listed.size(), (part + 1) * per_part); ++i) {
              TVedivaranceClusterTreeRecHolder& h = listed[i];
              if (!h.data.line) h.data.line.reset(holder.NewWordFromString(h.text));
              made[i] = std::make_unique<TVedivaranceClusterEntry>(&list, &holder, std::move(h.data));
            }
          },
          [] {
            rt::MaybeYield();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          });
      std::vector<TQSBaseListObject*> rows(made.size());
      for (size_t i = 0; i < made.size(); ++i) rows[i] = made[i].get();
      if (!rows.empty()) list.AddRows(rows.data(), rows.size());  // takes them over (or fails taking none)
      for (std::unique_ptr<TQSBaseListObject>& e : made) static_cast<void>(e.release());
      listed.clear();
    }
    list.MarkModified(8);
    if (failure) std::rethrow_exception(failure);
  }
  LibraryProgress().ClearBarsOnly();
  holder.work_done.Clusters_computed = true;
  return list.Count() > 0;
}

bool T_WholeHitlinerHolder::ComputeClusters(bool After_Options_Chosen) {
  return ComputeClusterList(*this, After_Options_Chosen);
}

// ---- entry ---------------------------------------------------------------------------------------

TVedivaranceClusterEntry::TVedivaranceClusterEntry(TQSBaseDataClass* list, TQSBaseHolder* holder,
                                                   TClusterEntryRec&& d)
    : TQSBaseListObject(list, holder), data(std::move(d)) {}

std::u16string TVedivaranceClusterEntry::Text() const {
  return (Holder() ? *Holder() : FallbackHolder()).WordAsString(data.line.get());
}

float TVedivaranceClusterEntry::GetAValueAsSingle(int32_t row, int32_t column) const {
  return Parent() ? Parent()->NumericalData(column, row).value : 0.0f;
}

std::u16string TVedivaranceClusterEntry::GetAWordAsString(int32_t row, int32_t column) const {
  if ((column & 0xFF) == 1) return Text();
  return TQSBaseListObject::GetAWordAsString(row, column);
}

void TVedivaranceClusterEntry::SetAWordAsString(int32_t, int32_t column, const std::u16string& value) {
  if ((column & 0xFF) != 1) return;
  data.line.reset((Holder() ? *Holder() : FallbackHolder()).NewWordFromString(value));
}

bool TVedivaranceClusterEntry::SaveToStream(TQSStream& s) const {
  return StreamBody(u"could not write a cluster row", [&] {
    const TQSBaseHolder& h = Holder() ? *Holder() : FallbackHolder();
    const bool freq = s.WriteBuffer(&data.frequency, 4);
    h.WriteWord(s, data.line.get());
    const bool length = freq && s.WriteBuffer(&data.cluster_length, 4);
    WriteAString(s, data.related_line.str());
    return length;
  });
}

bool TVedivaranceClusterEntry::ReadFromStream(TQSStream& s) {
  return StreamBody(u"could not read a cluster row", [&] {
    ZeroTheDataRec();
    const TQSBaseHolder& h = Holder() ? *Holder() : FallbackHolder();
    if (!s.ReadBuffer(&data.frequency, 4)) return false;
    if (Parent()) Parent()->WidenFreqRange(data.frequency);
    void* word = nullptr;
    if (!h.ReadWord(s, word)) return false;
    data.line.reset(word);
    const int32_t version = Parent() ? Parent()->GetVersionNumber() : kClusterListVersion;
    if (version <= 10) return true;
    if (!s.ReadBuffer(&data.cluster_length, 4)) return false;
    std::u16string related;
    if (!ReadAString(s, related)) return false;
    data.related_line = related;
    return true;
  });
}

// ---- list ----------------------------------------------------------------------------------------

TVedivaranceClusterList::TVedivaranceClusterList(TQSBaseHolder* holder, int32_t signature, TTextoriumList list_type,
                                                 uint8_t grid_kind)
    : TQSBaseLemmaMatchCapableList(holder, &MakeEntryOf<TVedivaranceClusterEntry>, signature, list_type, grid_kind) {
  SetVersionNumber(kClusterListVersion);
  SetSortSettingsToDefault(true);
}

TClusterEntryRec TVedivaranceClusterList::ClusterData(int32_t row) const {
  TClusterEntryRec d;
  if (const TVedivaranceClusterEntry* e = Row(row)) {
    d.frequency = e->data.frequency;
    d.cluster_length = e->data.cluster_length;
    d.related_line = e->data.related_line;
  }
  return d;
}

void TVedivaranceClusterList::SetClusterLengths() {
  for (int32_t r = 0; r < Count(); ++r) {
    TVedivaranceClusterEntry* e = Row(r);
    if (!e) continue;
    std::u16string t = e->Text();
    const size_t a = t.find_first_not_of(u' ');
    const size_t b = t.find_last_not_of(u' ');
    t = a == std::u16string::npos ? std::u16string() : t.substr(a, b - a + 1);
    e->data.cluster_length = 1 + static_cast<int32_t>(std::count(t.begin(), t.end(), u' '));
  }
}

TGrid_data_rec TVedivaranceClusterList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!c.cell_in_data || c.cell_filled) return c;
  const TClusterEntryRec d = ClusterData(c.data_row);
  const int32_t col = c.true_col & 0xFF;
  const bool numeric = col == 0 || col == 2 || col == 4 || (c.is_numeric && col > 5);
  if (numeric) {
    c.cell_kind = gdk_number;
    c.is_numeric = true;
    c.numbers = NumericalData(c.true_col, c.data_row);
    CheckForDontShowConstAndDecimals(c);
    if (c.colour_percentages && GetShouldColourPercentages())
      c.cell_colour = static_cast<uint32_t>(GetAPercentageColour(static_cast<uint32_t>(std::lround(c.numbers.value))));
    return c;
  }
  c.cell_kind = gdk_text;
  c.is_numeric = false;
  if (col == 1)
    c.text = GetSomeWordAsString(c.data_row, c.true_col);
  else if (col == 5)
    c.text = d.related_line;
  else if (col == 3 || IsASetColumnColumn(c.true_col))
    c.text = GetACategoryString(c.data_row, c.true_col);
  else
    c.text = u"bolol";
  return c;
}

TNumberDisplayAndSinglesRec TVedivaranceClusterList::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r = TQSBaseLemmaMatchCapableList::NumericalData(column, row);
  const TClusterEntryRec d = ClusterData(row);
  switch (column & 0xFF) {
    case 0: r.value = static_cast<float>(row + 1); break;
    case 2: r.value = static_cast<float>(d.frequency); break;
    case 4: r.value = static_cast<float>(d.cluster_length); break;
    default:
      if (column > 5) return GetParsedValue(column - OfficialStandardNOfHeaders(lt_vedivarance_clusters), row);
      r.value = 1;
  }
  return r;
}

int32_t TVedivaranceClusterList::HeaderColumnToSortNeeded(int32_t, int32_t column) {
  switch (column & 0xFF) {
    case 1: return 0;
    case 2: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 1;
  }
}

void TVedivaranceClusterList::Set1Sort(int32_t level, int32_t key) {
  using Keys = TSortKeyTable<TVedivaranceClusterList>;
  using L = TVedivaranceClusterList;
  using E = const TQSBaseListObject&;
  using C = TVedivaranceClusterEntry;
  static const Keys keys{
      {Keys::Key(0,
                [](L& list, E o, size_t l) {
                  return CompareWithPivotRow(list.pivot_, o, l, [&list](const C& e, const C& p) {
                    return list.Holder() ? list.Holder()->CompareWords(e.data.line.get(), p.data.line.get())
                                         : e.Text().compare(p.Text());
                  });
                }),
      Keys::Key(1, [](L& list, E o, size_t l) { return list.CompareCategories(o.GetCategory(), list.pivot_category_[l]); }),
      Keys::Key(2,
                [](L& list, E o, size_t l) {
                  return CompareWithPivotRow(list.pivot_, o, l, [](const C& e, const C& p) {
                    return IntegerComparison(e.data.frequency, p.data.frequency);
                  });
                }),
      Keys::Key(3,
                [](L& list, E o, size_t l) {
                  return CompareWithPivotRow(list.pivot_, o, l, [](const C& e, const C& p) {
                    return IntegerComparison(e.data.cluster_length, p.data.cluster_length);
                  });
                }),
      Keys::Key(4,
                [](L& list, E o, size_t l) {
                  return CompareWithPivotRow(list.pivot_, o, l, [&list](const C& e, const C& p) {
                    return list.BaseStringComparison(e.data.related_line.str(), p.data.related_line.str());
                  });
                })},
      {.mask = 0xFF}};
  keys.SetLevel<TQSBaseLemmaMatchCapableList>(*this, level, key);
}

void TVedivaranceClusterList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  NotePivotRow(pivot_, pivot_category_, pivot, level);
}

void TVedivaranceClusterList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 0);
  ToggleMainSortAscendsUntilAscending();
}

TWordFreqAndSourceNum TVedivaranceClusterList::GetOneCloudDatum(int32_t row) {
  TWordFreqAndSourceNum d;
  if (row < 0 || row >= Count()) return d;
  if (const TVedivaranceClusterEntry* e = Row(row)) {
    d.word = e->Text();
    d.freq = e->data.frequency;
    d.source_num = row + 1;
  }
  return d;
}

bool TVedivaranceClusterList::SaveToStream(TQSStream& s) {
  if (GetVersionNumber() < kClusterListVersion) SetVersionNumber(kClusterListVersion);
  return TQSBaseLemmaMatchCapableList::SaveToStream(s);
}

}  // namespace qs
