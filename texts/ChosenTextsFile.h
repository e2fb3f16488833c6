// TQSFileDetails: the chosen texts of one tool as the API keeps them, with
// the plain-list format (one full file name a line, optionally a date after
// a tab), the per-tool temporary file "<tool name>.chosen_texts" in the
// private temporary folder through which the controller learns which texts
// a computation used, and the display texts of the list's columns.
#pragma once

#include <cstdint>
#include <string>

#include "texts/ChosenTextsList.h"

namespace qs {

enum TVLFileReadMode : uint8_t { tvl_failed = 0, tvl_QS_Format = 1, tvl_txt = 2 };

// Texts of the notes and headings this unit writes.
inline constexpr const char16_t* kQSNManyTextFilesLoadedFrom = u"%s text files loaded from %s";

class TQSFileDetails : public TSharedChosenFilesClass {
 public:
  TQSFileDetails(bool ARestrictTo3LetterExtensions, uint8_t ATool, TNotifyEvent AOnError = nullptr);

  TVLFileReadMode ReadChosenFromFile(const std::u16string& AFilename);
  TVLFileReadMode ReadChosenFromPlainTextFile(const std::u16string& AFilename);
  bool LoadedChosenFromTempFile();
  // "" when there is no temporary folder.
  std::u16string TempFilename() const;
  // Writes the binary form through a new file and a rename.
  bool SaveAllChosenToFile(const std::u16string& AFilename);
  bool SavedToTempFile();
  bool WriteAllChosenToFileAsPlainText(const std::u16string& AFilename);
  // Printing needs a printer; there is none on this platform, so nothing is printed.
  void Print(const std::u16string& font_name, int32_t font_size, uint8_t ATool);

  static std::u16string KindAsString(TFileContentsSet aKind);
  static std::u16string SizeAsString(int64_t ASize);
  static std::u16string WordsAsString(int32_t aWords);
  static std::u16string WantedAsString(uint8_t aWanted);
  static std::u16string FormatJulianDateAsString(double aDate, int Plotbasis);
};

// The closing log text of the chosen-texts unit (written at library unload
// when logging is on).
void LogChosenTextsClosing();

}  // namespace qs
