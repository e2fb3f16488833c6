// The key words of one study word list; see KeyWordsOfOneList.h.
#include "keywords/KeyWordsOfOneList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

#include "engine/BaseListHeader.h"
#include "engine/Progress.h"
#include "engine/UserNotice.h"
#include "keywords/KWWorkbook.h"
#include "keywords/KeywordsTexts.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListEntry.h"

namespace qs {

namespace {

constexpr int32_t kOldListVersion = 10;
constexpr int32_t kSortKeyKeyness = 6;
constexpr int32_t kSortKeyBIC = 8;
constexpr uint8_t kWordlistsTool = 0;
constexpr uint8_t kKeywordsTool = 2;
constexpr size_t kMaxSourceName = 260;
constexpr int32_t kFewRunningWords = 600;
constexpr int16_t kSmallestFrequencyForFewWords = 2;
constexpr int32_t kMismatchRunningWords = 100;

bool SamePrimaryLanguage(uint32_t a, uint32_t b) { return (a & 0x3FF) == (b & 0x3FF); }

std::u16string WithoutExtension(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"/\\");
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot <= start) return name;
  return name.substr(0, dot);
}

// Copies at most max characters of text into a zero-terminated field of n units.
template <size_t N>
void PutFixed(char16_t (&field)[N], const std::u16string& text, size_t max) {
  std::memset(field, 0, sizeof field);
  const size_t n = std::min({text.size(), max, N - 1});
  std::memcpy(field, text.data(), n * sizeof(char16_t));
}

// Converts a list of an 8-bit holder to UTF-16; the holder then holds
// UTF-16 words (its other lists are not touched).
void ConvertListToUnicode(TQSWordList& list) {
  TQSBaseHolder* h = list.Holder();
  if (h == nullptr || h->Unicode()) return;
  list.ConvertEntriesToUnicode(h->CodePage());
  h->TQSBaseHolder::SetUnicode(true);
}

// Adds a copy of every row of `from` to `to`.
void CopyStatsRows(TQSStatsList& from, TQSStatsList& to) {
  for (int32_t i = 0; i < from.Count(); ++i) {
    const TStatsEntry* e = from.Entry(i);
    if (e == nullptr) continue;
    TOne_text_stats_rec rec = e->DataFormatted();
    to.Add(std::make_unique<TStatsEntry>(rec, &to, false));
  }
}

std::u16string CountText(double n) {
  if (n == std::floor(n) && std::fabs(n) < 1e15) return IntToU16(static_cast<long long>(n));
  return IntToU16(static_cast<long long>(std::llround(n)));
}

}  // namespace

// ---- sorting and language ------------------------------------------------------------------

void CheckReferenceListSortedAlphabetically(TQSWordList& list) {
  const bool old_with_affixes =
      list.GetVersionNumber() <= kOldListVersion && list.StoredListInfo().HasAffixes();
  if (list.SortKey(0) == 0 && list.SortAscending(0) && !old_with_affixes) return;
  list.DoAlphabeticalAscendingSort();
}

void ReportLanguageMismatch(bool flag, TKeywordsRunCounters& counters) {
  if (!flag) return;
  if (rt::RunWithoutErrorMessages()) {
    rt::Fail(kwtexts::CannotComputeIfLanguagesDiffer());
    return;
  }
  if (counters.language_warning_shown) return;
  counters.language_warning_shown = true;
  NoticeToUser(kwtexts::CannotComputeIfLanguagesDiffer());
}

// ---- the exact-spelling lookup ----------------------------------------------------------------

std::string_view TWordRowLookup::Bytes(const void* word, bool unicode) {
  if (word == nullptr) return {};
  if (unicode) {
    const auto* w = static_cast<const char16_t*>(word);
    return {reinterpret_cast<const char*>(w), WordLengthW(w) * sizeof(char16_t)};
  }
  const auto* w = static_cast<const char*>(word);
  return {w, WordLengthA(w)};
}

uint64_t TWordRowLookup::Hash(std::string_view word_bytes) { return std::hash<std::string_view>()(word_bytes); }

TWordRowLookup::TWordRowLookup(const TQSWordList& list) {
  unicode_ = list.Holder() == nullptr || list.Holder()->Unicode();
  const auto rows = static_cast<size_t>(std::max(list.Count(), 0));
  size_t capacity = 16;
  while (capacity < rows * 2) capacity *= 2;
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
  words_.assign(rows, nullptr);
  first_row_.assign(rows, -1);
  for (size_t r = 0; r < rows; ++r) {
    const TWordlistEntry* e = list.WordRow(static_cast<int32_t>(r));
    if (e == nullptr) continue;
    words_[r] = e->data.word;
    const std::string_view bytes = Bytes(e->data.word, unicode_);
    const uint64_t h = Hash(bytes);
    const auto tag = static_cast<uint32_t>(h >> 32);
    size_t i = h & mask_;
    int32_t first = -1;
    for (; slots_[i].row >= 0; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.tag == tag && Bytes(words_[static_cast<size_t>(slot.row)], unicode_) == bytes) {
        first = slot.row;  // the first row of a spelling stays
        break;
      }
    }
    if (first < 0) {
      first = static_cast<int32_t>(r);
      slots_[i] = Slot{tag, first};
      ++size_;
    }
    first_row_[r] = first;
  }
}

int32_t TWordRowLookup::FindHashed(std::string_view word_bytes, uint64_t hash) const {
  const auto tag = static_cast<uint32_t>(hash >> 32);
  for (size_t i = hash & mask_; slots_[i].row >= 0; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (slot.tag == tag && Bytes(words_[static_cast<size_t>(slot.row)], unicode_) == word_bytes) return slot.row;
  }
  return -1;
}

// ---- the passes ----------------------------------------------------------------------------

TKeyWordPasses::TKeyWordPasses(TQSWordList& study, TQSWordList& reference, int32_t study_texts,
                               settings::QS_keywords_settings_type32& settings, TKeyWordList& kw_list,
                               T_WholeKeywordsHolder& holder, TKeywordsRunCounters& counters)
    : study_(study),
      reference_(reference),
      study_texts_(study_texts),
      settings_(settings),
      kw_list_(kw_list),
      holder_(holder),
      counters_(counters) {}

const TWordRowLookup& TKeyWordPasses::StudyLookup() {
  if (!study_lookup_) study_lookup_ = std::make_unique<TWordRowLookup>(study_);
  return *study_lookup_;
}

bool TKeyWordPasses::MatchingCheaperThanWordSearch() const {
  // A word search costs about log2(reference rows) locale-aware
  // comparisons, each worth about as much as matching one reference row.
  const double reference_rows = std::max(reference_.Count(), 1);
  return reference_rows <= static_cast<double>(study_.Count()) * std::max(1.0, std::log2(reference_rows));
}

std::string TKeyWordPasses::SpellingKey(const TWordlistEntry& e, bool unicode) const {
  std::string k(TWordRowLookup::Bytes(e.data.word, unicode));
  if (!affix_matching_) return k;
  // The affixes after a separator that no word holds.
  k.append(unicode ? 2 : 1, '\0');
  k += TWordRowLookup::Bytes(e.data.prefix, unicode);
  k.append(unicode ? 2 : 1, '\0');
  k += TWordRowLookup::Bytes(e.data.suffix, unicode);
  return k;
}

bool TKeyWordPasses::FoundInFirstPass(const TWordlistEntry& e, bool unicode, int32_t study_row) const {
  if (affix_matching_) return first_pass_keys_.count(SpellingKey(e, unicode)) != 0;
  // First-pass rows are study rows: a word the study list lacks was not added.
  return study_row >= 0 && static_cast<size_t>(study_row) < first_pass_spelling_.size() &&
         first_pass_spelling_[static_cast<size_t>(study_row)] != 0;
}

void TKeyWordPasses::MatchListsBySpelling() {
  const TWordRowLookup& study_lookup = StudyLookup();
  const bool unicode = reference_.Holder() != nullptr && reference_.Holder()->Unicode();
  const int32_t rows = reference_.Count();
  study_row_of_reference_.assign(static_cast<size_t>(std::max(rows, 0)), -1);
  std::vector<int32_t> first_reference_row(static_cast<size_t>(std::max(study_.Count(), 0)), -1);
  // The reference rows lie scattered in memory: a row's entry, then its
  // word, then the table place of its spelling are fetched ahead, the
  // spelling's hash kept until its row is reached.
  constexpr int32_t kAheadEntry = 32, kAheadWord = 16, kAheadSlot = 8, kRing = 16;
  static_assert(kAheadSlot < kRing);
  struct Pending {
    std::string_view bytes;
    uint64_t hash = 0;
    bool row = false;
  };
  std::array<Pending, kRing> ring{};
  auto hash_ahead = [&](int32_t r) {
    Pending& p = ring[static_cast<size_t>(r % kRing)];
    const TWordlistEntry* e = reference_.WordRow(r);
    p.row = e != nullptr;
    if (!p.row) return;
    p.bytes = TWordRowLookup::Bytes(e->data.word, unicode);
    p.hash = TWordRowLookup::Hash(p.bytes);
    study_lookup.Prefetch(p.hash);
  };
  for (int32_t r = 0; r < std::min(rows, kAheadSlot); ++r) hash_ahead(r);
  for (int32_t r = 0; r < rows; ++r) {
    if (r + kAheadEntry < rows) __builtin_prefetch(reference_.Get(r + kAheadEntry));
    if (r + kAheadWord < rows) {
      if (const TWordlistEntry* ahead = reference_.WordRow(r + kAheadWord)) __builtin_prefetch(ahead->data.word);
    }
    if (r + kAheadSlot < rows) hash_ahead(r + kAheadSlot);
    rt::MaybeYield();
    const Pending& p = ring[static_cast<size_t>(r % kRing)];
    if (!p.row) continue;
    const int32_t s = study_lookup.FindHashed(p.bytes, p.hash);
    study_row_of_reference_[static_cast<size_t>(r)] = s;
    if (s >= 0 && first_reference_row[static_cast<size_t>(s)] < 0) first_reference_row[static_cast<size_t>(s)] = r;
  }
  // Every study row takes the reference row of its spelling's first row.
  reference_row_of_study_.assign(first_reference_row.size(), -1);
  for (size_t s = 0; s < first_reference_row.size(); ++s) {
    const int32_t first = study_lookup.FirstRowOf(static_cast<int32_t>(s));
    if (first >= 0) reference_row_of_study_[s] = first_reference_row[static_cast<size_t>(first)];
  }
  matched_ = true;
}

std::vector<int32_t> TKeyWordPasses::SameWordRowList(TQSWordList& other, int32_t found_row) const {
  std::vector<int32_t> rows;
  const TWordlistEntry* found = other.WordRow(found_row);
  if (found == nullptr) return rows;
  const TQSBaseHolder* h = other.Holder();
  auto same = [&](int32_t r) {
    const TWordlistEntry* e = other.WordRow(r);
    return e != nullptr && h->CompareWords(e->data.word, found->data.word) == 0;
  };
  rows.push_back(found_row);
  for (int32_t r = found_row - 1; r >= 0 && same(r); --r) rows.push_back(r);
  for (int32_t r = found_row + 1; r < other.Count() && same(r); ++r) rows.push_back(r);
  return rows;
}

int32_t TKeyWordPasses::MostFrequentRowWithSameWord(TQSWordList& other, int32_t found_row) const {
  int32_t best = found_row;
  int32_t best_freq = 0;
  for (int32_t r : SameWordRowList(other, found_row)) {
    const TWordlistEntry* e = other.WordRow(r);
    if (e != nullptr && e->data.freq > best_freq) {
      best = r;
      best_freq = e->data.freq;
    }
  }
  return best;
}

int32_t TKeyWordPasses::RowWithSameAffixes(TQSWordList& other, int32_t found_row, const std::u16string& prefix,
                                           const std::u16string& suffix) const {
  for (int32_t r : SameWordRowList(other, found_row)) {
    const TWordlistEntry* e = other.WordRow(r);
    if (e != nullptr && e->MainWordPrefix() == prefix && e->MainWordSuffix() == suffix) return r;
  }
  return found_row;
}

void TKeyWordPasses::KeyWordPass(int32_t pass) {
  TQSWordList& walked = pass == 1 ? study_ : reference_;
  TQSWordList& other = pass == 1 ? reference_ : study_;
  counters_.found = 0;
  counters_.not_found = 0;
  counters_.rows_skipped_too_few_texts = 0;
  const auto min_texts = static_cast<int32_t>(
      std::trunc(static_cast<double>(study_texts_) * static_cast<double>(settings_.min_text_percent) / 100.0));
  const bool full_lemma = settings_.full_lemma_processing != 0;
  const bool texts_mode = settings_.text_dispersion_keyness != 0;
  const Ttwo_KWlongints totals = texts_mode
                                     ? Ttwo_KWlongints{settings_.study_texts, settings_.reference_texts}
                                     : Ttwo_KWlongints{settings_.study_running_words,
                                                       settings_.reference_running_words};
  const bool most_frequent_of_same =
      !affix_matching_ && other.StoredListInfo().HasAffixes() && !walked.StoredListInfo().HasAffixes();
  if (pass == 2) {
    if (!matched_) MatchListsBySpelling();
    // The spellings the first pass added, marked on the study list's first
    // row of each.
    const TWordRowLookup& study_lookup = StudyLookup();
    first_pass_spelling_.assign(static_cast<size_t>(std::max(study_.Count(), 0)), 0);
    for (const int32_t r : first_pass_rows_) {
      const int32_t first = study_lookup.FirstRowOf(r);
      if (first >= 0) first_pass_spelling_[static_cast<size_t>(first)] = 1;
    }
  }
  // The other list's first row of a walked row's spelling: matched before
  // the passes, or else by the other list's word search.
  const std::vector<int32_t>* matches =
      matched_ ? (pass == 1 ? &reference_row_of_study_ : &study_row_of_reference_) : nullptr;
  // A row's frequency as TQSWordList::CorrectFreq gives it.
  auto corrected_freq = [full_lemma](const TWordlistEntry& w) {
    const int64_t freq = int64_t{w.data.freq} + (full_lemma ? w.TotalJoinedFrequency() : 0);
    return static_cast<int32_t>(std::clamp<int64_t>(freq, INT32_MIN, INT32_MAX));
  };
  const int32_t rows = walked.Count();
  int32_t last_percent = -1;
  constexpr int32_t kAheadEntry = 16, kAheadWord = 8;
  for (int32_t row = 0; row < rows; ++row) {
    // Rows lie scattered in memory: their entries, then (when they are
    // looked up here) their words, are fetched a few rows ahead.
    if (row + kAheadEntry < rows) __builtin_prefetch(walked.Get(row + kAheadEntry));
    if (matches == nullptr && row + kAheadWord < rows) {
      if (const TWordlistEntry* ahead = walked.WordRow(row + kAheadWord)) __builtin_prefetch(ahead->data.word);
    }
    const auto percent = static_cast<int32_t>(static_cast<int64_t>(row) * 100 / std::max(rows, 1));
    if (percent != last_percent) {
      LibraryProgress().ThisPercent(percent);
      last_percent = percent;
    }
    rt::MaybeYield();
    if (walked.GetJoinedElsewhere(row) && !full_lemma) {
      settings_.joined_row_skipped = 1;
      continue;
    }
    const TWordlistEntry* e = walked.WordRow(row);
    if (e == nullptr) continue;
    ++counters_.rows_considered;
    if (e->data.n_texts < min_texts) {
      ++counters_.rows_skipped_too_few_texts;
      continue;
    }
    Slot mine{row, corrected_freq(*e), e->data.n_texts};
    if ((texts_mode ? mine.n_texts : mine.freq) < settings_.min_freq) continue;

    Slot theirs;
    // Both lists are in one encoding: the same word has the same bytes.
    const int32_t first_row = matches != nullptr ? (*matches)[static_cast<size_t>(row)]
                                                 : other.Find_Word(walked.Holder()->WordAsString(e->data.word));
    int32_t found_row = first_row;
    if (found_row >= 0) {
      if (affix_matching_) {
        found_row = RowWithSameAffixes(other, found_row, e->MainWordPrefix(), e->MainWordSuffix());
      } else if (most_frequent_of_same) {
        found_row = MostFrequentRowWithSameWord(other, found_row);
      }
    }
    const TWordlistEntry* o = found_row >= 0 ? other.WordRow(found_row) : nullptr;
    if (o != nullptr) {
      ++counters_.found;
      theirs = Slot{found_row, corrected_freq(*o), o->data.n_texts};
    } else {
      ++counters_.not_found;
    }
    // Study side first in both passes, frequencies and totals alike.
    const Slot& study_slot = pass == 1 ? mine : theirs;
    const Slot& reference_slot = pass == 1 ? theirs : mine;
    TKWStats stats =
        texts_mode ? KWStatsCalculated({study_slot.n_texts, reference_slot.n_texts}, totals)
                   : KWStatsCalculated({study_slot.freq, reference_slot.freq}, totals);
    stats.frequency = study_slot.freq;
    stats.reference_frequency = reference_slot.freq;
    if (std::fabs(KeynessPValue(stats.keyness)) > settings_.max_p) continue;
    if (!stats.negative && (stats.log_ratio < settings_.min_log_ratio || stats.BIC < settings_.min_bic)) continue;
    AddKeyWordRow(stats, walked, row, pass, theirs.n_texts, pass == 2 ? first_row : row);
  }
}

void TKeyWordPasses::AddKeyWordRow(const TKWStats& stats, TQSWordList& walked, int32_t walked_row, int32_t pass,
                                   int32_t other_texts, int32_t study_row_of_spelling) {
  if (stats.negative && settings_.exclude_negative != 0) return;
  const TWordlistEntry* e = walked.WordRow(walked_row);
  if (e == nullptr) return;
  const bool unicode = walked.Holder() != nullptr && walked.Holder()->Unicode();
  if (pass == 2 && FoundInFirstPass(*e, unicode, study_row_of_spelling)) return;
  TKeyword_entry_rec rec{};
  rec.frequency = stats.frequency;
  rec.reference_frequency = stats.reference_frequency;
  rec.keyness = stats.keyness;
  rec.BIC = stats.BIC;
  rec.log_ratio = stats.log_ratio;
  rec.negative = stats.negative ? 1 : 0;
  // The texts of the study side and of the reference side, whichever list
  // this pass walks.
  rec.texts = pass == 1 ? e->data.n_texts : other_texts;
  rec.reference_texts = pass == 1 ? other_texts : e->data.n_texts;
  ++rows_found_;
  if (collecting_) {
    const float key = SortKeyOf(rec);
    if (static_cast<int32_t>(top_keys_.size()) < wanted_) {
      top_keys_.push(key);
      candidates_.push_back({rec, e});
    } else if (wanted_ > 0 && key >= top_keys_.top()) {
      if (key > top_keys_.top()) {
        top_keys_.pop();
        top_keys_.push(key);
      }
      candidates_.push_back({rec, e});
    }
  } else {
    // Both lists are in the keywords holder's encoding by now.
    kw_list_.Add(std::make_unique<TKeyWordEntry>(&kw_list_, rec, holder_.CopyWord(e->data.word),
                                                 holder_.CopyWord(e->data.prefix), holder_.CopyWord(e->data.suffix)));
  }
  if (pass == 1) {
    // First-pass rows are study rows, whose words stay in place during the passes.
    if (affix_matching_) first_pass_keys_.insert(SpellingKey(*e, unicode));
    else first_pass_rows_.push_back(walked_row);
  }
}

int32_t TKeyWordPasses::RowsFound() const { return collecting_ ? rows_found_ : kw_list_.Count(); }

void TKeyWordPasses::SetCollecting(bool on, int32_t wanted, bool by_keyness) {
  collecting_ = on;
  wanted_ = std::max(0, wanted);
  by_keyness_ = by_keyness;
}

float TKeyWordPasses::SortKeyOf(const TKeyword_entry_rec& rec) const {
  return by_keyness_ ? rec.keyness : FloatCorrectedIfBelowZero(rec.negative != 0, rec.BIC);
}

void TKeyWordPasses::AddCandidatesThatCanBeKept(int32_t wanted, bool by_keyness) {
  if (!collecting_) return;
  std::vector<Candidate> kept;
  if (static_cast<int64_t>(candidates_.size()) <= wanted) {
    kept = std::move(candidates_);
  } else if (wanted > 0) {
    // Only rows at least as high as the wanted-th highest can stay after the
    // cut (ties at the edge included), so only those become rows.
    auto key = [&](const Candidate& c) {
      return by_keyness ? c.rec.keyness : FloatCorrectedIfBelowZero(c.rec.negative != 0, c.rec.BIC);
    };
    std::vector<float> keys;
    keys.reserve(candidates_.size());
    for (const Candidate& c : candidates_) keys.push_back(key(c));
    std::nth_element(keys.begin(), keys.begin() + (wanted - 1), keys.end(), std::greater<float>());
    const float edge = keys[static_cast<size_t>(wanted - 1)];
    for (Candidate& c : candidates_)
      if (key(c) >= edge) kept.push_back(c);
  }
  candidates_.clear();
  kw_list_.SetCapacity(kw_list_.Count() + static_cast<int32_t>(kept.size()));
  for (const Candidate& c : kept)
    kw_list_.Add(std::make_unique<TKeyWordEntry>(&kw_list_, c.rec, holder_.CopyWord(c.row->data.word),
                                                 holder_.CopyWord(c.row->data.prefix),
                                                 holder_.CopyWord(c.row->data.suffix)));
}

int32_t ComputeKeyWordPasses(TQSWordList& reference, TQSWordList& study, int32_t study_texts,
                             settings::QS_keywords_settings_type32& settings, TBatchMode batch_mode,
                             TKeyWordList& kw_list, T_WholeKeywordsHolder& holder,
                             TKeywordsRunCounters& counters) {
  (void)batch_mode;
  int32_t noted = 0;
  try {
    if (TQSStatsList* st = kw_list.KWStats()) st->SetGridHeadings(StandardGridHeadings(lt_statistics));
    noted = kw_list.Count();
    settings::TTextsett_rec32 shared_text{};
    GetTextSettings(&shared_text);
    TKeyWordPasses passes(study, reference, study_texts, settings, kw_list, holder, counters);
    // Without lemma or stop lists nothing changes the rows between the
    // passes and the cut: rows that cannot survive the cut are never made.
    const uint8_t tool = rt::CurrentTool();
    const bool keyness_tool = tool == kWordlistsTool || tool == kKeywordsTool;
    const int32_t wanted = std::max(0, settings.MaxWanted);
    passes.SetCollecting(!holder.Using_Lemmalist && !holder.Using_Stoplist, wanted, keyness_tool);
    passes.SetAffixMatching(shared_text.tag_treatment != 0 && study.StoredListInfo().HasAffixes() &&
                            reference.StoredListInfo().HasAffixes());
    const bool both = settings.HandleAmount == kw_handle_both_lists;
    if (both) LibraryProgress().ProgressLongMessage(kwtexts::kFirstPass);
    // The second pass walks the reference list against the study list's
    // spellings anyway: one such walk serves the look-ups of both passes.
    // For the first pass alone it is chosen when it costs less than the
    // reference list's word search for every study row.
    if (both || passes.MatchingCheaperThanWordSearch()) passes.MatchListsBySpelling();
    passes.KeyWordPass(1);
    const int32_t first_sum = counters.found + counters.not_found;
    settings.first_pass_found_percent = static_cast<int32_t>(
        std::nearbyint(static_cast<double>(counters.found) * 100.0 / std::max(1, first_sum)));
    if (both) {
      LibraryProgress().ProgressLongMessage(kwtexts::kSecondPass);
      kw_list.wds_considered_for_Dice[0] = first_sum;
      const int32_t first_found = counters.found;
      passes.KeyWordPass(2);
      kw_list.wds_considered_for_Dice[1] = counters.found + counters.not_found;
      // The words found in the other list of all the words considered, in
      // both passes: 2 |A and B| / (|A| + |B|) when each pass considers its
      // whole list, and never above 1 (the second pass's words alone over
      // both totals passed 1 when the first pass left many words out).
      kw_list.DiceCoefficient =
          static_cast<float>((static_cast<double>(first_found) + counters.found) /
                             std::max(1.0, static_cast<double>(first_sum) + kw_list.wds_considered_for_Dice[1]));
    } else {
      kw_list.wds_considered_for_Dice = {first_sum, first_sum};
      kw_list.DiceCoefficient = Dice_Coefficient(counters.found, first_sum, first_sum);
    }
    kw_list.n_actually_obtained = passes.RowsFound();
    passes.AddCandidatesThatCanBeKept(wanted, keyness_tool);
    if (kw_list.Count() > 0) {
      if (holder.Using_Lemmalist) kw_list.CheckLemmas(false);
      if (holder.Using_Stoplist) kw_list.CheckStops();
      bool by_keyness = false;
      auto sort_descending = [&](int32_t key) {
        kw_list.Set1Sort(0, key);
        if (kw_list.MainSortAscends()) kw_list.ToggleMainSortAscends();
        kw_list.DoASort(-1, 0, kw_list.Count() - 1);
      };
      if (kw_list.Count() > wanted) {
        by_keyness = keyness_tool;
        sort_descending(by_keyness ? kSortKeyKeyness : kSortKeyBIC);
        kw_list.ReduceTo(wanted);
      }
      if (!by_keyness && kw_list.Count() > 1) sort_descending(kSortKeyKeyness);
    }
    return kw_list.Count() - noted;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not keep the key-word candidates: " + rt::CaughtExceptionText());
    return -1;
  }
}

// ---- one study list ------------------------------------------------------------------------

bool ComputeOneKeyWordList(TOneKeyWordListJob& job) {
  TKeyWordList& kw = *job.kw_list;
  T_WholeWordlistHolder& study = *job.study;
  TQSWordList& reference = *job.reference;
  T_WholeKeywordsHolder& holder = *job.holder;
  TKeywordsRunCounters& counters = job.run->counters;
  settings::QS_keywords_settings_type32& set = kw.KWSettings;

  // 1-2. The study list, sorted, and its totals.
  LibraryProgress().ShowTimeToGo();
  TQSWordList& study_list = study.WordList();
  TQSStatsList& study_stats = study.StatsList();
  CheckReferenceListSortedAlphabetically(study_list);
  kw.GetRunningWordsIntoSettings(&study, kw_study);

  // 3. One encoding for both lists.
  if (study.Unicode() != holder.Unicode()) {
    ConvertListToUnicode(study.Unicode() ? reference : study_list);
    holder.SetUnicode(true);
    study_list.DoAlphabeticalAscendingSort();
    reference.DoAlphabeticalAscendingSort();
  }

  // 4-5. The texts of this list join the key-word list's statistics.
  const int32_t study_text_count = study_stats.Count();
  job.run->based_on_texts += study_text_count;
  TQSStatsList* kw_stats = kw.KWStats();
  if (kw_stats != nullptr) {
    if (kw_stats->Count() == 0) {
      CopyStatsRows(study_stats, *kw_stats);
      kw_stats->Overall_stats = study_stats.Overall_stats;
      const int32_t n = kw_stats->Count();
      std::u16string source;
      if (n > 1) {
        set.first_study_multi_text = 1;
        const auto ignored = static_cast<int32_t>(std::trunc(n * static_cast<double>(set.min_text_percent) / 100.0));
        if (job.can_warn_about_consistency && ignored >= 1) {
          const bool hidden = LibraryProgress().SuspendProgress();
          NoticeToUser(kwtexts::WordsNotInEnoughTexts(ignored, n, set.min_text_percent));
          if (hidden) LibraryProgress().ResumeProgress();
        }
        source = WithoutExtension(kw_stats->EntryFullFilename(0)) + kwtexts::kEtc;
      } else if (n == 1) {
        source = kw_stats->EntryFullFilename(0);
      } else {
        source = kw_stats->Overall_stats.filename;
      }
      PutFixed(set.source_text_name, source, kMaxSourceName);
    } else {
      CopyStatsRows(study_stats, *kw_stats);
    }
  }
  study_stats.ClearButNotGridHeadings();

  // 6. Languages of another primary language give no key words.
  if (!SamePrimaryLanguage(static_cast<uint32_t>(set.lang.lcid), counters.reference_locale)) {
    ReportLanguageMismatch(true, counters);
    return false;
  }

  // 7. This list's settings.
  settings::QS_keywords_settings_type32 shared{};
  GetKeywordsSettings(&shared);
  set.min_text_percent = shared.min_text_percent;
  set.max_p = shared.max_p;
  set.min_freq = shared.min_freq;
  set.MaxWanted = shared.MaxWanted;
  set.exclude_negative = shared.exclude_negative;
  set.HandleAmount = job.handle_amount;
  if (set.text_dispersion_keyness == 0 && set.study_running_words < kFewRunningWords &&
      set.min_freq > kSmallestFrequencyForFewWords)
    set.min_freq = kSmallestFrequencyForFewWords;

  // 8-9. The passes.
  kw.ClearButNotGridHeadings();
  const int32_t gained = ComputeKeyWordPasses(reference, study_list, set.study_texts, set, job.batch_mode, kw,
                                              holder, counters);
  bool result = gained >= 0;

  // 10. A reference corpus that shares no word with a study list of some size.
  if (result && counters.found == 0 && set.study_running_words >= kMismatchRunningWords) {
    ++*job.ref_corpus_and_KW_mismatch;
    if (rt::RunWithoutErrorMessages()) {
      job.run->suspended = true;
      rt::Fail(kwtexts::ReferenceCorpusMismatch(job.file_name, counters.found, study_list.Count()));
      result = false;
    } else {
      // No dialog can ask whether to stop: the answer is "no", the key words
      // stay, and the user is told the question and its answer.
      const std::u16string told =
          kwtexts::ReferenceCorpusMismatch(job.file_name, counters.found, study_list.Count()) + kAnsweredNo;
      rt::AddToLogFile(told);
      holder.AddRunWarning(told);
    }
  }

  // 11.
  if (!result) {
    if (kw_stats != nullptr) kw_stats->ClearButNotGridHeadings();
    kw.ClearButNotGridHeadings();
    return false;
  }

  // 12. Notes of a batch step.
  if (rt::BatchMode()) {
    holder.StartStandardNotes(job.file_number, lt_keywords, kwtexts::kKeyWordList,
                              kwtexts::BasedOnNTexts(CountText(study_text_count)));
  }

  // 13. By batch mode.
  if (job.batch_mode == 0) {
    if (kw.Count() > 0 && job.plots_step) job.plots_step(job.batch_mode);
    holder.AddATimingNote(lt_keywords);
    if (GetFastMinimalProcessing(rt::CurrentTool()) == 0) holder.AddATimingNote(lt_keyword_plot);
  } else if (job.batch_mode == 1 || job.batch_mode == 2) {
    if (kw.Count() > 0) {
      if (job.plots_step) job.plots_step(job.batch_mode);
      const std::u16string source(set.source_text_name);
      result = holder.BatchSaveToTempDir(source, job.file_number, holder.TotalFilesToProcess(),
                                         job.file_date);
      // A saved list also goes into the batch workbook, when one is open.
      if (result && holder.ExcelBook() && job.run && job.run->workbook) {
        ++job.run->counters.workbook_lists;
        WriteKeyWordListSheet(job.run->counters.workbook_lists, kw, holder, job.run->workbook->tree);
      }
    }
    if (kw_stats != nullptr) kw_stats->ClearButNotGridHeadings();
    kw.ClearButNotGridHeadings();
  }
  return result;
}

}  // namespace qs
