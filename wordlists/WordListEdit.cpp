// What changes a word list as a whole: lemma folding, tagged words, equal
// words, cluster joining, rows from an index, merging two lists, importing
// words, and the settings summary. See WordList.h.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "results/Textoriumholder.h"
#include "results/TextoriumholderTexts.h"
#include "lemmatix.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListCells.h"
#include "wordlists/WordListStatsAccess.h"
#include "wordlists/WordListTexts.h"

namespace qs {

namespace {

// Changes a word list as a whole: it folds joined forms into their heads, marks rows deleted,
// joins clusters, fills the list from an index or imported words, and merges a second list into
// it. Frequencies are summed through SaturatedAdd, and the two bits tell MarkModified whether
// equal words or whole lists were merged. Finding equal words depends on alphabetical order, so
// merging and importing finish with a sort on the main word column. Deleting here sets a mark and
// leaves the row numbers alone; Zap is a separate step.
constexpr uint16_t kEditedBit = 1;
constexpr uint16_t kMergedBit = 0x10;

using wlcells::IntText;
using wlcells::WithAffixes;

int32_t SaturatedAdd(int32_t a, int64_t b) {
  // The sum is made in 64 bits and then clamped, so a full counter stays at INT32_MAX instead of
  // wrapping to a negative frequency.
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}




}  // namespace

// ---- lemmas -------------------------------------------------------------------------------

void TQSWordList::FoldJoinedFrequencies() {
  for (int32_t r = 0; r < Count(); ++r) {
    TWordlistEntry* e = WordRow(r);
    // Only heads take the sum; a row that is itself joined to another is passed over. A head of 10
    // with forms of 4 and 3 becomes 17. The forms keep their frequencies, so a second run would
    // add them again and give 24.
    if (!e || !e->HasJoined() || e->JoinedTo()) continue;
    e->data.freq = SaturatedAdd(e->data.freq, e->TotalJoinedFrequency());
  }
}

void TQSWordList::CheckLemmas(bool adjusting_frequencies_and_zapping) {
  TQSBaseLemmaMatchCapableList::CheckLemmas(adjusting_frequencies_and_zapping);
  if (!adjusting_frequencies_and_zapping) return;
  // Folding comes before Zap, so the sums are taken from the joined entries as the base class left
  // them.
  FoldJoinedFrequencies();
  if (Zap(0) > 0) ResyncFrequencyOrder();
}

std::vector<std::u16string> TQSWordList::LemmaListFromThisList() {
  std::vector<std::u16string> lines = TQSBaseLemmaMatchCapableList::LemmaListFromThisList();
  for (std::u16string& line : wlcells::LemmaLines(*this)) lines.push_back(std::move(line));
  return lines;
}

void TQSWordList::AddJoinedWordDataToStringlist(int32_t ARow, std::vector<TJoinedWordLine>& aList) const {
  wlcells::AddJoinedLines(*this, ARow, aList);
}

void TQSWordList::CopyLemmasToIndex(
    const std::function<int32_t(bool unicode, const void* word, int64_t freq)>& AddHeadWordToExtras,
    const std::function<void(bool unicode, const void* word, int32_t freq, int32_t head)>&
        AddVariantToExtras) const {
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  for (int32_t r = 0; r < Count(); ++r) {
    const TWordlistEntry* e = WordRow(r);
    if (!e || !e->HasJoined()) continue;
    rt::MaybeYield();
    // The head has to be added first, because the number it returns is handed on with each of its
    // variants. Its frequency is the lemma's total, summed in 64 bits: 10 with a form of 4 is
    // passed as 14.
    const int32_t head =
        AddHeadWordToExtras(unicode, e->data.word, static_cast<int64_t>(e->data.freq) + e->TotalJoinedFrequency());
    for (const TQSBaseListObject* j : e->JoinedEntries()) {
      if (!j) continue;
      const int32_t f = j->MainWordFrequency();
      // Variants are passed with a positive frequency. INT32_MIN has no positive counterpart in 32
      // bits and std::abs on it is undefined, so it becomes INT32_MAX.
      AddVariantToExtras(unicode, j->MainWordAsPointer(), f == INT32_MIN ? INT32_MAX : std::abs(f), head);
    }
  }
}

void TQSWordList::CheckLemmasForConsistencyWith(
    const std::function<std::vector<int32_t>(const std::u16string& word)>& TextsOfWord) {
  for (int32_t r = 0; r < Count(); ++r) {
    TWordlistEntry* e = WordRow(r);
    if (!e || !e->HasJoined()) continue;
    rt::MaybeYield();
    // A set counts a text once however many of the forms occur in it. With the head in texts 1 and
    // 2 and a form in 2 and 3, n_texts becomes 3, not 4.
    std::set<int32_t> texts;
    for (int32_t t : TextsOfWord(e->MainWordOnly())) texts.insert(t);
    for (const TQSBaseListObject* j : e->JoinedEntries())
      if (j)
        for (int32_t t : TextsOfWord(j->MainWordOnly())) texts.insert(t);
    e->data.dispersion = std::abs(e->data.dispersion);
    e->data.n_texts = static_cast<int32_t>(texts.size());
  }
  // Set for the list as a whole, even when no row has joined forms. NumericalData leaves the
  // dispersion column blank until this is set.
  StoredListInfo().SetHasDispersionData(true);
}

// ---- single rows --------------------------------------------------------------------------

void TQSWordList::DeleteAllTaggedWords(bool deleting_marked_words) {
  for (int32_t r = 0; r < Count(); ++r) {
    rt::MaybeYield();
    const TQSBaseListObject* e = Get(r);
    if (!e) continue;
    const std::u16string w = WithAffixes(*e);
    const bool tagged = w.find(u'<') != std::u16string::npos && w.find(u'>') != std::u16string::npos;
    // Each row found is set one way or the other, so earlier deletion marks are overwritten. With
    // true the tagged rows are marked and the rest unmarked; with false it is the reverse. The
    // affixes count as well, so "<" may stand in the prefix and ">" in the suffix.
    SetDeleted(r, tagged ? deleting_marked_words : !deleting_marked_words);
  }
}

void TQSWordList::AddASpaceToWordNumber(int32_t n) {
  // U+200B is a zero-width space: the word looks the same on screen but its text now differs from
  // an equal word's.
  if (TWordlistEntry* e = WordRow(n)) e->SetAWordAsString(n, 1, e->MainWordOnly() + u"\u200B");
}

T2StringsAnd2IntegersList TQSWordList::CheckForEqualStrings() {
  T2StringsAnd2IntegersList out;
  // Only neighbours are compared, so the list must be in an order that puts equal words side by
  // side. Three equal rows in a run give two pairs, the first with the second and the second with
  // the third.
  for (int32_t i = 1; i < Count(); ++i) {
    const TWordlistEntry* a = WordRow(i - 1);
    const TWordlistEntry* b = WordRow(i);
    if (!a || !b) continue;
    CompareKey key{a->data.word, a->data.prefix, a->data.suffix, true};
    if (CompareWordRowWithKey(*b, key) != 0) continue;
    T2StringsAnd2Integers m;
    // The row with the lower frequency first (the earlier row when equal).
    const bool earlier_first = a->data.freq <= b->data.freq;
    const int32_t lo = earlier_first ? i - 1 : i, hi = earlier_first ? i : i - 1;
    m.first_row = lo;
    m.first_word = Get(lo)->MainWordOnly();
    m.second_row = hi;
    m.second_word = Get(hi)->MainWordOnly();
    out.push_back(std::move(m));
  }
  return out;
}

void TQSWordList::MergeEqualWords(const T2StringsAnd2Integers& m) {
  TWordlistEntry* first = WordRow(m.first_row);
  TWordlistEntry* second = WordRow(m.second_row);
  if (!first || !second || first == second) return;
  // CheckForEqualStrings puts the rarer row first, so the more frequent one survives: 5 and 8
  // leave a row of 13. Its text count stays as it was. The first row is only marked, so the row
  // numbers in other pairs still hold.
  second->data.freq = SaturatedAdd(second->data.freq, first->data.freq);
  SetDeleted(m.first_row, true);
  MarkModified(kEditedBit);
}

// ---- clusters -----------------------------------------------------------------------------

void TQSWordList::JoinClusters(bool small_to_large) {
  // Clears an earlier stop request, which would otherwise end the loop at its first row.
  rt::SetStopState(0);
  const int32_t n = Count();
  std::vector<std::u16string> words(static_cast<size_t>(n));
  // The added space makes a match end where a word ends: "in the " is found in "in the end " but
  // not in "in then ". The texts are built once here because the loops below compare every pair of
  // rows.
  for (int32_t r = 0; r < n; ++r)
    if (const TQSBaseListObject* e = Get(r)) words[static_cast<size_t>(r)] = e->MainWordOnly() + u" ";
  for (int32_t b = 0; b < n; ++b) {
    // Looked at once per outer row. Joins made before a stop remain.
    if (rt::StopState() != 0) break;
    if (b % 64 == 0) ProgressThisPercent(static_cast<int32_t>(static_cast<int64_t>(b) * 100 / n));
    if (!Get(b)) continue;
    const std::u16string& wb = words[static_cast<size_t>(b)];
    for (int32_t d = b + 1; d < n; ++d) {
      rt::MaybeYield();
      // A null row has an empty text, which would be found inside any other, so it must be passed
      // over before the comparison.
      if (!Get(d)) continue;
      const std::u16string& wd = words[static_cast<size_t>(d)];
      int32_t longer = -1, shorter = -1;
      // Tested first, so of two equal texts the later row counts as the longer.
      if (wd.find(wb) != std::u16string::npos) {
        longer = d;
        shorter = b;
      } else if (wb.find(wd) != std::u16string::npos) {
        longer = b;
        shorter = d;
      } else {
        continue;
      }
      if (small_to_large)
        Join(longer, shorter, false);
      else
        Join(shorter, longer, false);
    }
  }
  ProgressThisPercent(0);
}

// ---- rows from an index -------------------------------------------------------------------

bool TQSWordList::LoadedIndexData(const TIndexTypeWalk& DataSource,
                                  const settings::TWordClusterSettingsRec& AClusterSettings,
                                  uint16_t aCodepage) {
  fClusterSettings = AClusterSettings;
  // The range starts inverted so that the first row kept can set both ends. If no row is added, it
  // stays that way.
  lowest_freq = INT32_MAX;
  highest_freq = 0;
  const TTextoriumholder* th = TextHolder();
  const bool stop_list = th && th->Using_Stoplist;
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  // No source counts as success with an empty list.
  if (!DataSource) return true;
  DataSource([&](const void* word, int32_t freq, int32_t n_texts) {
    rt::MaybeYield();
    std::u16string text =
        unicode ? TQSBaseHolder::DataPointerToString(word, aCodepage, true)
                : rt::CodePageToUtf16(aCodepage, word ? static_cast<const char*>(word) : "");
    // Stop words are dropped before an entry is made, so they do not widen the frequency range
    // either.
    if (stop_list && FoundInTheList(rt::CurrentTool(), text.c_str(), -1, 2) != nullptr) return;
    auto e = std::make_unique<TWordlistEntry>(this, Holder());
    // With a holder the word is copied from the source as it came; the converted text serves only
    // the stop list check and the case without a holder.
    e->data.word = Holder() ? Holder()->CopyWord(word) : NewWordW(text);
    e->SetPrefix(u"");
    e->SetSuffix(u"");
    e->data.freq = freq;
    e->data.n_texts = n_texts;
    WidenFreqRange(freq);
    Add(std::move(e));
  });
  return true;
}

// ---- merging ------------------------------------------------------------------------------

bool TQSWordList::MergeWith(TQSBaseLemmaMatchCapableList& AnotherBase) {
  auto* Another = dynamic_cast<TQSWordList*>(&AnotherBase);
  // Both refusals come before anything is changed, so a failed merge leaves the sort views and the
  // case setting alone.
  if (!Another || !DonePreMergeChecks(AnotherBase)) return false;
  const bool was_insensitive = merge_case_insensitive_;
  merge_case_insensitive_ = CaseSensitive(HolderWordlistSettings()) == 0;
  current_grid_kind = kGridAlphabeticalView;
  Another->current_grid_kind = kGridAlphabeticalView;

  // This list's rows as they were are sorted; rows added below are not
  // searched again (each word of Another comes once).
  const int32_t sorted_rows = Count();
  // Halves the range until lo is the first row not below the key, then tests that row for
  // equality. This needs the first sorted_rows rows to be in alphabetical order and to stay in
  // place while Add brings in others.
  auto find = [&](const TWordlistEntry& w) -> int32_t {
    CompareKey key{w.data.word, w.data.prefix, w.data.suffix, true};
    int32_t lo = 0, hi = sorted_rows;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const TQSBaseListObject* e = Get(mid);
      if (e && CompareWordRowWithKey(*e, key) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    const TQSBaseListObject* e = Get(lo);
    return (lo < sorted_rows && e && CompareWordRowWithKey(*e, key) == 0) ? lo : -1;
  };
  auto add_counts = [](TWordlistEntry& to, const TWordlistEntry& from) {
    // Both counts are summed, so 3 texts and 2 texts make 5. MergeEqualWords, by contrast, adds
    // only the frequency.
    to.data.freq = SaturatedAdd(to.data.freq, from.data.freq);
    to.data.n_texts = SaturatedAdd(to.data.n_texts, from.data.n_texts);
  };

  const int32_t n = Another->Count();
  // Leads from a joined entry back to its row in Another. The map and the loop below both rely on
  // rows keeping their numbers until Pack runs.
  std::unordered_map<const TQSBaseListObject*, int32_t> row_of;
  for (int32_t r = 0; r < n; ++r)
    if (const TQSBaseListObject* e = Another->Get(r)) row_of.emplace(e, r);
  for (int32_t i = 0; i < n; ++i) {
    rt::MaybeYield();
    TWordlistEntry* e = Another->WordRow(i);
    if (!e || e->JoinedTo()) continue;  // joined rows travel with their head
    // Its joined word-list rows, taken from Another (an entry e owns comes
    // back from it, a row is taken out of its row) and made this list's;
    // joined to nothing now, they carry no marks.
    std::vector<std::unique_ptr<TQSBaseListObject>> joined;
    // Walks a copy of the joined entries, because UnlinkJoined changes the list they come from.
    for (TQSBaseListObject* j : std::vector<TQSBaseListObject*>(e->JoinedEntries())) {
      std::unique_ptr<TQSBaseListObject> taken = e->UnlinkJoined(j);
      if (!taken) {
        auto it = row_of.find(j);
        if (it != row_of.end()) taken = Another->Extract(it->second);
      }
      if (!dynamic_cast<TWordlistEntry*>(taken.get())) continue;
      taken->deleted = taken->matched = taken->not_for_saving = false;
      MakeEntryOurs(*taken);
      joined.push_back(std::move(taken));
    }
    const int32_t found = find(*e);
    if (found < 0) {
      // The head is new here, but a form of it may already be a row of its own. If Another has
      // "go" with "goes" and this list has only "goes", the counts of "goes" are added to that
      // row. Forms not found become separate rows, no longer joined to the head.
      for (std::unique_ptr<TQSBaseListObject>& j : joined) {
        const auto& w = static_cast<const TWordlistEntry&>(*j);
        const int32_t fj = find(w);
        if (fj >= 0)
          add_counts(*WordRow(fj), w);
        else
          Add(std::move(j));
      }
      // The row itself, with its marks and category.
      std::unique_ptr<TQSBaseListObject> row = Another->Extract(i);
      MakeEntryOurs(*row);
      Add(std::move(row));
    } else {
      TWordlistEntry* head = WordRow(found);
      // The word is in both lists: "go" with 10 here and 4 there becomes 14. Its forms are then
      // compared only with those already under this head; a match adds its counts, and any other
      // form is handed over to the head.
      add_counts(*head, *e);
      for (std::unique_ptr<TQSBaseListObject>& j : joined) {
        const auto& w = static_cast<const TWordlistEntry&>(*j);
        const CompareKey key{w.data.word, w.data.prefix, w.data.suffix, true};
        TWordlistEntry* same = nullptr;
        for (TQSBaseListObject* h : head->JoinedEntries()) {
          auto* hj = dynamic_cast<TWordlistEntry*>(h);
          if (hj && CompareWordRowWithKey(*hj, key) == 0) {
            same = hj;
            break;
          }
        }
        if (same)
          add_counts(*same, w);
        else
          head->AddPrivateJoinInstance(std::move(j));
      }
      // The row's counts are now in this list, so it is emptied; e must not be used after this.
      Another->Put(i, nullptr);
    }
  }
  Another->Pack();
  Another->ResyncFrequencyOrder();
  MarkModified(kMergedBit);
  // Added rows are not in their alphabetical place, so the list is sorted again. The case setting
  // is put back only after the sort, which therefore runs under the same setting as the look-ups.
  EnsureAlphabeticalAscendingSort();
  DoASort(MainWordColumn(), 0, Count() - 1);
  merge_case_insensitive_ = was_insensitive;
  return true;
}

// ---- importing ----------------------------------------------------------------------------

uint32_t TQSWordList::ImportDataFromStringList(const TWordsAndFrequencies& list, uint32_t aTotal) {
  ClearButNotGridHeadings();
  fFreqNums.clear();
  const settings::TWordlist_settings_rec ws = HolderWordlistSettings();
  const size_t min_len = MinWordLength(ws), max_len = MaxWordLength(ws);
  TQSStatsList* stats = HolderStats();
  const size_t n = list.size();
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    rt::MaybeYield();
    // Progress counts down: with 1000 words it shows 100 at the start and 74 at word 256, and the
    // call at the end sets 0.
    if (i % 256 == 0) ProgressThisPercent(static_cast<int32_t>((n - i) * 100 / n));
    const std::u16string& s = list[i].first;
    if (s.size() < min_len) continue;
    std::u16string w = s;
    // A cut word ends in "+" and is exactly max_len long: with a limit of 5, "running" becomes
    // "runn+". The statistics below still get the full length. Words that are too short were
    // skipped above and add nothing to the sum.
    if (max_len > 0 && w.size() > max_len) w = w.substr(0, max_len - 1) + u"+";
    AddWordRow(w, list[i].second, 0);
    StatsImportWord(stats, static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX)), list[i].second);
    sum += static_cast<uint64_t>(static_cast<int64_t>(list[i].second));
  }
  // A total given by the caller wins; 0 means use the sum of the frequencies kept, so 3 and 4 give
  // 7.
  const uint32_t total = aTotal != 0 ? aTotal : static_cast<uint32_t>(sum);
  if (total != 0 && Count() != 0) {
    // Takes the row count before the stop list and lemma list are applied. The stop list figures
    // are stored further down, once CheckStops has had its turn.
    StatsFinishImport(stats, total, Count(), wltexts::kImported);
    TTextoriumholder* th = TextHolder();
    if (th && th->Using_Stoplist) CheckStops();
    if (th && th->Using_Lemmalist) CheckLemmas(true);
    StatsSetStopListInfo(stats, stoplist_types, stoplist_tokens, stoplist_wordlengths);
    if (th) {
      th->fNotes.push_back(QSFormat(wltexts::kImportedByUser, {ListName(), QSUserName()}) + u" " + QSNowText());
      th->fNotes.push_back(QSFormat(texts::kLanguageUsed, {wlcells::LanguageNameOf(th)}));
    }
    SetSortSettingsToDefault(false);
    // Sorting waits until the stop list and lemma list have made their changes to the rows.
    DoASort(MainWordColumn(), 0, Count() - 1);
  }
  ProgressThisPercent(0);
  return total;
}

// ---- settings summary ---------------------------------------------------------------------

std::vector<std::u16string> TQSWordList::DetailsOfCurrentSettings() {
  std::vector<std::u16string> lines = TQSBaseLemmaMatchCapableList::DetailsOfCurrentSettings();
  const settings::TWordlist_settings_rec ws = HolderWordlistSettings();
  const TTextoriumholder* th = TextHolder();
  // This limit comes from the holder's text settings, unlike the others, which are word list
  // settings; without a holder it is listed as 0.
  const int32_t max_texts = th ? th->TextSettings().MaxTexts : 0;
  lines.push_back(QSFormat(wltexts::kMinimumXIs, {wltexts::kFrequency, IntText(MinFrequency(ws))}));
  lines.push_back(QSFormat(wltexts::kMaximumXIs, {wltexts::kFrequency, IntText(MaxFrequency(ws))}));
  lines.push_back(QSFormat(wltexts::kMinimumXIs, {wltexts::kTexts, IntText(MinTexts(ws))}));
  lines.push_back(QSFormat(wltexts::kMaximumXIs, {wltexts::kTexts, IntText(max_texts)}));
  lines.push_back(QSFormat(wltexts::kMinimumXIs, {wltexts::kWordLength, IntText(MinWordLength(ws))}));
  lines.push_back(QSFormat(wltexts::kMaximumXIs, {wltexts::kWordLength, IntText(MaxWordLength(ws))}));
  lines.push_back(std::u16string(wltexts::kCaseSensitive) + u": " +
                  (CaseSensitive(ws) ? texts::kTrue : texts::kFalse));
  return lines;
}

}  // namespace qs
