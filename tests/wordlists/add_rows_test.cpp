// Rows appended to a word list all at once: in order, owned by the list,
// the frequency order extended as one row at a time extends it (and made
// whole again when rows came or went without it).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/BaseHolder.h"
#include "tests/support/shared_block_environment.h"
#include "tests/wordlists/word_list_test_holder.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("wlrows"));

struct Fixture {
  Fixture() : list(&holder, &MakeEntryOf<TWordlistEntry>, 0x12345678, lt_wordlist) { holder.list = &list; }
  test::TestHolder holder;
  TQSWordList list;
};

// Entries made for the list, one per word, not yet added.
std::vector<TQSBaseListObject*> Entries(Fixture& f, std::vector<std::u16string> words) {
  std::vector<TQSBaseListObject*> out;
  for (const std::u16string& w : words) {
    auto* e = new TWordlistEntry(&f.list, &f.holder);
    e->data.word = NewWordW(w);
    e->data.prefix = NewWordW(u"");
    e->data.suffix = NewWordW(u"");
    e->data.freq = static_cast<int32_t>(w.size());
    out.push_back(e);
  }
  return out;
}

std::vector<std::u16string> Words(const TQSWordList& l) {
  std::vector<std::u16string> out;
  for (int32_t r = 0; r < l.Count(); ++r) out.push_back(l.Get(r)->MainWordOnly());
  return out;
}

TEST(WordListAddRows, AppendsInOrderAsAddDoes) {
  Fixture f;
  f.list.AddWordRow(u"FIRST", 3, 1);
  const std::vector<TQSBaseListObject*> entries = Entries(f, {u"B", u"A", u"C"});
  EXPECT_EQ(f.list.AddRows(entries.data(), entries.size()), 1);
  EXPECT_EQ(Words(f.list), (std::vector<std::u16string>{u"FIRST", u"B", u"A", u"C"}));
  EXPECT_EQ(f.list.FrequencyNums(), (std::vector<int32_t>{0, 1, 2, 3}));
  // None: nothing changes.
  EXPECT_EQ(f.list.AddRows(nullptr, 0), -1);
  EXPECT_EQ(f.list.Count(), 4);
}

TEST(WordListAddRows, FrequencyOrderMadeWholeAfterRowsCameWithoutIt) {
  Fixture f;
  f.list.AddWordRow(u"A", 5, 1);
  f.list.AddWordRow(u"B", 7, 1);
  f.list.DoAnyFreqSorting();
  const std::vector<int32_t> sorted = f.list.FrequencyNums();
  ASSERT_EQ(sorted, (std::vector<int32_t>{1, 0}));
  // Appended to a list whose order is whole: the new rows map to themselves.
  std::vector<TQSBaseListObject*> entries = Entries(f, {u"CC", u"DDD"});
  f.list.AddRows(entries.data(), entries.size());
  EXPECT_EQ(f.list.FrequencyNums(), (std::vector<int32_t>{1, 0, 2, 3}));
  // A row taken out leaves the order short: the next rows resync it whole,
  // as a single Add does.
  f.list.Remove(3);
  Fixture g;
  g.list.AddWordRow(u"A", 5, 1);
  g.list.AddWordRow(u"B", 7, 1);
  g.list.DoAnyFreqSorting();
  g.list.AddWordRow(u"CC", 2, 1);
  g.list.AddWordRow(u"DDD", 3, 1);
  g.list.Remove(3);
  entries = Entries(f, {u"E", u"F"});
  f.list.AddRows(entries.data(), entries.size());
  g.list.AddWordRow(u"E", 1, 1);
  g.list.AddWordRow(u"F", 1, 1);
  EXPECT_EQ(f.list.FrequencyNums(), g.list.FrequencyNums());
  EXPECT_EQ(Words(f.list), Words(g.list));
}

}  // namespace
}  // namespace qs
