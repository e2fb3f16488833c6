// The matcher of one item on long runs: the pairs it keeps between starts
// never change a match, it stays within a fixed amount of memory on a word of
// a million letters, and a stop asked for ends it inside the word.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "platform/process_state.h"
#include "search/SearchPattern.h"
#include "search_support.h"

namespace qs {
namespace {

using test::Classified;
using Hits = std::vector<std::pair<int64_t, int64_t>>;

TCompiledPattern Compiled(const std::u16string& item) {
  TParsedItem parsed;
  EXPECT_TRUE(ParseSearchItem(item, false, false, 0x0409, u"", u"", parsed)) << std::string(item.begin(), item.end());
  return *parsed.pattern;
}

TMatchText TextOf(const Classified& c, bool whole_words) {
  TMatchText t;
  t.wide = c.text.data();
  t.kinds = c.kinds.data();
  t.count = static_cast<int64_t>(c.text.size());
  t.fold = FoldTable(0x0409);
  t.whole_words = whole_words;
  return t;
}

// The hits of one item as the engine's pass finds them: every start from
// the end of the last hit on, with or without the kept pairs.
Hits PassHits(const TCompiledPattern& p, const TMatchText& t, bool keep_pairs) {
  TMatchScratch scratch;
  TDeadPairs dead;
  Hits hits;
  int64_t allowed = 0;
  for (int64_t i = 0; i < t.count; ++i) {
    if (i < allowed || !MayStartAt(p, t, i) || (p.first_any && !PassesWordFilter(p, t, i))) continue;
    if (dead.last >= 0 && i > dead.last) dead.Forget();
    const int64_t e = LongestMatchAt(p, t, i, scratch, keep_pairs ? &dead : nullptr);
    if (e <= i) continue;
    hits.emplace_back(i, e - i);
    allowed = e;
  }
  return hits;
}

TEST(SearchPattern, KeptPairsNeverChangeAMatch) {
  const std::u16string long_word = std::u16string(700, u'a') + u"b" + std::u16string(400, u'a') + u"c";
  const std::u16string punctuation(900, u'.');
  const std::vector<Classified> texts = {
      Classified(long_word + u" " + long_word.substr(0, 300) + u"b x"),
      Classified(u"x " + punctuation + u" a" + punctuation + u"b " + std::u16string(600, u'b') + u"a"),
      Classified(u"12" + std::u16string(500, u'3') + u".5,6 and " + std::u16string(300, u'a') + u" ab ba"),
      Classified(std::u16string(300, u'a') + u"   " + std::u16string(300, u'a') + u" b " + std::u16string(999, u'a')),
  };
  const std::vector<std::u16string> items = {
      u"*a",    u"a*",  u"a*b",   u"*a*b",        u"*a*a*a*c", u"?a",   u"a?",     u"a?a*",
      u"*b*",   u"??b", u"a*a*b", u"*a*a*a*a*a*b", u"#",       u"1#",   u"#.5",    u"* b",
      u"a* *a", u"b a", u". .",   u".*",          u"*.",       u"\".\"", u"a*c b*", u"a ? a",
  };
  for (const Classified& c : texts)
    for (const std::u16string& item : items)
      for (bool whole : {true, false}) {
        const TCompiledPattern p = Compiled(item);
        const TMatchText t = TextOf(c, whole);
        EXPECT_EQ(PassHits(p, t, true), PassHits(p, t, false))
            << std::string(item.begin(), item.end()) << (whole ? " whole words" : " anywhere");
      }
}

TEST(SearchPattern, LongestMatchOfWildcards) {
  const Classified c(u"abcab aXb abab ab");
  const TMatchText t = TextOf(c, false);
  struct Case {
    std::u16string item;
    int64_t start, end;
  } cases[] = {
      {u"a*b", 0, 5},  // the longest, not the first
      {u"a?b", 6, 9},  {u"a?b", 0, -1}, {u"*b", 10, 14}, {u"ab*", 15, 17},
      {u"a*b a", 0, 7},  // the star stays in its word, the gap takes the blank
  };
  for (const Case& x : cases) {
    TMatchScratch scratch;
    EXPECT_EQ(LongestMatchAt(Compiled(x.item), t, x.start, scratch), x.end) << std::string(x.item.begin(), x.item.end());
  }
}

long PeakKilobytes() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(SearchPattern, OneLongWordInBoundedMemory) {
  const Classified c(std::u16string(1000000, u'a') + u"b");
  for (const std::u16string& item : {std::u16string(u"*a*a*a*a*a*a*a*b"), std::u16string(u"*a*a*a*a*a*a*a*a*a*a*a*a*b")}) {
    const TCompiledPattern p = Compiled(item);
    const long before = PeakKilobytes();
    for (bool whole : {true, false}) {
      const TMatchText t = TextOf(c, whole);
      TMatchScratch scratch;
      TDeadPairs dead;
      EXPECT_EQ(LongestMatchAt(p, t, 0, scratch, &dead), t.count);
      EXPECT_LE(dead.Bytes(), 2 * TDeadPairs::kMaxBytes);
    }
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << "kilobytes more at the peak";
  }
}

TEST(SearchPattern, AStopEndsTheMatchInsideALongWord) {
  const Classified c(std::u16string(200000, u'a') + u"b");
  const TMatchText t = TextOf(c, true);
  TMatchScratch scratch;
  rt::SetStopState(2);
  EXPECT_EQ(LongestMatchAt(Compiled(u"*a*b"), t, 0, scratch), -1);
  rt::SetStopState(0);
  EXPECT_EQ(LongestMatchAt(Compiled(u"*a*b"), t, 0, scratch), t.count);
}

}  // namespace
}  // namespace qs
