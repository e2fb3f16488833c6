// The settings block's mapping classes.
#include "settings/SetstoreShared.h"

#include <algorithm>
#include <cstring>

#include "setstore7.h"
#include "settings/SettingsBlock.h"
#include "settings/SetstoreLog.h"
#include "settings/SupportRoutines.h"

namespace qs::settings {

namespace {

// Shifts write the low byte first whatever the host's byte order, and single-byte stores need no
// alignment. The block size 96,784 (0x17A10) goes out as 10 7A 01 00.
void StoreLE32(uint8_t* at, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

int32_t LoadLE32(const uint8_t* at) {
  return static_cast<int32_t>(uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 |
                              uint32_t{at[3]} << 24);
}

// Each UTF-16 unit of 0x80 or more becomes one '?', so a character stored as a surrogate pair
// gives two.
std::string Ascii(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += static_cast<char>(c < 0x80 ? c : '?');
  return out;
}

}  // namespace

TSetstoreShared* SharedSettings = nullptr;

// ---- TMemoryMapFile ---------------------------------------------------------

TMemoryMapFile::TMemoryMapFile(const std::string& name, int32_t size_wanted) : fMapname(name) {
  OpenMapping(name, size_wanted);
}

TMemoryMapFile::~TMemoryMapFile() { CloseMapping(); }

bool TMemoryMapFile::CommitPage(void* address, int32_t index) {
  if (!fBase || index < 0 || index >= FSize) return false;
  if (static_cast<size_t>(index) >= MappedLength()) return false;
  auto* at = static_cast<uint8_t*>(address);
  return at >= fBase && at < fBase + MappedLength();
}

void TMemoryMapFile::OpenMapping(const std::string& name, int32_t size) {
  // An object that already holds a mapping returns at once, so a new size needs CloseMapping
  // first, as Checksize does. The upper limit keeps size + 4 within a 32-bit integer.
  if (FMapHandle.IsOpen() || !private_.empty() || size < 0 || size > INT32_MAX - 4) return;
  const size_t length = static_cast<size_t>(size) + 4;
  auto outcome = FMapHandle.Open(name, length, [size](uint8_t* bytes, size_t) {
    StoreLE32(bytes, size);  // the creator's size word
  });
  failure_ = FMapHandle.LastFailure();
  if (outcome == qs::rt::SharedMemory::Outcome::kFailed) {
    if (failure_ != qs::rt::SharedMemory::Failure::kRefused) return;
    // Someone else holds the name: never use their block, but keep this
    // process working on a block of its own.
    private_.assign(length, 0);
    StoreLE32(private_.data(), size);
    // Both pointers aim into the vector's buffer, so private_ must not be resized while they are
    // in use.
    fBase = FOffset = private_.data();
    FSize = size;
    created_ = true;
    return;
  }
  fBase = FMapHandle.Data();
  FOffset = fBase;
  created_ = outcome == qs::rt::SharedMemory::Outcome::kCreated;
  if (created_) {
    FSize = size;
  } else {
    // For an opener the recorded size is whatever stands at offset 0 now, which may differ from
    // both size and the real length. A view too short for the word gives 0.
    FSize = FMapHandle.Length() >= 4 ? LoadLE32(fBase) : 0;
  }
}

void TMemoryMapFile::ReopenMapping(int32_t size) {
  if (!FMapHandle.IsOpen() && private_.empty()) OpenMapping(fMapname, size);
}

void TMemoryMapFile::CloseMapping() {
  if (!FMapHandle.IsOpen() && private_.empty()) return;
  private_.clear();
  private_.shrink_to_fit();
  FMapHandle.Close();
  fBase = nullptr;
  FSize = 0;
  created_ = false;
}

uint8_t* TMemoryMapFile::AddressAt(int32_t offset) const {
  if (!fBase || offset < 0 || static_cast<size_t>(offset) >= MappedLength()) return nullptr;
  return FOffset + offset;
}

void TMemoryMapFile::WriteIntegerAt(int32_t offset, int32_t value) {
  // The sum is made in size_t, so a large offset cannot wrap. In a view of 96,788 bytes the last
  // accepted offset is 96,784.
  if (!fBase || offset < 0 || static_cast<size_t>(offset) + 4 > MappedLength()) return;
  StoreLE32(FOffset + offset, value);
}

int32_t TMemoryMapFile::ReadIntegerAt(int32_t offset) const {
  if (!fBase || offset < 0 || static_cast<size_t>(offset) + 4 > MappedLength()) return 0;
  return LoadLE32(FOffset + offset);
}

// ---- TFlexibleSizeMap -------------------------------------------------------

TFlexibleSizeMap::TFlexibleSizeMap(const std::string& name, int32_t size)
    : TMemoryMapFile(kMappingPrefix + name, size) {}

void TFlexibleSizeMap::Checksize(int32_t wanted) {
  if (wanted == FSize) return;
  CloseMapping();
  ReopenMapping(wanted);
}

int32_t TFlexibleSizeMap::ReadFromMemmap(void* Buffer, int32_t index, int32_t Count) {
  // The position moves before any check, so a refused call still leaves it at index.
  FPosition = index;
  if (!fBase || !Buffer || index < 0 || Count < 0) return 0;
  // The recorded size of an opener comes from a colour field: never trust it
  // beyond the real view.
  const int64_t recorded_rest = int64_t{FSize} - index;
  const int64_t real_rest = static_cast<int64_t>(MappedLength()) - index;
  // With a recorded size of 96,784, a view of 96,788, index 96,780 and Count 10, the three limits
  // are 10, 4 and 8, so 4 bytes are copied.
  const int64_t n = std::min({int64_t{Count}, recorded_rest, real_rest});
  if (n <= 0) return 0;
  std::memcpy(Buffer, FOffset + index, static_cast<size_t>(n));
  FPosition += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

bool TFlexibleSizeMap::WriteToMemmap(const void* Buffer, int32_t index, int32_t Count) {
  FPosition = index;
  if (!fBase || index < 0 || Count < 0) return false;
  // The real view limits a write, FSize does not: 4 bytes at offset 96,784 still fit a view of
  // 96,788, though a read there under a recorded size of 96,784 gives 0.
  if (int64_t{index} + Count > static_cast<int64_t>(MappedLength())) return false;
  if (Count == 0) return true;
  if (!Buffer) return false;
  std::memcpy(FOffset + index, Buffer, static_cast<size_t>(Count));
  FPosition += Count;
  return true;
}

// ---- TSetstoreShared --------------------------------------------------------

TSetstoreShared::TSetstoreShared() {
  pfixed_rec = nullptr;
  fixedmap = std::make_unique<TFixedMap>(Ascii(SettingsVersionString()) + "fixed",
                                         static_cast<int32_t>(layout::kSettingsBlockSize));
  // A view shorter than the block (a foreign object of that name) is refused:
  // the accessors read and write every offset of the block.
  if (fixedmap->Base() && fixedmap->MappedLength() >= layout::kSettingsBlockSize) {
    // The record is the mapped memory itself, not a copy, so this pointer is valid only while
    // fixedmap keeps its view.
    pfixed_rec = reinterpret_cast<TSettingsBlockRec*>(fixedmap->Base());
  }
}

TSetstoreShared::~TSetstoreShared() {
  pfixed_rec = nullptr;
  fixedmap.reset();
}

void CloseSetstoreSharing() {
  TSetstoreShared* shared = SharedSettings;
  // The global is cleared before the delete, so BlockBytes already gives nullptr while the view is
  // being unmapped. Deleting a null pointer does nothing, so a repeated call has no effect.
  SharedSettings = nullptr;
  delete shared;
}

}  // namespace qs::settings
