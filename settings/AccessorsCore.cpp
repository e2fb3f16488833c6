// Building blocks of the settings accessors (see AccessorsCore.h).
#include "settings/AccessorsCore.h"

#include <algorithm>
#include <string>

#include "settings/SetstoreLog.h"
#include "settings/SetstoreShared.h"
#include "settings/SupportRoutines.h"

namespace qs::settings::accessors {
namespace {

// Reads through memcpy because field is a plain byte pointer and carries no promise of alignment
// for char16_t.
char16_t UnitAt(const uint8_t* field, size_t i) noexcept {
  char16_t unit;
  std::memcpy(&unit, field + 2 * i, sizeof(unit));
  return unit;
}

}  // namespace

uint8_t* BlockFor(const char* export_name) noexcept {
  uint8_t* block = BlockBytes();
  if (!block) {
    // The function is noexcept, so an exception leaving ReportNoBlock would end the process.
    try {
      ReportNoBlock(export_name);
    } catch (...) {
      // Out of memory while reporting: the neutral answer still follows.
    }
  }
  return block;
}

// Uses memmove because record may be a pointer into the block itself, overlapping the destination.
bool ChangeBytes(uint8_t* destination, const void* record, size_t size) noexcept {
  if (!record) return false;
  if (std::memcmp(destination, record, size) == 0) return false;
  std::memmove(destination, record, size);
  return true;
}

size_t ArgumentLength(const char16_t* text, size_t limit) noexcept {
  if (!text) return 0;
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

size_t StoredLength(const uint8_t* field, size_t units) noexcept {
  size_t n = 0;
  while (n < units && UnitAt(field, n) != 0) ++n;
  return n;
}

bool TextEquals(const uint8_t* field, size_t units, const char16_t* text) noexcept {
  // stored is at most units, so counting the argument up to units + 1 is enough to decide the
  // comparison without reading a long argument to its end.
  const size_t stored = StoredLength(field, units);
  // Counting one unit past the field tells a longer argument apart.
  if (ArgumentLength(text, units + 1) != stored) return false;
  // The test for 0 comes first because text may be null here: a null argument equals an empty
  // field, and memcmp must not be given the null pointer.
  return stored == 0 || std::memcmp(field, text, stored * 2) == 0;
}

void CopyText(uint8_t* field, size_t units, const char16_t* text) noexcept {
  // units must be at least 1, or units - 1 wraps round. With 261 units at most 260 are copied,
  // which leaves room for the terminator.
  const size_t n = ArgumentLength(text, units - 1);
  if (n) std::memmove(field, text, n * 2);
  const char16_t zero = 0;
  std::memcpy(field + 2 * n, &zero, sizeof(zero));
}

bool ChangeText(uint8_t* field, size_t units, const char16_t* text) noexcept {
  if (TextEquals(field, units, text)) return false;
  CopyText(field, units, text);
  return true;
}

// The name is built and normalised in a local array first, so the field stays as it was if that
// throws. The folder argument must end in a 0, as it is read without a limit.
bool ChangeFolder(uint8_t* field, const char16_t* folder, const char* export_name) noexcept {
  return Guarded(export_name, false, [&] {
    uint8_t normalised[kPathUnits * 2];
    const std::u16string name(folder ? folder : u"");
    StoreFolderName(name, normalised);
    return ChangeBytes(field, normalised, sizeof(normalised));
  });
}

int32_t CopyTextOut(const uint8_t* field, size_t units, char16_t* buffer, int32_t capacity) noexcept {
  const size_t stored = StoredLength(field, units);
  if (!buffer || capacity < 1) return static_cast<int32_t>(stored);
  // With 261 units, 20 stored and a capacity of 10, copied is 9 and room is 10, so one zero is
  // written and 20 returned.
  const size_t room = std::min(units, static_cast<size_t>(capacity));
  const size_t copied = std::min(stored, static_cast<size_t>(capacity) - 1);
  std::memmove(buffer, field, copied * 2);
  // copied + 1 matters when the field is full and has no 0 of its own: with a larger capacity, the
  // terminator then goes one unit past room.
  std::fill(buffer + copied, buffer + std::max(room, copied + 1), char16_t{0});
  return static_cast<int32_t>(stored);
}

int32_t EmptyTextOut(size_t units, char16_t* buffer, int32_t capacity) noexcept {
  if (buffer && capacity >= 1) std::fill(buffer, buffer + std::min(units, static_cast<size_t>(capacity)), char16_t{0});
  return 0;
}

void ReportException(const char* export_name) noexcept {
  try {
    std::u16string text;
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // unit.
    for (const char* p = export_name; p && *p; ++p) text += static_cast<char16_t>(static_cast<unsigned char>(*p));
    text += u": unexpected failure";
    SetSetstoreFailure(text);
  } catch (...) {
    // Nothing more can be done without memory.
  }
}

}  // namespace qs::settings::accessors
