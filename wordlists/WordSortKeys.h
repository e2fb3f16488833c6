// The sort keys the word list and the key-word list have in common: capital
// first letter, reversed word, word length, category and colour, joined
// forms, and the rules both tables follow. Each list's pivot values derive
// from TWordLevelBase (WordList.h), and the list makes TWordSortKeys<List> a
// friend so that the keys can read its base_.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/SortKeyTable.h"

namespace qs {

template <class L>
struct TWordSortKeys {
  using Keys = TSortKeyTable<L>;
  using TKey = typename Keys::TKey;
  using E = const TQSBaseListObject&;

  // The note of keys whose comparison the engine makes from its own pivot.
  struct EngineBase {
    void operator()(L& list, E p, size_t l) const { list.SetEngineBase(p, static_cast<int32_t>(l)); }
  };

  static int32_t JoinCount(E e) { return static_cast<int32_t>(e.JoinedEntries().size()); }

  static TKey Caps(int32_t key) {
    return Keys::Key(
        key, [](L& list, E e, size_t l) { return L::IntegerComparison(L::FirstLetterIsCaps(e.MainWordOnly()), list.base_[l].caps); },
        [](L& list, E p, size_t l) { list.base_[l].caps = L::FirstLetterIsCaps(p.MainWordOnly()); });
  }
  static TKey Reversed(int32_t key) {
    return Keys::Key(key, [](L& list, E e, size_t) { return list.CompareWordsReverse(e); }, EngineBase{});
  }
  static TKey Length(int32_t key) {
    return Keys::Key(key, [](L& list, E e, size_t) { return list.CompareWordsByLength(e); }, EngineBase{});
  }
  // Category, then colour.
  static TKey Category(int32_t key) {
    return Keys::Key(
        key,
        [](L& list, E e, size_t l) {
          int c = list.CompareCategories(e.GetCategory(), list.base_[l].category);
          if (c != 0) return c;
          return L::IntegerComparison(e.Private() ? e.Private()->colour : 0, list.base_[l].colour);
        },
        [](L& list, E p, size_t l) {
          list.base_[l].category = p.GetCategory();
          list.base_[l].colour = p.Private() ? p.Private()->colour : 0;
        });
  }
  // The number of joined forms.
  static TKey Joins(int32_t key) {
    return Keys::Key(
        key, [](L& list, E e, size_t l) { return L::IntegerComparison(JoinCount(e), list.base_[l].joins); },
        [](L& list, E p, size_t l) { list.base_[l].joins = JoinCount(p); });
  }

  // An unknown key leaves the level as it is; level 0 on key 0 is the
  // alphabetical sort; every new pivot is kept.
  static typename Keys::TRules Rules() {
    return {.unknown = Keys::TUnknownKey::kIgnored,
            .alphabetical_is_key_0 = true,
            .every_pivot = [](L& list, E p, size_t l, int32_t) { list.base_[l].pivot = &p; }};
  }
};

}  // namespace qs
