// The keys of the word types' cache: the key made from a word in a padded
// buffer (the chunk being cut) equals the key made from the word alone (a
// stored type), for every length and both encodings, and the same word finds
// the same type whichever way its key was made.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "wordlists/WordlistTreeTypes.h"

namespace qs {
namespace {

template <class C>
void ExpectSameKeys() {
  for (uint32_t n = 0; n <= 40; ++n) {
    std::basic_string<C> padded;
    for (uint32_t k = 0; k < n; ++k) padded.push_back(static_cast<C>('A' + (k * 7) % 26));
    const std::basic_string<C> alone = padded;
    padded.append(24, static_cast<C>('#'));  // what follows the word in a chunk
    for (uint16_t tag : {uint16_t{0}, uint16_t{0xFFFF}}) {
      const TSpellingKey a = TWordTypeTable::PlainKeyOfPadded<C>(padded.data(), n, tag);
      const TSpellingKey b = TWordTypeTable::KeyOf<C>(alone.data(), n, nullptr, 0, tag);
      EXPECT_EQ(a.hash, b.hash) << n;
      EXPECT_EQ(a.head[0], b.head[0]) << n;
      EXPECT_EQ(a.head[1], b.head[1]) << n;
    }
  }
}

TEST(WordTypeKeys, PaddedAndExactKeysAgree) {
  ExpectSameKeys<char>();
  ExpectSameKeys<char16_t>();
}

TEST(WordTypeKeys, WordsDifferingOnlyInTheMiddleAreTwoTypes) {
  // Long words that share their first 16 bytes and their last 8.
  TWordTypeTable table;
  table.Reset(true, 0x0409, 1252, 1);
  const std::u16string a = u"INTERNATIONALISATIONS";
  const std::u16string b = u"INTERNATIONALXSATIONS";
  Wordlist_tree_rec* ta = table.Create<char16_t>(a.data(), static_cast<uint32_t>(a.size()), nullptr, 0, 0, false);
  EXPECT_EQ(table.Find<char16_t>(b.data(), static_cast<uint32_t>(b.size()), nullptr, 0, 0), nullptr);
  Wordlist_tree_rec* tb = table.Create<char16_t>(b.data(), static_cast<uint32_t>(b.size()), nullptr, 0, 0, false);
  const std::u16string padded = a + u"          ";
  EXPECT_EQ(table.Find<char16_t>(a.data(), static_cast<uint32_t>(a.size()), nullptr, 0, 0,
                                 TWordTypeTable::PlainKeyOfPadded<char16_t>(padded.data(),
                                                                            static_cast<uint32_t>(a.size()), 0)),
            ta);
  EXPECT_EQ(table.Find<char16_t>(b.data(), static_cast<uint32_t>(b.size()), nullptr, 0, 0), tb);
}

TEST(WordTypeKeys, EveryTypeOfAWordStaysOnItsChain) {
  // Many types of one word (one per tag number), looked up again in tags
  // mode, where a spelling the cache does not know is resolved along the
  // word's chain; also after the chains are rebuilt for UTF-16 and a type is
  // added to a rebuilt chain.
  TWordTypeTable table;
  table.Reset(false, 0x0409, 1252, 1);
  const char w[] = "WORD";
  std::vector<Wordlist_tree_rec*> made;
  for (uint16_t tag = 1; tag <= 60; ++tag) made.push_back(table.Create<char>(w, 4, nullptr, 0, tag, false));
  table.Create<char>("OTHER", 5, nullptr, 0, 7, false);
  table.SetTagsMode(true);
  for (uint16_t tag = 1; tag <= 60; ++tag) EXPECT_EQ(table.Find<char>(w, 4, nullptr, 0, tag), made[tag - 1u]) << tag;
  EXPECT_EQ(table.Find<char>(w, 4, nullptr, 0, 0), made[0]);
  EXPECT_EQ(table.Find<char>(w, 4, nullptr, 0, 61), nullptr);

  table.ConvertToUnicode();
  const char16_t ww[] = u"WORD";
  made.push_back(table.Create<char16_t>(ww, 4, nullptr, 0, 61, false));
  table.SetTagsMode(false);
  table.SetTagsMode(true);  // empties the cache: every look-up walks the chain
  for (uint16_t tag = 1; tag <= 61; ++tag) {
    EXPECT_EQ(table.Find<char16_t>(ww, 4, nullptr, 0, tag), made[tag - 1u]) << tag;
  }
}

// Frequent words are answered by a small front table before the cache:
// over many spellings of skewed frequency (far more than the front holds,
// so its places are fought over), long words, words with a prefix, in both
// encodings and across the switch to UTF-16, every look-up gives the type
// made for that spelling, and a new spelling gives none.
template <class C>
std::basic_string<C> Units(const std::string& s) {
  return std::basic_string<C>(s.begin(), s.end());
}

TEST(WordTypeKeys, FrontOfTheCacheAnswersAsTheCache) {
  for (bool unicode : {false, true}) {
    TWordTypeTable table;
    table.Reset(unicode, 0x0409, 1252, 1);
    std::map<std::pair<std::string, std::string>, Wordlist_tree_rec*> made;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    bool wide = unicode;
    for (int i = 0; i < 120000; ++i) {
      if (i == 60000 && !wide) {
        table.ConvertToUnicode();
        wide = true;
      }
      const int rank = static_cast<int>(std::pow(u(rng), 4) * 8000);
      std::string w = "W" + std::to_string(rank);
      if (rank % 5 == 0) w += "-A-LONGER-WORD-THAN-SIXTEEN";
      const std::string prefix = rank % 7 == 0 && i % 2 == 0 ? "<P>" : "";
      auto find_or_make = [&](auto unit) {
        using C = decltype(unit);
        const std::basic_string<C> ww = Units<C>(w), pp = Units<C>(prefix);
        const auto wn = static_cast<uint32_t>(ww.size()), pn = static_cast<uint32_t>(pp.size());
        Wordlist_tree_rec* t = table.Find<C>(ww.data(), wn, pp.data(), pn, 0xFFFF);
        if (t == nullptr) t = table.Create<C>(ww.data(), wn, pp.data(), pn, 0xFFFF, false);
        return t;
      };
      const auto key = std::make_pair(w, prefix);
      const auto known = made.find(key);
      Wordlist_tree_rec* t = wide ? find_or_make(char16_t{}) : find_or_make(char{});
      if (known == made.end()) {
        ASSERT_EQ(t->f, 0) << w << " " << i;  // made just now
        made.emplace(key, t);
      } else {
        ASSERT_EQ(t, known->second) << w << " " << i;
      }
      ++t->f;
    }
  }
}

}  // namespace
}  // namespace qs
