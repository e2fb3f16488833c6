// The project's stored forms of texts, text lists and the list engine's
// prefix. Every file of the system that stores a string, a string list or a
// list (result files, swap files, chosen-texts files) uses these forms and no
// other. All integers are little-endian; UTF-16 is stored little-endian.
//
// String ("WriteAString" / "ReadAString")
//   Int32 n        number of UTF-16 code units, 0 <= n
//   n x UInt16     the code units, no terminator
//
// Word of unknown length ("WriteUnknownLengthPointer" / "ReadUnknownLengthPointer"),
// a zero-terminated word in a holder's encoding (8-bit or UTF-16):
//   Int32 n        number of code units without the terminator; -1 for a nil word
//   n x unit       1 byte per unit for 8-bit words, 2 bytes (UInt16) for UTF-16
//
// Short 8-bit string (read only: lists written before version 11)
//   UInt8 n, then n bytes of the code page
//
// String list ("TMyStreamableStringlist")
//   Int32 count    0 <= count
//   count x String (the string form above)
//
// Grid headings ("WriteGridHeadings" / "ReadGridHeadings")
//   UInt8 fixed    1 when the owner fixed the headings, else 0
//   Int32 count    0 <= count
//   count x { Int32 true column; Int32 heading id; String text;
//             UInt8 visible, kind, data kind, decimals; Int32 width;
//             UInt8 carries totals, is set column, output case, colours valid;
//             UInt32 font colour; UInt32 background colour }   (at least 36 bytes)
//
// List engine prefix (the engine's own data, first in every list stream), 32 bytes:
//   0  4  magic "QSLE" (51 53 4C 45)
//   4  2  UInt16 prefix layout version, 1
//   6  1  list type (TTextoriumList)
//   7  1  grid kind (grid_alternatives)
//   8  4  Int32 list signature
//   12 4  Int32 stored entry count: rows of the list when it was written
//   16 4  Int32 count the reader subtracts: rows not written (not for saving);
//         stored count - subtracted count entry records follow the header block
//   20 4  Int32 node search-word count
//   24 4  UInt32 stored-list flags (see TStoredListFlags)
//   28 4  reserved, written 0
//
// Readers refuse a negative length or count, a length or count that the bytes
// remaining cannot hold, a wrong magic and a prefix layout version above 1;
// they leave their output untouched when they refuse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BaseGridHeadings.h"
#include "engine/BaseStream.h"

namespace qs {

// ---- strings --------------------------------------------------------------

bool WriteAString(TQSStream& s, std::u16string_view text);
bool ReadAString(TQSStream& s, std::u16string& out);

// 8-bit short string of old lists: length byte and bytes (raw, no conversion).
bool ReadShortAnsiString(TQSStream& s, std::string& out);

// Words of unknown length. The 8-bit form carries bytes of the holder's code
// page; is_nil tells a nil word (n = -1) from an empty one.
bool WriteUnknownLengthWordA(TQSStream& s, const char* word_or_null);
bool WriteUnknownLengthWordW(TQSStream& s, const char16_t* word_or_null);
bool ReadUnknownLengthWordA(TQSStream& s, std::string& out, bool* is_nil = nullptr);
bool ReadUnknownLengthWordW(TQSStream& s, std::u16string& out, bool* is_nil = nullptr);

// ---- string lists ---------------------------------------------------------

bool WriteStringList(TQSStream& s, const std::vector<std::u16string>& items);
bool ReadStringList(TQSStream& s, std::vector<std::u16string>& out);

// ---- grid headings --------------------------------------------------------

bool WriteGridHeadings(TQSStream& s, const TGridHeaderList& headings);
bool ReadGridHeadings(TQSStream& s, TGridHeaderList& out);

// ---- list engine prefix ---------------------------------------------------

inline constexpr uint8_t kEnginePrefixMagic[4] = {0x51, 0x53, 0x4C, 0x45};  // "QSLE"
inline constexpr uint16_t kEnginePrefixLayoutVersion = 1;
inline constexpr int kEnginePrefixSize = 32;
// Offset of the stored entry count inside the prefix (ResaveEntries seeks there).
inline constexpr int kEnginePrefixCountOffset = 12;

// Bits of the stored-list flags.
enum TStoredListFlags : uint32_t {
  slf_has_dispersion_data = 1u << 0,
  slf_some_data_fields_missing = 1u << 1,
  slf_based_on_clusters = 1u << 2,
  slf_has_words = 1u << 3,
  slf_has_affixes = 1u << 4,
  slf_texts_checked = 1u << 5,
  slf_lemmas_checked = 1u << 6,
};

struct TEnginePrefix {
  uint8_t list_type = 0;
  uint8_t grid_kind = 0;
  int32_t signature = 0;
  int32_t stored_entry_count = 0;
  int32_t subtracted_count = 0;
  int32_t node_sw_count = 0;
  uint32_t flags = 0;
};

// Writes the 32 bytes; *count_position (when given) receives the stream
// position of the stored entry count.
bool WriteEnginePrefix(TQSStream& s, const TEnginePrefix& p, int64_t* count_position = nullptr);
// Reads and checks the 32 bytes: magic, layout version, 0 <= subtracted <=
// stored count. On refusal `out` is unchanged and the position is undefined.
bool ReadEnginePrefix(TQSStream& s, TEnginePrefix& out);
// Rewrites the two counts at count_position and returns to the position the
// stream had.
bool RewriteEnginePrefixCounts(TQSStream& s, int64_t count_position, int32_t stored_count,
                               int32_t subtracted_count);

}  // namespace qs
