// Relationships from a word-list index: the collocates of every node word
// within a span, judged once per node word after all its occurrences.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/MathsRoutines.h"
#include "engine/Progress.h"
#include "engine/SmallRoutines.h"
#include "indexes/IndexHandler.h"
#include "indexes/IndexTexts.h"
#include "indexes/IndexTokenView.h"
#include "indexes/NodeWordProgress.h"
#include "indexes/RelationshipsList.h"
#include "lemmatix.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "results/Signatures.h"
#include "results/Textoriumholder.h"
#include "results/TextoriumholderTexts.h"
#include "wordlists/WordListTexts.h"

namespace qs {

namespace {

// Whether a record's markers end the scan under the stop-at mode.
bool StopsScan(uint32_t type, uint8_t mode) {
  // The shift leaves the four marker bits at the top of the number. Bit 8 stops the scan in every
  // mode, 0 included; the others count only in their own modes. For example 0x20000007 gives 2,
  // which stops the scan in mode 2 alone.
  const uint32_t m = type >> 28;
  if (m & 8) return true;
  switch (mode) {
    case 1: return (m & 1) != 0;
    case 2: return (m & 2) != 0;
    case 3: case 4: case 5: return (m & 4) != 0;
    default: return false;
  }
}

}  // namespace

// Builds the list at the first call and returns the same one afterwards. Its settings are those of
// that first moment, which is why ComputeMIAssociation copies them in again.
TRelationshipsList& TIndexHandler::RelationshipsList() {
  if (!relationships_) {
    TQSBaseHolder* h = fMae ? static_cast<TQSBaseHolder*>(fMae) : const_cast<TQSBaseHolder*>(&word_holder_);
    relationships_ = std::make_shared<TRelationshipsList>(h, this, opened_base_.empty() ? fFilename : opened_base_,
                                                          IndexSettings.relation_settings,
                                                          CurrentSignature(rt::CurrentTool()));
  }
  return *relationships_;
}

TQSBaseLemmaMatchCapableList& TIndexHandler::Relationships() { return RelationshipsList(); }

// For each node word, tallies the neighbours of all its places in a tree and then hands every pair
// that is frequent enough to the event. The list is filled only through the event, so without one
// it stays empty. False means that something could not be read or that the span is too long; a
// stopped run or a span below 1 returns True.
bool TIndexHandler::ComputeMIAssociation(const TOnSetOfIndexCollocateTokensHandler& event) {
  RelationshipsComputed = false;
  // While this stays -1 the numbers_removed test below drops nothing.
  HashNumber = -1;
  rt::SetStopState(0);
  LibraryProgress().ClearBarsOnly();
  LibraryProgress().ProgressLongMessage(idxtexts::kReadingIndex);
  if (!RereadTypesIfMarked()) return false;
  {
    const std::u16string stage =
        QSFormat(idxtexts::kComputingX, {idxtexts::kRelationships}) + u" (" + ProcessSelectionName() + u")";
    LibraryProgress().ProgressLongMessage(stage);
    SetProcessingStage(stage, u"ComputeMIAssociation");
  }
  TRelationshipsList& list = RelationshipsList();
  // The list may come from an earlier run, so its settings, omission count and pairs are all
  // renewed before any node is judged.
  list.fSettings = IndexSettings.relation_settings;
  list.stoplist_omissions = 0;
  list.ClearButNotGridHeadings();
  const settings::TRelation_settings32& rs = IndexSettings.relation_settings;
  const int32_t span = rs.span;
  if (span > kMaxTokensInOneRead - 1) {
    rt::Fail(u"relationships cannot be computed over a span of more than 101 words");
    return false;
  }
  TTokenFileStream* tokens = TokenStream();
  if (!tokens || !tokens->IsOpen()) {
    rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
    return false;
  }
  if (span < 1) return true;
  const std::vector<TIndexTypeRec*> nodes = FirstFilterNodes();
  uint32_t group = 0;
  // One more than the highest node type: nodes 3, 17 and 9 give 18. It stays 0 when there are no
  // nodes.
  for (const TIndexTypeRec* r : nodes) group = std::max(group, (r->word_type_num & kTypeNumberMask) + 1);
  TIndexTokenView view;
  if (!view.Load(*tokens, false, group)) {
    rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
    return false;
  }
  const int64_t n_tokens = view.Count();
  // Both arrays are indexed by token place and belong to the view, which must therefore outlive
  // every use of them.
  const uint32_t* const all_types = view.Types();
  const int32_t* const all_texts = view.Texts();
  const int64_t total = TotalTokensInIndex > 0 ? TotalTokensInIndex : n_tokens;
  // One tree serves all nodes and is cleared for each, which saves building it anew thousands of
  // times.
  TIndexCollocatesPairedTree tree(span, false, static_cast<uint32_t>(std::max(Types(), 0)));
  const int64_t n_nodes = static_cast<int64_t>(nodes.size());
  int64_t walked = 0;
  int32_t last_percent = -1;
  // Set a second back, so that the first node word is shown at once.
  auto last_word_shown = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  for (const TIndexTypeRec* node : nodes) {
    if (rt::StopState()) break;
    {
      // The node word, shown at most every 10 ms (each report yields to the
      // host); the running words and the share of the walk when it changes.
      const auto now = std::chrono::steady_clock::now();
      const int32_t percent = static_cast<int32_t>(std::nearbyint(100.0 * static_cast<double>(walked) / n_nodes));
      const bool show = percent != last_percent || now - last_word_shown >= std::chrono::milliseconds(10);
      const bool log = rt::RuntimeLog().Keeping();
      if (show || log) {
        const std::u16string word = WidestringFromPointer(node->w);
        if (show) {
          LibraryProgress().ProgressShortMessage(word);
          last_word_shown = now;
        }
        if (log) rt::AddToLogFile(word + u" freq = " + QSNum(node->freq));
      }
      if (percent != last_percent) {
        LibraryProgress().RunningWords(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
        LibraryProgress().OverallPercent(percent);
        last_percent = percent;
      }
      // Nodes skipped below for their frequency count as walked too, so the percentage keeps in
      // step with the node list.
      ++walked;
    }
    // Leaves out nodes that make up too large a share of the index: 60,000 of 1,000,000 tokens is
    // 6 percent, which is skipped when the limit is 5.
    if (total > 0 && static_cast<float>(100.0 * node->freq / static_cast<double>(total)) > rs.max_working_percentage)
      continue;
    const uint32_t node_type = node->word_type_num & kTypeNumberMask;
    tree.Clear();
    // Adds one neighbour at distance d, unless the settings exclude the node's own type or
    // numbers.
    auto count = [&](int64_t place, int32_t d) {
      const uint32_t t = all_types[place] & kTypeNumberMask;
      if (rs.omit_same_type && t == node_type) return;
      if (rs.numbers_removed && HashNumber >= 0 && t == static_cast<uint32_t>(HashNumber)) return;
      tree.Count(t, all_texts[place], d, static_cast<int32_t>(place));
    };
    auto visit_at = [&](int64_t p) {
      if (rs.left_and_right && p > 0) {
        const int32_t have = static_cast<int32_t>(std::min<int64_t>(span, p));
        for (int32_t d = 1; d <= have; ++d) {
          // Going left, the neighbour's own marker is tested before it is counted: a token that
          // ends a sentence or text belongs to the unit before the node's.
          if (StopsScan(all_types[p - d], rs.stop_at)) break;
          count(p - d, d);
        }
      }
      // Near the end of the index the records that remain are read.
      const int32_t have = static_cast<int32_t>(std::min<int64_t>(span + 1, n_tokens - p));
      for (int32_t k = 1; k < have; ++k) {
        // Going right, the marker of the token before is tested, so the last word of a unit is
        // still counted and the next one is not. For k = 1 that token is the node itself.
        if (StopsScan(all_types[p + k - 1], rs.stop_at)) break;
        count(p + k, k);
      }
    };
    TNodeWordProgress places_shown(node->freq);
    int32_t n_places = 0;
    // Null means that the view offers no ready list of places, and the links in the file are
    // followed instead.
    const int32_t* places = view.PlacesOf(node_type, node->first_token_place, node->freq, n_places);
    if (places) {
      // The places are known ahead: the records of later ones are fetched
      // while earlier ones are counted.
      constexpr int32_t kAhead = 16;
      for (int32_t visit = 0; visit < n_places; ++visit) {
        if (rt::StopState()) break;
        places_shown.Visiting(visit);
        rt::MaybeYield();
        // These are hints to the processor only; leaving them out changes the speed and not the
        // counts.
        if (visit + kAhead < n_places) {
          const int32_t ahead = places[visit + kAhead];
          __builtin_prefetch(all_types + std::max(ahead - span, 0));
          __builtin_prefetch(all_types + ahead + span);
          __builtin_prefetch(all_texts + std::max(ahead - span, 0));
          __builtin_prefetch(all_texts + ahead + span);
        }
        visit_at(places[visit]);
      }
    } else {
      // The chain as the file holds it.
      TTokensFileRecArray rec;
      int64_t p = node->first_token_place;
      for (int32_t visit = 0; visit < node->freq; ++visit) {
        // A negative link or one past the end closes the chain early, and freq limits the number
        // of steps.
        if (p < 0 || p >= n_tokens || rt::StopState()) break;
        places_shown.Visiting(visit);
        rt::MaybeYield();
        visit_at(p);
        if (!tokens->ReadSeveralTextOrderRecs(p, 1, rec)) {
          rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
          return false;
        }
        p = rec[0].next_known_token;
      }
    }
    places_shown.Done();
    // Judged only now, because the joint frequencies are complete only after the last place. The
    // tree is cleared for the next node, so the event must take what it needs from the record
    // during the call.
    if (event)
      tree.ForEachReaching(rs.min_joint_freq,
                           [&](const TIndexCollocatesPairedRec& rec) { event(*this, node_type, node->freq, rec); });
  }
  // Sorting waits until all pairs are in. When no pair passed, RelationshipsComputed stays False
  // although the method succeeds.
  if (list.Count() > 0) {
    LibraryProgress().ProgressShortMessage(wltexts::kSort);
    list.SetThreeSorts(RelatSort_by_word1, RelatSort_by_MI_score, RelatSort_by_n_files);
    list.CompleteResort(static_cast<uint32_t>(IndexSettings.text_settings.lang.lcid), 0);
    RelationshipsComputed = true;
    // Adds one flag and keeps those already set.
    list.SetModified(static_cast<uint16_t>(list.GetModified() | 8));
  }
  LibraryProgress().Hide();
  return true;
}

// Decides whether one pair enters the list, with the signature ComputeMIAssociation expects of its
// event. The cheap tests on frequencies come first, then the stop list, then the statistics, so
// most of the cost falls on pairs that are still in the running. The unnamed handler is ignored
// and this one is used.
void TIndexHandler::MIIndexCollocateInfoAddToMIList(TIndexHandler&, uint32_t base, int32_t base_freq,
                                                    const TIndexCollocatesPairedRec& info) {
  rt::MaybeYield();
  const settings::TRelation_settings32& rs = IndexSettings.relation_settings;
  const TIndexTypeRec* other = PointerFromWordType(info.word_type_number);
  const TIndexTypeRec* node = PointerFromWordType(base);
  if (!other || !node || !other->w || !node->w) return;
  TMutualInfo_recFeb2016 d{};
  int32_t best = 0;
  // The gap is the distance at which the pair meets most often. Only a higher count replaces the
  // best, so a tie keeps the nearer one: counts of 4, 7 and 7 at distances 1, 2 and 3 give a gap
  // of 2.
  for (size_t k = 1; k < info.joint_freqs.size(); ++k)
    if (info.joint_freqs[k] > best) {
      best = info.joint_freqs[k];
      d.gap = static_cast<int32_t>(k);
    }
  d.n_texts = info.n_files;
  d.freq1 = base_freq;
  d.freq2 = other->freq;
  if (d.n_texts < rs.min_texts || d.freq2 < rs.min_word2_freq) return;
  d.joint = info.joint_freq_over_span;
  TRelationshipsList& list = RelationshipsList();
  if (rs.stop_list_mode >= 1 && rs.stop_list_mode <= 3 && rt::ListLoaded(2)) {
    const uint8_t tool = static_cast<uint8_t>(rt::CurrentTool());
    const int16_t uni = unicode_ ? 1 : 0;
    // The mode works as two bits: 1 tests the node word, 2 the other word and 3 both.
    const bool s1 = (rs.stop_list_mode & 1) && FoundInTheList(tool, node->w, uni, 2);
    const bool s2 = (rs.stop_list_mode & 2) && FoundInTheList(tool, other->w, uni, 2);
    if (s1 || s2) {
      ++list.stoplist_omissions;
      return;
    }
  }
  d.type1 = base;
  d.type2 = info.word_type_number;
  // The words to the left count in the span only when looking left.
  const Tdouble_smallint_type span{static_cast<int16_t>(rs.left_and_right ? rs.span : 0),
                                   static_cast<int16_t>(rs.span)};
  const int32_t total = TotalTokensInIndex > 0 ? TotalTokensInIndex : CurrentTokenIndexSize();
  bool all = true, any = false;
  for (uint8_t st = 0; st < kRelationshipStatsCount; ++st) {
    d.stats[st] = RelationshipComputation(st, d.joint, d.freq1, d.freq2, total, span);
    // An undefined statistic counts as not reaching its minimum, so when all must pass a single
    // one drops the pair.
    const bool reaches = !std::isnan(d.stats[st]) && d.stats[st] >= rs.min_statistic[st];
    all = all && reaches;
    any = any || reaches;
  }
  // Every statistic is computed before this decision, because a pair that passes is stored with
  // all of them.
  if (!(rs.any_statistic_passes ? any : all)) return;
  const std::u16string w1 = WidestringFromPointer(node->w), w2 = WidestringFromPointer(other->w);
  if (rt::RuntimeLog().Keeping()) {
    rt::AddToLogFile(u"WORD " + QSNum(base) + u": ", false);
    rt::AddToLogFile(w1 + u" " + w2 + u" freq = " + QSNum(d.freq1) + u" freq = " + QSNum(d.freq2) + u" joint = " +
                     QSNum(d.joint) + u" total tokens = " + QSNum(total));
  }
  list.AddPair(d, w1, w2);
  if (rs.both_ways) {
    // The mirrored pair swaps the frequencies, types and words, but keeps the gap, joint frequency
    // and statistics computed for the first direction.
    TMutualInfo_recFeb2016 s = d;
    std::swap(s.freq1, s.freq2);
    std::swap(s.type1, s.type2);
    list.AddPair(s, w2, w1);
  }
}

}  // namespace qs
