// Sorting and finding in a key-word list: the sixteen sort kinds, their
// pivot values and the columns that choose them. See KeyWordList.h.
#include <cmath>

#include "wordlists/KeyWordList.h"
#include "wordlists/WordListCells.h"

namespace qs {

namespace {
constexpr int32_t kLastSortKind = 15;

int32_t JoinCount(const TQSBaseListObject& e) { return static_cast<int32_t>(e.JoinedEntries().size()); }

// The value a numeric sort kind compares.
float KindValue(int32_t kind, const TKeyWordEntry& e) {
  const TKeyword_entry_rec& d = e.data;
  switch (kind) {
    case 4: return static_cast<float>(d.frequency);
    case 5: return static_cast<float>(d.reference_frequency);
    case 6: return d.keyness;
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
  if (!pivot || !h) return 0;
  int c = h->CompareWords(row.MainWordAsPointer(), pivot->MainWordAsPointer());
  if (c != 0) return c;
  const auto* b = dynamic_cast<const TKeyWordEntry*>(pivot);
  const auto* e = dynamic_cast<const TKeyWordEntry*>(&row);
  if (!b || !e) return 0;
  if (affix_compare_prefix) {
    c = h->CompareWords(e->prefix, b->prefix);
    if (c != 0) return c;
  }
  if (affix_compare_suffix) c = h->CompareWords(e->suffix, b->suffix);
  return c;
}

void TKeyWordList::Set1Sort(int32_t level, int32_t key) {
  if (level < 0 || level >= kSortLevels) return;
  const int32_t kind = key & 0x7F;
  if (kind > kLastSortKind) return;
  TQSBaseLemmaMatchCapableList::Set1Sort(level, key);
  InstallLevel(level, kind);
}

void TKeyWordList::InstallLevel(int32_t level, int32_t kind) {
  const size_t l = static_cast<size_t>(level);
  TLevelCompare cmp;
  switch (kind) {
    case 0:
      cmp = [this](const TQSBaseListObject& e) { return CompareWords(e); };
      break;
    case 1:
      cmp = [this, l](const TQSBaseListObject& e) {
        return IntegerComparison(FirstLetterIsCaps(e.MainWordOnly()), base_[l].caps);
      };
      break;
    case 2:
      cmp = [this](const TQSBaseListObject& e) { return CompareWordsReverse(e); };
      break;
    case 3:
      cmp = [this](const TQSBaseListObject& e) { return CompareWordsByLength(e); };
      break;
    case 10:
    case 11:
      cmp = [this, l, kind](const TQSBaseListObject& e) {
        const TQSBaseListObject* b = base_[l].pivot;
        if (!b) return 0;
        return kind == 10 ? BaseStringComparison(e.MainWordPrefix(), b->MainWordPrefix())
                          : BaseStringComparison(e.MainWordSuffix(), b->MainWordSuffix());
      };
      break;
    case 13:
      cmp = [this, l](const TQSBaseListObject& e) {
        int c = CompareCategories(e.GetCategory(), base_[l].category);
        if (c != 0) return c;
        return IntegerComparison(e.Private() ? e.Private()->colour : 0, base_[l].colour);
      };
      break;
    case 14:
      cmp = [this, l](const TQSBaseListObject& e) { return IntegerComparison(JoinCount(e), base_[l].count); };
      break;
    default:  // 4-9, 12, 15: numbers of the record
      cmp = [this, l, kind](const TQSBaseListObject& e) {
        const auto* row = dynamic_cast<const TKeyWordEntry*>(&e);
        return row ? FloatComparison(KindValue(kind, *row), base_[l].value) : 0;
      };
      break;
  }
  SetLevelComparison(level, std::move(cmp));
  if (level == 0) alphabetical_main_sort = kind == 0;
}

void TKeyWordList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level < 0 || level >= kSortLevels) return;
  LevelBase& b = base_[static_cast<size_t>(level)];
  b.pivot = &pivot;
  const int32_t kind = SortKey(level);
  switch (kind) {
    case 1: b.caps = FirstLetterIsCaps(pivot.MainWordOnly()); break;
    case 2:
    case 3: SetEngineBase(pivot, level); break;
    case 13:
      b.category = pivot.GetCategory();
      b.colour = pivot.Private() ? pivot.Private()->colour : 0;
      break;
    case 14: b.count = JoinCount(pivot); break;
    case 0:
    case 10:
    case 11: break;
    default:
      if (const auto* row = dynamic_cast<const TKeyWordEntry*>(&pivot)) b.value = KindValue(kind, *row);
      break;
  }
}

void TKeyWordList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 6);
}

void TKeyWordList::SetSecondSortAsWordSort() { Set1Sort(1, 0); }

void TKeyWordList::EnsureAlphabeticalAscendingSort() {
  SetSortSettingsToDefault(false);
  Set1Sort(0, 0);
  SetSortAscending(0, true);
  alphabetical_main_sort = true;
}

int32_t TKeyWordList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  const bool set_column = IsASetColumnColumn(column);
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
  return SortKey(0) == 0 && SortAscending(0) && alphabetical_main_sort;
}

int32_t TKeyWordList::FindByKey(const std::u16string& w, const std::u16string* prefix,
                                const std::u16string* suffix) {
  const TQSBaseHolder* h = Holder();
  if (!h) return -1;
  const wlcells::TKeyWords k(h, w, prefix, suffix);
  return wlcells::FindRow(*this, SortedForSearch(), [&](const TQSBaseListObject& o) {
    const auto* e = dynamic_cast<const TKeyWordEntry*>(&o);
    if (!e) return -1;
    int c = h->CompareWords(e->word, k.word);
    if (c != 0 || !prefix) return c;
    if (affix_compare_prefix && (c = h->CompareWords(e->prefix, k.prefix)) != 0) return c;
    if (affix_compare_suffix) c = h->CompareWords(e->suffix, k.suffix);
    return c;
  });
}

int32_t TKeyWordList::Find_Word(const std::u16string& w) { return FindByKey(w, nullptr, nullptr); }

int32_t TKeyWordList::Find_Word(const std::u16string& w, const std::u16string& prefix,
                                const std::u16string& suffix) {
  return FindByKey(w, &prefix, &suffix);
}

int32_t TKeyWordList::Find_PosWord(const std::u16string& word, bool case_sensitive, bool at_start,
                                   bool at_end, bool is_number, int32_t from_row) {
  return Find_PosWordStr(word, case_sensitive, at_start, at_end, is_number, from_row);
}

}  // namespace qs
