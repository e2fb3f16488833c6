// What every settings accessor is built from: the block (or nothing when none
// is mapped), unaligned scalar and record access by offset, the change tests
// of the text and folder setters, and the guard that keeps C++ exceptions
// inside the library. All functions work on byte offsets into the block, so
// a field of the packed layout is never reached through a misaligned pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "settings/SettingsBlock.h"

namespace qs::settings::accessors {

// Offset and size of a block field named by its designator.
#define QS_OFF(field) offsetof(::TSettingsBlockRec, field)
#define QS_SIZE(field) sizeof(std::declval<::TSettingsBlockRec&>().field)

// The mapped block's bytes; nullptr when no block is mapped, after recording
// the failure under the export's name (never throws).
uint8_t* BlockFor(const char* export_name) noexcept;

template <typename T>
inline T LoadAt(const uint8_t* block, size_t offset) noexcept {
  T value;
  std::memcpy(&value, block + offset, sizeof(T));
  return value;
}

template <typename T>
inline void StoreAt(uint8_t* block, size_t offset, T value) noexcept {
  std::memcpy(block + offset, &value, sizeof(T));
}

// Family 2: stores value when it differs; true when it did.
template <typename T>
inline bool ChangeAt(uint8_t* block, size_t offset, T value) noexcept {
  if (LoadAt<T>(block, offset) == value) return false;
  StoreAt(block, offset, value);
  return true;
}

// Whether idx lies in [first, first + count), for signed and unsigned types.
template <typename I>
inline bool InRange(I idx, int64_t first, int64_t count) noexcept {
  const int64_t i = static_cast<int64_t>(idx);
  return i >= first && i < first + count;
}

// Family 3: copies size bytes of the block to the caller's buffer (nothing for
// a null buffer). The buffer may even lie inside the block.
inline void CopyOut(void* buffer, const uint8_t* source, size_t size) noexcept {
  if (buffer) std::memmove(buffer, source, size);
}

// The neutral answer of a record getter: a zero-filled buffer.
inline void ZeroOut(void* buffer, size_t size) noexcept {
  if (buffer) std::memset(buffer, 0, size);
}

// Family 4: compares size bytes and copies them when any differs; false for a
// null record.
bool ChangeBytes(uint8_t* destination, const void* record, size_t size) noexcept;

// Units of a text argument before its first 0, counting at most limit (a null
// pointer is the empty text).
size_t ArgumentLength(const char16_t* text, size_t limit) noexcept;

// Units of a text field before its first 0, or all of them.
size_t StoredLength(const uint8_t* field, size_t units) noexcept;

// Whether the field's stored text equals the argument (length and units).
bool TextEquals(const uint8_t* field, size_t units, const char16_t* text) noexcept;

// Copies at most units - 1 units of the argument (to its first 0) and one 0;
// units behind that terminator keep their values.
void CopyText(uint8_t* field, size_t units, const char16_t* text) noexcept;

// Family 6: change test and copy; true when the stored text differed.
bool ChangeText(uint8_t* field, size_t units, const char16_t* text) noexcept;

// Family 7: the folder normalised into a zero-filled 261-unit array, compared
// with all 261 units of the field and copied when any differs.
bool ChangeFolder(uint8_t* field, const char16_t* folder, const char* export_name) noexcept;

// The field as a text pointer (text fields of the block lie at even offsets
// of a page-aligned view, so the pointer is aligned).
inline const char16_t* TextAt(const uint8_t* block, size_t offset) noexcept {
  return reinterpret_cast<const char16_t*>(block + offset);
}

// The text pointer getters' answer when no block is mapped.
inline const char16_t* EmptyText() noexcept { return u""; }

// The copy form of the text getters: the stored text (at most capacity - 1
// units) and zeros up to min(capacity, units) units; the stored text's
// length. A null buffer or a capacity below 1 receives nothing.
int32_t CopyTextOut(const uint8_t* field, size_t units, char16_t* buffer, int32_t capacity) noexcept;

// What the copy form writes when no block is mapped: zeros, and length 0.
int32_t EmptyTextOut(size_t units, char16_t* buffer, int32_t capacity) noexcept;

// Records a C++ exception caught at an export (never throws).
void ReportException(const char* export_name) noexcept;

// Runs body, turning any C++ exception into the export's failure value.
template <typename R, typename F>
inline R Guarded(const char* export_name, R failure, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    ReportException(export_name);
    return failure;
  }
}

template <typename F>
inline void GuardedVoid(const char* export_name, F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    ReportException(export_name);
  }
}

}  // namespace qs::settings::accessors
