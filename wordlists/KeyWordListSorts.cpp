// Sorting and finding in a key-word list: the sixteen sort kinds, their
// pivot values and the columns that choose them. See KeyWordList.h.
#include <cmath>

#include "engine/SortKeyTable.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/WordListCells.h"

namespace qs {

namespace {
// Orders key-word rows and finds words among them. Set1Sort chooses a sort kind for a level,
// SetBase notes a pivot row for it, and the table in SortKeys links each kind to its comparison
// and to the pivot values that comparison needs. Those values are kept per level in base_, so a
// pivot must be noted before rows are compared with it. Searching compares word, prefix and suffix
// in the same order as the alphabetical sort, and tells the row finder whether the list currently
// stands in that order.
constexpr int32_t kLastSortKind = 15;

int32_t JoinCount(const TQSBaseListObject& e) { return static_cast<int32_t>(e.JoinedEntries().size()); }

// The value a numeric sort kind compares.
float KindValue(int32_t kind, const TKeyWordEntry& e) {
  const TKeyword_entry_rec& d = e.data;
  // Counts are turned into float so that a single comparison can serve all the numeric kinds.
  switch (kind) {
    case 4: return static_cast<float>(d.frequency);
    case 5: return static_cast<float>(d.reference_frequency);
    case 6: return d.keyness;
    // The sign is dropped, so keyness -40 ranks equal to 40 and above 25; kind 6 would put -40
    // below both.
    case 7: return std::fabs(d.keyness);
    case 8: return FloatCorrectedIfBelowZero(d.negative != 0, d.BIC);
    case 9: return d.log_ratio;
    case 12: return static_cast<float>(d.texts);
    case 15: return LemmasRelativeEntropy(e);
    default: return 0;
  }
}
}  // namespace

int TKeyWordList::CompareWords(const TQSBaseListObject& row) const {
  const TQSBaseListObject* pivot = base_[static_cast<size_t>(LevelBeingCompared())].pivot;
  const TQSBaseHolder* h = Holder();
  // Without a pivot or a holder there is nothing to compare by, and the rows count as equal.
  if (!pivot || !h) return 0;
  int c = h->CompareWords(row.MainWordAsPointer(), pivot->MainWordAsPointer());
  if (c != 0) return c;
  const auto* b = dynamic_cast<const TKeyWordEntry*>(pivot);
  const auto* e = dynamic_cast<const TKeyWordEntry*>(&row);
  if (!b || !e) return 0;
  // Affixes only break ties between equal words, the prefix before the suffix, and each only when
  // its engine flag is set.
  if (affix_compare_prefix) {
    c = h->CompareWords(e->prefix, b->prefix);
    if (c != 0) return c;
  }
  if (affix_compare_suffix) c = h->CompareWords(e->suffix, b->suffix);
  return c;
}

const TSortKeyTable<TKeyWordList>& TKeyWordList::SortKeys() {
  using Keys = TSortKeyTable<TKeyWordList>;
  using L = TKeyWordList;
  using E = const TQSBaseListObject&;
  // Kinds 2 and 3 use comparisons of the base class, so their pivot is also handed to the engine.
  static const auto engine_base = [](L& list, E p, size_t l) { list.SetEngineBase(p, static_cast<int32_t>(l)); };
  // The numbers of the record (kinds 4-9, 12, 15), by kind.
  static constexpr auto number = [](L& list, E e, size_t l, int32_t kind) {
    // A row of another class compares as equal, since it has no record to take a number from.
    const auto* row = dynamic_cast<const TKeyWordEntry*>(&e);
    return row ? FloatComparison(KindValue(kind, *row), list.base_[l].value) : 0;
  };
  static constexpr auto number_base = [](L& list, E p, size_t l, int32_t kind) {
    // The pivot's number is worked out once here and reused for each row compared with it. Both
    // sides must go through KindValue with the same kind, or the comparison would mix different
    // quantities.
    if (const auto* row = dynamic_cast<const TKeyWordEntry*>(&p)) list.base_[l].value = KindValue(kind, *row);
  };
  // The table is built once and shared by all key-word lists, which is why its functions take the
  // list as an argument and keep no state of their own.
  static const Keys keys{
      {Keys::Key(0, [](L& list, E e, size_t) { return list.CompareWords(e); }),
      Keys::Key(
          1, [](L& list, E e, size_t l) { return IntegerComparison(FirstLetterIsCaps(e.MainWordOnly()), list.base_[l].caps); },
          [](L& list, E p, size_t l) { list.base_[l].caps = FirstLetterIsCaps(p.MainWordOnly()); }),
      Keys::Key(2, [](L& list, E e, size_t) { return list.CompareWordsReverse(e); }, engine_base),
      Keys::Key(3, [](L& list, E e, size_t) { return list.CompareWordsByLength(e); }, engine_base),
      Keys::Key(4, number, number_base),
      Keys::Key(5, number, number_base),
      Keys::Key(6, number, number_base),
      Keys::Key(7, number, number_base),
      Keys::Key(8, number, number_base),
      Keys::Key(9, number, number_base),
      Keys::Key(10,
                [](L& list, E e, size_t l) {
                  const TQSBaseListObject* b = list.base_[l].pivot;
                  return b ? list.BaseStringComparison(e.MainWordPrefix(), b->MainWordPrefix()) : 0;
                }),
      Keys::Key(11,
                [](L& list, E e, size_t l) {
                  const TQSBaseListObject* b = list.base_[l].pivot;
                  return b ? list.BaseStringComparison(e.MainWordSuffix(), b->MainWordSuffix()) : 0;
                }),
      Keys::Key(12, number, number_base),
      Keys::Key(
          13,
          [](L& list, E e, size_t l) {
            // Categories decide first; rows of the same category are then ordered by colour, with
            // 0 standing for a row that has no private data.
            int c = list.CompareCategories(e.GetCategory(), list.base_[l].category);
            if (c != 0) return c;
            return IntegerComparison(e.Private() ? e.Private()->colour : 0, list.base_[l].colour);
          },
          [](L& list, E p, size_t l) {
            list.base_[l].category = p.GetCategory();
            list.base_[l].colour = p.Private() ? p.Private()->colour : 0;
          }),
      Keys::Key(
          14, [](L& list, E e, size_t l) { return IntegerComparison(JoinCount(e), list.base_[l].count); },
          [](L& list, E p, size_t l) { list.base_[l].count = JoinCount(p); }),
      Keys::Key(15, number, number_base)},
      {.unknown = Keys::TUnknownKey::kIgnored,
       .alphabetical_is_key_0 = true,
       .every_pivot = [](L& list, E p, size_t l, int32_t) { list.base_[l].pivot = &p; }}};
  return keys;
}

void TKeyWordList::Set1Sort(int32_t level, int32_t key) {
  SortKeys().SetLevel<TQSBaseLemmaMatchCapableList>(*this, level, key);
}

void TKeyWordList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  // The table's every_pivot step stores the address of the row, not a copy, so the pivot must stay
  // alive and in place while rows are compared with it.
  SortKeys().NoteLevelPivot(*this, pivot, level);
}

void TKeyWordList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  // Set after the base defaults so that keyness stands as the main sort.
  Set1Sort(0, 6);
}

void TKeyWordList::SetSecondSortAsWordSort() { Set1Sort(1, 0); }

void TKeyWordList::EnsureAlphabeticalAscendingSort() {
  // The other levels get their defaults first; the next three steps then set up just what
  // SortedForSearch tests.
  SetSortSettingsToDefault(false);
  Set1Sort(0, 0);
  SetSortAscending(0, true);
  alphabetical_main_sort = true;
}

int32_t TKeyWordList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  const bool set_column = IsASetColumnColumn(column);
  // The lower levels use a coarser mapping than the main one: column 3 gives kind 6 here but kind
  // 4 at level 0, and columns from 7 up give 0 unless they are set columns.
  if (level == 1 || level == 2) {
    if (set_column) return 6;
    if (column == 1 && word_sort_style != 3) return 6;
    if (column >= 2 && column <= 6) return 6;
    return 0;
  }
  if (level != 0) return TQSBaseLemmaMatchCapableList::HeaderColumnToSortNeeded(level, column);
  if (set_column) return 13;
  switch (column) {
    case 1:
      switch (word_sort_style) {
        case 1: return 2;
        case 2: return 3;
        case 3: return 1;
        default: return 0;
      }
    case 2:
    // The share divides each frequency by the same study total, so sorting by frequency gives its
    // order too. Columns 5 and 6 pair up likewise for the reference list.
    case 3: return 4;
    case 4: return 12;
    case 5:
    case 6: return 5;
    case 7: return 8;
    case 8:
    case 10: return 6;
    case 9: return 9;
    case 11: return 14;
    default: return 0;
  }
}

// ---- finding ------------------------------------------------------------------------------

bool TKeyWordList::SortedForSearch() const {
  // All three must hold: a descending word sort, for example, has key 0 but runs against the order
  // the search comparison expects.
  return SortKey(0) == 0 && SortAscending(0) && alphabetical_main_sort;
}

int32_t TKeyWordList::FindByKey(const std::u16string& w, const std::u16string* prefix,
                                const std::u16string* suffix) {
  const TQSBaseHolder* h = Holder();
  if (!h) return -1;
  // The sought texts are prepared once, before the search, in a form the holder can compare with
  // the stored words.
  const wlcells::TKeyWords k(h, w, prefix, suffix);
  return wlcells::FindRow(*this, SortedForSearch(), [&](const TQSBaseListObject& o) {
    const auto* e = dynamic_cast<const TKeyWordEntry*>(&o);
    if (!e) return -1;
    int c = h->CompareWords(e->word, k.word);
    // Without a prefix argument the word alone decides, so any of several rows differing only in
    // their affixes may be the match.
    if (c != 0 || !prefix) return c;
    if (affix_compare_prefix && (c = h->CompareWords(e->prefix, k.prefix)) != 0) return c;
    if (affix_compare_suffix) c = h->CompareWords(e->suffix, k.suffix);
    return c;
  });
}

int32_t TKeyWordList::Find_Word(const std::u16string& w) { return FindByKey(w, nullptr, nullptr); }

int32_t TKeyWordList::Find_Word(const std::u16string& w, const std::u16string& prefix,
                                const std::u16string& suffix) {
  // Passing addresses makes even empty affixes count: with both engine flags set, "" and "" match
  // just a row that has neither prefix nor suffix.
  return FindByKey(w, &prefix, &suffix);
}

int32_t TKeyWordList::Find_PosWord(const std::u16string& word, bool case_sensitive, bool at_start,
                                   bool at_end, bool is_number, int32_t from_row) {
  return Find_PosWordStr(word, case_sensitive, at_start, at_end, is_number, from_row);
}

}  // namespace qs
