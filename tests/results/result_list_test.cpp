// The result-list base: lemma joining, match and stop lists through the list
// library, selection by search words, duplicates, merging and the list
// stream with its refusal of bad bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "engine/StreamForms.h"
#include "lemmatix.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

// Exercises the result-list base through a small row type and list type made for the tests. Word
// lists reach it by way of Load, which writes a text file and passes it to the list library; the
// library keeps its lists by tool and kind, outside any one result list, so the fixture clears
// them before each test. CheckLemmas, CheckMatches and CheckStops then apply those lists to the
// rows. The stream tests save to memory, in some cases change bytes, and read into a second list
// on the same holder.
const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("rl"));

// A row: a word and a frequency; its record is the frequency and the word.
class Row : public TQSBaseListObject {
 public:
  Row(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}
  ~Row() override { DisposeWord(word_); }
  void Set(const std::u16string& w, int32_t f) {
    // The old word is released before the new one is stored. Words are made, read and released
    // through the holder, so a row needs a living holder for as long as it exists.
    DisposeWord(word_);
    word_ = Holder()->NewWordFromString(w);
    freq = f;
  }
  std::u16string Word() const { return Holder()->WordAsString(word_); }
  const void* MainWordAsPointer() const override { return word_; }
  int32_t MainWordFrequency() const override { return freq; }
  std::u16string GetAWordAsString(int32_t, int32_t column) const override {
    // Every column but 1 gives "x", which lets the breakdown search below be tested with a value
    // that fits and one that does not.
    return column == 1 ? Word() : std::u16string(u"x");
  }
  void SetAWordAsString(int32_t, int32_t column, const std::u16string& v) override {
    if (column == 1) Set(v, freq);
  }
  // Frequency first, then the word. ReadFromStream must follow the same order, and the bad-stream
  // test computes its byte offsets from it.
  bool SaveToStream(TQSStream& s) const override { return s.WriteInt32(freq) && Holder()->WriteWord(s, word_); }
  bool ReadFromStream(TQSStream& s) override {
    // Reads into a local pointer first, so a failed read leaves the row's old word in place; the
    // frequency may already have been replaced by then.
    void* w = nullptr;
    if (!s.ReadInt32(freq) || !Holder()->ReadWord(s, w)) return false;
    DisposeWord(word_);
    word_ = w;
    return true;
  }
  int32_t freq = 0;

 private:
  void* word_ = nullptr;
};

class List : public TQSBaseLemmaMatchCapableList {
 public:
  // MakeEntryOf<Row> lets the base create rows itself, for instance while reading a stream. That
  // is what makes the unchecked cast to Row in At valid.
  explicit List(TQSBaseHolder* h) : TQSBaseLemmaMatchCapableList(h, &MakeEntryOf<Row>, 77, lt_wordlist, 6) {}
  int32_t AddWord(const std::u16string& w, int32_t f = 1) {
    auto e = std::make_unique<Row>(this, Holder());
    e->Set(w, f);
    return Add(std::move(e));
  }
  Row* At(int32_t r) const { return static_cast<Row*>(Get(r)); }
  // Finds the first row with exactly this word, passing over empty places, and gives -1 when there
  // is none. Rows move when the list is sorted, so the tests look a row up again instead of
  // keeping its number.
  int32_t RowOf(const std::u16string& w) const {
    for (int32_t r = 0; r < Count(); ++r)
      if (At(r) && At(r)->Word() == w) return r;
    return -1;
  }
  std::vector<std::u16string> JoinedWords(int32_t r) const {
    std::vector<std::u16string> out;
    // A row without joined entries has a null join list and yields an empty result.
    if (auto* j = GetJoinListAndDetails(r))
      for (auto* e : *j) out.push_back(static_cast<Row*>(e)->Word());
    return out;
  }
  std::vector<std::u16string> Words() const {
    std::vector<std::u16string> out;
    for (int32_t r = 0; r < Count(); ++r) out.push_back(At(r) ? At(r)->Word() : u"<hole>");
    return out;
  }
  // Lets a test make the engine prefix promise more rows than are written.
  int32_t inflate_prefix_by = 0;

 protected:
  bool SaveEnginePrefix(TQSStream& s) override {
    // The base has to write the prefix first, because that is what records count_position, the
    // place where the raised count is then written.
    if (!TQSBaseLemmaMatchCapableList::SaveEnginePrefix(s)) return false;
    if (inflate_prefix_by == 0) return true;
    TStoredListInfoHolder& info = StoredListInfo();
    info.stored_entry_count += inflate_prefix_by;
    return RewriteEnginePrefixCounts(s, info.count_position, info.stored_entry_count, info.subtracted_count);
  }
};

class ListFile {
 public:
  explicit ListFile(const std::string& text) {
    // Process id and counter together keep names apart, both between test programs running at once
    // and between files of one run.
    path_ = "/tmp/qs_result_list_" + std::to_string(::getpid()) + "_" + std::to_string(++counter_) + ".txt";
    // The temporary stream closes at the end of this statement, so the text is completely written
    // before the path is handed on.
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~ListFile() { std::remove(path_.c_str()); }
  // Widens byte by byte, which is enough because the path consists of ASCII characters only.
  std::u16string Path() const { return std::u16string(path_.begin(), path_.end()); }

 private:
  static inline int counter_ = 0;
  std::string path_;
};

constexpr uint8_t kTool = 0;

// Replaces one list of the tool with the given text. The tests use kind 0 for lemmas, 1 for match
// words and 2 for stop words. The file is deleted when Load returns, so the library must have read
// it by then.
void Load(uint8_t kind, const std::string& text) {
  ListFile f(text);
  ClearOne(kTool, kind);
  LoadedOne(kTool, f.Path().c_str(), kind, nullptr, nullptr, nullptr, nullptr, 0x0409, 0, 0);
}

class ResultList : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::SetCurrentTool(kTool);
    // The stop state belongs to the process, not to a list; a value left over from elsewhere could
    // end a read early with false.
    rt::SetStopState(0);
    holder.SetLCID(0x0409);
    for (uint8_t k = 0; k < 4; ++k) ClearOne(kTool, k);
  }
  TQSBaseHolder holder;
};

TEST_F(ResultList, LemmaHeadwordsJoinTheirVariants) {
  List l(&holder);
  for (auto w : {u"WENT", u"BE", u"GOES", u"IS", u"WAS", u"CAT"}) l.AddWord(w, 2);
  Load(0, "GO -> GOES, WENT, GONE\nBE -> IS, WAS\n");
  // Six rows become seven: GO is added, while the joined variants keep their own rows and are
  // marked as joined elsewhere.
  l.CheckLemmas(false);
  // GO had no row: a new row holds its variants (GONE is not in the list).
  const int32_t go = l.RowOf(u"GO");
  ASSERT_GE(go, 0);
  auto go_joined = l.JoinedWords(go);
  // Sorted before comparing, since the order of the joined entries is not part of what is checked.
  std::sort(go_joined.begin(), go_joined.end());
  EXPECT_EQ(go_joined, (std::vector<std::u16string>{u"GOES", u"WENT"}));
  // BE had a row: the variants are joined under it.
  auto be_joined = l.JoinedWords(l.RowOf(u"BE"));
  std::sort(be_joined.begin(), be_joined.end());
  EXPECT_EQ(be_joined, (std::vector<std::u16string>{u"IS", u"WAS"}));
  EXPECT_TRUE(l.GetJoinedElsewhere(l.RowOf(u"WENT")));
  EXPECT_FALSE(l.GetJoinedElsewhere(l.RowOf(u"CAT")));
  // The list is in alphabetical order again.
  EXPECT_EQ(l.Words(), (std::vector<std::u16string>{u"BE", u"CAT", u"GO", u"GOES", u"IS", u"WAS", u"WENT"}));
}

TEST_F(ResultList, MatchWordsWithWildcardsMarkRows) {
  List l(&holder);
  for (auto w : {u"RUNNING", u"SING", u"INGOT", u"KINGDOM", u"WALK", u"CAT"}) l.AddWord(w);
  struct Case {
    const char* list;
    std::vector<std::u16string> matched;
  };
  // A star also stands for nothing at all, so *ING* finds INGOT and SING as well as KINGDOM. The
  // expected words are in alphabetical order, not in the order they were added.
  for (const Case& c : {Case{"*ING\n", {u"RUNNING", u"SING"}}, Case{"ING*\n", {u"INGOT"}},
                        Case{"*ING*\n", {u"INGOT", u"KINGDOM", u"RUNNING", u"SING"}}, Case{"WALK\n", {u"WALK"}}}) {
    // Removes the marks of the pattern before, so that the marked rows collected below belong to
    // this pattern alone.
    l.UnmatchAll();
    Load(1, c.list);
    EXPECT_EQ(l.CheckMatches(kTagMarkMatches), static_cast<int32_t>(c.matched.size())) << c.list;
    std::vector<std::u16string> got;
    for (int32_t r = 0; r < l.Count(); ++r)
      if (l.GetMatched(r)) got.push_back(l.At(r)->Word());
    EXPECT_EQ(got, c.matched) << c.list;
  }
  EXPECT_EQ(l.CheckMatches(kTagClearAllMatches), 0);
  for (int32_t r = 0; r < l.Count(); ++r) EXPECT_FALSE(l.GetMatched(r));
}

TEST_F(ResultList, DeleteAndKeepOnlyMatches) {
  List l(&holder);
  for (auto w : {u"A", u"B", u"C"}) l.AddWord(w);
  Load(1, "B\n");
  l.CheckMatches(kTagDeleteMatched);
  EXPECT_EQ((std::vector<bool>{l.GetDeleted(0), l.GetDeleted(1), l.GetDeleted(2)}),
            (std::vector<bool>{false, true, false}));
  // Takes back the first deletion, so that the next step starts with no row deleted and its result
  // comes from keep-only alone.
  l.SetDeleted(1, false);
  l.CheckMatches(kTagDeleteUnmatched);
  EXPECT_EQ((std::vector<bool>{l.GetDeleted(0), l.GetDeleted(1), l.GetDeleted(2)}),
            (std::vector<bool>{true, false, true}));
  // Keep-only with an empty match list leaves every row deleted.
  ClearOne(kTool, 1);
  l.CheckMatches(kTagDeleteUnmatched);
  for (int32_t r = 0; r < l.Count(); ++r) EXPECT_TRUE(l.GetDeleted(r));
}

TEST_F(ResultList, TypedMatchWordsSelectRows) {
  List l(&holder);
  for (auto w : {u"running", u"runs", u"walk", u"cat"}) l.AddWord(w);
  settings::TMatchListSettingsRec rec{};
  // Fills the record by byte offset. It starts zeroed, so the 9 code units copied in are followed
  // by a zero that ends the text.
  uint8_t* b = reinterpret_cast<uint8_t*>(&rec);
  b[kMatchBasisOffset] = 1;
  const std::u16string words = u"RUN*/Walk";
  std::memcpy(b + kMatchWordsOffset, words.data(), words.size() * 2);
  SetMatchListSettings(kTool, &rec);
  // The slash separates two search words and case is ignored: RUN* finds running and runs, Walk
  // finds walk, together 3. No match list is loaded, so the words can only come from the settings
  // record.
  EXPECT_EQ(l.CheckMatches(kTagMarkMatches), 3);
  EXPECT_FALSE(l.GetMatched(l.RowOf(u"cat")));
  EXPECT_TRUE(l.GetMatched(l.RowOf(u"walk")));
  // Keep-only finds the matching rows among the rows it has just deleted.
  l.CheckMatches(kTagDeleteUnmatched);
  EXPECT_TRUE(l.GetDeleted(l.RowOf(u"cat")));
  EXPECT_FALSE(l.GetDeleted(l.RowOf(u"runs")));
  // The settings outlast this test and SetUp does not reset them; without the zeroed record, later
  // tests of the same tool would still match against the typed words.
  settings::TMatchListSettingsRec zero{};
  SetMatchListSettings(kTool, &zero);
}

TEST_F(ResultList, StopWordsAreRemovedAndCounted) {
  List l(&holder);
  l.AddWord(u"THE", 10);
  l.AddWord(u"CAT", 2);
  l.AddWord(u"A", 5);
  Load(2, "THE, A, AN\n");
  l.CheckStops();
  EXPECT_EQ(l.Words(), std::vector<std::u16string>{u"CAT"});
  // THE and A are removed, 2 types with 10 + 5 = 15 tokens. AN has no row and adds nothing. The
  // rows really leave the list and are not just marked as deleted.
  EXPECT_EQ(l.stoplist_types, 2);
  EXPECT_EQ(l.stoplist_tokens, 15);
  EXPECT_TRUE(AnyWordFoundInList(u"BLACK THE"));
  EXPECT_FALSE(AnyWordFoundInList(u"BLACK CAT"));
}

TEST_F(ResultList, SearchWordSelection) {
  List l(&holder);
  for (auto w : {u"<b>Green</b> tea", u"black tea", u"green grass", u"teapot"}) l.AddWord(w);
  TSearchWordItems sw(0x0409);
  EXPECT_EQ(sw.AddedSearchWords(u"green tea/tea*pot"), 2);
  // Row 0 matches although it has tags and a capital letter, and teapot matches tea*pot with
  // nothing in place of the star. Rows 1 and 2 each hold only one word of "green tea".
  EXPECT_EQ(l.ItemsWhichMatch(sw, 0x0409, 1, false), (T1LongintList{0, 3}));
  l.SetDeleted(0, true);
  EXPECT_EQ(l.ItemsWhichMatch(sw, 0x0409, 1, false), (T1LongintList{3}));
  // The last argument decides whether deleted rows count; row 0 was deleted just above.
  EXPECT_EQ(l.ItemsWhichMatch(sw, 0x0409, 1, true), (T1LongintList{0, 3}));
  // Adds a condition on column 2, which is "x" in each row. Row 0 is still deleted and is found
  // here all the same.
  EXPECT_EQ(l.ItemsWhichMatchBreakdown(sw, 0x0409, 1, 2, u"x"), (T1LongintList{0, 3}));
  EXPECT_TRUE(l.ItemsWhichMatchBreakdown(sw, 0x0409, 1, 2, u"y").empty());
}

TEST_F(ResultList, DuplicatesAreMarkedAfterTheFirst) {
  List l(&holder);
  for (auto w : {u"DOG", u"CAT", u"DOG", u"ANT", u"DOG", u"CAT"}) l.AddWord(w);
  int calls = 0;
  const TNumberAndTotalRec r = l.RemoveDuplicates([&](int32_t, bool) { ++calls; });
  // One CAT and two DOGs are surplus, so 3 rows are marked and 3 of the 6 remain.
  EXPECT_EQ(r.marked, 3);
  EXPECT_EQ(r.first_row, 1);  // sorted: ANT CAT CAT DOG DOG DOG
  EXPECT_EQ(l.ListBusy(), 0);
  int kept = 0;
  for (int32_t r2 = 0; r2 < l.Count(); ++r2) kept += l.GetDeleted(r2) ? 0 : 1;
  EXPECT_EQ(kept, 3);
  List none(&holder);
  // An empty list reports -1 as the first row, and the progress callback may be null.
  EXPECT_EQ(none.RemoveDuplicates(nullptr).first_row, -1);
}

TEST_F(ResultList, MergeMovesEveryEntryButNeverIntoItself) {
  List a(&holder), b(&holder);
  a.AddWord(u"X");
  b.AddWord(u"Y");
  b.AddWord(u"Z");
  EXPECT_TRUE(a.MergeWith(b));
  EXPECT_EQ(a.Words(), (std::vector<std::u16string>{u"X", u"Y", u"Z"}));
  EXPECT_EQ(b.Count(), 0);
  // Merging moves entries out of the other list, so a list given itself must refuse and keep its
  // three rows.
  EXPECT_FALSE(a.MergeWith(a));
  EXPECT_EQ(a.Count(), 3);
}

// The other list and its holder are gone after the merge (a merged run's
// holder is freed): the moved rows, their joins and their joined entries
// must belong to the receiving list and its holder.
TEST_F(ResultList, MergedRowsOutliveTheOtherListAndItsHolder) {
  List a(&holder);
  a.AddWord(u"X", 1);
  auto other_holder = std::make_unique<TQSBaseHolder>();
  auto b = std::make_unique<List>(other_holder.get());
  b->AddWord(u"EEL", 2);
  b->AddWord(u"EELS", 3);
  b->Join(0, 1, false);                    // a row joined under another row
  auto owned = std::make_unique<Row>(b.get(), other_holder.get());
  owned->Set(u"EELIER", 4);
  b->At(0)->AddPrivateJoinInstance(std::move(owned));  // a joined entry that is no row
  b->SetACategoryString(0, 5, u"fish");
  b->SetMatched(0, true);
  ASSERT_TRUE(a.MergeWith(*b));
  // The list goes before the holder it was built on, because rows release their words through the
  // holder.
  b.reset();
  other_holder.reset();

  // X, EEL and EELS are rows 0, 1 and 2, so row 0 of the other list is row 1 here. EELIER belongs
  // to EEL as a joined entry and is not counted as a row.
  ASSERT_EQ(a.Count(), 3);
  for (int32_t r = 0; r < a.Count(); ++r) {
    EXPECT_EQ(a.Get(r)->Holder(), &holder);
    EXPECT_EQ(a.Get(r)->Parent(), &a);
  }
  for (const auto& j : a.Get(1)->OwnedJoinedEntries()) {
    EXPECT_EQ(j->Holder(), &holder);
    EXPECT_EQ(j->Parent(), &a);
  }
  EXPECT_EQ(a.JoinedWords(1), (std::vector<std::u16string>{u"EELS", u"EELIER"}));
  // EELS was joined under EEL before the merge. Such a row is marked both deleted and joined
  // elsewhere, and the two marks must move with it.
  EXPECT_TRUE(a.GetDeleted(2) && a.GetJoinedElsewhere(2));
  EXPECT_TRUE(a.GetMatched(1));
  EXPECT_EQ(a.GetACategoryString(1, 5), u"fish");

  // Sorting, finding, saving and reading back read the rows' words through
  // their holder.
  a.SortAlphabeticallyAscending();
  EXPECT_EQ(a.Words(), (std::vector<std::u16string>{u"EEL", u"EELS", u"X"}));
  EXPECT_EQ(a.Find_WordStr(u"eel", false), 0);
  TQSMemoryStream s;
  ASSERT_TRUE(a.SaveToStream(s));
  s.Seek(0);
  List back(&holder);
  ASSERT_TRUE(back.ReadFromStream(s));
  // EELS does not come back as a row: it is saved with EEL as a joined entry, just as EELIER is.
  EXPECT_EQ(back.Words(), (std::vector<std::u16string>{u"EEL", u"X"}));
  EXPECT_EQ(back.JoinedWords(0), (std::vector<std::u16string>{u"EELS", u"EELIER"}));
}

TEST_F(ResultList, EmptyListStreamsAsPrefixHeaderAndTwoBytes) {
  List l(&holder);
  TQSMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  EXPECT_EQ(s.Size(), kEnginePrefixSize + kListHeaderBlockSize + 2);
  EXPECT_EQ(s.Bytes()[kEnginePrefixSize + kListHeaderVersionOffset], 1);  // version at least 1
  EXPECT_EQ(s.Bytes()[kEnginePrefixSize + kListHeaderBlockSize], 1);      // UTF-16 words
  EXPECT_EQ(s.Bytes()[kEnginePrefixSize + kListHeaderBlockSize + 1], 0);
  s.Seek(0);
  List back(&holder);
  // Reads into a list that has been used and cleared, so nothing of the earlier word may reappear.
  back.AddWord(u"OLD");
  back.Clear();
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(back.Count(), 0);
}

TEST_F(ResultList, RowsPrivateDataAndJoinsRoundTrip) {
  List l(&holder);
  for (auto w : {u"GO", u"GOES", u"WENT", u"CAT", u"DOG"}) l.AddWord(w, 3);
  l.At(3)->SetCategoryString(u"animal");
  ASSERT_TRUE(l.Join(0, 1, false));
  ASSERT_TRUE(l.Join(0, 2, false));
  l.SetDeleted(4, true);  // not saved
  l.SetModified(0x10);
  TQSMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  // Saving clears the modified flags, here the 0x10 set just before.
  EXPECT_EQ(l.GetModified(), 0);
  s.Seek(0);
  List back(&holder);
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(back.Words(), (std::vector<std::u16string>{u"CAT", u"GO"}));
  EXPECT_EQ(back.At(0)->GetCategory(), u"animal");
  EXPECT_EQ(back.JoinedWords(1), (std::vector<std::u16string>{u"GOES", u"WENT"}));
  // The reader must use up exactly what the writer produced, since further data may follow a list
  // in the same stream.
  EXPECT_EQ(s.Position(), s.Size());
}

TEST_F(ResultList, DisagreeingStoredCountIsRewritten) {
  List l(&holder);
  l.AddWord(u"A");
  l.AddWord(u"B");
  // The prefix first promises 2 + 3 = 5 rows while only 2 are written. Saving has to correct the
  // stored counts, or the reader would look for three rows that are not there.
  l.inflate_prefix_by = 3;
  TQSMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  int32_t stored, subtracted;
  std::memcpy(&stored, s.Bytes().data() + kEnginePrefixCountOffset, 4);
  std::memcpy(&subtracted, s.Bytes().data() + kEnginePrefixCountOffset + 4, 4);
  // The number of rows in the stream is the stored count less the subtracted count, so the
  // difference is checked and not either value alone.
  EXPECT_EQ(stored - subtracted, 2);
  s.Seek(0);
  List back(&holder);
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(back.Count(), 2);
}

TEST_F(ResultList, BadStreamsStopAtTheFirstBadRow) {
  List l(&holder);
  for (auto w : {u"A", u"B", u"C"}) l.AddWord(w);
  ASSERT_TRUE(l.Join(0, 1, false));
  TQSMemoryStream good;
  ASSERT_TRUE(l.SaveToStream(good));
  const std::vector<uint8_t> bytes = good.Bytes();
  const size_t rows_at = kEnginePrefixSize + kListHeaderBlockSize + 2;
  // Row "A": Int32 freq, Int32 length 1, "A", private flag, joined flag, Int32 n, row "B".
  const size_t a_private_flag = rows_at + 4 + 4 + 2;
  const size_t a_joined_count = a_private_flag + 2;

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t rows_kept;
  };
  // Overwrites bytes in a copy without changing its length, so each case differs from the good
  // stream only in the patched field.
  auto with = [&](size_t at, std::vector<uint8_t> patch) {
    std::vector<uint8_t> b = bytes;
    std::copy(patch.begin(), patch.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  std::vector<uint8_t> cut = bytes;
  // B is stored inside row A, so the stream holds the rows A and C. The cut falls in C, and A is
  // kept.
  cut.resize(cut.size() - 3);
  for (const Case& c : {
           Case{"truncated last row", cut, 1},
           Case{"private flag 7", with(a_private_flag, {7}), 0},
           Case{"huge joined count", with(a_joined_count, {0xFF, 0xFF, 0xFF, 0x7F}), 0},
           Case{"negative joined count", with(a_joined_count, {0xFF, 0xFF, 0xFF, 0xFF}), 0},
           Case{"bad word length", with(rows_at + 4, {0x00, 0x00, 0x00, 0x40}), 0},
           Case{"huge row count", with(kEnginePrefixCountOffset, {0xFF, 0xFF, 0xFF, 0x7F}), 0},
       }) {
    TQSMemoryStream s(c.bytes);
    List back(&holder);
    EXPECT_FALSE(back.ReadFromStream(s)) << c.what;
    // After a false return the list still holds the rows read before the bad one, so a caller must
    // not take it for empty.
    EXPECT_EQ(back.Count(), c.rows_kept) << c.what;
  }
}

TEST_F(ResultList, StopRequestEndsAReadWithFalse) {
  List l(&holder);
  l.AddWord(u"A");
  TQSMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  s.Seek(0);
  rt::SetStopState(2);
  List back(&holder);
  EXPECT_FALSE(back.ReadFromStream(s));
  // The reset is reached even when the check above fails, as EXPECT does not leave the test. The
  // tests below do not use the fixture and so would not reset the state themselves.
  rt::SetStopState(0);
}

TEST(ResultListHeadings, NumberTypeHeadings) {
  // The percent sign is replaced by the heading of the number type, and the first letter becomes a
  // capital.
  EXPECT_EQ(TQSBaseLemmaMatchCapableList::HeadingWithNumberType(u"freq. %", 0),
            TQSBaseLemmaMatchCapableList::HeadingWithNumberType(u"Freq. " + HeadingFromNumberType(0), 0));
  EXPECT_EQ(TQSBaseLemmaMatchCapableList::HeadingWithNumberType(u"word", 0), u"Word");
  EXPECT_EQ(TagToMatchAction(kTagDeleteMatched), ma_delete);
  // A tag that stands for no action falls back to marking, which deletes nothing.
  EXPECT_EQ(TagToMatchAction(12345), ma_mark);
}

TEST(ResultListAffixes, SplitAffixes) {
  std::u16string p, w, s;
  SplitAffixes(u"<n>cat<pl>", p, w, s);
  EXPECT_EQ(p + u"|" + w + u"|" + s, u"<n>|cat|<pl>");
  // The same strings are used again, so the tags of the first call must be cleared when the word
  // has none.
  SplitAffixes(u"cat", p, w, s);
  EXPECT_EQ(p + u"|" + w + u"|" + s, u"|cat|");
}

}  // namespace
}  // namespace qs
