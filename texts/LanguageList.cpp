// The language list; see LanguageList.h.
#include "texts/LanguageList.h"

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "texts/ChosenTextsFileIO.h"
#include "platform/locale.h"
#include "platform/trimmed.h"

namespace qs {

// Keeps the text languages in a list and converts it to and from a sectioned text file. Loading
// clears the list, then ParseLanguageText finds each line's key with MatchKeyLine and stores its
// value with StoreValue, before sorting the entries and choosing the current one. Saving has each
// holder append its section, then writes the lines in one go. Reading and writing share this key
// table, whose order must match TLangSaveStruct. CurrentLangNum is an index, so it must be set
// again after entries move or go.
const std::array<const char16_t*, kLangKeyCount> LangSaveKeyTexts = {
    u"language name",
    u"sort as in",
    u"preference",
    u"hyphen breaks word",
    u"Windows codepage",
    u"Dos codepage",
    u"font name",
    u"font character set",
    u"font size",
    u"extra ANSI symbols within a word",
    u"allow extra symbols at start of word",
    u"allow extra symbols at end of word",
};

// Indexed by the preference value. StoreValue compares with entries 1 to 3, so the text of entry 0
// changes nothing and a new section simply stays at 0.
const std::array<const char16_t*, 4> PreferenceText = {
    u"language not installed in system",
    u"available language",
    u"alternative language",
    u"main language",
};

namespace {

// Text of a fixed UTF-16 field (up to its first 0). The record is packed, so
// the field is copied out rather than addressed as char16_t.
template <size_t N>
std::u16string FieldText(const char16_t (&field)[N]) {
  char16_t buf[N];
  std::memcpy(buf, &field, sizeof buf);
  // A field with no 0 in it gives all N units; the scan stops at the end of the copy.
  size_t n = 0;
  while (n < N && buf[n] != 0) ++n;
  return std::u16string(buf, n);
}

// Stores at most N-1 units and a terminating 0, zeroing the rest.
template <size_t N>
void SetFieldText(char16_t (&field)[N], std::u16string_view text) {
  char16_t buf[N] = {};
  // With N = 4, "abcde" is stored as "abc" and a 0.
  std::memcpy(buf, text.data(), std::min(text.size(), N - 1) * sizeof(char16_t));
  std::memcpy(&field, buf, sizeof buf);
}

// Compares by Unicode case folding, independent of the locale. The result is negative, zero or
// positive, so it serves both equality tests and sorting.
int CompareIgnoringCase(std::u16string_view a, std::u16string_view b) {
  UErrorCode err = U_ZERO_ERROR;
  return u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                          U_FOLD_CASE_DEFAULT, &err);
}

// Leading blanks, an optional sign, then digits and nothing after, within 32 bits.
std::optional<int32_t> ParseInt32(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool neg = false;
  // Either sign is consumed, but just "-" sets neg. A sign with no digit after it is rejected by
  // the next test.
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  if (i >= s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return std::nullopt;
    v = v * 10 + (s[i] - u'0');
    // Tested after each digit so that v can't overflow 64 bits. 2147483648 itself passes here
    // because -2147483648 is valid; without the minus sign the range test below rejects it.
    if (v > int64_t{1} << 31) return std::nullopt;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(v);
}

// The value of a "key=value" line: the first key whose text starts the line
// and whose rest, trimmed, is "=" followed by something. Returns -1 when none.
int MatchKeyLine(const std::u16string& line, std::u16string* value) {
  for (int k = 0; k < kLangKeyCount; ++k) {
    std::u16string_view key = LangSaveKeyTexts[k];
    if (line.compare(0, key.size(), key) != 0) continue;
    // For "font size = 12" the rest is " = 12" and the value becomes " 12". Trimming serves the
    // test for "=" alone; blanks after "=" stay in the value, and ParseInt32 skips them.
    std::u16string rest = line.substr(key.size());
    std::u16string trimmed = std::u16string(rt::TrimmedBlanks(rest));
    if (trimmed.size() < 2 || trimmed[0] != u'=') continue;
    *value = rest.substr(rest.find(u'=') + 1);
    if (!value->empty()) return k;
  }
  return -1;
}

std::u16string Decimal(int64_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Changes a-z alone. The saved "YES" and "NO" still read back, since StoreValue ignores case when
// it compares with kQSYes.
std::u16string UpperAscii(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

void StoreValue(Tfixed_lang_details32& d, int key, const std::u16string& value) {
  // Sets the field to 1 for yes and otherwise leaves it alone, so it depends on a new section
  // starting at zero.
  auto as_bool = [&](uint8_t& field) {
    if (CompareIgnoringCase(value, kQSYes) == 0) field = 1;
  };
  switch (key) {
    case lang_name: SetFieldText(d.language_name, value); break;
    case font_name: SetFieldText(d.font_name, value); break;
    case extraANSI: SetFieldText(d.extra_ansi, value); break;
    case preference:
      for (uint8_t p = 1; p <= 3; ++p)
        if (value == PreferenceText[p]) d.preference = p;
      break;
    case hyphen: as_bool(d.hyphen_breaks_word); break;
    case extra_start: as_bool(d.allow_extra_at_start); break;
    case extra_end: as_bool(d.allow_extra_at_end); break;
    default: {
      std::optional<int32_t> v = ParseInt32(value);
      // Text that is not a valid number leaves the field as it was.
      if (!v) break;
      if (key == sort_as) {
        d.lcid = *v;
        // A known identifier replaces the name read so far: 1033 gives "English (United States)".
        // The file's own name stays when the system has none or its name has 51 units or more. A
        // "language name" line coming later in the section would win again.
        std::u16string sys = SystemLanguageName(*v);
        if (!sys.empty() && sys != FieldText(d.language_name) && sys.size() < 51)
          SetFieldText(d.language_name, sys);
      } else if (key == win_cod) {
        d.win_codepage = static_cast<uint16_t>(*v);
      } else if (key == dos_code) {
        d.dos_codepage = static_cast<uint16_t>(*v);
      } else if (key == char_set) {
        d.font_charset = static_cast<uint8_t>(*v);
      } else if (key == size) {
        d.font_size = static_cast<uint8_t>(*v);
      }
    }
  }
}

std::unique_ptr<TLinguaQuillo>& ListPtr() {
  static std::unique_ptr<TLinguaQuillo> list;
  return list;
}

std::vector<int32_t>& LocaleIds() {
  static std::vector<int32_t> ids;
  return ids;
}

}  // namespace

std::u16string SystemLanguageName(int32_t lcid) {
  // Zero and negative identifiers are refused before the cast to unsigned would turn them into
  // large numbers.
  if (lcid <= 0) return {};
  std::string loc = rt::IcuLocaleForLCID(static_cast<uint32_t>(lcid));
  if (loc.empty()) return {};
  UChar buf[256];
  UErrorCode err = U_ZERO_ERROR;
  // The display language is fixed to "en" so that the names, which entries are looked up by, don't
  // vary with the user's locale.
  int32_t n = uloc_getDisplayName(loc.c_str(), "en", buf, 256, &err);
  if (U_FAILURE(err) || n <= 0 || n > 256) return {};
  return std::u16string(buf, buf + n);
}

TLinguaQuilloHolder::TLinguaQuilloHolder() { std::memset(&data, 0, sizeof data); }

TLinguaQuilloHolder::TLinguaQuilloHolder(const Tfixed_lang_details32& e) : data(e) {}

int32_t TLinguaQuilloHolder::TheLCID() const { return data.lcid; }

std::u16string TLinguaQuilloHolder::LanguageName() const { return FieldText(data.language_name); }

bool TLinguaQuilloHolder::SavedToText(std::vector<std::u16string>& f) const {
  auto yes_no = [](uint8_t b) { return UpperAscii(b ? kQSYes : kQSNo); };
  // A value above 3 has no text and is written as "preference=". MatchKeyLine skips a key without
  // a value, so it reads back as 0.
  const uint8_t pref = data.preference;
  std::u16string values[kLangKeyCount] = {
      LanguageName(),
      Decimal(data.lcid),
      pref < 4 ? PreferenceText[pref] : u"",
      yes_no(data.hyphen_breaks_word),
      Decimal(data.win_codepage),
      Decimal(data.dos_codepage),
      FieldText(data.font_name),
      Decimal(data.font_charset),
      Decimal(data.font_size),
      FieldText(data.extra_ansi),
      yes_no(data.allow_extra_at_start),
      yes_no(data.allow_extra_at_end),
  };
  f.push_back(u"[" + LanguageName() + u"]");
  // The index k picks both key and value, so the values above must stay in TLangSaveStruct order.
  for (int k = 0; k < kLangKeyCount; ++k) f.push_back(std::u16string(LangSaveKeyTexts[k]) + u"=" + values[k]);
  f.emplace_back();
  return true;
}

// Appends without sorting, so existing indexes, CurrentLangNum included, stay valid.
int32_t TLinguaQuillo::AddALanguage(const Tfixed_lang_details32& alang) {
  items_.push_back(std::make_unique<TLinguaQuilloHolder>(alang));
  return Count() - 1;
}

void TLinguaQuillo::Clear() {
  CurrentLangNum = -1;
  items_.clear();
}

Tfixed_lang_details32 TLinguaQuillo::LanguageDetails(int32_t i) const {
  if (i >= 0 && i < Count()) return items_[i]->data;
  return TLinguaQuilloHolder().data;
}

// The pointer is owned by the list and ends with its entry. Adding or sorting moves the
// unique_ptrs but not the holders, so it survives those.
const TLinguaQuilloHolder* TLinguaQuillo::Holder(int32_t i) const {
  return i >= 0 && i < Count() ? items_[i].get() : nullptr;
}

std::u16string TLinguaQuillo::NamesOfAllLanguages() const {
  std::u16string out;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) out += u'\t';
    out += items_[i]->LanguageName();
  }
  return out;
}

int32_t TLinguaQuillo::IndexOfLanguageName(const std::u16string& aname) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (CompareIgnoringCase(items_[i]->LanguageName(), aname) == 0) return i;
  return -1;
}

void TLinguaQuillo::ParseLanguageText(const std::vector<std::u16string>& lines) {
  TLinguaQuilloHolder* current = nullptr;
  for (const auto& raw : lines) {
    std::u16string line = std::u16string(rt::TrimmedBlanks(raw));
    if (line.empty()) continue;
    if (line.front() == u'[' && line.back() == u']') {
      // The text between the brackets is not used; the name comes from the key lines that follow.
      items_.push_back(std::make_unique<TLinguaQuilloHolder>());
      current = items_.back().get();
      continue;
    }
    std::u16string value;
    int key = MatchKeyLine(line, &value);
    // Drops lines with no known key and lines before the first section.
    if (key < 0 || !current) continue;
    StoreValue(current->data, key, value);
  }
  // Higher preference comes first, so main language (3) precedes alternative (2), then names in
  // order. Entries equal in both keep their file order.
  std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
    if (a->Preference() != b->Preference()) return a->Preference() > b->Preference();
    return CompareIgnoringCase(a->LanguageName(), b->LanguageName()) < 0;
  });
  // Must follow the sort, which changes the indexes.
  SetCurrentNumToPreferred();
}

bool TLinguaQuillo::LoadedFromFile(const std::u16string& filename) {
  Clear();
  std::vector<std::u16string> lines;
  // The outcome of the read is not passed on. If it gives no lines, the list is empty,
  // CurrentLangNum is -1 and the result is still true.
  ReadTextFileLines(filename, &lines);
  ParseLanguageText(lines);
  return true;
}

bool TLinguaQuillo::SavedToFile(const std::u16string& filename) const {
  std::vector<std::u16string> f;
  bool ok = true;
  // The call stands before "&& ok" so that later holders still run after one has failed.
  for (const auto& h : items_) ok = h->SavedToText(f) && ok;
  if (!ok) return false;
  return WriteFileReplacing(filename, Utf16LinesWithBom(f));
}

bool TLinguaQuillo::RemoveALanguage(const std::u16string& aname) {
  int32_t i = IndexOfLanguageName(aname);
  if (i < 0) return false;
  items_.erase(items_.begin() + i);
  // Erasing shifts the later entries down, so the old index could point to another language.
  SetCurrentNumToPreferred();
  // With no main language left, the first entry is promoted. In a sorted list that is the one with
  // the highest remaining preference.
  if (CurrentLangNum < 0 && !items_.empty()) {
    items_[0]->data.preference = lp_main;
    CurrentLangNum = 0;
  }
  return true;
}

void TLinguaQuillo::SetCurrentNumToPreferred() {
  CurrentLangNum = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    if (items_[i]->Preference() == lp_main) {
      CurrentLangNum = i;
      return;
    }
  }
}

// An unknown name returns before anything is demoted. CurrentLangNum is not updated here;
// SetCurrentNumToPreferred does that.
void TLinguaQuillo::SetLangPreference(const std::u16string& aname, Tlang_preference apreference) {
  int32_t i = IndexOfLanguageName(aname);
  if (i < 0) return;
  // Demoting comes before the assignment below, so naming the present main language leaves it
  // main, and no second one remains.
  if (apreference == lp_main)
    for (auto& h : items_)
      if (h->Preference() == lp_main) h->data.preference = lp_alternative;
  items_[i]->data.preference = apreference;
}

// Null until CreateLanguageList has run. Creating again or freeing deletes the list, so don't keep
// the pointer across those calls.
TLinguaQuillo* LanguageList() { return ListPtr().get(); }

const std::vector<int32_t>& SystemLocaleIDs() { return LocaleIds(); }

void CreateLanguageList() {
  ListPtr() = std::make_unique<TLinguaQuillo>();
  auto& ids = LocaleIds();
  ids.clear();
  std::unordered_set<int32_t> seen;
  const int32_t n = uloc_countAvailable();
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t lcid = uloc_getLCID(uloc_getAvailable(i));
    // ICU gives 0 for a locale without an identifier, and several locales can share one. Each
    // identifier is kept once, in the order first met.
    if (lcid != 0 && seen.insert(static_cast<int32_t>(lcid)).second) ids.push_back(static_cast<int32_t>(lcid));
  }
}

void FreeLanguageList() {
  ListPtr().reset();
  LocaleIds().clear();
}

}  // namespace qs
