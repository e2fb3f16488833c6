// The stored forms of strings, words, string lists and the engine prefix:
// bytes checked by hand, round trips, and refusal of truncated or corrupt input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/StreamForms.h"
#include "tests/support/fifo.h"

namespace {

using qs::TQSMemoryStream;
using Bytes = std::vector<uint8_t>;

// Writes values to a memory stream, compares the bytes with ones worked out by hand, rewinds and
// reads them back. Numbers are stored little-endian; a string is a 32-bit count of UTF-16 units
// followed by the units, and a string list is a count followed by such strings. Reading starts at
// the current position, so a test must rewind first and read in the order of writing. Later tests
// feed damaged bytes to the same readers and repeat the round trip on a real file.
TEST(StreamForms, StringBytes) {
  TQSMemoryStream m;
  ASSERT_TRUE(qs::WriteAString(m, u"Ab\u00e9"));
  EXPECT_EQ(m.Bytes(), (Bytes{3, 0, 0, 0, 'A', 0, 'b', 0, 0xE9, 0}));
  m.Seek(0);
  std::u16string back;
  ASSERT_TRUE(qs::ReadAString(m, back));
  EXPECT_EQ(back, u"Ab\u00e9");
  EXPECT_EQ(m.Remaining(), 0);
}

TEST(StreamForms, WordBytesBothEncodingsAndNil) {
  TQSMemoryStream m;
  ASSERT_TRUE(qs::WriteUnknownLengthWordA(m, "hi"));
  ASSERT_TRUE(qs::WriteUnknownLengthWordW(m, u"h\u0131"));
  ASSERT_TRUE(qs::WriteUnknownLengthWordW(m, nullptr));
  ASSERT_TRUE(qs::WriteUnknownLengthWordA(m, ""));
  // The length counts units, not bytes: 2 takes two bytes in the narrow form and four in the wide
  // one, where U+0131 is 0x31, 0x01. A null pointer is stored as length -1 and so stays distinct
  // from the empty word, length 0. Nothing records the encoding, so the reader has to call the
  // matching form.
  EXPECT_EQ(m.Bytes(), (Bytes{2, 0, 0, 0, 'h', 'i',                    //
                              2, 0, 0, 0, 'h', 0, 0x31, 0x01,          //
                              0xFF, 0xFF, 0xFF, 0xFF,                  //
                              0, 0, 0, 0}));
  m.Seek(0);
  std::string a;
  std::u16string w;
  bool nil = true;
  ASSERT_TRUE(qs::ReadUnknownLengthWordA(m, a, &nil));
  EXPECT_EQ(a, "hi");
  EXPECT_FALSE(nil);
  ASSERT_TRUE(qs::ReadUnknownLengthWordW(m, w, &nil));
  EXPECT_EQ(w, u"h\u0131");
  ASSERT_TRUE(qs::ReadUnknownLengthWordW(m, w, &nil));
  EXPECT_TRUE(nil);
  EXPECT_TRUE(w.empty());
  ASSERT_TRUE(qs::ReadUnknownLengthWordA(m, a, &nil));
  EXPECT_FALSE(nil);
  EXPECT_TRUE(a.empty());
}

TEST(StreamForms, StringListRoundTrip) {
  TQSMemoryStream m;
  std::vector<std::u16string> in = {u"one", u"", u"three"};
  ASSERT_TRUE(qs::WriteStringList(m, in));
  EXPECT_EQ(m.Size(), 4 + (4 + 6) + 4 + (4 + 10));
  m.Seek(0);
  std::vector<std::u16string> out;
  ASSERT_TRUE(qs::ReadStringList(m, out));
  EXPECT_EQ(out, in);
}

// Each corrupt input is refused and leaves the output as it was.
TEST(StreamForms, CorruptInputsRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Three units need 6 bytes but only 4 follow; 0x7FFFFFFF units need 4294967294 bytes, a size
  // that does not fit a signed 32-bit number.
  const Case strings[] = {
      {"negative length", {0xFE, 0xFF, 0xFF, 0xFF}},
      {"length beyond the bytes", {3, 0, 0, 0, 'a', 0, 'b', 0}},
      {"huge length", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}},
      {"truncated length", {3, 0}},
  };
  for (const auto& c : strings) {
    TQSMemoryStream m(c.bytes);
    std::u16string out = u"kept";
    EXPECT_FALSE(qs::ReadAString(m, out)) << c.what;
    EXPECT_EQ(out, u"kept") << c.what;
  }
  // 0x00100000 is 1048576 strings, each at least 4 bytes long, with 4 bytes left. In the second
  // case the first, empty string reads well before the next asks for 10 bytes and finds 2, so
  // strings already read must not reach the output.
  const Case lists[] = {
      {"count beyond the bytes", {0x00, 0x00, 0x10, 0x00, 0, 0, 0, 0}},
      {"second string cut", {2, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 'x', 0}},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : lists) {
    TQSMemoryStream m(c.bytes);
    std::vector<std::u16string> out = {u"kept"};
    EXPECT_FALSE(qs::ReadStringList(m, out)) << c.what;
    EXPECT_EQ(out.size(), 1u) << c.what;
  }
  // Length -2 is refused, whereas -1 reads as nil.
  TQSMemoryStream w(Bytes{0xFE, 0xFF, 0xFF, 0xFF});
  std::u16string word;
  EXPECT_FALSE(qs::ReadUnknownLengthWordW(w, word));
  TQSMemoryStream w2(Bytes{2, 0, 0, 0, 'a', 0, 'b'});
  EXPECT_FALSE(qs::ReadUnknownLengthWordW(w2, word));
}

TEST(StreamForms, EnginePrefixBytesAndRewrite) {
  qs::TEnginePrefix p;
  p.list_type = 19;
  p.grid_kind = 8;
  p.signature = 0x01020304;
  p.stored_entry_count = 5;
  p.subtracted_count = 2;
  p.node_sw_count = 7;
  p.flags = qs::slf_has_words | qs::slf_has_affixes;
  TQSMemoryStream m;
  m.WriteByte(0xAA);  // the prefix need not start the stream
  int64_t pos = -1;
  ASSERT_TRUE(qs::WriteEnginePrefix(m, p, &pos));
  // pos is where the stored count lies, 12 bytes into the prefix that starts at 1, not where the
  // prefix itself starts.
  EXPECT_EQ(pos, 1 + 12);
  const Bytes want = {0xAA,                              //
                      'Q', 'S', 'L', 'E', 1, 0, 19, 8,   // magic, layout 1, type, grid kind
                      4,   3,   2,   1,                  // signature
                      5,   0,   0,   0,   2, 0, 0,  0,   // stored count, subtracted count
                      7,   0,   0,   0,                  // node search-word count
                      0x18, 0,  0,   0,   0, 0, 0,  0};  // flags, reserved
  EXPECT_EQ(m.Bytes(), want);

  // Overwrites the two counts at pos and leaves the stream at its end, so that later writes
  // append.
  ASSERT_TRUE(qs::RewriteEnginePrefixCounts(m, pos, 3, 0));
  EXPECT_EQ(m.Position(), m.Size());
  m.Seek(1);
  qs::TEnginePrefix q;
  ASSERT_TRUE(qs::ReadEnginePrefix(m, q));
  EXPECT_EQ(q.stored_entry_count, 3);
  EXPECT_EQ(q.subtracted_count, 0);
  EXPECT_EQ(q.signature, 0x01020304);
  EXPECT_EQ(q.flags, p.flags);
  EXPECT_EQ(q.list_type, 19);
}

TEST(StreamForms, EnginePrefixRefusals) {
  qs::TEnginePrefix p;
  p.stored_entry_count = 1;
  TQSMemoryStream good;
  qs::WriteEnginePrefix(good, p);
  auto refused = [](Bytes b) {
    TQSMemoryStream m(std::move(b));
    qs::TEnginePrefix q;
    q.signature = 99;
    bool ok = qs::ReadEnginePrefix(m, q);
    return !ok && q.signature == 99;
  };
  Bytes bad_magic = good.Bytes();
  bad_magic[0] = 'X';
  EXPECT_TRUE(refused(bad_magic));
  Bytes newer = good.Bytes();
  newer[4] = 2;
  EXPECT_TRUE(refused(newer));
  Bytes negative = good.Bytes();
  // Byte 15 is the top byte of the stored count, so 0x80 makes it negative. Byte 16, changed
  // below, is the low byte of the subtracted count, and 2 exceeds the stored count of 1.
  negative[15] = 0x80;
  EXPECT_TRUE(refused(negative));
  Bytes too_many_subtracted = good.Bytes();
  too_many_subtracted[16] = 2;
  EXPECT_TRUE(refused(too_many_subtracted));
  // Keeps 20 of the 32 bytes, ending just after the two counts.
  Bytes cut(good.Bytes().begin(), good.Bytes().begin() + 20);
  EXPECT_TRUE(refused(cut));
}

TEST(StreamForms, FileStreamRoundTrip) {
  std::string path = ::testing::TempDir() + "stream_forms_file.bin";
  {
    auto f = qs::TQSFileStream::Open(path, qs::TQSFileStream::Mode::kCreate);
    ASSERT_TRUE(f);
    ASSERT_TRUE(qs::WriteAString(*f, u"file text"));
    ASSERT_TRUE(f->WriteInt32(42));
    EXPECT_TRUE(f->Close());
  }
  auto f = qs::TQSFileStream::Open(path, qs::TQSFileStream::Mode::kRead);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Size(), 4 + 18 + 4);
  std::u16string t;
  int32_t v = 0;
  ASSERT_TRUE(qs::ReadAString(*f, t));
  ASSERT_TRUE(f->ReadInt32(v));
  EXPECT_EQ(t, u"file text");
  EXPECT_EQ(v, 42);
  EXPECT_FALSE(f->ReadInt32(v));
  f.reset();
  // Reading and writing in turn on one file stream.
  auto rw = qs::TQSFileStream::Open(path, qs::TQSFileStream::Mode::kReadWrite);
  ASSERT_TRUE(rw);
  ASSERT_TRUE(rw->ReadInt32(v));
  EXPECT_EQ(v, 9);  // the string's length
  ASSERT_TRUE(rw->WriteInt32(0x00410041));  // overwrites the first two units
  // Reading goes on where the write stopped, at offset 8: the bytes 41 00 41 00 replaced "fi", and
  // the next four, 6C 00 65 00, read as 0x0065006C.
  ASSERT_TRUE(rw->ReadInt32(v));
  EXPECT_EQ(v, 0x0065006C);  // "le" follows the two units written
  ASSERT_TRUE(rw->Seek(0));
  ASSERT_TRUE(qs::ReadAString(*rw, t));
  EXPECT_EQ(t, u"AAle text");
  EXPECT_TRUE(rw->Close());
  std::remove(path.c_str());
  EXPECT_FALSE(qs::TQSFileStream::Open(path, qs::TQSFileStream::Mode::kRead));
}

// Word-list, statistics and swap files are read through the file stream: a
// FIFO or a folder of that name is refused at once.
TEST(StreamForms, FileStreamRefusesWhatIsNotARegularFile) {
  qs::test::ScopedFifo fifo(::testing::TempDir() + "stream_forms_fifo." + std::to_string(::getpid()));
  ASSERT_TRUE(fifo.ok());
  bool opened = true;
  // Opening a FIFO for reading normally waits for a writer, so the first thing to prove is that
  // Open returns at all. opened starts as true, so the false checked below must come from the
  // call.
  ASSERT_TRUE(fifo.ReturnsPromptly<bool>(
      [&] { return qs::TQSFileStream::Open(fifo.path(), qs::TQSFileStream::Mode::kRead) != nullptr; }, &opened));
  EXPECT_FALSE(opened);
  EXPECT_FALSE(qs::TQSFileStream::Open(::testing::TempDir(), qs::TQSFileStream::Mode::kRead));
}

}  // namespace
