// The one-pass scan of all items gives each item what a scan for it alone
// gives, and both agree with a plain exhaustive matcher, over random texts.
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "search/SearchEngine.h"
#include "search_support.h"

namespace qs {
namespace {

using test::Classified;
using test::Driver;
using test::Hit;

// Exhaustive reference: every (state, position) reachable from a start,
// explored depth-first; the longest accepted end with the boundary rules.
bool Pred(const TPatState& x, char16_t c, uint16_t k, const char16_t* fold, bool skip) {
  // A unit marked as a tag (0x800) or as a marker (0x8800 plus a slot) is not plain, so its
  // character cannot serve as a letter, digit or separator: the b inside a tag does not match a
  // typed b unless the state is kTagLit.
  const bool plain = (k & 0x8800) == 0;
  switch (x.op) {
    case TPatOp::kLit: return plain && fold[c] == x.ch;
    case TPatOp::kLitCase: return plain && c == x.ch;
    case TPatOp::kTagLit: return IsTagKind(k) && fold[c] == x.ch;
    case TPatOp::kWord: return IsWordKind(k);
    case TPatOp::kDigit: return plain && (k & 4);
    case TPatOp::kNumSep: return plain && (c == u'.' || c == u',');
    case TPatOp::kTagOn: return IsTagKind(k) && c == 25;
    case TPatOp::kTagOff: return IsTagKind(k) && c == 24;
    // A gap takes a marker only at level 0 and takes any tag unit. Other units need one of the
    // 0x68 bits, and those with just the 0x10 bit pass only when skip is on.
    case TPatOp::kGap:
      if (k & 0x8000) return MarkerLevel(k) == 0;
      if (IsTagKind(k)) return true;
      return (k & 0x68) || (skip && (k & 0x10));
  }
  return false;
}

// Hits never overlap, because the next start is the end of the last hit. With "a*" over "abc ab"
// the ends 1 and 2 are refused as lying inside a word, so the hits are (0,3) and (4,2).
std::vector<Hit> NaiveScan(const TCompiledPattern& p, const Classified& t, bool skip) {
  const char16_t* fold = FoldTable(0x0409);
  const int64_t n = static_cast<int64_t>(t.text.size());
  const int32_t accept = static_cast<int32_t>(p.states.size());
  auto word = [&](int64_t i) { return i >= 0 && i < n && IsWordKind(t.kinds[i]); };
  std::vector<Hit> hits;
  for (int64_t start = 0; start < n;) {
    if (p.lead_wordlike && word(start - 1)) {
      ++start;
      continue;
    }
    std::set<std::pair<int32_t, int64_t>> seen;
    std::vector<std::pair<int32_t, int64_t>> todo{{0, start}};
    int64_t best = -1;
    while (!todo.empty()) {
      auto [s, pos] = todo.back();
      todo.pop_back();
      // A star can lead back to a state without moving on. Refusing a pair already seen ends such
      // loops and bounds the work by states times positions.
      if (!seen.insert({s, pos}).second) continue;
      // The accepting state is one past the last real state, so it must be handled before p.states
      // is indexed. An empty match, or an end inside a word when the pattern ends wordlike, is
      // dropped while the other paths go on.
      if (s == accept) {
        if (pos > start && !(p.trail_wordlike && word(pos))) best = std::max(best, pos);
        continue;
      }
      const TPatState& x = p.states[static_cast<size_t>(s)];
      // The alternative takes no unit and so is followed even at the end of the text, where the
      // accepting state may still be reached. The out branch needs a unit and moves one position
      // on.
      if (x.alt >= 0) todo.push_back({x.alt, pos});
      if (pos < n && Pred(x, t.text[pos], t.kinds[pos], fold, skip)) todo.push_back({x.out, pos + 1});
    }
    if (best > start) {
      hits.emplace_back(static_cast<int32_t>(start), static_cast<int32_t>(best - start));
      start = best;
    } else {
      ++start;
    }
  }
  return hits;
}

class SearchReplay : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AllowWideVectorsInSearch(GetParam()); }
  void TearDown() override { AllowWideVectorsInSearch(true); }
};

TEST_P(SearchReplay, OnePassEqualsAScanPerItemOverRandomTexts) {
  // A fixed seed, with remainders instead of library distributions, makes the same texts and items
  // each run, so a reported round and item can be repeated.
  std::mt19937 rng(20261214);
  auto pick = [&](std::initializer_list<const char16_t*> from) {
    auto it = from.begin();
    std::advance(it, rng() % from.size());
    return std::u16string(*it);
  };
  int total_hits = 0;
  for (int round = 0; round < 40; ++round) {
    // Text: words of a, b, c, B, digits, separated by blanks, punctuation, tags and markers.
    std::u16string text;
    std::vector<std::pair<size_t, size_t>> tags;
    std::vector<std::pair<size_t, uint16_t>> markers;
    const int words = 50 + static_cast<int>(rng() % 150);
    for (int w = 0; w < words; ++w) {
      const int len = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < len; ++i) text += pick({u"a", u"b", u"c", u"B", u"1", u"2"});
      switch (rng() % 8) {
        case 0: text += pick({u",", u".", u"-"}); break;
        case 1:
          // The range is inclusive and must be noted before the text grows: at size 10 the three
          // tag units are 10 to 12.
          tags.push_back({text.size(), text.size() + 2});
          // The literal is split because b is a hex digit and would otherwise become part of the
          // \x19 escape.
          text += u"\x19" u"b\x18";
          break;
        case 2:
          markers.push_back({text.size(), static_cast<uint16_t>(15 + 2 * (rng() % 4))});
          text += u".";
          break;
        default: break;
      }
      text += pick({u" ", u"  ", u"\n", u" "});
    }
    // Kinds are worked out from the finished text first; the tags and markers then overwrite their
    // own units.
    Classified t(text);
    for (auto [a, b] : tags) t.Tag(a, b);
    for (auto [at, slot] : markers) t.Marker(at, slot);

    // Items: one to three tokens of letters, wildcards, numbers, quotes and tags.
    std::u16string typed;
    for (int i = 0; i < 50; ++i) {
      if (i) typed += u"/";
      if (rng() % 6 == 0) typed += u"=";
      const int tokens = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < tokens; ++k) {
        if (k) typed += u" ";
        const int len = 1 + static_cast<int>(rng() % 3);
        for (int j = 0; j < len; ++j)
          typed += pick({u"a", u"b", u"c", u"B", u"1", u"*", u"?", u"#", u"\",\"", u"\".\"", u"<b>"});
      }
    }
    const bool skip = rng() % 2;
    std::vector<int32_t> words_before(text.size() + 1, 0);  // word starts before each position
    // A word starts at a word unit with no word unit before it: "ab c" gives 0, 1, 1, 1, 2.
    for (size_t i = 0; i < text.size(); ++i)
      words_before[i + 1] = words_before[i] + (IsWordKind(t.kinds[i]) && (i == 0 || !IsWordKind(t.kinds[i - 1])));
    TSearchWordItems list(0x0409);
    list.AddedSearchWords(typed);
    ASSERT_GT(list.Count(), 30);
    Driver all, one;
    all.Prepare(t, skip);
    one.Prepare(t, skip);
    for (int32_t i = 0; i < list.Count(); ++i) {
      // The item is searched twice on one engine. The first call only feeds the total; the second
      // one's hits, hooks and counts are those compared below.
      total_hits += static_cast<int>(all.Search(list, i).size());
      const std::vector<Hit> replayed = all.Search(list, i);
      const TSearch_word_format_rec copy = list.GetSWR(i);  // not in the list: scanned alone
      TSearchWordItems own(0x0409);  // a list of this item only (few first characters)
      own.AddedSearchWords(copy.typed);
      Driver lone;
      lone.Prepare(t, skip);
      ASSERT_EQ(replayed, lone.Search(own, 0)) << std::string(copy.typed.begin(), copy.typed.end());
      ASSERT_EQ(replayed, one.SearchItem(&copy, i))
          << "round " << round << " item " << i << " " << std::string(copy.typed.begin(), copy.typed.end());
      // Hits are logged among the unit ends, so this compares their order too, not just their
      // numbers.
      EXPECT_EQ(all.hooks, one.hooks);
      ASSERT_EQ(all.found.size(), one.found.size());
      for (size_t h = 0; h < all.found.size(); ++h)
        EXPECT_EQ(0, std::memcmp(&all.found[h].stats, &one.found[h].stats, sizeof(TSearchStatsRec)));
      for (const TSearchFound_Rec& f : all.found) ASSERT_EQ(f.stats.number[0], words_before[f.index]);
      ASSERT_EQ(all.counts.at(0).number[0], words_before.back());
      // The reference walks the same compiled pattern, so it checks the matching and not the
      // parsing of the typed item.
      ASSERT_EQ(replayed, NaiveScan(*copy.pattern, t, skip))
          << "round " << round << " item " << i << " " << std::string(copy.typed.begin(), copy.typed.end());
    }
  }
  EXPECT_GT(total_hits, 2000);  // the texts and items do meet
}

INSTANTIATE_TEST_SUITE_P(VectorWidths, SearchReplay, ::testing::Bool());

}  // namespace
}  // namespace qs
