// Sorting a word list: the comparisons of the thirteen sort codes, their
// pivot values, clicked columns to codes, and the row sort that the
// frequency order follows. See WordList.h.
#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <string>

#include "engine/ParallelSort.h"
#include "engine/Progress.h"
#include "results/Textoriumholder.h"
#include "platform/process_state.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListCells.h"
#include "wordlists/WordListTexts.h"
#include "wordlists/WordListEndThreads.h"
#include "wordlists/WordSortKeys.h"
#include "wordlists/WordlistChunkWorkers.h"

namespace qs {

namespace {
constexpr int32_t kProgressRows = 2048;
// Neighbouring rows a thread compares at least when the order is checked in
// parts.
constexpr size_t kLeastPairsPerPart = 16384;

}  // namespace

const TSortKeyTable<TQSWordList>& TQSWordList::SortKeys() {
  using Keys = TSortKeyTable<TQSWordList>;
  using L = TQSWordList;
  using W = TWordSortKeys<L>;
  using E = const TQSBaseListObject&;
  // The value of code 10 of a row: its column's value before the sort.
  static constexpr auto computed = [](const L& list, E e, size_t l) -> float {
    const auto* row = dynamic_cast<const TWordlistEntry*>(&e);
    const auto& v = list.level_values_[l];
    if (!row || row->sort_slot < 0 || static_cast<size_t>(row->sort_slot) >= v.size()) return 0;
    return v[static_cast<size_t>(row->sort_slot)];
  };
  static const Keys keys{
      {Keys::Key(0, [](L& list, E e, size_t) { return list.CompareWordRows(e); }),
       W::Caps(1), W::Reversed(2), W::Length(3),
      Keys::Key(4,
                [](L& list, E e, size_t l) {
                  const auto* row = dynamic_cast<const TWordlistEntry*>(&e);
                  const auto* b = dynamic_cast<const TWordlistEntry*>(list.base_[l].pivot);
                  return row && b ? list.CompareWordsOf(row->data.prefix, b->data.prefix) : 0;
                }),
      Keys::Key(5,
                [](L& list, E e, size_t l) {
                  const auto* row = dynamic_cast<const TWordlistEntry*>(&e);
                  const auto* b = dynamic_cast<const TWordlistEntry*>(list.base_[l].pivot);
                  return row && b ? list.CompareWordsOf(row->data.suffix, b->data.suffix) : 0;
                }),
      Keys::Key(
          6, [](L& list, E e, size_t l) { return IntegerComparison(e.MainNTexts(), list.base_[l].n_texts); },
          [](L& list, E p, size_t l) { list.base_[l].n_texts = p.MainNTexts(); }),
      Keys::Key(7, [](L& list, E e, size_t) { return list.CompareDispersions(e); }, W::EngineBase{}),
      W::Category(8), W::Joins(9),
      Keys::Key(
          10, [](L& list, E e, size_t l) { return FloatComparison(computed(list, e, l), list.base_[l].value); },
          [](L& list, E p, size_t l) { list.base_[l].value = computed(list, p, l); }),
      Keys::Key(
          11, [](L& list, E e, size_t l) { return FloatComparison(LemmasRelativeEntropy(e), list.base_[l].value); },
          [](L& list, E p, size_t l) { list.base_[l].value = LemmasRelativeEntropy(p); }),
      Keys::Key(
          12,
          [](L& list, E e, size_t l) {
            return IntegerComparison(WordsInCluster(e.MainWordOnly()), list.base_[l].words_in_cluster);
          },
          [](L& list, E p, size_t l) { list.base_[l].words_in_cluster = WordsInCluster(p.MainWordOnly()); })},
      W::Rules()};
  return keys;
}

void TQSWordList::Set1Sort(int32_t level, int32_t key) {
  SortKeys().SetLevel<TQSBaseLemmaMatchCapableList>(*this, level, key);
}

void TQSWordList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  SortKeys().NoteLevelPivot(*this, pivot, level);
}

void TQSWordList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 0);
  alphabetical_main_sort = true;
}

void TQSWordList::SetSecondSortAsWordSort() { Set1Sort(1, 0); }

void TQSWordList::EnsureAlphabeticalAscendingSort() {
  SetSortSettingsToDefault(false);
  Set1Sort(0, 0);
  ToggleMainSortAscendsUntilAscending();
  alphabetical_main_sort = true;
}

int32_t TQSWordList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  const bool set_column = IsASetColumnColumn(column);
  if (level == 1 || level == 2) {
    if (set_column) return 8;
    return column == 7 ? 9 : 0;
  }
  if (level != 0) return TQSBaseLemmaMatchCapableList::HeaderColumnToSortNeeded(level, column);
  if (set_column) return 8;
  switch (column) {
    case 1:
      switch (word_sort_style) {
        case 1: return 2;
        case 2: return StoredListInfo().BasedOnClusters() ? 12 : 3;
        case 3: return 1;
        case 4: return 4;
        case 5: return 5;
        default: return 0;
      }
    case 4:
    case 5: return 6;
    case 6: return 7;
    case 7: return 9;
    default: break;
  }
  if (column >= kWordListStandardColumns) {
    for (const TGridHeading& h : GridHeadings().Items()) {
      if (h.true_col != column) continue;
      if (h.kind == kRelativeEntropyHeadingKind) return 11;
      parse_compute_sort_column = column;
      return 10;
    }
  }
  return TQSBaseLemmaMatchCapableList::HeaderColumnToSortNeeded(level, column);
}

std::string_view TQSWordList::SortKeyAt(size_t slot) const {
  const size_t begin = slot == 0 ? 0 : sort_key_ends_[slot - 1];
  return std::string_view(sort_keys_).substr(begin, sort_key_ends_[slot] - begin);
}

bool TQSWordList::SortKeyOf(const TQSBaseListObject& entry, std::string_view& key) const {
  const auto* row = dynamic_cast<const TWordlistEntry*>(&entry);
  if (!row || row->sort_slot < 0 || static_cast<size_t>(row->sort_slot) >= sort_key_ends_.size()) return false;
  key = SortKeyAt(static_cast<size_t>(row->sort_slot));
  return true;
}

bool TQSWordList::SortedByWordsAlone(int32_t start, int32_t finish) {
  if (SortLevelsInUse() != 1 || SortKey(0) != 0 || sort_key_ends_.size() != static_cast<size_t>(Count()))
    return false;
  const int32_t first = std::max(start, 0);
  const int32_t last = std::min(finish, Count() - 1);
  if (last - first < 1) return true;
  // Each row with the first eight bytes of its word key as a number, so that
  // most comparisons read two numbers and nothing else; whole keys are read
  // when those tie, affixes when two words tie.
  struct Item {
    uint64_t head;
    int32_t row;
  };
  std::vector<Item> items;
  items.reserve(static_cast<size_t>(last - first + 1));
  for (int32_t r = first; r <= last; ++r) {
    if (!Get(r)) return false;  // holes: the engine's sort puts them last
    const std::string_view key = SortKeyAt(static_cast<size_t>(r));
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i)
      head = head << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    items.push_back({head, r});
  }
  ProgressThisPercent(0);
  const bool ascending = SortAscending(0);
  // Rows that tie keep their order (their row numbers break the tie), as a
  // stable sort keeps them; a long list is sorted in parts on the threads.
  SortOnThreads(
      items,
      [&](const Item& a, const Item& b) {
        int c = a.head < b.head ? -1 : a.head > b.head ? 1 : 0;
        if (c == 0) c = SortKeyAt(static_cast<size_t>(a.row)).compare(SortKeyAt(static_cast<size_t>(b.row)));
        if (c == 0) c = CompareWordRowWithRow(*Get(a.row), *Get(b.row));
        if (c == 0) return a.row < b.row;
        return ascending ? c < 0 : c > 0;
      },
      static_cast<size_t>(WordlistThreads()));
  rt::MaybeYield();
  std::vector<int32_t> order(static_cast<size_t>(Count()));
  std::iota(order.begin(), order.end(), 0);
  for (size_t k = 0; k < items.size(); ++k) order[static_cast<size_t>(first) + k] = items[k].row;
  ApplyOrder(order);
  return true;
}

bool TQSWordList::InWordOrderAlready(int32_t start, int32_t finish) const {
  if (SortLevelsInUse() != 1 || SortKey(0) != 0 || !Holder() || !sort_key_ends_.empty()) return false;
  const int32_t first = std::max(start, 0);
  const int32_t last = std::min(finish, Count() - 1);
  if (last < first) return true;
  const bool ascending = SortAscending(0);
  // Each pair of neighbours is compared. A long list is checked in parts on
  // the word list's threads (the comparisons only read the rows); one that
  // compares case-insensitively is checked here, as its casing tables are
  // made per thread.
  const size_t pairs = static_cast<size_t>(last - first);
  const size_t parts = merge_case_insensitive_ ? 1 : EndPartsFor(pairs, WordlistThreads(), kLeastPairsPerPart);
  if (parts <= 1) {
    const TQSBaseListObject* previous = Get(first);
    if (!previous) return false;
    for (int32_t r = first + 1; r <= last; ++r) {
      if ((r & 1023) == 0) rt::MaybeYield();
      const TQSBaseListObject* e = Get(r);
      if (!e) return false;  // holes: the sort puts them last
      const int c = CompareWordRowWithRow(*previous, *e);
      if (ascending ? c > 0 : c < 0) return false;
      previous = e;
    }
    return true;
  }
  std::atomic<bool> out_of_order{false};
  RunEndParts(pairs, parts, WordlistThreads(), [&](size_t, size_t from, size_t to) {
    // Pair k is rows first + k and first + k + 1.
    for (size_t k = from; k < to; ++k) {
      if ((k & 1023) == 0 && out_of_order.load(std::memory_order_relaxed)) return;
      const TQSBaseListObject* a = Get(first + static_cast<int32_t>(k));
      const TQSBaseListObject* b = Get(first + static_cast<int32_t>(k) + 1);
      if (!a || !b) {
        out_of_order = true;
        return;
      }
      const int c = CompareWordRowWithRow(*a, *b);
      if (ascending ? c > 0 : c < 0) {
        out_of_order = true;
        return;
      }
    }
  });
  return !out_of_order.load();
}

void TQSWordList::DoASort(int32_t ATrueCol, int32_t start, int32_t finish) {
  if (TQSBaseHolder* h = Holder()) h->SetLCID(h->LCID() & 0xFFFF);
  const int32_t n = Count();
  if (show_progress && n > kProgressRows) {
    LibraryProgress().ProgressLongMessage(std::u16string(wltexts::kSort) + u": " + ListName() + u" (" +
                                          wlcells::LanguageNameOf(TextHolder()) + u")");
  }
  // Each row remembers where it was, so that the frequency order (row
  // numbers), the values of code 10 and the word keys can follow the rows.
  // When a level sorts by word, each word's collation key is made here, once
  // for the sort, instead of collating two words at every comparison.
  // Rows that already stand in word order (a list read back, rows made in
  // word order) are checked pair by pair and not sorted.
  bool by_word = false;
  for (int32_t level = 0; level < SortLevelsInUse(); ++level) by_word = by_word || SortKey(level) == 0;
  sort_keys_.clear();
  sort_key_ends_.clear();
  const bool in_order = InWordOrderAlready(start, finish);
  const bool keyed = by_word && Holder() && !in_order;
  if (keyed) sort_key_ends_.reserve(static_cast<size_t>(n));
  bool follow = FreqNumsArePermutation();
  if (!keyed) {
    // Only each row's place is noted: in parts on the word list's threads
    // when the list is long.
    const auto rows = static_cast<size_t>(std::max(n, 0));
    std::atomic<bool> hole{false};
    const int32_t threads = WordlistThreads();
    RunEndParts(rows, EndPartsFor(rows, threads, kLeastPairsPerPart), threads, [&](size_t, size_t first, size_t last) {
      for (size_t r = first; r < last; ++r) {
        if (TWordlistEntry* e = WordRow(static_cast<int32_t>(r)))
          e->sort_slot = static_cast<int32_t>(r);
        else
          hole = true;
      }
    });
    if (hole) follow = false;
  }
  if (keyed) {
    // The keys in parts on the word list's threads, then joined in row order.
    const auto rows = static_cast<size_t>(n);
    const int32_t threads = WordlistThreads();
    std::atomic<bool> hole{false};
    MakeKeysInParts(
        rows, EndPartsFor(rows, threads, kLeastPairsPerPart),
        [&](size_t parts, const std::function<void(size_t)>& job) {
          RunEndParts(parts, parts, threads, [&](size_t j, size_t, size_t) { job(j); });
        },
        [&](size_t r, std::string& out) {
          if (r + 16 < rows) {  // rows lie anywhere in memory: ask for them early
            __builtin_prefetch(Get(static_cast<int32_t>(r + 16)));
            if (const TQSBaseListObject* ahead = Get(static_cast<int32_t>(r + 8)))
              __builtin_prefetch(ahead->MainWordAsPointer());
          }
          TWordlistEntry* e = WordRow(static_cast<int32_t>(r));
          if (!e) {
            hole = true;
            return;
          }
          e->sort_slot = static_cast<int32_t>(r);
          AppendWordSortKey(e->data.word, out);
        },
        sort_keys_, sort_key_ends_);
    if (hole) follow = false;
    rt::MaybeYield();
  }
  for (int32_t level = 0; level < kSortLevels; ++level) {
    auto& v = level_values_[static_cast<size_t>(level)];
    v.clear();
    if (level < SortLevelsInUse() && SortKey(level) == 10) {
      v.resize(static_cast<size_t>(n));
      for (int32_t r = 0; r < n; ++r) v[static_cast<size_t>(r)] = NumericalData(parse_compute_sort_column, r).value;
    }
  }
  base_ = {};
  if (in_order)
    ProgressThisPercent(0);
  else if (!SortedByWordsAlone(start, finish))
    TQSBaseLemmaMatchCapableList::DoASort(ATrueCol, start, finish);
  base_ = {};
  for (auto& v : level_values_) v.clear();
  sort_keys_ = {};
  sort_key_ends_ = {};
  if (follow && in_order) {
    // Nothing moved: the frequency order stands as it is.
  } else if (follow) {
    std::vector<int32_t> new_of_old(static_cast<size_t>(n));
    for (int32_t r = 0; r < n; ++r) new_of_old[static_cast<size_t>(WordRow(r)->sort_slot)] = r;
    for (int32_t& k : fFreqNums) k = new_of_old[static_cast<size_t>(k)];
  } else if (!reading_) {
    frequency_order_valid = false;  // (a reader checks the order it read itself)
  }
}

}  // namespace qs
