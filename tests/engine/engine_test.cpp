// The list and holder engine: rows with holes, marks, joins and Zap, undo,
// three-level stable sorts through SetBase, finding words, the holder's word
// routines, the stream prefix and header block, grid cells and totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/BaseDataClass.h"
#include "engine/StreamForms.h"

namespace {

using namespace qs;

// A row of a small test list: a word in the holder's encoding and a frequency.
class WordEntry : public TQSBaseListObject {
 public:
  WordEntry(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}
  // The entry owns its word, so the word is released here and wherever it is replaced.
  ~WordEntry() override { DisposeWord(word_); }
  void Set(const std::u16string& w, int32_t f) {
    DisposeWord(word_);
    word_ = Holder()->NewWordFromString(w);
    freq = f;
  }
  const void* MainWordAsPointer() const override { return word_; }
  int32_t MainWordFrequency() const override { return freq; }
  // Column 1 is the word. Writing it keeps the frequency, and other columns are ignored.
  void SetAWordAsString(int32_t, int32_t column, const std::u16string& v) override {
    if (column == 1) Set(v, freq);
  }
  // Frequency first, then the word; ReadFromStream must take them in the same order.
  bool SaveToStream(TQSStream& s) const override {
    return s.WriteInt32(freq) && Holder()->WriteWord(s, word_);
  }
  bool ReadFromStream(TQSStream& s) override {
    // The word is read into a local first, so the old one is released only once the new one has
    // been read.
    void* w = nullptr;
    if (!s.ReadInt32(freq) || !Holder()->ReadWord(s, w)) return false;
    DisposeWord(word_);
    word_ = w;
    return true;
  }
  int32_t freq = 0;
  int id = 0;  // identity for order checks

 private:
  void* word_ = nullptr;
};

// A list with two sort keys: 0 the word (engine default), 4 the frequency.
class WordList : public TQSBaseDataClass {
 public:
  // The factory makes WordEntry rows. The static casts in this class rely on every row being of
  // that type.
  explicit WordList(TQSBaseHolder* h) : TQSBaseDataClass(h, &MakeEntryOf<WordEntry>, 6, 0, 77) {}
  int32_t AddWord(const std::u16string& w, int32_t f, int id = 0) {
    auto e = std::make_unique<WordEntry>(this, Holder());
    e->Set(w, f);
    e->id = id;
    return Add(std::move(e));
  }
  // A hole gives null, so callers test the result before using it, as Ids and Words do.
  WordEntry* At(int32_t r) const { return static_cast<WordEntry*>(Get(r)); }
  void Set1Sort(int32_t level, int32_t key) override {
    // The base call comes first, and the keys below then replace the comparison it set up. Key 0
    // matches none of them and keeps the engine's word comparison.
    TQSBaseDataClass::Set1Sort(level, key);
    // The mask drops the bits above the low seven, so 0x84 selects the same comparison as 4.
    if ((key & 0x7F) == 4)
      SetLevelComparison(level, [this, level](const TQSBaseListObject& e) {
        return IntegerComparison(static_cast<const WordEntry&>(e).freq, base_freq_[level]);
      });
    if ((key & 0x7F) == 2)
      SetLevelComparison(level, [this](const TQSBaseListObject& e) { return CompareWordsReverse(e); });
    if ((key & 0x7F) == 3)
      SetLevelComparison(level, [this](const TQSBaseListObject& e) { return CompareWordsByLength(e); });
    if ((key & 0x7F) == 5)
      SetLevelComparison(level, [this](const TQSBaseListObject& e) { return SortOnCategory(e); });
  }
  // The sort calls this with the pivot before comparing rows with it. The pivot's frequency is
  // kept for each level, because the key 4 comparison reads base_freq_ of its own level, and
  // SetEngineBase then prepares the engine's own comparisons. The counter lets a test see that the
  // sort came through this override.
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override {
    ++set_base_calls;
    base_freq_[level] = static_cast<const WordEntry&>(pivot).freq;
    SetEngineBase(pivot, level);
  }
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override {
    TNumberDisplayAndSinglesRec r = TQSBaseDataClass::NumericalData(column, row);
    // Only column 2 is supplied here. A hole keeps the value the base class gave.
    if (column == 2 && At(row)) r.value = static_cast<float>(At(row)->freq);
    return r;
  }
  std::vector<int> Ids() const {
    std::vector<int> v;
    for (int32_t i = 0; i < Count(); ++i) v.push_back(At(i) ? At(i)->id : -1);
    return v;
  }
  std::vector<std::u16string> Words() const {
    std::vector<std::u16string> v;
    for (int32_t i = 0; i < Count(); ++i) v.push_back(At(i) ? At(i)->MainWordOnly() : u"<hole>");
    return v;
  }
  long set_base_calls = 0;

 private:
  // One slot for each of the three sort levels, so that two levels sorting on frequency would not
  // overwrite each other's pivot.
  int32_t base_freq_[3] = {};
};

struct Engine : ::testing::Test {
  // Declared before the list so that it is destroyed after it: the entries are built with a
  // pointer to this holder.
  TQSBaseHolder holder;
  WordList list{&holder};
};

TEST_F(Engine, PackRemovesExactlyTheHoles) {
  for (int i = 0; i < 6; ++i) list.AddWord(u"w" + std::u16string(1, u'0' + i), i, i);
  list.Put(1, nullptr);
  // Extract hands the entry over to the caller and leaves a hole. With the one made by Put there
  // are now two holes, yet the count stays at 6 until Pack.
  auto taken = list.Extract(4);
  ASSERT_TRUE(taken);
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.Get(1), nullptr);
  EXPECT_TRUE(list.GetNotForSaving(1));  // a hole is never written
  list.Pack();
  EXPECT_EQ(list.Ids(), (std::vector<int>{0, 2, 3, 5}));
  // Four rows are left after Pack, so the entry returns at index 4, and the list becomes its
  // parent again.
  EXPECT_EQ(list.Add(std::move(taken)), 4);
  EXPECT_EQ(list.At(4)->Parent(), &list);
  list.ReduceTo(2);
  EXPECT_EQ(list.Ids(), (std::vector<int>{0, 2}));
  // Rows outside the list are ignored and answer empty values.
  list.SetDeleted(99, true);
  EXPECT_FALSE(list.GetDeleted(-1));
  EXPECT_EQ(list.GetSomeWordAsString(7, 1), u"");
}

// A long list is let go in the order of its entries in memory, each entry
// once, whatever the order of its rows.
TEST_F(Engine, ALongListGoesInTheOrderOfItsEntriesInMemory) {
  // Static because a member function of a local class cannot use the automatic variables of the
  // function around it.
  static std::vector<const void*> gone;
  struct Counted : WordEntry {
    using WordEntry::WordEntry;
    ~Counted() override { gone.push_back(this); }
  };
  // The vector outlives the test body, so entries from an earlier run in the same process must go.
  gone.clear();
  std::vector<std::unique_ptr<Counted>> entries;
  std::vector<const void*> made;
  for (int32_t i = 0; i < 10000; ++i) {
    entries.push_back(std::make_unique<Counted>(&list, &holder));
    made.push_back(entries.back().get());
  }
  // Separates row order from allocation order; the fixed seed keeps the shuffle repeatable.
  std::shuffle(entries.begin(), entries.end(), std::mt19937(7));
  for (auto& e : entries) list.Add(std::move(e));
  list.ClearButNotGridHeadings();
  EXPECT_EQ(list.Count(), 0);
  // Sorted by address, this is the expected order of destruction. Comparing whole vectors also
  // shows that no entry was missed or destroyed twice.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(gone, made);
}

TEST_F(Engine, ZapDropsExactlyTheDeletedRowsAndKeepsJoinedOnes) {
  const char16_t* words[] = {u"BE", u"IS", u"ARE", u"CAT", u"DOG"};
  for (int i = 0; i < 5; ++i) list.AddWord(words[i], 10 + i, i);
  // The first argument is the head and the second the row that goes under it. The joined row stays
  // in the list but is marked both joined and deleted.
  ASSERT_TRUE(list.Join(0, 1, false));
  ASSERT_TRUE(list.Join(0, 2, false));
  EXPECT_EQ(list.join_counter, 2);
  list.DeleteOne(4, false);
  EXPECT_TRUE(list.GetJoinedElsewhere(1));
  EXPECT_TRUE(list.GetDeleted(1));
  EXPECT_TRUE(list.GetNotForSaving(2));
  EXPECT_TRUE(list.GetHasJoined(0));
  // Only the joined rows count here; the head's own 10 is left out.
  EXPECT_EQ(list.GetTotalJoinedFreq(0), 11 + 12);
  // Two joined rows and the one deleted directly.
  EXPECT_EQ(list.NotForSavingCount(), 3);

  // Zap removes rows 1, 2 and 4 and returns how many went. Heads BE and CAT move up to rows 0 and
  // 1.
  EXPECT_EQ(list.Zap(), 3);
  EXPECT_EQ(list.Ids(), (std::vector<int>{0, 3}));
  // The joined entries now belong to their head and keep their data.
  const auto* joined = list.GetJoinListAndDetails(0);
  ASSERT_NE(joined, nullptr);
  ASSERT_EQ(joined->size(), 2u);
  EXPECT_EQ((*joined)[0]->MainWordOnly(), u"IS");
  EXPECT_EQ((*joined)[1]->MainWordFrequency(), 12);
  EXPECT_EQ(list.GetTotalJoinedFreq(0), 23);
  // Row 1 is now CAT, which has nothing joined to it; the answer is null, not an empty list.
  EXPECT_EQ(list.GetJoinListAndDetails(1), nullptr);
  list.Clear();  // frees heads and their joined entries (checked by the sanitizer runs)
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(Engine, JoinRulesAndUndo) {
  for (int i = 0; i < 4; ++i) list.AddWord(u"w" + std::u16string(1, u'a' + i), 1, i);
  // A row cannot join itself, nor a row outside the list.
  EXPECT_FALSE(list.Join(0, 0, true));
  EXPECT_FALSE(list.Join(0, 9, true));
  ASSERT_TRUE(list.Join(1, 2, true));  // 2 under 1
  ASSERT_TRUE(list.Join(0, 1, true));  // 1 (with 2) under 0: 2 moves under 0
  EXPECT_EQ(list.GetJoinListAndDetails(0)->size(), 2u);
  EXPECT_FALSE(list.GetHasJoined(1));
  ASSERT_TRUE(list.Join(2, 3, true));  // 2 is joined: 3 goes to 2's head, row 0
  EXPECT_EQ(list.Get(3)->JoinedTo(), list.Get(0));
  // Each of the three successful joins made one undo step; the two refused ones made none.
  EXPECT_EQ(list.UndoCount(), 3);
  // Takes back only the latest join. Row 3 is free again, while rows 1 and 2 stay under row 0.
  ASSERT_TRUE(list.UndoLast());
  EXPECT_FALSE(list.GetJoinedElsewhere(3));
  EXPECT_FALSE(list.GetDeleted(3));
  EXPECT_EQ(list.GetJoinListAndDetails(0)->size(), 2u);

  list.DeleteARange({0, 3}, true, true);
  list.MatchARange({3}, true, true);
  EXPECT_TRUE(list.GetMatched(3));
  // Steps come back newest first: the match goes, and the deletions stay until the next call.
  ASSERT_TRUE(list.UndoLast());
  EXPECT_FALSE(list.GetMatched(3));
  // Both rows return with one call, because a range is stored as a single step.
  ASSERT_TRUE(list.UndoLast());
  EXPECT_FALSE(list.GetDeleted(0));
  EXPECT_FALSE(list.GetDeleted(3));
  list.AddItemsToUndoList({3}, 2);
  EXPECT_EQ(list.LastUndoStep()->action, 2);
  // There are no holes to remove here, yet Pack still empties the undo list.
  list.Pack();
  EXPECT_EQ(list.UndoCount(), 0);
}

TEST_F(Engine, ThreeLevelSortIsStableAndUsesSetBase) {
  // (word, freq, id): sort by frequency descending, then word ascending.
  list.AddWord(u"pear", 2, 0);
  list.AddWord(u"apple", 5, 1);
  list.AddWord(u"fig", 2, 2);
  list.AddWord(u"apple", 2, 3);
  list.AddWord(u"kiwi", 5, 4);
  list.AddWord(u"fig", 2, 5);
  list.SetSortSettingsToDefault(true);
  list.Set1Sort(0, 4);
  list.SetSortAscending(0, false);
  // Setting the second level brings the number of levels in use to 2. Within frequency 5 this
  // gives apple, kiwi, and within frequency 2 apple, fig, fig, pear.
  list.Set1Sort(1, 0);
  EXPECT_EQ(list.SortLevelsInUse(), 2);
  list.DoASort(-1, 0, list.Count() - 1);
  EXPECT_EQ(list.Ids(), (std::vector<int>{1, 4, 3, 2, 5, 0}));  // fig 2 before fig 5: stable
  EXPECT_GT(list.set_base_calls, 0);

  list.DoAlphabeticalAscendingSort();
  EXPECT_EQ(list.Words(), (std::vector<std::u16string>{u"apple", u"apple", u"fig", u"fig", u"kiwi",
                                                       u"pear"}));
  // Equal words keep the order of the sort before: apple 1 before 3, and fig 2 before 5.
  EXPECT_EQ(list.Ids(), (std::vector<int>{1, 3, 2, 5, 4, 0}));
  // A range sort leaves the rows outside it alone.
  list.Set1Sort(0, 4);
  list.SetSortAscending(0, false);
  // With one level, rows of equal frequency are not compared further and keep their present order.
  list.SetSortLevelsInUse(1);
  // Rows 4 and 5 are kiwi with 5 and pear with 2, already in descending order, so nothing moves.
  // The same holds for the two apples in rows 0 and 1.
  list.DoASort(-1, 4, 5);
  EXPECT_EQ(list.Ids(), (std::vector<int>{1, 3, 2, 5, 4, 0}));
  list.DoASort(-1, 0, 1);
  EXPECT_EQ(list.Ids(), (std::vector<int>{1, 3, 2, 5, 4, 0}));
  list.ToggleMainSortAscends();
  list.DoASort(-1, 0, 5);
  // Now ascending: the four rows of frequency 2 come first in their old order 3, 2, 5, 0, then 1
  // and 4.
  EXPECT_EQ(list.Ids(), (std::vector<int>{3, 2, 5, 0, 1, 4}));
}

TEST_F(Engine, EngineComparisonsOfReversedWordsAndLengths) {
  for (const char16_t* w : {u"sing", u"cat", u"ring", u"at", u"bring"}) list.AddWord(w, 1);
  list.SetSortSettingsToDefault(true);
  list.Set1Sort(0, 2);  // reversed word
  list.DoASort(-1, 0, list.Count() - 1);
  // gnir, gnirb, gnis, ta, tac
  EXPECT_EQ(list.Words(), (std::vector<std::u16string>{u"ring", u"bring", u"sing", u"at", u"cat"}));
  list.Set1Sort(0, 3);  // length, then the word
  // The second level settles words of equal length, which puts ring before sing.
  list.Set1Sort(1, 0);
  list.DoASort(-1, 0, list.Count() - 1);
  EXPECT_EQ(list.Words(), (std::vector<std::u16string>{u"at", u"cat", u"ring", u"sing", u"bring"}));
  TGrid_data_rec cell;
  // Row 4 is bring after the length sort, and column 1 is the word.
  list.FormatDrawGridDataRecPrefixEtcForTagTreatment(cell, 4, 1);
  EXPECT_EQ(RelevantAffixesOfStringData(cell), u"bring");
}

TEST_F(Engine, SortOnCategoryPutsRowsWithoutOneLast) {
  const struct {
    const char16_t* word;
    const char16_t* category;
  } rows[] = {{u"w0", u"verb"}, {u"w1", u""}, {u"w2", u"noun"}, {u"w3", u"verb"}, {u"w4", u"Adj"}};
  for (int i = 0; i < 5; ++i) {
    list.AddWord(rows[i].word, 1, i);
    // The row without a category is left untouched rather than given an empty string.
    if (*rows[i].category) list.SetACategoryString(i, 8, rows[i].category);
  }
  EXPECT_EQ(list.SortOnCategory(*list.Get(0)), 0);  // no pivot outside a sort
  list.SetSortSettingsToDefault(true);
  list.Set1Sort(0, 5);
  list.DoASort(-1, 0, list.Count() - 1);
  EXPECT_EQ(list.Ids(), (std::vector<int>{4, 2, 0, 3, 1}));
  list.SetSortAscending(0, false);
  list.DoASort(-1, 0, list.Count() - 1);
  // Descending order turns the whole result round, so the row without a category comes first. The
  // two verbs, 0 and 3, still keep their order.
  EXPECT_EQ(list.Ids(), (std::vector<int>{1, 0, 3, 2, 4}));
}

TEST_F(Engine, JoinedWordDataAndTheEntrysListColumn) {
  list.AddWord(u"go", 10);
  list.AddWord(u"went", 4);
  list.AddWord(u"goes", 3);
  ASSERT_TRUE(list.Join(0, 1, false));
  ASSERT_TRUE(list.Join(0, 2, false));
  // Lines come in the order of joining, and each one points to the entry itself, which is still a
  // row of the list.
  const std::vector<TJoinedWordLine> lines = list.JoinedWordData(0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, u"went");
  EXPECT_EQ(lines[0].freq, 4);
  EXPECT_EQ(lines[0].entry, list.Get(1));
  EXPECT_EQ(lines[1].text, u"goes");
  EXPECT_EQ(lines[1].freq, 3);
  // Row 1 is joined under another but heads nothing, and row 7 does not exist; both give an empty
  // result.
  EXPECT_TRUE(list.JoinedWordData(1).empty());
  EXPECT_TRUE(list.JoinedWordData(7).empty());

  EXPECT_EQ(list.Get(0)->ThisListsMainWordColumn(), 1);
  // An entry without a list has no column to report and answers -1.
  WordEntry loose(nullptr, &holder);
  EXPECT_EQ(loose.ThisListsMainWordColumn(), -1);
  // The engine has no status-bar text of its own.
  list.status_text = u"stale";
  // The call returns false and also clears the text left from before.
  EXPECT_FALSE(list.GetStatusbarDataAsString(1, 0));
  EXPECT_TRUE(list.status_text.empty());
}

TEST_F(Engine, AlphabeticalSortFollowsTheLocale) {
  for (const char16_t* w : {u"b", u"\u00e9t\u00e9", u"A", u"a", u"Z", u"ete"}) list.AddWord(w, 1);
  list.DoAlphabeticalAscendingSort();
  // Code point order would give A, Z, a, b. Here case and accent only separate words that are
  // otherwise equal, so a stands next to A and the plain form comes before the accented one.
  EXPECT_EQ(list.Words(), (std::vector<std::u16string>{u"a", u"A", u"b", u"ete", u"\u00e9t\u00e9",
                                                       u"Z"}));
}

TEST_F(Engine, FindWordsInASortedList) {
  for (const char16_t* w : {u"ARE", u"BE", u"BE", u"CAT", u"RING", u"SING", u"SINGER", u"5TH",
                            u"#TH", u"THING"})
    list.AddWord(w, 1);
  // The searches below need the rows in this order.
  list.DoAlphabeticalAscendingSort();
  int32_t be = list.Find_WordStr(u"BE", true);
  ASSERT_GE(be, 0);
  EXPECT_EQ(list.GetSomeWordAsString(be, 1), u"BE");
  EXPECT_FALSE(list.GetSomeWordAsString(be - 1, 1) == u"BE");  // the first of equal rows
  // The flag asks for an exact match of case; without it the lower-case word finds the same row as
  // BE.
  EXPECT_EQ(list.Find_WordStr(u"be", true), -1);
  EXPECT_EQ(list.Find_WordStr(u"be", false), be);
  EXPECT_EQ(list.Find_WordStr(u"COW", true), -1);
  EXPECT_EQ(list.Find_Word(u"CAT"), list.Find_WordStr(u"CAT", true));

  // Collects every match by starting each search one row after the last hit, until a negative row
  // ends it. The flags tie the match to the start of the word, to its end, or let # stand for a
  // number.
  auto all = [&](const std::u16string& w, bool start, bool end, bool number) {
    std::vector<std::u16string> out;
    for (int32_t r = list.Find_PosWordStr(w, true, start, end, number, 0); r >= 0;
         r = list.Find_PosWordStr(w, true, start, end, number, r + 1))
      out.push_back(list.GetSomeWordAsString(r, 1));
    return out;
  };
  // Tied to the end only, so SINGER, with ING in the middle, is left out.
  EXPECT_EQ(all(u"ING", false, true, false), (std::vector<std::u16string>{u"RING", u"SING", u"THING"}));
  EXPECT_EQ(all(u"SING", true, false, false), (std::vector<std::u16string>{u"SING", u"SINGER"}));
  EXPECT_EQ(all(u"IN", false, false, false),
            (std::vector<std::u16string>{u"RING", u"SING", u"SINGER", u"THING"}));
  auto numbers = all(u"#TH", true, true, true);
  // Sorted here so that the check does not depend on how the locale orders # and digits.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::u16string>{u"#TH", u"5TH"}));
  EXPECT_EQ(list.Find_PosWordStr(u"ing", false, false, true, false, 0),
            list.Find_PosWordStr(u"ING", true, false, true, false, 0));
}

TEST(EngineHolder, WordRoutinesPerEncoding) {
  TQSBaseHolder u;
  void* w = u.NewWordFromString(u"caf\u00e9");
  void* c = u.CopyWord(w);
  // The copy is separate memory with equal content, so each of the two needs its own DisposeWord.
  EXPECT_NE(w, c);
  EXPECT_EQ(u.WordLength(c), 4u);
  EXPECT_EQ(u.CompareWords(w, c), 0);
  EXPECT_EQ(u.CompareWordWithString(w, u"CAF\u00c9", false), 0);
  EXPECT_NE(u.CompareWordWithString(w, u"CAF\u00c9", true), 0);
  TQSMemoryStream m;
  ASSERT_TRUE(u.WriteWord(m, w));
  ASSERT_TRUE(u.WriteWord(m, nullptr));
  m.Seek(0);
  void* r1 = nullptr;
  void* r2 = nullptr;
  ASSERT_TRUE(u.ReadWord(m, r1));
  ASSERT_TRUE(u.ReadWord(m, r2));
  EXPECT_EQ(u.WordAsString(r1), u"caf\u00e9");
  EXPECT_EQ(u.WordAsString(r2), u"");  // a nil word reads as an empty word
  for (void* p : {w, c, r1, r2}) DisposeWord(p);

  TQSBaseHolder a;
  a.SetUnicode(false);
  // In code page 1252 the accented letter is the single byte 0xE9, so the word takes four bytes.
  a.SetCodePage(1252);
  void* aw = a.NewWordFromString(u"caf\u00e9");
  EXPECT_EQ(std::string(static_cast<const char*>(aw)), "caf\xe9");
  EXPECT_EQ(a.WordAsString(aw), u"caf\u00e9");
  void* bw = a.NewWordFromString(u"cafe");
  EXPECT_GT(a.CompareWords(aw, bw), 0);
  TQSMemoryStream m2;
  ASSERT_TRUE(a.WriteWord(m2, aw));
  // A word is stored as a 32-bit length, low byte first, followed by its bytes without a
  // terminator.
  EXPECT_EQ(m2.Bytes(), (std::vector<uint8_t>{4, 0, 0, 0, 'c', 'a', 'f', 0xE9}));
  // Needs no holder, only the code page. The caller owns the result and releases it with
  // DisposeWord.
  char16_t* conv = TQSBaseHolder::BaseConvertedToUnicode(1252, static_cast<const char*>(aw));
  EXPECT_EQ(std::u16string(conv), u"caf\u00e9");
  // Released after the holder changed its encoding: DisposeWord needs none.
  a.SetUnicode(true);
  DisposeWord(aw);
  DisposeWord(bw);
  DisposeWord(conv);

  TQSBaseHolder other;
  other.SetLCID(0x041F);
  // Copies from the argument into the object it is called on.
  a.GetLCIDAndUnicode(other);
  EXPECT_EQ(a.LCID(), 0x041Fu);
  EXPECT_TRUE(a.Unicode());
}

TEST(EngineHolder, ExportSelection) {
  TQSBaseHolder h;
  h.CheckExportSettings();
  // With no selection made, rows are exported whatever their number.
  EXPECT_TRUE(h.ExportsRow(5));
  // The lists need not be sorted and name single rows and columns: row 2 stays out although 1 and
  // 3 are chosen.
  h.SetExportSelection({3, 1}, {0, 2});
  EXPECT_FALSE(h.export_all_rows);
  EXPECT_TRUE(h.ExportsRow(1));
  EXPECT_FALSE(h.ExportsRow(2));
  EXPECT_TRUE(h.ExportsColumn(2));
  EXPECT_FALSE(h.ExportsColumn(1));
}

TEST_F(Engine, StreamPrefixHeaderAndResave) {
  list.AddWord(u"one", 1);
  list.AddWord(u"two", 2);
  list.AddWord(u"three", 3);
  // Leaves three rows of which one is not saved: the prefix stores 3 and 1, and 2 entries are to
  // be read.
  list.DeleteOne(1, false);
  list.StoredListInfo().SetHasWords(true);
  list.SetVersionNumber(24);

  // The list stream as the result-list base writes it.
  TQSMemoryStream m;
  // The order is fixed: a 32-byte prefix, the 104-byte header block, two flag bytes, then each
  // saved entry followed by two more bytes. The reading half below follows the same steps.
  ASSERT_TRUE(list.SaveToStream(m));
  ASSERT_TRUE(list.SaveHeaderBlock(m));
  m.WriteByte(1);
  m.WriteByte(0);
  int32_t written = 0;
  for (int32_t r = 0; r < list.Count(); ++r) {
    // Skips the rows the prefix has already subtracted; otherwise the entries written would not
    // agree with EntriesToRead.
    if (list.GetNotForSaving(r)) continue;
    ASSERT_TRUE(list.Get(r)->SaveToStream(m));
    m.WriteByte(0);
    m.WriteByte(0);
    ++written;
  }
  EXPECT_EQ(list.StoredListInfo().EntriesToRead(), written);
  const auto& b = m.Bytes();
  ASSERT_EQ(b.size() >= 32 + 104u, true);
  EXPECT_EQ(b[12], 3);  // stored count
  EXPECT_EQ(b[16], 1);  // subtracted count
  EXPECT_EQ(b[32 + 12], 24);  // version at bytes 12-15 of the header block
  EXPECT_EQ(b[32 + 13] | b[32 + 14] | b[32 + 15], 0);
  EXPECT_EQ(b[32 + 8], 3);  // rows

  // A count that disagrees is rewritten in place.
  ASSERT_TRUE(list.StoredListInfo().ResaveEntries(m, 1));
  EXPECT_EQ(m.Position(), m.Size());
  EXPECT_EQ(m.Bytes()[12], 1);
  EXPECT_EQ(m.Bytes()[16], 0);
  // Puts back the true number of entries, which the reading below depends on.
  ASSERT_TRUE(list.StoredListInfo().ResaveEntries(m, 2));

  TQSBaseHolder h2;
  WordList back(&h2);
  m.Seek(0);
  ASSERT_TRUE(back.ReadFromStream(m));
  ASSERT_TRUE(back.ReadHeaderBlock(m));
  EXPECT_EQ(back.GetVersionNumber(), 24);
  EXPECT_TRUE(back.StoredListInfo().HasWords());
  uint8_t flags[2];
  ASSERT_TRUE(m.ReadBuffer(flags, 2));
  // The loop trusts the count from the prefix. The final check that nothing remains shows that it
  // matched the data.
  for (int32_t i = 0; i < back.StoredListInfo().EntriesToRead(); ++i) {
    auto e = back.NewEntry();
    ASSERT_TRUE(e->ReadFromStream(m));
    ASSERT_TRUE(m.ReadBuffer(flags, 2));
    back.Add(std::move(e));
  }
  EXPECT_EQ(back.Words(), (std::vector<std::u16string>{u"one", u"three"}));
  EXPECT_EQ(m.Remaining(), 0);
}

TEST_F(Engine, BadPrefixLeavesTheListAsItWas) {
  list.AddWord(u"x", 1);
  TQSMemoryStream good;
  ASSERT_TRUE(list.SaveToStream(good));
  ASSERT_TRUE(list.SaveHeaderBlock(good));
  good.WriteByte(1);
  good.WriteByte(0);
  list.Get(0)->SaveToStream(good);
  good.WriteValue<uint16_t>(0);

  auto refused = [&](std::vector<uint8_t> bytes) {
    TQSBaseHolder h;
    WordList l(&h);
    // The value 42 marks the old state: a refused read must leave it in place, along with an empty
    // list.
    l.StoredListInfo().stored_entry_count = 42;
    TQSMemoryStream m(std::move(bytes));
    bool ok = l.ReadFromStream(m);
    return !ok && l.StoredListInfo().stored_entry_count == 42 && l.Count() == 0;
  };
  std::vector<uint8_t> huge = good.Bytes();
  // Bytes 12 to 15 hold the stored count, low byte first, so these four make 0x7FFFFFFF.
  huge[12] = 0xFF;
  huge[13] = 0xFF;
  huge[14] = 0xFF;
  huge[15] = 0x7F;  // two billion rows in a few bytes
  EXPECT_TRUE(refused(huge));
  // The 32-byte prefix is whole, but only 8 bytes of the header block follow. The read is refused
  // already at the prefix.
  std::vector<uint8_t> cut(good.Bytes().begin(), good.Bytes().begin() + 40);
  EXPECT_TRUE(refused(cut));
  std::vector<uint8_t> magic = good.Bytes();
  magic[1] = 0;
  EXPECT_TRUE(refused(magic));
  TQSBaseHolder h;
  WordList l(&h);
  // The unaltered bytes are accepted, so the refusals above come from the changes made to them.
  TQSMemoryStream m(good.Bytes());
  EXPECT_TRUE(l.ReadFromStream(m));
  TQSListHeaderBlock hb = l.HeaderBlock();
  // 50 bytes are fewer than the 104 of a header block, and the failed read keeps the block as it
  // was.
  TQSMemoryStream shortm(std::vector<uint8_t>(50, 7));
  EXPECT_FALSE(l.ReadHeaderBlock(shortm));
  EXPECT_EQ(l.HeaderBlock().Bytes(), hb.Bytes());
}

TEST_F(Engine, GridCellsAndColumnTotals) {
  list.AddWord(u"alpha", 3);
  list.AddWord(u"beta", 4);
  list.AddWord(u"gamma", 5);
  list.DeleteOne(2, false);
  TGridHeaderList h;
  h.Add({.true_col = 0, .text = u"N"});
  h.Add({.true_col = 1, .text = u"Word", .data_kind = gdk_text});
  h.Add({.true_col = 2, .text = u"Freq.", .carries_totals = true});
  list.SetGridHeadings(h);

  // Grid row 0 holds the headings, so entry n is at grid row n + 1.
  auto heads = list.EntryDetailsAsGridDataRecs(0);
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[1].text, u"Word");
  auto row = list.EntryDetailsAsGridDataRecs(2);  // the second entry
  ASSERT_EQ(row.size(), 3u);
  EXPECT_TRUE(row[0].is_numeric);
  // Column 0 is the running number, counted from 1.
  EXPECT_FLOAT_EQ(row[0].numbers.value, 2.0f);
  EXPECT_EQ(row[1].text, u"beta");
  EXPECT_TRUE(row[1].is_main_column);
  EXPECT_FLOAT_EQ(row[2].numbers.value, 4.0f);
  EXPECT_TRUE(row[2].cell_in_data);
  EXPECT_FALSE(row[2].cell_filled);
  // Three entries fill grid rows 1 to 3, so row 4 gives no cells.
  EXPECT_TRUE(list.EntryDetailsAsGridDataRecs(4).empty());

  list.ComputeColumnTotals();
  ASSERT_EQ(list.ColumnTotalRows(), 1);
  // 3 + 4, without the 5 of the deleted row. Only the column whose heading carries totals is
  // checked.
  EXPECT_DOUBLE_EQ(list.ColumnTotals(0)->values[2], 7.0);  // the deleted row is left out
  // Removes the entries and keeps the headings; Clear removes both.
  list.ClearButNotGridHeadings();
  EXPECT_EQ(list.GridHeadings().Count(), 3);
  list.Clear();
  EXPECT_EQ(list.GridHeadings().Count(), 0);

  TGrid_data_rec none;
  none.is_numeric = true;
  none.numbers.value = kNoNumber;
  CheckForDontShowConstAndDecimals(none);
  // The value for no number turns the cell into one that is not numeric.
  EXPECT_FALSE(none.is_numeric);
}

TEST_F(Engine, MergeChecksCategoriesAndNames) {
  TQSBaseHolder h8;
  h8.SetUnicode(false);
  WordList other(&h8);
  // A list cannot be merged with itself.
  EXPECT_FALSE(list.DonePreMergeChecks(list));
  EXPECT_FALSE(list.DonePreMergeChecks(other));  // 8-bit words cannot join UTF-16 ones
  TQSBaseHolder h16;
  WordList same(&h16);
  EXPECT_TRUE(list.DonePreMergeChecks(same));

  list.AddWord(u"x", 1);
  list.SetACategoryString(0, 8, u"nouns");
  EXPECT_EQ(list.GetACategoryString(0, 8), u"nouns");
  EXPECT_TRUE(list.Get(0)->PrivateObjExists());
  TQSMemoryStream m;
  ASSERT_TRUE(list.Get(0)->SavePrivateToStream(m));
  m.Seek(0);
  // A new entry without a category, so the one found after reading must come from the stream.
  WordEntry fresh(&list, &holder);
  ASSERT_TRUE(fresh.ReadPrivateFromStream(m));
  EXPECT_EQ(fresh.GetCategory(), u"nouns");
  // A row without a category sorts after one that has it.
  EXPECT_LT(list.CompareCategories(u"a", u""), 0);

  // Only a dot in the last part of the path counts as an extension: the one in x.y is left alone,
  // and a name without an extension gets one added.
  EXPECT_EQ(ChangedFileNameForSaveASFormat(u"/d/x.y/list.lst", 1, &list), u"/d/x.y/list.xml");
  EXPECT_EQ(ChangedFileNameForSaveASFormat(u"/d/x.y/list", 2, &list), u"/d/x.y/list.xlsx");
  EXPECT_EQ(ChangedFileNameForSaveASFormat(u"C:\\r\\k.kws", 3, &list), u"C:\\r\\k.rtf");
  EXPECT_EQ(NFilesCorrected(5, true), 1);
  EXPECT_EQ(NFilesCorrected(5, false), 5);
  // The last character is a surrogate pair, which must move as one unit; reversing 16-bit units
  // would break it.
  EXPECT_EQ(TQSBaseDataClass::ReversedWord(u"ab\U0001F600"), u"\U0001F600ba");
}

TEST_F(Engine, AddABlankEntryAndCloud) {
  // Returns the row of the new entry.
  int32_t r = list.AddABlankEntryWithMainWord(u"HEAD");
  EXPECT_EQ(list.GetSomeWordAsString(r, 1), u"HEAD");
  list.AddWord(u"b", 7);
  // Each call gives the row at the cursor and moves it on. Source numbers count from 1, so row 1
  // gives 2, and 0 means that the rows have run out.
  list.cloud_cursor = 0;
  EXPECT_EQ(list.GetNextCloudDatum().word, u"HEAD");
  TWordFreqAndSourceNum d = list.GetNextCloudDatum();
  EXPECT_EQ(d.freq, 7);
  EXPECT_EQ(d.source_num, 2);
  EXPECT_EQ(list.GetNextCloudDatum().source_num, 0);
}

}  // namespace
