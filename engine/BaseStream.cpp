#include "engine/BaseStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>

#include "platform/encodings.h"
#include "platform/input_file.h"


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
  std::FILE* f = nullptr;
  if (mode == Mode::kRead) {
    // A named FIFO or device must not block the caller: the platform opens
    // it without waiting and refuses anything but a regular file.
    const int fd = qs::rt::OpenInputFile(utf8_path, nullptr);
    if (fd < 0) return nullptr;
    f = ::fdopen(fd, "rb");
    if (!f) {
      ::close(fd);
      return nullptr;
    }
  } else {
    f = std::fopen(utf8_path.c_str(), mode == Mode::kCreate ? "w+b" : "r+b");
    if (!f) return nullptr;
  }
  struct stat st {};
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
  if (writing_ != writing && file_) fseeko(file_, static_cast<off_t>(pos_), SEEK_SET);
  writing_ = writing;
}

// The buffer exists only while reading, so the switch to writing that
// follows seeks the file back to the stream's position.
void TQSFileStream::DropWindow() {
  if (window_ == nullptr) return;
  pos_ = Position();
  window_ = window_end_ = nullptr;
}

size_t TQSFileStream::Read(void* dst, size_t n) {
  if (!file_ || n == 0) return 0;
  SwitchTo(false);
  auto* out = static_cast<uint8_t*>(dst);
  size_t done = std::min(n, WindowBytes());
  if (done) {
    std::memcpy(out, window_, done);
    window_ += done;
  }
  while (done < n) {
    const size_t want = n - done;
    if (want >= kReadBufferSize) {  // a large read goes straight to its destination
      const size_t k = std::fread(out + done, 1, want, file_);
      pos_ += static_cast<int64_t>(k);
      done += k;
      break;
    }
    if (!read_buffer_) read_buffer_ = std::make_unique<uint8_t[]>(kReadBufferSize);
    const size_t got = std::fread(read_buffer_.get(), 1, kReadBufferSize, file_);
    pos_ += static_cast<int64_t>(got);
    window_ = read_buffer_.get();
    window_end_ = window_ + got;
    if (got == 0) break;
    const size_t k = std::min(want, got);
    std::memcpy(out + done, window_, k);
    window_ += k;
    done += k;
  }
  return done;
}

size_t TQSFileStream::Write(const void* src, size_t n) {
  if (!file_ || n == 0) {
    if (!file_) failed_ = true;
    return 0;
  }
  DropWindow();
  SwitchTo(true);  // (seeks: the read buffer may have been ahead)
  size_t k = std::fwrite(src, 1, n, file_);
  if (k != n) failed_ = true;
  pos_ += static_cast<int64_t>(k);
  size_ = std::max(size_, pos_);
  return k;
}

bool TQSFileStream::Seek(int64_t pos) {
  if (!file_ || pos < 0) return false;
  // A place inside the read buffer is reached by moving the window.
  if (window_ != nullptr && pos <= pos_ && pos_ - pos <= window_end_ - read_buffer_.get()) {
    window_ = window_end_ - (pos_ - pos);
    return true;
  }
  if (fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
  window_ = window_end_ = nullptr;
  pos_ = pos;
  return true;
}

bool TQSFileStream::Flush() {
  if (!file_) return !failed_;
  if (std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

bool TQSFileStream::Close() {
  if (!file_) return !failed_;
  window_ = window_end_ = nullptr;
  if (std::fflush(file_) != 0) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace qs
