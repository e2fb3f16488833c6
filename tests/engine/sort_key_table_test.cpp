// The sort-key table: a level gets its key's comparison, a lambda shared by
// several keys is told the key, a new pivot is noted for the level's key only,
// and a key the table lacks is dealt with as the table's rules say.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/SortKeyTable.h"

namespace {

using namespace qs;

struct Row : TQSBaseListObject {
  Row(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}
  int a = 0, b = 0, id = 0;
};

// Keys: 1 by a (the pivot's a noted), 2 and 3 by a or b through one lambda.
class List : public TQSBaseDataClass {
 public:
  explicit List(TQSBaseHolder* h) : TQSBaseDataClass(h, &MakeEntryOf<Row>, 6, 0, 77) {}
  void AddRow(int a, int b, int id) {
    auto r = std::make_unique<Row>(this, Holder());
    r->a = a;
    r->b = b;
    r->id = id;
    Add(std::move(r));
  }
  std::vector<int> Ids() const {
    std::vector<int> v;
    for (int32_t i = 0; i < Count(); ++i) v.push_back(static_cast<const Row*>(Get(i))->id);
    return v;
  }
  using K = TSortKeyTable<List>;
  static const K& Keys(typename K::TUnknownKey unknown) {
    using E = const TQSBaseListObject&;
    static constexpr auto field = [](List& list, E e, size_t l, int32_t key) {
      const auto& r = static_cast<const Row&>(e);
      const auto& p = static_cast<const Row&>(*list.pivots_[l]);
      return key == 2 ? IntegerComparison(r.a, p.a) : IntegerComparison(r.b, p.b);
    };
    auto table = [](typename K::TUnknownKey u) {
      return K{{K::Key(
                    1,
                    [](List& list, E e, size_t l) {
                      return IntegerComparison(static_cast<const Row&>(e).a, list.noted_[l]);
                    },
                    [](List& list, E p, size_t l) {
                      list.noted_[l] = static_cast<const Row&>(p).a;
                      ++list.notes;
                    }),
                K::Key(2, field), K::Key(3, field)},
               {.unknown = u, .every_pivot = [](List& list, E p, size_t l, int32_t) { list.pivots_[l] = &p; }}};
    };
    static const K ignored = table(K::TUnknownKey::kIgnored);
    static const K recorded = table(K::TUnknownKey::kRecorded);
    static const K cleared = table(K::TUnknownKey::kCleared);
    return unknown == K::TUnknownKey::kIgnored ? ignored : unknown == K::TUnknownKey::kCleared ? cleared : recorded;
  }
  void Set1Sort(int32_t level, int32_t key) override { Keys(unknown).SetLevel<TQSBaseDataClass>(*this, level, key); }
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override {
    Keys(unknown).NoteLevelPivot(*this, pivot, level);
  }
  void Sort() { DoASort(1, 0, Count() - 1); }
  typename K::TUnknownKey unknown = K::TUnknownKey::kRecorded;
  int notes = 0;

 private:
  std::array<const TQSBaseListObject*, kSortLevels> pivots_{};
  std::array<int, kSortLevels> noted_{};
};

TEST(SortKeyTable, LevelsSortByTheirKeysComparison) {
  TQSBaseHolder holder;
  List list(&holder);
  list.AddRow(3, 1, 0);
  list.AddRow(1, 2, 1);
  list.AddRow(2, 3, 2);
  list.AddRow(1, 0, 3);

  list.Set1Sort(0, 1 | 0x80);  // the bits beyond the mask are not the key's
  list.Sort();
  EXPECT_EQ(list.Ids(), (std::vector<int>{1, 3, 2, 0}));
  EXPECT_GT(list.notes, 0);

  // One lambda for keys 2 and 3, told which key it serves; key 1 notes nothing now.
  list.notes = 0;
  list.Set1Sort(0, 3);
  list.Sort();
  EXPECT_EQ(list.Ids(), (std::vector<int>{3, 0, 1, 2}));
  list.Set1Sort(0, 2);
  list.Set1Sort(1, 3);
  list.Sort();
  EXPECT_EQ(list.Ids(), (std::vector<int>{3, 1, 2, 0}));
  EXPECT_EQ(list.notes, 0);
}

TEST(SortKeyTable, AKeyTheTableLacksAsTheRulesSay) {
  using U = List::K::TUnknownKey;
  struct Case {
    U unknown;
    int32_t key_after;        // the level's key after asking for key 9
    std::vector<int> order;   // the rows after sorting then
  };
  for (const Case& c : {Case{U::kIgnored, 2, {1, 0}}, Case{U::kRecorded, 9, {1, 0}}, Case{U::kCleared, 9, {0, 1}}}) {
    TQSBaseHolder holder;
    List list(&holder);
    list.unknown = c.unknown;
    list.AddRow(2, 0, 0);
    list.AddRow(1, 1, 1);
    list.Set1Sort(0, 2);
    list.Set1Sort(0, 9);
    list.Set1Sort(5, 1);  // no such level
    EXPECT_EQ(list.SortKey(0), c.key_after) << static_cast<int>(c.unknown);
    list.Sort();
    EXPECT_EQ(list.Ids(), c.order) << static_cast<int>(c.unknown);
  }
}

}  // namespace
