// Search-word lists: syntax, options, reading from files, the stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/BaseStream.h"
#include "platform/process_state.h"
#include "search/SearchItems.h"

namespace qs {
namespace {

// The tests feed typed text, files and streams to a TSearchWordItems list and read the resulting
// records back, without running a search. Adding splits the text at "/", drops pieces with nothing
// to search for and compiles the rest; it returns how many items that call added, while Count
// gives the total. Options such as literal must be set before words are added. Refused input has
// to leave the list as it was, and file and stream failures also leave a message in process-wide
// state, which the tests clear before they check it.
TEST(SearchItems, SplittingAndTypedForms) {
  TSearchWordItems l(0x0409);
  EXPECT_EQ(l.AddedSearchWords(u"cat / dog"), 2);
  // With true the items are joined by "/", the form that splits back into the same items; with
  // false by a comma, which separates nothing when typed. The spaces around the slash are gone.
  EXPECT_EQ(l.AllTypedSearchWordsAsOne(true), u"cat/dog");
  EXPECT_EQ(l.AllTypedSearchWordsAsOne(false), u"cat, dog");
  EXPECT_EQ(l.TypeInIndexOf(u"dog"), 1);
  // The lookup compares case, so Dog is not found although dog is there.
  EXPECT_EQ(l.TypeInIndexOf(u"Dog"), -1);
  // Wildcards alone give nothing to search for, so such pieces are dropped and the list keeps its
  // two items.
  EXPECT_EQ(l.AddedSearchWords(u"*"), 0);
  EXPECT_EQ(l.AddedSearchWords(u"/"), 0);
  EXPECT_EQ(l.AddedSearchWords(u" ? * / "), 0);
  // "," separates nothing; duplicates stay; "/" inside quotes, braces and tags does not split.
  EXPECT_EQ(l.AddedSearchWords(u"a, b/cat/\"x/y\"/w{p/q}/</b>"), 5);
  EXPECT_EQ(l.TypedInWordsAsStringlist(),
            (std::vector<std::u16string>{u"cat", u"dog", u"a, b", u"cat", u"\"x/y\"", u"w{p/q}", u"</b>"}));
  EXPECT_EQ(l.Count(), 7);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(SearchItems, RecordFields) {
  TSearchWordItems l(0x0409);
  ASSERT_EQ(l.AddedSearchWords(u"book{read/write}/book*/strong * coffee/=The/<b>cat", 7), 5);
  const TSearch_word_format_rec r0 = l.GetSWR(0);
  EXPECT_EQ(r0.plain, u"book");
  // The braces hold the item's own context: they are cut from the plain word, and the slash inside
  // them does not split the item.
  EXPECT_EQ(r0.own_context, u"read/write");
  EXPECT_EQ(r0.own_context_words, 1);
  EXPECT_EQ(r0.start_and_finish_wanted, 0);
  EXPECT_EQ(r0.MaxHits, 7);
  const TSearch_word_format_rec r1 = l.GetSWR(1);
  EXPECT_EQ(r1.second, u"book");
  // The star leaves the stored word and survives as the flag start_and_finish_wanted.
  EXPECT_EQ(r1.start_and_finish_wanted, 1);
  EXPECT_EQ(l.GetSpacesInSW(2), 2);
  EXPECT_TRUE(l.GetSWR(3).case_sensitive);
  EXPECT_EQ(l.GetSWR(3).plain, u"The");
  EXPECT_EQ(l.GetSWR(4).contains_paired_tags, 1);
  // One item with a tag sets this for the whole list, and Clear takes it back.
  EXPECT_TRUE(l.Options().has_a_tag);
  EXPECT_EQ(l.ComputePlainSearchWords(),
            (std::vector<std::u16string>{u"book", u"book*", u"strong * coffee", u"The", u"<b>cat"}));
  // The caller's field survives a put; a changed typed text recompiles.
  TSearch_word_format_rec r = l.GetSWR(1);
  r.caller_data = 77;
  r.typed = u"pen";
  ASSERT_TRUE(l.PutSWR(1, r));
  EXPECT_EQ(l.GetSWR(1).caller_data, 77);
  EXPECT_EQ(l.GetSWR(1).second, u"pen");
  // Recompiling "pen" clears what the star of "book*" had set, while the caller's 77 stays.
  EXPECT_EQ(l.GetSWR(1).start_and_finish_wanted, 0);
  EXPECT_FALSE(l.PutSWR(9, r));
  // Five items have indexes 0 to 4, so 5 is the first one past the end.
  EXPECT_EQ(l.GetPtr(5), nullptr);
  l.Clear();
  EXPECT_FALSE(l.Options().has_a_tag);
}

TEST(SearchItems, SelectorAndHits) {
  TSearchWordItems l(0x0409);
  l.AddedSearchWords(u"a/b/c");
  EXPECT_EQ(l.SearchesPlannedCount(), 3);
  l.Options().selector = 1;
  EXPECT_EQ(l.SearchesPlannedCount(), 1);
  // The selector limits the work to one item. The value 3 is past the last of three items, so no
  // search is planned rather than all of them.
  l.Options().selector = 3;
  EXPECT_EQ(l.SearchesPlannedCount(), 0);
  l.SetHits(2, 5);
  EXPECT_EQ(l.GetHitsFound(2), 5);
  l.ClearHits();
  EXPECT_EQ(l.GetHitsFound(2), 0);
}

TEST(SearchItems, LiteralModeIsOneItem) {
  TSearchWordItems l(0x0409);
  l.Options().literal = true;
  // Outer spaces are trimmed even in literal mode, but the slash stays in the word.
  EXPECT_EQ(l.AddedSearchWords(u" AND/OR "), 1);
  EXPECT_EQ(l.GetSWR(0).plain, u"AND/OR");
  EXPECT_EQ(l.GetSWR(0).second, u"AND/OR");
  EXPECT_EQ(l.AddedSearchWords(u"*"), 1);  // literal: a star to find
}

TEST(SearchItems, HostileTypedTextParsesSafely) {
  TSearchWordItems l(0x0409);
  EXPECT_EQ(l.AddedSearchWords(std::u16string(10000, u'*')), 0);
  // An open quote or brace runs to the end of the text and hides the slash, so this is one item.
  // An open "<" does not, which is why the last of these cases gives two.
  EXPECT_EQ(l.AddedSearchWords(u"\"unclosed / quote"), 1);
  EXPECT_EQ(l.AddedSearchWords(u"{unclosed / brace"), 0);  // context only: no pattern
  EXPECT_EQ(l.AddedSearchWords(u"x{unclosed / brace"), 1);
  EXPECT_EQ(l.AddedSearchWords(u"<unclosed / tag"), 2);
  std::u16string many;
  for (int i = 0; i < 5000; ++i) many += u"a*?#\" ";
  // The text is 30,000 characters without a slash. Whether it is accepted does not matter here,
  // just that parsing returns.
  EXPECT_GE(l.AddedSearchWords(many), 0);
}

class SearchItemFiles : public ::testing::Test {
 protected:
  // The process number in the name keeps test programs that run at the same time out of each
  // other's files.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("qs_search_items_" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::u16string Write(const std::string& name, const std::string& bytes) {
    // Binary mode keeps the line ends as given, and the unnamed stream closes with this statement,
    // so the file is complete before its path is returned.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).u16string();
  }
};

TEST_F(SearchItemFiles, EncodingsAndLimit) {
  TSearchWordItems l(0x0409);
  // UTF-16 with its mark: "cat\r\n\r\ndog\n"
  const std::string u16("\xFF\xFE" "c\0a\0t\0\r\0\n\0\r\0\n\0d\0o\0g\0\n\0", 24);
  EXPECT_TRUE(l.LoadFromFile(Write("a.txt", u16), 0));
  EXPECT_EQ(l.AllTypedSearchWordsAsOne(true), u"cat/dog");
  l.Clear();
  // The limit of 2 stops the reading after "one"; the limit of 0 in the other loads sets none. The
  // UTF-8 mark must not become part of the first word.
  EXPECT_TRUE(l.LoadFromFile(Write("b.txt", "\xEF\xBB\xBF" "caf\xC3\xA9\none\ntwo\nthree\n"), 2));
  EXPECT_EQ(l.AllTypedSearchWordsAsOne(true), u"café/one");
  l.Clear();
  EXPECT_TRUE(l.LoadFromFile(Write("c.txt", "na\xEFve\n"), 0));  // not UTF-8: code page 1252
  EXPECT_EQ(l.TypedInWord(0), u"naïve");
}

TEST_F(SearchItemFiles, RefusedFiles) {
  TSearchWordItems l(0x0409);
  rt::ClearFailureMessage();
  EXPECT_FALSE(l.LoadFromFile((dir / "missing.txt").u16string(), 0));
  EXPECT_FALSE(rt::FailureMessage().empty());
  EXPECT_FALSE(l.LoadFromFile(dir.u16string(), 0));
  const std::u16string big = Write("big.txt", "x");
  // Stretches the one-byte file to one byte over 64 MB without writing that much data.
  ASSERT_EQ(::truncate((dir / "big.txt").c_str(), 64 * 1024 * 1024 + 1), 0);
  EXPECT_FALSE(l.LoadFromFile(big, 0));
  // Blank lines and a lone star give no item, and a file without items counts as a failed load.
  EXPECT_FALSE(l.LoadFromFile(Write("empty.txt", "\n\n*\n"), 0));
  EXPECT_EQ(l.Count(), 0);
}

TEST(SearchItemsStream, RoundTripKeepsItemsOptionsAndCallerField) {
  TSearchWordItems a(0x0409);
  a.Options().selector = 2;
  a.Options().expected_position = 4;
  a.Options().all_required = true;
  a.AddedSearchWords(u"=Cat/book{read/write}/<b>x/strong * coffee", 3);
  TSearch_word_format_rec r = a.GetSWR(1);
  r.caller_data = -5;
  a.PutSWR(1, r);
  TQSMemoryStream s;
  ASSERT_TRUE(a.SaveToStream(s));
  s.Seek(0);
  // Built with another locale on purpose, so that 0x0409 below can come just from the stream.
  TSearchWordItems b(0x0407);
  ASSERT_TRUE(b.ReadFromStream(s));
  // Reading must use up exactly what was saved, or data stored after the list would be read from
  // the wrong place.
  EXPECT_EQ(s.Remaining(), 0);
  EXPECT_EQ(b.Options().lcid, 0x0409u);
  EXPECT_EQ(b.Options().selector, 2);
  EXPECT_EQ(b.Options().expected_position, 4);
  EXPECT_TRUE(b.Options().all_required);
  EXPECT_TRUE(b.Options().has_a_tag);
  ASSERT_EQ(b.Count(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    const TSearch_word_format_rec x = a.GetSWR(i), y = b.GetSWR(i);
    EXPECT_EQ(x.typed, y.typed);
    EXPECT_EQ(x.second, y.second);
    EXPECT_EQ(x.own_context, y.own_context);
    EXPECT_EQ(x.plain, y.plain);
    EXPECT_EQ(x.caller_data, y.caller_data);
    EXPECT_EQ(x.MaxHits, y.MaxHits);
    EXPECT_EQ(x.case_sensitive, y.case_sensitive);
    EXPECT_EQ(x.spaces, y.spaces);
    EXPECT_EQ(x.contains_paired_tags, y.contains_paired_tags);
    // A pattern is a pointer into the list's own compiled form, so it is checked for presence and
    // not compared.
    EXPECT_NE(y.pattern, nullptr);
  }
  // Byte layout of the head: version 1, locale, selector.
  std::vector<uint8_t> bytes(12);
  s.Seek(0);
  s.ReadBuffer(bytes.data(), 12);
  // Three 4-byte numbers, lowest byte first: 0x0409 is stored as 09 04 00 00.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0, 0x09, 0x04, 0, 0, 2, 0, 0, 0}));
}

TEST(SearchItemsStream, BadStreamsAreRefused) {
  TSearchWordItems a(0x0409);
  a.AddedSearchWords(u"cat/dog");
  TQSMemoryStream good;
  ASSERT_TRUE(a.SaveToStream(good));
  const int64_t size = good.Size();
  // Gives a fresh copy of the good bytes for each case, so one patch does not carry over into the
  // next.
  auto bytes_of = [&] {
    std::string b(static_cast<size_t>(size), '\0');
    good.Seek(0);
    good.ReadBuffer(b.data(), b.size());
    return b;
  };
  struct Case {
    const char* what;
    size_t at;
    std::string patch;
    size_t cut;
  } cases[] = {
      {"version", 0, std::string("\x02\0\0\0", 4), 0},
      {"huge count", 52, std::string("\xFF\xFF\xFF\x7F", 4), 0},
      {"negative count", 52, std::string("\xFF\xFF\xFF\xFF", 4), 0},
      {"huge length", 56, std::string("\xFF\xFF\xFF\x7F", 4), 0},
      {"truncated", 0, "", 10},
  };
  // The patches are 4-byte numbers, lowest byte first: FF FF FF 7F is 2,147,483,647 and four FF
  // are -1. Such a count or length has to be refused before it is used to reserve memory or read
  // on.
  for (const Case& c : cases) {
    std::string b = bytes_of();
    if (!c.patch.empty()) b.replace(c.at, c.patch.size(), c.patch);
    if (c.cut) b.resize(b.size() - c.cut);
    TQSMemoryStream s;
    s.Write(b.data(), b.size());
    s.Seek(0);
    TSearchWordItems l(0x0409);
    l.AddedSearchWords(u"kept");
    rt::ClearFailureMessage();
    EXPECT_FALSE(l.ReadFromStream(s)) << c.what;
    EXPECT_FALSE(rt::FailureMessage().empty()) << c.what;
    // The list is replaced just when the whole stream has been read well, so the old item is still
    // there even when the end is cut off.
    EXPECT_EQ(l.AllTypedSearchWordsAsOne(true), u"kept") << c.what;
  }
}

}  // namespace
}  // namespace qs
