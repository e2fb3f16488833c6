// The in-memory initialisation file; see mem_ini_file.h.
#include "platform/mem_ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/locale.h"
#include "platform/safe_file.h"

namespace qs::rt {
namespace {

// Case-folded form of a section or key name, the lookup key.
std::u16string Folded(std::u16string_view text) {
  // Folding is one code unit to one, so the length stays the same; surrogates are left alone, so
  // letters outside the BMP match only in the same case.
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    } else if (!U16_IS_SURROGATE(c)) {
      c = static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
  }
  return out;
}

std::u16string_view TrimSpacesTabs(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

// Used for values, where TrimSpacesTabs serves lines and names: a tab at either end of a value is
// content and survives loading.
std::u16string_view TrimSpaces(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return s.substr(b, e - b);
}

// Decodes the file's bytes as the header says.
std::u16string DecodeIniBytes(std::string_view bytes) {
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE) {
    // An odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 units, and the seventh byte is
    // ignored.
    const size_t units = (bytes.size() - 2) / 2;
    text.resize(units);
    std::memcpy(text.data(), bytes.data() + 2, units * 2);
    if constexpr (std::endian::native == std::endian::big) SwapUtf16Bytes(text.data(), units);
    return text;
  }
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE &&
      static_cast<uint8_t>(bytes[1]) == 0xFF) {
    const size_t units = (bytes.size() - 2) / 2;
    text.resize(units);
    std::memcpy(text.data(), bytes.data() + 2, units * 2);
    if constexpr (std::endian::native == std::endian::little) SwapUtf16Bytes(text.data(), units);
    return text;
  }
  // The signature must go before decoding, or it would stand in front of the first "[" and that
  // line would not be taken for a section header.
  if (IsUTF8Signature(bytes.data(), bytes.size())) bytes.remove_prefix(3);
  // UTF-8 is tried first; only bytes that DecodeUtf8 refuses are read in the system ANSI code page
  // (0).
  if (DecodeUtf8(bytes, text)) return text;
  return CodePageToUtf16(0u, bytes);
}

}  // namespace

// ---- number conversions ------------------------------------------------------

bool IniTextToInt(std::u16string_view text, int32_t& value) {
  // On any failure value stays untouched, so callers can keep their own default. The whole text
  // must be a number: "12 " and "12abc" are refused.
  if (text.empty() || text.size() > 16) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == u'+' || text[0] == u'-') {
    negative = text[0] == u'-';
    i = 1;
  }
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
    // Checking after every digit keeps v far from overflowing int64_t. The bound is 2^31 itself,
    // not INT32_MAX, so that "-2147483648" gets through; the range check after the loop then
    // refuses "+2147483648".
    if (v > int64_t{1} << 31) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

char16_t SystemDecimalSeparator() {
  // One look-up per locale: making ICU's symbols costs far more than a read.
  thread_local uint32_t cached_lcid = 0;
  // The cache is per thread and needs no lock. The locale is still asked for at each call, so a
  // changed LC_ALL gives another LCID and a fresh look-up.
  thread_local char16_t cached_separator = u'.';
  const uint32_t lcid = SystemDefaultLCID();
  if (lcid == cached_lcid) return cached_separator;
  // Stored before ICU is asked, so a failed look-up is remembered too, with '.' as its result, and
  // is not repeated at every call.
  cached_lcid = lcid;
  cached_separator = u'.';
  UErrorCode status = U_ZERO_ERROR;
  const std::string name = IcuLocaleForLCID(lcid);
  icu::DecimalFormatSymbols symbols(icu::Locale(name.empty() ? "en_US" : name.c_str()), status);
  if (U_FAILURE(status)) return cached_separator;
  const icu::UnicodeString& sep = symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
  // A separator longer than one code unit cannot be returned as a char16_t, so '.' stays.
  if (sep.length() == 1) cached_separator = static_cast<char16_t>(sep.charAt(0));
  return cached_separator;
}

namespace {
// Rewrites the text as plain ASCII with '.' as the decimal point, because std::from_chars knows no
// locale. With separator ',' the text "-3,5e2" becomes "-3.5e2" and gives -350. value is set only
// on success.
bool TextToFloat(std::u16string_view text, char16_t separator, double& value) {
  if (text.empty() || text.size() > 64) return false;
  std::string ascii;
  size_t i = 0;
  // std::from_chars accepts no leading plus sign, so '+' is skipped and only '-' is passed on.
  if (text[0] == u'+' || text[0] == u'-') {
    if (text[0] == u'-') ascii.push_back('-');
    i = 1;
  }
  size_t digits = 0;
  bool seen_point = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      ascii.push_back(static_cast<char>(c));
      ++digits;
    } else if ((c == u'.' || c == separator) && !seen_point) {
      // Either '.' or the locale's separator counts, but only once: in "1.234,5" the loop stops at
      // the comma, which is no exponent, and the text is refused. Digit grouping is thus not
      // understood.
      seen_point = true;
      ascii.push_back('.');
    } else {
      break;
    }
  }
  // One digit on either side of the point is enough: ".5" and "5." pass, "." alone does not.
  if (digits == 0) return false;
  if (i < text.size()) {  // an exponent, and nothing after it
    if (text[i] != u'e' && text[i] != u'E') return false;
    ascii.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ascii.push_back(static_cast<char>(text[i++]));
    size_t exp_digits = 0;
    for (; i < text.size(); ++i) {
      if (text[i] < u'0' || text[i] > u'9') return false;
      ascii.push_back(static_cast<char>(text[i]));
      ++exp_digits;
    }
    if (exp_digits == 0) return false;
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // A number too large for a double, such as "1e999", is refused here rather than turned into
  // infinity.
  if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}
}  // namespace

bool IniTextToFloat(std::u16string_view text, double& value) {
  return TextToFloat(text, SystemDecimalSeparator(), value);
}

// std::to_chars without a precision writes the shortest text that reads back as the same double,
// so 0.1 gives "0.1", or "0,1" with a comma as separator. 64 characters are ample for that form.
std::u16string IniFloatToText(double value, char16_t separator) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::u16string out;
  if (ec != std::errc()) return u"0";
  for (const char* p = buf; p != end; ++p) out.push_back(*p == '.' ? separator : static_cast<char16_t>(*p));
  return out;
}

// ---- loading -----------------------------------------------------------------

TMyMemIniFile::TMyMemIniFile(const std::u16string& file_name) : file_name_(file_name) {
  std::string bytes;
  bool missing = false;
  if (!ReadSettingsFileBytes(file_name, bytes, error_, &missing)) {
    if (missing) {  // no file yet: empty
      // A missing file is a normal start, not an error, so the message from the read is dropped.
      error_.clear();
      return;
    }
    // The file is there but could not be read: loaded_ is false and error_ keeps the reason, which
    // tells this case from an empty file.
    exists_ = true;
    loaded_ = false;
    return;
  }
  exists_ = true;
  LoadFromBytes(bytes);
}

void TMyMemIniFile::LoadFromBytes(std::string_view bytes) {
  Clear();
  ParseText(DecodeIniBytes(bytes));
}

void TMyMemIniFile::ParseText(std::u16string_view text) {
  // Points into sections_. It is set anew at the only place in this loop that can add a section,
  // so it stays valid even if sections_ moves its elements.
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    const std::u16string_view raw = text.substr(pos, end - pos);
    pos = end;
    // CR LF is taken as one line end, and a lone CR or a lone LF also ends a line, so files with
    // mixed line ends load alike.
    if (pos < text.size() && text[pos] == u'\r') {
      ++pos;
      if (pos < text.size() && text[pos] == u'\n') ++pos;
    } else if (pos < text.size()) {
      ++pos;  // LF
    }

    const std::u16string_view line = TrimSpacesTabs(raw);
    if (line.empty() || line[0] == u';' || line[0] == u'#') continue;
    if (line[0] == u'[') {
      // The last bracket closes the name: "[a]b] x" names the section "a]b", and what follows is
      // ignored.
      const size_t close = line.rfind(u']');
      if (close == std::u16string_view::npos || close == 0) continue;
      // A header that appears again, in whatever case, reopens the earlier section, so its keys
      // join those already there.
      current = &SectionForWrite(TrimSpacesTabs(line.substr(1, close - 1)));
      continue;
    }
    // Key lines before the first header belong to no section and are dropped.
    if (!current) continue;
    // Splits the untrimmed line at its first '=': "a=b=c" gives key "a" and value "b=c". The
    // trimmed line would have lost a tab at the end of the value.
    const size_t eq = raw.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    const std::u16string_view key = TrimSpacesTabs(raw.substr(0, eq));
    if (key.empty()) continue;
    std::u16string folded = Folded(key);
    if (current->index.count(folded)) continue;  // the first line counts
    // The index holds positions in entries, so the size is taken before the push that fills that
    // position.
    current->index.emplace(std::move(folded), current->entries.size());
    current->entries.push_back({std::u16string(key), std::u16string(TrimSpaces(raw.substr(eq + 1)))});
  }
}

// ---- lookups -----------------------------------------------------------------

const TMyMemIniFile::Section* TMyMemIniFile::FindSection(std::u16string_view name) const {
  // The pointer returned leads into sections_ and should not be kept across a call that adds or
  // clears sections.
  const auto it = section_index_.find(Folded(name));
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

// Null means that the section or key is absent; a key with nothing after its '=' gives a pointer
// to an empty string. ReadString therefore returns its default only for an absent key.
const std::u16string* TMyMemIniFile::FindValue(std::u16string_view section, std::u16string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  const auto it = s->index.find(Folded(key));
  return it == s->index.end() ? nullptr : &s->entries[it->second].value;
}

bool TMyMemIniFile::SectionExists(std::u16string_view section) const { return FindSection(section) != nullptr; }

std::vector<std::u16string> TMyMemIniFile::SectionNames() const {
  std::vector<std::u16string> names;
  names.reserve(sections_.size());
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::u16string> TMyMemIniFile::KeyNames(std::u16string_view section) const {
  std::vector<std::u16string> keys;
  if (const Section* s = FindSection(section))
    for (const Entry& e : s->entries) keys.push_back(e.key);
  return keys;
}

bool TMyMemIniFile::ValueExists(std::u16string_view section, std::u16string_view key) const {
  return FindValue(section, key) != nullptr;
}

std::u16string TMyMemIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                         const std::u16string& default_value) const {
  const std::u16string* v = FindValue(section, key);
  return v ? *v : default_value;
}

int32_t TMyMemIniFile::ReadInteger(std::u16string_view section, std::u16string_view key,
                                   int32_t default_value) const {
  const std::u16string* v = FindValue(section, key);
  int32_t out = 0;
  // The default serves both an absent key and a text that is not a whole number in the int32_t
  // range.
  return v && IniTextToInt(*v, out) ? out : default_value;
}

double TMyMemIniFile::ReadFloat(std::u16string_view section, std::u16string_view key,
                                double default_value) const {
  const std::u16string* v = FindValue(section, key);
  double out = 0;
  return v && IniTextToFloat(*v, out) ? out : default_value;
}

bool TMyMemIniFile::ReadBool(std::u16string_view section, std::u16string_view key, bool default_value) const {
  const std::u16string* v = FindValue(section, key);
  if (!v) return default_value;
  // Folding makes "TRUE" and "True" count as well. Other words, such as "yes", give the default,
  // not false.
  const std::u16string f = Folded(*v);
  if (f == u"1" || f == u"true") return true;
  if (f == u"0" || f == u"false") return false;
  return default_value;
}

// ---- writing -----------------------------------------------------------------

TMyMemIniFile::Section& TMyMemIniFile::SectionForWrite(std::u16string_view name) {
  std::u16string folded = Folded(name);
  const auto it = section_index_.find(folded);
  if (it != section_index_.end()) return sections_[it->second];
  // Same rule as for entries: the position is the size before the push. The name keeps the
  // spelling it was first given, while look-ups use the folded form.
  section_index_.emplace(std::move(folded), sections_.size());
  sections_.push_back({std::u16string(name), {}, {}});
  return sections_.back();
}

void TMyMemIniFile::WriteString(std::u16string_view section, std::u16string_view key,
                                std::u16string_view value) {
  Section& s = SectionForWrite(section);
  // A value that would not read back the same (line ends, outer spaces) is
  // written without its line ends; outer spaces are lost on reading anyway.
  std::u16string clean;
  // Without this a line break in a value would start a new line in the saved file, which loading
  // would read as a separate key, header or comment; "a\r\nb" is stored as "ab".
  for (char16_t c : value)
    if (c != u'\r' && c != u'\n') clean.push_back(c);
  std::u16string folded = Folded(key);
  const auto it = s.index.find(folded);
  if (it != s.index.end()) {
    // An existing key keeps its place and its spelling; only the value changes, so a saved file
    // keeps its order.
    s.entries[it->second].value = std::move(clean);
    return;
  }
  s.index.emplace(std::move(folded), s.entries.size());
  s.entries.push_back({std::u16string(key), std::move(clean)});
}

void TMyMemIniFile::WriteInteger(std::u16string_view section, std::u16string_view key, int32_t value) {
  const std::string s = std::to_string(value);
  WriteString(section, key, std::u16string(s.begin(), s.end()));
}

void TMyMemIniFile::WriteFloat(std::u16string_view section, std::u16string_view key, double value) {
  // Written with the separator that IniTextToFloat accepts beside '.', so the value reads back
  // under the same locale.
  WriteString(section, key, IniFloatToText(value, SystemDecimalSeparator()));
}

void TMyMemIniFile::WriteBool(std::u16string_view section, std::u16string_view key, bool value) {
  WriteString(section, key, value ? u"1" : u"0");
}

// Both go together, because section_index_ holds positions in sections_.
void TMyMemIniFile::Clear() {
  sections_.clear();
  section_index_.clear();
}

// Builds the text from sections and entries alone: comment lines and lines without '=' were not
// kept on loading and do not reappear. An empty line separates sections, and line ends are LF
// whatever the loaded file had.
std::string TMyMemIniFile::ToUtf8Text() const {
  std::u16string text;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i) text += u"\n";
    text += u"[" + sections_[i].name + u"]\n";
    for (const Entry& e : sections_[i].entries) text += e.key + u"=" + e.value + u"\n";
  }
  return Utf16ToUtf8(text);
}

bool TMyMemIniFile::SaveABackup() {
  if (file_name_.empty()) return false;
  const std::string path = PathToUtf8(file_name_);
  struct stat st {};
  // Only a file that does not exist counts as success here; any other failure of stat returns
  // false.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;  // nothing to keep
  if (!S_ISREG(st.st_mode)) return true;  // a terminal or pipe: nothing to keep (and nothing replaced)
  std::string bytes;
  std::u16string why;
  // Copies the file's bytes as they are on disk, not the sections in memory, so the backup keeps
  // encoding and comments. If the read fails, no backup is written.
  return ReadSettingsFileBytes(file_name_, bytes, why, nullptr) &&
         WriteFileReplacing(path + ".bak", bytes, {SafeFileMode::kExact, st.st_mode & 07777, true});
}

// Makes no backup itself: to keep the old content, SaveABackup has to run first, while that
// content is still on disk. The result is UTF-8 even if the file was loaded from UTF-16 or an ANSI
// code page.
bool TMyMemIniFile::UpdateFile() {
  if (file_name_.empty()) return false;
  return WriteFileReplacing(PathToUtf8(file_name_), ToUtf8Text(), {SafeFileMode::kKeepTarget, 0644, true});
}

}  // namespace qs::rt
