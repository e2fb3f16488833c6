// Clusters from a word-list index (see IndexClusters.h).
#include "indexes/IndexClusters.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/MathsRoutines.h"
#include "indexes/IndexHandler.h"
#include "indexes/IndexTexts.h"
#include "indexes/IndexTokenView.h"
#include "lemmatix.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "results/TextoriumholderTexts.h"

namespace qs {

int CompareByMWIWordTypes(const TTypeRecArray& a, const TTypeRecArray& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

void TClusterCounter::Clear() {
  for (const Entry& e : entries_) {
    // Entries sit where their probe ends; clear just those slots.
    const size_t mask = slots_.size() - 1;
    for (size_t i = e.hash & mask;; i = (i + 1) & mask)
      if (slots_[i] == 0) break; else slots_[i] = 0;
  }
  entries_.clear();
  keys_.clear();
  hits_.clear();
  most_frequent_cluster = 0;
}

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

void TClusterCounter::Add(const uint32_t* types, int32_t n, uint64_t hash, int32_t tree, int32_t text,
                          int32_t byte_pos) {
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  Entry* found = nullptr;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    Entry& e = entries_[slots_[i] - 1];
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
    slots_[i] = static_cast<uint32_t>(entries_.size());
    found = &entries_.back();
  } else {
    ++found->freq;
    if (found->file_number != text) {
      ++found->n_files;
      found->file_number = text;
    }
  }
  if (keep_hits_) {
    const auto h = static_cast<int32_t>(hits_.size());
    hits_.push_back(Hit{text, byte_pos, -1});
    if (found->last_hit >= 0) hits_[static_cast<size_t>(found->last_hit)].next = h; else found->first_hit = h;
    found->last_hit = h;
  }
}

void TClusterCounter::InOrder(std::vector<TNeighbourRec>& out, std::vector<int32_t>& trees) {
  out.clear();
  trees.clear();
  std::vector<const Entry*> kept;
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
  out.resize(kept.size());
  trees.reserve(kept.size());
  for (size_t k = 0; k < kept.size(); ++k) {
    const Entry& e = *kept[k];
    TNeighbourRec& r = out[k];
    r.neighbour_n_files = e.n_files;
    r.file_number = e.file_number;
    r.freq = e.freq;
    r.neighbours.assign(keys + e.key_at, keys + e.key_at + e.len);
    for (int32_t h = e.first_hit; h >= 0; h = hits_[static_cast<size_t>(h)].next)
      r.hits_info.emplace_back(hits_[static_cast<size_t>(h)].text, hits_[static_cast<size_t>(h)].pos);
    trees.push_back(e.tree);
  }
}

float ClusterDispersion(const TNeighbourRec& cluster, const TQSStatsList& stats, int32_t divisions) {
  if (cluster.hits_info.empty() || divisions <= 0) return 0;
  const int32_t texts = stats.Count();
  std::vector<int64_t> text_start(static_cast<size_t>(texts) + 1, 0);
  for (int32_t i = 0; i < texts; ++i) {
    const TStatsEntry* e = stats.Entry(i);
    text_start[static_cast<size_t>(i) + 1] = text_start[static_cast<size_t>(i)] + (e ? e->BaseData().text_size : 0);
  }
  const __int128 total = text_start.back();
  std::vector<int64_t> limits;
  limits.reserve(static_cast<size_t>(divisions));
  for (int32_t k = 0; k < divisions; ++k) limits.push_back(static_cast<int64_t>(total * (k + 1) / divisions));
  std::vector<int32_t> counts(static_cast<size_t>(divisions), 0);
  for (const auto& [text, pos] : cluster.hits_info) {
    const int64_t offset =
        (text >= 1 && text <= texts ? text_start[static_cast<size_t>(text) - 1] : int64_t{-1} << 40) + pos;
    const int32_t d = CorrectDivision(limits, offset);
    if (d < 0 || d >= divisions) {
      rt::AddToLogFile(u"cluster dispersion: a hit lies outside the corpus divisions");
      continue;
    }
    ++counts[static_cast<size_t>(d)];
  }
  float v = DispersionValue(counts);
  if (!(v >= 0)) {
    rt::AddToLogFile(u"cluster dispersion: a value below 0 was computed again");
    v = DispersionValue(counts);
  }
  return v;
}

std::pair<std::u16string, bool> TIndexHandler::TypeRecArrayToString(const TTypeRecArray& types) const {
  std::u16string out;
  for (size_t i = 0; i < types.size(); ++i) {
    std::u16string w;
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
  if (m & kMarkerEndOfText) return true;
  switch (mode) {
    case 1: return true;
    case 2: return (m & (kMarkerSentenceEnd | kMarkerParagraphEnd)) != 0;
    case 3: case 4: case 5: return (m & kMarkerParagraphEnd) != 0;
    default: return false;
  }
}

}  // namespace

std::vector<TIndexTypeRec*> TIndexHandler::FirstFilterNodes() {
  const auto& cs = IndexSettings.cluster_settings;
  const bool numbers_removed = IndexSettings.relation_settings.numbers_removed != 0;
  const int64_t n_tokens = fTokenFileStream ? fTokenFileStream->RecordsNow() : 0;
  const int64_t total = TotalTokensInIndex > 0 ? TotalTokensInIndex : n_tokens;
  const uint32_t lcid = IndexSettings.text_settings.lang.lcid;
  const bool use_stop = cs.use_stop_list && rt::ListLoaded(2);
  TypeIndexTree.fUsing_stoplist = use_stop;
  std::vector<std::u16string> selection;
  for (const std::u16string& w : ItemsToProcess) selection.push_back(rt::UpperCased(lcid, w));
  std::sort(selection.begin(), selection.end());
  std::vector<TIndexTypeRec*> nodes;
  for (TIndexTypeRec* r : TypeIndexTree.Records()) {
    if (rt::StopState()) break;
    if (!r || !r->w) continue;
    if (use_stop && FoundInTheList(static_cast<uint8_t>(rt::CurrentTool()), r->w, unicode_ ? 1 : 0, 2)) continue;
    const std::u16string word = WidestringFromPointer(r->w);
    if (numbers_removed && word.find(u'#') != std::u16string::npos) {
      HashNumber = static_cast<int32_t>(r->word_type_num);
      continue;
    }
    if (process_selection != ipt_all &&
        !std::binary_search(selection.begin(), selection.end(), rt::UpperCased(lcid, word)))
      continue;
    if (r->freq < cs.min_freq) continue;
    if (total > 0 && static_cast<float>(100.0 * r->freq / static_cast<double>(total)) > cs.max_working_percentage)
      continue;
    nodes.push_back(r);
  }
  std::stable_sort(nodes.begin(), nodes.end(),
                   [&](const TIndexTypeRec* a, const TIndexTypeRec* b) { return word_holder_.CompareWords(a->w, b->w) < 0; });
  return nodes;
}

bool TIndexHandler::ComputeClusters() {
  HashNumber = -1;
  ClustersComputed = false;
  MostFrequentCluster = 0;
  rt::SetStopState(0);
  const auto& cs = IndexSettings.cluster_settings;
  const uint8_t stop_at = IndexSettings.relation_settings.stop_at;
  if (cs.max_size > kMaxClusterSize) {
    rt::SetFailureMessage(u"clusters of more than 102 words cannot be computed");
    return false;
  }
  if (!RereadTypesIfMarked()) return false;
  TTokenFileStream* tokens = TokenStream();
  if (!tokens || !tokens->IsOpen()) {
    rt::SetFailureMessage(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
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
  auto is_node = [&](uint32_t t) {
    t &= kTypeNumberMask;
    return t < node_flags.size() && node_flags[t];
  };
  TIndexTokenView view;
  if (!view.Load(*tokens, cs.dispersion != 0, static_cast<uint32_t>(node_flags.size()))) {
    rt::SetFailureMessage(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
    return false;
  }
  const int64_t n_tokens = view.Count();
  const int64_t total = TotalTokensInIndex > 0 ? TotalTokensInIndex : n_tokens;

  const bool per_text = IndexSettings.clusters_per_text != 0;
  const int32_t n_trees = per_text ? std::max<int32_t>(fStats ? fStats->Count() : 0, 1) : 1;
  const int32_t min_size = std::max<int32_t>(cs.min_size, 1);
  const int32_t max_size = cs.max_size;
  const bool selected = process_selection != ipt_all;
  const uint32_t* const all_types = view.Types();
  const int32_t* const all_texts = view.Texts();
  const int32_t* const all_bytes = view.BytePositions();
  TClusterCounter counter(cs.min_freq, cs.dispersion != 0);
  std::vector<TNeighbourRec> found;
  std::vector<int32_t> found_trees;
  bool ok = true;
  // Counts the clusters of the occurrence at p.
  auto count_at = [&](int64_t p) {
    const int64_t first_start = selected ? std::max<int64_t>(p - max_size + 1, 0) : p;
    for (int64_t s = first_start; s <= p && ok; ++s) {
      const uint32_t* types = all_types + s;
      const int32_t* texts = all_texts + s;
      const int32_t have = static_cast<int32_t>(std::min<int64_t>(max_size, n_tokens - s));
      // With a selection a cluster is counted at the first node word it
      // holds, so each occurrence is counted once.
      const int32_t node_at = static_cast<int32_t>(p - s);
      if (selected) {
        bool earlier = false;
        for (int32_t k = 0; k < node_at && !earlier; ++k) earlier = is_node(types[k]);
        if (earlier) continue;
      }
      const int32_t tree = per_text ? texts[0] - 1 : 0;
      uint64_t hash = TClusterCounter::HashStart(tree);
      for (int32_t len = 1; len <= have; ++len) {
        if (len >= 2 && IsStop(types[len - 2], stop_at)) break;
        hash = TClusterCounter::HashMore(hash, types[len - 1]);
        if (len < min_size || len <= node_at) continue;
        if (texts[0] != texts[len - 1]) break;
        if (per_text && (tree < 0 || tree >= n_trees)) {
          rt::SetFailureMessage(u"AddNGram cluster problem: a text number outside the texts of the index");
          ok = false;
          break;
        }
        counter.Add(types, len, hash, tree, texts[0], all_bytes ? all_bytes[s] : 0);
      }
    }
  };
  int32_t number = 0;
  for (const TIndexTypeRec* node : nodes) {
    ++number;
    if (rt::StopState()) break;
    if (max_size < min_size) break;
    const auto started = std::chrono::steady_clock::now();
    auto out_of_time = [&] {
      return cs.seconds_per_node > 0 &&
             std::chrono::steady_clock::now() - started > std::chrono::seconds(cs.seconds_per_node);
    };
    counter.Clear();
    int32_t n_places = 0;
    const int32_t* places =
        view.PlacesOf(node->word_type_num & kTypeNumberMask, node->first_token_place, node->freq, n_places);
    if (places) {
      // The places are known ahead: the records of later ones are fetched
      // while earlier ones are counted.
      constexpr int32_t kAhead = 16;
      for (int32_t visit = 0; visit < n_places && ok; ++visit) {
        if (rt::StopState() || out_of_time()) break;
        rt::MaybeYield();
        if (visit + kAhead < n_places) {
          __builtin_prefetch(all_types + places[visit + kAhead]);
          __builtin_prefetch(all_texts + places[visit + kAhead]);
        }
        count_at(places[visit]);
      }
    } else {
      // The chain as the file holds it.
      TTokensFileRecArray rec;
      int64_t p = node->first_token_place;
      for (int32_t visit = 0; visit < node->freq && ok; ++visit) {
        if (p < 0 || p >= n_tokens || rt::StopState() || out_of_time()) break;
        rt::MaybeYield();
        count_at(p);
        if (!tokens->ReadSeveralTextOrderRecs(p, 1, rec)) {
          rt::SetFailureMessage(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
          ok = false;
          break;
        }
        p = rec[0].next_known_token;
      }
    }
    if (!ok) break;
    const float percent = total > 0 ? static_cast<float>(100.0 * node->freq / static_cast<double>(total)) : 0.0f;
    counter.InOrder(found, found_trees);
    MostFrequentCluster = std::max(MostFrequentCluster, counter.most_frequent_cluster);
    for (size_t k = 0; k < found.size(); ++k) {
      const TNeighbourRec& r = found[k];
      if (r.freq < cs.min_freq || r.neighbour_n_files < cs.min_texts) continue;
      if (OnClusterAddToWordlist)
        OnClusterAddToWordlist(*this, TClusterAddInfo{node, percent, &r, number, static_cast<int32_t>(nodes.size()),
                                                      found_trees[k], n_trees});
    }
  }
  if (ok && OnClustersDoneFindPhrases) OnClustersDoneFindPhrases(*this);
  ClustersComputed = ok;
  return ok;
}

}  // namespace qs
