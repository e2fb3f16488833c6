// Safe replacement of files; see safe_file.h.
#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace qs::rt {
namespace {

constexpr size_t kMaxNameBytesKept = 64;
constexpr int kCreateAttempts = 100;

std::string TempPathFor(const std::string& target, uint64_t n) {
  static const uint64_t salt = std::random_device{}();
  const size_t slash = target.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t keep = std::min(target.size() - start, kMaxNameBytesKept);
  // Never cut a UTF-8 sequence: back up over continuation bytes.
  while (keep > 0 && start + keep < target.size() &&
         (static_cast<unsigned char>(target[start + keep]) & 0xC0) == 0x80)
    --keep;
  char suffix[80];
  std::snprintf(suffix, sizeof suffix, ".%ld.%llx.%llu.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(salt), static_cast<unsigned long long>(n));
  return target.substr(0, start) + "." + target.substr(start, keep) + suffix;
}

}  // namespace

std::unique_ptr<SafeFile> SafeFile::Create(const std::string& target, const SafeFileOptions& options) {
  static std::atomic<uint64_t> counter{0};
  if (target.empty()) return nullptr;
  std::unique_ptr<SafeFile> f(new SafeFile());
  f->target_path_ = target;
  f->sync_ = options.sync;
  mode_t open_mode = options.mode & 07777;
  if (options.rule == SafeFileMode::kExact) {
    f->set_mode_ = true;
    f->final_mode_ = options.mode & 07777;
  } else if (options.rule == SafeFileMode::kKeepTarget) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      f->set_mode_ = true;
      f->final_mode_ = st.st_mode & 07777;
    }
  }
  // A file that gets its mode at Commit stays private until then.
  if (f->set_mode_) open_mode = 0600;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string temp = TempPathFor(target, ++counter);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, open_mode);
    if (fd >= 0) {
      f->fd_ = fd;
      f->temp_path_ = std::move(temp);
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

SafeFile::~SafeFile() { Abandon(); }

bool SafeFile::Write(const void* data, size_t n) {
  if (fd_ < 0) {
    write_failed_ = true;
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      write_failed_ = true;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool SafeFile::Commit() {
  if (fd_ < 0) return false;
  bool ok = !write_failed_;
  if (ok && set_mode_ && ::fchmod(fd_, final_mode_) != 0) ok = false;
  if (ok && sync_ && ::fsync(fd_) != 0) ok = false;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (!ok) {
    failure_ = SafeFileFailure::kWrite;
  } else if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    failure_ = SafeFileFailure::kRename;
    ok = false;
  }
  if (!ok) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  return ok;
}

void SafeFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

bool WriteFileReplacing(const std::string& target, std::string_view bytes, const SafeFileOptions& options) {
  std::unique_ptr<SafeFile> f = SafeFile::Create(target, options);
  return f && f->Write(bytes) && f->Commit();
}

}  // namespace qs::rt
