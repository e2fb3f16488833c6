// Safe replacement of result files; see TextoriumholderSafeFile.h.
#include "core/TextoriumholderSafeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>

#include "platform/folders.h"

namespace qs {

// Opens a temporary file beside the target, so Commit can rename it within one directory. The
// process id, a random salt and a counter keep names apart between processes and between streams
// of one process.
std::unique_ptr<TSafeResultFileStream> TSafeResultFileStream::Create(const std::u16string& target) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t salt = std::random_device{}();
  std::unique_ptr<TSafeResultFileStream> s(new TSafeResultFileStream());
  s->target_ = target;
  s->target_path_ = rt::PathToUtf8(target);
  if (s->target_path_.empty()) return nullptr;
  char suffix[80];
  std::snprintf(suffix, sizeof suffix, ".%ld.%llx.%llu.saving", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(salt), static_cast<unsigned long long>(++counter));
  s->temp_path_ = s->target_path_ + suffix;
  const int fd = ::open(s->temp_path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  s->file_ = ::fdopen(fd, "w+b");
  if (!s->file_) {
    ::close(fd);
    ::unlink(s->temp_path_.c_str());
    return nullptr;
  }
  return s;
}

TSafeResultFileStream::~TSafeResultFileStream() { Abandon(); }

size_t TSafeResultFileStream::Read(void* dst, size_t n) {
  if (!file_ || n == 0) return 0;
  // A read after a write needs a positioning call in between.
  if (last_was_write_ && fseeko(file_, static_cast<off_t>(pos_), SEEK_SET) != 0) return 0;
  last_was_write_ = false;
  const size_t k = std::fread(dst, 1, n, file_);
  pos_ += static_cast<int64_t>(k);
  return k;
}

// A write without a file or a short write sets failed_, which stays set and makes Commit refuse
// the result.
size_t TSafeResultFileStream::Write(const void* src, size_t n) {
  if (!file_) {
    failed_ = true;
    return 0;
  }
  if (n == 0) return 0;
  last_was_write_ = true;
  const size_t k = std::fwrite(src, 1, n, file_);
  if (k != n) failed_ = true;
  pos_ += static_cast<int64_t>(k);
  // The size is the furthest point written: after 10 bytes, a seek to 2 and 4 more bytes, pos_ is
  // 6 and size_ stays 10.
  size_ = std::max(size_, pos_);
  return k;
}

bool TSafeResultFileStream::Seek(int64_t pos) {
  if (!file_ || pos < 0) return false;
  if (fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
  last_was_write_ = false;
  pos_ = pos;
  return true;
}

// The order matters: data is flushed and synced before the rename gives it the target's name. On
// failure the temporary file is removed and the old target stays.
bool TSafeResultFileStream::Commit() {
  if (!file_) return false;
  bool ok = !failed_;
  if (std::fflush(file_) != 0) ok = false;
  if (ok && ::fsync(fileno(file_)) != 0) ok = false;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (ok && ::rename(temp_path_.c_str(), target_path_.c_str()) != 0) ok = false;
  if (!ok) {
    failed_ = true;
    ::unlink(temp_path_.c_str());
  }
  // With the path empty and file_ null, the destructor's Abandon finds nothing to close or delete.
  temp_path_.clear();
  return ok;
}

void TSafeResultFileStream::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

}  // namespace qs
