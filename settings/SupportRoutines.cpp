// Support routines of the settings library (see SupportRoutines.h).
#include "settings/SupportRoutines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/folders.h"
#include "platform/locale.h"

namespace qs::settings {
namespace {

// Turns folder names, locale identifiers and pattern texts into the forms the settings need.
// StoreFolderName passes longer names through LexicalAbsolutePath, which puts CurrentFolder in
// front of relative ones; DefaultRootFolder builds on MyDocumentsFolder and lets its exception
// through. The routines share no variables, but relative names depend on the current folder of the
// process. CurrentFolder tries buffers of 4,096, 16,384, 65,536 and 262,144 bytes while getcwd
// reports ERANGE; another error, or a fourth miss, gives "/".
std::u16string CurrentFolder() {
  std::vector<char> buffer(4096);
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (::getcwd(buffer.data(), buffer.size())) return qs::rt::PathFromUtf8(buffer.data());
    if (errno != ERANGE) break;
    buffer.resize(buffer.size() * 4);
  }
  return u"/";
}

// Replaces every occurrence of what by with, left to right.
std::u16string ReplaceAll(const std::u16string& text, std::u16string_view what, std::u16string_view with) {
  std::u16string out;
  out.reserve(text.size());
  size_t from = 0;
  // The search resumes behind the match in text, so inserted text is not searched again. An empty
  // what is not allowed: from would stop advancing.
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out.append(with);
    from = at + what.size();
  }
  out.append(text, from, std::u16string::npos);
  return out;
}

}  // namespace

std::u16string SettingsVersionString() { return u"7" u".0.0.100"; }

std::u16string LexicalAbsolutePath(const std::u16string& folder) {
  std::u16string whole = folder;
  if (whole.empty() || whole[0] != u'/') whole = CurrentFolder() + u"/" + whole;
  // The parts are views into whole, which must stay unchanged until out is built.
  std::vector<std::u16string_view> parts;
  std::u16string_view rest(whole);
  // "/a//b/../c" yields a, an empty part that is skipped, b, ".." that drops b, then c: the result
  // is "/a/c".
  while (!rest.empty()) {
    size_t slash = rest.find(u'/');
    std::u16string_view part = rest.substr(0, slash);
    rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();  // ".." of the root is the root
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return u"/";
  std::u16string out;
  for (std::u16string_view part : parts) {
    out += u'/';
    out += part;
  }
  return out;
}

void StoreFolderName(const std::u16string& folder, void* destination) {
  if (!destination) return;
  // The length alone decides, so a short relative name such as "ab" also stays relative.
  const std::u16string name = folder.size() <= 3 ? folder : LexicalAbsolutePath(folder);
  auto* bytes = static_cast<uint8_t*>(destination);
  constexpr size_t kUnits = kPathUnits;
  std::memset(bytes, 0, kUnits * 2);
  // Leaves the last unit at the zero set by memset, so a cut name is still terminated.
  const size_t units = std::min(name.size(), kUnits - 1);
  for (size_t i = 0; i < units; ++i) {
    // Low byte first on any host; writing single bytes is what allows an unaligned destination.
    bytes[2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
}

std::u16string MyDocumentsFolder() {
  std::optional<std::u16string> documents = qs::rt::DocumentsFolder();
  if (!documents || documents->empty()) {
    throw std::runtime_error("Couldn't find My Documents folder location.");
  }
  return *documents;
}

std::u16string DefaultRootFolder() {
  std::u16string root = MyDocumentsFolder();
  // back() needs a non-empty string, which MyDocumentsFolder ensures by throwing otherwise.
  if (root.back() != u'/') root += u'/';
  return root + u"quillo7";
}

bool IsComplexScriptLanguage(uint32_t lcid) {
  // The low 10 bits hold the primary language: 0x0411 gives 0x11, which is 17.
  switch (lcid & 0x3FF) {
    case 1:   // Arabic
    case 4:   // Chinese
    case 13:  // Hebrew
    case 17:  // Japanese
    case 18:  // Korean
    case 30:  // Thai
    case 41:  // Persian
    case 42:  // Vietnamese
    case 99:  // Pashto
      return true;
    default:
      return false;
  }
}

std::u16string LocaleInfoText(uint32_t lcid, uint32_t info_type) {
  if (info_type != kLocaleEnglishLanguage) return std::u16string();
  std::u16string text = qs::rt::EnglishLanguageName(lcid);
  if (text.size() > 1023) text.resize(1023);  // the 1,024-unit buffer less its zero
  return text;
}

std::u16string ExpandWildcardMarkers(const std::u16string& text) {
  std::u16string result = text;
  static constexpr struct {
    char16_t wildcard;
    char16_t code;
  } kMarkers[] = {{u'*', 29}, {u'?', 28}, {u'#', 27}};
  for (const auto& marker : kMarkers) {
    // Left to right, each occurrence judged by its neighbours as they stand
    // after the earlier replacements: the first and the last character stay,
    // and so does one next to a double quote.
    for (size_t i = 1; i + 1 < result.size(); ++i) {
      if (result[i] == marker.wildcard && result[i - 1] != u'"' && result[i + 1] != u'"') {
        result[i] = marker.code;
      }
    }
  }
  result = ReplaceAll(result, u"<Enter>", u"\r\n");
  result = ReplaceAll(result, u"<Tab>", u"\t");
  return result;
}

}  // namespace qs::settings
