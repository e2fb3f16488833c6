/*
 * Keeps appended bytes in a nameless temporary file and gives them back copied out or in place
 * through read-only mappings. Append claims a range by advancing the shared size_ counter and then
 * writes there, so threads append without a lock or a common file position. The counter moves
 * before the bytes land, so an offset may be read only once its Append has returned true.
 */
#include "platform/scratch_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/encodings.h"
#include "platform/folders.h"

namespace qs::rt {

std::shared_ptr<ScratchFile> ScratchFile::Make() {
  const std::optional<std::u16string> folder = PrivateTempFolder();
  if (!folder) return nullptr;
  const std::string dir = Utf16ToUtf8(*folder);
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = dir + "/scratch-XXXXXX";
    // mkostemp opens for reading and writing by itself, so only the close-on-exec flag is added.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
  }
  return std::shared_ptr<ScratchFile>(new ScratchFile(fd));
}

ScratchFile::~ScratchFile() {
  for (size_t k = 0; k < mapping_count_; ++k) ::munmap(const_cast<char*>(mappings_[k].base), mappings_[k].size);
  ::close(fd_);
}

const char* ScratchFile::MappedAt(uint64_t offset, size_t n) const {
  const Mapping* m = mapped_.load(std::memory_order_acquire);
  // Subtracting after the offset test avoids overflow: with 100 bytes mapped, offset 90 and n 20
  // fail because 20 > 10.
  if (m == nullptr || offset > m->size || n > m->size - offset) {
    std::lock_guard<std::mutex> lock(map_mu_);
    m = mapped_.load(std::memory_order_relaxed);
    // Tested again under the lock, as another thread may have mapped enough meanwhile.
    if (m == nullptr || offset > m->size || n > m->size - offset) {
      const uint64_t size = Size();
      if (size == 0 || offset > size || n > size - offset) return nullptr;
      // Earlier mappings stay: other threads may be reading through them.
      if (mapping_count_ == kMostMappings) return nullptr;
      void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
      if (base == MAP_FAILED) return nullptr;
      mappings_[mapping_count_] = {static_cast<const char*>(base), size};
      m = &mappings_[mapping_count_++];
      // Published only after the entry is filled; the release pairs with the acquire load above,
      // which runs without the lock.
      mapped_.store(m, std::memory_order_release);
    }
  }
  return m->base + offset;
}

bool ScratchFile::Append(const void* data, size_t n, uint64_t& offset) {
  const uint64_t at = size_.fetch_add(n, std::memory_order_relaxed);
  const char* p = static_cast<const char*>(data);
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(at + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  offset = at;
  return true;
}

bool ScratchFile::ReadAt(uint64_t offset, void* out, size_t n) const {
  if (offset > Size() || n > Size() - offset) return false;
  char* p = static_cast<char*>(out);
  for (size_t done = 0; done < n;) {
    const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    // Zero means the file ended early; going on would loop forever.
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace qs::rt
