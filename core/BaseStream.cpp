/*
 * Provides byte streams over a growing memory buffer and over a stdio file. Each keeps its own
 * position, which reads and writes advance by the bytes they moved. File streams come from Open,
 * which yields null on failure. A failed write or flush is remembered, so Flush and Close keep
 * reporting it.
 */
#include "core/BaseStream.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/encodings.h"


namespace qs {

size_t TQSMemoryStream::Read(void* dst, size_t n) {
  if (pos_ >= data_.size()) return 0;
  size_t k = std::min(n, data_.size() - pos_);
  if (k) std::memcpy(dst, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

size_t TQSMemoryStream::Write(const void* src, size_t n) {
  if (n == 0) return 0;
  // The buffer grows only when the write passes its end; bytes after an overwritten stretch stay.
  if (pos_ + n > data_.size()) data_.resize(pos_ + n);
  std::memcpy(data_.data() + pos_, src, n);
  pos_ += n;
  return n;
}

bool TQSMemoryStream::Seek(int64_t pos) {
  if (pos < 0) return false;
  // Seeking past the end is allowed (a later write fills the gap with zeros).
  pos_ = static_cast<size_t>(pos);
  return true;
}

std::unique_ptr<TQSFileStream> TQSFileStream::Open(const std::string& utf8_path, Mode mode) {
  // kCreate empties an existing file, while the last mode needs the file to exist.
  const char* how = mode == Mode::kRead ? "rb" : mode == Mode::kCreate ? "w+b" : "r+b";
  std::FILE* f = std::fopen(utf8_path.c_str(), how);
  if (!f) return nullptr;
  struct stat st {};
  // Opening can succeed on things that aren't regular files, such as a directory for reading.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return std::unique_ptr<TQSFileStream>(new TQSFileStream(f, static_cast<int64_t>(st.st_size)));
}


std::unique_ptr<TQSFileStream> TQSFileStream::Open(const std::u16string& path, Mode mode) {
  return Open(qs::rt::Utf16ToUtf8(path), mode);
}

TQSFileStream::~TQSFileStream() { Close(); }

// stdio needs a seek between writing and reading on one stream.
void TQSFileStream::SwitchTo(bool writing) {
  // Seeking to pos_ keeps the place across the switch.
  if (writing_ != writing && file_) fseeko(file_, static_cast<off_t>(pos_), SEEK_SET);
  writing_ = writing;
}

size_t TQSFileStream::Read(void* dst, size_t n) {
  if (!file_ || n == 0) return 0;
  SwitchTo(false);
  size_t k = std::fread(dst, 1, n, file_);
  pos_ += static_cast<int64_t>(k);
  return k;
}

size_t TQSFileStream::Write(const void* src, size_t n) {
  if (!file_ || n == 0) {
    if (!file_) failed_ = true;
    return 0;
  }
  SwitchTo(true);
  size_t k = std::fwrite(src, 1, n, file_);
  if (k != n) failed_ = true;
  pos_ += static_cast<int64_t>(k);
  // Overwriting inside the file leaves size_ unchanged.
  size_ = std::max(size_, pos_);
  return k;
}

bool TQSFileStream::Seek(int64_t pos) {
  if (!file_ || pos < 0) return false;
  if (fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
  pos_ = pos;
  return true;
}

bool TQSFileStream::Flush() {
  if (!file_) return !failed_;
  if (std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

bool TQSFileStream::Close() {
  // A repeated Close, as from the destructor, just returns the earlier outcome.
  if (!file_) return !failed_;
  if (std::fflush(file_) != 0) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace qs
