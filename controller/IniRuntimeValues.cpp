// The initialisation file's runtime values; see IniRuntimeValues.h.
#include "controller/IniRuntimeValues.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "controller/MenuModel.h"
#include "engine/WebColours.h"
#include "platform/folders.h"
#include "vedivarance/SortKeyNames.h"

namespace qs {
namespace {

// Converts between the texts a settings file holds and the values the program works with: paths
// with a folder placeholder, colours, tag choices, ignore-tag pairs and print units. The two
// variables here are process-wide and change only through their setters. The path helpers build on
// each other, with WithTrailingDelimiter settling the form of a folder before it is compared or
// joined. The folder tests ask the file system at the moment of the call, and RemovedEmptyFolder
// is the one function here that changes it.
bool g_network_copy = false;
int32_t g_string_safety_limit = 5000;

bool StartsWith(const std::u16string& s, const std::u16string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// ---- placeholder and folders ---------------------------------------------------

std::u16string WithTrailingDelimiter(const std::u16string& folder) {
  if (folder.empty() || folder.back() == u'/') return folder;
  return folder + u"/";
}

std::u16string WithoutTrailingDelimiter(const std::u16string& folder) {
  std::u16string f = folder;
  while (f.size() > 1 && f.back() == u'/') f.pop_back();
  return f;
}

std::u16string FolderOfFile(const std::u16string& name) {
  const size_t slash = name.rfind(u'/');
  if (slash == std::u16string::npos) return u"";
  // For "/x" the slash itself is the folder; cutting at 0 would give the empty text that means no
  // folder.
  if (slash == 0) return u"/";
  return name.substr(0, slash);
}

std::u16string ConvertedUserFolderInFilename(const std::u16string& name, const std::u16string& folder,
                                             int direction) {
  const std::u16string placeholder = user_dir_const;
  // Comparing with the delimiter in place keeps a sibling out: with folder "/home/u", the name
  // "/home/user2/x" is not taken to lie inside it.
  const std::u16string with_delim = WithTrailingDelimiter(folder);
  if (direction == 0) {
    if (!StartsWith(name, placeholder)) return name;
    std::u16string rest = name.substr(placeholder.size());
    // The folder brings its own "/", so one after the placeholder goes: "%USER_FOLDER%/a.txt" with
    // folder "/d" gives "/d/a.txt".
    if (!rest.empty() && rest[0] == u'/' && !with_delim.empty()) rest.erase(0, 1);
    return with_delim + rest;
  }
  // A folder of "/" alone is not replaced, because it would match any absolute path.
  if (with_delim.size() <= 1 || !StartsWith(name, with_delim)) return name;
  return placeholder + u"/" + name.substr(with_delim.size());
}

std::u16string ConvertedFilenameFromUserDirFName(const std::u16string& name, const std::u16string& folder) {
  return ConvertedUserFolderInFilename(name, folder, 0);
}

bool DriveAndFolderExist(const std::u16string& name) {
  struct stat st {};
  return !name.empty() && ::stat(rt::PathToUtf8(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DriveAndFileExist(const std::u16string& name) {
  struct stat st {};
  return !name.empty() && ::stat(rt::PathToUtf8(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderCanBeMade(const std::u16string& folder) {
  if (folder.empty() || folder[0] != u'/') return false;  // "\\..." and relative paths too
  struct stat st {};
  if (::stat(rt::PathToUtf8(folder).c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // ENOENT means that part of the path is missing and could still be made. Another error, such as
  // ENOTDIR when a parent is a file, gives false.
  return errno == ENOENT;
}

bool FolderIsEmpty(const std::u16string& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(std::filesystem::path(rt::PathToUtf8(folder)), ec);
  // A folder that is missing or cannot be listed sets ec and counts as not empty, so
  // RemovedEmptyFolder leaves it alone.
  return !ec && it == std::filesystem::directory_iterator();
}

bool RemovedEmptyFolder(const std::u16string& folder) {
  // rmdir refuses a folder that is not empty, so a file that appears after the check is not lost.
  return FolderIsEmpty(folder) && ::rmdir(rt::PathToUtf8(folder).c_str()) == 0;
}

// ---- installation ----------------------------------------------------------------

bool Network_Copy() { return g_network_copy; }
void SetNetworkCopy(bool on) { g_network_copy = on; }

std::u16string RunningProgramPath() { return rt::ProgramPath(); }

std::u16string RunningProgramFolder() { return WithTrailingDelimiter(FolderOfFile(RunningProgramPath())); }

int32_t GlobalStringSafetyLimit() { return g_string_safety_limit; }
void SetGlobalStringSafetyLimit(int32_t limit) { g_string_safety_limit = limit; }

// ---- colours -----------------------------------------------------------------------

std::optional<int32_t> ColourOfAMyColourArrayName(const std::u16string& name) {
  const std::u16string n = Trimmed(name);
  if (n.size() == 7 && n[0] == u'#') {
    uint32_t rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
      const char16_t c = n[i];
      uint32_t d;
      if (c >= u'0' && c <= u'9') d = c - u'0';
      else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
      else return std::nullopt;
      rgb = rgb * 16 + d;
    }
    // The parsed number has red in its high byte and a colour value has it in the low one, so the
    // outer bytes change places: "#FF8000" gives 0x0080FF.
    return static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  }
  return NameToWebColour(n);
}

std::u16string NameOfAMyColourArrayColour(int32_t colour) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const uint32_t c = static_cast<uint32_t>(colour);
  // Taking the bytes from the low one up puts red first, and the top byte is dropped: 0x0080FF
  // gives "#FF8000".
  const uint32_t bytes[3] = {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
  std::u16string out = u"#";
  for (uint32_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// ---- sort names ------------------------------------------------------------------

const std::u16string& SortName(int key) { return SortKeyName(key); }

void SetConcSortToDefault(uint8_t keys[3]) {
  keys[0] = 6;
  keys[1] = 7;
  keys[2] = 8;
}

// ---- tag texts --------------------------------------------------------------------

namespace {
constexpr const char16_t* kTagDisplay[] = {u"hide tags", u"show tags"};

// Treatment t is named by the caption of menu tag 219, 220, 221 or 223.
std::u16string TreatmentCaption(uint8_t treatment) {
  static constexpr int32_t kTags[4] = {219, 220, 221, 223};
  for (const TMenuCaption& c : MenuCaptionTable())
    if (c.tag == kTags[treatment]) return StripHotkey(c.caption);
  return u"";
}
}  // namespace

std::u16string WordListTagDisplayToString(uint8_t display) { return kTagDisplay[display == 0 ? 0 : 1]; }

uint8_t StringToWordListTagDisplay(const std::u16string& text) { return text == kTagDisplay[0] ? 0 : 1; }

// A treatment above 3 becomes 1 before the lookup, which keeps the index into the four menu tags
// in range.
std::u16string WordListTagTreatmentToString(uint8_t treatment) { return TreatmentCaption(treatment < 4 ? treatment : 1); }

uint8_t StringToWordListTagTreatment(const std::u16string& text) {
  // The test for an empty text is needed because TreatmentCaption gives one for a tag the caption
  // table lacks, and an empty setting would match it.
  for (uint8_t i = 0; i < 4; ++i)
    if (!text.empty() && text == TreatmentCaption(i)) return i;
  return 1;
}

settings::TIgnore_tag_type StringToIgnoreTag_Type(const std::u16string& text) {
  settings::TIgnore_tag_type t{};
  // The first "*" divides the text: "<a*b*>" gives the start "<a" and the end "b*>". Without a "*"
  // the whole text is the start symbol.
  const size_t star = text.find(u'*');
  const std::u16string start = star == std::u16string::npos ? text : text.substr(0, star);
  const std::u16string end = star == std::u16string::npos ? u"" : text.substr(star + 1);
  // The record starts zeroed and takes at most five units per symbol, so a zero follows the text
  // and stops the six-unit loops of IgnoreTag_TypeToString.
  for (size_t i = 0; i < start.size() && i < 5; ++i) t.start_symbol[i] = start[i];
  for (size_t i = 0; i < end.size() && i < 5; ++i) t.end_symbol[i] = end[i];
  return t;
}

std::u16string IgnoreTag_TypeToString(const settings::TIgnore_tag_type& tags) {
  std::u16string out;
  for (size_t i = 0; i < 6 && tags.start_symbol[i]; ++i) out.push_back(tags.start_symbol[i]);
  out.push_back(u'*');
  for (size_t i = 0; i < 6 && tags.end_symbol[i]; ++i) out.push_back(tags.end_symbol[i]);
  return out;
}

// ---- print units ------------------------------------------------------------------

double DefaultMarginForUnits(uint8_t units) { return units == 0 ? 1.0 : inch_to_cm; }

double Inches_To_ScreenMeasurementUnits(double inches, uint8_t units) {
  return units == 0 ? inches : inches * inch_to_cm;
}

// ---- small text routines -------------------------------------------------------------

std::u16string Trimmed(const std::u16string& text) {
  size_t b = 0, e = text.size();
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (b < e && space(text[b])) ++b;
  while (e > b && space(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::vector<std::u16string> CommaSeparatedStrings(const std::u16string& text) {
  std::vector<std::u16string> items;
  if (text.empty()) return items;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(u',', start);
    // Empty items are kept, so places can be counted: "a,,b" gives three items, and "a," gives
    // two.
    items.push_back(Trimmed(text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start)));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  return items;
}

void AddToListWithSeparatorIfNeeded(std::u16string& list, const std::u16string& item,
                                    const std::u16string& separator) {
  if (!list.empty()) list += separator;
  list += item;
}

std::u16string IniFormat(std::u16string_view format, std::initializer_list<std::u16string> args) {
  std::u16string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
      // A "%s" beyond the last argument vanishes, and arguments left over are ignored. Inserted
      // text is not scanned again, so a "%s" inside a file name stays as it is.
      if (next != args.end()) out += *next++;
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

std::u16string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  // The format gives only ASCII digits and hyphens, so widening byte by byte is enough.
  return std::u16string(buf, buf + std::strlen(buf));
}

std::u16string DoubleQuotesRemoved(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text)
    if (c != u'"') out.push_back(c);
  return out;
}

}  // namespace qs
