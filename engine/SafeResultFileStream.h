// A result file written safely: the bytes go to a new file beside the
// target (created exclusively, never through a symbolic link), which Commit
// renames over the target. Until then, and whenever a write, the flush or
// the rename fails, the previous file of that name stays as it was; an
// uncommitted new file is removed when the stream is destroyed.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "engine/BaseStream.h"
#include "platform/safe_file.h"

namespace qs {

class TSafeResultFileStream : public TQSStream {
 public:
  // nullptr when the new file cannot be created beside the target.
  static std::unique_ptr<TSafeResultFileStream> Create(const std::u16string& target);
  ~TSafeResultFileStream() override;
  TSafeResultFileStream(const TSafeResultFileStream&) = delete;
  TSafeResultFileStream& operator=(const TSafeResultFileStream&) = delete;

  size_t Read(void* dst, size_t n) override;
  size_t Write(const void* src, size_t n) override;
  int64_t Position() const override { return pos_; }
  bool Seek(int64_t pos) override;
  int64_t Size() const override { return size_; }

  // Flushes, closes and renames the new file over the target. False (and
  // the new file removed) when any write failed or the rename did not work.
  bool Commit();
  // Removes the new file; the target is untouched.
  void Abandon();
  bool Failed() const { return failed_; }
  const std::u16string& Target() const { return target_; }

 private:
  TSafeResultFileStream() = default;
  std::unique_ptr<rt::SafeFile> safe_;
  std::FILE* file_ = nullptr;  // buffered, on a duplicate of safe_'s descriptor
  std::u16string target_;
  int64_t pos_ = 0;
  int64_t size_ = 0;
  bool failed_ = false;
  bool last_was_write_ = false;
};

}  // namespace qs
