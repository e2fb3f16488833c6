// The process-wide batch record: the settings, counters, names and events of
// a batch run (one result per text, packed into ZIP archives), its default
// handlers that do nothing, and the archive name made from a pattern.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qs {

// 0 is no batch.
using TBatchMode = uint8_t;

// Events ("of object" handlers become callables bound to their object).
using TNotifyFilenameAndMaxN =
    std::function<void(const std::u16string& aBatchFName, const std::u16string& aProcess, int32_t MaxToDo)>;
using TZippingNotifySection =
    std::function<void(int32_t upto, int32_t end_of_section, bool multiple_zips, bool is_last_of_all)>;
using TNotifyBatchProgress = std::function<void(int32_t n)>;
// The archive writer's events: a file being stored, and progress per file.
using TZipAddingEvent = std::function<void(const std::u16string& FName)>;
using TZipProgressEvent = std::function<void(const std::u16string& FName, int64_t UncompressedSize,
                                             int64_t CompressedSize, int64_t CurrentZipSize)>;

// Handlers that do nothing, installed at load.
class TDummy {
 public:
  void NoteBatchStart(const std::u16string& aBatchFName, const std::u16string& aProcess, int32_t MaxToDo) {}
  void NoteBatchStep(int32_t n) {}
  void NoteZipFileProgress(const std::u16string& FName, int64_t UncompressedSize, int64_t CompressedSize,
                           int64_t CurrentZipSize) {}
  void NoteZipSection(int32_t upto, int32_t end_of_section, bool multiple_zips, bool is_last_of_all) {}
};

struct TBatchProceduresRec {
  TBatchMode mode = 0;
  int32_t ExtraFoldersUsed = 0;
  int32_t Files_to_Process = 0;
  int32_t files_saved = 0;
  TZipAddingEvent OnAddingToZip;
  TZipProgressEvent OnZipProgress;
  TNotifyFilenameAndMaxN OnBatchFileNameAndMaxN;
  TZippingNotifySection OnZippingASection;
  TNotifyBatchProgress OnProgressing;
  std::vector<std::u16string> BatchTempFileNames;
  std::u16string BatchRootFolder;
  std::u16string BatchRootCopyTo;
  std::u16string ZipShortFilename;
  std::u16string ZipShortFilenameBase;
  bool ZipToStream = false;
  bool Computations_In_Place_Not_temp_dir = false;
  bool UseExtraFolders = false;
  bool Delete_Results_After_Zipping = false;
  bool Zip_Too = false;
  bool Preserve_FileDates = false;
};

// The one record of the process.
TBatchProceduresRec& BatchProcedures();

// The pattern used when SetBatchZipName gets an empty one.
inline constexpr const char16_t* kQSBatchXZipname = u"batch_%s.zip";

// ZipShortFilename := Pattern (or kQSBatchXZipname when empty), with every
// "%s" replaced by TextName without its dots, given ".zip" when it has no
// extension; ZipShortFilenameBase := ZipShortFilename.
void SetBatchZipName(const std::u16string& Pattern, const std::u16string& TextName);

// Library load: the record is reset and the do-nothing handlers installed
// (OnZipProgress and OnAddingToZip stay unset). Unload: the record is
// cleared and the handlers' object freed.
void InstallBatchDefaults();
void ReleaseBatchProcedures();

}  // namespace qs
