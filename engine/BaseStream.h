// Byte streams of the computation base: an abstract stream with position,
// size and little-endian scalar helpers, an in-memory stream and a buffered
// file stream. Every reader of a stored form checks what it reads against
// Remaining() before it allocates or loops.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace qs {

static_assert(std::endian::native == std::endian::little,
              "stored forms are little-endian and written as they lie in memory");

class TQSStream {
 public:
  virtual ~TQSStream() = default;

  // Reads up to n bytes; returns the number read (short at the end).
  virtual size_t Read(void* dst, size_t n) = 0;
  // Writes n bytes at the position; returns the number written.
  virtual size_t Write(const void* src, size_t n) = 0;
  virtual int64_t Position() const = 0;
  // Absolute seek; false when pos is negative or cannot be reached.
  virtual bool Seek(int64_t pos) = 0;
  virtual int64_t Size() const = 0;

  // Bytes between the position and the end (0 when past it).
  int64_t Remaining() const {
    int64_t r = Size() - Position();
    return r > 0 ? r : 0;
  }
  // Reads exactly n bytes; false when fewer remain. Bytes already in the
  // stream's read buffer are taken without a call into the stream.
  bool ReadBuffer(void* dst, size_t n) {
    if (n <= WindowBytes()) {
      if (n) std::memcpy(dst, window_, n);
      window_ += n;
      return true;
    }
    return Read(dst, n) == n;
  }
  // Bytes of the read buffer not yet read (0 for a stream without one); all
  // of them lie before the end of the stream.
  size_t WindowBytes() const { return static_cast<size_t>(window_end_ - window_); }
  // Whether `bytes` more can be read: the read buffer's unread bytes answer
  // most asks without asking the stream.
  bool Holds(int64_t bytes) const {
    return bytes <= static_cast<int64_t>(WindowBytes()) || bytes <= Remaining();
  }
  bool WriteBuffer(const void* src, size_t n) { return n == 0 || Write(src, n) == n; }

  // Scalars in their little-endian form (integers, float, double).
  template <class T>
  bool ReadValue(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    T tmp;
    if (!ReadBuffer(&tmp, sizeof(T))) return false;
    v = tmp;
    return true;
  }
  template <class T>
  bool WriteValue(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return WriteBuffer(&v, sizeof(T));
  }
  bool ReadInt32(int32_t& v) { return ReadValue(v); }
  bool WriteInt32(int32_t v) { return WriteValue(v); }
  bool ReadByte(uint8_t& v) { return ReadValue(v); }
  bool WriteByte(uint8_t v) { return WriteValue(v); }
  // Skips n bytes forwards; false when fewer remain.
  bool Skip(int64_t n) { return n >= 0 && n <= Remaining() && Seek(Position() + n); }

 protected:
  // A stream that buffers what it reads may show the unread part of its
  // buffer here: ReadBuffer takes bytes from window_ (moving it on) before it
  // calls Read. The stream accounts for the bytes taken in Position and
  // empties the window before it writes or seeks outside it.
  const uint8_t* window_ = nullptr;
  const uint8_t* window_end_ = nullptr;
};

// A stream over a byte vector; writing past the end extends it.
class TQSMemoryStream : public TQSStream {
 public:
  TQSMemoryStream() = default;
  explicit TQSMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
  TQSMemoryStream(const void* bytes, size_t n)
      : data_(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n) {}

  size_t Read(void* dst, size_t n) override;
  size_t Write(const void* src, size_t n) override;
  int64_t Position() const override { return static_cast<int64_t>(pos_); }
  bool Seek(int64_t pos) override;
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }

  const std::vector<uint8_t>& Bytes() const { return data_; }
  std::vector<uint8_t>& Bytes() { return data_; }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

// A buffered file stream (stdio underneath). Paths are UTF-8 at the POSIX
// call; the UTF-16 overload converts. Reading goes through a buffer of the
// stream's own, so that the many small reads of a stored list are copies
// from memory.
class TQSFileStream : public TQSStream {
 public:
  enum class Mode {
    kRead,       // existing file, read only
    kCreate,     // created or truncated, read and write
    kReadWrite,  // existing file, read and write
  };

  // nullptr when the file cannot be opened (errno tells why) or is not a
  // regular file (errno EINVAL); a FIFO or device never blocks the open.
  static std::unique_ptr<TQSFileStream> Open(const std::string& utf8_path, Mode mode);
  static std::unique_ptr<TQSFileStream> Open(const std::u16string& path, Mode mode);

  ~TQSFileStream() override;
  TQSFileStream(const TQSFileStream&) = delete;
  TQSFileStream& operator=(const TQSFileStream&) = delete;

  size_t Read(void* dst, size_t n) override;
  size_t Write(const void* src, size_t n) override;
  // The file's position less what the read buffer holds unread.
  int64_t Position() const override { return pos_ - static_cast<int64_t>(WindowBytes()); }
  bool Seek(int64_t pos) override;
  int64_t Size() const override { return size_; }

  // Flushes buffered bytes to the file; false on a write error.
  bool Flush();
  // Flushes and closes; false when any write failed. Later calls do nothing.
  bool Close();
  // True once a write has failed (disk full, closed file).
  bool Failed() const { return failed_; }

 private:
  TQSFileStream(std::FILE* f, int64_t size) : file_(f), size_(size) {}
  void SwitchTo(bool writing);
  // Drops the read buffer; the file is left at the stream's position.
  void DropWindow();
  static constexpr size_t kReadBufferSize = 64 * 1024;
  std::FILE* file_ = nullptr;
  bool writing_ = false;
  int64_t pos_ = 0;  // the position of file_ (the end of the read buffer)
  std::unique_ptr<uint8_t[]> read_buffer_;
  int64_t size_ = 0;
  bool failed_ = false;
};

}  // namespace qs
