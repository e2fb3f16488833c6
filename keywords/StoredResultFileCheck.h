// Is a file on disk a result file that a given tool stores (or a batch ZIP
// archive of such files)? The keywords run asks when a reference-corpus word
// list cannot be read, to tell a damaged word-list file from a file that is
// no word list at all.
#pragma once

#include <cstdint>
#include <string>

#include "results/Textoriumholder.h"

namespace qs {

// The kind of the suite's programs that share this check: all zero, then
// the list type 25.
struct TBaseDataSetType {
  TTextoriumList list = 0;
  bool hasdata = false;
  std::u16string def_folder;
};
inline constexpr TTextoriumList kMultiToolBaseListType = 25;

TBaseDataSetType& BaseDataSetType();
// Zeroes BaseDataSetType and sets its list type to 25 (at library load).
void ResetBaseDataSetType();
// At unload: the closing log line (when logging) and the records released.
void QuitMultiToolBase(bool logging);

// Accepts a file that starts with a 57-byte result-file header carrying a
// tool's signature (any tool's: IsResultFileCheck) and naming a list type,
// and sets the record's list type from the header.
bool IsATextorium32BitFileForTool(TQSStored_File_rec& rec, uint8_t tool);
// Accepts a ZIP archive that opens, and sets the record's entry count to the
// entries whose header is a result file of that list type.
bool IsABatchZipFileForListType(TQSStored_File_rec& rec, TTextoriumList list_type);

bool IsStoredResultRecForTool(TQSStored_File_rec& rec, uint8_t tool);
bool IsStoredResultFileForTool(const std::u16string& file_name, uint8_t tool);

}  // namespace qs
