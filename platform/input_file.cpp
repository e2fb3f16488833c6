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
  const int fd = ::open(utf8_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (why) *why = u"cannot open " + name + u": " + Utf8ToUtf16(std::strerror(e));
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

}  // namespace qs::rt
