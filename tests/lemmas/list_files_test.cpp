// The list library through its exports: reading list files of every kind,
// look-ups, traversals, display strings and word replacement.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "lemmatix.h"
#include "tests/support/fifo.h"

namespace {

// Tool indexes run from 0 to 17: SetUp clears those 18, and index 18 is the first one
// BadKindsAndToolIndexes sees refused.
constexpr uint8_t kTool = 3;
// These values go straight into the exports' kind argument, so they must match the library's
// numbering; 4 is the first kind it refuses.
constexpr uint8_t kLemma = 0, kMatch = 1, kStop = 2, kRelation = 3;

// Widens one char at a time, which is right for ASCII only: where char is signed, byte 0xE9 would
// become 0xFFE9, not U+00E9.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Null gives an empty string. Every unit from 0x80 up becomes '?', so two different accented words
// can compare equal; tests that care about such letters compare the UTF-16 text itself.
std::string Narrow(const char16_t* s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}

// UTF-16 file bytes with a byte-order mark.
std::string Utf16File(const std::u16string& text, bool big_endian) {
  std::string bytes = big_endian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
  // Each unit is split into two bytes, so 'A' (0x0041) is written as 41 00 in little-endian order
  // and 00 41 in big-endian order.
  for (char16_t c : text) {
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    bytes += big_endian ? hi : lo;
    bytes += big_endian ? lo : hi;
  }
  return bytes;
}

// Holds copies of what a traversal callback was given, so that a result can still be compared
// after the list has been loaded again. Positions in this_one count from 1.
struct Visit {
  std::string word;  // 8-bit bytes, or UTF-16 narrowed
  std::string headword;
  int32_t this_one, out_of;
  bool in_unicode, affixes;
  bool operator==(const Visit&) const = default;
};

// The flag decides how the untyped pointer is read, so it must be the one passed along with the
// entry. A null word becomes a visible marker, which fails a comparison instead of crashing the
// test.
std::string WordOf(const void* p, int16_t in_unicode) {
  if (p == nullptr) return "<nil>";
  return in_unicode ? Narrow(static_cast<const char16_t*>(p)) : std::string(static_cast<const char*>(p));
}

// Serves match, stop and relation lists alike. The headword stays empty, which Words relies on to
// print the word alone.
void CollectMatch(void* ctx, const TMatchEntryRec* e, TCaseSensitivity, int16_t in_unicode, int16_t affixes,
                  int32_t this_one, int32_t out_of) {
  static_cast<std::vector<Visit>*>(ctx)->push_back(
      {WordOf(e->word, in_unicode), "", this_one, out_of, in_unicode != 0, affixes != 0});
}

// The flag describes the variant only: the headword is read as UTF-16 even when the list holds
// 8-bit text.
void CollectLemma(void* ctx, const TLemmaEntryRec* e, TCaseSensitivity, int16_t in_unicode, int16_t affixes,
                  int32_t this_one, int32_t out_of) {
  static_cast<std::vector<Visit>*>(ctx)->push_back({WordOf(e->variant, in_unicode), Narrow(e->headword),
                                                    this_one, out_of, in_unicode != 0, affixes != 0});
}

// The vector is handed over as the callback context, so the collectors must cast it back to
// exactly this type. An unknown kind makes no call and gives an empty result.
std::vector<Visit> Traverse(uint8_t kind, uint8_t tool = kTool) {
  std::vector<Visit> out;
  switch (kind) {
    case kLemma: TraverseLemmasDoing(tool, CollectLemma, &out); break;
    case kMatch: TraverseMatchesDoing(tool, CollectMatch, &out); break;
    case kStop: TraverseStopsDoing(tool, CollectMatch, &out); break;
    case kRelation: TraverseRelationsDoing(tool, CollectMatch, &out); break;
  }
  return out;
}

// Lemma entries come out as variant>headword, such as ARE>BE. The traversal order is kept, so
// comparing with a literal list checks the sorting as well.
std::vector<std::string> Words(uint8_t kind, uint8_t tool = kTool) {
  std::vector<std::string> out;
  for (const Visit& v : Traverse(kind, tool)) out.push_back(v.headword.empty() ? v.word : v.word + ">" + v.headword);
  return out;
}

// Records every callback of a load, in order.
struct LoadLog {
  // Both callbacks append here, so the order of line reports and progress reports can be checked
  // against each other.
  std::vector<std::string> calls;
  uint8_t cancel_kind = 0;
  // The default of -1 matches no call index, as progress_calls starts at 0; such a log records
  // without cancelling.
  int cancel_at_progress_call = -1;  // cancel from this progress call (0-based)
  int progress_calls = 0;
};

void RecordLines(void* ctx, int32_t n, const char16_t* name) {
  static_cast<LoadLog*>(ctx)->calls.push_back("lines " + std::to_string(n) + " " + Narrow(name));
}

void RecordProgress(void* ctx, int32_t n) {
  auto* log = static_cast<LoadLog*>(ctx);
  log->calls.push_back("progress " + std::to_string(n));
  // The comparison uses the index before the increment, so 0 cancels from the very first progress
  // call. The cancel goes to kTool, whichever tool is being loaded.
  if (log->progress_calls++ == log->cancel_at_progress_call) CancelOne(kTool, log->cancel_kind);
}

// The library keeps its lists between calls, outside the fixture, so each test starts by clearing
// them and gets a folder of its own for its files.
class ListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set anew for each test because Utf8ListsAreReadAsUtf8 changes it and does not put it back.
    setenv("LC_ALL", "C", 1);  // system code page 1252
    // mkdtemp writes the chosen name over the X characters, so the template must be a writable
    // array.
    char tmpl[] = "/tmp/lemmas_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (uint8_t tool = 0; tool < 18; ++tool)
      for (uint8_t kind = 0; kind < 4; ++kind) ClearOne(tool, kind);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::u16string File(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    // Binary mode and the explicit size keep the bytes as given, including CR characters and the
    // zero bytes of UTF-16 text. A name used twice in one test overwrites the earlier file.
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE cannot stand here: it returns without a value, and this function returns a string.
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return Wide(path);
  }

  // Gives -1 when a list was loaded and 0 when not. The log is the context of both callbacks;
  // without one, both callbacks are null. The defaults mean no case sensitivity, so items are
  // stored in capitals.
  int16_t Load(uint8_t kind, const std::u16string& path, TCaseSensitivity cs = 0, bool commas = false,
               uint32_t lcid = 0x0409, LoadLog* log = nullptr, uint8_t tool = kTool) {
    return LoadedOne(tool, path.c_str(), kind, log ? RecordLines : nullptr, log, log ? RecordProgress : nullptr,
                     log, lcid, cs, commas ? -1 : 0);
  }

  std::string dir_;
};

TEST_F(ListFiles, LemmaListRead8BitWithoutCaseSensitivity) {
  LoadLog log;
  // The second line has no arrow, so goes joins the headword of the line before it: two lines give
  // three pairs.
  EXPECT_EQ(Load(kLemma, File("l.txt", "go -> went, gone\r\ngoes"), 0, false, 0x0409, &log), -1);
  EXPECT_EQ(LemmaPairEntriesAltogether(kTool), 3);
  // Estimate (CR count + 1), accepted items, stored pairs. No item ended a
  // line while the accepted count was a multiple of 256, so no progress.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"lines 2 lemma list", "lines 3 lemma list", "lines 3 lemma list"}));
  const void* head = FoundInTheList(kTool, "GONE", 0, kLemma);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(head)), u"GO");
  // The probe is not upper-cased for the look-up, so lower-case text misses in a list stored in
  // capitals.
  EXPECT_EQ(FoundInTheList(kTool, "gone", 0, kLemma), nullptr);
  // The pointers are compared, not the text: variants of one headword give back the same string.
  EXPECT_EQ(FoundInTheList(kTool, u"GOES", -1, kLemma), head);  // UTF-16 probe converted
  EXPECT_EQ(std::u16string(LemmaVariantsOf(kTool, u"GO", u",")), u"WENT,GONE,GOES");
  // A headword that is not listed gives an empty string; null is the answer to a bad tool index.
  EXPECT_EQ(std::u16string(LemmaVariantsOf(kTool, u"STAY", u",")), u"");
  EXPECT_EQ(LemmaHeadWordsCount(kTool), 1);
  EXPECT_EQ(std::u16string(LemmaHeadWords(kTool, 0)), u"GO");
  EXPECT_EQ(LemmaHeadWords(kTool, -1), nullptr);
  EXPECT_EQ(LemmaHeadWords(kTool, 1), nullptr);
  // Entries come by variant; the positions count the 19 seed keys.
  std::vector<Visit> v = Traverse(kLemma);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], (Visit{"GOES", "GO", 3, 22, false, false}));  // after C_8z, F_8z
  EXPECT_EQ(v[1].word, "GONE");
  EXPECT_EQ(v[2].word, "WENT");
  // A seed key finds its seed, which has no headword.
  EXPECT_EQ(FoundInTheList(kTool, "M_8z", 0, kLemma), nullptr);
}

TEST_F(ListFiles, LemmaLineEdgeCases) {
  // Of the seven lines, the first three store nothing, the fourth gives IS and ARE, the sixth WAS,
  // and the last only HAS, as IS is already taken. That makes four pairs under two headwords.
  EXPECT_EQ(Load(kLemma,
                 File("l.txt",
                      "CAT -> CAT\r\n"          // same word: rejected
                      "-> cats\n"               // empty headword: rejected, and remembered
                      "cats\n"                  // still no headword
                      "\tbe -> is , are\n"      // trimmed
                      "\n"                      // blank
                      "was\n"                   // belongs to BE
                      "have -> is, has\n"),     // IS stays with BE; HAVE is still listed
                 0),
            -1);
  EXPECT_EQ(Words(kLemma), (std::vector<std::string>{"ARE>BE", "HAS>HAVE", "IS>BE", "WAS>BE"}));
  EXPECT_EQ(LemmaPairEntriesAltogether(kTool), 4);
  EXPECT_EQ(LemmaHeadWordsCount(kTool), 2);
  EXPECT_EQ(std::u16string(LemmaVariantsOf(kTool, u"HAVE", u"+")), u"HAS");
  // Variants are joined in file order, unlike the traversal, which sorts them. The headword is
  // found here in lower case too, although FoundInTheList would miss it.
  EXPECT_EQ(std::u16string(LemmaVariantsOf(kTool, u"be", u"+")), u"IS+ARE+WAS");
}

TEST_F(ListFiles, HeadwordNeverCarriesIntoTheNextFile) {
  EXPECT_EQ(Load(kLemma, File("a.txt", "go -> went")), -1);
  // A file with no headword before its first item accepts nothing.
  EXPECT_EQ(Load(kLemma, File("b.txt", "gone\r\n; only a comment\r\n")), 0);
  EXPECT_EQ(LemmaPairEntriesAltogether(kTool), 0);
  EXPECT_TRUE(Words(kLemma).empty());
}

TEST_F(ListFiles, ReloadWithoutItemsReportsNoData) {
  EXPECT_EQ(Load(kStop, File("a.txt", "and")), -1);
  // Comment, section and blank lines yield no item, so the load reports 0, and the word from the
  // first file is gone as well.
  EXPECT_EQ(Load(kStop, File("b.txt", "; comment\r\n[section]\r\n\r\n")), 0);
  EXPECT_EQ(StopListWordsCount(kTool), 0);
}

TEST_F(ListFiles, CommasInMatchLists) {
  // The same bytes are read three ways: as one item when a match list keeps commas, and as two
  // items otherwise.
  std::u16string path = File("m.txt", "New York, NY");
  EXPECT_EQ(Load(kMatch, path, 0, true), -1);
  EXPECT_EQ(Words(kMatch), (std::vector<std::string>{"NEW YORK, NY"}));
  EXPECT_EQ(MatchListWordsCount(kTool), 1);
  EXPECT_EQ(Load(kMatch, path, 0, false), -1);
  EXPECT_EQ(Words(kMatch), (std::vector<std::string>{"NEW YORK", "NY"}));
  // Stop and relation lists always end items at commas.
  EXPECT_EQ(Load(kRelation, path, 0, true), -1);
  EXPECT_EQ(Words(kRelation), (std::vector<std::string>{"NEW YORK", "NY"}));
}

TEST_F(ListFiles, StopListTraversalCountsTheSeeds) {
  EXPECT_EQ(Load(kStop, File("s.txt", "and\r\nthe")), -1);
  // The out_of value is 19 seeds plus 2 words. Seeds are passed over but still take up positions:
  // THE is eighth because six of them sort between it and AND.
  EXPECT_EQ(Traverse(kStop),
            (std::vector<Visit>{{"AND", "", 1, 21, false, false}, {"THE", "", 8, 21, false, false}}));
  EXPECT_EQ(StopListWordsCount(kTool), 2);
  const void* found = FoundInTheList(kTool, "THE", 0, kStop);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(static_cast<const char*>(found), "THE");
  // A stop list gives back the stored word itself, so a seed key is found here, while in a lemma
  // list the same kind of look-up gives null for want of a headword.
  EXPECT_STREQ(static_cast<const char*>(FoundInTheList(kTool, "S_8z", 0, kStop)), "S_8z");
  EXPECT_EQ(FoundInTheList(kTool, nullptr, 0, kStop), nullptr);
}

TEST_F(ListFiles, CommentsDuplicatesAndSignatures) {
  // The literal is split after the signature because the hex escape would otherwise take in the
  // letter a as another digit. The bracketed line is dropped whole, e included, so the accepted
  // items are a, d and d.
  EXPECT_EQ(Load(kStop, File("s.txt", "\xEF\xBB\xBF" "a, ;b, c\r\nd, d\r\n[x], e\r\n"), 1), -1);
  // The UTF-8 signature starts a UTF-16 list and is no part of the first
  // item; ", c" is part of the comment; the duplicate d counts as a line but
  // is stored once.
  EXPECT_EQ(Words(kStop), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(StopListWordsCount(kTool), 3);
}

// A UTF-8 list is read as UTF-8 when it carries the signature, or when the
// locale is a UTF-8 one and the file is valid UTF-8 beyond ASCII; any other
// file stays 8-bit text of the system code page (1252 here).
TEST_F(ListFiles, Utf8ListsAreReadAsUtf8) {
  const std::string utf8 = "the\ncaf\xC3\xA9\nna\xC3\xAFve\n";
  // The lists are loaded without case sensitivity, so the expected words are capitals, accented
  // letters included.
  const std::u16string as_utf8[] = {u"CAF\u00C9", u"NA\u00CFVE", u"THE"};
  const struct {
    const char* locale;
    std::string bytes;
    bool unicode;
  } cases[] = {
      {"C", "\xEF\xBB\xBF" + utf8, true},
      {"en_GB.UTF-8", utf8, true},
      {"C.utf8", utf8, true},
      {"C", utf8, false},                        // no UTF-8 locale: 1252 text
      {"en_GB.UTF-8", "the\ncaf\xE9\n", false},  // not UTF-8: 1252 text
      {"en_GB.UTF-8", "the\ncafe\n", false},     // ASCII: as ever
  };
  for (const auto& c : cases) {
    // The locale has to be in place before the load, since it decides how a file without a
    // signature is read.
    setenv("LC_ALL", c.locale, 1);
    for (uint8_t kind : {kStop, kMatch}) {
      ASSERT_EQ(Load(kind, File("l.txt", c.bytes)), -1) << c.locale;
      const std::vector<Visit> v = Traverse(kind);
      ASSERT_FALSE(v.empty());
      EXPECT_EQ(v[0].in_unicode, c.unicode) << c.locale << " " << c.bytes;
      // For 8-bit cases the encoding flag is the whole check; the look-ups below use words that
      // hold for the UTF-8 files.
      if (!c.unicode) continue;
      ASSERT_EQ(v.size(), 3u);
      for (const std::u16string& word : as_utf8)
        EXPECT_NE(FoundInTheList(kTool, word.c_str(), -1, kind), nullptr) << c.locale;
    }
  }
  // A lemma list: the headword and its variants.
  setenv("LC_ALL", "en_GB.UTF-8", 1);
  ASSERT_EQ(Load(kLemma, File("le.txt", "caf\xC3\xA9 -> caf\xC3\xA9s\nna\xC3\xAFve -> na\xC3\xAFves\n")), -1);
  const void* head = FoundInTheList(kTool, u"NA\u00CFVES", -1, kLemma);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(head)), u"NA\u00CFVE");
  EXPECT_EQ(std::u16string(LemmaVariantsOf(kTool, u"CAF\u00C9", u",")), u"CAF\u00C9S");
}

TEST_F(ListFiles, SeedLikeItemsFollowCaseSensitivity) {
  // Kept as typed, x_8z ends like a seed key, so a look-up finds it but the traversal passes over
  // it. Upper-cased to X_8Z it no longer looks like one and is listed as an ordinary word.
  std::u16string path = File("s.txt", "x_8z\r\nword");
  EXPECT_EQ(Load(kStop, path, 1), -1);
  EXPECT_EQ(Words(kStop), (std::vector<std::string>{"word"}));
  EXPECT_NE(FoundInTheList(kTool, "x_8z", 0, kStop), nullptr);
  EXPECT_EQ(Load(kStop, path, 0), -1);
  EXPECT_EQ(Words(kStop), (std::vector<std::string>{"WORD", "X_8Z"}));
}

TEST_F(ListFiles, Utf16BothByteOrdersGiveTheSameList) {
  // U+2028 ends a line just as CR LF does, so the last pair starts afresh, while the item before
  // it has no arrow and joins the first headword.
  std::u16string text = u"caf\u00e9 -> caf\u00e9s\r\n\u0130z <b>\u2028last -> lasts";
  EXPECT_EQ(Load(kLemma, File("le.txt", Utf16File(text, false)), 1), -1);
  std::vector<Visit> little = Traverse(kLemma);
  EXPECT_EQ(Load(kLemma, File("be.txt", Utf16File(text, true)), 1), -1);
  std::vector<Visit> big = Traverse(kLemma);
  // Compares words, positions and flags, but letters beyond ASCII were narrowed to '?'; the
  // variants check below covers those.
  EXPECT_EQ(little, big);
  ASSERT_EQ(big.size(), 3u);
  EXPECT_TRUE(big[0].in_unicode);
  EXPECT_EQ(std::u16string(LemmaVariantsOf(kTool, u"caf\u00e9", u"|")), u"caf\u00e9s|\u0130z <b>");
  // The item with a part in angle brackets asks for affixes.
  EXPECT_TRUE(big[2].affixes);  // "İz <b>" sorts after the ASCII variants
  // An 8-bit probe is converted to find a UTF-16 entry.
  EXPECT_NE(FoundInTheList(kTool, "caf\xE9s", 0, kLemma), nullptr);
}

TEST_F(ListFiles, Utf16ReaderSetsHeadwordCaseSensitivity) {
  // With case sensitivity on, Go and GO remain two headwords, each with its own variant.
  EXPECT_EQ(Load(kLemma, File("l.txt", Utf16File(u"Go -> went\r\nGO -> gone", false)), 1), -1);
  EXPECT_EQ(LemmaHeadWordsCount(kTool), 2);
  EXPECT_EQ(std::u16string(LemmaVariantsOf(kTool, u"Go", u",")), u"went");
  EXPECT_EQ(std::u16string(LemmaVariantsOf(kTool, u"GO", u",")), u"gone");
}

TEST_F(ListFiles, MissingAndTinyFiles) {
  EXPECT_EQ(Load(kMatch, File("m.txt", "one")), -1);
  // A missing file has a different effect by kind: the match list keeps its old content, while the
  // lemma list below is emptied before the file is opened.
  EXPECT_EQ(Load(kMatch, Wide(dir_ + "/missing.txt")), 0);
  EXPECT_EQ(Words(kMatch), (std::vector<std::string>{"ONE"}));  // kept

  EXPECT_EQ(Load(kLemma, File("l.txt", "go -> went")), -1);
  EXPECT_EQ(Load(kLemma, Wide(dir_ + "/missing.txt")), 0);
  EXPECT_TRUE(Words(kLemma).empty());  // emptied first
  EXPECT_EQ(LemmaHeadWordsCount(kTool), 0);

  EXPECT_EQ(Load(kStop, File("s.txt", "and")), -1);
  // One byte is too short for a list file, so x is not taken as an item and the load fails.
  EXPECT_EQ(Load(kStop, File("one.txt", "x")), 0);
  EXPECT_EQ(FoundInTheList(kTool, "S_8z", 0, kStop), nullptr);  // cleared, not even seeded
  // A folder is not a list file: refused without a crash.
  EXPECT_EQ(Load(kStop, Wide(dir_)), 0);
}

TEST_F(ListFiles, TurkishUpperCasingIn8BitText) {
  // Under the Turkish locale id, i is upper-cased to the dotted capital, which is byte 0xDD in
  // code page 1254, and not to a plain I.
  EXPECT_EQ(Load(kStop, File("s.txt", "istanbul"), 0, false, 0x041F), -1);
  std::vector<Visit> v = Traverse(kStop);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].word, "\xDD" "STANBUL");
  EXPECT_NE(FoundInTheList(kTool, "\xDD" "STANBUL", 0, kStop), nullptr);
}

TEST_F(ListFiles, CancelFromTheProgressCallbackStopsAtTheNextItem) {
  LoadLog log;
  log.cancel_kind = kStop;
  log.cancel_at_progress_call = 0;
  // Three CR characters give the estimate of 4. The first line ends while the accepted count is
  // still 0, so progress is reported and the cancel made there. The item in hand is still stored,
  // the next one stops the load, and the result is -1 all the same.
  EXPECT_EQ(Load(kStop, File("s.txt", "one\r\ntwo\r\nthree\r\n"), 0, false, 0x0409, &log), -1);
  EXPECT_EQ(Words(kStop), (std::vector<std::string>{"ONE"}));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"lines 4 stop list", "progress 0", "lines 1 stop list"}));
  // A cancel made before a load does not affect it.
  CancelOne(kTool, kStop);
  EXPECT_EQ(Load(kStop, File("t.txt", "one\r\ntwo")), -1);
  EXPECT_EQ(StopListWordsCount(kTool), 2);
}

TEST_F(ListFiles, ProgressUntilTheFirstAcceptedItem) {
  LoadLog log;
  // The comment, the blank line, the rejected x and went each end a line while the accepted count
  // is 0, which makes four progress calls. By goes the count is 1, so no further call comes.
  EXPECT_EQ(Load(kLemma, File("l.txt", "; c\r\n\r\nx\r\ngo -> went\r\ngoes"), 0, false, 0x0409, &log), -1);
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"lines 5 lemma list", "progress 0", "progress 0", "progress 0", "progress 0",
                                      "lines 2 lemma list", "lines 2 lemma list"}));
}

TEST_F(ListFiles, BadKindsAndToolIndexes) {
  std::u16string path = File("s.txt", "and");
  EXPECT_EQ(Load(kStop, path), -1);
  EXPECT_EQ(Load(4, path), 0);
  // Clearing an unknown kind reports -1 and changes nothing, whereas a bad tool index gives 0.
  EXPECT_EQ(ClearOne(kTool, 4), -1);
  EXPECT_EQ(FoundInTheList(kTool, "AND", 0, 4), nullptr);
  EXPECT_EQ(TraversedOne(kTool, 10, 4), 0);
  CancelOne(kTool, 4);
  EXPECT_NE(FoundInTheList(kTool, "AND", 0, kStop), nullptr);  // untouched

  EXPECT_EQ(Load(kStop, path, 0, false, 0x0409, nullptr, 18), 0);
  EXPECT_EQ(Load(kStop, path, 0, false, 0x0409, nullptr, 255), 0);
  EXPECT_EQ(ClearOne(18, kStop), 0);
  EXPECT_EQ(FoundInTheList(200, "AND", 0, kStop), nullptr);
  EXPECT_EQ(LemmaVariantsOf(18, u"GO", u","), nullptr);
  EXPECT_EQ(LemmaHeadWords(18, 0), nullptr);
  EXPECT_EQ(LemmaHeadWordsCount(18), 0);
  EXPECT_EQ(LemmaPairEntriesAltogether(18), 0);
  EXPECT_EQ(MatchListWordsCount(18), 0);
  EXPECT_EQ(StopListWordsCount(255), 0);
  EXPECT_EQ(TraversedOne(18, 10, kStop), 0);
  // A bad tool index gives null, not the caller's word, unlike a word that is simply no variant.
  EXPECT_EQ(WordlistChangeWord(18, u"X", 0x0409, -1), nullptr);
  std::vector<Visit> none;
  TraverseStopsDoing(18, CollectMatch, &none);
  TraverseLemmasDoing(18, CollectLemma, &none);
  CancelOne(18, kStop);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(Load(kStop, std::u16string()), 0);
  // A null path and an empty one are both refused with 0.
  EXPECT_EQ(LoadedOne(kTool, nullptr, kStop, nullptr, nullptr, nullptr, nullptr, 0x0409, 0, 0), 0);
}

TEST_F(ListFiles, DisplayStrings) {
  EXPECT_EQ(Load(kMatch, File("m.txt", "a\r\nb\r\nc\r\nd\r\ne")), -1);
  // Collecting stops one past the limit, so a caller can tell that there is more. With a limit of
  // 0 one string is held, A, and index 1 is already out of range.
  EXPECT_EQ(TraversedOne(kTool, 0, kMatch), 1);  // one more than max_to_show
  EXPECT_EQ(GetAString(1, -1, 0x0409), nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GetAString(0, -1, 0x0409))), u"A");
  EXPECT_EQ(TraversedOne(kTool, 100, kMatch), 5);
  // The second argument picks the encoding of the result: 0 for 8-bit text, -1 for UTF-16. No tool
  // or kind is passed, as the strings are those of the latest TraversedOne call.
  EXPECT_STREQ(static_cast<const char*>(GetAString(4, 0, 0x0409)), "E");
  EXPECT_EQ(GetAString(-1, 0, 0x0409), nullptr);

  EXPECT_EQ(Load(kLemma, File("l.txt", "caf\xE9 -> caf\xE9s")), -1);
  EXPECT_EQ(TraversedOne(kTool, 10, kLemma), 1);
  // A lemma is shown as the variant followed by its headword in brackets, and can be had in either
  // encoding whatever the list file used.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GetAString(0, -1, 0x0409))), u"CAF\u00c9S (CAF\u00c9)");
  EXPECT_STREQ(static_cast<const char*>(GetAString(0, 0, 0x0409)), "CAF\xC9S (CAF\xC9)");
  // A later traversal export installs its own procedure in place of the collector.
  EXPECT_EQ(Traverse(kLemma).size(), 1u);
}

TEST_F(ListFiles, WordReplacement) {
  EXPECT_EQ(Load(kLemma, File("l.txt", "go -> went, gone"), 0, false, 0x0409, nullptr, 0), -1);
  const char* not_variant = "STAY";
  // A word that is no variant comes back as the caller's own pointer, so callers can compare
  // pointers to see whether it was replaced.
  EXPECT_EQ(WordlistChangeWord(0, not_variant, 0x0409, 0), not_variant);
  const void* r = WordlistChangeWord(0, "WENT", 0x0409, 0);
  // The replacement follows the encoding of the word passed in: 8-bit here, UTF-16 for the next
  // call, from the same list.
  EXPECT_STREQ(static_cast<const char*>(r), "GO");
  // A UTF-16 word is converted into the list's encoding before the look-up.
  const void* w = WordlistChangeWord(0, u"GONE", 0x0409, -1);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(w)), u"GO");
  EXPECT_EQ(WordlistChangeWord(0, nullptr, 0x0409, 0), nullptr);

  // Each of the three exports is tied to one tool's list: WordlistChangeWord was given 0,
  // HitlinerChangeWord reads tool 1 and KeyWordsChangeWord tool 2. That is why HAD is replaced by
  // one and returned unchanged by the other.
  EXPECT_EQ(Load(kLemma, File("l1.txt", "be -> was"), 0, false, 0x0409, nullptr, 1), -1);
  EXPECT_EQ(Load(kLemma, File("l2.txt", "have -> had"), 0, false, 0x0409, nullptr, 2), -1);
  EXPECT_STREQ(static_cast<const char*>(HitlinerChangeWord("WAS", 0x0409, 0)), "BE");
  EXPECT_STREQ(static_cast<const char*>(KeyWordsChangeWord("HAD", 0x0409, 0)), "HAVE");
  const char* had = "HAD";
  EXPECT_EQ(HitlinerChangeWord(had, 0x0409, 0), had);
}

TEST_F(ListFiles, HeadwordsInLocaleOrder) {
  // Sorting by character value would put the accented word last, as U+00E9 comes after z; locale
  // order places it between apple and zebra, whatever the order in the file.
  EXPECT_EQ(Load(kLemma, File("l.txt", "zebra -> zebras\r\n\xE9t\xE9 -> \xE9t\xE9s\r\napple -> apples"), 1), -1);
  // Must stop the test on failure, since the lines below build strings from pointers that are null
  // for an index out of range.
  ASSERT_EQ(LemmaHeadWordsCount(kTool), 3);
  EXPECT_EQ(std::u16string(LemmaHeadWords(kTool, 0)), u"apple");
  EXPECT_EQ(std::u16string(LemmaHeadWords(kTool, 1)), u"\u00e9t\u00e9");
  EXPECT_EQ(std::u16string(LemmaHeadWords(kTool, 2)), u"zebra");
}

TEST_F(ListFiles, ClearOneEmptiesEveryKind) {
  EXPECT_EQ(Load(kLemma, File("l.txt", "go -> went")), -1);
  EXPECT_EQ(Load(kMatch, File("m.txt", "one")), -1);
  EXPECT_EQ(ClearOne(kTool, kLemma), -1);
  EXPECT_EQ(ClearOne(kTool, kMatch), -1);
  // Clearing a lemma list has to drop both the pairs and the separate list of headwords, so each
  // count is checked.
  EXPECT_EQ(LemmaPairEntriesAltogether(kTool), 0);
  EXPECT_EQ(LemmaHeadWordsCount(kTool), 0);
  EXPECT_EQ(MatchListWordsCount(kTool), 0);
  EXPECT_TRUE(Words(kMatch).empty());
  EXPECT_EQ(FoundInTheList(kTool, "WENT", 0, kLemma), nullptr);
}

}  // namespace

namespace {

// Opening a FIFO for reading normally waits until a writer appears, so a load that simply opened
// the path would hang.
TEST_F(ListFiles, FifoIsRefusedWithoutBlocking) {
  qs::test::ScopedFifo fifo(dir_ + "/fifo.txt");
  ASSERT_TRUE(fifo.ok());
  // Starts at a value that is neither success nor failure, so the 0 checked below must have come
  // from the load.
  int16_t got = 1;
  ASSERT_TRUE(fifo.ReturnsPromptly<int16_t>([&] { return Load(kStop, Wide(fifo.path())); }, &got));
  EXPECT_EQ(got, 0);
}

}  // namespace
