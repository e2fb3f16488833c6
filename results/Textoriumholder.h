// TTextoriumholder: the base of every computation's holder (word lists,
// vedivarances, keywords). One holder carries one computation from creation
// to release: its copy of the text settings, its registered result lists,
// its notes, the header and holder data of its result file, the per-text
// file-handling summary, the plot settings, the lists of texts that could
// not be read or computed, and the events through which it reports.
//
// The result-file operations (SaveToFile, ReadWholeFromFile and the fixed
// blocks) are in TextoriumholderFiles.cpp with the layout in
// ResultFileHeader.h; the notes in ResultNotes.cpp; batch saving and zipping
// in BatchSaving.cpp.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseHolder.h"
#include "results/BaseLemmaMatchCapableList.h"
#include "texts/ChosenTextsRecords.h"
#include "results/ResultFileHeader.h"
#include "results/Signatures.h"
#include "engine/SafeResultFileStream.h"
#include "settings/SettingsBlock.h"

namespace qs {

class TTextTagHandler;
class TTagsToTranslateList;
class TSharedChosenFilesClass;

// Three-state Boolean: 0 not known, 1 false, 2 true.
using TtriBool = uint8_t;
inline constexpr TtriBool tb_unknown = 0, tb_false = 1, tb_true = 2;

// What the text reader learned about one text (56 bytes). The reader sets
// the size and the six flags; the rest is the holder's.
#pragma pack(push, 1)
struct TFileHandledRec {
  int64_t FileSize;              // 0
  uint8_t IsHTML;                // 8
  uint8_t InZip;                 // 9
  uint8_t IsUnicode;             // 10: read as UTF-16
  uint8_t NotWanted;             // 11: fails the whole-text criteria
  uint8_t ConvertedFromUTF8;     // 12: converted to UTF-16 from UTF-8
  uint8_t HasUTF8Signature;      // 13
  uint8_t reserved14[42];
};
#pragma pack(pop)
static_assert(sizeof(TFileHandledRec) == 56);

// The stored result file the holder stands for.
struct TQSStored_File_rec {
  std::u16string file_name;
  int32_t entry_count = 0;
  TTextoriumList list_type = 0;
};

struct T2_BooleanRec {
  bool first = false;
  bool second = false;
};

struct TIntegerAndBooleanRec {
  int32_t value = 0;
  bool valid = false;
};

// The set of list types 0..47.
using TTextoriumList_set = std::bitset<kListTypeCount>;

using TOnMainListEntriesKnown = std::function<void(int32_t entries)>;
using TOnFileInformation = std::function<void(const TChosenFileDetailsFullRec& details)>;

// The script's progress-show procedure: count, total and a message of at
// most 100 UTF-16 characters; the context is the first argument.
using TShowProgressNOutOfandMessageFn = void (*)(void* context, int32_t n, int32_t out_of,
                                                 const char16_t* message);
struct TShowProgressNOutOfandMessageProc {
  TShowProgressNOutOfandMessageFn proc = nullptr;
  void* context = nullptr;
};

// The registered result lists of a holder (not owned).
class TQSBaseListList {
 public:
  // Gives the list the event and appends it; returns its index.
  int32_t Add(TQSBaseLemmaMatchCapableList* list, const TGetCentreOfMainFormEvent& event);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // nullptr outside 0..Count()-1.
  TQSBaseLemmaMatchCapableList* Items(int32_t i) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<TQSBaseLemmaMatchCapableList*> items_;
};

// Process-wide: grid displays do not draw while set ("Global_Busy_Dont_Show_Data").
bool& GlobalBusyDontShowData();
// Process-wide: the latest vedivarance hit preview and its count.
void SetLatestHitPreview(const std::u16string& text, int32_t count);
const std::u16string& LatestHitPreview();
int32_t LatestHitPreviewCount();

// Menu command of the tag settings.
inline constexpr int32_t kTagSettingsCommand = 233;
// Script progress code posted to the library's own window.
inline constexpr uint32_t kScriptProgressCode = 5640;
// Menu tags of the four tag treatments 0-3.
inline constexpr int32_t kTagTreatmentMenuTags[4] = {219, 220, 221, 223};

class TTextoriumholder : public TQSBaseHolder {
 public:
  TTextoriumholder(TGetCentreOfMainFormEvent AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                   TOnFileInformation AOnDudFile, const settings::TTextsett_rec32& ATextSettings,
                   bool AUsingStoplist, bool AUsingLemmaList, TTextTagHandler* ATextTagHandler,
                   TTagsToTranslateList* aTextTranslateTagHandler);
  // Sets the busy flag, frees the notes and the registry (not the lists,
  // which the derived holder frees first), logs "Closing Notes & lists".
  ~TTextoriumholder() override;

  // ---- virtual operations ----
  virtual int32_t GetRelativeEntropyBasis() const;
  void SetUnicode(bool Value) override;
  virtual void AddTextSettingsNotes();
  virtual void SetUnicodeFrom(const TTextoriumholder& other) {}
  virtual TTextoriumList_set GetModifiedLists() { return {}; }
  virtual void ResetListsModified(bool remember, int32_t a = -1);
  virtual void RefreshListHeadings();
  virtual void ClearBaseLists() { fQSBaseLists.Clear(); }
  virtual void CheckMenuItemsAfterLoadFromFile();
  virtual void ChangeAllToUnicode() {}
  virtual bool MergeWith(TTextoriumholder& Another, const std::u16string& AnothersFilename);
  virtual bool ReadWholeFromStream(TQSStream& s);
  virtual bool SaveToStream(TQSStream& s);
  virtual T2_BooleanRec ReadWholeFromFile(const std::u16string& fname, uint8_t as_tool);
  virtual bool SaveToFile(const std::u16string& fname, int32_t cheight, int32_t cwidth, int32_t pixels);
  virtual bool AddToZipFile(const std::u16string& archive, const std::u16string& fname) { return false; }
  virtual void UpdateSearchReplaceFilenames(const std::u16string& old_text, const std::u16string& new_text) {}
  virtual void UpdateSettingsFromTextbuf(int32_t aTag);
  virtual void UpdateSettingsFromTextbuf(int32_t aTag, TQSBaseDataClass* aList, TTextoriumList aListType);
  virtual void WriteSettingsToLog(bool AResult, const std::u16string& aProcedure) {}

  // ---- settings ----
  void SetTextSettings(const settings::TTextsett_rec32& rec);
  void SetTextSettings_Language(const settings::Tfixed_lang_details32& lang);
  void SetTextSettingsTagDisplay(uint8_t how) { ftextsettings.tag_visibility = how; }
  void SetQSBaseListsLCIDToTextSettingsLCID();
  const settings::TTextsett_rec32& TextSettings() const { return ftextsettings; }
  const settings::Tfixed_lang_details32& TextSettings_Language() const { return ftextsettings.lang; }
  uint8_t TextSettings_TagDisplay() const { return ftextsettings.tag_visibility; }
  uint8_t TextSettings_TagTreatment() const { return ftextsettings.tag_treatment; }
  void ReCheckTags();
  void UpdateQShell(int32_t aTag);

  // ---- lists ----
  TQSBaseListList& QSBaseLists() { return fQSBaseLists; }
  TTextoriumList_set ModifiedLists() { return GetModifiedLists(); }
  // Columns 2..min(20, count-1) take the shared default visibility of the list type.
  static void SetDefaultColumnsVisible(TGridHeaderList& headings, TTextoriumList list_type);
  TQSBaseLemmaMatchCapableList* QSBaseFilenames() const { return fQSBaseFilenames; }
  void SetQSBaseFilenames(TQSBaseLemmaMatchCapableList* list) { fQSBaseFilenames = list; }

  // ---- header and holder data ----
  const TCheckSignature& Check() const { return fCheck; }
  void SetCheck(const TCheckSignature& c) { fCheck = c; }
  int32_t CheckDPI() const { return fCheck.pixels; }
  int32_t CheckHeight() const { return fCheck.height; }
  int32_t CheckWidth() const { return fCheck.width; }
  int32_t TextoriumHolderMainListCount() const { return TextoriumExtraStuff.MainListCount(); }
  void SetTextoriumHolderMainListCount(int32_t n) { TextoriumExtraStuff.SetMainListCount(n); }
  int32_t TextoriumHolderVersionNumber() const { return TextoriumExtraStuff.TextoriumHolderVersion(); }
  int32_t GetTextoriumHolderVersionNumber() const { return TextoriumHolderVersionNumber(); }
  void SetRelativeEntropyBasis(int32_t v) { TextoriumExtraStuff.data.Saved_RelativeEntropyBasis = v; }
  int32_t RelativeEntropyBasis() const { return GetRelativeEntropyBasis(); }
  const std::u16string& ExtraStuffParentFilename() const { return TextoriumExtraStuff.parent_filename; }
  void SaveAParentFilenameInExtraStuff(const std::u16string& name) { TextoriumExtraStuff.parent_filename = name; }
  // The list type of the result file (MainFile byte 12).
  TTextoriumList ListType() const { return MainFile.list_type; }
  void SetListType(TTextoriumList t) { MainFile.list_type = t; }
  void ClearMainFile() { MainFile = TQSStored_File_rec{}; }

  // ---- result files (TextoriumholderFiles.cpp) ----
  // A new result file beside fname (renamed into place by Commit); nullptr
  // when it cannot be created.
  std::unique_ptr<TSafeResultFileStream> CreateResultFile(const std::u16string& fname);
  // Writes the header of a result file for the current tool and list type.
  bool StartSaveToFile(TQSStream& stream, const std::u16string& fname, int32_t cheight, int32_t cwidth,
                       int32_t pixels);
  // Reads the 57-byte header and checks it is the current tool's.
  bool StartReadFromStream(TQSStream& stream);
  bool SavedTextSettings(TQSStream& s);
  bool ReadTextSettings(TQSStream& s);
  bool SavedColours(TQSStream& s);
  bool ReadColours(TQSStream& s, int32_t version = 0);
  bool KWSettingsSaved(TQSStream& s, settings::QS_keywords_settings_type32& rec);
  bool KWSettingsRead(TQSStream& s, settings::QS_keywords_settings_type32& rec);

  // ---- list export (TextoriumholderExport.cpp) ----
  // Each walks the list's rows (0 the headings) and columns as chosen by
  // the export selection, yielding per cell, and writes the file through a
  // temporary file beside it, so a failed export keeps the old file. A file
  // that cannot be written gives False with a failure text and a log line.
  // UTF-16LE text with a byte-order mark, cells joined by TAB, lines ending
  // CR LF; False when no row was exported (no file is written then).
  virtual bool SaveListAsTXT(TQSBaseLemmaMatchCapableList* list, const std::u16string& fname);
  // UTF-8 XML with a byte-order mark (layout in TextoriumholderExport.cpp);
  // True once written, also without rows.
  virtual bool SaveListAsXML(TQSBaseLemmaMatchCapableList* list, const std::u16string& fname);
  // RTF 1.x of 7-bit bytes: the suite's caption, the list's name and the
  // opened file's name (12 points), then a paragraph per row, each cell
  // ended by a tab; True when a line was written.
  virtual bool SaveListAsRTF(TQSBaseLemmaMatchCapableList* list, const std::u16string& fname);

  // A workbook of the list: its title (merged over A1:G3), column totals
  // from row 4, the headings and entries from row ExcelHeaderRows + 2, plot
  // and timeline data on a second sheet. False, with a failure text, when
  // the file cannot be written.
  virtual bool SaveListAsExcel(TQSBaseLemmaMatchCapableList* list, const std::u16string& fname);
  virtual void DoStartAnExcelFile(TExcel_job_task job, TQSBaseLemmaMatchCapableList* list);
  // Saves (when fname is not empty) and closes the open workbook; false when
  // the save failed.
  virtual bool DoCloseAnExcelfile(const std::u16string& fname, bool signal);
  void StartAndDefineHeaderExcelFile(TQSBaseLemmaMatchCapableList* list);
  // The open workbook (nullptr when none).
  rt::Workbook* ExcelBook() const { return excel_book_.get(); }

  // ---- file handling ----
  void UpdateAllFileHandledInfo(const TFileHandledRec& thisfile, bool first_file);
  void StartProcessUsingTextTagHandler();
  void DudTextFile(const TChosenFileDetailsFullRec& D);
  void CheckAllFnamesForZippedEntries(const std::vector<std::u16string>& names);
  void CheckAllFnamesForZippedEntries(const TSharedChosenFilesClass& files);
  static bool ToolParsesSourceText();
  std::u16string SelectingOrCuttingTextFiles() const;
  TIntegerAndBooleanRec TryToGetClientHeightOrWidth(int32_t aScreenMax, bool is_height) const;
  // Upper-cases the zero-terminated word in place with the text settings'
  // locale; returns its length in characters.
  int32_t Capitalised(void* p, bool in_UNicode) const;
  void TryToSetAMenuItemChecked(int32_t n, bool Value);
  // A cell of the texts grid of a statistics list: row 0 the heading of
  // TheCol, column 0 the row number, otherwise entry TheRow - 1 with its
  // full file name, its textual date and whether the file is there (main
  // column marked). A zero record while the busy flag is set, when aList is
  // not a statistics list or the row is none of its entries.
  TGrid_data_rec AStatsFilenameDataRec(TQSBaseLemmaMatchCapableList* aList, int32_t TheCol, int32_t TheRow);
  TtriBool GetAtLeastOneTextFileInPlace() const { return fAtLeastOneTextFileInPlace; }
  void SetAtLeastOneTextFileInPlace(TtriBool v) { fAtLeastOneTextFileInPlace = v; }
  int32_t TotalFilesToProcess() const { return fTotalFilesToProcess; }
  void SetTotalFilesToProcess(int32_t n) { fTotalFilesToProcess = n; }
  int32_t ZipsAdded() const { return fzips_added; }

  // ---- script progress ----
  bool SetProgressShowProc(TShowProgressNOutOfandMessageProc proc);
  const TShowProgressNOutOfandMessageProc& ProgressShowProc() const { return ShowProgressNOutOfandMessageProc; }
  void HandleScriptProgress(int32_t n, int32_t out_of);

  // ---- notes (ResultNotes.cpp) ----
  std::vector<std::u16string>& MainNotes() { return fNotes; }
  const std::vector<std::u16string>& MainNotes() const { return fNotes; }
  void StartStandardNotes(int32_t aBatchNumber, TTextoriumList aListType, const std::u16string& aProcedure,
                          const std::u16string& aMessage);
  void AddOneDuringMainComputationNote(const std::u16string& aMessage);
  void AddOneLaterNote(const std::u16string& aMessage, const std::u16string& AProcedureName);
  void AddATimingNote(TTextoriumList list_type);
  void AddNoteDetails(std::vector<std::u16string> Details, int32_t tabs);
  std::u16string FileInfoFilename() const;
  // Each name with whether it was found; writes the file-information text.
  bool CopyFilenamesInfoToNotepad(const std::vector<std::pair<std::u16string, bool>>& TextFiles);

  // ---- batch (BatchSaving.cpp) ----
  bool BatchSaveToTempDir(const std::u16string& source, int32_t n, int32_t out_of, double aFileDate);
  bool BatchZipFromTempDir(const std::u16string& TheseDataFileExts, const std::u16string& SuggestedShortZipname,
                           int32_t NumberofFiles);
  void WarnTooManyFilesInZipfile(int32_t n);

  // ---- events ----
  TGetCentreOfMainFormEvent OnGetCentreOfMainForm() const { return fOnGetCentreOfMainForm; }
  void SetOnGetCentreOfMainForm(TGetCentreOfMainFormEvent e) { fOnGetCentreOfMainForm = std::move(e); }
  TOnFileInformation OnDudFile() const { return fOnDudFile; }
  void SetOnDudFile(TOnFileInformation e) { fOnDudFile = std::move(e); }
  TOnMainListEntriesKnown OnMainListEntriesKnown() const { return fOnMainListEntriesKnown; }
  void SetOnMainListEntriesKnown(TOnMainListEntriesKnown e) { fOnMainListEntriesKnown = std::move(e); }

  // ---- fields ----
  TCheckSignature fCheck{};
  TColoursBlock fColours{};
  TtriBool fAtLeastOneTextFileInPlace = tb_unknown;
  TQSBaseLemmaMatchCapableList* fQSBaseFilenames = nullptr;
  TFileHandledRec AllFileHandledInfo{};
  int32_t fzips_added = 0;
  int32_t fTotalFilesToProcess = 0;
  settings::TTextsett_rec32 ftextsettings{};
  std::vector<std::u16string> fNotes;
  TTextoriumHolderExtraStuffHolder TextoriumExtraStuff;
  TOnFileInformation fOnDudFile;
  TQSBaseListList fQSBaseLists;
  TOnMainListEntriesKnown fOnMainListEntriesKnown;
  TGetCentreOfMainFormEvent fOnGetCentreOfMainForm;
  TTagsToTranslateList* TextTranslateTagHandler = nullptr;
  TShowProgressNOutOfandMessageProc ShowProgressNOutOfandMessageProc;
  std::u16string OpenedFilename;
  std::u16string SuggestedFilename;
  settings::TGeneralPlotSettings plot_settings{};
  TTextTagHandler* TextTagHandler = nullptr;
  // Texts that could not be read or computed (no duplicates, in order).
  std::vector<std::u16string> dud_source_Files;
  std::vector<std::u16string> dud_compute_files;
  bool ReplaceTagsWithDescriptions = false;
  bool HasAllDataFields = true;
  std::u16string OneBatchFname;
  TQSStored_File_rec MainFile;
  std::u16string error_filename;
  std::u16string SourceTextFilename;
  std::u16string ResultsToExcelFilename;
  std::u16string last_batch_zip_Fullname;
  bool mixed_text_formats = false;
  bool NewTabsheetMade = false;
  bool Using_Stoplist = false;
  bool Using_Lemmalist = false;

 private:
  std::unique_ptr<rt::Workbook> excel_book_;
};

// Adds a name to a dud list unless it is there already.
void AddDudFile(std::vector<std::u16string>& list, const std::u16string& name);

}  // namespace qs
