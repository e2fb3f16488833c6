// The language list: parsing rules, ordering, preference changes and the
// UTF-16 file round trip.
#include "texts/LanguageList.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "texts/ChosenTextsFileIO.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::u16string> Lines(std::initializer_list<const char16_t*> l) {
  return std::vector<std::u16string>(l.begin(), l.end());
}

TEST(LanguageList, ParsingRulesFromTheKeyLines) {
  qs::TLinguaQuillo list;
  list.ParseLanguageText(Lines({
      u"language name=Ignored before any section",
      u"[first]",
      u"language name=Alpha",
      u"font size = 12",
      u"preference = main language",   // value keeps its blank: not a preference text
      u"Windows codepage=70000",        // low 16 bits: 4464
      u"font character set=-1",         // low 8 bits: 255
      u"hyphen breaks word=yes",
      u"allow extra symbols at start of word= yes",  // leading blank: not Yes
      u"font name=",                    // nothing after "=": skipped
      u"Font name=Wrong case",          // keys are case-sensitive
      u"  extra ANSI symbols within a word=abcdefghijklmnop  ",
      u"[second]",
      u"language name=Beta",
      u"font size=12pt",
      u"preference=main language",
      u"[third]",
      u"language name=Gamma",
      u"preference=main language",
      u"preference=language not installed in system",  // text 0 is never read
  }));
  // The line before "[first]" adds no language, so three sections give three entries. The names
  // come from the "language name" lines, not from the bracketed text.
  ASSERT_EQ(list.Count(), 3);
  // Preference 3 first, then by name; the first main language is current.
  EXPECT_EQ(list.NamesOfAllLanguages(), u"Beta\tGamma\tAlpha");
  EXPECT_EQ(list.CurrentLangNum, 0);
  // Alpha sorts last because its preference stayed 0, behind the two languages with 3.
  auto a = list.LanguageDetails(2);
  EXPECT_EQ(a.font_size, 12);
  EXPECT_EQ(a.preference, 0);
  // 70000 - 65536 = 4464, the part that fits in 16 bits.
  EXPECT_EQ(a.win_codepage, 70000 & 0xFFFF);
  EXPECT_EQ(a.font_charset, 255);
  EXPECT_EQ(a.hyphen_breaks_word, 1);
  EXPECT_EQ(a.allow_extra_at_start, 0);
  char16_t font[101];
  std::memcpy(font, &a.font_name, sizeof font);
  // A zero first character means the name is empty: neither the blank "font name=" nor the
  // miscased "Font name" line set it.
  EXPECT_EQ(font[0], 0);
  char16_t extra[11];
  std::memcpy(extra, &a.extra_ansi, sizeof extra);
  // The outer blanks are trimmed first, then 16 letters are cut to 10, which leaves room for the
  // terminator in the 11 units copied.
  EXPECT_EQ(std::u16string(extra), u"abcdefghij");  // at most 10 characters
  EXPECT_EQ(list.LanguageDetails(0).font_size, 0);  // "12pt" leaves it unchanged
  // Parsing does not demote an earlier main language, unlike SetLangPreference. Gamma's second
  // preference line also leaves its 3 in place.
  EXPECT_EQ(list.LanguageDetails(1).preference, 3);  // both main languages keep 3
  // Name lookup ignores case, although the keys in the text do not.
  EXPECT_EQ(list.IndexOfLanguageName(u"gAMMA"), 1);
  EXPECT_EQ(list.IndexOfLanguageName(u"Delta"), -1);
}

TEST(LanguageList, RemoveAndPreferences) {
  qs::TLinguaQuillo list;
  list.ParseLanguageText(Lines({u"[a]", u"language name=A", u"preference=main language", u"[b]",
                                u"language name=B", u"preference=available language", u"[c]",
                                u"language name=C", u"preference=alternative language"}));
  // The three texts stand for 3 (main), 2 (alternative) and 1 (available), so C comes before B
  // despite its name.
  EXPECT_EQ(list.NamesOfAllLanguages(), u"A\tC\tB");
  list.SetLangPreference(u"b", qs::lp_main);
  EXPECT_EQ(list.LanguageDetails(0).preference, 2);  // the old main language steps down
  // B is still at index 2: the change of preference does not sort the list again, so indexes held
  // by callers keep their meaning here.
  EXPECT_EQ(list.LanguageDetails(2).preference, 3);
  EXPECT_EQ(list.CurrentLangNum, 0);  // not changed by SetLangPreference
  // Moves the current index to the main language, a separate step after SetLangPreference.
  list.SetCurrentNumToPreferred();
  EXPECT_EQ(list.CurrentLangNum, 2);
  EXPECT_TRUE(list.RemoveALanguage(u"B"));
  EXPECT_FALSE(list.RemoveALanguage(u"B"));
  // Removing B leaves A and C, both with preference 2. A, at index 0, becomes current and is
  // raised to 3.
  EXPECT_EQ(list.CurrentLangNum, 0);  // the first remaining language becomes main
  EXPECT_EQ(list.LanguageDetails(0).preference, 3);
  EXPECT_TRUE(list.RemoveALanguage(u"A"));
  EXPECT_TRUE(list.RemoveALanguage(u"C"));
  // An empty list has no current language, shown by -1.
  EXPECT_EQ(list.CurrentLangNum, -1);
}

TEST(LanguageList, FileRoundTripInPreferenceThenNameOrder) {
  ASSERT_EQ(qs::SystemLanguageName(0x0409), u"English (United States)");
  // Builds one record with a name of at most 50 characters. The zero-filled buffer is copied
  // whole, so the units after the name are zero too, which the byte comparison at the end of the
  // test relies on.
  auto make = [](const char16_t* name, int32_t lcid, uint8_t pref, uint8_t size) {
    qs::TLinguaQuilloHolder x;
    char16_t buf[51] = {};
    std::memcpy(buf, name, std::char_traits<char16_t>::length(name) * 2);
    std::memcpy(&x.data.language_name, buf, sizeof buf);
    x.data.lcid = lcid;
    x.data.preference = pref;
    x.data.font_size = size;
    x.data.win_codepage = 1252;
    x.data.hyphen_breaks_word = 1;
    return x.data;
  };
  qs::TLinguaQuillo list;
  list.AddALanguage(make(u"German (Germany)", 0x0407, 1, 10));
  list.AddALanguage(make(u"French (France)", 0x040C, 1, 11));
  list.AddALanguage(make(u"English (United States)", 0x0409, 3, 12));
  // mkdtemp writes the final name over the X's, so the template must be a writable array and not a
  // literal.
  char tmpl[] = "/tmp/qs_lang_XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::u16string file = qs::rt::PathFromUtf8(dir + "/languages.txt");
  ASSERT_TRUE(list.SavedToFile(file));
  std::string bytes;
  ASSERT_TRUE(qs::ReadFileBytes(file, &bytes));
  ASSERT_GE(bytes.size(), 2u);
  // The byte-order mark of little-endian UTF-16.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  auto lines = qs::TextToLines(bytes);
  // German comes first in the file although English has the higher preference; the preference
  // order shows after loading.
  EXPECT_EQ(lines[0], u"[German (Germany)]");
  EXPECT_EQ(lines[3], u"preference=available language");
  EXPECT_EQ(lines[4], u"hyphen breaks word=YES");
  EXPECT_EQ(lines[12], u"allow extra symbols at end of word=NO");
  // A blank line ends the section, which therefore takes 14 lines, 0 to 13.
  EXPECT_EQ(lines[13], u"");

  qs::TLinguaQuillo back;
  ASSERT_TRUE(back.LoadedFromFile(file));
  EXPECT_EQ(back.NamesOfAllLanguages(), u"English (United States)\tFrench (France)\tGerman (Germany)");
  EXPECT_EQ(back.CurrentLangNum, 0);
  for (int i = 0; i < 3; ++i) {
    // The loaded list is in another order than the saved one, so records are paired by name and
    // not by index.
    int j = list.IndexOfLanguageName(back.Holder(i)->LanguageName());
    auto a = back.LanguageDetails(i), b = list.LanguageDetails(j);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
  }
  fs::remove_all(dir);
}

TEST(LanguageList, ProcessListAndSystemLocales) {
  qs::CreateLanguageList();
  ASSERT_NE(qs::LanguageList(), nullptr);
  EXPECT_EQ(qs::LanguageList()->CurrentLangNum, -1);
  // Read the IDs before FreeLanguageList, since SystemLocaleIDs is empty after that call.
  const auto& ids = qs::SystemLocaleIDs();
  EXPECT_GT(ids.size(), 50u);
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x0409), ids.end());
  qs::FreeLanguageList();
  EXPECT_EQ(qs::LanguageList(), nullptr);
  EXPECT_TRUE(qs::SystemLocaleIDs().empty());
}

}  // namespace
