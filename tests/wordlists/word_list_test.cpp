// The word list: the frequency view, the columns, sorting, the list and row
// streams with their versions and bad input, merging, importing, tagged and
// equal words, clusters and the settings summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/BaseListHeader.h"
#include "results/StatsList.h"
#include "engine/StreamForms.h"
#include "results/Textoriumholder.h"
#include "platform/locale.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "tests/wordlists/word_list_test_holder.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

// Drives TQSWordList through small lists held in memory. A test builds a Fixture, fills it with
// AddWordRow, applies a sort, join, merge or edit, and compares words, cell values or saved bytes.
// For the stream tests, Saved turns one list into bytes and ReadInto loads them into a second
// Fixture, while HandMadeList and OldRow lay out streams of chosen versions by hand. Settings
// reach the code through the holder of the Fixture and through a settings block shared by the
// tests of the process, so a test that changes the block has to put it back.
const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("wl"));

using test::MakeTextSettings;
using test::TestHolder;

// A list and its holder point at each other: the list gets the holder's address when it is built,
// and the constructor body then sets the holder's pointer back. Tests use both ends, the list for
// rows and the holder for settings, statistics and word format.
struct Fixture {
  explicit Fixture(TTextoriumList type = lt_wordlist)
      : list(&holder, &MakeEntryOf<TWordlistEntry>, 0x12345678, type) {
    holder.list = &list;
  }
  // Declared before the list on purpose. Members are built in the order of declaration and
  // destroyed in reverse, so the holder exists before the list takes its address and outlives it;
  // swapping the two lines would break that.
  TestHolder holder;
  TQSWordList list;
};

// Reads the rows in list order, whatever the frequency order says, and leaves affixes out. A row
// joined under another still appears here until Zap or a similar step takes it out of the main
// list.
std::vector<std::u16string> Words(const TQSWordList& l) {
  std::vector<std::u16string> out;
  for (int32_t r = 0; r < l.Count(); ++r) out.push_back(l.Get(r)->MainWordOnly());
  return out;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void function.
// After a failed save the caller therefore still gets the bytes written up to then.
std::vector<uint8_t> Saved(TQSWordList& l) {
  TQSMemoryStream s;
  EXPECT_TRUE(l.SaveToStream(s));
  return s.Bytes();
}

// Takes the bytes by value so that a test can read the same saved list several times; the copy is
// moved into the stream. The result is returned unchecked because some tests expect the read to
// fail.
bool ReadInto(TQSWordList& l, std::vector<uint8_t> bytes) {
  TQSMemoryStream s(std::move(bytes));
  return l.ReadFromStream(s);
}

// ---- frequency view -----------------------------------------------------------------------

TEST(WordListFrequencyView, EqualFrequenciesShowTheLaterRowFirst) {
  Fixture f;
  // AddWordRow takes the word, its frequency and its number of texts, then optionally a prefix, a
  // suffix and the dispersion, and returns the number of the new row.
  f.list.AddWordRow(u"A", 5, 1);
  f.list.AddWordRow(u"B", 5, 1);
  f.list.AddWordRow(u"C", 7, 1);
  f.list.DoAnyFreqSorting();
  // The order holds list rows, highest frequency first: C with 7 is row 2, then the tie at 5 gives
  // row 1 before row 0.
  EXPECT_EQ(f.list.FrequencyNums(), (std::vector<int32_t>{2, 1, 0}));

  // The row argument goes in as a position on screen and comes back as a list row. Position 1
  // happens to be row 1, so this check alone would not show a translation; position 0 below, which
  // becomes row 2, does.
  int32_t row = 1;
  EXPECT_EQ(f.list.WordlistData(true, row).freq, 5);
  EXPECT_EQ(row, 1);  // B
  row = 1;
  EXPECT_EQ(f.list.WordlistData(false, row).freq, 5);
  row = 0;
  f.list.WordlistData(true, row);
  EXPECT_EQ(row, 2);
  row = 7;  // beyond the order: untranslated, no row
  EXPECT_EQ(f.list.WordlistData(true, row).word, nullptr);
  EXPECT_EQ(row, 7);

  // GetAWordAsString takes no view argument and follows this field, so the same call gives C here
  // and A once the field is set back. Position 3 is past the last row and gives an empty string.
  f.list.current_grid_kind = kGridFrequencyView;
  EXPECT_EQ(f.list.GetAWordAsString(0, 1), u"C");
  EXPECT_EQ(f.list.GetAWordAsString(1, 1), u"B");
  EXPECT_EQ(f.list.GetAWordAsString(3, 1), u"");
  EXPECT_EQ(f.list.Cumulative_distinguisher(), 2);
  // The view passed in decides, not current_grid_kind: the list is in the frequency view here, yet
  // asking for the alphabetical view leaves row 0 as it is.
  EXPECT_EQ(f.list.ConvertedForFrequency(0, kGridAlphabeticalView), 0);
  int32_t display_row = 0;
  EXPECT_EQ(f.list.DrawgridDataRec(1, display_row, kGridFrequencyView).text, u"C");
  f.list.current_grid_kind = kGridAlphabeticalView;
  EXPECT_EQ(f.list.GetAWordAsString(0, 1), u"A");
}

TEST(WordListFrequencyView, JoinedFrequenciesCountAndTheOrderFollowsSortsAndRemovals) {
  Fixture f;
  f.list.AddWordRow(u"GO", 4, 1);
  f.list.AddWordRow(u"WENT", 3, 1);
  f.list.AddWordRow(u"ZOO", 6, 2);
  ASSERT_TRUE(f.list.Join(0, 1, false));  // GO 4 + WENT 3 = 7
  f.list.DoAnyFreqSorting();
  // GO ranks by its joined total of 7, ahead of ZOO with 6. WENT keeps a place of its own with 3,
  // because joining does not take it out of the main list.
  EXPECT_EQ(f.list.FrequencyNums(), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(f.list.CorrectFreq(0, true), 7);
  EXPECT_EQ(f.list.CorrectFreq(0, false), 4);

  // Sorting by texts (code 6, descending) moves ZOO first; the view still
  // shows GO first.
  f.list.Set1Sort(0, 6);
  f.list.SetSortAscending(0, false);
  f.list.DoASort(1, 0, f.list.Count() - 1);
  EXPECT_EQ(Words(f.list)[0], u"ZOO");
  EXPECT_TRUE(f.list.FrequencyOrderUsable());
  int32_t row = 0;
  // The sort moved GO away from row 0, so the numbers in the frequency order had to be rewritten
  // to follow the rows. Position 0 must still lead to GO.
  EXPECT_EQ(f.list.Get(f.list.ConvertedForFrequency(0, kGridFrequencyView))->MainWordOnly(), u"GO");
  // The row's record holds GO's own frequency of 4; the joined total of 7 served to rank it and is
  // not written into the row.
  EXPECT_EQ(f.list.WordlistData(true, row).freq, 4);

  // A row added later maps to itself; a removed row leaves the order.
  const int32_t added = f.list.AddWordRow(u"ANT", 1, 1);
  EXPECT_EQ(f.list.FrequencyNums().back(), added);
  // Row 0 is ZOO after the sort by texts. Taking it out moves the later rows up by one, so its
  // entry must go and the higher row numbers must drop by one, or position 0 would no longer lead
  // to GO.
  f.list.Remove(0);
  EXPECT_EQ(static_cast<int32_t>(f.list.FrequencyNums().size()), f.list.Count());
  EXPECT_TRUE(f.list.FrequencyOrderUsable());
  EXPECT_EQ(f.list.Get(f.list.ConvertedForFrequency(0, kGridFrequencyView))->MainWordOnly(), u"GO");
}

// A phrase frame's frequency already counts the clusters joined under it:
// the frequency view orders it by that frequency (as it shows it), not by
// that plus the clusters' again, while a lemma's head still counts its
// joined forms.
TEST(WordListFrequencyView, PhraseFramesRankByTheirOwnFrequency) {
  Fixture f;
  f.list.AddWordRow(u"A COVERED WORK", 22, 1);
  f.list.AddWordRow(u"OF * COVERED", 12, 1);
  f.list.AddWordRow(u"OF A COVERED", 7, 1);
  f.list.AddWordRow(u"OF THE COVERED", 5, 1);
  f.list.AddWordRow(u"GO", 20, 1);
  f.list.AddWordRow(u"WENT", 4, 1);
  // The two clusters have 7 and 5, which the frame's 12 already holds. Adding them again would
  // give 24 and lift the frame above A COVERED WORK with 22.
  ASSERT_TRUE(f.list.Join(1, 2, false));
  ASSERT_TRUE(f.list.Join(1, 3, false));
  ASSERT_TRUE(f.list.Join(4, 5, false));  // GO 20 + WENT 4 = 24
  f.list.DoAnyFreqSorting();
  std::vector<std::u16string> by_frequency;
  for (int32_t r : f.list.FrequencyNums()) by_frequency.push_back(f.list.Get(r)->MainWordOnly());
  EXPECT_EQ(by_frequency, (std::vector<std::u16string>{u"GO", u"A COVERED WORK", u"OF * COVERED", u"OF A COVERED",
                                                       u"OF THE COVERED", u"WENT"}));
  // The lemma column shows the same figure for the frame.
  EXPECT_FLOAT_EQ(f.list.NumericalData(7, 1).value, 12);
}

// ---- columns ------------------------------------------------------------------------------

TEST(WordListColumns, ValuesOfEachColumn) {
  Fixture f;
  f.holder.stats->Overall_stats.running_words_used.count = 200;
  f.list.AddWordRow(u"THE", 10, 3, u"", u"", 0.75f);
  // Column 0 numbers the rows from 1, so row 0 shows 1.
  EXPECT_FLOAT_EQ(f.list.NumericalData(0, 0).value, 1);
  EXPECT_FLOAT_EQ(f.list.NumericalData(2, 0).value, 10);
  // 10 of 200 running words is 5 percent. The value is already scaled to 100, and the number type
  // tells the grid to show it as a percentage.
  EXPECT_FLOAT_EQ(f.list.NumericalData(3, 0).value, 5.0f);
  EXPECT_EQ(f.list.NumericalData(3, 0).number_type, nd_percent);
  EXPECT_FLOAT_EQ(f.list.NumericalData(4, 0).value, 3);
  EXPECT_FLOAT_EQ(f.list.NumericalData(6, 0).value, 0.75f);
  EXPECT_FLOAT_EQ(f.list.NumericalData(7, 0).value, 10);
  // Column 8 holds text, the set, so it has no number. A row past the end gives the same kNoNumber
  // instead of failing.
  EXPECT_EQ(f.list.NumericalData(8, 0).value, kNoNumber);
  EXPECT_EQ(f.list.NumericalData(2, 5).value, kNoNumber);  // no such row

  // Without running words the share is the frequency itself.
  f.holder.stats->Overall_stats.running_words_used.count = 0;
  EXPECT_FLOAT_EQ(f.list.NumericalData(3, 0).value, 10);

  // One text in the statistics: the texts column shows at most 1 and the
  // texts share is of that one text.
  f.holder.stats->Add(std::make_unique<TStatsEntry>(f.holder.stats.get(), &f.holder));
  EXPECT_TRUE(f.list.BasedOnOneTextFile());
  EXPECT_FLOAT_EQ(f.list.NumericalData(4, 0).value, 1);
  EXPECT_FLOAT_EQ(f.list.NumericalData(5, 0).value, 100);

  // Dispersion is not applicable without dispersion data.
  f.list.StoredListInfo().SetHasDispersionData(false);
  EXPECT_EQ(f.list.NumericalData(6, 0).value, kNoNumber);
}

TEST(WordListColumns, IndexListHasNoDispersionAndLemmasAddJoinedFrequencies) {
  Fixture f(lt_wordlist_index);
  f.list.AddWordRow(u"GO", 4, 1, u"", u"", 0.5f);
  f.list.AddWordRow(u"GOES", 2, 1);
  f.list.AddWordRow(u"WENT", 3, 1);
  // The row was added with a dispersion of 0.5, so the missing number comes from the list type and
  // not from missing data.
  EXPECT_EQ(f.list.NumericalData(6, 0).value, kNoNumber);
  f.list.Join(0, 1, false);
  f.list.Join(0, 2, false);
  EXPECT_FLOAT_EQ(f.list.NumericalData(7, 0).value, 9);
  int32_t row = 0;
  // The head comes first with its own 4, not the total of 9, followed by the joined rows in the
  // order they were joined.
  EXPECT_EQ(f.list.DrawgridDataRec(7, row, kGridAlphabeticalView).text, u"GO[4] GOES[2] WENT[3]");
  EXPECT_EQ(f.list.LemmaListFromThisList(), (std::vector<std::u16string>{u"GO -> GOES,WENT"}));
  std::vector<TJoinedWordLine> lines;
  f.list.AddJoinedWordDataToStringlist(0, lines);
  // The head is not among these lines: there is one for GOES and one for WENT. The size is
  // asserted first because the next checks index into the vector.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, u"WENT");
  EXPECT_EQ(lines[1].freq, 3);
}

TEST(WordListColumns, LemmaTotalsInTheGrid) {
  Fixture f;
  f.holder.stats->Overall_stats.running_words_used.count = 100;
  f.list.AddWordRow(u"GO", 4, 2, u"", u"", 0.5f);
  f.list.AddWordRow(u"WENT", 6, 3);
  f.list.Join(0, 1, false);
  // With totals on, the frequency becomes 4 + 6 = 10, and the share is worked out from that sum:
  // 10 of 100 running words.
  f.list.show_lemma_totals = true;
  int32_t row = 0;
  EXPECT_FLOAT_EQ(f.list.DrawgridDataRec(2, row, kGridAlphabeticalView).numbers.value, 10);
  EXPECT_FLOAT_EQ(f.list.DrawgridDataRec(3, row, kGridAlphabeticalView).numbers.value, 10);
  // Numbers of texts can't simply be added, since one text may hold both GO and WENT. The cell
  // stays without a number until the list is marked as having its texts checked, and then shows
  // the 2 stored in the head.
  EXPECT_EQ(f.list.DrawgridDataRec(4, row, kGridAlphabeticalView).numbers.value, kNoNumber);
  EXPECT_EQ(f.list.DrawgridDataRec(6, row, kGridAlphabeticalView).numbers.value, kNoNumber);
  f.list.StoredListInfo().SetTextsChecked(true);
  EXPECT_FLOAT_EQ(f.list.DrawgridDataRec(4, row, kGridAlphabeticalView).numbers.value, 2);
  f.list.show_lemma_totals = false;
  EXPECT_FLOAT_EQ(f.list.DrawgridDataRec(2, row, kGridAlphabeticalView).numbers.value, 4);
  EXPECT_FLOAT_EQ(f.list.DrawgridDataRec(6, row, kGridAlphabeticalView).numbers.value, 0.5f);
}

TEST(WordListColumns, CellAccessorsByColumn) {
  Fixture f;
  const int32_t r = f.list.AddWordRow(u"CAT", 2, 1, u"<N>", u"");
  TWordlistEntry* e = f.list.WordRow(r);
  EXPECT_EQ(e->GetAWordAsString(r, 2), u"2");
  // The prefix belongs to column 1, the word; asking for it with another column gives an empty
  // string.
  EXPECT_EQ(e->GetAPrefixAsString(r, 1), u"<N>");
  EXPECT_EQ(e->GetAPrefixAsString(r, 2), u"");
  // The length includes the affixes: three characters of <N> and three of CAT.
  EXPECT_EQ(e->MainWordLength(), 6);
  // Cleared so that the check after the edits shows that changing a cell marks the list as
  // modified.
  f.list.SetModified(0);
  e->SetAWordAsString(r, 2, u"x12");  // not an integer: unchanged
  EXPECT_EQ(e->data.freq, 2);
  // Spaces around the number are accepted, while the letter in the input above made the whole edit
  // have no effect.
  e->SetAWordAsString(r, 2, u" 42 ");
  EXPECT_EQ(e->data.freq, 42);
  EXPECT_NE(f.list.GetModified(), 0);
  e->SetAWordAsString(r, 8, u"animals");
  EXPECT_EQ(f.list.GetAWordAsString(r, 8), u"animals");
  // Appends a zero-width space, which makes the word a different string although it looks the same
  // on screen.
  f.list.AddASpaceToWordNumber(r);
  EXPECT_EQ(e->MainWordOnly(), u"CAT\u200B");
}

// ---- sorting ------------------------------------------------------------------------------

TEST(WordListSort, CodesOrderTheRows) {
  Fixture f;
  f.list.AddWordRow(u"zebra", 1, 3);
  f.list.AddWordRow(u"Apple", 1, 1);
  f.list.AddWordRow(u"cab", 1, 2);
  f.list.AddWordRow(u"apple", 1, 4);
  for (int32_t r = 0; r < f.list.Count(); ++r) {
    TQSBaseListObject* e = f.list.Get(r);
    if (e->MainWordOnly() == u"zebra") e->SetAWordAsString(r, 8, u"a");
    if (e->MainWordOnly() == u"cab") e->SetAWordAsString(r, 8, u"b");
  }
  struct Case {
    int32_t code;
    bool ascending;
    std::vector<std::u16string> expected;
  };
  // Where a code leaves rows equal, the expected order is the alphabetical one they had before.
  // Sorted by length, cab with 3 letters comes first and the three words of 5 letters stay as
  // apple, Apple, zebra.
  const Case cases[] = {
      {0, true, {u"apple", u"Apple", u"cab", u"zebra"}},
      {0, false, {u"zebra", u"cab", u"Apple", u"apple"}},
      {2, true, {u"zebra", u"cab", u"apple", u"Apple"}},  // reversed: arbez, bac, elppa, elppA
      {3, true, {u"cab", u"apple", u"Apple", u"zebra"}},  // stable among equal lengths
      {1, true, {u"apple", u"cab", u"zebra", u"Apple"}},  // capital first letter last
      {8, true, {u"zebra", u"cab", u"apple", u"Apple"}},  // sets a and b, then no set
      {6, true, {u"Apple", u"cab", u"zebra", u"apple"}},
  };
  for (const Case& c : cases) {
    // Goes back to alphabetical order before each case. The sort keeps equal rows in their earlier
    // order, so without this step the result of one code would depend on the code tried before it.
    f.list.EnsureAlphabeticalAscendingSort();
    f.list.DoASort(1, 0, f.list.Count() - 1);
    f.list.Set1Sort(0, c.code);
    f.list.SetSortAscending(0, c.ascending);
    f.list.DoASort(1, 0, f.list.Count() - 1);
    EXPECT_EQ(Words(f.list), c.expected) << "code " << c.code;
  }
  f.list.Set1Sort(0, 99);  // unknown code: the level stays
  EXPECT_EQ(f.list.SortKey(0), 6);
}

// A sort by word orders the rows exactly as the holder's locale compares
// their words, through each path: the word alone ascending and descending,
// and the word as the second level under the number of texts. Words of
// UTF-16 and 8-bit holders, in English and Turkish: case, accents, dotted
// and dotless i, sharp s, ligatures, ignorable characters and spellings the
// collator calls equal.
TEST(WordListSort, WordOrderIsTheLocalesOrder) {
  struct Case {
    uint32_t lcid;
    bool unicode;
    uint16_t code_page;
    std::vector<std::u16string> words;
  };
  const Case cases[] = {
      {0x0409, true, 1252,
       {u"zebra", u"Apple", u"apple", u"\u00e9clair", u"eclair", u"Eclair", u"e\u0301clair",
        u"stra\u00dfe", u"strasse", u"Strasse", u"co-op", u"coop", u"\ufb01sh", u"fish",
        u"a\u200bpple", u"\u00c6sop", u"aesop", u"10", u"9", u"\U0001d49cx"}},
      {0x041F, true, 1254,
       {u"\u0131s\u0131k", u"isik", u"I\u015f\u0131k", u"\u0130stanbul", u"istanbul", u"Istanbul",
        u"\u00e7ay", u"cay", u"Cay", u"d\u00fc\u015f", u"dus", u"zeytin"}},
      {0x0409, false, 1252,
       {u"caf\u00e9", u"cafe", u"Caf\u00e9", u"CAFE", u"\u00df", u"ss", u"\u00c6", u"ae",
        u"na\u00efve", u"naive", u"Z\u00fcrich", u"Zurich", u"\u0153uvre", u"oeuvre"}},
      {0x041F, false, 1254,
       {u"\u0131s\u0131k", u"isik", u"I\u015f\u0131k", u"\u0130stanbul", u"istanbul", u"Istanbul",
        u"\u00e7ay", u"cay", u"d\u00fc\u015f", u"dus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lcid " << c.lcid << (c.unicode ? " UTF-16" : " 8-bit"));
    Fixture f;
    // Language, code page and word width are set before rows are added, because a row stores its
    // word in the holder's format at that moment.
    f.holder.SetLCID(c.lcid);
    f.holder.SetCodePage(c.code_page);
    f.holder.SetUnicode(c.unicode);
    // Gives the words 1 and 2 texts in turn, so the sort by texts has two groups, both of which
    // need the word as second level.
    auto texts_of = [](size_t i) { return 1 + static_cast<int32_t>(i % 2); };
    for (size_t i = 0; i < c.words.size(); ++i) f.list.AddWordRow(c.words[i], 1, texts_of(i));
    auto by_locale = [&](const std::u16string& a, const std::u16string& b) {
      return rt::CompareWithLocale(c.lcid, a, b) < 0;
    };
    std::vector<std::u16string> expected = c.words;
    std::sort(expected.begin(), expected.end(), by_locale);

    f.list.DoAlphabeticalAscendingSort();
    EXPECT_EQ(Words(f.list), expected);
    f.list.SetSortAscending(0, false);
    f.list.DoASort(1, 0, f.list.Count() - 1);
    // The exact reverse can be expected only if no two words of a case compare equal, since equal
    // rows would keep their order in both directions. A word added to the table must differ from
    // the others under CompareWithLocale.
    EXPECT_EQ(Words(f.list), std::vector<std::u16string>(expected.rbegin(), expected.rend()));

    f.list.EnsureAlphabeticalAscendingSort();
    f.list.Set1Sort(0, 6);  // number of texts, then the word
    f.list.Set1Sort(1, 0);
    f.list.DoASort(1, 0, f.list.Count() - 1);
    // Sorts positions in the word table rather than the words, because the number of texts is
    // derived from the position.
    std::vector<size_t> rows(c.words.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::sort(rows.begin(), rows.end(), [&](size_t x, size_t y) {
      return texts_of(x) != texts_of(y) ? texts_of(x) < texts_of(y) : by_locale(c.words[x], c.words[y]);
    });
    std::vector<std::u16string> by_texts;
    for (size_t r : rows) by_texts.push_back(c.words[r]);
    EXPECT_EQ(Words(f.list), by_texts);
  }
}

// A merge of lists that ignore case orders the merged rows by their words
// upper-cased: rows that differ only in case keep their order.
TEST(WordListSort, CaseInsensitiveMergeSortsWordsUpperCased) {
  Fixture a, b;
  // Set on the holder of the list that receives the rows. Ab and ab then compare as the same
  // upper-cased word, so they stay as added; the plain sort further down puts ab first again.
  a.holder.ws.reserved20 = 0;  // not case sensitive
  a.list.AddWordRow(u"Ab", 1, 1);
  a.list.AddWordRow(u"ab", 1, 1);
  b.list.AddWordRow(u"ZZ", 1, 1);
  ASSERT_TRUE(a.list.MergeWith(b.list));
  EXPECT_EQ(Words(a.list), (std::vector<std::u16string>{u"Ab", u"ab", u"ZZ"}));
  a.list.DoAlphabeticalAscendingSort();  // with case again
  EXPECT_EQ(Words(a.list), (std::vector<std::u16string>{u"ab", u"Ab", u"ZZ"}));
}

TEST(WordListSort, HeaderColumnsChooseCodes) {
  Fixture f;
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(0, 1), 0);
  f.list.word_sort_style = 1;
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(0, 1), 2);
  f.list.word_sort_style = 2;
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(0, 1), 3);
  f.list.StoredListInfo().SetBasedOnClusters(true);
  // The style is still 2, which gave code 3 a moment ago; a list based on clusters turns the same
  // choice into code 12.
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(0, 1), 12);
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(0, 4), 6);
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(0, 6), 7);
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(0, 7), 9);
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(0, 8), 8);
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(1, 8), 8);
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(2, 7), 9);
  // With 0 as first argument column 4 gave code 6; with 1 it falls back to 0, the plain word
  // order. Columns 7 and 8 keep their codes 9 and 8 in the calls above.
  EXPECT_EQ(f.list.HeaderColumnToSortNeeded(1, 4), 0);
}

TEST(WordListFind, FindsByWordAndAffixesInAnyOrder) {
  Fixture f;
  f.list.AddWordRow(u"dog", 1, 1);
  f.list.AddWordRow(u"cat", 1, 1, u"<N>", u"");
  f.list.AddWordRow(u"cat", 1, 1, u"<V>", u"");
  f.list.DoAlphabeticalAscendingSort();
  EXPECT_EQ(f.list.Find_Word(u"dog"), 2);
  // A search without affixes matches on the word alone and gives the first of the two cat rows;
  // naming the prefix <V> picks the second.
  EXPECT_EQ(f.list.Find_Word(u"cat"), 0);
  EXPECT_EQ(f.list.Find_Word(u"cat", u"<V>", u""), 1);
  EXPECT_EQ(f.list.Find_Word(u"cow"), -1);
  // Changes the sort level without sorting, so the rows stay where they are and dog is still row
  // 2. The search may not rely on word order once the level says otherwise.
  f.list.Set1Sort(0, 6);
  f.list.SetSortAscending(0, false);
  EXPECT_EQ(f.list.Find_Word(u"dog"), 2);  // not sorted by word: still found
}

// ---- stream -------------------------------------------------------------------------------

TEST(WordListStream, RowBytes) {
  Fixture f;
  const int32_t r = f.list.AddWordRow(u"ab", 7, 2, u"<", u"");
  f.list.WordRow(r)->data.dispersion = 0.5f;
  TQSMemoryStream s;
  ASSERT_TRUE(f.list.Get(r)->SaveToStream(s));
  // Numbers are little-endian, and the number of texts comes before the frequency, the reverse of
  // AddWordRow's arguments. A string is a 32-bit count of characters, not bytes, followed by
  // UTF-16 units. The bytes for private data and joined rows, which OldRow adds, are not part of
  // what the row itself writes.
  const std::vector<uint8_t> expected = {
      0x02, 0x00, 0x00, 0x00,                          // n_texts
      0x07, 0x00, 0x00, 0x00,                          // freq
      0x00, 0x00, 0x00, 0x3F,                          // dispersion 0.5
      0x02, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00,  // "ab"
      0x01, 0x00, 0x00, 0x00, 0x3C, 0x00,              // "<"
      0x00, 0x00, 0x00, 0x00,                          // ""
  };
  EXPECT_EQ(s.Bytes(), expected);
}

TEST(WordListStream, EmptyListWritesReservedByteAndZeroCount) {
  Fixture f;
  const std::vector<uint8_t> bytes = Saved(f.list);
  ASSERT_GE(bytes.size(), 9u);
  // With a count of zero there are no order entries, so the prefix starts directly at offset 5,
  // after the reserved byte and the four bytes of the count.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9),
            (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x51, 0x53, 0x4C, 0x45}));
  Fixture g;
  ASSERT_TRUE(ReadInto(g.list, bytes));
  EXPECT_EQ(g.list.Count(), 0);
}

TEST(WordListStream, RoundTripKeepsRowsJoinsCategoriesAndTheFrequencyOrder) {
  Fixture f;
  f.list.AddWordRow(u"CAT", 3, 2, u"<N>", u"", 0.25f);
  f.list.AddWordRow(u"DOG", 9, 4);
  f.list.AddWordRow(u"DOGS", 2, 1);
  f.list.AddWordRow(u"EMU", 9, 1);
  f.list.Join(1, 2, false);
  // Takes the joined DOGS out of the main list while it stays under DOG. The saved list thus has
  // three rows, and DOGS travels inside its head's record.
  f.list.Zap(0);
  f.list.SetACategoryString(0, 8, u"pets");
  f.list.DoAnyFreqSorting();  // DOG (9+2), EMU 9, CAT 3
  const std::vector<int32_t> order = f.list.FrequencyNums();

  Fixture g;
  ASSERT_TRUE(ReadInto(g.list, Saved(f.list)));
  EXPECT_EQ(Words(g.list), (std::vector<std::u16string>{u"CAT", u"DOG", u"EMU"}));
  EXPECT_EQ(g.list.FrequencyNums(), order);
  EXPECT_TRUE(g.list.FrequencyOrderUsable());
  EXPECT_EQ(g.list.WordRow(0)->MainWordPrefix(), u"<N>");
  EXPECT_FLOAT_EQ(g.list.WordRow(0)->data.dispersion, 0.25f);
  EXPECT_EQ(g.list.GetACategoryString(0, 8), u"pets");
  // The sum 9 + 2 shows that the joined row came back from the stream along with its head.
  EXPECT_EQ(g.list.CorrectFreq(1, true), 11);
  EXPECT_TRUE(g.list.StoredListInfo().HasAffixes());
  EXPECT_TRUE(g.list.StoredListInfo().HasDispersionData());
  EXPECT_EQ(g.holder.ftextsettings.tag_treatment, 1);  // a list with affixes
  EXPECT_EQ(g.list.GetVersionNumber(), kWordListStreamVersion);
  EXPECT_EQ(g.list.GetModified(), 0);
}

TEST(WordListStream, CountAndOrderCoverOnlyTheRowsWritten) {
  Fixture f;
  f.list.AddWordRow(u"A", 1, 1);
  f.list.AddWordRow(u"B", 9, 1);
  f.list.AddWordRow(u"C", 5, 1);
  f.list.DoAnyFreqSorting();  // B, C, A
  // Leaves out B, the first in frequency order. C is row 2 in memory but the second row written,
  // so the saved order must call it 1; writing 2 would point past the end of the list that is read
  // back.
  f.list.SetNotForSaving(1, true);
  const std::vector<uint8_t> bytes = Saved(f.list);
  // Two rows written: C (written second) then A (written first).
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 13),
            (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  Fixture g;
  ASSERT_TRUE(ReadInto(g.list, bytes));
  EXPECT_EQ(Words(g.list), (std::vector<std::u16string>{u"A", u"C"}));
  EXPECT_EQ(g.list.FrequencyNums(), (std::vector<int32_t>{1, 0}));
}

// A list stream written by hand: reserved byte, count and order, prefix,
// header block of the version, the Unicode byte and rows.
std::vector<uint8_t> HandMadeList(int32_t version, int32_t rows, const std::vector<int32_t>& order,
                                  const std::function<void(TQSStream&)>& write_rows, uint32_t flags = 0) {
  TQSMemoryStream s;
  s.WriteByte(0);
  // The count comes from the order and not from the number of rows, so a test can write an order
  // whose length does not match the list.
  s.WriteInt32(static_cast<int32_t>(order.size()));
  for (int32_t o : order) s.WriteInt32(o);
  TEnginePrefix p;
  p.grid_kind = kGridAlphabeticalView;
  p.stored_entry_count = rows;
  p.flags = flags;
  WriteEnginePrefix(s, p);
  TQSListHeaderBlock h;
  // The version in this block tells the reader which fields a row has. It must agree with the
  // version given to OldRow, or the reader takes one field for another.
  h.SetVersion(version);
  h.Write(s);
  s.WriteByte(1);
  s.WriteByte(0);
  write_rows(s);
  return s.Bytes();
}

// Writes a row as a list of that version holds it: dispersion from version 22 on, prefix and
// suffix from version 11 on. The two closing bytes belong to the row in the list stream and are
// needed in either case.
void OldRow(TQSStream& s, int32_t version, int32_t n_texts, int32_t freq, const char16_t* word,
            const char16_t* prefix = u"", const char16_t* suffix = u"") {
  s.WriteInt32(n_texts);
  s.WriteInt32(freq);
  if (version > 21) s.WriteValue(0.5f);
  WriteUnknownLengthWordW(s, word);
  if (version > 10) {
    WriteUnknownLengthWordW(s, prefix);
    WriteUnknownLengthWordW(s, suffix);
  }
  s.WriteByte(0);  // no private data
  s.WriteByte(0);  // no joined rows
}

TEST(WordListStream, OlderVersionsReadWhatTheyHold) {
  {
    Fixture g;
    ASSERT_TRUE(ReadInto(g.list, HandMadeList(10, 2, {1, 0}, [](TQSStream& s) {
      OldRow(s, 10, 1, 2, u"ANT");
      OldRow(s, 10, 3, 4, u"BEE");
    })));
    EXPECT_EQ(Words(g.list), (std::vector<std::u16string>{u"ANT", u"BEE"}));
    EXPECT_EQ(g.list.WordRow(1)->data.freq, 4);
    EXPECT_EQ(g.list.WordRow(1)->data.n_texts, 3);
    // A version 10 row has no dispersion and no affixes. They read as zero and empty, and the list
    // reports that some fields are missing.
    EXPECT_EQ(g.list.WordRow(1)->data.dispersion, 0);
    EXPECT_EQ(g.list.WordRow(1)->MainWordPrefix(), u"");
    EXPECT_TRUE(g.list.StoredListInfo().SomeDataFieldsMissing());
    EXPECT_TRUE(g.list.StoredListInfo().HasWords());
    EXPECT_FALSE(g.list.StoredListInfo().HasAffixes());
    // The stream carries no such limits of its own here; 2 and 4 are the frequencies of the two
    // rows.
    EXPECT_EQ(g.list.lowest_freq, 2);
    EXPECT_EQ(g.list.highest_freq, 4);
  }
  {
    Fixture g;
    ASSERT_TRUE(ReadInto(g.list, HandMadeList(21, 2, {0, 1}, [](TQSStream& s) {
      OldRow(s, 21, 1, 5, u"red fox", u"<J>", u"");
      OldRow(s, 21, 1, 4, u"sky");
    })));
    EXPECT_EQ(g.list.WordRow(0)->MainWordPrefix(), u"<J>");
    EXPECT_EQ(g.list.WordRow(0)->data.dispersion, 0);
    EXPECT_TRUE(g.list.StoredListInfo().SomeDataFieldsMissing());
    // The prefix was written with flags 0, so these answers come from the rows: red fox has two
    // words and <J> is a prefix.
    EXPECT_TRUE(g.list.StoredListInfo().BasedOnClusters());
    EXPECT_TRUE(g.list.StoredListInfo().HasAffixes());
    EXPECT_EQ(g.holder.ftextsettings.tag_treatment, 1);
  }
}

TEST(WordListStream, UntrustedFrequencyOrdersAreRebuilt) {
  // Stored as b then a, so a correct order for the stream would be 1, 0. After an order is refused
  // the rows come out sorted by word, and the rebuilt order 0, 1 then means a with 8 before b with
  // 2.
  auto rows = [](TQSStream& s) {
    OldRow(s, 24, 1, 2, u"b");
    OldRow(s, 24, 1, 8, u"a");
  };
  const std::vector<std::vector<int32_t>> orders = {
      {0, 1, 2},  // another length
      {1, 1},     // a row twice
      {0, 7},     // a row that does not exist
      {0, 1},     // ascending: not a frequency order
  };
  for (const auto& order : orders) {
    Fixture g;
    ASSERT_TRUE(ReadInto(g.list, HandMadeList(24, 2, order, rows)));
    EXPECT_EQ(Words(g.list), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(g.list.FrequencyNums(), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(g.list.FrequencyOrderUsable());
  }
}

TEST(WordListStream, BadInputGivesFalseAndAnEmptyList) {
  Fixture f;
  f.list.AddWordRow(u"CAT", 3, 1);
  f.list.AddWordRow(u"DOG", 2, 1);
  const std::vector<uint8_t> good = Saved(f.list);

  std::vector<std::vector<uint8_t>> bad;
  {
    // Bytes 1 to 4 are the count of the frequency order. These values make it 268,435,455, over a
    // gigabyte of entries at four bytes each, which the short stream can't hold.
    std::vector<uint8_t> b = good;  // count far beyond the bytes
    b[1] = 0xFF;
    b[2] = 0xFF;
    b[3] = 0xFF;
    b[4] = 0x0F;
    bad.push_back(b);
  }
  {
    // Byte 4 is the highest byte of the little-endian count, so 0x80 sets its sign bit.
    std::vector<uint8_t> b = good;  // negative count
    b[4] = 0x80;
    bad.push_back(b);
  }
  bad.push_back(std::vector<uint8_t>(good.begin(), good.end() - 3));  // truncated row
  bad.push_back(HandMadeList(24, 1, {0}, [](TQSStream& s) {
    s.WriteInt32(1);
    s.WriteInt32(1);
    s.WriteValue(0.0f);
    s.WriteInt32(-5);  // negative string length
  }));
  for (size_t i = 0; i < bad.size(); ++i) {
    Fixture g;
    // The target starts with a row, so the count of zero shows that a failed read clears the list
    // and leaves neither old rows nor some of the new ones.
    g.list.AddWordRow(u"OLD", 1, 1);
    EXPECT_FALSE(ReadInto(g.list, bad[i])) << i;
    EXPECT_EQ(g.list.Count(), 0) << i;
  }
}

TEST(WordListStream, ClusterSettingsLeaveRowsOut) {
  settings::TWordlist_index_settings_rec saved{};
  // Keeps the settings as they were, to be written back at the end: they live in the shared block,
  // and later tests that read lists would lose rows otherwise.
  GetWordlistIndexSettings(&saved);
  settings::TWordlist_index_settings_rec s = saved;
  s.cluster_settings.leave_phrase_frames_out = 1;
  SetWordlistIndexSettings(&s);

  Fixture f;
  f.list.AddWordRow(u"AT THE", 5, 1);
  // The star stands as a word of its own, which makes this a phrase frame. In END* it is part of a
  // single word, so neither setting touches that row.
  f.list.AddWordRow(u"AT * END", 4, 1);
  f.list.AddWordRow(u"END*", 3, 1);  // not a cluster
  Fixture g;
  ASSERT_TRUE(ReadInto(g.list, Saved(f.list)));
  EXPECT_EQ(Words(g.list), (std::vector<std::u16string>{u"AT THE", u"END*"}));

  s.cluster_settings.leave_phrase_frames_out = 0;
  // Now the plain cluster AT THE goes and the frame stays: the two settings work separately, and a
  // frame does not count as a cluster here.
  s.cluster_settings.leave_clusters_out = 1;
  SetWordlistIndexSettings(&s);
  Fixture h;
  ASSERT_TRUE(ReadInto(h.list, Saved(f.list)));
  EXPECT_EQ(Words(h.list), (std::vector<std::u16string>{u"AT * END", u"END*"}));
  SetWordlistIndexSettings(&saved);
}

TEST(WordListStream, EightBitWordsStreamAsBytesAndConvert) {
  Fixture f;
  f.holder.SetUnicode(false);
  f.list.AddWordRow(u"caf\u00E9", 2, 1);
  const std::vector<uint8_t> bytes = Saved(f.list);
  // The length is 4 characters and each takes one byte; 0xE9 is the accented e in code page 1252.
  const std::vector<uint8_t> row = {0x04, 0x00, 0x00, 0x00, 'c', 'a', 'f', 0xE9};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), row.begin(), row.end()), bytes.end());

  Fixture g;
  ASSERT_TRUE(ReadInto(g.list, bytes));
  // Reading sets the holder to the format of the stream, although a new Fixture starts out with
  // UTF-16 words.
  EXPECT_FALSE(g.holder.Unicode());
  EXPECT_FALSE(g.list.text_format_unicode);
  EXPECT_EQ(g.list.WordRow(0)->MainWordOnly(), u"caf\u00E9");
  // Rewrites the stored words from code page 1252 to UTF-16 but leaves the holder's format to the
  // caller, hence the next line. The raw pointer may be read as char16_t only after this
  // conversion.
  g.list.ConvertEntriesToUnicode(1252);
  g.holder.SetUnicode(true);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(g.list.WordRow(0)->data.word)), u"caf\u00E9");
}

// ---- whole-list changes -------------------------------------------------------------------

TEST(WordListMerge, EqualWordsAddFrequencyAndTexts) {
  Fixture a;
  // On the heap so that it can be destroyed before the checks. A merged row that still pointed to
  // the old holder or its list would then be left with a dangling pointer.
  auto b = std::make_unique<Fixture>();
  a.list.AddWordRow(u"CAT", 2, 1);
  a.list.AddWordRow(u"DOG", 1, 1);
  b->list.AddWordRow(u"CAT", 3, 2);
  b->list.AddWordRow(u"EEL", 1, 1);
  b->list.AddWordRow(u"EELS", 4, 1);
  b->list.Join(1, 2, false);
  ASSERT_TRUE(a.list.MergeWith(b->list));
  EXPECT_EQ(b->list.Count(), 0);
  b.reset();  // the other list's holder is gone; the merged rows are this list's
  EXPECT_EQ(Words(a.list), (std::vector<std::u16string>{u"CAT", u"DOG", u"EEL", u"EELS"}));
  // 2 + 3 occurrences and 1 + 2 texts. The numbers of texts are simply added.
  EXPECT_EQ(a.list.WordRow(0)->data.freq, 5);
  EXPECT_EQ(a.list.WordRow(0)->data.n_texts, 3);
  EXPECT_EQ(a.list.Get(3)->Holder(), &a.holder);
  EXPECT_FALSE(a.list.GetDeleted(3));  // a joined row became a row of its own
  EXPECT_FALSE(a.list.MergeWith(a.list));  // refused by the pre-merge checks
}

TEST(WordListMerge, CaseInsensitiveListsMergeWordsOfEitherCase) {
  Fixture a, b;
  a.holder.ws.reserved20 = 0;  // not case sensitive
  a.list.AddWordRow(u"CAT", 2, 1);
  b.list.AddWordRow(u"cat", 3, 1);
  b.list.AddWordRow(u"GNU", 1, 1);
  b.list.AddWordRow(u"GNUS", 6, 1);
  b.list.Join(1, 2, false);
  ASSERT_TRUE(a.list.MergeWith(b.list));
  // The receiving list's spelling is kept: cat is added to CAT, whose frequency becomes 2 + 3 = 5.
  // GNUS, joined under GNU in the other list, becomes a row here.
  EXPECT_EQ(Words(a.list), (std::vector<std::u16string>{u"CAT", u"GNU", u"GNUS"}));
  EXPECT_EQ(a.list.WordRow(0)->data.freq, 5);

  Fixture c, d;
  c.holder.ws.reserved20 = 1;  // case sensitive: two rows
  c.list.AddWordRow(u"CAT", 2, 1);
  d.list.AddWordRow(u"cat", 3, 1);
  ASSERT_TRUE(c.list.MergeWith(d.list));
  EXPECT_EQ(c.list.Count(), 2);
}

TEST(WordListMerge, JoinedRowsJoinTheFoundRow) {
  Fixture a, b;
  a.list.AddWordRow(u"GO", 5, 1);
  a.list.AddWordRow(u"WENT", 1, 1);
  a.list.Join(0, 1, false);
  a.list.Zap(0);
  b.list.AddWordRow(u"GO", 2, 1);
  b.list.AddWordRow(u"GOES", 3, 1);
  b.list.AddWordRow(u"WENT", 4, 1);
  b.list.Join(0, 1, false);
  b.list.Join(0, 2, false);
  ASSERT_TRUE(a.list.MergeWith(b.list));
  // Because GO is found in the receiving list, the forms joined to the other GO go under it
  // instead of becoming rows. WENT is already there and grows to 1 + 4 = 5, GOES is added after
  // it, and GO's own frequency becomes 5 + 2 = 7.
  ASSERT_EQ(a.list.Count(), 1);
  EXPECT_EQ(a.list.WordRow(0)->data.freq, 7);
  std::vector<TJoinedWordLine> lines;
  a.list.AddJoinedWordDataToStringlist(0, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, u"WENT");
  EXPECT_EQ(lines[0].freq, 5);
  EXPECT_EQ(lines[1].text, u"GOES");
}

TEST(WordListEdit, TaggedWordsAreMarkedEitherWay) {
  Fixture f;
  f.list.AddWordRow(u"cat", 1, 1, u"<N>", u"");
  f.list.AddWordRow(u"dog", 1, 1);
  f.list.DeleteAllTaggedWords(true);
  EXPECT_TRUE(f.list.GetDeleted(0));
  EXPECT_FALSE(f.list.GetDeleted(1));
  // The second call does not add to the first: it sets the mark on the untagged row and takes it
  // off the tagged one. Both rows stay in the list.
  f.list.DeleteAllTaggedWords(false);
  EXPECT_FALSE(f.list.GetDeleted(0));
  EXPECT_TRUE(f.list.GetDeleted(1));
}

TEST(WordListEdit, EqualNeighboursMerge) {
  Fixture f;
  f.list.AddWordRow(u"X", 5, 1);
  f.list.AddWordRow(u"X", 2, 1);
  f.list.AddWordRow(u"Y", 1, 1);
  const T2StringsAnd2IntegersList pairs = f.list.CheckForEqualStrings();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first_row, 1);  // the lower frequency first
  EXPECT_EQ(pairs[0].second_row, 0);
  EXPECT_EQ(pairs[0].first_word, u"X");
  f.list.SetModified(0);
  // The first row of the pair is added to the second, 2 + 5 = 7, and then marked as deleted. It is
  // not removed, so row numbers in other pairs stay valid.
  f.list.MergeEqualWords(pairs[0]);
  EXPECT_EQ(f.list.WordRow(0)->data.freq, 7);
  EXPECT_TRUE(f.list.GetDeleted(1));
  EXPECT_NE(f.list.GetModified(), 0);
}

TEST(WordListEdit, CheckLemmasFoldsJoinedFrequencies) {
  Fixture f;
  f.list.AddWordRow(u"BE", 5, 1);
  f.list.AddWordRow(u"IS", 3, 1);
  f.list.AddWordRow(u"WAS", 2, 1);
  f.list.Join(0, 1, false);
  f.list.Join(0, 2, false);
  f.list.CheckLemmas(true);  // no lemma list loaded: only the folding
  ASSERT_EQ(f.list.Count(), 1);
  // The head's own frequency becomes 5 + 3 + 2 = 10. The two forms leave the main list but stay
  // joined under BE, and the frequency order has to shrink with the list.
  EXPECT_EQ(f.list.WordRow(0)->data.freq, 10);
  EXPECT_EQ(f.list.WordRow(0)->JoinedEntries().size(), 2u);
  EXPECT_EQ(static_cast<int32_t>(f.list.FrequencyNums().size()), f.list.Count());
}

TEST(WordListEdit, ClustersJoinEitherWay) {
  for (bool small_to_large : {true, false}) {
    Fixture f;
    f.list.AddWordRow(u"THE CAT", 4, 1);
    f.list.AddWordRow(u"THE CAT SAT", 2, 1);
    f.list.AddWordRow(u"A DOG", 1, 1);
    f.list.JoinClusters(small_to_large);
    // THE CAT is contained in THE CAT SAT. Going from small to large, the longer cluster in row 1
    // becomes the head; otherwise row 0 does. 1 - head is the other row of the pair.
    const int32_t head = small_to_large ? 1 : 0;
    EXPECT_TRUE(f.list.GetHasJoined(head)) << small_to_large;
    EXPECT_TRUE(f.list.GetJoinedElsewhere(1 - head)) << small_to_large;
    EXPECT_FALSE(f.list.GetHasJoined(2));
  }
}

TEST(WordListEdit, ImportCutsAndSkipsByLength) {
  Fixture f;
  f.holder.ws.option22 = 2;  // shortest word
  f.holder.ws.option23 = 5;  // longest word kept whole
  // The word a is shorter than 2 and is skipped with its 9 occurrences, which leaves 3 + 2 + 5 =
  // 10. elephant exceeds 5 characters and is cut to four letters and a plus sign. The rows come
  // out sorted, not in the order given.
  const uint32_t total =
      f.list.ImportDataFromStringList({{u"a", 9}, {u"bb", 3}, {u"elephant", 2}, {u"cc", 5}}, 0);
  EXPECT_EQ(total, 10u);
  EXPECT_EQ(Words(f.list), (std::vector<std::u16string>{u"bb", u"cc", u"elep+"}));
  const TOne_text_stats_rec& o = f.holder.stats->Overall_stats;
  EXPECT_EQ(o.running_words_used.count, 3);
  EXPECT_EQ(o.types, 3);
  // Counts occurrences by length: 3 of bb and 5 of cc make 8. elephant is counted under its full
  // length of 8, not the 5 characters it was cut to.
  EXPECT_EQ(o.word_lengths[2], 8);
  EXPECT_EQ(o.word_lengths[8], 2);
  EXPECT_FLOAT_EQ(o.running_words_used.mean, 12.0f / 10);
  ASSERT_EQ(f.holder.fNotes.size(), 2u);
  // A total given by the caller is returned as it is; zero, as in the first call, means the sum of
  // the imported frequencies.
  EXPECT_EQ(f.list.ImportDataFromStringList({{u"dd", 1}}, 50), 50u);
}

TEST(WordListEdit, SettingsSummary) {
  Fixture f;
  f.holder.ws.option21 = 2;
  f.holder.ws.value16 = 1000;
  f.holder.ws.reserved20 = 1;
  const std::vector<std::u16string> lines = f.list.DetailsOfCurrentSettings();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], u"minimum frequency: 2");
  EXPECT_EQ(lines[2], u"maximum frequency: 1000");
  EXPECT_EQ(lines[4], u"maximum texts: 1000");
  EXPECT_EQ(lines[7], u"case sensitive: True");
}

TEST(WordListEdit, LemmasToAndFromAnIndex) {
  Fixture f;
  f.list.AddWordRow(u"GO", 4, 1, u"", u"", -0.5f);
  f.list.AddWordRow(u"WENT", -3, 1);
  f.list.AddWordRow(u"ZOO", 1, 1);
  f.list.Join(0, 1, false);
  std::vector<std::u16string> calls;
  // The first callback receives a head and returns its number in the index; the second receives a
  // joined form with that number, here 7. The head is passed with 1 instead of its 4, the form
  // with its frequency without the sign, so -3 arrives as 3. ZOO has no joined rows and causes no
  // call.
  f.list.CopyLemmasToIndex(
      [&](bool unicode, const void* word, int64_t freq) {
        calls.push_back(TQSBaseHolder::DataPointerToString(word, 1252, unicode) + u":" +
                        std::u16string(1, static_cast<char16_t>(u'0' + freq)));
        return 7;
      },
      [&](bool unicode, const void* word, int32_t freq, int32_t head) {
        calls.push_back(TQSBaseHolder::DataPointerToString(word, 1252, unicode) + u":" +
                        std::u16string(1, static_cast<char16_t>(u'0' + freq)) + u"@" +
                        std::u16string(1, static_cast<char16_t>(u'0' + head)));
      });
  EXPECT_EQ(calls, (std::vector<std::u16string>{u"GO:1", u"WENT:3@7"}));

  f.list.StoredListInfo().SetHasDispersionData(false);
  f.list.CheckLemmasForConsistencyWith([](const std::u16string& word) {
    return word == u"GO" ? std::vector<int32_t>{1, 2, 2} : std::vector<int32_t>{2, 5};
  });
  // GO is in texts 1, 2 and 2 and WENT in 2 and 5; a text counts once however often it is named.
  // ZOO would get 2 from the same callback but keeps its 1.
  EXPECT_EQ(f.list.WordRow(0)->data.n_texts, 3);  // texts 1, 2 and 5
  // The stored -0.5 loses its sign, and the list is marked as having dispersion data again.
  EXPECT_FLOAT_EQ(f.list.WordRow(0)->data.dispersion, 0.5f);
  EXPECT_EQ(f.list.WordRow(2)->data.n_texts, 1);  // no joined rows: unchanged
  EXPECT_TRUE(f.list.StoredListInfo().HasDispersionData());
}

TEST(WordListEdit, RowsFromAnIndexAndTokens) {
  Fixture f(lt_wordlist_index);
  const std::u16string words[] = {u"ANT", u"BEE"};
  // The caller hands over a function that walks the index and calls visit once for a word, so the
  // list needs no knowledge of how the index is stored.
  ASSERT_TRUE(f.list.LoadedIndexData(
      [&](const TIndexTypeVisitor& visit) {
        visit(words[0].c_str(), 3, 1);
        visit(words[1].c_str(), 8, 2);
      },
      settings::TWordClusterSettingsRec{}, 1252));
  EXPECT_EQ(Words(f.list), (std::vector<std::u16string>{u"ANT", u"BEE"}));
  EXPECT_EQ(f.list.lowest_freq, 3);
  EXPECT_EQ(f.list.highest_freq, 8);
  // 3 + 8 occurrences. The value is computed from the rows, and RecomputeTokens then stores it in
  // the holder's overall statistics.
  EXPECT_EQ(f.list.ComputedCurrentTokens(), 11);
  f.list.RecomputeTokens();
  EXPECT_EQ(f.holder.stats->Overall_stats.sum_of_running_words_used, 11);
}

}  // namespace
}  // namespace qs
