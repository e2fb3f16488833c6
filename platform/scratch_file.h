// A scratch file: bytes a run writes once and reads back many times, kept
// out of its memory. The file is made in the private temporary folder with
// no name (or unlinked at once), so it goes with its last handle, however
// the process ends. Appends and reads may come from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/rt_export.h"

namespace qs::rt {

class RT_API ScratchFile {
 public:
  // A new empty scratch file; null when none can be made.
  static std::shared_ptr<ScratchFile> Make();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Writes n bytes after those written so far; offset gets where they
  // start. False (offset unset) when they cannot all be written.
  bool Append(const void* data, size_t n, uint64_t& offset);
  // Reads n bytes written at offset; false when they cannot all be read.
  bool ReadAt(uint64_t offset, void* out, size_t n) const;
  // The n bytes written at offset, in place: the file mapped for reading
  // (mapped again, whole, when it has grown past the last mapping; each
  // mapping lasts as long as the file). Null when it cannot be mapped.
  const char* MappedAt(uint64_t offset, size_t n) const;
  // Bytes appended so far.
  uint64_t Size() const { return size_.load(std::memory_order_relaxed); }

 private:
  explicit ScratchFile(int fd) : fd_(fd) {}
  struct Mapping {
    const char* base;
    uint64_t size;
  };
  int fd_;
  std::atomic<uint64_t> size_{0};
  mutable std::mutex map_mu_;
  // Mappings made (at most kMostMappings: then reads go through ReadAt).
  static constexpr size_t kMostMappings = 64;
  mutable Mapping mappings_[kMostMappings] = {};
  mutable size_t mapping_count_ = 0;
  mutable std::atomic<const Mapping*> mapped_{nullptr};
};

}  // namespace qs::rt
