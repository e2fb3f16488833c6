// Safe replacement of result files; see TextoriumholderSafeFile.h.
#include "engine/SafeResultFileStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/folders.h"

namespace qs {

std::unique_ptr<TSafeResultFileStream> TSafeResultFileStream::Create(const std::u16string& target) {
  std::unique_ptr<TSafeResultFileStream> s(new TSafeResultFileStream());
  s->target_ = target;
  s->safe_ = rt::SafeFile::Create(rt::PathToUtf8(target));
  if (!s->safe_) return nullptr;
  // stdio gets a duplicate, so the fclose in Commit leaves safe_ its own descriptor for the
  // rename. On the early returns below, the destructor of s drops safe_ and with it the new file.
  const int fd = ::dup(s->safe_->Descriptor());
  if (fd < 0) return nullptr;
  s->file_ = ::fdopen(fd, "w+b");
  // A failed fdopen does not take over the descriptor, so it is closed here.
  if (!s->file_) {
    ::close(fd);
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

size_t TSafeResultFileStream::Write(const void* src, size_t n) {
  if (!file_) {
    failed_ = true;
    return 0;
  }
  if (n == 0) return 0;
  last_was_write_ = true;
  const size_t k = std::fwrite(src, 1, n, file_);
  // The bytes that did go out still count in the position and size, but the failure is kept for
  // good, so a later Commit does not rename a truncated file over the target.
  if (k != n) {
    failed_ = true;
    rt::NoteSafeFileFailure(errno);
  }
  pos_ += static_cast<int64_t>(k);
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

bool TSafeResultFileStream::Commit() {
  if (!file_) return false;
  bool ok = !failed_;
  if (std::fflush(file_) != 0) {
    ok = false;
    rt::NoteSafeFileFailure(errno);
  }
  // Closing comes before the rename, so an error that shows up only now still leaves the target as
  // it was. The stream is closed even after a failed flush.
  if (std::fclose(file_) != 0) {
    ok = false;
    rt::NoteSafeFileFailure(errno);
  }
  file_ = nullptr;
  if (ok) ok = safe_->Commit();
  safe_.reset();  // removes the new file unless it was renamed
  if (!ok) failed_ = true;
  return ok;
}

// Calling this twice or after Commit does nothing more, as both members are null by then.
void TSafeResultFileStream::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  safe_.reset();
}

}  // namespace qs
