// The word list's rows, frequency view, totals and look-ups; see WordList.h.
#include "wordlists/WordList.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "engine/Progress.h"
#include "results/Textoriumholder.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "wordlists/WordListCells.h"
#include "wordlists/WordListStatsAccess.h"
#include "wordlists/WordListTexts.h"

namespace qs {

namespace {
// Lists above this many rows report the progress of long steps.
constexpr int32_t kProgressRows = 2048;
// Percentages of the frequency sort are updated every this many rows.
constexpr int32_t kProgressStep = 4096;

// The product is taken in 64 bits before dividing, so large row counts don't overflow. The
// fraction is cut off: 1 of 3 gives 33. An n of zero or less gives 0 instead of a division by
// zero.
int32_t Percent(int64_t i, int64_t n) { return n > 0 ? static_cast<int32_t>(i * 100 / n) : 0; }
}  // namespace

TQSWordList::TQSWordList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t signature,
                         TTextoriumList ListType)
    : TQSBaseLemmaMatchCapableList(APatrao, TheEntriesClass, signature, ListType,
                                   kGridAlphabeticalView) {
  // Only the plain word-list type starts out with dispersion data; a list of another type begins
  // without it.
  StoredListInfo().SetHasDispersionData(ListType == lt_wordlist);
  // The third option byte of the word-list tool's stop-list settings.
  subtract_stoplist_wordlengths = ((static_cast<uint32_t>(GetStopListSettings(0)) >> 16) & 0xFF) != 0;
  // A virtual call inside a constructor runs this class's version, so an override in a derived
  // class would not take part here.
  SetSortSettingsToDefault(true);
}

TQSWordList::~TQSWordList() = default;

TTextoriumholder* TQSWordList::TextHolder() const { return dynamic_cast<TTextoriumholder*>(Holder()); }

TQSStatsList* TQSWordList::HolderStats() const {
  TWordListHolderLink* link = Link();
  return link ? link->StatsListOfHolder() : nullptr;
}

// A holder that is no word-list holder yields a value-initialised record, so callers can read the
// fields without a check.
settings::TWordlist_settings_rec TQSWordList::HolderWordlistSettings() const {
  if (const TWordListHolderLink* link = Link()) return link->WordlistSettingsOfHolder();
  return settings::TWordlist_settings_rec{};
}

// ---- rows ------------------------------------------------------------------------------

TWordlistEntry* TQSWordList::WordRow(int32_t row) const { return dynamic_cast<TWordlistEntry*>(Get(row)); }

TWordlist_entry_rec TQSWordList::WordlistData(bool ByFrequency, int32_t& ARow) const {
  // ARow is changed for the caller too: with an order of {2, 0, 1}, position 0 comes back as row
  // 2. A position outside the order is left as it is and looked up as a plain row number.
  if (ByFrequency && FrequencyOrderUsable() && ARow >= 0 &&
      ARow < static_cast<int32_t>(fFreqNums.size()))
    ARow = fFreqNums[static_cast<size_t>(ARow)];
  const TWordlistEntry* e = WordRow(ARow);
  return e ? e->data : TWordlist_entry_rec{};
}

int32_t TQSWordList::CorrectFreq(int32_t ARow, bool Afull_lemma_processing) const {
  const TWordlistEntry* e = WordRow(ARow);
  if (!e) return 0;
  // The sum is built in 64 bits and then clamped, so 2,000,000,000 plus joined forms of
  // 1,000,000,000 gives 2,147,483,647 and does not wrap to a negative number.
  int64_t f = e->data.freq;
  if (Afull_lemma_processing) f += e->TotalJoinedFrequency();
  return static_cast<int32_t>(std::clamp<int64_t>(f, INT32_MIN, INT32_MAX));
}

int32_t TQSWordList::AddWordRow(const std::u16string& word, int32_t freq, int32_t n_texts,
                                const std::u16string& prefix, const std::u16string& suffix,
                                float dispersion) {
  auto e = std::make_unique<TWordlistEntry>(this, Holder());
  e->SetWord(word);
  e->SetPrefix(prefix);
  e->SetSuffix(suffix);
  e->data.freq = freq;
  e->data.n_texts = n_texts;
  e->data.dispersion = dispersion;
  return Add(std::move(e));
}

std::u16string TQSWordList::GetAWordAsString(int32_t row, int32_t column) const {
  // Unlike WordlistData, a position outside the order gives an empty text here and does not fall
  // back to the plain row number. Without a usable order, the frequency view reads the rows by
  // their own numbers.
  if (current_grid_kind == kGridFrequencyView && FrequencyOrderUsable()) {
    if (row < 0 || row >= static_cast<int32_t>(fFreqNums.size())) return {};
    row = fFreqNums[static_cast<size_t>(row)];
  }
  const TQSBaseListObject* e = Get(row);
  return e ? e->GetAWordAsString(row, column) : std::u16string();
}

void TQSWordList::SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) {
  // The translation must stay the same as in GetAWordAsString, so that an edit lands on the row
  // whose text was shown at that position.
  if (current_grid_kind == kGridFrequencyView && FrequencyOrderUsable()) {
    if (row < 0 || row >= static_cast<int32_t>(fFreqNums.size())) return;
    row = fFreqNums[static_cast<size_t>(row)];
  }
  if (TQSBaseListObject* e = Get(row)) e->SetAWordAsString(row, column, value);
}

// ---- frequency view ----------------------------------------------------------------------

bool TQSWordList::FrequencyOrderUsable() const {
  // Both tests are needed. The flag tells whether the order has been built, and the length tells
  // whether it still has one entry per row; a reader indexing through a shorter order would run
  // past its end.
  return frequency_order_valid && static_cast<int32_t>(fFreqNums.size()) == Count();
}

int32_t TQSWordList::ConvertedForFrequency(int32_t i, uint8_t window_type) const {
  // Any other grid kind, an unusable order or a position outside it returns i unchanged, so
  // callers can pass their position through here for either view.
  if (window_type == kGridFrequencyView && FrequencyOrderUsable() && i >= 0 &&
      i < static_cast<int32_t>(fFreqNums.size()))
    return fFreqNums[static_cast<size_t>(i)];
  return i;
}

int32_t TQSWordList::Cumulative_distinguisher() const {
  return current_grid_kind == kGridFrequencyView ? 2 : 1;
}

// Rows 0, 1 and 2 with frequencies 5, 9 and 5 give fFreqNums {1, 2, 0}: the 9 comes first, then
// the tied rows with the later one ahead. The rows themselves are not moved by the sort below;
// only their numbers are ordered.
void TQSWordList::DoAnyFreqSorting() {
  TQSBaseLemmaMatchCapableList::DoAnyFreqSorting();
  const int32_t n = Count();
  // An empty order is marked valid, since its length equals the row count of 0. The radix code
  // below reads items[0] and so needs at least one row.
  if (n == 0) {
    fFreqNums.clear();
    frequency_order_valid = true;
    return;
  }
  // The busy mode found here is put back at the end, so a sort run within another long step leaves
  // that step's mode in place.
  const int32_t was_busy = ListBusy();
  SetListBusy(kBusyFrequencySort);
  const bool progress = show_progress && n > kProgressRows;
  if (progress) {
    ProgressThisPercent(0);
    ProgressShortMessage(wltexts::kFrequencyInput);
  }
  // Highest ranking frequency (wlcells::RankingFrequency) first, then the higher row number,
  // which is the order of a sort on frequency and row reversed. The rows,
  // taken from the last, are radix-sorted (stable) on a key that ascends as
  // the frequency descends, 16 bits a pass from the lowest; a pass whose
  // digit every row shares is skipped, so most lists take two passes.
  struct Item {
    uint64_t key;
    int32_t row;
  };
  const size_t count = static_cast<size_t>(n);
  std::vector<Item> items(count);
  for (int32_t i = 0; i < n; ++i) {
    rt::MaybeYield();
    if (progress && i % kProgressStep == 0) ProgressThisPercent(Percent(i, n));
    const TQSBaseListObject* e = Get(i);
    // A hole ranks as frequency 0 but still gets an item, which keeps the order a full permutation
    // of the row numbers.
    const int64_t f = e ? wlcells::RankingFrequency(*e) : 0;
    // Flipping the top bit makes signed values order correctly as unsigned ones, and the
    // complement reverses them. Frequency 1 gets a key ending in FFFE and frequency 0 one ending
    // in FFFF, so 1 sorts first; negative values come after 0. Filling from the back puts higher
    // rows first, which the stable passes keep for ties.
    items[count - 1 - static_cast<size_t>(i)] = {~(static_cast<uint64_t>(f) ^ (uint64_t{1} << 63)), i};
  }
  if (progress) ProgressShortMessage(wltexts::kFrequencySort);
  std::vector<Item> spare(count);
  std::vector<uint32_t> starts(size_t{1} << 16);
  for (int shift = 0; shift < 64; shift += 16) {
    std::fill(starts.begin(), starts.end(), 0u);
    for (const Item& it : items) ++starts[(it.key >> shift) & 0xFFFF];
    // If the first item's digit was counted once per row, all rows share it and the pass would
    // change nothing. When all frequencies lie between 0 and 65,535, the three upper digits are
    // skipped this way.
    if (starts[(items[0].key >> shift) & 0xFFFF] == count) continue;
    uint32_t sum = 0;
    // Turns the counts into the first output place of each digit: counts 2, 0, 3 become 0, 2, 2.
    for (uint32_t& c : starts) sum += std::exchange(c, sum);
    // Reading forwards and advancing the place after each item keeps equal digits in their
    // incoming order. Without that stability a later pass would undo the work of the lower digits
    // and the row order of ties.
    for (const Item& it : items) spare[starts[(it.key >> shift) & 0xFFFF]++] = it;
    // The swap leaves the newest order in items, so the output loop can read from there however
    // many passes were skipped.
    items.swap(spare);
  }
  if (progress) ProgressShortMessage(wltexts::kFrequencyOutput);
  fFreqNums.resize(count);
  for (int32_t k = 0; k < n; ++k) {
    rt::MaybeYield();
    if (progress && k % kProgressStep == 0) ProgressThisPercent(Percent(n - k, n));
    fFreqNums[static_cast<size_t>(k)] = items[static_cast<size_t>(k)].row;
  }
  frequency_order_valid = true;
  SetListBusy(was_busy);
}

void TQSWordList::EnsureFrequencyOrder() {
  if (!FrequencyOrderUsable()) DoAnyFreqSorting();
}

bool TQSWordList::FreqNumsArePermutation() const {
  const size_t n = static_cast<size_t>(Count());
  // With the length equal to the row count, entries that are in range and do not repeat must name
  // each row exactly once. For three rows, {0, 2, 2} fails at its last entry.
  if (fFreqNums.size() != n) return false;
  std::vector<bool> seen(n, false);
  for (int32_t r : fFreqNums) {
    if (r < 0 || static_cast<size_t>(r) >= n || seen[static_cast<size_t>(r)]) return false;
    seen[static_cast<size_t>(r)] = true;
  }
  return true;
}

bool TQSWordList::FreqNumsDescend() const {
  // The starting values are the largest possible, so the first row passes whatever its frequency.
  // The rule tested is the one DoAnyFreqSorting produces: for equal frequencies, row 2 before row
  // 0 passes and row 0 before row 2 fails.
  int64_t previous = INT64_MAX;
  int32_t previous_row = INT32_MAX;
  for (int32_t r : fFreqNums) {
    const TQSBaseListObject* e = Get(r);
    if (!e) return false;
    const int64_t f = wlcells::RankingFrequency(*e);
    if (f > previous || (f == previous && r > previous_row)) return false;
    previous = f;
    previous_row = r;
  }
  return true;
}

// Adding one row is handled as a range that begins at that row.
void TQSWordList::AdjustEntryCount(int32_t new_row) { AdjustEntryCounts(new_row); }

void TQSWordList::AdjustEntryCounts(int32_t first_row) {
  // The order belongs to the stream while a list is being read, so added rows must not extend or
  // reset it.
  if (reading_) return;
  // A length equal to first_row means the order covers just the rows before the new ones. With 10
  // entries, first_row 10 and 12 rows now, entries 10 and 11 are appended; the valid flag is left
  // as it was.
  if (static_cast<int32_t>(fFreqNums.size()) == first_row) {
    // New rows map to themselves until the next frequency sort.
    fFreqNums.resize(static_cast<size_t>(Count()));
    std::iota(fFreqNums.begin() + first_row, fFreqNums.end(), first_row);
    return;
  }
  ResyncFrequencyOrder();  // rows came or went without the order
}

void TQSWordList::ResyncFrequencyOrder() {
  // Plain row numbers keep each entry within the list for code that reads fFreqNums directly,
  // while the cleared flag makes EnsureFrequencyOrder sort afresh.
  fFreqNums.resize(static_cast<size_t>(Count()));
  std::iota(fFreqNums.begin(), fFreqNums.end(), 0);
  frequency_order_valid = false;
}

// ---- totals --------------------------------------------------------------------------------

int64_t TQSWordList::ComputedCurrentTokens() const {
  int64_t sum = 0;
  for (int32_t r = 0; r < Count(); ++r)
    if (const TQSBaseListObject* e = Get(r)) sum += e->MainWordFrequency();
  return sum;
}

void TQSWordList::RecomputeTokens() {
  // The statistics take a 32-bit sum, so the 64-bit total is clamped: a negative total is stored
  // as 0 and one that is too large as INT32_MAX.
  SetStatsOverallSumUsedInList(
      HolderStats(), static_cast<int32_t>(std::clamp<int64_t>(ComputedCurrentTokens(), 0, INT32_MAX)));
}

bool TQSWordList::BasedOnOneTextFile() const { return StatsTextCount(HolderStats()) == 1; }

bool TQSWordList::DataHasAssociatedIndexData() const {
  const TWordListHolderLink* link = Link();
  return link && link->HolderHasIndexHandler();
}

// ---- engine slots ------------------------------------------------------------------------

void TQSWordList::Remove(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Put(index, nullptr);  // frees the row object and empties its slot
  TQSBaseLemmaMatchCapableList::Remove(index);
  // The base has already dropped the row, so an order that was in step is now one entry longer
  // than the list.
  if (static_cast<int32_t>(fFreqNums.size()) == Count() + 1) {
    // The order loses the row and the rows after it move up by one.
    fFreqNums.erase(std::remove(fFreqNums.begin(), fFreqNums.end(), index), fFreqNums.end());
    // This must follow the erase, which looks for the old number. Removing row 0 from {2, 0, 1}
    // first leaves {2, 1}, then {1, 0}; the relative order stays, so no new sort is needed.
    for (int32_t& r : fFreqNums)
      if (r > index) --r;
    // An order that named the removed row twice, or not at all, ends with the wrong length and has
    // to be rebuilt.
    if (static_cast<int32_t>(fFreqNums.size()) != Count()) frequency_order_valid = false;
  } else {
    frequency_order_valid = false;
  }
}

void TQSWordList::Clear() {
  TQSBaseLemmaMatchCapableList::Clear();
  // The order refers to rows that are gone. With the flag cleared, even the empty list counts as
  // unsorted until the next frequency sort.
  fFreqNums.clear();
  fRankOrders.clear();
  frequency_order_valid = false;
}

void TQSWordList::AdjustStopListWordLengths(const TQSBaseListObject& AObject) {
  if (!subtract_stoplist_wordlengths) return;
  // The array is indexed by word length and adds up running words, not types: a three-letter word
  // with frequency 40 adds 40 to slot 3. Lengths beyond the array are not counted.
  const int32_t len = AObject.MainWordLength();
  if (len >= 0 && len < static_cast<int32_t>(stoplist_wordlengths.size()))
    stoplist_wordlengths[static_cast<size_t>(len)] += AObject.MainWordFrequency();
}

TWordFreqAndSourceNum TQSWordList::GetNextCloudDatum() {
  TWordFreqAndSourceNum d;
  if (cloud_cursor >= 0 && cloud_cursor < Count()) {
    // The cursor is a position in the current view, so the frequency view hands out its most
    // frequent words first. source_num is that position counted from 1, not the row number.
    const int32_t row = ConvertedForFrequency(cloud_cursor, current_grid_kind);
    if (const TQSBaseListObject* e = Get(row)) {
      d.word = e->MainWordOnly();
      d.freq = e->MainWordFrequency();
      d.source_num = cloud_cursor + 1;
    }
  }
  // The cursor moves on even when there was no row, so a hole yields a default datum and the
  // following call goes on to the next position.
  ++cloud_cursor;
  return d;
}

// ---- finding -------------------------------------------------------------------------------

int TQSWordList::CompareWordsOf(const void* a, const void* b) const {
  const TQSBaseHolder* h = Holder();
  // With no holder there is no locale to compare by, so the decoded texts are compared unit by
  // unit.
  if (!h) {
    return TQSBaseHolder::DataPointerToString(a, 1252, true)
        .compare(TQSBaseHolder::DataPointerToString(b, 1252, true));
  }
  // Case is ignored only during such a merge. AppendWordSortKey tests the same flag, and the two
  // must change together or sorting by keys would disagree with direct comparison.
  if (merge_case_insensitive_) return h->CompareStrings(h->WordAsString(a), h->WordAsString(b), false);
  return h->CompareWords(a, b);
}

void TQSWordList::AppendWordSortKey(const void* word, std::string& key) const {
  // The holder is dereferenced unchecked, so callers must make sure that the list has one.
  const TQSBaseHolder& h = *Holder();
  // A Unicode holder's words are already UTF-16, so the key can be made straight from the stored
  // word without a copy. Upper-casing needs a copy of its own, which is why a case-insensitive
  // merge takes the longer path.
  if (h.Unicode() && !merge_case_insensitive_) {
    const auto* w = static_cast<const char16_t*>(word);
    rt::AppendCollationKey(h.LCID(), std::u16string_view(w ? w : u"", WordLengthW(w)), key);
    return;
  }
  std::u16string text = h.WordAsString(word);
  if (merge_case_insensitive_) rt::UpperCaseInPlace(h.LCID(), text.data(), text.size());
  rt::AppendCollationKey(h.LCID(), text, key);
}

int TQSWordList::CompareWordRowWithKey(const TQSBaseListObject& entry, const CompareKey& key) const {
  int c = CompareWordsOf(entry.MainWordAsPointer(), key.word);
  if (c != 0) {
    // Only the word's result is reversed here; prefix and suffix results are returned as they are.
    // FindByKey clears typed_search first, so its look-ups do not reach this reversal.
    if (typed_search && !alphabetical_main_sort) c = -c;
    return c;
  }
  // A search for the word alone counts as a match here, whatever affixes the row has.
  if (!key.affixes) return 0;
  const auto* row = dynamic_cast<const TWordlistEntry*>(&entry);
  if (!row) return 0;
  if (affix_compare_prefix) {
    c = CompareWordsOf(row->data.prefix, key.prefix);
    if (c != 0) return c;
  }
  // c is 0 at this point, so rows whose suffixes are not compared come out equal.
  if (affix_compare_suffix) c = CompareWordsOf(row->data.suffix, key.suffix);
  return c;
}

int TQSWordList::CompareWordRowWithRow(const TQSBaseListObject& entry, const TQSBaseListObject& pivot) const {
  std::string_view entry_key, pivot_key;
  // Stored keys spare a locale comparison for each pair, but both rows must have one. Otherwise
  // the words are compared directly, which gives the same order.
  int c = SortKeyOf(entry, entry_key) && SortKeyOf(pivot, pivot_key)
              ? IntegerComparison(entry_key.compare(pivot_key), 0)
              : CompareWordsOf(entry.MainWordAsPointer(), pivot.MainWordAsPointer());
  if (c != 0) {
    if (typed_search && !alphabetical_main_sort) c = -c;
    return c;
  }
  const auto* a = dynamic_cast<const TWordlistEntry*>(&entry);
  const auto* b = dynamic_cast<const TWordlistEntry*>(&pivot);
  if (!a || !b) return 0;
  if (affix_compare_prefix) {
    c = CompareWordsOf(a->data.prefix, b->data.prefix);
    if (c != 0) return c;
  }
  if (affix_compare_suffix) c = CompareWordsOf(a->data.suffix, b->data.suffix);
  return c;
}

int TQSWordList::CompareWordRows(const TQSBaseListObject& entry) const {
  // SetBase must have noted a pivot for the level beforehand; without one, each row compares as
  // equal.
  const TQSBaseListObject* pivot = base_[static_cast<size_t>(LevelBeingCompared())].pivot;
  return pivot ? CompareWordRowWithRow(entry, *pivot) : 0;
}

int32_t TQSWordList::FindByKey(const std::u16string& w, const std::u16string* prefix,
                               const std::u16string* suffix) {
  // k owns the converted words and key only points at them, so k has to stay in scope until the
  // search is over.
  const wlcells::TKeyWords k(Holder(), w, prefix, suffix);
  // The prefix pointer alone decides whether affixes are compared, so callers pass both affixes or
  // neither.
  const CompareKey key{k.word, k.prefix, k.suffix, prefix != nullptr};
  const bool was_typed = typed_search;
  typed_search = false;  // a search compares as the alphabetical order lies
  // The first argument tells FindRow whether the rows stand in ascending word order, which holds
  // only when the first sort level is code 0 and ascending.
  const int32_t row = wlcells::FindRow(*this, SortKey(0) == 0 && SortAscending(0),
                                       [&](const TQSBaseListObject& e) { return CompareWordRowWithKey(e, key); });
  typed_search = was_typed;
  return row;
}

int32_t TQSWordList::Find_Word(const std::u16string& w) { return FindByKey(w, nullptr, nullptr); }

int32_t TQSWordList::Find_Word(const std::u16string& w, const std::u16string& prefix,
                               const std::u16string& suffix) {
  // Empty affixes are not the same as none: the pointers are set, so where the engine compares
  // affixes, an empty prefix is compared with the row's prefix.
  return FindByKey(w, &prefix, &suffix);
}

int32_t TQSWordList::Find_PosWord(const std::u16string& word, bool case_sensitive, bool at_start,
                                  bool at_end, bool is_number, int32_t from_row) {
  return Find_PosWordStr(word, case_sensitive, at_start, at_end, is_number, from_row);
}

// ---- unit routines --------------------------------------------------------------------------

int32_t WordsInCluster(std::u16string_view text) {
  int32_t n = 0;
  bool in_word = false;
  for (char16_t c : text) {
    // A word is counted at its first character after a space or the start, so runs of spaces and
    // spaces at the ends add nothing: "  of  the " gives 2. Only U+0020 separates words; a tab
    // counts as part of a word.
    if (c == u' ') {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++n;
    }
  }
  return n;
}

float LemmasRelativeEntropy(const TQSBaseListObject& head) {
  std::vector<double> f;
  // Forms without a positive frequency are left out, as the logarithm of 0 is not finite and they
  // would also raise the number of forms divided by.
  if (head.MainWordFrequency() > 0) f.push_back(head.MainWordFrequency());
  for (const TQSBaseListObject* j : head.JoinedEntries())
    if (j && j->MainWordFrequency() > 0) f.push_back(j->MainWordFrequency());
  // A single form would lead to a division by log(1), which is 0.
  if (f.size() < 2) return 0;
  const double total = std::accumulate(f.begin(), f.end(), 0.0);
  double h = 0;
  for (double x : f) {
    const double p = x / total;
    h -= p * std::log(p);
  }
  // The logarithm of the number of forms is the entropy of equally frequent forms, so those give
  // 1. Frequencies 30 and 10 give shares 0.75 and 0.25, an entropy of about 0.562, and 0.562 /
  // 0.693 = 0.81.
  return static_cast<float>(h / std::log(static_cast<double>(f.size())));
}

}  // namespace qs
