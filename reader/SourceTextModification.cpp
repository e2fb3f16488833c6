/*
 * Changes source text files on disk and keeps a log of such changes. An edit reads the whole file,
 * finds its encoding where positions depend on it, changes the bytes in memory and hands them to
 * WriteChangedText, which makes sure a backup exists before the file is replaced. The log takes
 * its own path, without a backup: it is read, extended by one line and written again. Its name is
 * shared state and must be set before anything can be logged.
 */
#include "reader/SourceTextModification.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "engine/UserNotice.h"
#include "reader/UserTextFile.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/locale.h"
#include "platform/safe_file.h"

namespace qs {
namespace {

// Texts are read whole; the text reader's range ends below 2 GiB as well.
constexpr int64_t kMaxSourceBytes = INT32_MAX;

std::optional<std::string> ReadWhole(const std::string& path) {
  int64_t size = 0;
  const int fd = rt::OpenInputFile(path, &size);
  if (fd < 0) return std::nullopt;
  if (size > kMaxSourceBytes) {
    ::close(fd);
    return std::nullopt;
  }
  // The size seen at opening fixes how much is read: a file that ends earlier counts as a failure,
  // and bytes added later are not read.
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != bytes.size()) return std::nullopt;
  return bytes;
}

bool WriteAllFd(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, so the loop goes on from done; a result of 0 counts
    // as failure, or the loop might never end.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes bytes to a new file beside the target and renames it into place,
// keeping the target's permissions. A symbolic link is followed, so the link
// keeps pointing at the changed file.
bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
  char resolved[PATH_MAX];
  // This fails for a path that does not exist, so only an existing regular file is ever replaced.
  if (!::realpath(path.c_str(), resolved)) return false;
  struct stat st {};
  if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  rt::SafeFileOptions options;
  options.rule = rt::SafeFileMode::kKeepTarget;
  return rt::WriteFileReplacing(resolved, bytes, options);
}

// Copies src to dst, which must not exist (never overwritten, never written
// through a link); dst gets src's permissions.
bool CopyToNew(const std::string& src, const std::string& dst) {
  const auto bytes = ReadWhole(src);
  if (!bytes) return false;
  struct stat st {};
  if (::stat(src.c_str(), &st) != 0) return false;
  // Only the read, write and execute bits are passed on, and the process's umask still applies to
  // them.
  const int fd = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        st.st_mode & 0777);
  if (fd < 0) return false;
  bool ok = WriteAllFd(fd, *bytes) && ::fsync(fd) == 0;
  // The file is closed even after a failed write, and an error on closing counts as well.
  ok = (::close(fd) == 0) && ok;
  // A partial copy must go, since EnsureBackup would later take it for a complete backup.
  if (!ok) ::unlink(dst.c_str());
  return ok;
}

// The ".original" backup exists (made now when it did not).
bool EnsureBackup(const std::u16string& file_name) {
  const std::string src = rt::PathToUtf8(file_name);
  const std::string dst = src + ".original";
  struct stat st {};
  // An existing backup is never renewed, so it keeps the state before the first change. lstat does
  // not follow links, so even a link that leads nowhere counts as existing.
  if (::lstat(dst.c_str(), &st) == 0) return true;
  return CopyToNew(src, dst);
}

// Writes a changed text after making sure its backup exists.
bool WriteChangedText(const std::u16string& file_name, const std::string& path, std::string_view bytes) {
  // The order matters: without a backup the text is not touched.
  if (EnsureBackup(file_name) && ReplaceFileContents(path, bytes)) return true;
  NoticeToUser(u"Failed to change " + file_name);
  return false;
}

enum class TextForm { kUtf16LE, kUtf16BE, kUtf8, kEightBit };

// Sets body to the length of the signature, 0 when there is none. Without a signature the content
// decides: valid UTF-8, which includes plain ASCII, gives kUtf8, and the rest is kEightBit. UTF-16
// is recognised only by its signature.
TextForm FormOf(const std::string& b, size_t& body) {
  body = 0;
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE) {
    body = 2;
    return TextForm::kUtf16LE;
  }
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFE && static_cast<unsigned char>(b[1]) == 0xFF) {
    body = 2;
    return TextForm::kUtf16BE;
  }
  if (rt::IsUTF8Signature(b.data(), b.size())) {
    body = 3;
    return TextForm::kUtf8;
  }
  return rt::IsValidUtf8(b) ? TextForm::kUtf8 : TextForm::kEightBit;
}

inline char16_t Unit16(const std::string& b, size_t at, bool be) {
  // lo is the byte that comes first in the file; in big-endian text it is the high half, so the
  // bytes 00 3C give 0x003C.
  const auto lo = static_cast<unsigned char>(b[at]), hi = static_cast<unsigned char>(b[at + 1]);
  return be ? static_cast<char16_t>((lo << 8) | hi) : static_cast<char16_t>(lo | (hi << 8));
}

inline void PutUnit16(std::string& b, size_t at, char16_t c, bool be) {
  b[at] = static_cast<char>(be ? c >> 8 : c & 0xFF);
  b[at + 1] = static_cast<char>(be ? c & 0xFF : c >> 8);
}

std::string Encode16(std::u16string_view s, bool be) {
  std::string out(s.size() * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i) PutUnit16(out, 2 * i, s[i], be);
  return out;
}

// Byte offset in the UTF-8 body of UTF-16 unit position `unit`; npos past the end.
size_t Utf8OffsetOfUnit(std::string_view body, size_t unit) {
  // Steps by lead bytes only, so the body must be well-formed. For the bytes C3 A9 3C, unit 1 lies
  // at offset 2. A four-byte sequence counts two units, and a position between them gives the
  // offset after the sequence.
  size_t units = 0, i = 0;
  while (i < body.size()) {
    if (units >= unit) return i;
    const auto b = static_cast<unsigned char>(body[i]);
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  // The position just past the last unit is accepted, so that a span may reach the end of the
  // text.
  return units >= unit ? body.size() : std::string::npos;
}

std::u16string UserName() {
  struct passwd pw {};
  struct passwd* result = nullptr;
  char buf[4096];
  // The password entry comes first, then the USER variable; when both fail the name is empty.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result && pw.pw_name)
    return rt::Utf8ToUtf16(pw.pw_name);
  const char* user = std::getenv("USER");
  return user ? rt::Utf8ToUtf16(user) : std::u16string();
}

std::u16string& LogName() {
  static std::u16string name;
  return name;
}

}  // namespace

// The same numbers choose the columns that AddToModificationLog fills; an unknown one gives an
// empty name.
const char16_t* ModificationOperationName(int32_t operation) {
  switch (operation) {
    case 1: return u"SET";
    case 2: return u"SEARCHWORD";
    case 3: return u"UNDO";
    default: return u"";
  }
}

std::u16string ModificationTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&now, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min);
  return rt::Utf8ToUtf16(buf);
}

std::u16string UserTagFromText(std::u16string_view text) {
  std::u16string s(text);
  // "AB7" becomes "<ut_AB7/>", an empty text "<ut_/>", and a text already in brackets stays as it
  // is, so applying this twice changes nothing more. The prefix also makes s non-empty before
  // back() is called.
  if (s.empty() || s.front() != u'<') s = u"<ut_" + s;
  if (s.back() != u'>') s += u"/>";
  return s;
}

void ReplaceSpacesInSpanW(const std::u16string& file_name, char16_t replacement, int32_t start,
                          std::u16string& span_text, int32_t count) {
  // start counts from 1 in UTF-16 units after any signature. span_text receives the span as it was
  // before the change, and stays empty unless the file was written.
  span_text.clear();
  if (start < 1 || count <= 0) return;
  const std::string path = rt::PathToUtf8(file_name);
  auto bytes = ReadWhole(path);
  if (!bytes) return;
  std::string& b = *bytes;
  size_t body = 0;
  const TextForm form = FormOf(b, body);
  const size_t s0 = static_cast<size_t>(start) - 1, n = static_cast<size_t>(count);
  std::u16string span;
  if (form == TextForm::kUtf16LE || form == TextForm::kUtf16BE) {
    const bool be = form == TextForm::kUtf16BE;
    const size_t units = (b.size() - body) / 2;
    if (s0 + n > units) return;
    // Spaces between "<" and ">" are kept, so that tags stay intact. The state begins at the
    // span's start: a tag opened before it is not noticed.
    bool markup = false;
    for (size_t i = s0; i < s0 + n; ++i) {
      const size_t at = body + 2 * i;
      const char16_t c = Unit16(b, at, be);
      span += c;
      if (c == u'<') markup = true;
      else if (c == u'>') markup = false;
      else if (c == u' ' && !markup) PutUnit16(b, at, replacement, be);
    }
  } else if (form == TextForm::kUtf8) {
    const std::string_view text(b.data() + body, b.size() - body);
    const size_t from = Utf8OffsetOfUnit(text, s0), to = Utf8OffsetOfUnit(text, s0 + n);
    if (from == std::string::npos || to == std::string::npos) return;
    const std::string_view old_span = text.substr(from, to - from);
    span = rt::Utf8ToUtf16(old_span);
    // The replacement may need more bytes than the space it replaces (U+00A0 takes two), so the
    // span is rebuilt instead of changed in place.
    const std::string repl = rt::Utf16ToUtf8(std::u16string(1, replacement));
    std::string new_span;
    bool markup = false;
    // Going byte by byte works because "<", ">" and the space never occur inside a multi-byte
    // sequence.
    for (char c : old_span) {
      if (c == '<') markup = true;
      else if (c == '>') markup = false;
      if (c == ' ' && !markup) new_span += repl;
      else new_span += c;
    }
    // from and to count from the body, so its offset is added to keep the signature in front.
    b = b.substr(0, body + from) + new_span + b.substr(body + to);
  } else {
    // An 8-bit text read as Unicode: one character per byte of a
    // single-byte code page.
    const uint32_t cp = rt::SystemAnsiCodePage();
    const rt::CodePageMap* map = rt::GetCodePageMap(static_cast<uint16_t>(cp));
    // The replacement must be exactly one byte in the code page, because bytes and characters are
    // matched one to one here; otherwise nothing is changed.
    std::string repl;
    if (!map || map->double_byte || !rt::Utf16ToCodePage(static_cast<uint16_t>(cp), std::u16string(1, replacement), repl) ||
        repl.size() != 1 || s0 + n > b.size())
      return;
    bool markup = false;
    for (size_t i = s0; i < s0 + n; ++i) {
      const char c = b[i];
      span += map->to_utf16[static_cast<unsigned char>(c)];
      if (c == '<') markup = true;
      else if (c == '>') markup = false;
      else if (c == ' ' && !markup) b[i] = repl[0];
    }
  }
  if (WriteChangedText(file_name, path, b)) span_text = std::move(span);
}

void ReplaceSpacesInSpanA(const std::u16string& file_name, char replacement, int32_t start,
                          std::string& span_text, int32_t count) {
  span_text.clear();
  if (start < 1 || count <= 0) return;
  const std::string path = rt::PathToUtf8(file_name);
  auto bytes = ReadWhole(path);
  if (!bytes) return;
  std::string& b = *bytes;
  // Positions here are plain bytes from the start of the file, a signature included, and no
  // encoding is looked for.
  const size_t s0 = static_cast<size_t>(start) - 1, n = static_cast<size_t>(count);
  if (s0 + n > b.size()) return;
  std::string span = b.substr(s0, n);
  bool markup = false;
  for (size_t i = s0; i < s0 + n; ++i) {
    const char c = b[i];
    if (c == '<') markup = true;
    else if (c == '>') markup = false;
    else if (c == ' ' && !markup) b[i] = replacement;
  }
  // The old span is handed out only after the write succeeded, so an empty result tells the caller
  // that nothing changed.
  if (WriteChangedText(file_name, path, b)) span_text = std::move(span);
}

bool BackupOriginalOnce(const std::u16string& file_name, std::vector<std::u16string>& backed_up) {
  // The list spares a file check for names already handled. A failure is not noted, so the next
  // call tries again.
  if (std::find(backed_up.begin(), backed_up.end(), file_name) != backed_up.end()) return true;
  const bool ok = EnsureBackup(file_name);
  if (ok) backed_up.push_back(file_name);
  return ok;
}

int32_t InsertTagIntoFile(const std::u16string& file_name, std::u16string& tag, int32_t byte_position,
                          bool unicode, uint32_t code_page) {
  // The caller's tag is completed even when the insertion then fails.
  tag = UserTagFromText(tag);
  if (byte_position < 0) return 0;
  const std::string path = rt::PathToUtf8(file_name);
  auto bytes = ReadWhole(path);
  if (!bytes) return 0;
  std::string& b = *bytes;
  size_t body = 0;
  const TextForm form = FormOf(b, body);
  std::string insert;
  size_t at;
  int32_t inserted;
  if (unicode) {
    if (form != TextForm::kUtf16LE && form != TextForm::kUtf16BE) return 0;
    // The position counts bytes after the signature and is rounded down to a whole unit: 7 gives 2
    // + 2 * 3 = 8.
    at = body + 2 * (static_cast<size_t>(byte_position) / 2);
    insert = Encode16(tag, form == TextForm::kUtf16BE);
    // The result counts UTF-16 units here but bytes in the other branch; 0 means that nothing was
    // inserted.
    inserted = static_cast<int32_t>(tag.size());
  } else {
    if (code_page == 0) code_page = rt::SystemAnsiCodePage();
    if (!rt::Utf16ToCodePage(static_cast<uint16_t>(code_page), tag, insert)) return 0;
    // In this branch the position counts from the start of the file, with any signature included.
    at = static_cast<size_t>(byte_position);
    inserted = static_cast<int32_t>(insert.size());
  }
  // A position equal to the size is allowed and appends the tag.
  if (at > b.size()) return 0;
  b.insert(at, insert);
  return WriteChangedText(file_name, path, b) ? inserted : 0;
}

const std::u16string& ModificationLogFilename() { return LogName(); }
void SetModificationLogFilename(const std::u16string& name) { LogName() = name; }

bool AddToModificationLog(const std::u16string& tag_text, const std::u16string& file_name,
                          const std::u16string& initials, std::u16string& identifier_tag,
                          int32_t operation, int64_t position, const std::u16string& replacement,
                          const std::u16string& time_stamp) {
  identifier_tag.clear();
  const std::u16string& log = LogName();
  if (log.empty()) return false;
  const std::string path = rt::PathToUtf8(log);

  std::vector<std::u16string> lines;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    TUserFileText text;
    const TUserFileRead r = ReadUserTextFile(log, 0, text);
    // A log too small to hold text counts as one without lines; other read errors stop here, so
    // that an unreadable log is not overwritten.
    if (r != TUserFileRead::kOk && r != TUserFileRead::kTooSmall) return false;
    size_t s = 0;
    const std::u16string& t = text.text;
    // The loop runs one step past the end to catch a last line without a line feed.
    for (size_t i = 0; i <= t.size(); ++i) {
      if (i == t.size() || t[i] == u'\n') {
        size_t e = i;
        if (e > s && t[e - 1] == u'\r') --e;
        // Empty lines in the middle count, but the empty rest after the final line feed does not:
        // "a", an empty line and an unended "b" make three lines.
        if (i < t.size() || e > s) lines.push_back(t.substr(s, e - s));
        s = i + 1;
      }
    }
  }
  // The number is the new line's place in the log: after six lines the initials "AB" give
  // "<ut_AB7/>".
  const std::u16string number = IntToU16(static_cast<long long>(lines.size()) + 1);
  identifier_tag = UserTagFromText((initials.empty() ? std::u16string(u"_") : initials) + number);
  const std::u16string author = initials.empty() ? UserName() : initials;

  std::u16string line = author + u"\t" + time_stamp + u"\t" + file_name + u"\t" + identifier_tag + u"\t" +
                        ModificationOperationName(operation) + u"\t" + IntToU16(position) + u"\t";
  // Operations 1 and 2 both leave four columns after the position: 1 fills the third with the tag,
  // 2 fills the first two with the word and its replacement.
  if (operation == 1) line += u"\t\t" + UserTagFromText(tag_text);
  else if (operation == 2) line += tag_text + u"\t" + replacement + u"\t";
  line += u"\t";
  lines.push_back(std::move(line));

  std::u16string all;
  for (const auto& l : lines) all += l + u"\r\n";
  // The whole log is written again as little-endian UTF-16 with a signature and CR LF line ends,
  // whatever form it had before.
  const std::string bytes = std::string("\xFF\xFE", 2) + Encode16(all, false);
  if (exists) return ReplaceFileContents(path, bytes);
  // A new log: created exclusively, then filled.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  bool ok = WriteAllFd(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  // A partly written log is removed, or its lines would count towards the next number.
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace qs
