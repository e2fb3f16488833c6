// Word sort keys numbered block by block while the search adds the lines
// must give the order the keys made after the search give, and must be
// refused whenever the lines, levels, case or encoding no longer fit them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "line_text_support.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

constexpr int32_t kBlock = 4096;  // the lines a words-table block holds

// Spellings that differ in case, accents and hyphens, often repeated, so
// that many lines tie at a level and case-blind levels join spellings.
const char16_t* const kVocabulary[] = {u"the",   u"The",  u"THE", u"of",    u"Of",    u"and",  u"été",
                                       u"Été",   u"ete",  u"co-op", u"coop", u"42",    u"a",    u"A",
                                       u"zebra", u"Zebra", u"naïve", u"naive", u"x", u"Ωmega"};

class SortKeysDuringSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    holder.SetLCID(0x0409);
    holder.SetUnicode(true);
    list.conc_settings = &conc;
  }
  // `rows` lines of eleven words drawn from the vocabulary, the sixth the
  // hit; a line's word number is the row it was made at.
  void Fill(int32_t rows) {
    rows_ = rows;
    list.Clear();
    uint64_t x = 88172645463325252ull;
    auto next = [&] {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      return x;
    };
    constexpr size_t kWords = sizeof kVocabulary / sizeof kVocabulary[0];
    for (int32_t r = 0; r < rows; ++r) {
      std::u16string text, hit_word;
      int64_t hit = 0;
      for (int k = 0; k < 11; ++k) {
        if (k > 0) text += u' ';
        const std::u16string w = kVocabulary[next() % kWords];
        if (k == 5) {
          hit = static_cast<int64_t>(text.size());
          hit_word = w;
        }
        text += w;
      }
      THitlinerEntryRec rec = test::MakeLineRecAt(text, hit, static_cast<int32_t>(hit_word.size()), r);
      rec.base.byte_position = static_cast<uint32_t>(next() % 1000);
      list.AddLine(std::move(rec));
    }
  }
  // The rows back in the order they were made.
  void Restore() {
    list.Set2Sorts(18, 18);
    list.SetSortAscending(0, true);
    list.CompleteResort(-1);
  }
  void SetLevels(const std::vector<uint8_t>& keys, const std::vector<uint8_t>& case_sensitive) {
    for (size_t l = 0; l < 3; ++l) {
      conc.sort_keys[l] = keys[l];
      conc.SortCaseSensitive[l] = case_sensitive[l];
    }
  }
  // The rows' blocks as the words table hands them over, in `order` of blocks.
  void Feed(TWordKeysDuringSearch& keys, const std::vector<int32_t>& blocks) {
    for (int32_t b : blocks) {
      std::vector<const TVedivaranceEntry*> entries;
      for (int32_t r = b * kBlock; r < std::min(list.Count(), (b + 1) * kBlock); ++r)
        entries.push_back(list.VedivaranceEntry(r));
      keys.Block(entries.data(), entries.size(), b * kBlock);
    }
  }
  std::vector<int32_t> AllBlocks() const {
    std::vector<int32_t> b;
    for (int32_t i = 0; i * kBlock < list.Count(); ++i) b.push_back(i);
    return b;
  }
  // The word numbers in the order of a sort by the settings' levels; with
  // `keys`, those made during the search offered to the keys made ahead.
  std::vector<int32_t> Sorted(const std::shared_ptr<TWordKeysDuringSearch>& keys) {
    list.SetThreeSorts(conc.sort_keys[0], conc.sort_keys[1], conc.sort_keys[2]);
    list.SetSortDirectionsFromKeys();
    if (keys) {
      list.TakeWordKeysMadeDuringSearch(keys);
      list.MakeWordSortKeysAhead(2);
    }
    list.DoASort(-1, 0, list.Count() - 1);
    std::vector<int32_t> out;
    for (int32_t r = 0; r < list.Count(); ++r) out.push_back(list.HitlinerData(r)->base.word_num);
    return out;
  }
  // The order with keys numbered during the search (fed, then `change`
  // before the sort), against the order of the plain sort after the same change.
  template <class Feeding, class Change>
  void Compare(const char* label, Feeding feeding, Change change, bool used) {
    const std::vector<uint8_t> keys(conc.sort_keys, conc.sort_keys + 3);
    const std::vector<uint8_t> cases(conc.SortCaseSensitive, conc.SortCaseSensitive + 3);
    const uint32_t lcid = holder.LCID();
    // Each half on the same lines made anew.
    Fill(rows_);
    SetLevels(keys, cases);
    change();
    const std::vector<int32_t> plain = Sorted(nullptr);
    holder.SetLCID(lcid);
    Fill(rows_);
    SetLevels(keys, cases);
    auto made = std::make_shared<TWordKeysDuringSearch>(list, conc);
    feeding(*made);
    change();
    EXPECT_EQ(Sorted(made), plain) << label;
    EXPECT_EQ(made->Used(), used) << label;
    SetLevels(keys, cases);
    holder.SetLCID(lcid);
  }
  int32_t rows_ = 0;
  TQSBaseHolder holder;
  settings::TConcSettingsRec32 conc{};
  TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
};

TEST_F(SortKeysDuringSearch, GiveTheOrderOfKeysMadeAfterTheSearch) {
  auto nothing = [] {};
  struct Case {
    const char* label;
    int32_t rows;
    std::vector<uint8_t> keys, case_sensitive;
  } cases[] = {
      {"default keys, case-blind, a last partial block", 2 * kBlock + 123, {4, 6, 6}, {0, 0, 0}},
      {"with case, descending, a number level", 3 * kBlock, {5, 4, 30}, {1, 0, 0}},
      {"fewer lines than a block", 300, {6, 5, 4}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    Fill(c.rows);
    SetLevels(c.keys, c.case_sensitive);
    Compare(c.label, [&](TWordKeysDuringSearch& k) { Feed(k, AllBlocks()); }, nothing, true);
    // Blocks numbered out of order on two threads at once.
    Compare(c.label,
            [&](TWordKeysDuringSearch& k) {
              std::vector<int32_t> odd, even;
              for (int32_t b : AllBlocks()) (b % 2 ? odd : even).push_back(b);
              std::reverse(even.begin(), even.end());
              std::thread other([&] { Feed(k, odd); });
              Feed(k, even);
              other.join();
            },
            nothing, true);
  }
}

TEST_F(SortKeysDuringSearch, RefusedWhenTheyNoLongerFit) {
  Fill(2 * kBlock + 50);
  SetLevels({4, 6, 6}, {0, 0, 0});
  auto all = [&](TWordKeysDuringSearch& k) { Feed(k, AllBlocks()); };
  auto nothing = [] {};
  Compare("a line removed after the keys were made", all, [&] { list.Remove(kBlock + 7); }, false);
  Compare("the lines moved", all,
          [&] {
            const std::vector<uint8_t> keys(conc.sort_keys, conc.sort_keys + 3);
            list.Set2Sorts(18, 18);
            list.SetSortAscending(0, false);
            list.CompleteResort(-1);
            SetLevels(keys, {0, 0, 0});
          },
          false);
  Compare("the last block not numbered", [&](TWordKeysDuringSearch& k) { Feed(k, {0, 1}); }, nothing, false);
  Compare("a block numbered twice", [&](TWordKeysDuringSearch& k) { Feed(k, {0, 1, 1, 2}); }, nothing, false);
  Compare("8-bit text",
          [&](TWordKeysDuringSearch& k) {
            holder.SetUnicode(false);
            Feed(k, AllBlocks());
            holder.SetUnicode(true);
          },
          nothing, false);
  Compare("another word at a level", all, [&] { conc.sort_keys[0] = 5; }, false);
  Compare("a level that now keeps case", all, [&] { conc.SortCaseSensitive[1] = 1; }, false);
  Compare("a key the numbers cannot give", all, [&] { conc.sort_keys[2] = 13; }, false);
  Compare("another locale", all, [&] { holder.SetLCID(0x0407); }, false);
  // A stop refuses what was numbered and what comes after.
  Compare("refused", [&](TWordKeysDuringSearch& k) {
    Feed(k, {0});
    k.Refuse();
    Feed(k, {1, 2});
  }, nothing, false);
}

// Word keys in row order over part of the list, and sorts whose keys fill
// 64 bits once the row is added: the order the level-by-level comparison gives.
TEST_F(SortKeysDuringSearch, OrderOfPartOfTheListAndOfWideNumberKeys) {
  Fill(3000);
  Restore();
  SetLevels({5, 4, 0}, {0, 0, 0});
  list.Set2Sorts(5, 4);
  list.SetSortDirectionsFromKeys();
  list.DoASort(-1, 100, 2000);
  auto word = [&](int32_t row, int32_t key) {
    const THitlinerEntryRec& rec = *list.HitlinerData(row);
    const TSortInfoRec w = SortInfoAtPosition(rec, 45 + key);
    return std::u16string(static_cast<const char16_t*>(rec.conc_line.get()) + rec.base.midpoint + w.start_position,
                          static_cast<size_t>(w.coll_length));
  };
  for (int32_t r = 0; r < list.Count(); ++r) {
    if (r < 100 || r > 2000) {
      ASSERT_EQ(list.HitlinerData(r)->base.word_num, r) << "row outside the part moved: " << r;
      continue;
    }
    if (r == 2000) continue;
    int verdict = holder.CompareStrings(word(r, 5), word(r + 1, 5), false);
    if (verdict == 0) verdict = holder.CompareStrings(word(r, 4), word(r + 1, 4), false);
    ASSERT_LE(verdict, 0) << r;
    if (verdict == 0) {
      ASSERT_LT(list.HitlinerData(r)->base.word_num, list.HitlinerData(r + 1)->base.word_num) << r;
    }
  }

  // Byte positions over 32 bits and word numbers over 21: 53 bits of keys,
  // 65 with the row, equal keys kept in the order made.
  list.Clear();
  uint64_t x = 2463534242ull;
  for (int32_t r = 0; r < 3000; ++r) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    THitlinerEntryRec rec = test::MakeLineRec(u"a Hit b", u"Hit", 1, 0);
    rec.base.byte_position = r % 3 == 0 ? 0u : r % 3 == 1 ? UINT32_MAX : static_cast<uint32_t>(x);
    rec.base.word_num = r % 5 == 0 ? (1 << 20) : static_cast<int32_t>(x % 7);
    rec.base.tag_context_distance_from_SW = r;
    list.AddLine(std::move(rec));
  }
  std::vector<THitlinerEntryRecBase> want;
  for (int32_t r = 0; r < list.Count(); ++r) want.push_back(list.HitlinerData(r)->base);
  std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
    if (a.byte_position != b.byte_position) return a.byte_position > b.byte_position;
    return a.word_num < b.word_num;
  });
  list.Set2Sorts(30, 18);
  list.SetSortAscending(0, false);
  list.SetSortAscending(1, true);
  list.CompleteResort(-1);
  for (int32_t r = 0; r < list.Count(); ++r)
    ASSERT_EQ(list.HitlinerData(r)->base.tag_context_distance_from_SW, want[static_cast<size_t>(r)].tag_context_distance_from_SW) << r;
}

}  // namespace
}  // namespace qs
