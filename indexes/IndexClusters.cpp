// Clusters from a word-list index (see IndexClusters.h).
#include "indexes/IndexClusters.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <cmath>

#include "engine/MathsRoutines.h"
#include "engine/ParallelLoop.h"
#include "engine/ParallelSort.h"
#include "engine/Progress.h"
#include "engine/SmallRoutines.h"
#include "indexes/IndexHandler.h"
#include "indexes/IndexTexts.h"
#include "indexes/IndexTokenView.h"
#include "indexes/NodeWordProgress.h"
#include "lemmatix.h"
#include "platform/failure.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "results/Textoriumholder.h"
#include "results/TextoriumholderTexts.h"
#include "wordlists/WordlistTreeStats.h"

namespace qs {

// Size decides before content, so {9} comes before {1, 2}, and {1, 2} before {1, 3}.
// TClusterCounter::InOrder sorts by the same rule within a tree without calling this function, so
// a change to the order has to be made in both places.
int CompareByMWIWordTypes(const TTypeRecArray& a, const TTypeRecArray& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// Empties the table at a cost that follows the number of clusters counted, not the size of slots_,
// which matters because most node words are rare and one frequent word may have made the table
// large.
void TClusterCounter::Clear() {
  for (const Entry& e : entries_) {
    // Entries sit where their probe ends; clear just those slots.
    const size_t mask = slots_.size() - 1;
    // Clears from the entry's home slot to the end of the occupied run, taking neighbours' slots
    // with it. A later entry whose run has already been cleared stops at once: the earlier walk
    // went on to the run's end, so nothing is left beyond the gap. This needs slots_ and entries_
    // still unchanged, hence the clearing of entries_ afterwards.
    for (size_t i = e.hash & mask;; i = (i + 1) & mask)
      if (slots_[i] == 0) break; else slots_[i] = 0;
  }
  entries_.clear();
  keys_.clear();
  hits_.clear();
  most_frequent_cluster = 0;
}

// Sizes go 1024, 2048, 4096 and so on. They must stay powers of two, since a slot is found with
// `hash & (size - 1)`. Entries and their words stay where they are; only the slot numbers are
// built again, from the stored hashes.
void TClusterCounter::Grow() {
  const size_t size = std::max<size_t>(slots_.size() * 2, 1024);
  slots_.assign(size, 0);
  const size_t mask = size - 1;
  for (size_t k = 0; k < entries_.size(); ++k) {
    size_t i = entries_[k].hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(k + 1);
  }
}

// Finds the cluster by linear probing or appends it, then updates its counts and, if hits are
// kept, its chain of hits. The caller's hash is taken as given: if it were not built from the same
// tree and masked words, equal clusters would end up as separate entries.
void TClusterCounter::Add(const uint32_t* types, int32_t n, uint64_t hash, int32_t tree, int32_t text,
                          int32_t byte_pos) {
  // Keeps the table at most half full, so a probe is bound to meet an empty slot and end. With
  // 1024 slots, 512 entries fit; the next call finds 513 * 2 = 1026 > 1024 and doubles the table.
  // It must come before the mask is taken, as growing moves every slot.
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  Entry* found = nullptr;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    Entry& e = entries_[slots_[i] - 1];
    // The cheap fields are compared first; the words themselves are compared only when hash,
    // length and tree agree, so two clusters sharing a hash are still kept apart.
    if (e.hash != hash || e.len != n || e.tree != tree) continue;
    const uint32_t* k = keys_.data() + e.key_at;
    int32_t j = 0;
    while (j < n && k[j] == (types[j] & kTypeNumberMask)) ++j;
    if (j == n) {
      found = &e;
      break;
    }
  }
  if (found == nullptr) {
    const auto at = static_cast<uint32_t>(keys_.size());
    for (int32_t j = 0; j < n; ++j) keys_.push_back(types[j] & kTypeNumberMask);
    entries_.push_back(Entry{hash, at, n, tree, 1, 1, text, -1, -1});
    // The probe stopped at the empty slot i, which is where a later search for this cluster will
    // arrive. The size after the push is the entry's index plus one, leaving 0 to mean empty.
    slots_[i] = static_cast<uint32_t>(entries_.size());
    found = &entries_.back();
  } else {
    ++found->freq;
    // Only the text of the latest occurrence is remembered, so the count of texts is right when
    // occurrences arrive grouped by text: texts 3, 3, 5 give 2, while 3, 5, 3 would give 3.
    if (found->file_number != text) {
      ++found->n_files;
      found->file_number = text;
    }
  }
  // The hits of all clusters share one array and are linked by index, each new one added at the
  // tail, so InOrder reads them back in the order they were counted. Indexes stay valid when the
  // array is reallocated, as pointers would not.
  if (keep_hits_) {
    const auto h = static_cast<int32_t>(hits_.size());
    hits_.push_back(Hit{text, byte_pos, -1});
    if (found->last_hit >= 0) hits_[static_cast<size_t>(found->last_hit)].next = h; else found->first_hit = h;
    found->last_hit = h;
  }
}

// Sorts pointers rather than entries, because slots_ refers to entries by position. The pointers
// in kept_ hold only until the next Add or Clear, so they are gathered afresh at each call.
size_t TClusterCounter::InOrder(std::vector<TNeighbourRec>& out, std::vector<int32_t>& trees) {
  trees.clear();
  std::vector<const Entry*>& kept = kept_;
  kept.clear();
  for (const Entry& e : entries_) {
    if (e.freq < min_freq_) continue;
    kept.push_back(&e);
    most_frequent_cluster = std::max(most_frequent_cluster, e.freq);
  }
  const uint32_t* keys = keys_.data();
  std::sort(kept.begin(), kept.end(), [keys](const Entry* a, const Entry* b) {
    if (a->tree != b->tree) return a->tree < b->tree;
    if (a->len != b->len) return a->len < b->len;
    return std::lexicographical_compare(keys + a->key_at, keys + a->key_at + a->len, keys + b->key_at,
                                        keys + b->key_at + b->len);
  });
  // `out` grows but never shrinks, so its records keep the memory of their vectors from one node
  // word to the next. Callers must go by the returned count, not by out.size().
  if (out.size() < kept.size()) out.resize(kept.size());
  trees.reserve(kept.size());
  for (size_t k = 0; k < kept.size(); ++k) {
    const Entry& e = *kept[k];
    TNeighbourRec& r = out[k];
    r.neighbour_n_files = e.n_files;
    r.file_number = e.file_number;
    r.freq = e.freq;
    r.neighbours.assign(keys + e.key_at, keys + e.key_at + e.len);
    r.hits_info.clear();
    for (int32_t h = e.first_hit; h >= 0; h = hits_[static_cast<size_t>(h)].next)
      r.hits_info.emplace_back(hits_[static_cast<size_t>(h)].text, hits_[static_cast<size_t>(h)].pos);
    trees.push_back(e.tree);
  }
  return kept.size();
}

TCorpusByteDivisions::TCorpusByteDivisions(const TQSStatsList& stats, int32_t divisions) {
  const int32_t texts = stats.Count();
  text_start_.assign(static_cast<size_t>(texts) + 1, 0);
  for (int32_t i = 0; i < texts; ++i) {
    const TStatsEntry* e = stats.Entry(i);
    // Running total of the text sizes: texts of 100 and 50 bytes give 0, 100, 150. A text without
    // a statistics entry adds nothing, so the texts after it keep their index in the array.
    text_start_[static_cast<size_t>(i) + 1] = text_start_[static_cast<size_t>(i)] + (e ? e->BaseData().text_size : 0);
  }
  limits_ = ByteDivisions(text_start_.back(), divisions);
}

float TCorpusByteDivisions::DispersionOf(const std::vector<std::pair<int32_t, int32_t>>& places) const {
  if (places.empty() || limits_.empty()) return 0;
  const auto divisions = static_cast<int32_t>(limits_.size());
  const auto texts = static_cast<int32_t>(text_start_.size()) - 1;
  // The counts are a mutable member reused between calls, so although this method is const, one
  // object must not be used by two threads at once.
  counts_.assign(limits_.size(), 0);
  for (const auto& [text, pos] : places) {
    // Text numbers start at 1, so text 2 at byte 7 after a first text of 100 bytes gives 107. An
    // unknown text number gets a base of minus 2 to the 40th, so far below zero that no 32-bit
    // position can bring the offset back into the corpus.
    const int64_t offset =
        (text >= 1 && text <= texts ? text_start_[static_cast<size_t>(text) - 1] : int64_t{-1} << 40) + pos;
    const int32_t d = CorrectDivision(limits_, offset);
    if (d < 0 || d >= divisions) {
      rt::AddToLogFile(u"dispersion: a place lies outside the corpus divisions");
      continue;
    }
    ++counts_[static_cast<size_t>(d)];
  }
  float v = DispersionValue(counts_);
  if (!(v >= 0)) {
    rt::AddToLogFile(u"dispersion: a value below 0 was computed again");
    v = DispersionValue(counts_);
  }
  return v;
}

// Adds up the text sizes anew at each call. For many clusters of the same index, one
// TCorpusByteDivisions used again spares that work.
float ClusterDispersion(const TNeighbourRec& cluster, const TQSStatsList& stats, int32_t divisions) {
  if (cluster.hits_info.empty() || divisions <= 0) return 0;
  return TCorpusByteDivisions(stats, divisions).DispersionOf(cluster.hits_info);
}

// The flag is false as soon as one type number has no word; the string then holds the words before
// it, without a trailing space, as the separator is added only after a word has been found.
std::pair<std::u16string, bool> TIndexHandler::TypeRecArrayToString(const TTypeRecArray& types) const {
  std::u16string out;
  for (size_t i = 0; i < types.size(); ++i) {
    std::u16string w;
    // Marker bits are masked off first, so a wildcard is still recognised when its record carries
    // a marker.
    if ((types[i] & kTypeNumberMask) == kWildcardTypeNumber) {
      w = u"*";
    } else {
      const void* p = WordFromWordType(types[i]);
      if (!p) return {out, false};
      w = WidestringFromPointer(p);
    }
    if (i) out += u' ';
    out += w;
  }
  return {out, true};
}

namespace {

// Whether a record ends a cluster (a marker on a cluster's last word is
// allowed) under the stop-at mode.
bool IsStop(uint32_t type, uint8_t mode) {
  const uint32_t m = type & kMarkerMask;
  if (!m) return false;
  // The end of a text stops a cluster in every mode, also in those the switch does not list, which
  // stop at nothing else.
  if (m & kMarkerEndOfText) return true;
  switch (mode) {
    case 1: return true;
    case 2: return (m & (kMarkerSentenceEnd | kMarkerParagraphEnd)) != 0;
    case 3: case 4: case 5: return (m & kMarkerParagraphEnd) != 0;
    default: return false;
  }
}

}  // namespace

// Applies the tests from stop list to frequency share and sorts what passes. A stop request ends
// the walk early and leaves a shorter list. The pointers returned are the tree's own records, not
// copies.
std::vector<TIndexTypeRec*> TIndexHandler::FirstFilterNodes() {
  const auto& cs = IndexSettings.cluster_settings;
  const bool numbers_removed = IndexSettings.relation_settings.numbers_removed != 0;
  const int64_t n_tokens = fTokenFileStream ? fTokenFileStream->RecordsNow() : 0;
  // The total stored for the index is preferred, with the number of token records as a substitute.
  // If both are 0, the percentage test below is passed over rather than dividing by zero.
  const int64_t total = TotalTokensInIndex > 0 ? TotalTokensInIndex : n_tokens;
  const uint32_t lcid = IndexSettings.text_settings.lang.lcid;
  const bool use_stop = cs.use_stop_list && rt::ListLoaded(2);
  TypeIndexTree.fUsing_stoplist = use_stop;
  std::vector<std::u16string> selection;
  // Both the selection and the words tested are upper-cased under the index's language, so case
  // makes no difference; the sort that follows is what the binary search relies on.
  for (const std::u16string& w : ItemsToProcess) selection.push_back(rt::UpperCased(lcid, w));
  std::sort(selection.begin(), selection.end());
  std::vector<TIndexTypeRec*> nodes;
  const std::vector<TIndexTypeRec*>& types = TypeIndexTree.Records();
  const int64_t n_types = static_cast<int64_t>(types.size());
  for (int64_t k = 0; k < n_types; ++k) {
    // The walk's place (shown only when it changes).
    LibraryProgress().ThisPercent(static_cast<int32_t>(k * 100 / n_types));
    TIndexTypeRec* r = types[static_cast<size_t>(k)];
    if (rt::StopState()) break;
    if (!r || !r->w) continue;
    if (use_stop && FoundInTheList(static_cast<uint8_t>(rt::CurrentTool()), r->w, unicode_ ? 1 : 0, 2)) continue;
    const std::u16string word = WidestringFromPointer(r->w);
    if (numbers_removed && word.find(u'#') != std::u16string::npos) {
      // ComputeClusters sets this to -1 beforehand, so it stays -1 when no such word is met or
      // numbers are kept. If several words contain '#', the last one walked is remembered.
      HashNumber = static_cast<int32_t>(r->word_type_num);
      continue;
    }
    if (process_selection != ipt_all &&
        !std::binary_search(selection.begin(), selection.end(), rt::UpperCased(lcid, word)))
      continue;
    if (r->freq < cs.min_freq) continue;
    // The share is in percent of all tokens: a word occurring 600 times in 10,000 has 6 and is
    // dropped when the limit is 5. A share equal to the limit stays.
    if (total > 0 && static_cast<float>(100.0 * r->freq / static_cast<double>(total)) > cs.max_working_percentage)
      continue;
    nodes.push_back(r);
  }
  // In the order of the holder's comparison of words, equal words as found:
  // each word's collation key is made once (in parts, on the threads) and
  // the keys are compared as bytes, which gives that order.
  constexpr size_t kPart = 4096;
  std::string keys;
  std::vector<size_t> key_end;
  const uint32_t lcid_of_words = word_holder_.LCID();
  MakeKeysInParts(
      nodes.size(), (nodes.size() + kPart - 1) / kPart,
      [](size_t parts, const std::function<void(size_t)>& job) {
        ParallelFor(parts, static_cast<size_t>(CorpusThreads()), job, [] { rt::MaybeYield(); });
      },
      [&](size_t k, std::string& out) {
        rt::AppendCollationKey(lcid_of_words, word_holder_.WordAsString(nodes[k]->w), out);
      },
      keys, key_end);
  // The keys lie end to end in one string and key_end holds where each stops: with ends 5 and 9,
  // key 1 is bytes 5 to 8.
  auto key_of = [&](size_t k) {
    const size_t from = k == 0 ? 0 : key_end[k - 1];
    return std::string_view(keys).substr(from, key_end[k] - from);
  };
  std::vector<uint32_t> order(nodes.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<uint32_t>(k);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int c = key_of(a).compare(key_of(b));
    // std::sort does not keep equal items in place, so the original index settles ties.
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<TIndexTypeRec*> sorted(nodes.size());
  for (size_t k = 0; k < order.size(); ++k) sorted[k] = nodes[order[k]];
  return sorted;
}

// Runs in three steps: choose the node words, load the token records, then count and report word
// by word. Workers only fill slots; handlers, messages and failures are left to the calling
// thread, which takes the words in sorted order whatever order the workers finish in.
bool TIndexHandler::ComputeClusters() {
  HashNumber = -1;
  // Set before the first possible failure, so each early return leaves the index marked as having
  // no computed clusters.
  ClustersComputed = false;
  MostFrequentCluster = 0;
  rt::SetStopState(0);
  LibraryProgress().ClearBarsOnly();
  const auto& cs = IndexSettings.cluster_settings;
  const uint8_t stop_at = IndexSettings.relation_settings.stop_at;
  if (cs.max_size > kMaxClusterSize) {
    rt::Fail(u"clusters of more than 102 words cannot be computed");
    return false;
  }
  if (!RereadTypesIfMarked()) return false;
  {
    const std::u16string stage = QSFormat(idxtexts::kComputingX, {idxtexts::kClusters});
    LibraryProgress().ProgressLongMessage(stage);
    SetProcessingStage(stage, u"ComputeClusters");
  }
  TTokenFileStream* tokens = TokenStream();
  if (!tokens || !tokens->IsOpen()) {
    rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
    return false;
  }
  const std::vector<TIndexTypeRec*> nodes = FirstFilterNodes();
  // Which type numbers are node words (consulted only with a selection).
  std::vector<bool> node_flags;
  for (const TIndexTypeRec* r : nodes) {
    const uint32_t t = r->word_type_num & kTypeNumberMask;
    if (t >= node_flags.size()) node_flags.resize(static_cast<size_t>(t) + 1, false);
    node_flags[t] = true;
  }
  // The bounds check is needed because the tokens also hold words that were filtered out, whose
  // type numbers can lie beyond the highest node word.
  auto is_node = [&](uint32_t t) {
    t &= kTypeNumberMask;
    return t < node_flags.size() && node_flags[t];
  };
  TIndexTokenView view;
  if (!view.Load(*tokens, cs.dispersion != 0, static_cast<uint32_t>(node_flags.size()))) {
    rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
    return false;
  }
  const int64_t n_tokens = view.Count();
  const int64_t total = TotalTokensInIndex > 0 ? TotalTokensInIndex : n_tokens;

  const bool per_text = IndexSettings.clusters_per_text != 0;
  // One tree for each text, or a single tree 0 for the whole corpus. The minimum of 1 keeps the
  // tree count usable without statistics.
  const int32_t n_trees = per_text ? std::max<int32_t>(fStats ? fStats->Count() : 0, 1) : 1;
  const int32_t min_size = std::max<int32_t>(cs.min_size, 1);
  const int32_t max_size = cs.max_size;
  const bool selected = process_selection != ipt_all;
  const uint32_t* const all_types = view.Types();
  const int32_t* const all_texts = view.Texts();
  const int32_t* const all_bytes = view.BytePositions();
  // Counts the clusters of the occurrence at p; False for a text number
  // outside the per-text lists.
  auto count_at = [&](TClusterCounter& counter, int64_t p) {
    // Without a selection only clusters starting at p are counted. With one, the node word may
    // stand anywhere in the cluster: for max_size 3 and p = 10 the starts are 8, 9 and 10, cut off
    // at the first token of the corpus.
    const int64_t first_start = selected ? std::max<int64_t>(p - max_size + 1, 0) : p;
    for (int64_t s = first_start; s <= p; ++s) {
      const uint32_t* types = all_types + s;
      const int32_t* texts = all_texts + s;
      const int32_t have = static_cast<int32_t>(std::min<int64_t>(max_size, n_tokens - s));
      // With a selection a cluster is counted at the first node word it
      // holds, so each occurrence is counted once.
      const int32_t node_at = static_cast<int32_t>(p - s);
      if (selected) {
        // Equal clusters have the same first node word, so this rule also gathers the whole
        // frequency of a cluster under one node word. If tokens 9 and 10 are both nodes, the run 8
        // to 10 is counted at 9 and passed over at 10.
        bool earlier = false;
        for (int32_t k = 0; k < node_at && !earlier; ++k) earlier = is_node(types[k]);
        if (earlier) continue;
      }
      const int32_t tree = per_text ? texts[0] - 1 : 0;
      uint64_t hash = TClusterCounter::HashStart(tree);
      for (int32_t len = 1; len <= have; ++len) {
        // Looks at the word before the one being added: a marker there closes the cluster, while
        // one on the newest word still lets the cluster of this length be counted.
        if (len >= 2 && IsStop(types[len - 2], stop_at)) break;
        // Must run before the length test below, since the hash of a longer cluster is built on
        // all its words, including those of lengths that are not counted.
        hash = TClusterCounter::HashMore(hash, types[len - 1]);
        // The cluster has to reach the node word: with start 8 and p = 10, node_at is 2 and
        // counting begins at length 3.
        if (len < min_size || len <= node_at) continue;
        if (texts[0] != texts[len - 1]) break;
        if (per_text && (tree < 0 || tree >= n_trees)) return false;
        counter.Add(types, len, hash, tree, texts[0], all_bytes ? all_bytes[s] : 0);
      }
    }
    return true;
  };
  const char16_t* const kTextOutside = u"AddNGram cluster problem: a text number outside the texts of the index";

  // One node word's clusters, counted on any thread.
  struct TNodeClusters {
    // Only the first n records belong to the current word; the rest are left over from earlier
    // ones and kept for their memory.
    std::vector<TNeighbourRec> found;
    std::vector<int32_t> trees;
    size_t n = 0;
    int64_t visits = 0;  // occurrences visited
    int32_t most_frequent = 0;
    bool outside = false;     // a text number outside the per-text lists
    bool walk_chain = false;  // its places are not known: the calling thread walks its chain
  };
  // Counts a node word from its known places; `stop` is asked at every
  // occurrence, and `at_step` is told the visits begun before every 4,096th
  // (for the word's progress). False when its places are not known.
  auto count_places = [&](const TIndexTypeRec* node, TClusterCounter& counter, TNodeClusters& out,
                          const std::function<bool()>& stop, const std::function<void(int64_t)>& at_step) {
    int32_t n_places = 0;
    const int32_t* places =
        view.PlacesOf(node->word_type_num & kTypeNumberMask, node->first_token_place, node->freq, n_places);
    if (!places) return false;
    const auto started = std::chrono::steady_clock::now();
    counter.Clear();
    out.outside = false;
    out.visits = 0;
    // The places are known ahead: the records of later ones are fetched
    // while earlier ones are counted.
    constexpr int32_t kAhead = 16;
    for (int32_t visit = 0; visit < n_places; ++visit) {
      // A time limit of 0 or less means none. When the limit is reached, the clusters counted so
      // far are still sorted and reported, so their frequencies cover only the occurrences
      // visited.
      if (stop() || (cs.seconds_per_node > 0 &&
                     std::chrono::steady_clock::now() - started > std::chrono::seconds(cs.seconds_per_node)))
        break;
      out.visits = visit + 1;
      if (visit % TNodeWordProgress::kVisitsAStep == 0) at_step(out.visits);
      if (visit + kAhead < n_places) {
        __builtin_prefetch(all_types + places[visit + kAhead]);
        __builtin_prefetch(all_texts + places[visit + kAhead]);
      }
      if (!count_at(counter, places[visit])) {
        out.outside = true;
        break;
      }
    }
    out.n = counter.InOrder(out.found, out.trees);
    out.most_frequent = counter.most_frequent_cluster;
    return true;
  };

  const int32_t n_nodes = static_cast<int32_t>(nodes.size());
  // If the largest size is below the smallest there is nothing to count: no workers are started
  // and the loop over the words ends at once, yet the run still finishes as done.
  const bool counting = max_size >= min_size;
  // Node words are counted ahead on worker threads (each with its own
  // table), in batches of neighbouring node words (most are rare), and
  // reported here, in order; yielding and stop requests stay on this thread.
  // A word long enough to show its progress more than once begins a batch:
  // the calling thread waits for it as the word shown, and shows its
  // progress as the worker counts it.
  std::vector<int32_t> batch_start;
  {
    int64_t occurrences = 0;
    for (int32_t i = 0; i < n_nodes; ++i) {
      if (batch_start.empty() || occurrences >= (int64_t{1} << 15) || i - batch_start.back() >= 1024 ||
          nodes[static_cast<size_t>(i)]->freq > TNodeWordProgress::kVisitsAStep) {
        batch_start.push_back(i);
        occurrences = 0;
      }
      // The 16 stands for the fixed work per word, so that very rare words also fill a batch.
      // Words of frequency 100 weigh 116 each, and 283 of them (32,828) pass the limit of 32,768;
      // words of frequency 1 reach the limit of 1024 words first.
      occurrences += std::max(nodes[static_cast<size_t>(i)]->freq, 0) + 16;
    }
    // A closing limit, so that batch b is always the words from batch_start[b] up to but not
    // including batch_start[b + 1].
    batch_start.push_back(n_nodes);
  }
  const auto n_batches = static_cast<int32_t>(batch_start.size()) - 1;
  // The calling thread counts as one of the threads: with 8 allowed and 3 batches, 2 workers are
  // made. With a single batch or thread, all counting is done here.
  const int32_t workers = counting && n_batches > 1 ? std::min(CorpusThreads(), n_batches) - 1 : 0;
  // Three slots per worker let them run ahead of the reporting while bounding the memory held. Two
  // workers give 6 slots.
  const int32_t ring = std::max(workers, 1) * 3;
  std::vector<std::vector<TNodeClusters>> slots(static_cast<size_t>(ring));
  std::vector<uint8_t> slot_done(static_cast<size_t>(ring), 0);
  // Per slot: the visits begun of its batch's first word, as the worker counts it.
  const std::unique_ptr<std::atomic<int64_t>[]> first_visits(new std::atomic<int64_t>[static_cast<size_t>(ring)]());
  std::mutex mutex;
  std::condition_variable work_cv, done_cv;
  // Both are changed under the mutex. `reported` is written by the calling thread alone, which may
  // therefore read it without the lock.
  int32_t next_batch = 0, reported = 0;  // batches
  bool stopping = false;
  std::atomic<bool> stop_now{false};
  std::vector<std::thread> threads;
  auto work = [&] {
    TClusterCounter counter(cs.min_freq, cs.dispersion != 0);
    const std::function<bool()> stop = [&] { return stop_now.load(std::memory_order_relaxed); };
    for (;;) {
      int32_t b;
      {
        std::unique_lock<std::mutex> lock(mutex);
        // A batch may be taken only while its slot is free. With 6 slots and 4 batches reported,
        // batches up to 9 may start; batch 10 would overwrite slot 4, which batch 4 still holds.
        work_cv.wait(lock, [&] { return stopping || next_batch >= n_batches || next_batch < reported + ring; });
        if (stopping || next_batch >= n_batches) return;
        b = next_batch++;
      }
      std::vector<TNodeClusters>& out = slots[static_cast<size_t>(b % ring)];
      const int32_t first = batch_start[static_cast<size_t>(b)];
      const int32_t count = batch_start[static_cast<size_t>(b) + 1] - first;
      try {
        if (out.size() < static_cast<size_t>(count)) out.resize(static_cast<size_t>(count));
        // Marked before counting starts, so that a word the loop below does not finish, because of
        // an exception or a stop, is recognised and walked by the calling thread.
        for (int32_t j = 0; j < count; ++j) out[static_cast<size_t>(j)].walk_chain = true;
        std::atomic<int64_t>& begun = first_visits[static_cast<size_t>(b % ring)];
        const std::function<void(int64_t)> first_step = [&begun](int64_t v) {
          begun.store(v, std::memory_order_relaxed);
        };
        const std::function<void(int64_t)> other_step = [](int64_t) {};
        for (int32_t j = 0; j < count && !stop(); ++j)
          out[static_cast<size_t>(j)].walk_chain =
              !count_places(nodes[static_cast<size_t>(first + j)], counter, out[static_cast<size_t>(j)], stop,
                            j == 0 ? first_step : other_step);
      } catch (...) {
        // Out of memory here: the calling thread counts what is left.
      }
      {
        // Done even after an exception, as the calling thread would otherwise wait for this slot
        // without end. The lock also makes the results written above visible to that thread.
        std::lock_guard<std::mutex> lock(mutex);
        slot_done[static_cast<size_t>(b % ring)] = 1;
      }
      done_cv.notify_all();
    }
  };
  try {
    for (int32_t k = 0; k < workers; ++k) threads.emplace_back(work);
  } catch (...) {
    // Fewer threads than asked for: the ones made (maybe none) carry on.
  }
  const bool ahead = !threads.empty();
  auto finish_workers = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Set under the mutex so that a worker between testing its condition and falling asleep
      // cannot miss the wake-up. stop_now is separate because the counting loop reads it at every
      // occurrence without locking.
      stopping = true;
    }
    stop_now = true;
    work_cv.notify_all();
    for (std::thread& t : threads) t.join();
    threads.clear();
  };
  // Joins the workers on every way out, including an exception from a handler; destroying a thread
  // that is still joinable would end the program. It is declared after all that the workers use,
  // so it is destroyed first. After the explicit call at the end, it finds no threads left to
  // join.
  struct TJoinAtExit {
    const std::function<void()> join;
    ~TJoinAtExit() { join(); }
  } join_at_exit{finish_workers};

  TClusterCounter counter(cs.min_freq, cs.dispersion != 0);
  TNodeClusters here;
  bool ok = true;
  const std::function<bool()> stop_here = [] {
    rt::MaybeYield();
    return rt::StopState() != 0;
  };
  // Progress per node word: rare words (below 0.01 % of the tokens) are
  // shown only when 5 seconds have passed or the rounded share changed.
  int32_t last_percent = -1;
  auto last_shown = std::chrono::steady_clock::now();
  for (int32_t number = 1; number <= n_nodes && ok; ++number) {
    const TIndexTypeRec* node = nodes[static_cast<size_t>(number - 1)];
    if (rt::StopState()) break;
    if (!counting) break;
    TNodeWordProgress places_shown(node->freq);
    const std::function<void(int64_t)> show_step = [&places_shown](int64_t v) { places_shown.UpTo(v); };
    {
      const float x = total > 0 ? static_cast<float>(100.0 * node->freq / static_cast<double>(total)) : 0.0f;
      const int32_t rounded = static_cast<int32_t>(std::nearbyint(x));
      const auto now = std::chrono::steady_clock::now();
      if (selected || x >= 0.01f || now - last_shown > std::chrono::seconds(5) || rounded != last_percent) {
        if (fMae && fMae->script_flag)
          fMae->HandleScriptProgress(node->freq, static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
        LibraryProgress().ProgressShortMessageOutOf(WidestringFromPointer(node->w), number, n_nodes);
        last_percent = rounded;
        last_shown = now;
      }
    }
    TNodeClusters* got = &here;
    if (ahead) {
      const int32_t b = reported;
      const size_t slot = static_cast<size_t>(b % ring);
      // Only the first word of a batch has to wait. Once the slot is done, its worker leaves it
      // alone until `reported` moves on, so the other words are read without locking.
      if (number - 1 == batch_start[static_cast<size_t>(b)]) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!slot_done[slot]) {
          // The short timeout lets this thread show progress and yield while a long word is
          // counted. The mutex is released for that, so workers can go on taking and finishing
          // batches meanwhile.
          done_cv.wait_for(lock, std::chrono::milliseconds(10));
          if (!slot_done[slot]) {
            lock.unlock();
            places_shown.UpTo(first_visits[slot].load(std::memory_order_relaxed));
            rt::MaybeYield();
            lock.lock();
          }
        }
      }
      got = &slots[slot][static_cast<size_t>(number - 1 - batch_start[static_cast<size_t>(b)])];
    } else {
      got->walk_chain = !count_places(node, counter, *got, stop_here, show_step);
    }
    // The slower way, for words whose places the view does not give or that a worker left
    // uncounted. Each record names the next occurrence, so the walk goes from first_token_place
    // through next_known_token, at most freq times, and ends early at a place outside the tokens.
    if (got->walk_chain) {
      // The chain as the file holds it.
      const auto started = std::chrono::steady_clock::now();
      // This thread's own counter is used even when the result goes into a worker's slot; whatever
      // the slot held for the word is replaced.
      counter.Clear();
      got->outside = false;
      got->visits = 0;
      TTokensFileRecArray rec;
      int64_t p = node->first_token_place;
      for (int32_t visit = 0; visit < node->freq; ++visit) {
        if (p < 0 || p >= n_tokens || rt::StopState()) break;
        if (cs.seconds_per_node > 0 &&
            std::chrono::steady_clock::now() - started > std::chrono::seconds(cs.seconds_per_node))
          break;
        got->visits = visit + 1;
        places_shown.Visiting(visit);
        rt::MaybeYield();
        if (!count_at(counter, p)) {
          got->outside = true;
          break;
        }
        if (!tokens->ReadSeveralTextOrderRecs(p, 1, rec)) {
          rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
          ok = false;
          break;
        }
        p = rec[0].next_known_token;
      }
      got->n = counter.InOrder(got->found, got->trees);
      got->most_frequent = counter.most_frequent_cluster;
    }
    // Places of a word a worker counted are shown at its turn (those shown
    // while it was waited for are not shown again).
    places_shown.UpTo(got->visits);
    places_shown.Done();
    // Workers only raise the flag; the failure is announced here, at the word's turn, after the
    // clusters of all earlier words have been reported.
    if (ok && got->outside) {
      rt::Fail(kTextOutside);
      ok = false;
    }
    if (ok) {
      const float percent = total > 0 ? static_cast<float>(100.0 * node->freq / static_cast<double>(total)) : 0.0f;
      // Taken before the test on the number of texts, so it can come from a cluster that is not
      // reported.
      MostFrequentCluster = std::max(MostFrequentCluster, got->most_frequent);
      for (size_t k = 0; k < got->n; ++k) {
        const TNeighbourRec& r = got->found[k];
        if (r.freq < cs.min_freq || r.neighbour_n_files < cs.min_texts) continue;
        if (OnClusterAddToWordlist)
          OnClusterAddToWordlist(*this, TClusterAddInfo{node, percent, &r, number, n_nodes, got->trees[k], n_trees});
      }
    }
    // `number` counts from 1, so it equals the next batch's start at the last word of this batch:
    // with starts 0 and 283, that is word 283.
    if (ahead && number == batch_start[static_cast<size_t>(reported) + 1]) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        // The flag and the progress are reset in the same locked step that advances `reported`,
        // since from then on a worker may take this slot for a new batch and the old flag would
        // pass for its completion.
        slot_done[static_cast<size_t>(reported % ring)] = 0;
        first_visits[static_cast<size_t>(reported % ring)].store(0, std::memory_order_relaxed);
        ++reported;
      }
      work_cv.notify_all();
    }
  }
  // The workers are stopped and joined before the final handler runs, also when a stop request
  // ended the loop with batches still being counted.
  finish_workers();
  if (ok && OnClustersDoneFindPhrases) OnClustersDoneFindPhrases(*this);
  // Only a failed read or a text number outside the lists clears `ok`; a run ended by a stop
  // request counts as computed with the clusters reported so far.
  ClustersComputed = ok;
  LibraryProgress().ClearBarsOnly();
  return ok;
}

}  // namespace qs
