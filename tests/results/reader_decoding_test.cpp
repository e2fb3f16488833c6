// What the text buffer reader makes of a text's bytes: which encoding it
// reads, what it does with bytes that do not decode (and the warning it
// leaves), and where each unit of a decoded chunk lies in the file when
// decoding does not keep one unit to a byte (entities, replaced bytes,
// precomposition).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "results/BufferProcessor.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"
#include "tests/results/english_holder.h"
#include "tests/support/code_points.h"
#include "tests/support/unique_block.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// The warnings the reading recorded; none are left.
std::vector<std::u16string> TakeWarnings() {
  std::vector<std::u16string> w = rt::Warnings();
  rt::ForgetWarnings();
  return w;
}

using Holder = test::EnglishHolder;

// A reader that keeps each chunk's text (as UTF-16) and the file place of
// each of its units.
// With parts > 1 it has its chunks decoded in that many parts (run
// backwards, so that no part leans on one before it).
class Places : public TBufferProcessor {
 public:
  Places(TTextoriumholder* h, const TChosenFileDetailsFullRec& d, bool precomposed = false, size_t parts = 1)
      : TBufferProcessor(h, true, false, precomposed, lt_wordlist, d, nullptr, nullptr, nullptr), parts_(parts) {
    KeepChunkPlaces = true;
    PrepareInParts = parts > 1;
  }
  size_t PartsWanted() const override { return parts_; }
  void RunParts(size_t n, const std::function<void(size_t)>& part) override {
    for (size_t j = n; j-- > 0;) part(j);
  }
  bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override {
    const int32_t n = ValidBufferCharacters();
    for (int32_t i = 0; i < n; ++i) {
      text += ChunkIsUnicode() ? TextW()[i] : static_cast<char16_t>(static_cast<unsigned char>(TextA()[i]));
      at.push_back(ChunkPlacesAsDecoded().At(i));
    }
    return true;
  }
  bool Read() { return SetupTheBuffer() && ReadAndProcess(1); }
  std::u16string text;
  std::vector<int64_t> at;

 private:
  size_t parts_;
};

class ReaderDecodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseUniqueSettingsBlock("rdd");
    SetupSetstoreSharing();
    rt::SetStopState(0);
    rt::ClearFailureMessage();
    dir_ = fs::temp_directory_path() / ("qs_decoding_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  TChosenFileDetailsFullRec Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    TChosenFileDetailsFullRec d;
    d.folder = rt::Utf8ToUtf16(dir_.string());
    d.short_name = rt::Utf8ToUtf16(name);
    return d;
  }
  fs::path dir_;
};

// A NUL byte in a text of an odd number of bytes does not make it UTF-16:
// such a text has no whole number of units.
TEST_F(ReaderDecodingTest, OddLengthTextWithANulIsEightBit) {
  struct Case {
    std::string bytes;
    bool utf16;
  } cases[] = {
      {std::string("abc\0def ghi", 11), false},
      {std::string("a\0b\0c\0 \0d\0e", 11), false},
      {std::string("a\0b\0c\0 \0d\0e\0", 12), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    Holder h;
    h.SetUnicode(false);
    Places r(&h, Write("nul.txt", c.bytes));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.FileHandledInfo.IsUnicode, c.utf16 ? 1 : 0);
  }
  Holder h;
  h.SetUnicode(false);
  Places r(&h, Write("nul.txt", std::string("abc\0def ghi", 11)));
  ASSERT_TRUE(r.Read());
  EXPECT_EQ(r.text, u"abc def ghi ");
}

// A text that is UTF-8 but for a few bytes is read as UTF-8, those bytes
// replaced, and the user is told which text and where the first one lies;
// a text in a code page (no valid multi-byte sequence, or fewer of them than
// bytes that are not UTF-8) is read through the code page, with no warning.
TEST_F(ReaderDecodingTest, Utf8WithAFewBadBytesStaysUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
    std::string warning;  // what the warning says after the name ("" none)
  } cases[] = {
      {"few.txt", "caf\xC3\xA9 na\xC3\xAFve \xFF", u"caf\u00E9 na\u00EFve \uFFFD ",
       ": 1 byte not valid in UTF-8 read as U+FFFD, the first at byte 13"},
      {"signed.txt", "\xEF\xBB\xBF" "caf\xE9 \xE8t\xE9", u"caf\uFFFD \uFFFDt\uFFFD ",
       ": 3 bytes not valid in UTF-8 read as U+FFFD, the first at byte 6"},
      {"cut.txt", "caf\xC3\xA9 \xE4\xB8", u"caf\u00E9 \uFFFD ",
       ": 2 bytes not valid in UTF-8 read as U+FFFD, the first at byte 6"},
      {"cp1252.txt", "caf\xE9 na\xEFve", u"caf\u00E9 na\u00EFve ", ""},
      {"mostly.txt", "caf\xC3\xA9 \xE9\xE8\xE0", u"caf\u00C3\u00A9 \u00E9\u00E8\u00E0 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt::ForgetWarnings();
    Holder h;
    h.SetUnicode(true);
    Places r(&h, Write(c.name, c.bytes));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.text, c.text);
    const std::vector<std::u16string> warnings = TakeWarnings();
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(rt::Utf16ToUtf8(warnings[0]), (dir_ / c.name).string() + c.warning);
    }
  }
  // The bad byte in a later chunk of a text whose first chunk is ASCII: its
  // place in the file is named.
  std::string big(size_t(kChunkBytes) + 1000, 'a');
  for (size_t i = 99; i < big.size(); i += 100) big[i] = '\n';
  const size_t at = size_t(kChunkBytes) + 200;
  big.replace(at, 8, "\xC3\xA9 \x92 \xC3\xA9");
  rt::ForgetWarnings();
  Holder h;
  h.SetUnicode(true);
  Places r(&h, Write("late.txt", big));
  ASSERT_TRUE(r.Read());
  EXPECT_NE(r.text.find(u"\u00E9 \uFFFD \u00E9"), std::u16string::npos);
  const std::vector<std::u16string> warnings = TakeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(rt::Utf16ToUtf8(warnings[0]).find("the first at byte " + std::to_string(at + 3)),
            std::string::npos)
      << rt::Utf16ToUtf8(warnings[0]);
}

// ---- places -------------------------------------------------------------

// A piece of a text: as it stands in the file (in UTF-8 here) and what the
// reader makes of it.
struct Piece {
  std::string source;
  std::u16string decoded;
};

// The file bytes of code point c in each encoding the pieces are written
// in (8-bit: the few characters of code page 1252 the pieces use).
enum class Form { kCp1252, kUtf8, kUtf8Signed, kUtf16 };

std::string Encoded(char32_t c, Form f) {
  std::string out;
  if (f == Form::kCp1252) {
    switch (c) {
      case 0x20AC: return "\x80";
      case 0x2014: return "\x97";
      default: return std::string(1, static_cast<char>(c));  // below U+0100
    }
  }
  if (f == Form::kUtf16) {
    const auto unit = [&out](char32_t u) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    };
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    return out;
  }
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The file of the pieces in one encoding, the text the reader should make
// of it and, for the first unit of each piece, its place in the file.
struct PiecesFile {
  std::string bytes;
  std::u16string text;
  std::vector<std::pair<size_t, int64_t>> first_units;  // unit, place
};

PiecesFile FileOf(const std::vector<Piece>& pieces, Form f) {
  PiecesFile out;
  if (f == Form::kUtf8Signed) out.bytes = "\xEF\xBB\xBF";
  if (f == Form::kUtf16) out.bytes = "\xFF\xFE";
  for (const Piece& p : pieces) {
    if (!p.decoded.empty()) out.first_units.emplace_back(out.text.size(), static_cast<int64_t>(out.bytes.size()));
    out.text += p.decoded;
    for (char32_t c : qs::test::CodePointsOf(p.source)) out.bytes += Encoded(c, f);
  }
  out.text += u' ';  // the reader ends the text with a space
  return out;
}

// Every unit that begins a piece is placed at the piece's first byte in the
// file, across chunks, in every encoding, whatever the reader replaced
// before it: entities (named, decimal, hexadecimal, one of two units),
// entities left as they are, characters of two and three UTF-8 bytes.
TEST_F(ReaderDecodingTest, PlacesAfterEntitiesAreTheBytesOfTheFile) {
  const std::vector<Piece> line = {
      {"<p> a ", u"<p> a "},        {"&lt;", u"<"},           {"b", u"b"},
      {"&GT;", u">"},               {" ", u" "},              {"&#60;", u"<"},
      {"c", u"c"},                  {"&#x3E;", u">"},         {" d ", u" d "},
      {"&amp;", u"&amp;"},          {" x ", u" x "},            {"&#x1F600;", u"\U0001F600"},
      {" caf", u" caf"},            {"\u00E9", u"\u00E9"},    {" na", u" na"},
      {"&#xEF;", u"\u00EF"},        {"ve ", u"ve "},          {"&ast;", u"*"},
      {" \u20AC5 ", u" \u20AC5 "}, {"&#0;", u"&#0;"},        {" ", u" "},
      {"&gt ", u"&gt "},             {"quay ", u"quay "},      {"\u2014", u"\u2014"},
      {"stone&#233", u"stone\u00E9"}, {"!</p>\n", u"!</p>\n"},
  };
  std::vector<Piece> pieces = {{"<html>\n", u"<html>\n"}};
  size_t bytes = 0;
  while (bytes < size_t(kChunkBytes) + kChunkBytes / 4) {
    pieces.insert(pieces.end(), line.begin(), line.end());
    for (const Piece& p : line) bytes += p.source.size();
  }
  for (Form f : {Form::kCp1252, Form::kUtf8, Form::kUtf8Signed, Form::kUtf16}) {
    SCOPED_TRACE(static_cast<int>(f));
    const PiecesFile file = FileOf(pieces, f);
    Holder h;
    Places r(&h, Write("entities.htm", file.bytes));
    ASSERT_TRUE(r.Read());
    ASSERT_EQ(r.FileHandledInfo.IsHTML, 1);
    ASSERT_EQ(r.text.size(), file.text.size());
    const auto differ = std::mismatch(r.text.begin(), r.text.end(), file.text.begin());
    ASSERT_TRUE(differ.first == r.text.end())
        << "from unit " << differ.first - r.text.begin() << ": "
        << rt::Utf16ToUtf8(std::u16string(differ.first, std::min(differ.first + 40, r.text.end())));
    size_t wrong = 0;
    for (const auto& [unit, place] : file.first_units)
      if (r.at[unit] != place && ++wrong <= 3)
        ADD_FAILURE() << "unit " << unit << " is placed at " << r.at[unit] << ", not at " << place;
    EXPECT_EQ(wrong, 0u);
  }
}

std::string Utf16Signed(const std::u16string& s) {
  std::string out = "\xFF\xFE";
  for (char16_t c : s) out += Encoded(c, Form::kUtf16);
  return out;
}

// Units that stand for more or fewer bytes than the places count: a U+FFFD
// of the text itself (three bytes) beside one the reader put for a bad byte
// (one), marks composed into the letter before them, and the characters of
// two bytes of a double-byte code page.
TEST_F(ReaderDecodingTest, PlacesAfterUnitsOfOtherLengths) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string word;  // the word looked for
    int64_t place;        // where it begins in the file
    uint16_t code_page = 1252;
    bool precomposed = false;
  } cases[] = {
      {"fffd.txt", "caf\xC3\xA9 \xEF\xBF\xBD word \xFF more", u"more", 17},
      {"fffd.txt", "caf\xC3\xA9 \xEF\xBF\xBD word \xFF more", u"word", 10},
      {"marks.txt", Utf16Signed(u"cafe\u0301 e\u0301\u0308t word"), u"word", 24, 1252, true},
      {"sjis.htm", "<html>\n\x82\xA0\x82\xA2 word &lt; more", u"more", 22, 932},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + rt::Utf16ToUtf8(c.word));
    settings::TTextsett_rec32 ts = test::EnglishTextSettings();
    ts.lang.win_codepage = c.code_page;
    TTextoriumholder h(nullptr, nullptr, nullptr, ts, false, false, nullptr, nullptr);
    h.SetUnicode(true);
    Places r(&h, Write(c.name, c.bytes), c.precomposed);
    ASSERT_TRUE(r.Read());
    const size_t unit = r.text.find(c.word);
    ASSERT_NE(unit, std::u16string::npos) << rt::Utf16ToUtf8(r.text);
    EXPECT_EQ(r.at[unit], c.place) << rt::Utf16ToUtf8(r.text);
  }
}

// A chunk decoded in parts has the places (and the warning) of the chunk
// decoded whole: U+FFFD of the text and for bad bytes in later parts,
// entities, a text read through its code page.
TEST_F(ReaderDecodingTest, PartsGiveThePlacesOfTheWhole) {
  std::string mixed;
  for (size_t k = 0; mixed.size() < 3'000'000; ++k)
    mixed += k % 5 == 0 ? "caf\xC3\xA9 \xEF\xBF\xBD \xF0\x9F\x98\x80 word\n" : "plain words here\n";
  std::string damaged = mixed;
  damaged.insert(2'500'000, " \x92 bad \xE9 ");
  std::string html = "<html>\n";
  while (html.size() < 1'000'000) html += "&lt;b&gt;caf&#233; &#x1F600; na\xC3\xAFve &GT; word\n";
  std::string cp1252;
  while (cp1252.size() < 1'000'000) cp1252 += "caf\xE9 na\xEFve \x80 word\n";
  for (const auto& [name, bytes] : {std::pair{"mixed.txt", mixed}, std::pair{"damaged.txt", damaged},
                                    std::pair{"parts.htm", html}, std::pair{"cp.txt", cp1252}}) {
    SCOPED_TRACE(name);
    const TChosenFileDetailsFullRec d = Write(name, bytes);
    Holder h;
    h.SetUnicode(true);
    rt::ForgetWarnings();
    Places whole(&h, d);
    ASSERT_TRUE(whole.Read());
    const std::vector<std::u16string> whole_warnings = TakeWarnings();
    if (std::string(name) == "mixed.txt") {
      // Valid UTF-8: each unit lies after the UTF-8 bytes of those before.
      int64_t bytes = 0;
      size_t wrong = 0;
      for (size_t i = 0; i < whole.text.size(); ++i) {
        if (whole.at[i] != bytes && ++wrong <= 3) ADD_FAILURE() << "unit " << i << " at " << whole.at[i];
        const char16_t c = whole.text[i];
        bytes += c < 0x80 ? 1 : c < 0x800 || (c >= 0xD800 && c < 0xE000) ? 2 : 3;
      }
    }
    Places parted(&h, d, false, 4);
    ASSERT_TRUE(parted.Read());
    EXPECT_TRUE(parted.text == whole.text);
    EXPECT_TRUE(parted.at == whole.at);
    EXPECT_EQ(TakeWarnings(), whole_warnings);
  }
}

}  // namespace
}  // namespace qs
