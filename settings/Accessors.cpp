// The settings accessors that behave as their family does, expanded from the
// table in Accessors.inc. Each row's field fixes the offset and, checked at
// compile time, the width that the export's C type must have.
#include <type_traits>

#include "setstore7.h"
#include "settings/AccessorsCore.h"

using namespace qs::settings::accessors;  // NOLINT: the expansions below use the helpers unqualified

namespace {

// Element type and extent of an array field.
#define QS_ELEMENT_SIZE(field) sizeof(std::declval<::TSettingsBlockRec&>().field[0])
// The member access inside decltype has no extra parentheses, so it yields the declared array
// type. A reference type would give an extent of 0, and the count checks built on this macro would
// then fail to compile.
#define QS_EXTENT(field) std::extent_v<decltype(std::declval<::TSettingsBlockRec&>().field)>
// The second dimension of the field: for a field declared [4][6] this is 6, where QS_EXTENT gives
// 4.
#define QS_EXTENT2(field) std::extent_v<decltype(std::declval<::TSettingsBlockRec&>().field), 1>

}  // namespace

extern "C" {

// The width check compares sizes only, so a signed and an unsigned type of the same size both
// pass. Without a block the getter answers T{}, which a caller can't tell from a stored zero.
#define GET_SCALAR(Get, field, T)                                   \
  T Get(void) {                                                     \
    static_assert(QS_SIZE(field) == sizeof(T), #Get ": width");     \
    const uint8_t* b = BlockFor(#Get);                              \
    return b ? LoadAt<T>(b, QS_OFF(field)) : T{};                   \
  }

// Returns 1 only when the stored value changed; 0 stands both for an equal value and for a missing
// block. The && keeps ChangeAt from being reached with a null block.
#define SET_SCALAR(Set, field, T)                                   \
  uint8_t Set(T value) {                                            \
    static_assert(QS_SIZE(field) == sizeof(T), #Set ": width");     \
    uint8_t* b = BlockFor(#Set);                                    \
    return b && ChangeAt<T>(b, QS_OFF(field), value);               \
  }

// Makes two complete function definitions, so a table row needs no semicolon after it.
#define SCALAR(Get, Set, field, T) GET_SCALAR(Get, field, T) SET_SCALAR(Set, field, T)

// Loads with the field's own type and converts afterwards, so bytes of the neighbouring field are
// never read and signed fields keep their sign: an int8_t field holding -1 gives -1 from an
// int32_t getter.
#define GET_WIDENED(Get, field, TRet)                               \
  TRet Get(void) {                                                  \
    using TField = std::remove_cvref_t<decltype(std::declval<::TSettingsBlockRec&>().field)>; \
    const uint8_t* b = BlockFor(#Get);                              \
    return b ? static_cast<TRet>(LoadAt<TField>(b, QS_OFF(field))) : TRet{}; \
  }

// The change test is made in the argument's type, before the value is narrowed. With a stored 5,
// the argument 5 returns 0 and writes nothing, while 6 is stored and returns 1.
#define SET_NARROWED(Set, field, TArg)                              \
  uint8_t Set(TArg value) {                                         \
    using TField = std::remove_cvref_t<decltype(std::declval<::TSettingsBlockRec&>().field)>; \
    uint8_t* b = BlockFor(#Set);                                    \
    if (!b) return 0;                                               \
    if (static_cast<TArg>(LoadAt<TField>(b, QS_OFF(field))) == value) return 0; \
    StoreAt<TField>(b, QS_OFF(field), static_cast<TField>(value));  \
    return 1;                                                       \
  }

// No length is passed, so the caller's buffer must hold QS_SIZE(field) bytes; both branches write
// that many. A null buffer is left alone by either helper.
#define GET_RECORD(Get, field)                                      \
  void Get(void* buffer) {                                          \
    const uint8_t* b = BlockFor(#Get);                              \
    if (b) CopyOut(buffer, b + QS_OFF(field), QS_SIZE(field));      \
    else ZeroOut(buffer, QS_SIZE(field));                           \
  }

// The whole field is compared byte by byte, so a difference in any byte counts as a change. The
// record must have QS_SIZE(field) readable bytes; a null record returns 0.
#define SET_RECORD(Set, field)                                      \
  uint8_t Set(const void* record) {                                 \
    uint8_t* b = BlockFor(#Set);                                    \
    return b && ChangeBytes(b + QS_OFF(field), record, QS_SIZE(field)); \
  }

#define RECORD(Get, Set, field) GET_RECORD(Get, field) SET_RECORD(Set, field)

// The result points into the mapped block and is no copy: a later setter call changes the text the
// caller sees, and the pointer is good only while the block stays mapped.
#define TEXT_PTR(Get, field)                                        \
  const char16_t* Get(void) {                                       \
    const uint8_t* b = BlockFor(#Get);                              \
    return b ? TextAt(b, QS_OFF(field)) : EmptyText();              \
  }

// The extent includes the terminator, so a field of 10 units keeps at most 9 units of the text and
// the rest is cut off.
#define TEXT_SET(Set, field)                                        \
  uint8_t Set(const char16_t* text) {                               \
    uint8_t* b = BlockFor(#Set);                                    \
    return b && ChangeText(b + QS_OFF(field), QS_EXTENT(field), text); \
  }

#define TEXT(Get, Set, field) TEXT_PTR(Get, field) TEXT_SET(Set, field)

// The return value is the full stored length, even where the buffer took less. A caller can ask
// for the length first with a null buffer, then allocate one unit more than that.
#define TEXT_COPY(Get, field)                                       \
  int32_t Get(char16_t* buffer, int32_t capacity) {                 \
    const uint8_t* b = BlockFor(#Get);                              \
    return b ? CopyTextOut(b + QS_OFF(field), QS_EXTENT(field), buffer, capacity) \
             : EmptyTextOut(QS_EXTENT(field), buffer, capacity);    \
  }

// The width check is needed because ChangeFolder is given no size: it compares and writes
// kPathUnits units of two bytes each, and a smaller field would be overrun.
#define FOLDER(Get, Set, field)                                     \
  TEXT_PTR(Get, field)                                              \
  uint8_t Set(const char16_t* folder) {                             \
    static_assert(QS_SIZE(field) == 2 * qs::settings::layout::kPathUnits); \
    uint8_t* b = BlockFor(#Set);                                    \
    return b && ChangeFolder(b + QS_OFF(field), folder, #Set);      \
  }

// Element i of an array field: offset of element 0 plus i elements.
#define QS_ELEMENT(b, field, i) ((b) + QS_OFF(field) + static_cast<size_t>(i) * QS_ELEMENT_SIZE(field))

// count may be less than the array's extent, which leaves the elements behind it out of reach. The
// range test must come before the address is formed, since a negative index cast to size_t becomes
// a huge offset.
#define GET_INDEXED(Get, field, TIndex, T, count)                   \
  T Get(TIndex index) {                                             \
    static_assert(QS_ELEMENT_SIZE(field) == sizeof(T) && (count) <= QS_EXTENT(field)); \
    const uint8_t* b = BlockFor(#Get);                              \
    if (!b || !InRange(index, 0, count)) return T{};                \
    return LoadAt<T>(QS_ELEMENT(b, field, index), 0);               \
  }

// An index outside 0 to count - 1 returns 0 and writes nothing, the same answer as for an
// unchanged value.
#define SET_INDEXED(Set, field, TIndex, T, count)                   \
  uint8_t Set(TIndex index, T value) {                              \
    static_assert(QS_ELEMENT_SIZE(field) == sizeof(T) && (count) <= QS_EXTENT(field)); \
    uint8_t* b = BlockFor(#Set);                                    \
    if (!b || !InRange(index, 0, count)) return 0;                  \
    return ChangeAt<T>(QS_ELEMENT(b, field, index), 0, value);      \
  }

// first is the number callers use for element 0. With first 1 and count 4, entries 1 to 4 read
// elements 0 to 3, while entries 0 and 5 give a zero-filled buffer.
#define GET_INDEXED_RECORD(Get, field, TIndex, first, count)        \
  void Get(TIndex entry, void* buffer) {                            \
    static_assert((count) <= QS_EXTENT(field));                     \
    const uint8_t* b = BlockFor(#Get);                              \
    if (!b || !InRange(entry, first, count)) return ZeroOut(buffer, QS_ELEMENT_SIZE(field)); \
    CopyOut(buffer, QS_ELEMENT(b, field, entry - (first)), QS_ELEMENT_SIZE(field)); \
  }

// Uses the same shift by first as the getter, so both must be expanded with the same first and
// count for an entry to reach the same element.
#define SET_INDEXED_RECORD(Set, field, TIndex, first, count)        \
  uint8_t Set(TIndex entry, const void* record) {                   \
    static_assert((count) <= QS_EXTENT(field));                     \
    uint8_t* b = BlockFor(#Set);                                    \
    if (!b || !InRange(entry, first, count)) return 0;              \
    return ChangeBytes(QS_ELEMENT(b, field, entry - (first)), record, QS_ELEMENT_SIZE(field)); \
  }

// The two failures have different answers: the empty text without a block, nullptr for a tool out
// of range. Callers must therefore be ready for a null pointer.
#define GET_INDEXED_TEXT(Get, field, count)                         \
  const char16_t* Get(uint8_t tool) {                               \
    static_assert((count) <= QS_EXTENT(field));                     \
    const uint8_t* b = BlockFor(#Get);                              \
    if (!b) return EmptyText();                                     \
    if (!InRange(tool, 0, count)) return nullptr;                   \
    return TextAt(QS_ELEMENT(b, field, tool), 0);                   \
  }

// As with FOLDER, each element must be exactly one path wide, because ChangeFolder writes that
// width unasked.
#define SET_INDEXED_FOLDER(Set, field, count)                       \
  uint8_t Set(uint8_t tool, const char16_t* folder) {               \
    static_assert((count) <= QS_EXTENT(field) && QS_ELEMENT_SIZE(field) == 2 * qs::settings::layout::kPathUnits); \
    uint8_t* b = BlockFor(#Set);                                    \
    if (!b || !InRange(tool, 0, count)) return 0;                   \
    return ChangeFolder(QS_ELEMENT(b, field, tool), folder, #Set);  \
  }

// [tool][kind]: both bounded by the array's two extents.
#define QS_ELEMENT2(b, field, i, j)                                                      \
  ((b) + QS_OFF(field) + static_cast<size_t>(i) * QS_ELEMENT_SIZE(field) +              \
   static_cast<size_t>(j) * sizeof(std::declval<::TSettingsBlockRec&>().field[0][0]))
// Each index needs its own test because the elements lie side by side: in a [4][3] field, kind 3
// of tool 0 would have the address of kind 0 of tool 1.
#define QS_IN2(field, i, j) (InRange(i, 0, QS_EXTENT(field)) && InRange(j, 0, QS_EXTENT2(field)))

// The bounds come from the field's own extents, so a table row gives no count here.
#define GET_INDEXED2(Get, field, T)                                 \
  T Get(uint8_t tool, uint8_t kind) {                               \
    const uint8_t* b = BlockFor(#Get);                              \
    if (!b || !QS_IN2(field, tool, kind)) return T{};               \
    return LoadAt<T>(QS_ELEMENT2(b, field, tool, kind), 0);         \
  }

#define SET_INDEXED2(Set, field, T)                                 \
  uint8_t Set(uint8_t tool, uint8_t kind, T value) {                \
    uint8_t* b = BlockFor(#Set);                                    \
    if (!b || !QS_IN2(field, tool, kind)) return 0;                 \
    return ChangeAt<T>(QS_ELEMENT2(b, field, tool, kind), 0, value); \
  }

// The third dimension, the units of one text in a [tool][kind][units] field; SET_INDEXED2_TEXT
// passes it as the limit for copying.
#define QS_UNITS2(field) std::extent_v<decltype(std::declval<::TSettingsBlockRec&>().field), 2>

// Keeps the answers of GET_INDEXED_TEXT: empty text without a block, nullptr when either index is
// out of range.
#define GET_INDEXED2_TEXT(Get, field)                               \
  const char16_t* Get(uint8_t tool, uint8_t kind) {                 \
    const uint8_t* b = BlockFor(#Get);                              \
    if (!b) return EmptyText();                                     \
    if (!QS_IN2(field, tool, kind)) return nullptr;                 \
    return TextAt(QS_ELEMENT2(b, field, tool, kind), 0);            \
  }

#define SET_INDEXED2_TEXT(Set, field)                               \
  uint8_t Set(uint8_t tool, uint8_t kind, const char16_t* text) {   \
    uint8_t* b = BlockFor(#Set);                                    \
    if (!b || !QS_IN2(field, tool, kind)) return 0;                 \
    return ChangeText(QS_ELEMENT2(b, field, tool, kind), QS_UNITS2(field), text); \
  }

#include "settings/Accessors.inc"


}  // extern "C"
