// Word-list rows as the list makes them: rows come from a pool whose freed
// memory the next rows take, rows of a derived class from the heap; and a
// sort on the word alone leaves rows that already stand in its order as they
// are while still sorting any that do not; the frequency order matches a
// plain sort on frequency and row; a row's record, written in one piece when
// short, is the field-by-field form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "results/StatsList.h"
#include "engine/StreamForms.h"
#include "results/Textoriumholder.h"
#include "tests/support/shared_block_environment.h"
#include "tests/wordlists/word_list_test_holder.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

// Rows are made, freed, sorted and saved, and each result is compared with a simpler way of
// getting it. The pool tests watch row addresses and contents while blocks change hands. The order
// tests use frequencies as row names, so one list of numbers shows where every row went, and they
// check that the separate frequency order keeps up with rows that move. The last test writes a
// record by hand and compares the bytes.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("rp"));

TEST(RowPool, FreedRowsAreReusedAndLiveRowsKeepTheirData) {
  std::vector<std::unique_ptr<TWordlistEntry>> rows;
  for (int32_t i = 0; i < 3000; ++i) {  // several slabs
    rows.push_back(std::make_unique<TWordlistEntry>(nullptr, nullptr));
    // The frequency is the row's index, so a row overwritten by another one can be recognised
    // later.
    rows.back()->data.freq = i;
    rows.back()->SetWord(u"w" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
  }
  std::set<const void*> freed;
  for (size_t i = 0; i < rows.size(); i += 3) {
    // The address is noted before the row is freed and is afterwards just compared, never
    // followed.
    freed.insert(rows[i].get());
    rows[i].reset();
  }
  std::vector<std::unique_ptr<TWordlistEntry>> again;
  for (size_t k = 0; k < freed.size(); ++k) {
    again.push_back(std::make_unique<TWordlistEntry>(nullptr, nullptr));
    again.back()->data.freq = -1;
    again.back()->SetWord(u"new");
    // Of 3000 rows every third is freed, 1000 in all, and exactly 1000 new ones are made. Each
    // must land on a freed address; one from fresh memory would mean that a freed block was passed
    // over.
    EXPECT_EQ(freed.count(again.back().get()), 1u);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // The freed rows are null here. The 2000 others must still hold their own index and word after
    // the new rows have written -1 and "new" into the blocks between them.
    if (!rows[i]) continue;
    ASSERT_EQ(rows[i]->data.freq, static_cast<int32_t>(i));
    ASSERT_EQ(rows[i]->MainWordOnly(), u"w" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
  }
  for (const auto& r : again) EXPECT_EQ(r->MainWordOnly(), u"new");
}

// A row class with more fields than the pool's blocks hold.
class TTaggedRow : public TWordlistEntry {
 public:
  using TWordlistEntry::TWordlistEntry;
  char extra[64] = {};
};

TEST(RowPool, LargerRowsComeFromTheHeapAndAreFreedThroughTheBase) {
  std::vector<std::unique_ptr<TQSBaseListObject>> rows;
  for (int i = 0; i < 100; ++i) {
    if (i % 2) {
      auto r = std::make_unique<TTaggedRow>(nullptr, nullptr);
      // Each large row is filled with its own index to the last byte, so a block that is too small
      // would let neighbouring rows damage each other's pattern.
      std::fill(std::begin(r->extra), std::end(r->extra), static_cast<char>(i));
      rows.push_back(std::move(r));
    } else {
      rows.push_back(std::make_unique<TWordlistEntry>(nullptr, nullptr));
    }
  }
  // The cast holds for odd indices alone, as the even ones are plain rows.
  for (int i = 1; i < 100; i += 2) EXPECT_EQ(static_cast<TTaggedRow&>(*rows[static_cast<size_t>(i)]).extra[63], i);
  rows.clear();  // freed through the base's virtual destructor
}

using test::MakeTextSettings;
using test::TestHolder;

// The frequency doubles as the row's name: the cases number their rows 1, 2, 3 in the order of
// adding.
struct Row {
  std::u16string prefix, word;
  int32_t freq;
};

TEST(RowsInWordOrder, ASortByWordChangesOnlyWhatIsOutOfOrder) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    bool ascending;
    int32_t first, last;
    std::vector<int32_t> expected;  // freqs in the order after the sort
  };
  // Rows with the same word and affixes keep their order in both directions: descending, "bee" 2
  // stays before "bee" 3. Affixes decide between equal words, so "<a>" goes before "<b>" and 1, 2,
  // 3 becomes 2, 1, 3. In the last case "cat" stays first, because row 0 is outside the sorted
  // range.
  const Case cases[] = {
      {"in order", {{u"", u"apple", 1}, {u"", u"Apple", 2}, {u"", u"bee", 3}}, true, 0, 2, {1, 2, 3}},
      {"equal words keep their order", {{u"", u"bee", 1}, {u"", u"bee", 2}, {u"", u"cat", 3}}, true, 0, 2, {1, 2, 3}},
      {"equal words, affixes out of order",
       {{u"<b>", u"bee", 1}, {u"<a>", u"bee", 2}, {u"", u"cat", 3}}, true, 0, 2, {2, 1, 3}},
      {"last pair out of order", {{u"", u"apple", 1}, {u"", u"cat", 2}, {u"", u"bee", 3}}, true, 0, 2, {1, 3, 2}},
      {"descending, in order", {{u"", u"cat", 1}, {u"", u"bee", 2}, {u"", u"bee", 3}}, false, 0, 2, {1, 2, 3}},
      {"descending, ascending rows", {{u"", u"apple", 1}, {u"", u"bee", 2}, {u"", u"cat", 3}}, false, 0, 2, {3, 2, 1}},
      {"range in order, rows outside not", {{u"", u"cat", 1}, {u"", u"apple", 2}, {u"", u"bee", 3}}, true, 1, 2,
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHolder holder;
    TQSWordList list(&holder, &MakeEntryOf<TWordlistEntry>, 0x12345678, lt_wordlist);
    holder.list = &list;
    for (const Row& r : c.rows) list.AddWordRow(r.word, r.freq, 1, r.prefix);
    // The frequency order is made before the rows are sorted by word, so the sort has to carry it
    // along as rows change places.
    list.DoAnyFreqSorting();
    list.EnsureAlphabeticalAscendingSort();
    // The direction is set after the call that makes the sort ascending; the other way round, the
    // descending cases would be lost.
    list.SetSortAscending(0, c.ascending);
    list.DoASort(1, c.first, c.last);
    std::vector<int32_t> freqs;
    for (int32_t r = 0; r < list.Count(); ++r) freqs.push_back(list.Get(r)->MainWordFrequency());
    EXPECT_EQ(freqs, c.expected);
    // The frequency order still names the same rows.
    ASSERT_TRUE(list.FrequencyOrderUsable());
    // Frequency 3 is the highest in every case, so the first index must lead to that row wherever
    // it now stands.
    EXPECT_EQ(list.Get(list.FrequencyNums().front())->MainWordFrequency(), 3);
  }
}

TEST(RowsInWordOrder, FrequencyOrderIsHighestFirstThenTheLaterRow) {
  TestHolder holder;
  TQSWordList list(&holder, &MakeEntryOf<TWordlistEntry>, 0x12345678, lt_wordlist);
  holder.list = &list;
  // The fixed seed gives the same rows on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  const int32_t pick[] = {0, 1, 2, 3, -1, -70000, 65535, 65536, 1 << 20, 0x7FFFFFFF, INT32_MIN};
  for (int32_t i = 0; i < 5000; ++i) {
    // Every third row takes a value at an edge, such as a negative one or either end of the 32-bit
    // range. The others lie between 0 and 49, which gives many ties for the row order to settle.
    const int32_t f = i % 3 == 0 ? pick[rng() % std::size(pick)] : static_cast<int32_t>(rng() % 50);
    list.AddWordRow(u"w" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)), f, 1);
  }
  // Joined rows lift totals beyond 32 bits.
  for (int32_t r = 1; r < 40; r += 2) {
    // Twenty rows of 2147483647 each are joined to row 0, lifting its total to about 42.9 billion.
    // Totals cut to 32 bits would put it in the wrong place.
    list.WordRow(r)->data.freq = 0x7FFFFFFF;
    ASSERT_TRUE(list.Join(0, r, false));
  }
  list.DoAnyFreqSorting();
  auto total = [&](int32_t r) {
    const TQSBaseListObject* e = list.Get(r);
    // The cast comes before the addition, so the sum is made in 64 bits.
    return static_cast<int64_t>(e->MainWordFrequency()) + e->TotalJoinedFrequency();
  };
  std::vector<int32_t> expected(static_cast<size_t>(list.Count()));
  std::iota(expected.begin(), expected.end(), 0);
  std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
    // Ties go to the higher index, so no two rows compare equal and the expected order is unique
    // even though std::sort is not stable.
    return total(a) != total(b) ? total(a) > total(b) : a > b;
  });
  EXPECT_GT(total(0), int64_t{0x7FFFFFFF});
  EXPECT_EQ(list.FrequencyNums(), expected);
}

TEST(RowPool, RowRecordsAreTheFieldByFieldForm) {
  struct Case {
    const char* name;
    bool unicode;
    std::u16string word;
    bool nil_prefix;
  };
  const Case cases[] = {
      {"short", true, u"apple", false},
      {"nil prefix", true, u"bee", true},
      {"8-bit", false, u"cat", false},
      {"longer than one piece", true, std::u16string(300, u'x'), false},
      {"8-bit, longer than one piece", false, std::u16string(300, u'y'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQSBaseHolder h;
    h.SetUnicode(c.unicode);
    TWordlistEntry e(nullptr, &h);
    e.data.n_texts = 3;
    e.data.freq = -9;
    e.data.dispersion = 0.25f;
    e.SetWord(c.word);
    // Without this call the prefix stays a null pointer, while the suffix below is set to an empty
    // word, so the record covers both forms.
    if (!c.nil_prefix) e.SetPrefix(u"<t>");
    e.SetSuffix(u"");
    TQSMemoryStream got;
    ASSERT_TRUE(e.SaveToStream(got));
    TQSMemoryStream want;
    ASSERT_TRUE(want.WriteInt32(3) && want.WriteInt32(-9) && want.WriteValue(0.25f));
    // The words are passed as untyped pointers because the holder's Unicode setting decides
    // whether they are 8-bit or UTF-16. Their order is word, prefix, suffix.
    for (const void* w : {e.data.word, e.data.prefix, e.data.suffix}) ASSERT_TRUE(h.WriteWord(want, w));
    EXPECT_EQ(got.Bytes(), want.Bytes());
    // and it reads back
    TWordlistEntry back(nullptr, &h);
    TQSMemoryStream in(got.Bytes());
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_EQ(back.MainWordOnly(), c.word);
    // A null prefix reads back as empty text, so this check cannot tell the two apart; the byte
    // comparison above does that.
    EXPECT_EQ(back.MainWordPrefix(), c.nil_prefix ? u"" : u"<t>");
    EXPECT_EQ(back.data.freq, -9);
  }
}

}  // namespace
}  // namespace qs
