// Safe replacement of files; see safe_file.h.
#include "platform/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace qs::rt {
namespace {

constexpr size_t kMaxNameBytesKept = 64;
constexpr int kCreateAttempts = 100;

uint64_t Salt() {
  static const uint64_t salt = std::random_device{}();
  return salt;
}

// "." + the target's name (its first kMaxNameBytesKept bytes), the part of
// its temporary names before the process id; *folder_end: where the name
// starts in target.
std::string TempNamePrefix(const std::string& target, size_t* folder_end) {
  const size_t slash = target.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t keep = std::min(target.size() - start, kMaxNameBytesKept);
  // Never cut a UTF-8 sequence: back up over continuation bytes.
  while (keep > 0 && start + keep < target.size() &&
         (static_cast<unsigned char>(target[start + keep]) & 0xC0) == 0x80)
    --keep;
  *folder_end = start;
  return "." + target.substr(start, keep);
}

std::string TempPathFor(const std::string& target, uint64_t n) {
  size_t start = 0;
  const std::string prefix = TempNamePrefix(target, &start);
  char suffix[80];
  std::snprintf(suffix, sizeof suffix, ".%ld.%llx.%llu.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(Salt()), static_cast<unsigned long long>(n));
  return target.substr(0, start) + prefix + suffix;
}

// Whether a temporary name is of a process that is gone (no such process,
// or this process's id with another salt: an earlier process that had the
// id); *prefix gets the part before the process id.
bool LeftoverOfGoneProcess(const std::string& name, std::string* prefix) {
  std::string_view before;
  uint64_t salt = 0;
  const long pid = SplitSafeFileTempName(name, &before, &salt);
  if (pid <= 0) return false;
  if (pid == static_cast<long>(::getpid())) {
    if (salt == Salt()) return false;
  } else if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
    return false;  // alive (or not ours to ask about)
  }
  *prefix = std::string(before);
  return true;
}

// Removes the temporary files of target left by processes that are gone (a
// run killed during a save). Each folder is read once per process; what it
// held for other targets is kept for their saves.
void RemoveLeftoversOf(const std::string& target) {
  static std::mutex mu;
  static std::map<std::string, std::vector<std::pair<std::string, std::string>>> found;  // folder: (prefix, name)
  size_t start = 0;
  const std::string prefix = TempNamePrefix(target, &start);
  const std::string folder = start == 0 ? std::string(".") : target.substr(0, start);
  std::lock_guard<std::mutex> lock(mu);
  auto [it, fresh] = found.try_emplace(folder);
  if (fresh) {
    if (DIR* d = ::opendir(folder.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        std::string p;
        if (e->d_name[0] == '.' && LeftoverOfGoneProcess(e->d_name, &p)) it->second.emplace_back(std::move(p), e->d_name);
      }
      ::closedir(d);
    }
  }
  auto& list = it->second;
  const int dir_fd = list.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (auto e = list.begin(); e != list.end();) {
    if (e->first != prefix) {
      ++e;
      continue;
    }
    // Only a regular file of this user: never a link or anything else.
    struct stat st {};
    if (dir_fd >= 0 && ::fstatat(dir_fd, e->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid())
      ::unlinkat(dir_fd, e->second.c_str(), 0);
    e = list.erase(e);
  }
  if (dir_fd >= 0) ::close(dir_fd);
}

// Terminals: the console and virtual terminals (4), /dev/tty and the
// console (5), pseudo-terminals (136-143). No other device is ever opened.
bool IsTerminal(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m == 4 || m == 5 || (m >= 136 && m <= 143);
}

const char* KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  return "not a regular file";
}

thread_local std::string last_failure;

void Say(std::string* why, std::string text) {
  last_failure = text;
  if (why) *why = std::move(text);
}

}  // namespace

long SplitSafeFileTempName(std::string_view name, std::string_view* prefix, uint64_t* salt) {
  static constexpr std::string_view kTmp = ".tmp";
  if (name.size() <= kTmp.size() || name.substr(name.size() - kTmp.size()) != kTmp) return -1;
  size_t end = name.size() - kTmp.size();
  std::string_view field[3];  // N, salt, process id
  for (auto& f : field) {
    const size_t dot = name.rfind('.', end - 1);
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= end) return -1;
    f = name.substr(dot + 1, end - dot - 1);
    end = dot;
  }
  const auto all_of = [](std::string_view v, const char* set) { return v.find_first_not_of(set) == v.npos; };
  // The id as a save writes it: no leading 0, at most 9 digits.
  if (!all_of(field[0], "0123456789") || !all_of(field[1], "0123456789abcdef") || !all_of(field[2], "0123456789") ||
      field[2].size() > 9 || field[2][0] == '0' || field[1].size() > 16)
    return -1;
  *prefix = name.substr(0, end);
  if (salt) *salt = std::stoull(std::string(field[1]), nullptr, 16);
  return std::stol(std::string(field[2]));
}

std::string SafeFileTempNamePrefix(const std::string& target) {
  size_t start = 0;
  return TempNamePrefix(target, &start);
}

std::string LastSafeFileFailure() { return last_failure; }
void ForgetSafeFileFailure() { last_failure.clear(); }
void NoteSafeFileFailure(int error_number) {
  if (last_failure.empty() && error_number != 0) last_failure = std::strerror(error_number);
}

std::string SafeFile::Reason() const { return error_ != 0 ? std::strerror(error_) : std::string("unknown error"); }

std::unique_ptr<SafeFile> SafeFile::Create(const std::string& target, const SafeFileOptions& options,
                                           std::string* why) {
  static std::atomic<uint64_t> counter{0};
  last_failure.clear();
  if (target.empty()) {
    Say(why, "no file name");
    return nullptr;
  }
  // What the name leads to now (through a link): a regular file or nothing
  // is replaced; a terminal or a pipe is written through; the rest stays.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (!S_ISFIFO(st.st_mode) && !IsTerminal(st)) {
      Say(why, std::string(KindOf(st)) + ", not a regular file; it is not replaced");
      errno = EINVAL;
      return nullptr;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      Say(why, e == ENXIO ? std::string("a pipe that no process reads") : std::string(std::strerror(e)));
      errno = e;
      return nullptr;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || (!S_ISFIFO(opened.st_mode) && !IsTerminal(opened))) {
      ::close(fd);
      Say(why, "not a regular file; it is not replaced");
      errno = EINVAL;
      return nullptr;
    }
    // Writes wait for a slow reader.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::unique_ptr<SafeFile> f(new SafeFile());
    f->target_path_ = target;
    f->fd_ = fd;
    f->through_ = true;
    return f;
  }
  RemoveLeftoversOf(target);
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
    if (errno != EEXIST) {
      const int e = errno;
      Say(why, std::strerror(e));
      errno = e;
      return nullptr;
    }
  }
  Say(why, "no temporary file could be made beside it");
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
      if (error_ == 0) error_ = w < 0 ? errno : ENOSPC;
      last_failure = std::strerror(error_);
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
  const auto failed = [this] {
    if (error_ == 0) error_ = errno;
    last_failure = std::strerror(error_);
    return false;
  };
  bool ok = !write_failed_;
  if (through_) {
    if (::close(fd_) != 0 && ok) ok = failed();
    fd_ = -1;
    if (!ok) failure_ = SafeFileFailure::kWrite;
    return ok;
  }
  if (ok && set_mode_ && ::fchmod(fd_, final_mode_) != 0) ok = failed();
  if (ok && sync_ && ::fsync(fd_) != 0) ok = failed();
  if (::close(fd_) != 0 && ok) ok = failed();
  fd_ = -1;
  if (!ok) {
    failure_ = SafeFileFailure::kWrite;
  } else if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    failure_ = SafeFileFailure::kRename;
    ok = failed();
  }
  if (!ok) {
    if (last_failure.empty()) last_failure = Reason();
    ::unlink(temp_path_.c_str());
  }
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

bool WriteFileReplacing(const std::string& target, std::string_view bytes, const SafeFileOptions& options,
                        std::string* why) {
  std::unique_ptr<SafeFile> f = SafeFile::Create(target, options, why);
  if (!f) return false;
  if (f->Write(bytes) && f->Commit()) return true;
  Say(why, f->Reason());
  return false;
}

}  // namespace qs::rt
