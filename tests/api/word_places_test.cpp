// Where words are, as a host sees it: the index's token places are the bytes
// of the file where the words start, the same places the vedivarance gives
// its hits, and the index's sentence ends fall where the vedivarance's
// sentence numbers change, as often as a count of this test's own finds, in
// 8-bit, UTF-8 (with and without a signature) and UTF-16 texts longer than
// one chunk, with mark-up between words and full stops, and in HTML texts
// whose entities the reader replaces. The word list's dispersion counts the
// same places; a superscript digit never puts a space inside a word.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/ApiLibrary.h"
#include "api/ApiState.h"
#include "corpusapi.h"
#include "results/BufferProcessor.h"
#include "setstore7.h"
#include "settings/SettingsBlock.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "tests/support/api_text.h"
#include "tests/support/code_points.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::u16string Path16(const fs::path& p) {
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

std::string Failure() {
  char16_t buf[512];
  GetLastFailureMessage(buf, 512);
  return U8(buf);
}

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The C library's converter, so that no encoding here comes from the code
// under test.
std::string Convert(const std::string& in, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no converter from " << from << " to " << to;
    return {};
  }
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char* dst = out.data();
  size_t room = out.size();
  const size_t r = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || left != 0) {
    ADD_FAILURE() << "cannot convert from " << from << " to " << to;
    return {};
  }
  out.resize(out.size() - room);
  return out;
}

struct Encoding {
  const char* name;
  const char* iconv_name;
  std::string signature;
  // Bytes of one code point in this encoding.
  int (*bytes)(char32_t);
};

const Encoding kEncodings[] = {
    {"8-bit", "WINDOWS-1252", "", [](char32_t) { return 1; }},
    {"UTF-8", "UTF-8", "", [](char32_t c) { return c < 0x80      ? 1
                                                   : c < 0x800   ? 2
                                                   : c < 0x10000 ? 3
                                                                 : 4; }},
    {"UTF-8 with a signature", "UTF-8", "\xEF\xBB\xBF",
     [](char32_t c) {
       return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
     }},
    {"UTF-16", "UTF-16LE", "\xFF\xFE", [](char32_t c) { return c < 0x10000 ? 2 : 4; }},
};

bool IsLetter(char32_t c) {
  return (c < 0x80 && std::isalnum(static_cast<int>(c))) || (c >= 0xC0 && c < 0x250 && c != 0xD7 && c != 0xF7);
}
char32_t Upper(char32_t c) {
  if (c < 0x80) return static_cast<char32_t>(std::toupper(static_cast<int>(c)));
  return c >= 0xE0 && c <= 0xFE && c != 0xF7 ? c - 0x20 : c;
}

// The real sample texts of the repository as UTF-8, each decoded from its
// own encoding.
std::string SampleText() {
  std::string all;
  for (const char* name : {"harbour.txt", "cafe.txt", "garden.txt", "lighthouse.txt", "market.txt", "river.txt"}) {
    const std::string raw = Bytes(fs::path(QS_SOURCE_DIR) / "samples" / "corpus" / name);
    const bool utf16 = raw.size() >= 2 && raw[0] == '\xFF' && raw[1] == '\xFE';
    std::string text = utf16 ? Convert(raw.substr(2), "UTF-16LE", "UTF-8") : raw;
    if (!utf16 && std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
        std::string(name) == "cafe.txt")
      text = Convert(raw, "ISO-8859-1", "UTF-8");
    all += text + "\n";
  }
  return all;
}

// The sample texts again and again, with sentences whose full stop follows
// mark-up (a closing tag, a tag alone, a space and a tag) and characters of
// two and three UTF-8 bytes, until the text fills more than one chunk in
// every encoding.
std::string CorpusText() {
  const std::string samples = SampleText();
  const char* tagged[] = {
      "The dog <b>ran</b>. The cat sat. A bird flew.\n",
      "The dog ran<br>. The cat sat on the café step. I don\xE2\x80\x99t know rock\xE2\x80\x94roll.\n",
      "The dog ran <x>. The cat, na\xC3\xAFve \xE2\x80\x94 \xE2\x80\x9Cquiet\xE2\x80\x9D \xE2\x80\x94 sat.\n"};
  std::string text;
  for (int round = 0; text.size() < static_cast<size_t>(qs::kChunkBytes) + qs::kChunkBytes / 8; ++round)
    text += samples + tagged[round % 3];
  return text;
}

// A text as the reader should see it: its code points and, for each, the
// code point of the source (the file's text) it begins at; an HTML text's
// entities become one code point each.
struct Decoded {
  std::vector<char32_t> points;
  std::vector<size_t> from;  // index into the source's code points
};

Decoded AsWritten(const std::vector<char32_t>& source) {
  Decoded d;
  d.points = source;
  for (size_t i = 0; i < source.size(); ++i) d.from.push_back(i);
  return d;
}

// The entities of an HTML text as its reader replaces them: "&#" and decimal
// digits, or "&#x" and hexadecimal ones, an optional ";" after them (a
// number from 1 to U+10FFFF, not a surrogate), and the names "&lt;", "&gt;"
// and "&ast;" in any case.
Decoded AsHtml(const std::vector<char32_t>& s) {
  Decoded d;
  for (size_t i = 0; i < s.size();) {
    size_t end = i;
    char32_t c = 0;
    if (s[i] == U'&' && i + 1 < s.size() && s[i + 1] == U'#') {
      size_t j = i + 2;
      const bool hex = j < s.size() && s[j] == U'x';
      if (hex) ++j;
      const size_t digits = j;
      uint64_t v = 0;
      for (; j < s.size() && std::isxdigit(static_cast<int>(s[j])) && (hex || std::isdigit(static_cast<int>(s[j])));
           ++j)
        v = std::min<uint64_t>(v * (hex ? 16 : 10) + std::stoul(std::string(1, static_cast<char>(s[j])), nullptr, 16),
                               0x110000);
      if (j > digits && v > 0 && v < 0x110000 && !(v >= 0xD800 && v < 0xE000)) {
        c = static_cast<char32_t>(v);
        end = j < s.size() && s[j] == U';' ? j + 1 : j;
      }
    } else if (s[i] == U'&') {
      for (const auto& [name, value] : {std::pair{U"&lt;", U'<'}, std::pair{U"&gt;", U'>'}, std::pair{U"&ast;", U'*'}}) {
        const std::u32string n = name;
        bool same = i + n.size() <= s.size();
        for (size_t k = 0; k < n.size() && same; ++k) same = std::tolower(static_cast<int>(s[i + k])) == static_cast<int>(n[k]);
        if (same) {
          c = value;
          end = i + n.size();
        }
      }
    }
    d.from.push_back(i);
    d.points.push_back(end > i ? c : s[i]);
    i = end > i ? end : i + 1;
  }
  return d;
}

// Where each source code point begins in the file of the given encoding.
std::vector<int64_t> SourcePlaces(const std::vector<char32_t>& source, const Encoding& e) {
  std::vector<int64_t> at;
  int64_t bytes = static_cast<int64_t>(e.signature.size());
  for (char32_t c : source) {
    at.push_back(bytes);
    bytes += e.bytes(c);
  }
  at.push_back(bytes);
  return at;
}

// Where each occurrence of `word` (upper case, whole) starts in the file of
// the given encoding, found by walking the decoded code points.
std::vector<int64_t> PlacesOf(const Decoded& d, const std::vector<int64_t>& source_at, const std::u32string& word) {
  const std::vector<char32_t>& text = d.points;
  std::vector<int64_t> places;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((i == 0 || !IsLetter(text[i - 1])) && i + word.size() <= text.size()) {
      bool same = true;
      for (size_t k = 0; k < word.size() && same; ++k) same = Upper(text[i + k]) == word[k];
      const size_t end = i + word.size();
      if (same && (end == text.size() ||
                   !(IsLetter(text[end]) || (text[end] == U'\'' && end + 1 < text.size() && IsLetter(text[end + 1])))))
        places.push_back(source_at[d.from[i]]);
    }
  }
  return places;
}

// Sentence ends counted over the decoded text, each written to the place in
// the file of the code point after it: a ".", "!" or "?" (a full stop not
// before a digit) outside a tag ends a sentence when the first letter after
// it (tags and other characters passed over) is not lower case, or none
// follows; whatever stands between it and that letter belongs to that one
// end. Mark-up is "<" to the next ">".
std::vector<int64_t> SentenceEndPlaces(const Decoded& d, const std::vector<int64_t>& source_at) {
  const std::vector<char32_t>& t = d.points;
  const auto lower = [](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7); };
  const auto letter = [](char32_t c) { return IsLetter(c) && !(c >= U'0' && c <= U'9'); };
  std::vector<int64_t> ends;
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] == U'<') {
      while (i < t.size() && t[i] != U'>') ++i;
      ++i;
      continue;
    }
    const bool ender = t[i] == U'.' || t[i] == U'!' || t[i] == U'?';
    if (!ender || (t[i] == U'.' && i + 1 < t.size() && std::isdigit(static_cast<int>(t[i + 1])))) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < t.size() && !letter(t[j])) {
      if (t[j] == U'<')
        while (j < t.size() && t[j] != U'>') ++j;
      ++j;
    }
    if (j < t.size() && lower(t[j])) {
      ++i;
      continue;
    }
    ends.push_back(source_at[d.from[i] + 1]);
    i = j + 1;
  }
  return ends;
}

struct Token {
  uint32_t type;
  uint32_t markers;
  int32_t text;
  int32_t place;
};

std::vector<Token> IndexTokens(const fs::path& tokens_file) {
  const std::string b = Bytes(tokens_file);
  std::vector<Token> out;
  if (b.size() < 61) return out;
  int32_t n = 0;
  std::memcpy(&n, b.data() + 57, 4);
  for (int32_t i = 0; i < n && 61 + 16 * static_cast<size_t>(i + 1) <= b.size(); ++i) {
    uint32_t t = 0;
    int32_t text = 0, place = 0;
    std::memcpy(&t, b.data() + 61 + 16 * i, 4);
    std::memcpy(&text, b.data() + 61 + 16 * i + 8, 4);
    std::memcpy(&place, b.data() + 61 + 16 * i + 12, 4);
    out.push_back({t & 0x0FFFFFFF, t >> 28, text, place});
  }
  return out;
}

struct Hit {
  int32_t place;
  int32_t sentence;
};

class WordPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllDefaults();
    qs::test::FreeResultsAndTexts();
    SetupSearchWords(0);
    ClearSearchWords(0);
    dir = qs::test::FreshTestFolder("places_");
  }
  void TearDown() override {
    qs::test::FreeResultsAndTexts();
    fs::remove_all(dir);
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static void Choose(uint8_t tool, const std::vector<fs::path>& texts) {
    SetCurrentTool(tool);
    FreeFilesToProcess();
    for (const fs::path& p : texts) ASSERT_EQ(AddAFileToProcess(Path16(p).c_str()), -1) << Failure();
    SetCurrentTool(0);
  }
  // The vedivarance's hits of each word in the text (tool 1's), in one run.
  static std::vector<std::vector<Hit>> Hits(const std::vector<std::u16string>& words) {
    ClearSearchWords(0);
    for (const std::u16string& w : words) EXPECT_EQ(AddASearchWord(w.c_str(), 0), -1);
    EXPECT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << Failure();
    std::vector<std::vector<Hit>> hits(words.size());
    auto rec = std::make_unique<TAPIHitlinerEntryRec>();
    for (int32_t r = 0; r < GetVedivaranceCount(); ++r) {
      VedivaranceLine(rec.get(), r);
      if (rec->sw_number >= 0 && static_cast<size_t>(rec->sw_number) < words.size())
        hits[static_cast<size_t>(rec->sw_number)].push_back({rec->byte_position, rec->extras.number[1]});
    }
    for (auto& h : hits) std::sort(h.begin(), h.end(), [](const Hit& a, const Hit& b) { return a.place < b.place; });
    return hits;
  }
  void CheckPlacesAndSentences(const std::string& source, bool html, const std::vector<std::u16string>& words);
  fs::path dir;
};

// Every place the index and the vedivarance give a word is the byte of the
// file where the word starts, and between any two hits the index, the
// vedivarance and the test's own count (SentenceEndPlaces) end as many
// sentences, in every encoding.
void WordPlacesTest::CheckPlacesAndSentences(const std::string& source, bool html,
                                             const std::vector<std::u16string>& words) {
  const std::vector<char32_t> points = qs::test::CodePointsOf(source);
  const Decoded decoded = html ? AsHtml(points) : AsWritten(points);
  for (const Encoding& e : kEncodings) {
    SCOPED_TRACE(e.name);
    const std::string bytes = e.signature + Convert(source, "UTF-8", e.iconv_name);
    ASSERT_GT(bytes.size(), static_cast<size_t>(qs::kChunkBytes));
    const std::vector<int64_t> source_at = SourcePlaces(points, e);
    ASSERT_EQ(source_at.back(), static_cast<int64_t>(bytes.size()));
    const fs::path text = Write(html ? "corpus.htm" : "corpus.txt", bytes);
    Choose(0, {text});
    Choose(1, {text});
    const fs::path index = dir / "corpus";
    ASSERT_EQ(ComputeWordListIndex(Path16(index).c_str()), -1) << Failure();
    const std::vector<Token> tokens = IndexTokens(dir / "corpus.tokens");
    ASSERT_FALSE(tokens.empty());
    std::map<int32_t, size_t> token_at;
    for (size_t i = 0; i < tokens.size(); ++i) token_at.emplace(tokens[i].place, i);
    ASSERT_EQ(token_at.size(), tokens.size()) << "two tokens at one place";
    // The sentence each token is in, by the index's marks.
    std::vector<int32_t> sentence(tokens.size(), 0);
    for (size_t i = 1; i < tokens.size(); ++i) sentence[i] = sentence[i - 1] + ((tokens[i - 1].markers & 2) ? 1 : 0);
    const std::vector<int64_t> ends = SentenceEndPlaces(decoded, source_at);

    std::vector<std::pair<int32_t, int32_t>> all_hits;  // place, the vedivarance's sentence
    const std::vector<std::vector<Hit>> hits_of = Hits(words);
    for (size_t n = 0; n < words.size(); ++n) {
      const std::u16string& w = words[n];
      SCOPED_TRACE(U8(w));
      std::u32string upper;
      for (char16_t c : w) upper += Upper(c);
      const std::vector<int64_t> expected = PlacesOf(decoded, source_at, upper);
      ASSERT_FALSE(expected.empty());
      const std::vector<Hit>& hits = hits_of[n];
      std::vector<int64_t> hit_places, token_places;
      for (const Hit& h : hits) {
        hit_places.push_back(h.place);
        all_hits.emplace_back(h.place, h.sentence);
      }
      EXPECT_EQ(hit_places, expected);
      // The index's tokens of the word: those of its type.
      const auto first = token_at.find(static_cast<int32_t>(expected.front()));
      ASSERT_NE(first, token_at.end()) << "no token where the word starts, at " << expected.front();
      const uint32_t type = tokens[first->second].type;
      for (const Token& t : tokens)
        if (t.type == type) token_places.push_back(t.place);
      EXPECT_EQ(token_places, expected);
    }
    // Between any two hits the index counts as many sentence ends as the
    // vedivarance's sentence numbers step, and as the test's own count.
    std::sort(all_hits.begin(), all_hits.end());
    int32_t mismatches = 0;
    for (size_t k = 1; k < all_hits.size(); ++k) {
      const auto a = token_at.find(all_hits[k - 1].first), b = token_at.find(all_hits[k].first);
      if (a == token_at.end() || b == token_at.end()) continue;  // reported above
      const int32_t index_step = sentence[b->second] - sentence[a->second];
      const int32_t hits_step = all_hits[k].second - all_hits[k - 1].second;
      const auto own_step = static_cast<int32_t>(std::upper_bound(ends.begin(), ends.end(), all_hits[k].first) -
                                                 std::upper_bound(ends.begin(), ends.end(), all_hits[k - 1].first));
      if ((index_step != hits_step || hits_step != own_step) && ++mismatches <= 3)
        ADD_FAILURE() << "between bytes " << all_hits[k - 1].first << " and " << all_hits[k].first << " the index ends "
                      << index_step << " sentences, the vedivarance " << hits_step << ", the count " << own_step;
    }
    EXPECT_EQ(mismatches, 0);
    FreeUpWordlist();
    FreeUpConc();
  }
}

TEST_F(WordPlacesTest, IndexPlacesAndSentenceEndsAgreeWithTheVedivaranceInEveryEncoding) {
  // Words of the samples and of the tagged sentences: a frequent one, rare
  // ones, one with a two-byte letter, and those each side of a full stop
  // after mark-up.
  CheckPlacesAndSentences(CorpusText(), false,
                          {u"harbour", u"caf\u00e9", u"ran", u"cat", u"dog", u"bird", u"quiet", u"rope", u"know",
                           u"roll"});
}

// An HTML text longer than a chunk whose entities (named, decimal and
// hexadecimal, some in capitals, some without ";") stand before and inside
// the words looked for, and whose sentences end with full stops after
// closing tags and full stops written as entities.
TEST_F(WordPlacesTest, PlacesAfterHtmlEntitiesAreTheBytesOfTheFileInEveryEncoding) {
  const char* lines[] = {
      "<p>The harbour &lt;b&gt;quay&lt;/b&gt; lay still&#46; The caf&#233; was &#x3C;i&#x3E;open&#x3c;/i&#x3e;.</p>\n",
      "<p>Values 0,1,..,15</code>. The rope &AST; na&#xEF;ve &#8212; quiet&#8217;s end!</p>\n",
      "<h1>A bird&#x2019;s flight</h1><p>A bird flew &gt;&gt; the &amp; market &#60;br&#62;. Then ",
      "caf\xC3\xA9 &#233 rope&lt;<b>quay</b>&GT;open.</p>\n",
  };
  std::string text = "<html>\n";
  for (int k = 0; text.size() < static_cast<size_t>(qs::kChunkBytes) + qs::kChunkBytes / 8; ++k) text += lines[k % 4];
  CheckPlacesAndSentences(text, true,
                          {u"harbour", u"quay", u"still", u"caf\u00e9", u"open", u"rope", u"quiet", u"bird",
                           u"flight", u"market", u"then", u"the"});
}

// A word that fills the first text (1,000 bytes) of two (1,000 + 2,000
// bytes) lies in the first of three byte divisions: its dispersion is 0
// whatever the encoding.
TEST_F(WordPlacesTest, DispersionCountsTheBytesOfTheFile) {
  ASSERT_EQ(SetWordListDispersionDivisions(3), 1);
  for (const Encoding& e : kEncodings) {
    SCOPED_TRACE(e.name);
    const size_t unit = e.bytes(U'a');
    auto fill = [&](const std::string& words, size_t total) {
      std::string t;
      while ((e.signature.size() + (t.size() + words.size()) * unit) <= total) t += words;
      t.append((total - e.signature.size()) / unit - t.size(), ' ');
      // A character of two UTF-8 bytes makes the text UTF-8 (one byte in 8-bit text).
      std::string encoded = e.signature + Convert(t.substr(0, t.size() - 2) + "\xC3\xA9", "UTF-8", e.iconv_name);
      encoded.resize(total, e.iconv_name == std::string("UTF-16LE") ? '\0' : ' ');
      return encoded;
    };
    const fs::path one = Write("one.txt", fill("zed ", 1000));
    const fs::path two = Write("two.txt", fill("other words ", 2000));
    ASSERT_EQ(fs::file_size(one), 1000u);
    ASSERT_EQ(fs::file_size(two), 2000u);
    Choose(0, {one, two});
    ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << Failure();
    qs::TQSWordList* list = qs::api::State().wordlist_holder->GetWordList(qs::lt_wordlist);
    ASSERT_NE(list, nullptr);
    bool seen = false;
    for (int32_t r = 0; r < list->Count(); ++r) {
      const auto* row = list->WordRow(r);
      const std::u16string w = row->MainWordOnly();
      if (w != u"ZED") continue;
      seen = true;
      EXPECT_NEAR(row->data.dispersion, 0.0, 1e-6);
    }
    EXPECT_TRUE(seen);
    FreeUpWordlist();
  }
  SetWordListDispersionDivisions(8);
}

// With numbers counted as words, a superscript or subscript digit is part of
// its word in the word list, the index and the vedivarance alike.
TEST_F(WordPlacesTest, SuperscriptDigitsStayInsideTheirWords) {
  qs::settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  ts.numbers_included = 1;
  SetTextSettings(&ts);
  const fs::path text = Write("data.txt", "See the data\xC2\xB2. More data. H\xE2\x82\x82O and x\xC2\xB3y.\n");
  Choose(0, {text});
  Choose(1, {text});
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << Failure();
  std::map<std::u16string, int32_t> freq;
  for (int32_t i = 0; i < GetWordlistCount(); ++i) {
    TAPIWordlistEntryRec r;
    GetWordListDetails(&r, i, 1);
    freq[r.word] = r.frequency;
    EXPECT_EQ(std::u16string(r.word).find(u' '), std::u16string::npos) << U8(r.word);
  }
  const std::map<std::u16string, int32_t> expected = {{u"SEE", 1},  {u"THE", 1},     {u"DATA\u00B2", 1},
                                                      {u"MORE", 1}, {u"DATA", 1},    {u"H\u2082O", 1},
                                                      {u"AND", 1},  {u"X\u00B3Y", 1}};
  EXPECT_EQ(freq, expected);
  EXPECT_EQ(Hits({u"data"})[0].size(), 1u);
  // The index holds the same words (each kept, though seen once).
  qs::settings::TWordlist_index_settings_rec is{};
  GetWordlistIndexSettings(&is);
  is.index_min_freq = 1;
  SetWordlistIndexSettings(&is);
  ASSERT_EQ(ComputeWordListIndex(Path16(dir / "data").c_str()), -1) << Failure();
  ASSERT_TRUE(qs::api::CreateWordlistHolder(true));
  ASSERT_TRUE(qs::api::State().wordlist_holder->OpenAnIndexAndLoadWords(Path16(dir / "data")).first);
  qs::TQSWordList* index_words = qs::api::State().wordlist_holder->GetWordList(qs::lt_wordlist_index);
  ASSERT_NE(index_words, nullptr);
  std::set<std::u16string> in_index;
  for (int32_t i = 0; i < index_words->Count(); ++i) in_index.insert(index_words->WordRow(i)->MainWordOnly());
  std::set<std::u16string> listed;
  for (const auto& [w, f] : expected) listed.insert(w);
  EXPECT_EQ(in_index, listed);
}

}  // namespace
