// The types in order on several threads (sorted in buckets) against one
// thread, on words that reach the edges of the comparison: sort keys that
// agree in their first 8 or 16 bytes and differ after, keys of every length
// around those, words equal by collation that differ in code units, and the
// same word with other prefixes and tag numbers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "wordlists/WordlistTreeTypes.h"

namespace qs::test {
namespace {

struct ThreadsScope {
  explicit ThreadsScope(const char* n) { setenv("CORPUS_THREADS", n, 1); }
  ~ThreadsScope() { unsetenv("CORPUS_THREADS"); }
};

using Words = std::vector<std::tuple<std::u16string, std::u16string, uint16_t>>;

// Words of 1 to 24 letters on a long common stem, each letter after the
// stem picked from a few that sort close (case, accents), some with a
// prefix or a tag number: about 30,000 types.
Words EdgeWords() {
  static const std::u16string kLetters[] = {u"A", u"a", u"\u00C1", u"A\u0301", u"B", u"\u00DF", u"SS"};
  Words out;
  std::set<std::u16string> seen;
  for (size_t k = 0; out.size() < 30000; ++k) {
    std::u16string w;
    const size_t stem = k % 25;  // letters before the part that varies
    for (size_t i = 0; i < stem; ++i) w += u'M';
    size_t v = k / 25;
    for (int i = 0; i < 4; ++i, v /= 7) w += kLetters[v % 7];
    if (!seen.insert(w).second) continue;
    out.emplace_back(w, u"", 0);
    if (k % 11 == 0) out.emplace_back(w, u"<x>", 0);
    if (k % 13 == 0) out.emplace_back(w, u"<X>", 0);
  }
  return out;
}

std::vector<std::u16string> OrderOf(const Words& words, const char* threads, int32_t order_threads) {
  TWordTypeTable table;
  {
    const ThreadsScope scope(threads);
    table.Reset(true, 0x0409, 1252, 1);
  }
  for (const auto& [w, prefix, tag] : words) {
    table.Create<char16_t>(w.data(), static_cast<uint32_t>(w.size()), prefix.data(),
                           static_cast<uint32_t>(prefix.size()), tag, false);
  }
  std::vector<void*> order;
  table.TypesInOrder(order, order_threads);
  std::vector<std::u16string> out;
  for (size_t k = 0; k < order.size(); ++k) {
    const auto& t = *static_cast<const Wordlist_tree_rec*>(order[k]);
    if (k > 0) {
      EXPECT_LT(table.Compare(*static_cast<const Wordlist_tree_rec*>(order[k - 1]), t), 0) << "at " << k;
    }
    out.push_back(table.AsString(t.w, t.w_units) + u"|" + table.AsString(t.prefixo_or_tag, t.prefix_units));
  }
  return out;
}

TEST(TypesInOrder, BucketsOnThreadsGiveTheOneThreadOrder) {
  const Words words = EdgeWords();
  const std::vector<std::u16string> one = OrderOf(words, "1", 1);
  ASSERT_EQ(one.size(), words.size());
  for (int32_t threads : {2, 3, 8, 64}) {
    const std::vector<std::u16string> several = OrderOf(words, "8", threads);
    ASSERT_EQ(several.size(), one.size());
    for (size_t k = 0; k < one.size(); ++k) ASSERT_EQ(several[k], one[k]) << "threads " << threads << " at " << k;
  }
}

TEST(TypesInOrder, FewTypesAndNone) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{5000}}) {
    Words words;
    for (size_t k = 0; k < n; ++k) {
      const std::string s = std::to_string(n - k);
      words.emplace_back(std::u16string(s.begin(), s.end()), u"", 0);
    }
    EXPECT_EQ(OrderOf(words, "8", 8), OrderOf(words, "1", 1)) << n;
  }
}

}  // namespace
}  // namespace qs::test
