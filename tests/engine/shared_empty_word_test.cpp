// Words and the reading they go through: every empty word is one shared
// block that DisposeWord passes by, a stored word is read straight into its
// word, and a file stream serves small reads from a read buffer of its own
// while its position, seeks and writes stay where they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "engine/BaseHolder.h"
#include "engine/BaseStream.h"
#include "engine/StreamForms.h"

namespace qs {
namespace {

TEST(SharedEmptyWord, EveryEmptyWordIsTheSharedOneAndSurvivesDisposal) {
  TQSBaseHolder wide;
  TQSBaseHolder narrow;
  narrow.SetUnicode(false);
  std::vector<void*> empties = {NewWordA(""),
                                NewWordW(u""),
                                wide.NewWordFromString(u""),
                                narrow.NewWordFromString(u""),
                                wide.CopyWord(nullptr),
                                narrow.CopyWord(""),
                                TQSBaseHolder::BaseConvertedToUnicode(1252, "")};
  for (void* w : empties) {
    EXPECT_TRUE(IsSharedEmptyWord(w));
    EXPECT_EQ(wide.WordLength(w), 0u);
    EXPECT_EQ(narrow.WordLength(w), 0u);
  }
  // Disposed many times over (as every row's affixes are), it stays empty
  // and usable; a word with text is a block of its own.
  for (int round = 0; round < 3; ++round)
    for (void* w : empties) DisposeWord(w);
  void* again = wide.NewWordFromString(u"");
  EXPECT_EQ(again, empties[0]);
  EXPECT_EQ(wide.WordAsString(again), u"");
  EXPECT_EQ(narrow.WordAsString(again), u"");
  void* full = wide.NewWordFromString(u"ab");
  EXPECT_FALSE(IsSharedEmptyWord(full));
  EXPECT_EQ(wide.WordAsString(full), u"ab");
  EXPECT_EQ(wide.CompareWords(again, nullptr), 0);
  EXPECT_LT(wide.CompareWords(again, full), 0);
  DisposeWord(full);
  // An empty word converted and copied gives empty words again.
  char16_t* converted = TQSBaseHolder::BaseConvertedToUnicode(1252, static_cast<const char*>(again));
  EXPECT_TRUE(IsSharedEmptyWord(converted));
  DisposeWord(converted);
}

// The stored word form read by a holder: straight into the new word.
TEST(SharedEmptyWord, HolderReadsStoredWords) {
  struct Case {
    const char* name;
    bool unicode;
    std::vector<uint8_t> bytes;
    bool ok;
    std::u16string word;
  };
  auto le = [](int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Case> cases = {
      {"wide", true, cat(le(2), {'h', 0, 'i', 0}), true, u"hi"},
      {"narrow", false, cat(le(3), {'c', 'a', 't'}), true, u"cat"},
      {"nil", true, le(-1), true, u""},
      {"empty", false, le(0), true, u""},
      {"zero unit ends the word", true, cat(le(3), {'a', 0, 0, 0, 'b', 0}), true, u"a"},
      {"cut short", true, cat(le(3), {'a', 0, 'b', 0}), false, u""},
      {"negative", true, le(-2), false, u""},
      {"length cut", false, {1, 0}, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQSBaseHolder h;
    h.SetUnicode(c.unicode);
    TQSMemoryStream s(c.bytes);
    void* w = reinterpret_cast<void*>(uintptr_t{1});  // untouched on failure
    ASSERT_EQ(h.ReadWord(s, w), c.ok);
    if (!c.ok) {
      EXPECT_EQ(w, reinterpret_cast<void*>(uintptr_t{1}));
      continue;
    }
    EXPECT_EQ(h.WordAsString(w), c.word);
    EXPECT_EQ(IsSharedEmptyWord(w), c.word.empty() && c.bytes.size() == 4);
    DisposeWord(w);
  }
}

class FileStreamBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per process and test: ctest runs the tests of this fixture side by side.
    path_ = ::testing::TempDir() + "file_stream_buffer_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
    values_.resize(100000);  // 400,000 bytes: several read buffers
    std::iota(values_.begin(), values_.end(), 0);
    auto f = TQSFileStream::Open(path_, TQSFileStream::Mode::kCreate);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->WriteBuffer(values_.data(), values_.size() * 4));
    ASSERT_TRUE(f->Close());
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
  std::vector<int32_t> values_;
};

TEST_F(FileStreamBuffer, SmallReadsSeeksAndLargeReadsKeepTheirPlace) {
  auto f = TQSFileStream::Open(path_, TQSFileStream::Mode::kRead);
  ASSERT_TRUE(f);
  // Small reads across every buffer boundary.
  int32_t v = -1;
  for (int32_t i = 0; i < 40000; ++i) {
    ASSERT_TRUE(f->ReadInt32(v));
    ASSERT_EQ(v, i);
  }
  EXPECT_EQ(f->Position(), 160000);
  EXPECT_EQ(f->Remaining(), 240000);
  // Back a little (inside the buffer) and a long way (before it).
  ASSERT_TRUE(f->Seek(159996));
  ASSERT_TRUE(f->ReadInt32(v));
  EXPECT_EQ(v, 39999);
  ASSERT_TRUE(f->Seek(8));
  EXPECT_EQ(f->Position(), 8);
  ASSERT_TRUE(f->ReadInt32(v));
  EXPECT_EQ(v, 2);
  // A read larger than the buffer, begun inside it.
  std::vector<int32_t> big(50000);
  ASSERT_TRUE(f->ReadBuffer(big.data(), big.size() * 4));
  EXPECT_EQ(big.front(), 3);
  EXPECT_EQ(big.back(), 50002);
  EXPECT_EQ(f->Position(), 12 + 200000);
  ASSERT_TRUE(f->Skip(4));
  ASSERT_TRUE(f->ReadInt32(v));
  EXPECT_EQ(v, 50004);
  // At the end: a short read, then nothing.
  ASSERT_TRUE(f->Seek(399998));
  EXPECT_FALSE(f->ReadInt32(v));
  EXPECT_EQ(f->Position(), 400000);
  EXPECT_EQ(f->Read(&v, 4), 0u);
  EXPECT_FALSE(f->Skip(1));
}

TEST_F(FileStreamBuffer, WritesAfterReadsLandAtTheStreamsPosition) {
  {
    auto f = TQSFileStream::Open(path_, TQSFileStream::Mode::kReadWrite);
    ASSERT_TRUE(f);
    int32_t v = -1;
    ASSERT_TRUE(f->ReadInt32(v));  // fills the buffer far beyond this value
    ASSERT_TRUE(f->WriteInt32(-7));
    EXPECT_EQ(f->Position(), 8);
    ASSERT_TRUE(f->ReadInt32(v));
    EXPECT_EQ(v, 2);
    ASSERT_TRUE(f->Seek(80000 * 4));
    ASSERT_TRUE(f->ReadInt32(v));
    EXPECT_EQ(v, 80000);
    ASSERT_TRUE(f->Seek(70000 * 4));  // before the buffer now held
    ASSERT_TRUE(f->WriteInt32(-8));
    ASSERT_TRUE(f->ReadInt32(v));
    EXPECT_EQ(v, 70001);
    ASSERT_TRUE(f->Close());
  }
  auto f = TQSFileStream::Open(path_, TQSFileStream::Mode::kRead);
  ASSERT_TRUE(f);
  std::vector<int32_t> back(values_.size());
  ASSERT_TRUE(f->ReadBuffer(back.data(), back.size() * 4));
  values_[1] = -7;
  values_[70000] = -8;
  EXPECT_EQ(back, values_);
}

}  // namespace
}  // namespace qs

// The length of a word is found in blocks: every start alignment and every
// length up to a few blocks, each with a word right behind its end.
TEST(WordLength, EveryAlignmentAndLength) {
  std::vector<char16_t> buffer(96, u'x');
  for (size_t start = 0; start < 16; ++start) {
    for (size_t length = 0; length < 40; ++length) {
      std::fill(buffer.begin(), buffer.end(), u'x');
      buffer[start + length] = 0;
      ASSERT_EQ(qs::WordLengthW(buffer.data() + start), length) << start << " " << length;
    }
  }
  EXPECT_EQ(qs::WordLengthW(nullptr), 0u);
}
