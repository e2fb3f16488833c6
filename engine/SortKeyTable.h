// TSortKeyTable: a list's sort keys in one table. Each key (the code a
// level is given, as the list masks it) has the comparison of a row with the
// level's pivot values, and may have what is noted of a new pivot before
// rows are compared with it. A list keeps one static table, written as
// stateless lambdas that take the list, with the rules its Set1Sort follows;
// its Set1Sort and SetBase hand over to SetLevel and NoteLevelPivot. The
// level's comparison calls the lambda directly, so nothing is looked up in
// the table while rows are compared.
//
//   using Keys = TSortKeyTable<TMyList>;
//   static const Keys keys{
//       {Keys::Key(0, [](TMyList& list, const TQSBaseListObject& row, size_t level) { ... }),
//        Keys::Key(1, compare, [](TMyList& list, const TQSBaseListObject& pivot, size_t level) { ... }),
//        Keys::Key(2, number), Keys::Key(3, number)},  // number(list, row, level, key)
//       {.mask = 0xFF}};
//   keys.SetLevel<TQSBaseLemmaMatchCapableList>(*this, level, key);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/BaseDataClass.h"

namespace qs {

template <class List>
class TSortKeyTable {
 public:
  using TMake = TLevelCompare (*)(List& list, size_t level, int32_t key);
  using TNote = void (*)(List& list, const TQSBaseListObject& pivot, size_t level, int32_t key);
  struct TKey {
    int32_t key = -1;
    TMake make = nullptr;
    TNote note = nullptr;
  };

  // Key `key`: a row compares by compare(list, row, level), or by
  // compare(list, row, level, key) where one lambda serves several keys.
  template <class Compare>
  static TKey Key(int32_t key, Compare) {
    return {key,
            [](List& list, size_t level, int32_t code) -> TLevelCompare {
              if constexpr (std::is_invocable_v<Compare, List&, const TQSBaseListObject&, size_t, int32_t>) {
                return [&list, level, code](const TQSBaseListObject& row) { return Compare{}(list, row, level, code); };
              } else {
                return [&list, level](const TQSBaseListObject& row) { return Compare{}(list, row, level); };
              }
            },
            nullptr};
  }
  // The same, and note(list, pivot, level) (or note(list, pivot, level,
  // key)) notes a new pivot of the level.
  template <class Compare, class Note>
  static TKey Key(int32_t key, Compare compare, Note) {
    TKey k = Key(key, compare);
    k.note = [](List& list, const TQSBaseListObject& pivot, size_t level, int32_t code) {
      if constexpr (std::is_invocable_v<Note, List&, const TQSBaseListObject&, size_t, int32_t>)
        Note{}(list, pivot, level, code);
      else
        Note{}(list, pivot, level);
    };
    return k;
  }

  // What Set1Sort does with a key the table lacks.
  enum class TUnknownKey : uint8_t {
    kIgnored,   // nothing: the level keeps its key and its comparison
    kRecorded,  // the key is recorded, the level keeps its comparison
    kCleared,   // the key is recorded, the level compares nothing
  };
  struct TRules {
    int32_t mask = 0x7F;  // the bits of a level's code that name its key
    TUnknownKey unknown = TUnknownKey::kRecorded;
    // The main sort is alphabetical exactly while level 0 has key 0 (else
    // the base's rule: key 0 makes it alphabetical).
    bool alphabetical_is_key_0 = false;
    // What is noted of every new pivot, before its key's note.
    TNote every_pivot = nullptr;
  };

  TSortKeyTable(std::initializer_list<TKey> keys, TRules rules = {}) : rules_(rules) {
    for (const TKey& k : keys) {
      if (k.key < 0) continue;
      if (static_cast<size_t>(k.key) >= keys_.size()) keys_.resize(static_cast<size_t>(k.key) + 1);
      keys_[static_cast<size_t>(k.key)] = k;
    }
  }

  // A list's Set1Sort: Base::Set1Sort records the code of the level
  // (0..kSortLevels-1, others are ignored), then the level gets the
  // comparison of its key, a key the table lacks as the rules say.
  template <class Base>
  void SetLevel(List& list, int32_t level, int32_t code) const {
    if (level < 0 || level >= kSortLevels) return;
    const int32_t key = code & rules_.mask;
    if (rules_.unknown == TUnknownKey::kIgnored && !Has(key)) return;
    list.Base::Set1Sort(level, code);
    if (!Install(list, level, key) && rules_.unknown == TUnknownKey::kCleared) list.SetLevelComparison(level, nullptr);
    if (rules_.alphabetical_is_key_0 && level == 0) list.alphabetical_main_sort = key == 0;
  }

  // A list's SetBase: notes a new pivot of the level (0..kSortLevels-1,
  // others are ignored) as the level's key asks.
  void NoteLevelPivot(List& list, const TQSBaseListObject& pivot, int32_t level) const {
    if (level < 0 || level >= kSortLevels) return;
    const int32_t key = list.SortKey(level) & rules_.mask;
    if (rules_.every_pivot != nullptr) rules_.every_pivot(list, pivot, static_cast<size_t>(level), key);
    NotePivot(list, pivot, level, key);
  }

  bool Has(int32_t key) const { return Find(key) != nullptr; }

  // Gives the level (0..kSortLevels-1) the comparison of key; false, and
  // the level left as it is, when the table has no such key.
  bool Install(List& list, int32_t level, int32_t key) const {
    const TKey* k = Find(key);
    if (k == nullptr) return false;
    list.SetLevelComparison(level, k->make(list, static_cast<size_t>(level), k->key));
    return true;
  }

  // Notes a new pivot of the level (0..kSortLevels-1) as its key asks;
  // nothing for a key without a note.
  void NotePivot(List& list, const TQSBaseListObject& pivot, int32_t level, int32_t key) const {
    const TKey* k = Find(key);
    if (k != nullptr && k->note != nullptr) k->note(list, pivot, static_cast<size_t>(level), k->key);
  }

 private:
  const TKey* Find(int32_t key) const {
    if (key < 0 || static_cast<size_t>(key) >= keys_.size()) return nullptr;
    const TKey& k = keys_[static_cast<size_t>(key)];
    return k.make != nullptr ? &k : nullptr;
  }

  std::vector<TKey> keys_;
  TRules rules_;
};

// For lists whose comparisons read the pivot row itself: compare(row,
// pivot) when the row and the level's pivot are both of type Row, else 0.
template <class Row, size_t N, class Compare>
int CompareWithPivotRow(const std::array<const Row*, N>& pivots, const TQSBaseListObject& row, size_t level,
                        Compare compare) {
  const auto* e = dynamic_cast<const Row*>(&row);
  const Row* p = pivots[level];
  return e && p ? compare(*e, *p) : 0;
}

// Notes the pivot of a level (0..N-1; others are ignored) as the list's row
// type (null for another type) with its category.
template <class Row, size_t N>
void NotePivotRow(std::array<const Row*, N>& pivots, std::array<std::u16string, N>& categories,
                  const TQSBaseListObject& pivot, int32_t level) {
  if (level < 0 || static_cast<size_t>(level) >= N) return;
  pivots[static_cast<size_t>(level)] = dynamic_cast<const Row*>(&pivot);
  categories[static_cast<size_t>(level)] = pivot.GetCategory();
}

}  // namespace qs
