// Sorting by words over many lines of the machine's own text: the word keys
// are made by several workers when the lines are many, and the order must
// be the one a single worker gives, sorted as the holder compares words.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "line_text_support.h"
#include "platform/encodings.h"
#include "tests/support/scoped_env.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

// The words of the licence texts every Debian system carries, in order.
std::vector<std::u16string> MachineWords() {
  std::vector<std::u16string> words;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator("/usr/share/common-licenses", ec))
    if (f.is_regular_file()) files.push_back(f.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::istringstream split(bytes.str());
    std::string w;
    while (split >> w) words.push_back(rt::Utf8ToUtf16(w));
  }
  return words;
}

class SortWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    holder.SetLCID(0x0409);
    conc.CollocHorizons[0] = conc.CollocHorizons[1] = 5;
    list.conc_settings = &conc;
  }
  // A line for every word from the sixth on (cycling round the words until
  // `rows`): five words, the hit, five words; its word number is its row.
  void Fill(const std::vector<std::u16string>& words, int32_t rows) {
    const size_t n = words.size() - 11;
    for (int32_t r = 0; r < rows; ++r) {
      std::u16string text;
      int64_t hit = 0;
      for (size_t k = 0; k < 11; ++k) {
        if (k > 0) text += u' ';
        if (k == 5) hit = static_cast<int64_t>(text.size());
        text += words[static_cast<size_t>(r) % n + k];
      }
      const std::u16string& word = words[static_cast<size_t>(r) % n + 5];
      list.AddLine(test::MakeLineRecAt(text, hit, static_cast<int32_t>(word.size()), r));
    }
  }
  // The order of the sort asked for, from the rows in the order made; with
  // `before` run after the levels are set and before the sort.
  template <class Before = void (*)()>
  std::vector<int32_t> SortedOrder(const std::vector<int32_t>& keys, const std::vector<uint8_t>& case_sensitive,
                                   const std::vector<bool>& ascending, Before before = [] {}) {
    list.Set2Sorts(18, 18);
    list.SetSortAscending(0, true);
    list.CompleteResort(-1);
    for (size_t l = 0; l < keys.size(); ++l) {
      conc.SortCaseSensitive[l] = case_sensitive[l];
      list.Set1Sort(static_cast<int32_t>(l), keys[l]);
      list.SetSortAscending(static_cast<int32_t>(l), ascending[l]);
    }
    list.SetSortLevelsInUse(static_cast<int32_t>(keys.size()));
    before();
    list.CompleteResort(-1);
    std::vector<int32_t> out;
    for (int32_t r = 0; r < list.Count(); ++r) out.push_back(list.HitlinerData(r)->base.word_num);
    return out;
  }
  std::u16string WordOf(int32_t row, int32_t key) {
    const THitlinerEntryRec& rec = *list.HitlinerData(row);
    const TSortInfoRec w = SortInfoAtPosition(rec, 45 + key);
    if (w.coll_length <= 0) return {};
    return std::u16string(static_cast<const char16_t*>(rec.conc_line.get()) + rec.base.midpoint + w.start_position,
                          static_cast<size_t>(w.coll_length));
  }
  TQSBaseHolder holder;
  settings::TConcSettingsRec32 conc{};
  TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
};

TEST_F(SortWorkers, AnyNumberOfWorkersGivesTheOrderOfTheWordComparison) {
  const std::vector<std::u16string> words = MachineWords();
  if (words.size() < 1000) GTEST_SKIP() << "no licence texts on this machine";
  // Enough lines for three workers.
  const int32_t rows = static_cast<int32_t>(3 * TVedivaranceList::kRowsPerSortWorker + 100);
  Fill(words, rows);
  struct Case {
    std::vector<int32_t> keys;
    std::vector<uint8_t> case_sensitive;
    std::vector<bool> ascending;
  } cases[] = {
      {{4, 6, 6}, {0, 0, 0}, {true, true, true}},     // the default keys: the third level repeats the second
      {{5, 4}, {1, 1}, {false, true}},                // case-sensitive, the first level descending
      {{6, 6, 4}, {1, 0, 0}, {true, true, false}},    // one word, with and without case
  };
  for (const Case& c : cases) {
    std::vector<std::vector<int32_t>> orders;
    for (const char* threads : {"1", "2", "3"}) {
      test::ScopedEnv env;
      env.Set("CORPUS_THREADS", threads);
      orders.push_back(SortedOrder(c.keys, c.case_sensitive, c.ascending));
    }
    ASSERT_EQ(orders[0], orders[1]) << "keys " << c.keys[0];
    ASSERT_EQ(orders[0], orders[2]) << "keys " << c.keys[0];
    // Each row against the next: the first level that differs decides, and
    // rows equal at every level stay in the order they were made.
    for (int32_t r = 0; r + 1 < list.Count(); ++r) {
      int verdict = 0;
      for (size_t l = 0; l < c.keys.size() && verdict == 0; ++l) {
        const int cmp = holder.CompareStrings(WordOf(r, c.keys[l]), WordOf(r + 1, c.keys[l]), c.case_sensitive[l] != 0);
        verdict = c.ascending[l] ? cmp : -cmp;
      }
      ASSERT_LE(verdict, 0) << "rows " << r << " and " << r + 1 << ", keys " << c.keys[0];
      if (verdict == 0) {
        ASSERT_LT(orders[0][static_cast<size_t>(r)], orders[0][static_cast<size_t>(r) + 1]);
      }
    }
  }
}

// Keys made ahead on a worker (while this thread reads the lines) give the
// plain sort's order; keys made for other levels, case or rows are not taken.
TEST_F(SortWorkers, KeysMadeAheadOnAWorkerGiveThePlainOrder) {
  const std::vector<std::u16string> words = MachineWords();
  if (words.size() < 1000) GTEST_SKIP() << "no licence texts on this machine";
  Fill(words, static_cast<int32_t>(2 * TVedivaranceList::kRowsPerSortWorker + 50));
  holder.SetUnicode(true);
  auto ahead = [this] {
    std::thread worker([this] { list.MakeWordSortKeysAhead(2); });
    size_t chars = 0;
    for (int32_t r = 0; r < list.Count(); ++r) chars += WordOf(r, 5).size();
    worker.join();
    EXPECT_GT(chars, 0u);
  };
  struct Case {
    std::vector<int32_t> keys;
    std::vector<uint8_t> case_sensitive;
    std::vector<bool> ascending;
  } cases[] = {
      {{4, 6, 6}, {0, 0, 0}, {true, true, true}},  // words alone: the order is made ahead too
      {{5, 30}, {1, 1}, {false, true}},            // a word and a number
      {{4, 14}, {0, 0}, {true, false}},            // a key the numbers cannot give: the engine's sort
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> plain = SortedOrder(c.keys, c.case_sensitive, c.ascending);
    EXPECT_EQ(SortedOrder(c.keys, c.case_sensitive, c.ascending, ahead), plain) << "keys " << c.keys[0];
  }
  // Made for key 5, sorted by key 6; made case-blind, sorted with case; made
  // for all rows, sorted after one is gone.
  const std::vector<int32_t> by_six = SortedOrder({6, 4}, {0, 0}, {true, true});
  EXPECT_EQ(SortedOrder({6, 4}, {0, 0}, {true, true}, [&] {
              list.Set1Sort(0, 5);
              ahead();
              list.Set1Sort(0, 6);
            }),
            by_six);
  const std::vector<int32_t> with_case = SortedOrder({6, 4}, {1, 0}, {true, true});
  EXPECT_EQ(SortedOrder({6, 4}, {1, 0}, {true, true}, [&] {
              conc.SortCaseSensitive[0] = 0;
              list.Set1Sort(0, 6);
              ahead();
              conc.SortCaseSensitive[0] = 1;
              list.Set1Sort(0, 6);
            }),
            with_case);
  list.Remove(list.Count() - 1);
  const std::vector<int32_t> fewer = SortedOrder({4, 6}, {0, 0}, {true, true});
  const std::vector<int32_t> got = SortedOrder({4, 6}, {0, 0}, {true, true}, [&] {
    ahead();
    list.Remove(0);
  });
  std::vector<int32_t> want = fewer;
  want.erase(std::find(want.begin(), want.end(), 0));  // the row made first: word number 0
  EXPECT_EQ(got, want);
}

TEST_F(SortWorkers, NumberKeysInOneNumberOrInTurn) {
  // Byte position, then word number descending: narrow ranges are packed into
  // one number, wide ones (over 64 bits together) compared level by level.
  // Equal rows keep the order they were made in (their tag distance).
  struct Case {
    uint32_t byte_span;
    int64_t word_span;
    int32_t tag_span;
    std::vector<int32_t> keys;
  } cases[] = {{7, 5, 1, {30, 18}}, {UINT32_MAX, INT32_MAX, INT32_MAX, {30, 18, 16}}};
  for (const Case& c : cases) {
    list.Clear();
    uint64_t x = 88172645463325252ull;  // a fixed xorshift sequence
    auto next = [&] {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      return x;
    };
    for (int32_t r = 0; r < 3000; ++r) {
      THitlinerEntryRec rec = test::MakeLineRec(u"a Hit b", u"Hit", 1, 0);
      rec.base.byte_position = static_cast<uint32_t>(next() % (uint64_t{c.byte_span} + 1));
      rec.base.word_num = static_cast<int32_t>(static_cast<int64_t>(next() % (static_cast<uint64_t>(c.word_span) + 1)) -
                                               c.word_span / 2);
      rec.base.tag_context_distance_from_SW = c.tag_span == 1 ? r : static_cast<int32_t>(next() % uint64_t{INT32_MAX});
      list.AddLine(std::move(rec));
    }
    std::vector<THitlinerEntryRecBase> want;
    for (int32_t r = 0; r < list.Count(); ++r) want.push_back(list.HitlinerData(r)->base);
    std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
      if (a.byte_position != b.byte_position) return a.byte_position < b.byte_position;
      if (a.word_num != b.word_num) return a.word_num > b.word_num;
      return a.tag_context_distance_from_SW < b.tag_context_distance_from_SW;
    });
    for (size_t l = 0; l < c.keys.size(); ++l) {
      list.Set1Sort(static_cast<int32_t>(l), c.keys[l]);
      list.SetSortAscending(static_cast<int32_t>(l), c.keys[l] != 18);
    }
    list.SetSortLevelsInUse(static_cast<int32_t>(c.keys.size()));
    list.CompleteResort(-1);
    ASSERT_EQ(want.size(), static_cast<size_t>(list.Count()));
    for (int32_t r = 0; r < list.Count(); ++r) {
      const THitlinerEntryRecBase& got = list.HitlinerData(r)->base;
      ASSERT_EQ(want[static_cast<size_t>(r)].byte_position, got.byte_position) << r;
      ASSERT_EQ(want[static_cast<size_t>(r)].word_num, got.word_num) << r;
      ASSERT_EQ(want[static_cast<size_t>(r)].tag_context_distance_from_SW, got.tag_context_distance_from_SW) << r;
    }
  }
}

}  // namespace
}  // namespace qs
