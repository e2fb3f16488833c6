// The suite's list of text languages: one entry per language holding the
// language part of the text settings (Tfixed_lang_details32), read from and
// written to a sectioned text file:
//
//   [English (United States)]
//   language name=English (United States)
//   sort as in=1033
//   preference=main language
//   hyphen breaks word=NO
//   ... one "key=value" line per key of TLangSaveStruct, then an empty line
//
// saved as UTF-16 LE with a byte-order mark; read in any encoding the
// byte-order mark names (8-bit text of the system code page without one).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/SettingsBlock.h"

namespace qs {

using settings::Tfixed_lang_details32;

enum Tlang_preference : uint8_t {
  lp_not_installed = 0,
  lp_available = 1,
  lp_alternative = 2,
  lp_main = 3,
};

// The twelve keys in file order.
enum TLangSaveStruct {
  lang_name,
  sort_as,
  preference,
  hyphen,
  win_cod,
  dos_code,
  font_name,
  char_set,
  size,
  extraANSI,
  extra_start,
  extra_end,
};
inline constexpr int kLangKeyCount = 12;
extern const std::array<const char16_t*, kLangKeyCount> LangSaveKeyTexts;

// Texts of the preferences 0-3.
extern const std::array<const char16_t*, 4> PreferenceText;

// The Boolean texts of the language file.
inline constexpr const char16_t* kQSYes = u"Yes";
inline constexpr const char16_t* kQSNo = u"No";

class TLinguaQuilloHolder {
 public:
  // All fields zero.
  TLinguaQuilloHolder();
  explicit TLinguaQuilloHolder(const Tfixed_lang_details32& e);

  Tfixed_lang_details32 data;

  int32_t TheLCID() const;
  std::u16string LanguageName() const;
  uint8_t Preference() const { return data.preference; }
  // Appends the holder's section to f; true.
  bool SavedToText(std::vector<std::u16string>& f) const;
};

class TLinguaQuillo {
 public:
  int32_t CurrentLangNum = -1;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Appends a copy; returns its index.
  int32_t AddALanguage(const Tfixed_lang_details32& alang);
  void Clear();
  // A copy of entry i (a zeroed record outside the list).
  Tfixed_lang_details32 LanguageDetails(int32_t i) const;
  const TLinguaQuilloHolder* Holder(int32_t i) const;
  // Language names in list order, joined by tabs.
  std::u16string NamesOfAllLanguages() const;
  // First index whose name equals aname ignoring case; -1 when none.
  int32_t IndexOfLanguageName(const std::u16string& aname) const;

  bool LoadedFromFile(const std::u16string& filename);
  bool SavedToFile(const std::u16string& filename) const;
  // Parses the lines of a language file into the list (after the caller cleared it).
  void ParseLanguageText(const std::vector<std::u16string>& lines);

  bool RemoveALanguage(const std::u16string& aname);
  void SetCurrentNumToPreferred();
  void SetLangPreference(const std::u16string& aname, Tlang_preference apreference);

 private:
  std::vector<std::unique_ptr<TLinguaQuilloHolder>> items_;
};

// The process-wide list (absent before CreateLanguageList and after
// FreeLanguageList) and the locale identifiers the system knows.
TLinguaQuillo* LanguageList();
const std::vector<int32_t>& SystemLocaleIDs();
void CreateLanguageList();
void FreeLanguageList();

// The system's name of a locale identifier ("English (United States)"); empty
// when the locale is unknown.
std::u16string SystemLanguageName(int32_t lcid);

}  // namespace qs
