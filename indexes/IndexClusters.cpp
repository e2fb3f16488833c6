// Clusters from a word-list index (see IndexClusters.h).
#include "indexes/IndexClusters.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/MathsRoutines.h"
#include "indexes/IndexHandler.h"
#include "indexes/IndexTexts.h"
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

void TNeighbourTree::Add(const uint32_t* types, int32_t n, int32_t text, int32_t byte_pos) {
  current_filenumber = text;
  TTypeRecArray key(types, types + n);
  for (uint32_t& t : key) t &= kTypeNumberMask;
  auto [it, fresh] = items_.try_emplace(std::move(key));
  TNeighbourRec& r = it->second;
  if (fresh) {
    r.neighbours = it->first;
    r.file_number = text;
  } else {
    ++r.freq;
    if (r.file_number != text) {
      ++r.neighbour_n_files;
      r.file_number = text;
    }
  }
  if (keep_hits_) r.hits_info.emplace_back(text, byte_pos);
}

void TNeighbourTree::Do_In_Order() {
  identical_neighbour_Rec_lists.clear();
  for (const auto& [key, r] : items_) {
    if (r.freq < min_freq_) continue;
    identical_neighbour_Rec_lists.push_back(&r);
    most_frequent_cluster = std::max(most_frequent_cluster, r.freq);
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
  const int64_t n_tokens = tokens->RecordsNow();
  const int64_t total = TotalTokensInIndex > 0 ? TotalTokensInIndex : n_tokens;

  const std::vector<TIndexTypeRec*> nodes = FirstFilterNodes();
  std::vector<uint32_t> node_numbers;
  for (const TIndexTypeRec* r : nodes) node_numbers.push_back(r->word_type_num & kTypeNumberMask);
  std::sort(node_numbers.begin(), node_numbers.end());
  auto is_node = [&](uint32_t t) { return std::binary_search(node_numbers.begin(), node_numbers.end(), t & kTypeNumberMask); };

  const bool per_text = IndexSettings.clusters_per_text != 0;
  const int32_t n_trees = per_text ? std::max<int32_t>(fStats ? fStats->Count() : 0, 1) : 1;
  const int32_t min_size = std::max<int32_t>(cs.min_size, 1);
  const int32_t max_size = cs.max_size;
  const bool selected = process_selection != ipt_all;
  TTokensFileRecArray buf;
  bool ok = true;
  int32_t number = 0;
  for (const TIndexTypeRec* node : nodes) {
    ++number;
    if (rt::StopState()) break;
    if (max_size < min_size) break;
    const auto started = std::chrono::steady_clock::now();
    std::vector<TNeighbourTree> trees;
    trees.reserve(static_cast<size_t>(n_trees));
    for (int32_t i = 0; i < n_trees; ++i) trees.emplace_back(cs.min_freq, cs.dispersion != 0);
    int64_t p = node->first_token_place;
    for (int32_t visit = 0; visit < node->freq && ok; ++visit) {
      if (p < 0 || p >= n_tokens || rt::StopState()) break;
      if (cs.seconds_per_node > 0 &&
          std::chrono::steady_clock::now() - started > std::chrono::seconds(cs.seconds_per_node))
        break;
      const int64_t first_start = selected ? std::max<int64_t>(p - max_size + 1, 0) : p;
      int64_t next = -1;
      for (int64_t s = first_start; s <= p && ok; ++s) {
        rt::MaybeYield();
        const int32_t have = static_cast<int32_t>(std::min<int64_t>(max_size, n_tokens - s));
        if (!tokens->ReadSeveralTextOrderRecs(s, have, buf)) {
          rt::SetFailureMessage(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
          ok = false;
          break;
        }
        if (s == p) next = buf[0].next_known_token;
        // With a selection a cluster is counted at the first node word it
        // holds, so each occurrence is counted once.
        int32_t node_at = static_cast<int32_t>(p - s);
        if (selected) {
          bool earlier = false;
          for (int32_t k = 0; k < node_at; ++k) earlier = earlier || is_node(buf[k].word_type_number);
          if (earlier) continue;
        }
        bool stopped = false;
        for (int32_t len = 1; len <= std::min(have, max_size); ++len) {
          if (len >= 2 && IsStop(buf[len - 2].word_type_number, stop_at)) stopped = true;
          if (stopped) break;
          if (len < min_size || len <= node_at) continue;
          if (buf[0].file_number != buf[len - 1].file_number) break;
          int32_t tree = 0;
          if (per_text) {
            tree = buf[0].file_number - 1;
            if (tree < 0 || tree >= n_trees) {
              rt::SetFailureMessage(u"AddNGram cluster problem: a text number outside the texts of the index");
              ok = false;
              break;
            }
          }
          std::vector<uint32_t> types(static_cast<size_t>(len));
          for (int32_t k = 0; k < len; ++k) types[static_cast<size_t>(k)] = buf[k].word_type_number;
          trees[static_cast<size_t>(tree)].Add(types.data(), len, buf[0].file_number, buf[0].file_byte_position);
        }
      }
      p = next;
    }
    if (!ok) break;
    const float percent = total > 0 ? static_cast<float>(100.0 * node->freq / static_cast<double>(total)) : 0.0f;
    for (int32_t t = 0; t < n_trees; ++t) {
      TNeighbourTree& tree = trees[static_cast<size_t>(t)];
      tree.Do_In_Order();
      MostFrequentCluster = std::max(MostFrequentCluster, tree.most_frequent_cluster);
      for (const TNeighbourRec* r : tree.identical_neighbour_Rec_lists) {
        if (r->freq < cs.min_freq || r->neighbour_n_files < cs.min_texts) continue;
        if (OnClusterAddToWordlist)
          OnClusterAddToWordlist(*this, TClusterAddInfo{node, percent, r, number, static_cast<int32_t>(nodes.size()),
                                                        t, n_trees});
      }
    }
  }
  if (ok && OnClustersDoneFindPhrases) OnClustersDoneFindPhrases(*this);
  ClustersComputed = ok;
  return ok;
}

}  // namespace qs
