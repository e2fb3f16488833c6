/*
 * Opens regular files only and reads small settings files whole. ReadSettingsFileBytes opens
 * through OpenInputFile and relies on the errno it leaves to tell a missing file from other
 * failures. A descriptor that is returned belongs to the caller.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/encodings.h"

namespace qs::rt {

int OpenInputFile(const std::string& utf8_path, int64_t* size, std::u16string* why) {
  if (size) *size = 0;
  const std::u16string name = Utf8ToUtf16(utf8_path);
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; once the file proves
  // regular, the flag is removed again.
  const int fd = ::open(utf8_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (why) *why = u"cannot open " + name + u": " + Utf8ToUtf16(std::strerror(e));
    // Building the message may change errno, so the saved value is put back for the caller.
    errno = e;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why) *why = u"not a regular file: " + name;
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    if (why) *why = u"cannot read " + name;
    return -1;
  }
  if (size) *size = static_cast<int64_t>(st.st_size);
  return fd;
}

bool ReadSettingsFileBytes(const std::u16string& name, std::string& bytes, std::u16string& why, bool* missing) {
  int64_t size = 0;
  const int fd = OpenInputFile(Utf16ToUtf8(name), &size, &why);
  if (fd < 0) {
    if (missing) *missing = errno == ENOENT || errno == ENOTDIR;
    return false;
  }
  bool ok = true;
  if (size < 0 || static_cast<uint64_t>(size) > kMaxIniFileBytes) {
    why = name + u" is larger than 16 MiB";
    ok = false;
  } else {
    bytes.resize(static_cast<size_t>(size) + 1);  // one more: a file that grew shows
    size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
      // A signal interrupted the read before any data came, so it is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = u"cannot read " + name + u": " + Utf8ToUtf16(std::strerror(errno));
        ok = false;
        break;
      }
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    // Catches a file that was exactly at the limit when opened and has grown since: the spare byte
    // is then filled.
    if (ok && have > kMaxIniFileBytes) {
      why = name + u" is larger than 16 MiB";
      ok = false;
    }
    bytes.resize(have);
  }
  ::close(fd);
  return ok;
}

}  // namespace qs::rt
