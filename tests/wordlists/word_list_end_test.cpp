// The end of a word list on several threads: the types in the tree's order,
// the rows, the check that rows stand in word order and the saved list
// stream are what one thread gives, on lists large enough to be split.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/BaseStream.h"
#include "reader/TagHandler.h"
#include "word_tree_test_rig.h"
#include "wordlists/WordListEndThreads.h"
#include "wordlists/WordlistTreeTypes.h"

namespace qs::test {
namespace {

// Sets CORPUS_THREADS for the life of the object.
struct Threads {
  explicit Threads(const char* n) { setenv("CORPUS_THREADS", n, 1); }
  ~Threads() { unsetenv("CORPUS_THREADS"); }
};

// Word k of a vocabulary whose words reach the collation's edges: case
// variants, accents precomposed and decomposed (equal by collation, other
// code units), digits, "#", "-", letters that expand ("ß", "æ").
std::u16string EdgeWord(size_t k) {
  static const std::u16string kSyllables[] = {u"ba", u"BA", u"Ba", u"b\u00E9", u"be\u0301", u"B\u00C9",
                                              u"b9", u"#",  u"\u00DF", u"ss", u"\u00E6", u"ae",
                                              u"\u00E7", u"c", u"-", u"o\u0308", u"\u00F6"};
  constexpr size_t kCount = std::size(kSyllables);
  std::u16string w;
  for (int i = 0; i < 5; ++i, k /= kCount) w += kSyllables[k % kCount];
  return w;
}
// Spreads 0, 1, 2... over the five-syllable words.
size_t Spread(size_t k) { return k * 7919 % 1419857; }

// A type as the order sees it.
using TypeId = std::tuple<std::u16string, std::u16string, uint16_t, bool>;

TypeId IdOf(const TWordTypeTable& table, const void* p) {
  const auto& t = *static_cast<const Wordlist_tree_rec*>(p);
  return {table.AsString(t.w, t.w_units), table.AsString(t.prefixo_or_tag, t.prefix_units), t.tag_number_1Based,
          t.seed};
}

// A UTF-16 table of 40,000 edge words, a fifth of them again with a tag
// and prefix; threads decides whether keys are made with the types.
void FillTable(TWordTypeTable& table, const char* threads) {
  const Threads scope(threads);
  table.Reset(true, 0x0409, 1252, 1);
  const std::u16string seed = u"\u00E9";
  table.Create<char16_t>(seed.data(), 1, seed.data(), 1, 0, true);
  std::set<std::tuple<std::u16string, std::u16string, uint16_t>> made;
  auto add = [&](const std::u16string& w, const std::u16string& prefix, uint16_t tag) {
    if (!made.insert({w, prefix, tag}).second) return;
    table.Create<char16_t>(w.data(), static_cast<uint32_t>(w.size()), prefix.data(),
                           static_cast<uint32_t>(prefix.size()), tag, false);
  };
  for (size_t k = 0; k < 40000; ++k) {
    const std::u16string w = EdgeWord(Spread(k));
    add(w, u"", 0);
    if (k % 5 == 0) add(w, k % 2 ? u"<N>" : u"<n>", 1);
    if (k % 7 == 0) add(w, u"<V>", 2);
  }
}

TEST(WordListEnd, TypesInOrderOnThreadsIsTheOneThreadOrder) {
  TWordTypeTable one, several;
  FillTable(one, "1");
  FillTable(several, "8");
  ASSERT_GT(several.Types().size(), 40000u);
  // Types without keys yet compare as they do once their keys are made.
  const auto& fresh = several.Types();
  std::vector<int> before;
  for (size_t k = 1; k + 1 < fresh.size(); k += 997) before.push_back(several.Compare(*fresh[k], *fresh[k + 1]));

  std::vector<void*> in_one, in_several;
  one.TypesInOrder(in_one, 1);
  several.TypesInOrder(in_several, 8);
  ASSERT_EQ(in_one.size(), in_several.size());
  for (size_t k = 0; k < in_one.size(); ++k) {
    ASSERT_EQ(IdOf(one, in_one[k]), IdOf(several, in_several[k])) << "at " << k;
  }
  std::vector<int> after;
  for (size_t k = 1; k + 1 < fresh.size(); k += 997) after.push_back(several.Compare(*fresh[k], *fresh[k + 1]));
  EXPECT_EQ(before, after);

  // The order is strict and total, and equal collation is decided by code
  // units: "be\u0301..." and "b\u00E9..." are neighbours, never equal.
  for (size_t k = 1; k < in_one.size(); ++k) {
    ASSERT_LT(one.Compare(*static_cast<const Wordlist_tree_rec*>(in_one[k - 1]),
                          *static_cast<const Wordlist_tree_rec*>(in_one[k])),
              0);
  }
  // Ordering again, now with every key made, gives the same.
  std::vector<void*> again;
  several.TypesInOrder(again, 3);
  EXPECT_EQ(again, in_several);
}

TEST(WordListEnd, KeysBegunAheadGiveTheOneThreadOrder) {
  TWordTypeTable one, ahead;
  FillTable(one, "1");
  FillTable(ahead, "8");
  ahead.StartKeysAhead(3);
  // Types made while the keys are being made get theirs at the end.
  auto more = [](TWordTypeTable& table) {
    std::set<std::u16string> made;
    for (size_t k = 0; k < 5000; ++k) {
      const std::u16string w = u"zz" + EdgeWord(k);
      if (made.insert(w).second) table.Create<char16_t>(w.data(), static_cast<uint32_t>(w.size()), nullptr, 0, 0, false);
    }
  };
  more(one);
  more(ahead);
  std::vector<void*> in_one, in_ahead;
  one.TypesInOrder(in_one, 1);
  ahead.TypesInOrder(in_ahead, 8);
  ASSERT_EQ(in_one.size(), in_ahead.size());
  for (size_t k = 0; k < in_one.size(); ++k) ASSERT_EQ(IdOf(one, in_one[k]), IdOf(ahead, in_ahead[k])) << "at " << k;

  // A table cleared, or converted, while keys are being made waits for them.
  TWordTypeTable cleared;
  FillTable(cleared, "8");
  cleared.StartKeysAhead(3);
  cleared.Clear();
  EXPECT_EQ(cleared.Types().size(), 0u);
  {
    const Threads scope("8");
    cleared.Reset(false, 0x0409, 1252, 1);
  }
  for (size_t k = 0; k < 10000; ++k) {
    const std::string w = "w" + std::to_string(k);
    cleared.Create<char>(w.data(), static_cast<uint32_t>(w.size()), nullptr, 0, 0, false);
  }
  cleared.StartKeysAhead(3);
  cleared.ConvertToUnicode();
  std::vector<void*> converted;
  cleared.TypesInOrder(converted, 8);
  ASSERT_EQ(converted.size(), 10000u);
  for (size_t k = 1; k < converted.size(); ++k) {
    ASSERT_LT(cleared.Compare(*static_cast<const Wordlist_tree_rec*>(converted[k - 1]),
                              *static_cast<const Wordlist_tree_rec*>(converted[k])),
              0);
  }
}

TEST(WordListEnd, PartsCoverEveryItemOnceAndFailuresReachTheCaller) {
  struct Case {
    size_t n, parts;
    int32_t threads;
  };
  for (const Case& c : {Case{0, 1, 8}, Case{5, 8, 8}, Case{1000, 7, 3}, Case{1000, 32, 8}, Case{1000, 4, 1}}) {
    SCOPED_TRACE(std::to_string(c.n) + " items, " + std::to_string(c.parts) + " parts");
    std::vector<std::atomic<int>> hits(c.n);
    std::atomic<size_t> parts_run{0};
    RunEndParts(c.n, c.parts, c.threads, [&](size_t, size_t first, size_t last) {
      ++parts_run;
      for (size_t i = first; i < last; ++i) ++hits[i];
    });
    EXPECT_EQ(parts_run.load(), std::clamp<size_t>(c.parts, 1, std::max<size_t>(c.n, 1)));
    EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](const std::atomic<int>& h) { return h.load() == 1; }));
  }
  // A part that fails: the other parts still end, the failure is thrown here.
  std::atomic<int> ended{0};
  EXPECT_THROW(RunEndParts(100, 10, 4,
                           [&](size_t k, size_t, size_t) {
                             if (k == 3) throw std::runtime_error("part failed");
                             ++ended;
                           }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 9);
}

class WordListEndRows : public TreeRig {
 protected:
  struct Made {
    std::vector<Row> rows;
    std::vector<float> dispersions;
    std::vector<std::u16string> categories;
    int32_t lowest = 0, highest = 0, freq_nums = 0;
    bool word_sort_keeps_them = false;
    int32_t types = 0;
    bool operator==(const Made& o) const = default;
  };

  // A word list of the edge words (case kept), every third after a kept
  // tag, word k occurring k % 4 + 1 times, over 64 KiB byte divisions.
  Made Run(const char* threads, uint8_t treatment, int32_t min_freq) {
    TTextTagHandler handler(0x0409, 1252, settings::TIgnore_tag_type{});
    UseNounVerbTags(handler);
    wl.option21 = static_cast<uint8_t>(min_freq);
    std::vector<int64_t> divisions;
    for (int64_t k = 1; k <= 64; ++k) divisions.push_back(k << 16);
    {
      const Threads scope(threads);
      Make(treatment, false, divisions);
    }
    Chunk c;
    for (size_t k = 0; k < 45000; ++k) {
      for (size_t r = 0; r <= k % 4; ++r) {
        if (k % 3 == 0) c.Kept(k % 2 ? u"<N>" : u"<V>", static_cast<int>(k % 2 ? 0 : 1));
        c.Words(EdgeWord(Spread(k))).Words(u" ");
      }
    }
    Feed(c, false);
    Made m;
    m.types = tree->TypeCount();
    m.rows = Walk();
    for (int32_t r = 0; r < list->Count(); ++r) {
      const TWordlistEntry* e = list->WordRow(r);
      m.dispersions.push_back(e->data.dispersion);
      m.categories.push_back(e->Private() ? e->Private()->category : u"-");
    }
    m.lowest = list->lowest_freq;
    m.highest = list->highest_freq;
    m.freq_nums = static_cast<int32_t>(list->fFreqNums.size());
    // The rows stand in word order: the word sort after the walk keeps them.
    list->SetSortSettingsToDefault(true);
    list->DoASort(1, 0, list->Count() - 1);
    m.word_sort_keeps_them = Rows() == m.rows;
    tree.reset();
    tag_handler = nullptr;
    return m;
  }
};

TEST_F(WordListEndRows, RowsMadeOnThreadsAreTheOneThreadRows) {
  struct Case {
    const char* name;
    uint8_t treatment;
    int32_t min_freq;
  };
  const Case cases[] = {{"tags ignored", 0, 1}, {"tags as prefixes", 1, 1}, {"minimum frequency 3", 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Made one = Run("1", c.treatment, c.min_freq);
    const Made several = Run("8", c.treatment, c.min_freq);
    EXPECT_GT(one.types, 33000);  // more than one part of types
    EXPECT_GT(one.rows.size(), 10000u);
    EXPECT_EQ(one.rows, several.rows);
    EXPECT_TRUE(one == several);
    EXPECT_TRUE(several.word_sort_keeps_them);
  }
}

TEST_F(WordListEndRows, OrderCheckOnThreadsFindsOneRowOutOfPlace) {
  // A long list in word order but for one row late in the list: the check
  // in parts must see it, and the sort put it where one thread puts it. A
  // list in no order at all has its sort keys made in parts.
  auto make = [&](const char* threads, bool swap, bool shuffle = false) {
    const Threads scope(threads);
    Make();
    holder->SetUnicode(true);
    std::vector<std::u16string> words;
    for (size_t k = 0; k < 50000; ++k) words.push_back(EdgeWord(Spread(k)));
    std::sort(words.begin(), words.end(), [](const std::u16string& a, const std::u16string& b) {
      const int c = rt::CompareWithLocale(0x0409, a, b);
      return c != 0 ? c < 0 : a < b;
    });
    words.erase(std::unique(words.begin(), words.end()), words.end());
    // Frequencies from the word, so that the frequency view is the same
    // whatever the rows' first order.
    std::vector<int32_t> freqs;
    for (const std::u16string& w : words) freqs.push_back(static_cast<int32_t>(std::hash<std::u16string>{}(w) % 97) + 1);
    if (swap) {
      std::swap(words[45000], words[45001]);
      std::swap(freqs[45000], freqs[45001]);
    }
    for (size_t k = 0; shuffle && k < words.size(); ++k) {
      const size_t j = (k * 7919) % words.size();
      std::swap(words[k], words[j]);
      std::swap(freqs[k], freqs[j]);
    }
    for (size_t k = 0; k < words.size(); ++k) list->AddWordRow(words[k], freqs[k], 1);
    list->DoAnyFreqSorting();  // the frequency order over the rows as added; it follows the sort
    list->SetSortSettingsToDefault(true);
    list->DoASort(1, 0, list->Count() - 1);
    std::vector<std::u16string> out;
    for (int32_t r = 0; r < list->Count(); ++r) out.push_back(list->WordRow(r)->MainWordOnly());
    // The frequency view, as its rows' words and frequencies.
    for (int32_t i : list->FrequencyNums())
      out.push_back(list->WordRow(i)->MainWordOnly() + u"/" + std::u16string(1, char16_t(u'0' + list->WordRow(i)->data.freq % 10)));
    return out;
  };
  const std::vector<std::u16string> in_order = make("1", false);
  EXPECT_EQ(make("8", false), in_order);
  EXPECT_EQ(make("8", true), in_order);
  EXPECT_EQ(make("1", true), in_order);
  EXPECT_EQ(make("8", false, true), make("1", false, true));
}

TEST_F(WordListEndRows, ListStreamOfManyRowsReadsBack) {
  // More than 4 MB of rows (the stream is handed on in pieces) and rows
  // left out of the save (the row count is written again afterwards, in
  // an earlier piece).
  Make();
  holder->SetUnicode(true);
  const std::u16string pad(40, u'x');
  for (int32_t k = 0; k < 60000; ++k) {
    const std::string n = std::to_string(k);
    const std::u16string w = EdgeWord(static_cast<size_t>(k)) + pad + std::u16string(n.begin(), n.end());
    list->AddWordRow(k % 1000 == 0 ? w + u" cluster" : w, k + 1, 1);
  }
  settings::TWordlist_index_settings_rec index_settings{};
  GetWordlistIndexSettings(&index_settings);
  index_settings.cluster_settings.leave_clusters_out = 1;
  SetWordlistIndexSettings(&index_settings);
  TQSMemoryStream s;
  s.WriteBuffer("head", 4);  // the list starts inside a larger stream
  ASSERT_TRUE(list->SaveToStream(s));
  index_settings.cluster_settings.leave_clusters_out = 0;
  SetWordlistIndexSettings(&index_settings);
  EXPECT_GT(s.Size(), int64_t{4} << 20);
  EXPECT_EQ(s.Position(), s.Size());

  TQSWordList back(holder.get(), &MakeEntryOf<TWordlistEntry>, 0, 0);
  ASSERT_TRUE(s.Seek(4));
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(s.Position(), s.Size());
  ASSERT_EQ(back.Count(), 60000 - 60);
  // The reader puts the rows in word order: each is found by its frequency.
  std::vector<bool> seen(60000, false);
  for (int32_t r = 0; r < back.Count(); ++r) {
    const TWordlistEntry* e = back.WordRow(r);
    const int32_t k = e->data.freq - 1;
    ASSERT_TRUE(k >= 0 && k < 60000 && k % 1000 != 0 && !seen[static_cast<size_t>(k)]) << k;
    seen[static_cast<size_t>(k)] = true;
    const std::string n = std::to_string(k);
    EXPECT_EQ(e->MainWordOnly(), EdgeWord(static_cast<size_t>(k)) + pad + std::u16string(n.begin(), n.end()));
  }
}

}  // namespace
}  // namespace qs::test
