// The settings block's mapping: the named block of shared memory that every
// process of the suite maps ("setstore_compartilhar" + "7.0.0.100" + "fixed",
// 96,788 bytes; the block is its first 96,784). The process that creates it
// writes the block size 96,784 as a 32-bit little-endian word at offset 0
// (which is also the first colour entry of the block); a process that opens
// an existing one records the word found there as its map size.
//
// SharedSettings is this process's one chain of objects; every accessor
// reaches the block through SharedSettings->pfixed_rec (or BlockBytes()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/shared_memory.h"

struct TSettingsBlockRec;  // the block's layout (settings/SettingsBlock.h)

namespace qs::settings {

// The block's size is layout::kSettingsBlockSize (settings/SettingsBlock.h).
constexpr char kMappingPrefix[] = "setstore_compartilhar";

// A named mapping of shared memory.
class TMemoryMapFile {
 public:
  // Create: stores the name, clears the state and opens the mapping.
  TMemoryMapFile(const std::string& name, int32_t size_wanted);
  virtual ~TMemoryMapFile();
  TMemoryMapFile(const TMemoryMapFile&) = delete;
  TMemoryMapFile& operator=(const TMemoryMapFile&) = delete;

  // True when index lies inside both the recorded size and the real mapping
  // and address inside the view. The view is committed whole on this system,
  // so there is nothing else to do.
  virtual bool CommitPage(void* address, int32_t index);

  // Opens the named mapping, or creates it (size + 4 bytes, zeros, size word
  // at offset 0) when no other process maps it. A name held by another user
  // (or open to others) is refused and a private block of the same form is
  // made instead; any other failure leaves nothing mapped.
  void OpenMapping(const std::string& name, int32_t size);
  // OpenMapping with the stored name when nothing is mapped.
  void ReopenMapping(int32_t size);
  // Unmaps this process's view (the block goes when no process maps it).
  void CloseMapping();

  // The address of an offset in the view; nullptr when nothing is mapped or
  // the offset lies outside the view.
  uint8_t* AddressAt(int32_t offset) const;
  // 32-bit little-endian access; ignored (read gives 0) outside the view.
  void WriteIntegerAt(int32_t offset, int32_t value);
  int32_t ReadIntegerAt(int32_t offset) const;

  int32_t MapSize() const { return FSize; }
  uint8_t* Base() const { return fBase; }
  // The real length of the view, whatever the recorded size says.
  size_t MappedLength() const { return private_.empty() ? FMapHandle.Length() : private_.size(); }
  // True when this process created the mapping (it found no other holder).
  bool Created() const { return created_; }
  // True when the named block was refused (another user holds the name, or
  // it is open to others) and this process works on a block of its own,
  // shared with nobody.
  bool Private() const { return !private_.empty(); }
  // Why the named block could not be opened (kNone when it was).
  qs::rt::SharedMemory::Failure LastFailure() const { return failure_; }

 protected:
  std::string fMapname;
  int32_t FSize = 0;
  uint8_t* fBase = nullptr;
  uint8_t* FOffset = nullptr;
  qs::rt::SharedMemory FMapHandle;
  std::vector<uint8_t> private_;  // the fallback block, when the named one was refused
  qs::rt::SharedMemory::Failure failure_ = qs::rt::SharedMemory::Failure::kNone;
  bool created_ = false;
};

// A mapping whose name starts with "setstore_compartilhar", with a position
// for streamed reads and writes.
class TFlexibleSizeMap : public TMemoryMapFile {
 public:
  TFlexibleSizeMap(const std::string& name, int32_t size);

  int32_t Position() const { return FPosition; }
  // Maps again with the wanted size when it differs from the recorded one.
  void Checksize(int32_t wanted);
  uint8_t* PositionPtr() const { return AddressAt(FPosition); }
  // Copies min(Count, recorded size - index) bytes at index into Buffer, never
  // past the real view; 0 for a negative index or Count or an index at or past
  // the end. Position becomes index plus the bytes copied.
  int32_t ReadFromMemmap(void* Buffer, int32_t index, int32_t Count);
  // Copies Count bytes from Buffer to index. False, copying nothing, for a
  // negative index or Count or a copy that would pass the real view.
  bool WriteToMemmap(const void* Buffer, int32_t index, int32_t Count);

 protected:
  int32_t FPosition = 0;
};

// The settings mapping.
class TFixedMap : public TFlexibleSizeMap {
 public:
  using TFlexibleSizeMap::TFlexibleSizeMap;
};

class TSetstoreShared {
 public:
  // Maps SettingsVersionString() + "fixed" with size 96,784. pfixed_rec stays
  // nullptr when the mapping failed or is shorter than the block.
  TSetstoreShared();
  ~TSetstoreShared();
  TSetstoreShared(const TSetstoreShared&) = delete;
  TSetstoreShared& operator=(const TSetstoreShared&) = delete;

  TSettingsBlockRec* pfixed_rec = nullptr;
  std::unique_ptr<TFixedMap> fixedmap;
};

// This process's chain; nullptr before SetupSetstoreSharing and after unload.
extern TSetstoreShared* SharedSettings;

// The block's first byte; nullptr when no block is mapped.
inline uint8_t* BlockBytes() {
  return SharedSettings && SharedSettings->pfixed_rec
             ? reinterpret_cast<uint8_t*>(SharedSettings->pfixed_rec)
             : nullptr;
}

// Frees SharedSettings (unmapping this process's view) and sets it to nullptr.
void CloseSetstoreSharing();

}  // namespace qs::settings
