// The text buffer reader: chunk boundaries in every encoding (joining the
// chunks gives the text exactly once), the encoding decision, the question
// about UTF-8 texts, the pre-processing steps, window mode, ZIP entries,
// the processed-buffer stream and texts that are empty, damaged or missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "results/BufferProcessor.h"
#include "reader/BufferProcessorChunks.h"
#include "reader/TagHandler.h"
#include "results/Textoriumholder.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "setstore7.h"
#include "tests/results/english_holder.h"
#include "tests/support/hostile_zip.h"
#include "tests/support/unique_block.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

using Holder = test::EnglishHolder;

struct Chunk {
  bool wide = false;
  std::u16string textW;
  std::string textA;
  std::vector<uint16_t> kinds;  // count + 2
  int32_t start = 0, end = 0, index = 0, last = 0, text_number = 0;
};

// A reader that keeps a copy of every chunk it is handed.
class Capture : public TBufferProcessor {
 public:
  Capture(TTextoriumholder* h, const TChosenFileDetailsFullRec& d, TTextTagHandler* th = nullptr,
          bool precomposed = false)
      : TBufferProcessor(h, true, false, precomposed, lt_wordlist, d, th, nullptr, nullptr) {}
  bool ProcessAChunkOfFile(int32_t text_number, int32_t chunk_index, int32_t last) override {
    Chunk c;
    c.wide = ChunkIsUnicode();
    const int32_t n = ValidBufferCharacters();
    if (c.wide) c.textW.assign(TextW(), static_cast<size_t>(n));
    else c.textA.assign(TextA(), static_cast<size_t>(n));
    c.kinds.assign(Wchar_Kinds(), Wchar_Kinds() + n + 2);
    EXPECT_EQ(WChar_Kinds_End(), Wchar_Kinds() + n + 1);
    c.start = ChunkStartByte();
    c.end = LastChunkEndedAt();
    c.index = chunk_index;
    c.last = last;
    c.text_number = text_number;
    chunks.push_back(std::move(c));
    if (cut_lower) CutLowerCaseWords();
    if (cut_lower) chunks.back().kinds.assign(Wchar_Kinds(), Wchar_Kinds() + n + 2);
    return true;
  }
  std::u16string JoinedW() const {
    std::u16string s;
    for (const Chunk& c : chunks) s += c.textW;
    return s;
  }
  std::string JoinedA() const {
    std::string s;
    for (const Chunk& c : chunks) s += c.textA;
    return s;
  }
  bool Read() { return SetupTheBuffer() && ReadAndProcess(1); }
  std::vector<Chunk> chunks;
  bool cut_lower = false;
};

class BufferProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseUniqueSettingsBlock("rd");
    SetupSetstoreSharing();
    rt::SetStopState(0);
    dir_ = fs::temp_directory_path() / ("qs_reader_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  TChosenFileDetailsFullRec Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return Record(name);
  }
  TChosenFileDetailsFullRec Record(const std::string& name, int32_t zip_entry = 0) {
    TChosenFileDetailsFullRec d;
    d.folder = rt::Utf8ToUtf16(dir_.string());
    d.short_name = rt::Utf8ToUtf16(name);
    d.zip_entry = zip_entry;
    return d;
  }
  fs::path dir_;
};

std::string Utf16LE(const std::u16string& s, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::string Utf16BE(const std::u16string& s) {
  std::string out("\xFE\xFF", 2);
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

// Lines of words of several lengths; `extra` is mixed into the words.
std::u16string Lines(size_t chars, const std::u16string& extra) {
  std::u16string s;
  size_t k = 0;
  while (s.size() < chars) {
    s += u"word";
    s += extra;
    s += static_cast<char16_t>(u'a' + k % 26);
    s += (++k % 11 == 0) ? u"\r\n" : u" ";
  }
  s.resize(chars);
  return s;
}

// ---- chunk boundaries ------------------------------------------------------------------

TEST_F(BufferProcessorTest, TwoMiBIsTwoChunksAndOneByteLessIsOne) {
  Holder h;
  h.SetUnicode(false);
  // Line breaks every 100 bytes; the last one lies 40 bytes before the end.
  std::string text;
  while (text.size() < size_t(kChunkBytes)) text += std::string(98, 'x') + "\r\n";
  text.resize(kChunkBytes);
  text.replace(kChunkBytes - 42, 2, "\r\n");
  Capture two(&h, Write("two.txt", text));
  ASSERT_TRUE(two.Read());
  ASSERT_EQ(two.chunks.size(), 2u);
  EXPECT_EQ(two.chunks[1].textA.substr(0, 1), "\n");  // the last control character begins chunk 1
  EXPECT_EQ(two.chunks[0].end, kChunkBytes - 41);
  EXPECT_EQ(two.chunks[1].start, kChunkBytes - 41);
  EXPECT_EQ(two.JoinedA(), text + " ");  // the final chunk ends with the appended space

  Capture one(&h, Write("one.txt", text.substr(0, kChunkBytes - 1)));
  ASSERT_TRUE(one.Read());
  ASSERT_EQ(one.chunks.size(), 1u);
  EXPECT_EQ(one.JoinedA(), text.substr(0, kChunkBytes - 1) + " ");
}

TEST_F(BufferProcessorTest, OnlyTheChunkThatReachesTheEndIsFinal) {
  // 4 MiB - 5 bytes: two chunks are expected, but the first gives back 50
  // bytes, so the second (the last expected) stops short of the end and is
  // cut back like any other; a third holds the rest.
  Holder h;
  h.SetUnicode(false);
  std::string text(2 * size_t(kChunkBytes) - 5, 'x');
  text[kChunkBytes - 50] = ' ';
  text[2 * kChunkBytes - 200] = ' ';
  Capture r(&h, Write("three.txt", text));
  ASSERT_TRUE(r.Read());
  ASSERT_EQ(r.chunks.size(), 3u);
  EXPECT_EQ(r.chunks[1].end, 2 * kChunkBytes - 200);
  EXPECT_EQ(r.chunks[2].last, 2);
  EXPECT_EQ(r.JoinedA(), text + " ");
}

TEST_F(BufferProcessorTest, ChunkWithoutBreakKeepsItsEnd) {
  Holder h;
  h.SetUnicode(false);
  std::string text(kChunkBytes + 500, 'q');
  text[100] = ' ';
  Capture r(&h, Write("nobreak.txt", text));
  ASSERT_TRUE(r.Read());
  ASSERT_EQ(r.chunks.size(), 2u);
  EXPECT_EQ(r.chunks[0].textA.size(), size_t(kChunkBytes));
  EXPECT_EQ(r.chunks[1].start, kChunkBytes);
  EXPECT_EQ(r.JoinedA(), text + " ");
}

TEST_F(BufferProcessorTest, EveryEncodingJoinsToTheTextOnce) {
  // Multi-byte letters, a surrogate pair and, around each 2 MiB boundary, a
  // stretch with no space at all, so that the cut must fall between two
  // characters of the encoding itself.
  std::u16string text = Lines(2'500'000, u"\u00E9\u4E2D");
  auto no_spaces = [&](size_t at) {
    for (size_t i = at - 12000; i < at + 12000; ++i) text[i] = (i % 3 == 0) ? u'\u00E9' : u'\u4E2D';
  };
  // UTF-16: the first chunk holds units 0..1048574 after the mark, the second
  // ends at unit 2097148 once the first has given back a high surrogate.
  no_spaces(1'048'575);
  no_spaces(2'097'148);
  text.replace(1'048'574, 2, u"\U0001F600");
  text.replace(2'097'148, 2, u"\U0001F600");
  // UTF-8: a four-byte character across byte 2,097,152.
  size_t bytes = 0, at = 0;
  while (bytes < 2'097'152 - 2'000) bytes += rt::Utf16ToUtf8(std::u16string(1, text[at++])).size();
  no_spaces(at + 2'000);
  bytes = 0;
  at = 0;
  while (bytes + rt::Utf16ToUtf8(std::u16string(1, text[at])).size() <= 2'097'151)
    bytes += rt::Utf16ToUtf8(std::u16string(1, text[at++])).size();
  text.replace(at, 2, u"\U0001F600");
  ASSERT_LT(bytes, 2'097'152u);
  ASSERT_GT(bytes + 4, 2'097'152u);

  struct Case {
    const char* name;
    std::string bytes;
    bool unicode_file;
  } cases[] = {
      {"utf8.txt", rt::Utf16ToUtf8(text), false},
      {"utf16le.txt", Utf16LE(text, true), true},
      {"utf16be.txt", Utf16BE(text), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Holder h;
    Capture r(&h, Write(c.name, c.bytes));
    ASSERT_TRUE(r.Read());
    EXPECT_GE(r.chunks.size(), 2u);
    EXPECT_EQ(r.JoinedW(), text + u" ");
    for (size_t i = 1; i < r.chunks.size(); ++i) EXPECT_EQ(r.chunks[i].start, r.chunks[i - 1].end);
    EXPECT_EQ(r.FileHandledInfo.IsUnicode, c.unicode_file ? 1 : 0);
    EXPECT_EQ(r.FileSignatureBytes, c.unicode_file ? 2 : 0);
    EXPECT_EQ(r.LittleEndian, std::string(c.name) == "utf16be.txt");
    EXPECT_EQ(r.FileHandledInfo.ConvertedFromUTF8, c.unicode_file ? 0 : 1);
  }
}

TEST_F(BufferProcessorTest, CodePageTextJoinsAsEightBitOrConverted) {
  std::string text;
  for (size_t i = 0; text.size() < 5'000'000; ++i) text += (i % 7 == 0) ? "caf\xE9 \x80uro\n" : "na\xEFve ";
  for (bool unicode : {false, true}) {
    SCOPED_TRACE(unicode);
    Holder h;
    h.SetUnicode(unicode);
    Capture r(&h, Write("cp1252.txt", text));
    ASSERT_TRUE(r.Read());
    ASSERT_EQ(r.chunks.size(), 3u);
    if (!unicode) {
      EXPECT_FALSE(r.chunks[0].wide);
      EXPECT_EQ(r.JoinedA(), text + " ");
    } else {
      // Not valid UTF-8: the text settings' code page (1252) decodes it.
      EXPECT_TRUE(r.chunks[0].wide);
      std::u16string expected;
      ASSERT_TRUE(rt::CodePageToUtf16(1252, text, expected));
      EXPECT_EQ(r.JoinedW(), expected + u" ");
      EXPECT_EQ(r.FileHandledInfo.ConvertedFromUTF8, 0);
    }
  }
}

TEST_F(BufferProcessorTest, CutBackRoutines) {
  // Control characters first, then spaces, within 9,999 units.
  std::string a = "ab\ncd ef";
  EXPECT_EQ(CutBackChunkEnd8(reinterpret_cast<const uint8_t*>(a.data()), a.size()), 2u);
  std::string b = "abc def";
  EXPECT_EQ(CutBackChunkEnd8(reinterpret_cast<const uint8_t*>(b.data()), b.size()), 3u);
  // No break: an unfinished UTF-8 sequence is left for the next chunk.
  std::string c(20000, 'x');
  c += "\xE4\xB8";
  EXPECT_EQ(CutBackChunkEnd8(reinterpret_cast<const uint8_t*>(c.data()), c.size()), 20000u);
  c += "\xAD";
  EXPECT_EQ(CutBackChunkEnd8(reinterpret_cast<const uint8_t*>(c.data()), c.size()), c.size());
  // A break 10,000 units back is too far.
  std::u16string u = u" " + std::u16string(9999, u'x');
  EXPECT_EQ(CutBackChunkEnd16(u.data(), u.size()), u.size());
  u.back() = 0xD83D;
  EXPECT_EQ(CutBackChunkEnd16(u.data(), u.size()), u.size() - 1);
}

// ---- encoding decision -----------------------------------------------------------------

TEST_F(BufferProcessorTest, ShortTextsAreNeverUtf16) {
  for (const std::string& bytes : {std::string("a"), std::string("\xFF\xFE", 2), std::string("ab")}) {
    Holder h;
    Capture r(&h, Write("short.txt", bytes));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.FileHandledInfo.IsUnicode, 0);
    ASSERT_EQ(r.chunks.size(), 1u);
  }
}

TEST_F(BufferProcessorTest, HtmlStart) {
  struct Case {
    std::string text;
    bool html;
  } cases[] = {{"<HTML><p>a &amp; b</p>", true},
               {"<Html>x", true},
               {"<html >x", false},
               {"<html>", true},  // six characters are enough
               {"<htm>", false},
               {"\xEF\xBB\xBF<hTmL>x", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Holder h;
    h.SetUnicode(false);
    Capture r(&h, Write("page.htm", c.text));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.FileHandledInfo.IsHTML, c.html ? 1 : 0);
    EXPECT_EQ(h.Unicode(), c.html || c.text[0] == '\xEF');
  }
  // Entities are replaced in HTML texts.
  Holder h;
  Capture r(&h, Write("ent.htm", "<HTML> a &lt;b&gt; &#233;"));
  ASSERT_TRUE(r.Read());
  EXPECT_EQ(r.JoinedW(), u"<HTML> a <b> \u00E9 ");
}

TEST_F(BufferProcessorTest, Utf8SignatureQuestion) {
  const std::string text = "\xEF\xBB\xBFna\xC3\xAFve text";
  ASSERT_EQ(SetConvertTextFileOptions(8 | 4 | 1), 1);
  {
    // Without a dialog the answer is "no to all": the text is read as UTF-8,
    // converted; the read that goes on reports no failure, the question is a
    // warning and is not asked again.
    Holder h;
    h.SetUnicode(false);
    Capture r(&h, Write("sig.txt", text));
    rt::ClearFailureMessage();
    rt::ForgetWarnings();
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(rt::FailureMessage(), u"");
    ASSERT_EQ(rt::Warnings().size(), 1u);
    EXPECT_NE(rt::Warnings()[0].find(u"(answered: no to all)"), std::u16string::npos);
    rt::ForgetWarnings();
    EXPECT_FALSE(r.PleaseConvertTheFileToUnicode);
    EXPECT_EQ(r.JoinedW(), u"na\u00EFve text ");
    EXPECT_EQ(r.FileHandledInfo.HasUTF8Signature, 1);
    EXPECT_TRUE(h.Unicode());
    EXPECT_EQ(GetConvertTextFileOptions(), 8 | 1);
    ASSERT_EQ(SetConvertTextFileOptions(8 | 4 | 1), 1);
  }
  {
    // "Yes": nothing of the text is processed and the holder is asked to convert.
    Holder h;
    Capture r(&h, Write("sig.txt", text));
    r.AskToSaveInUnicode = [](const std::u16string&) { return kAnswerToSaveYes; };
    EXPECT_TRUE(r.SetupTheBuffer());
    EXPECT_FALSE(r.ReadAndProcess(1));
    EXPECT_TRUE(r.PleaseConvertTheFileToUnicode);
    EXPECT_TRUE(r.chunks.empty());
    EXPECT_EQ(GetConvertTextFileOptions(), 8 | 4 | 1);
  }
  {
    // "Yes to all" also stops the question for later texts.
    Holder h;
    Capture r(&h, Write("sig.txt", text));
    r.AskToSaveInUnicode = [](const std::u16string&) { return kAnswerToSaveYesToAll; };
    EXPECT_FALSE(r.Read());
    EXPECT_EQ(GetConvertTextFileOptions(), 8 | 1);
  }
}

TEST_F(BufferProcessorTest, PrecompositionInEveryChunk) {
  std::u16string text = Lines(1'500'000, u"");
  text.replace(10, 2, u"e\u0301");
  text.replace(1'400'000, 2, u"e\u0301");  // in the second chunk of the UTF-16 text
  Holder h;
  Capture r(&h, Write("decomposed.txt", Utf16LE(text, true)), nullptr, true);
  ASSERT_TRUE(r.Read());
  ASSERT_EQ(r.chunks.size(), 2u);
  const std::u16string joined = r.JoinedW();
  EXPECT_EQ(joined.find(u"e\u0301"), std::u16string::npos);
  EXPECT_EQ(joined, rt::Precomposed(text) + u" ");
}

// ---- pre-processing ------------------------------------------------------------------

TEST_F(BufferProcessorTest, HeaderCutByAlternatives) {
  ASSERT_EQ(SetEndOfTextHeader(u"<end of header>;*** START"), 1);
  {
    Holder h;
    Capture r(&h, Write("h1.txt", "Title\nsome *** start here\nbody text"));
    ASSERT_TRUE(r.Read());
    const Chunk& c = r.chunks[0];
    const size_t cut = std::string("Title\nsome *** start").size();
    EXPECT_EQ(r.HeaderLengthInChars(), int32_t(cut));
    EXPECT_EQ(c.textW.substr(0, cut), std::u16string(cut, u' '));
    for (size_t i = 0; i < cut; ++i) EXPECT_EQ(c.kinds[i], 0) << i;
    EXPECT_NE(c.kinds[cut + 1], 0);
  }
  {
    // The first alternative wins when present.
    Holder h;
    Capture r(&h, Write("h2.txt", "a *** START b <END of HEADER> c"));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.HeaderLengthInChars(), int32_t(std::string("a *** START b <END of HEADER>").size()));
  }
}

TEST_F(BufferProcessorTest, CutLowerCaseWordsKeepsCat) {
  Holder h;
  Capture r(&h, Write("cat.txt", "the Cat sat"));
  r.cut_lower = true;
  ASSERT_TRUE(r.Read());
  const std::vector<uint16_t>& k = r.chunks[0].kinds;
  for (int i : {0, 1, 2, 8, 9, 10}) EXPECT_EQ(k[i], kKindCutLowerCaseWord) << i;
  for (int i : {4, 5, 6}) EXPECT_TRUE(k[i] & 0x100) << i;
}

TEST_F(BufferProcessorTest, MultiWordUnitSpan) {
  ASSERT_EQ(SetWordListClusterTag(u"<mwu>"), 1);
  const std::string text = "in <mwu>New York</mwu> today";
  const size_t space = text.find("w Y") + 1;
  for (int32_t limit : {100, 5}) {
    ASSERT_EQ(SetIgnoreTagsSpan(limit), 1);
    Holder h;
    Capture r(&h, Write("mwu.txt", text));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.chunks[0].kinds[space] == kKindMultiWordUnitJoin, limit == 100) << limit;
    EXPECT_TRUE(r.chunks[0].kinds[space - 1] & 0x100);
  }
}

TEST_F(BufferProcessorTest, AllowedCharactersInsideWordsAndNumbers) {
  settings::TTextsett_rec32 ts = test::EnglishTextSettings();
  ts.lang.extra_ansi[0] = u'\'';
  ts.lang.hyphen_breaks_word = 0;
  Holder h(ts);
  Capture r(&h, Write("allow.txt", "don't well-known 3.5 end. x"));
  ASSERT_TRUE(r.Read());
  const Chunk& c = r.chunks[0];
  EXPECT_EQ(c.textW, u"don't well-known 3.5 end. x ");
  EXPECT_EQ(c.kinds[3], 0x0200);    // the apostrophe continues the word
  EXPECT_EQ(c.kinds[10], 0x0200);   // so does the hyphen
  EXPECT_EQ(c.kinds[18], 0x0204);   // the point inside the number
  EXPECT_TRUE(c.kinds[24] & 0x10);  // the full stop stays punctuation
}

TEST_F(BufferProcessorTest, TagsAreBlankedAndKindArrayEndsWithTwoZeros) {
  settings::TTextsett_rec32 ts = test::EnglishTextSettings();
  ts.ignore_tags.start_symbol[0] = u'<';
  ts.ignore_tags.end_symbol[0] = u'>';
  ASSERT_EQ(SetIgnoreTagsSpan(100), 1);
  Holder h(ts);
  TTextTagHandler th(0x0409, 1252, ts.ignore_tags);
  Capture r(&h, Write("tags.txt", std::string("a <b>word</b> \0\0z", 17)), &th);
  ASSERT_TRUE(r.Read());
  const Chunk& c = r.chunks[0];
  ASSERT_EQ(c.kinds.size(), c.textW.size() + 2);
  EXPECT_EQ(c.kinds[c.textW.size()], 0);
  EXPECT_EQ(c.kinds[c.textW.size() + 1], 0);
  EXPECT_EQ(c.kinds[2], kKindTag);
  EXPECT_EQ(c.textW.substr(13, 3), u"   ");  // the NULs became spaces
  EXPECT_TRUE(c.kinds[5] & 0x100);
}

// A tag cut by a chunk end is blanked whole, whichever chunk holds its start:
// nested tags with nothing between them, the cut at every offset of a small
// chunk, in 8-bit and UTF-16 texts.
TEST_F(BufferProcessorTest, ATagAcrossAChunkEndIsBlankedWhole) {
  settings::TTextsett_rec32 ts = test::EnglishTextSettings();
  ts.ignore_tags.start_symbol[0] = u'<';
  ts.ignore_tags.end_symbol[0] = u'>';
  ASSERT_EQ(SetIgnoreTagsSpan(100), 1);
  constexpr int32_t kSmallChunk = 64;
  SetChunkBytesForTests(kSmallChunk);
  struct Restore {
    ~Restore() { SetChunkBytesForTests(0); }
  } restore;
  std::u16string tags;
  for (int k = 0; k < 40; ++k) tags += k % 3 == 2 ? u"</div>" : u"<div class=x>";
  for (bool wide : {false, true}) {
    for (int32_t offset = 0; offset < kSmallChunk; ++offset) {
      const std::u16string text = std::u16string(static_cast<size_t>(offset), u'a') + tags + u"end";
      Holder h(ts);
      TTextTagHandler th(0x0409, 1252, ts.ignore_tags);
      const std::string bytes = wide ? Utf16LE(text, true) : rt::Utf16ToUtf8(text);
      Capture r(&h, Write("nested.htm", bytes), &th);
      ASSERT_TRUE(r.Read());
      ASSERT_GT(r.chunks.size(), 2u);
      std::u16string joined;
      std::vector<uint16_t> kinds;
      for (const Chunk& c : r.chunks) {
        const std::u16string t = c.wide ? c.textW : rt::Utf8ToUtf16(c.textA);
        ASSERT_EQ(t.size() + 2, c.kinds.size());
        joined += t;
        kinds.insert(kinds.end(), c.kinds.begin(), c.kinds.end() - 2);
      }
      // Every character once; the tags blanked, the rest as it was.
      ASSERT_EQ(joined.size(), text.size() + 1) << offset;
      const size_t tags_end = static_cast<size_t>(offset) + tags.size();
      EXPECT_EQ(joined.substr(0, static_cast<size_t>(offset)) + joined.substr(tags_end, 3),
                text.substr(0, static_cast<size_t>(offset)) + u"end");
      for (size_t i = static_cast<size_t>(offset); i < tags_end; ++i)
        ASSERT_EQ(kinds[i], kKindTag) << "offset " << offset << (wide ? " UTF-16" : " 8-bit") << ", character " << i;
    }
  }
}

TEST_F(BufferProcessorTest, JumpBeyondFirstChunkSkipsItsStep) {
  Holder h;
  h.SetUnicode(false);
  TChosenFileDetailsFullRec d = Write("jump.txt", std::string(3'000'000, 'a') + " b");
  d.jumps = std::make_shared<T1LongintList>(T1LongintList{2'500'000});
  Capture r(&h, d);
  ASSERT_TRUE(r.Read());
  ASSERT_EQ(r.chunks.size(), 1u);
  EXPECT_EQ(r.chunks[0].index, 1);
  EXPECT_EQ(GlobalLowestJumpTo(), 2'500'000 - r.chunks[0].start);
}

TEST_F(BufferProcessorTest, StopRequestEndsTheLoopAfterTheChunk) {
  struct Stopper : Capture {
    using Capture::Capture;
    bool ProcessAChunkOfFile(int32_t t, int32_t i, int32_t l) override {
      Capture::ProcessAChunkOfFile(t, i, l);
      rt::SetStopState(2);
      return true;
    }
  };
  Holder h;
  Stopper r(&h, Write("long.txt", rt::Utf16ToUtf8(Lines(5'000'000, u""))));
  EXPECT_TRUE(r.Read());  // the result of the last chunk processed
  EXPECT_EQ(r.chunks.size(), 1u);
  EXPECT_EQ(r.chunks[0].last, 2);
  rt::SetStopState(0);
}

TEST_F(BufferProcessorTest, WholeTextCriteriaMakeATextUnwanted) {
  ASSERT_EQ(SetTextSelectingAtAll(1), 1);
  const settings::TSelectTextFile_RecW rec = SelectRecordOf(u"forbidden", u"", u"", 0, false);
  ASSERT_EQ(SetTextSelectAtAllString(13, &rec), 1);  // an exclusion criterion
  Holder h;
  Capture r(&h, Write("unwanted.txt", "a forbidden word"));
  EXPECT_TRUE(r.Read());
  EXPECT_TRUE(r.chunks.empty());
  EXPECT_EQ(r.FileHandledInfo.NotWanted, 1);
}

// ---- window mode, archives, stream -------------------------------------------------------

TEST_F(BufferProcessorTest, WindowModeStartsOnA256ByteBoundary) {
  Holder h;
  const std::u16string text = Lines(40000, u"\u00E9");
  Capture r(&h, Write("window.txt", Utf16LE(text, true)));
  ASSERT_TRUE(r.SetupTheBuffer());
  r.SetReadTheWholeFile(false);
  r.StartReadingFrom = 5000;
  ASSERT_TRUE(r.ReadAndProcess(7));
  EXPECT_EQ(r.StartReadingFrom, 4864u);
  ASSERT_EQ(r.chunks.size(), 1u);
  const Chunk& c = r.chunks[0];
  EXPECT_EQ(c.text_number, -1);
  EXPECT_EQ(c.start, 4864);
  // Bytes 4864.. of the file are units 2431.. of the text (after the mark).
  EXPECT_EQ(c.textW, text.substr(2431, c.textW.size()));
  EXPECT_LE(c.textW.size() * 2, size_t(kDefaultSpareBufferSize));
}

// An archive entry is read in the same chunks, with the same cut-backs, as
// the same bytes in a file, in whole-file and in window mode.
TEST_F(BufferProcessorTest, ZipEntryIsReadInChunksLikeAFile) {
  const std::string text = rt::Utf16ToUtf8(Lines(3'000'000, u"\u00FC"));
  const std::u16string archive = rt::Utf8ToUtf16((dir_ / "texts.zip").string());
  {
    rt::ZipArchive z;
    ASSERT_TRUE(z.Open(archive, rt::ZipArchive::Mode::kTruncate));
    ASSERT_TRUE(z.AddData(u"a.txt", "small"));
    ASSERT_TRUE(z.AddData(u"sub/big.txt", text));
    ASSERT_TRUE(z.Close());
  }
  TChosenFileDetailsFullRec d;
  d.folder = archive + u"/sub";
  d.short_name = u"big.txt";
  d.zip_entry = 2;
  Holder h, hf;
  Capture r(&h, d);
  Capture f(&hf, Write("big.txt", text));
  ASSERT_TRUE(r.Read());
  ASSERT_TRUE(f.Read());
  ASSERT_GE(r.chunks.size(), 2u);
  ASSERT_EQ(r.chunks.size(), f.chunks.size());
  for (size_t i = 0; i < r.chunks.size(); ++i) {
    EXPECT_EQ(r.chunks[i].start, f.chunks[i].start) << i;
    EXPECT_EQ(r.chunks[i].end, f.chunks[i].end) << i;
    EXPECT_EQ(r.chunks[i].kinds, f.chunks[i].kinds) << i;
  }
  EXPECT_EQ(r.JoinedW(), rt::Utf8ToUtf16(text) + u" ");
  EXPECT_EQ(r.FileHandledInfo.InZip, 1);
  EXPECT_EQ(r.FileHandledInfo.FileSize, int64_t(text.size()));

  for (uint32_t from : {70000u, 2500000u}) {
    Capture wz(&h, d), wf(&hf, Record("big.txt"));
    for (Capture* w : {&wz, &wf}) {
      ASSERT_TRUE(w->SetupTheBuffer());
      w->SetReadTheWholeFile(false);
      w->StartReadingFrom = from;
      ASSERT_TRUE(w->ReadAndProcess(7));
      ASSERT_EQ(w->chunks.size(), 1u);
    }
    EXPECT_EQ(wz.chunks[0].start, wf.chunks[0].start);
    EXPECT_EQ(wz.chunks[0].textW, wf.chunks[0].textW);
  }
}

// An entry declaring more than the 1 GiB any entry may expand to is not
// measured as a text (its size would inflate the totals) and not read.
TEST_F(BufferProcessorTest, EntryDeclaringFourGigabytesIsNotAText) {
  const std::string path = (dir_ / "huge.zip").string();
  ASSERT_TRUE(test::WriteLyingZip(path, "huge.txt", "tiny", std::nullopt, 0xFFFFFFF0u));
  int64_t size = -1;
  std::u16string why;
  EXPECT_FALSE(MeasureText(rt::Utf8ToUtf16(path + "/huge.txt"), 1, &size, &why));
  EXPECT_EQ(size, 0);
  EXPECT_NE(why.find(u"too large"), std::u16string::npos);
  TChosenFileDetailsFullRec d;
  d.folder = rt::Utf8ToUtf16(path);
  d.short_name = u"huge.txt";
  d.zip_entry = 1;
  Holder h;
  Capture r(&h, d);
  EXPECT_FALSE(r.Read());
  EXPECT_TRUE(r.chunks.empty());
}

TEST_F(BufferProcessorTest, ProcessedBufferStreamRoundTrip) {
  Holder h;
  Capture r(&h, Write("s.txt", "alpha beta"));
  ASSERT_TRUE(r.SetupTheBuffer());
  struct Saver : Capture {
    using Capture::Capture;
    bool ProcessAChunkOfFile(int32_t t, int32_t i, int32_t l) override {
      Capture::ProcessAChunkOfFile(t, i, l);
      return SaveProcessedBufferToStream(stream, false);
    }
    TQSMemoryStream stream;
  } saver(&h, Record("s.txt"));
  ASSERT_TRUE(saver.Read());
  const std::vector<uint8_t> bytes = saver.stream.Bytes();
  // 56 + 1 + 4 + 11 units + 4 + 13 kinds + 80 + the empty section list.
  EXPECT_EQ(bytes.size(), 56u + 1 + 4 + 22 + 4 + 26 + 80 + 4);

  Capture back(&h, Record("s.txt"));
  TQSMemoryStream in(bytes);
  ASSERT_TRUE(back.ReadProcessedBufferFromStream(in, false));
  EXPECT_EQ(std::u16string(back.TextW(), size_t(back.ValidBufferCharacters())), u"alpha beta ");
  EXPECT_EQ(std::vector<uint16_t>(back.Wchar_Kinds(), back.Wchar_Kinds() + 13), saver.chunks[0].kinds);
  EXPECT_EQ(back.CurrentStreamSize, int64_t(bytes.size()));
  // Cut short anywhere, or with a count beyond the bytes, it fails.
  for (size_t cut : {size_t(10), size_t(60), size_t(70), bytes.size() - 1}) {
    TQSMemoryStream part(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_FALSE(back.ReadProcessedBufferFromStream(part, false)) << cut;
  }
  std::vector<uint8_t> huge = bytes;
  huge[57] = 0xFF, huge[58] = 0xFF, huge[59] = 0xFF, huge[60] = 0x7F;
  TQSMemoryStream bad(huge);
  EXPECT_FALSE(back.ReadProcessedBufferFromStream(bad, false));
}

// ---- bad input ---------------------------------------------------------------------------

TEST_F(BufferProcessorTest, EmptyDamagedAndMissingTexts) {
  Holder h;
  {
    Capture r(&h, Write("empty.txt", ""));
    EXPECT_FALSE(r.SetupTheBuffer());
    EXPECT_TRUE(r.ReadAndProcess(1));  // nothing to process
    EXPECT_TRUE(r.chunks.empty());
  }
  {
    Capture r(&h, Write("nuls.txt", std::string(5000, '\0')));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.JoinedW(), std::u16string(5001, u' '));
  }
  {
    // A UTF-8 sequence cut off at the end of the text.
    Capture r(&h, Write("cut8.txt", "gr\xC3\xBC\xC3\xBC \xE4\xB8"));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.JoinedW(), u"gr\u00FC\u00FC \uFFFD ");
  }
  {
    // A UTF-16 unit cut in half.
    Capture r(&h, Write("cut16.txt", Utf16LE(u"abc", true) + "d"));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.JoinedW(), u"abc ");
  }
  {
    Capture r(&h, Record("missing.txt"));
    EXPECT_FALSE(r.SetupTheBuffer());
    EXPECT_FALSE(r.ReadAndProcess(1));
  }
  {
    fs::create_directories(dir_ / "folder.txt");
    Capture r(&h, Record("folder.txt"));
    EXPECT_FALSE(r.SetupTheBuffer());
  }
  {
    // An archive entry that is not there.
    Capture r(&h, Record("nothing.zip", 3));
    EXPECT_FALSE(r.SetupTheBuffer());
  }
}

TEST_F(BufferProcessorTest, TextsOf2GiBAreRefused) {
  const fs::path p = dir_ / "huge.txt";
  const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 31), 0);  // sparse: no disk used
  ::close(fd);
  Holder h;
  rt::ClearFailureMessage();
  Capture r(&h, Record("huge.txt"));
  EXPECT_FALSE(r.SetupTheBuffer());
  EXPECT_FALSE(r.ReadAndProcess(1));
  EXPECT_NE(rt::FailureMessage().find(u"2 GiB"), std::u16string::npos);
}

TEST_F(BufferProcessorTest, FreeReportsWhatWasLearned) {
  Holder h;
  TTextTagHandler th(0x0409, 1252, settings::TIgnore_tag_type{});
  TFileHandledRec got{};
  bool first = false;
  int32_t* counters = nullptr;
  {
    TBufferProcessor r(&h, true, false, false, lt_wordlist, Write("v.txt", Utf16LE(u"hi there", true)), &th,
                       nullptr, [&](const TFileHandledRec& i, bool f) {
                         got = i;
                         first = f;
                       });
    ASSERT_TRUE(r.SetupTheBuffer());
    counters = r.BufferDetails.Arr_OfTextMarkersFound.data();
    EXPECT_EQ(th.MarkerCounters(), counters);
    EXPECT_FALSE(r.ReadAndProcess(1));  // the base has no chunk step
  }
  EXPECT_TRUE(first);
  EXPECT_EQ(got.IsUnicode, 1);
  EXPECT_EQ(got.FileSize, 18);
  // The tag handler no longer points into the freed reader.
  EXPECT_NE(th.MarkerCounters(), counters);
}

}  // namespace
}  // namespace qs
