// The running log writer (see log_writer.h) and the runtime's own copy.
#include "platform/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders.h"
#include "platform/process_state.h"
#include "platform/tool_names.h"

namespace qs::rt {
namespace {

constexpr char16_t kLineBreak[] = u"\r\n";

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Opens the log for appending: an existing file at the end of its last whole
// 2-byte unit, a new one with the byte-order mark written first.
int OpenForAppend(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Non-blocking open: a FIFO named as the log must not stall the caller.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
      }
      if (st.st_size % 2 == 0) {
        // Appends of several processes stay whole lines.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, (flags & ~O_NONBLOCK) | O_APPEND) != 0) {
          ::close(fd);
          return -1;
        }
      } else if (::fcntl(fd, F_SETFL, 0) != 0 || ::lseek(fd, st.st_size - 1, SEEK_SET) < 0) {
        ::close(fd);
        return -1;
      }
      return fd;
    }
    if (errno != ENOENT) return -1;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      static const uint8_t kBom[2] = {0xFF, 0xFE};
      if (!WriteAll(fd, kBom, 2)) {
        ::close(fd);
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST) return -1;  // another process made it meanwhile: open that
  }
  return -1;
}

}  // namespace

std::u16string ToolLogTag(uint8_t tool) {
  switch (tool) {
    case 0: return u"(W): ";
    case 1: return u"(C): ";
    case 2: return u"(K): ";
    case 11: return u"(API): ";
    case 16: return u"(QS7): ";
    default: break;
  }
  if (tool >= 3 && tool <= 15 && tool != 14) {
    const std::u16string& abbreviation = ToolNameAbbreviation(tool);
    if (!abbreviation.empty()) return u"(" + abbreviation + u"): ";
  }
  return u"(?" u"?)";  // split: "??)" would read as a trigraph
}

uint8_t LogWriter::ToolIndex() const { return follow_current_tool_ ? CurrentTool() : tool_; }

void LogWriter::AddToLogFile(const std::u16string& text, bool add_line_break) {
  if (!keeping_ || file_name_.empty()) return;
  std::u16string line = text;
  if (add_line_break) line += kLineBreak;
  if (write_in_progress_) {
    pending_.push_back(std::move(line));
    return;
  }
  write_in_progress_ = true;
  bool ok = false;
  try {
    ok = WriteOut(line);
  } catch (...) {
    ok = false;
  }
  write_in_progress_ = false;
  if (!ok) keeping_ = false;
}

bool LogWriter::WriteOut(const std::u16string& text) {
  int fd = OpenForAppend(PathToUtf8(file_name_));
  if (fd < 0) return false;

  std::u16string out;
  if (!pending_.empty()) {
    for (const std::u16string& held : pending_) {
      out += held;
      out += kLineBreak;
    }
    out += kLineBreak;
    pending_.clear();
  }
  out += ToolLogTag(ToolIndex());
  out += text;
  if (during_write_) during_write_();

  // UTF-16 little-endian whatever the host's byte order.
  std::string bytes;
  bytes.reserve(out.size() * 2);
  for (char16_t unit : out) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  bool ok = WriteAll(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (::close(fd) != 0) ok = false;
  return ok;
}

void LogWriter::FlushAndClose() {
  if (!pending_.empty() && !write_in_progress_) {
    std::u16string held;
    for (const std::u16string& line : pending_) {
      held += line;
      held += kLineBreak;
    }
    pending_.clear();
    AddToLogFile(held, true);
  }
  pending_.clear();
  file_name_.clear();
}

LogWriter& RuntimeLog() {
  // Never destroyed: libraries that unload after the runtime's statics are
  // gone may still log their closing lines.
  static LogWriter* const writer = new LogWriter(LogWriter::FollowCurrentTool{});
  return *writer;
}

void AddToLogFile(const std::u16string& text, bool add_line_break) {
  RuntimeLog().AddToLogFile(text, add_line_break);
}

namespace {

// The runtime's unload: its held-back texts are written, its state cleared.
struct RuntimeLogCloser {
  ~RuntimeLogCloser() { RuntimeLog().FlushAndClose(); }
} runtime_log_closer;

}  // namespace

}  // namespace qs::rt
