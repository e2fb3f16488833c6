// The stored result-file check; see StoredResultFileCheck.h.
#include "keywords/StoredResultFileCheck.h"

#include <string>

#include "engine/BaseStream.h"
#include "platform/log_writer.h"
#include "platform/zip_archive.h"
#include "results/ResultFileHeader.h"
#include "results/Signatures.h"

namespace qs {

namespace {

// Decides from the header whether a file holds results of a given tool, either directly or as
// entries of a zip archive. IsStoredResultFileForTool wraps a name in a record, and
// IsStoredResultRecForTool tries the plain file before the archive, with the findings left in that
// record. A small shared record for the suite's programs is kept here as well.
constexpr uint8_t kVedivarancesTool = 1;
constexpr uint8_t kKeywordsTool = 2;

// The main list type of a tool's result files.
TTextoriumList MainListTypeOfTool(uint8_t tool) {
  switch (tool) {
    case kVedivarancesTool: return lt_vedivarance;
    case kKeywordsTool: return lt_keywords;
    // Any tool number other than 1 and 2 is treated as the word-list tool.
    default: return lt_wordlist;
  }
}

// The 57-byte header of a stream's start; false when it is shorter.
bool HeaderOf(const std::string& bytes, TCheckSignature& check) {
  // Checked first, so the header is never read from fewer bytes than it needs.
  if (bytes.size() < static_cast<size_t>(kCheckSignatureBytes)) return false;
  TQSMemoryStream s(bytes.data(), static_cast<size_t>(kCheckSignatureBytes));
  return ReadCheckSignature(s, check);
}

}  // namespace

TBaseDataSetType& BaseDataSetType() {
  // Built on first use, so it is ready even when called during library load.
  static TBaseDataSetType rec;
  return rec;
}

void ResetBaseDataSetType() {
  BaseDataSetType() = TBaseDataSetType{};
  BaseDataSetType().list = kMultiToolBaseListType;
}

void QuitMultiToolBase(bool logging) {
  if (logging) rt::AddToLogFile(u"quit multi_tool_base, ", false);
  BaseDataSetType() = TBaseDataSetType{};
}

bool IsATextorium32BitFileForTool(TQSStored_File_rec& rec, uint8_t /*tool*/) {
  std::unique_ptr<TQSFileStream> f = TQSFileStream::Open(rec.file_name, TQSFileStream::Mode::kRead);
  if (!f) return false;
  TCheckSignature check;
  if (!ReadCheckSignature(*f, check) || !IsResultFileCheck(check)) return false;
  // A negative type means that the header names no list type; the record is then left unchanged.
  const int type = DiskFileType(check);
  if (type < 0) return false;
  rec.list_type = static_cast<TTextoriumList>(type);
  return true;
}

bool IsABatchZipFileForListType(TQSStored_File_rec& rec, TTextoriumList list_type) {
  rt::ZipArchive zip;
  if (!zip.Open(rec.file_name, rt::ZipArchive::Mode::kRead)) return false;
  int32_t count = 0;
  const int64_t n = zip.EntryCount();
  for (int64_t i = 0; i < n; ++i) {
    std::string start;
    TCheckSignature check;
    // Only the first bytes of an entry are extracted, enough for the header. Entries that are too
    // short or unreadable are skipped and do not fail the archive.
    if (!zip.ExtractStart(i, &start, static_cast<size_t>(kCheckSignatureBytes)) || !HeaderOf(start, check)) continue;
    if (CheckIsForList(check, list_type)) ++count;
  }
  // The count may be 0 although the function returns true, so the caller has to test it.
  rec.entry_count = count;
  return true;
}

bool IsStoredResultRecForTool(TQSStored_File_rec& rec, uint8_t tool) {
  // A result file of another tool fails this test but has already set rec.list_type.
  if (IsATextorium32BitFileForTool(rec, tool) && ToolTypeFromListType(rec.list_type) == tool) return true;
  return rt::IsZipArchive(rec.file_name) && IsABatchZipFileForListType(rec, MainListTypeOfTool(tool)) &&
         rec.entry_count > 0;
}

bool IsStoredResultFileForTool(const std::u16string& file_name, uint8_t tool) {
  TQSStored_File_rec rec;
  rec.file_name = file_name;
  return IsStoredResultRecForTool(rec, tool);
}

}  // namespace qs
