// Support routines of the settings library: wildcard markers, complex-script
// languages, folder names stored into the block, the root folder.
#include "settings/SupportRoutines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qs::settings::ExpandWildcardMarkers;
using qs::settings::StoreFolderName;

// A marker is replaced only between ordinary characters: * becomes unit 29, ? becomes 28 and #
// becomes 27. At either end of the text, or beside a double quote, the expected text keeps the *
// as typed.
TEST(SupportRoutines, ExpandWildcardMarkers) {
  struct Case {
    std::u16string text, expected;
  };
  const std::vector<Case> cases = {
      {u"a**b", std::u16string(u"a") + char16_t(29) + char16_t(29) + u"b"},
      {u"*ab", u"*ab"},
      {u"ab*", u"ab*"},
      {u"a\"*b", u"a\"*b"},
      {u"a*\"b", u"a*\"b"},
      {u"a?b#c", std::u16string(u"a") + char16_t(28) + u"b" + char16_t(27) + u"c"},
      {u"x<Enter>y<Tab>z", u"x\r\ny\tz"},
      {u"<Enter><Enter>", u"\r\n\r\n"},
      {u"auto", u"auto"},
      {u"", u""},
      {u"*", u"*"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandWildcardMarkers(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(SupportRoutines, IsComplexScriptLanguage) {
  // The low ten bits of a language id hold the primary language, so 0x0C04 counts as 0x04. 0x0463
  // and 0x0464 differ only in that part (0x63 and 0x64) and must give opposite answers.
  for (uint32_t lcid : {0x0411u, 0x0401u, 0x0C04u, 0x040Du, 0x0412u, 0x041Eu, 0x0429u, 0x042Au, 0x0463u}) {
    EXPECT_TRUE(qs::settings::IsComplexScriptLanguage(lcid)) << std::hex << lcid;
  }
  for (uint32_t lcid : {0x0409u, 0x0407u, 0x0000u, 0x0068u, 0x0464u, 0x03FFu}) {
    EXPECT_FALSE(qs::settings::IsComplexScriptLanguage(lcid)) << std::hex << lcid;
  }
}

TEST(SupportRoutines, SettingsVersionAndLocaleInfo) {
  EXPECT_EQ(qs::settings::SettingsVersionString(), u"7.0.0.100");
  EXPECT_EQ(qs::settings::LocaleInfoText(0x0409, qs::settings::kLocaleEnglishLanguage), u"English");
  EXPECT_EQ(qs::settings::LocaleInfoText(0x0409, 0x7777), u"");
}

// The 261-unit field as it lies in the block, filled with leftovers first.
std::vector<char16_t> Stored(const std::u16string& folder) {
  // 261 units of two bytes make 522. The 0xAA fill makes a unit the routine leaves unwritten read
  // as 0xAAAA, never as a zero.
  std::vector<uint8_t> field(522, 0xAA);
  StoreFolderName(folder, field.data());
  std::vector<char16_t> units(261);
  // Joins the low byte first, so the result does not depend on the byte order of the machine
  // running the test.
  for (size_t i = 0; i < 261; ++i) units[i] = char16_t(field[2 * i] | field[2 * i + 1] << 8);
  return units;
}

// Without a zero unit all 261 units come back, so a missing terminator shows up as a failed
// comparison.
std::u16string TextOf(const std::vector<char16_t>& units) {
  std::u16string text;
  for (char16_t c : units) {
    if (c == 0) break;
    text += c;
  }
  return text;
}

TEST(SupportRoutines, StoreFolderNameKeepsShortNamesAndDropsTheTrailingDelimiter) {
  EXPECT_EQ(TextOf(Stored(u"/")), u"/");
  EXPECT_EQ(TextOf(Stored(u"C:\\")), u"C:\\");
  EXPECT_EQ(TextOf(Stored(u"/data/x/")), u"/data/x");
  EXPECT_EQ(TextOf(Stored(u"/data/./y/../x")), u"/data/x");
  EXPECT_EQ(TextOf(Stored(u"/../..")), u"/");
  std::vector<char16_t> units = Stored(u"/data/x/");
  // "/data/x" fills units 0 to 6; from unit 7 on the whole field must be cleared, not just ended
  // by one zero.
  for (size_t i = 7; i < 261; ++i) ASSERT_EQ(units[i], 0) << i;
}

TEST(SupportRoutines, StoreFolderNameCutsLongNamesTo260Units) {
  // One slash and 299 letters make 300 units; 260 are kept and the last unit, index 260, stays
  // zero.
  std::u16string folder = u"/" + std::u16string(299, u'd');
  std::vector<char16_t> units = Stored(folder);
  EXPECT_EQ(TextOf(units), folder.substr(0, 260));
  EXPECT_EQ(units[260], 0);
}

TEST(SupportRoutines, StoreFolderNameMakesFoldersThatDoNotExistAbsolute) {
  std::string pattern = (fs::temp_directory_path() / "supportXXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so pattern names the new folder afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path old = fs::current_path();
  fs::current_path(pattern);
  const std::u16string base = fs::current_path().u16string();
  EXPECT_EQ(TextOf(Stored(u"not/yet/../made/")), base + u"/not/made");
  EXPECT_EQ(TextOf(Stored(u"../sibling")), fs::path(pattern).parent_path().u16string() + u"/sibling");
  // The working directory belongs to the whole process, so it is put back before the folder is
  // removed. The EXPECT checks above do not return on failure, so this line is still reached.
  fs::current_path(old);
  fs::remove_all(pattern);
}

// Restores the variables in its destructor, so a test that returns early through a fatal check
// still leaves the environment as it found it.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(std::vector<const char*> names) : names_(std::move(names)) {
    for (const char* n : names_) {
      const char* v = std::getenv(n);
      // The value is copied because a later setenv or unsetenv may invalidate the pointer from
      // getenv.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~EnvironmentGuard() {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (saved_[i]) {
        ::setenv(names_[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(names_[i]);
      }
    }
  }

 private:
  // Only the pointers are kept, so the names must outlive the guard; string literals do.
  std::vector<const char*> names_;
  // Runs parallel to names_; nullopt means the variable was unset, which differs from set but
  // empty.
  std::vector<std::optional<std::string>> saved_;
};

TEST(SupportRoutines, DefaultRootFolderAndMissingDocumentsFolder) {
  EnvironmentGuard guard({"HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME"});
  ::setenv("XDG_DOCUMENTS_DIR", "/home/someone/Docs", 1);
  EXPECT_EQ(qs::settings::DefaultRootFolder(), u"/home/someone/Docs/quillo7");

  ::unsetenv("XDG_DOCUMENTS_DIR");
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  // Caught by hand because the message text is checked too, not just the exception type.
  try {
    qs::settings::MyDocumentsFolder();
    FAIL() << "no documents folder, yet no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Couldn't find My Documents folder location.");
  }
}

}  // namespace
