// Saving a word list with several threads writes the bytes one thread
// writes: rows left out, joined rows, private data, long and Unicode words,
// 8-bit words, the rewritten row count; and a failed write fails the save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "tests/support/shared_block_environment.h"
#include "tests/wordlists/word_list_test_holder.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("ws"));

// Sets CORPUS_THREADS for the life of the object.
struct Threads {
  explicit Threads(const char* n) { setenv("CORPUS_THREADS", n, 1); }
  ~Threads() { unsetenv("CORPUS_THREADS"); }
};

struct Fixture {
  explicit Fixture(bool unicode) : list(&holder, &MakeEntryOf<TWordlistEntry>, 0x12345678, lt_wordlist) {
    holder.list = &list;
    holder.SetUnicode(unicode);
  }
  test::TestHolder holder;
  TQSWordList list;
};

// Row k's word: mostly short, now and then one too long for a row's
// one-piece record, accented (8-bit in code page 1252), CJK or beyond the
// BMP when the words are UTF-16, or empty.
std::u16string WordOf(int32_t k, bool unicode) {
  std::u16string w = u"w" + std::u16string(1, static_cast<char16_t>(u'a' + k % 26)) +
                     std::u16string(static_cast<size_t>(k % 7), u'x');
  for (int32_t v = k; v > 0; v /= 10) w += static_cast<char16_t>(u'0' + v % 10);
  if (k % 997 == 0) w += std::u16string(300, u'L');
  if (k % 5 == 1) w += u"\u00E9\u00DF";
  if (unicode && k % 11 == 2) w += u"\u4E2D\U0001F600";
  if (k % 4001 == 3) w.clear();
  return w;
}

// A list of `rows` rows: some deleted, some left out, some joined under
// another row (the head writes them), some with private data, some with
// affixes.
void Fill(TQSWordList& list, int32_t rows, bool unicode) {
  for (int32_t k = 0; k < rows; ++k) {
    const int32_t r = list.AddWordRow(WordOf(k, unicode), k % 50 + 1, k % 3 + 1, k % 13 == 0 ? u"<N>" : u"",
                                      k % 17 == 0 ? u"s" : u"", static_cast<float>(k % 9) / 8);
    TQSBaseListObject* e = list.Get(r);
    if (k % 101 == 5) e->deleted = true;
    if (k % 211 == 7) e->not_for_saving = true;
    if (k % 53 == 9) e->SetCategoryString(u"cat" + std::u16string(1, static_cast<char16_t>(u'0' + k % 10)));
    if (k % 29 == 11 && k >= 3) {
      list.Get(r - 1)->LinkJoined(e);
      list.Get(r - 1)->LinkJoined(list.Get(r - 3));
    }
  }
}

std::vector<uint8_t> SavedWith(const char* threads, bool unicode, int32_t rows) {
  Threads t(threads);
  Fixture f(unicode);
  Fill(f.list, rows, unicode);
  TQSMemoryStream s;
  EXPECT_TRUE(f.list.SaveToStream(s));
  return s.Bytes();
}

int32_t RowsWritten(int32_t rows) {
  Fixture f(true);
  Fill(f.list, rows, true);
  int32_t n = 0;
  for (int32_t r = 0; r < rows; ++r) n += f.list.GetNotForSaving(r) ? 0 : 1;
  return n;
}

TEST(WordListSaveThreads, SameBytesAsOneThread) {
  // Below the threads' threshold, one round of parts, and several rounds
  // with a short last part.
  for (const int32_t rows : {1000, 40000, 140003}) {
    for (const bool unicode : {true, false}) {
      SCOPED_TRACE(testing::Message() << rows << " rows, unicode " << unicode);
      const std::vector<uint8_t> one = SavedWith("1", unicode, rows);
      ASSERT_FALSE(one.empty());
      EXPECT_EQ(SavedWith("8", unicode, rows), one);
      EXPECT_EQ(SavedWith("3", unicode, rows), one);
    }
  }
}

TEST(WordListSaveThreads, ReadBackHoldsTheRowsWritten) {
  Threads t("8");
  constexpr int32_t kRows = 70001;
  const std::vector<uint8_t> bytes = SavedWith("8", true, kRows);
  Fixture g(true);
  TQSMemoryStream s(bytes);
  ASSERT_TRUE(g.list.ReadFromStream(s));
  EXPECT_EQ(g.list.Count(), RowsWritten(kRows));
  int32_t private_rows = 0, heads = 0;
  for (int32_t r = 0; r < g.list.Count(); ++r) {
    private_rows += g.list.Get(r)->PrivateObjExists() ? 1 : 0;
    heads += g.list.Get(r)->JoinedEntries().empty() ? 0 : 1;
  }
  EXPECT_GT(private_rows, 0);
  EXPECT_GT(heads, 0);
}

// A stream that takes `room` bytes and refuses the rest.
class TFullStream : public TQSMemoryStream {
 public:
  explicit TFullStream(size_t room) : room_(room) {}
  size_t Write(const void* src, size_t n) override {
    if (static_cast<size_t>(Position()) + n > room_) return 0;
    return TQSMemoryStream::Write(src, n);
  }

 private:
  size_t room_;
};

TEST(WordListSaveThreads, AFailedWriteFailsTheSave) {
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(threads);
    Threads t(threads);
    Fixture f(true);
    Fill(f.list, 140003, true);
    TFullStream s(1 << 20);
    EXPECT_FALSE(f.list.SaveToStream(s));
  }
}

}  // namespace
}  // namespace qs
