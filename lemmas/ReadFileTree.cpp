// Reading list files into a TReadFileTree (see ReadFileTree.h).
#include "lemmas/ReadFileTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/copy_buffers.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/locale.h"
#include "platform/process_state.h"

namespace qs::lemmas {

const char16_t* const LemmaMatchStopnames_of_processes[3] = {u"lemma list", u"match list",
                                                             u"stop list"};

namespace {

// A list file is read into memory at once; larger files are refused.
constexpr int64_t kMaxListFileBytes = int64_t{1} << 30;

// Every entry record begins with the pointer to its key string.
inline const void* FirstString(const void* entry) { return *static_cast<const void* const*>(entry); }

int32_t CompareFirstAnsi(const void* a, const void* b) {
  int r = std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int32_t CompareFirstWide(const void* a, const void* b) {
  const char16_t* x = static_cast<const char16_t*>(a);
  const char16_t* y = static_cast<const char16_t*>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return *x < *y ? -1 : (*x > *y ? 1 : 0);
}

bool IsItemEnd(char c, bool commas_end) {
  return c == 0 || c == 10 || c == 12 || c == 13 || (commas_end && c == ',');
}
bool IsItemEnd(char16_t c, bool commas_end) {
  return c == 0 || c == 10 || c == 11 || c == 12 || c == 13 || c == 0x2028 || c == 0x2029 ||
         (commas_end && c == u',');
}

std::string ReadWholeFile(const std::string& path) {
  int64_t size = 0;
  std::u16string why;
  const int fd = rt::OpenInputFile(path, &size, &why);
  if (fd < 0) throw std::runtime_error(rt::Utf16ToUtf8(why));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (size > kMaxListFileBytes) throw std::runtime_error("the list file is too large");
  std::string data;
  data.reserve(static_cast<size_t>(size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read the list file: " + std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    if (static_cast<int64_t>(data.size()) + n > kMaxListFileBytes)
      throw std::runtime_error("the list file is too large");
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

// True when the locale of the environment (LC_ALL, then LC_CTYPE, then
// LANG: the first that is set) names the UTF-8 character set ("en_GB.UTF-8",
// "C.utf8").
bool LocaleIsUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == 0) continue;
    std::string_view name(value);
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    name = name.substr(dot + 1);
    name = name.substr(0, name.find('@'));
    std::string set;
    for (char c : name)
      if (c != '-') set += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return set == "utf8";
  }
  return false;
}

// The text of a list file read as UTF-8 into *text: one that begins with the
// UTF-8 signature (dropped; a bad byte becomes U+FFFD), or, under a UTF-8
// locale, one that is valid UTF-8 and not plain ASCII. False for any other
// file, which is read in the system code page.
bool ReadAsUtf8(std::string_view bytes, std::u16string* text) {
  if (rt::IsUTF8Signature(bytes.data(), bytes.size())) {
    *text = rt::Utf8ToUtf16(bytes.substr(3));
    return true;
  }
  const bool ascii =
      std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Checked and decoded in one pass.
  return !ascii && LocaleIsUtf8() && rt::DecodeUtf8(bytes, *text);
}

}  // namespace

bool HasAngleBracketedPart(const void* text, bool in_unicode) {
  if (text == nullptr) return false;
  bool open = false;
  if (in_unicode) {
    for (const char16_t* p = static_cast<const char16_t*>(text); *p != 0; ++p) {
      if (*p == u'<') open = true;
      else if (*p == u'>' && open) return true;
    }
  } else {
    // Bytes '<' and '>' never occur inside a multi-byte character of the
    // Windows code pages, so the 8-bit text is scanned as it is.
    for (const char* p = static_cast<const char*>(text); *p != 0; ++p) {
      if (*p == '<') open = true;
      else if (*p == '>' && open) return true;
    }
  }
  return false;
}

TReadFileTree::TReadFileTree(TCaseSensitivity aCase_sensitivity, int name_entry)
    : TGeneral_Tree(nullptr), case_sensitivity(aCase_sensitivity) {
  CompareFunctionOfObject = [this](const void* a, const void* b) { return CompareEntries(a, b); };
  std::u16string_view name = LemmaMatchStopnames_of_processes[std::clamp(name_entry, 0, 2)];
  size_t n = std::min<size_t>(name.size(), 100);
  std::copy_n(name.data(), n, name_of_process);
  name_of_process[n] = 0;
}

int32_t TReadFileTree::CompareEntries(const void* a, const void* b) const {
  return using_unicode ? CompareFirstWide(FirstString(a), FirstString(b))
                       : CompareFirstAnsi(FirstString(a), FirstString(b));
}

bool TReadFileTree::IsASeed(const void* a) {
  if (a == nullptr) return false;
  const void* s = FirstString(a);
  if (s == nullptr) return false;
  if (using_unicode) return std::u16string_view(static_cast<const char16_t*>(s)).find(u"_8z") != std::u16string_view::npos;
  return std::strstr(static_cast<const char*>(s), "_8z") != nullptr;
}

void TReadFileTree::Clear() {
  lines = 0;
  cancelled = false;
  TGeneral_Tree::Clear();
  arena_.release();
  // A cleared list holds no data until an item of the next load is accepted.
  This_list_has_data = false;
}

const char* TReadFileTree::NewStringA(std::string_view s) {
  char* p = static_cast<char*>(arena_.allocate(s.size() + 1, 1));
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = 0;
  return p;
}

const char16_t* TReadFileTree::NewStringW(std::u16string_view s) {
  char16_t* p = static_cast<char16_t*>(arena_.allocate((s.size() + 1) * sizeof(char16_t), alignof(char16_t)));
  std::copy(s.begin(), s.end(), p);
  p[s.size()] = 0;
  return p;
}

void* TReadFileTree::NewEntry(size_t size) { return arena_.allocate(size, alignof(void*)); }

anything_ptr TReadFileTree::FindText(const void* text) {
  probe_ = text;
  current.this_ = &probe_;
  anything_ptr found = WhereIs(current);
  current.this_ = nullptr;
  return found;
}

void TReadFileTree::InsertAfterFind(void* entry) {
  current.this_ = entry;
  Add_One_To_Nearest(current);
  current.this_ = nullptr;
}

void TReadFileTree::TellTotalLines(int32_t n) {
  if (fSetNLinesProc != nullptr) fSetNLinesProc(fSetNLinesContext, n, name_of_process);
}

bool TReadFileTree::LoadFromFile(TAnnounceNumberAndMessageProc aSetNLinesProc, void* nlines_context,
                                 TShowSomeProgressProc aProgressProc, void* progress_context,
                                 uint32_t anLCID, TCaseSensitivity ACaseSensitivity,
                                 const std::u16string& Filename) {
  std::string path = rt::PathToUtf8(Filename);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  fLCID = anLCID;
  case_sensitivity = ACaseSensitivity;
  fSetNLinesProc = aSetNLinesProc;
  fSetNLinesContext = nlines_context;
  fProgressProc = aProgressProc;
  fProgressContext = progress_context;
  Clear();
  return LoadFromStream(ReadWholeFile(path));
}

bool TReadFileTree::LoadFromStream(std::string bytes) {
  lines = 0;
  if (bytes.size() < 2) return false;
  unsigned char b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  bool little = b0 == 0xFF && b1 == 0xFE;
  bool big = b0 == 0xFE && b1 == 0xFF;
  // A UTF-8 list becomes a UTF-16 list, as its words are not those of the
  // system code page.
  std::u16string text;
  const bool utf8 = !little && !big && ReadAsUtf8(bytes, &text);
  SetUsingUnicode(little || big || utf8);
  Seed_Tree();
  if (using_unicode) {
    if (!utf8) {
      size_t n = (bytes.size() - 2) / 2;
      text.assign(n, u'\0');
      for (size_t i = 0; i < n; ++i) {
        unsigned char lo = static_cast<unsigned char>(bytes[2 + 2 * i]);
        unsigned char hi = static_cast<unsigned char>(bytes[3 + 2 * i]);
        text[i] = big ? static_cast<char16_t>((lo << 8) | hi) : static_cast<char16_t>((hi << 8) | lo);
      }
    }
    bytes = std::string();
    TellTotalLines(static_cast<int32_t>(std::count(text.begin(), text.end(), u'\r')) + 1);
    ParseText(text.data(), text.size());
  } else {
    TellTotalLines(static_cast<int32_t>(std::count(bytes.begin(), bytes.end(), '\r')) + 1);
    ParseText(bytes.data(), bytes.size());
  }
  TellTotalLines(lines);
  return true;
}

template <class Ch>
void TReadFileTree::ParseText(Ch* text, size_t length) {
  // The text ends at its first NUL.
  size_t n = std::find(text, text + length, Ch(0)) - text;
  if (case_sensitivity == 0) {
    if constexpr (sizeof(Ch) == 1)
      rt::UpperCaseAnsiInPlace(fLCID, rt::AnsiCodePageForLCID(fLCID), text, n);
    else
      rt::UpperCaseInPlace(fLCID, text, n);
  }
  lines = 0;
  size_t pos = 0;
  const bool commas_end = !allow_strings_with_commas;
  while (pos < n && !cancelled) {
    rt::MaybeYield();
    size_t end = pos;
    while (end < n && !IsItemEnd(text[end], commas_end)) ++end;
    bool at_comma = end < n && text[end] == Ch(',') && commas_end;
    if (!at_comma && lines % 256 == 0 && fProgressProc != nullptr) fProgressProc(fProgressContext, lines);
    std::basic_string_view<Ch> item = rt::TrimmedBlanks(std::basic_string_view<Ch>(text + pos, end - pos));
    if (!item.empty()) {
      if (item[0] == Ch(';') || item[0] == Ch('[')) {
        // A comment runs to the end of its line; commas do not end it.
        while (end < n && !IsItemEnd(text[end], false)) ++end;
      } else {
        // The item is handed over zero-terminated (in place, restored after).
        Ch* item_end = text + (item.data() - text) + item.size();
        Ch saved = *item_end;
        *item_end = Ch(0);
        bool accepted;
        try {
          if constexpr (sizeof(Ch) == 1)
            accepted = FormatIsOKA(item);
          else
            accepted = FormatIsOKW(item);
        } catch (...) {
          *item_end = saved;
          throw;
        }
        *item_end = saved;
        if (accepted) ++lines;
      }
    }
    if (end >= n) break;
    pos = end + ((text[end] == Ch('\r') && end + 1 < n && text[end + 1] == Ch('\n')) ? 2 : 1);
  }
}

const void* TReadFileTree::CopyOfPointer(const void* p, bool p_in_unicode) {
  if (p == nullptr || p_in_unicode == using_unicode) return p;
  const size_t max_chars = rt::kCopyBufferLength - 1;
  if (using_unicode) {
    const char* s = static_cast<const char*>(p);
    std::u16string w = rt::CodePageToUtf16(0, std::string_view(s, strnlen(s, max_chars)));
    char16_t* out = rt::copyW();
    std::fill_n(out, rt::kCopyBufferLength, u'\0');
    std::copy_n(w.data(), std::min(w.size(), max_chars), out);
    return out;
  }
  const char16_t* s = static_cast<const char16_t*>(p);
  size_t len = 0;
  while (len < max_chars && s[len] != 0) ++len;
  std::string a = rt::Utf16ToCodePage(0, std::u16string_view(s, len));
  char* out = rt::copyA();
  std::fill_n(out, rt::kCopyBufferLength, '\0');
  std::copy_n(a.data(), std::min(a.size(), max_chars), out);
  return out;
}

}  // namespace qs::lemmas
