// The record of one chosen text and its stored form. The first 64 bytes of
// TChosenFile_BaseRec are stored as they were laid out by the suite's other
// programs (all little-endian):
//
//   0  Int32   folder index (stored as -i-1; see ChosenTextsList.h)
//   4  Int32   ZIP entry number, from 1; 0 or less for a plain file
//   8  Double  last-write date-time (days since 1899-12-30)
//   16 Int64   size in bytes
//   24 Int32   word count, -1 when not counted
//   28 4 bytes 0
//   32 UInt8   wanted state (TFileWantedType)
//   33 UInt8   contents set (TFileContentsSet bits)
//   34 2 bytes 0
//   36 Int32   record version, at least 2 when written
//   40 Double  Julian date of the text
//   48 Int32   hits of the last vedivarance
//   52 8 bytes 0
//   60 4 bytes 0 (the jump list's slot; it never carries meaning in a file)
//
// then the short name as a string (StreamForms.h) and the jump list:
//   Int32 n (0 <= n), then n x Int32 byte positions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseStream.h"

namespace qs {

// Byte positions to jump to in a text (owned by its entry, shared with the
// copies that GetFullFileDetails hands out).
using T1LongintList = std::vector<int32_t>;

enum TFileWantedType : uint8_t { fw_unknown = 0, fw_found = 1, fw_not_found = 2 };

// Bits of the contents set.
using TFileContentsSet = uint8_t;
inline constexpr TFileContentsSet fc_ANSI = 1u << 0;
inline constexpr TFileContentsSet fc_UTF8 = 1u << 1;
inline constexpr TFileContentsSet fc_UTF16 = 1u << 2;
inline constexpr TFileContentsSet fc_Other3 = 1u << 3;
inline constexpr TFileContentsSet fc_Other4 = 1u << 4;
inline constexpr TFileContentsSet fc_InArchive = 1u << 5;
inline constexpr TFileContentsSet fc_UTF16Reversed = 1u << 6;

struct TChosenFile_BaseRec {
  int32_t folder_num = 0;
  int32_t zip_entry = 0;
  double file_date = 0;
  int64_t size = 0;
  int32_t words = 0;
  uint8_t wanted = fw_unknown;
  TFileContentsSet contents = 0;
  int32_t version = 0;
  double julian_date = 0;
  int32_t hits = 0;
  std::shared_ptr<T1LongintList> jumps;
  std::u16string short_name;
};

struct TChosenFileDetailsFullRec : TChosenFile_BaseRec {
  std::u16string folder;
};

// Totals of a chosen-texts list (40 bytes stored):
//   0 Int64 total bytes; 8 Int32 ZIP entries added; 12 Int32 version of the
//   stored lists (2 when written with joined folders, 3 with counted ones;
//   0 the oldest layout); 16-39 zero.
struct TFileInfoExtraStatsRec {
  int64_t total_bytes = 0;
  int32_t zips_added = 0;
  int32_t version = 0;
};

inline constexpr int kChosenFileRecStoredSize = 64;
inline constexpr int kExtraStatsStoredSize = 40;
inline constexpr int32_t kChosenRecordVersion = 2;
// Versions of the stored lists written in the totals (ChosenTextsList.h):
// 3 the counted folder block, 2 the joined one.
inline constexpr int32_t kChosenListsVersion = 3;
inline constexpr int32_t kChosenJoinedListsVersion = 2;

// The 64 bytes with `stored_folder` in the folder slot and the version raised
// to at least 2; then the short name and the jump list.
bool WriteChosenFileRec(TQSStream& s, const TChosenFile_BaseRec& r, int32_t stored_folder);
// Reads what WriteChosenFileRec wrote; the folder slot is returned as stored.
// Checks every length against the bytes remaining.
bool ReadChosenFileRec(TQSStream& s, TChosenFile_BaseRec& r);

bool WriteExtraStats(TQSStream& s, const TFileInfoExtraStatsRec& e);
bool ReadExtraStats(TQSStream& s, TFileInfoExtraStatsRec& e);

bool WriteJumpList(TQSStream& s, const T1LongintList* list);
bool ReadJumpList(TQSStream& s, T1LongintList& out);

// Jump positions of a text: the first entry (at least 1), or 0 when the list
// is missing or empty; Next removes the first entry and gives the new first.
int32_t FirstJumpPosition(const TChosenFile_BaseRec& details);
int32_t NextJumpPosition(TChosenFile_BaseRec& details);

}  // namespace qs
