// The chosen texts of one tool: text files and entries of ZIP archives with
// their folder, size, dates, word count, encoding kind, wanted state, hits
// and jump positions, plus the folder list and free notes. Texts are added
// one by one or by walking folders (into archives on request), checked,
// de-duplicated, sorted, and stored in the binary chosen-texts form:
//
//   Header, 57 bytes: 0 Int32 the controller's tool signature; 4 Int32 0;
//     8 Int32 format version; 12 Int32 0; 16 short string (length byte, up
//     to 40 bytes, the rest 0): "TEXTORIUM_CHOSEN_TEXTS_(<signature>)".
//   Totals, 40 bytes (TFileInfoExtraStatsRec, ChosenTextsRecords.h).
//   Int32 count, then count records (ChosenTextsRecords.h); a folder index i
//     is stored as -i-1 and a stored negative v read back as -v-1.
//   Folders (totals' version 3 and later): Int32 count, then each name in
//     the string form (engine/StreamForms.h: Int32 unit count, UTF-16LE
//     units), so that every name reads back exactly. Versions 0-2: Int32 n,
//     then n units: the names joined by CR LF, each trimmed when read (8-bit
//     text of the system code page when the version is 0). The writer uses
//     the joined block (version 2), which every reader of the form knows,
//     and the counted one (version 3) only when a name would not read back
//     from the joined block (a line break, an edge blank, an empty last name).
//   Notes: Int32 n, then n UTF-16 units: the lines joined by CR LF.
//
// Look-ups by folder name and by (size, folder, short name) go through hashed
// indexes, so adding many texts costs no linear scans.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/BaseStream.h"
#include "texts/ChosenTextsRecords.h"

namespace qs {

enum TChosenFileSort_type : uint8_t {
  chosen_caminho = 0,
  chosen_nome_arquivo = 1,
  chosen_tamanho = 2,
  chosen_palavras = 3,
  chosen_tipo_de_arquivo = 4,
  chosen_randomico = 5,
  chosen_data_textual = 6,
  chosen_whether_unwanted = 7,
};

struct TChosenFileStage {
  TChosenFileSort_type level[3] = {chosen_caminho, chosen_nome_arquivo, chosen_tamanho};
};

struct TChosenDirRec {
  bool brand_new = false;
  int32_t index = -1;
};

class TChosenFileHolder {
 public:
  // Makes an empty jump list when the record has none.
  explicit TChosenFileHolder(const TChosenFile_BaseRec& d);
  TChosenFile_BaseRec data;
};

// The tool signature of the controller, which heads every chosen-texts file.
inline constexpr int32_t kControllerToolSignature = 0x37435351;  // "QSC7"
// The header's fixed size and text.
inline constexpr int kCheckSignatureSize = 57;
std::string ChosenTextsSignatureText(int32_t signature);

class TSharedChosenFilesClass {
 public:
  using TNotifyEvent = std::function<void(TSharedChosenFilesClass* sender)>;
  using TFolderEvent = std::function<void(const std::u16string& folder)>;
  using TZipReadEvent = std::function<void(const std::u16string& archive)>;
  using TPercentEvent = std::function<void(int32_t percent)>;

  TSharedChosenFilesClass(bool ARestrictTo3LetterExtensions, TNotifyEvent AOnError, uint8_t ATool);
  virtual ~TSharedChosenFilesClass();
  TSharedChosenFilesClass(const TSharedChosenFilesClass&) = delete;
  TSharedChosenFilesClass& operator=(const TSharedChosenFilesClass&) = delete;

  void ClearThem();

  // Adds one text. With `mask_matched` the user's mask chose it: the
  // short-extension restriction does not apply ("notes.markdown" matched by
  // "*.markdown" is read).
  bool AddedAFile(TChosenFile_BaseRec D, const std::u16string& aPath, bool mask_matched = false);
  bool AddIfNotInAlready(const TChosenFile_BaseRec& D, const std::u16string& aPath, bool mask_matched = false);
  int32_t AddedFolderContents(const std::u16string& aPath, const std::u16string& AMask, bool WithSubDirs,
                              bool WithinZips);
  bool ToolAddAFile(const std::u16string& LongFilename);
  void CopyFrom(const TSharedChosenFilesClass& Another);
  void Delete(int32_t index);

  void CheckDuplicates();
  void RemoveDuplicates();
  int32_t CheckFilesExist();
  void CheckForUnicode(bool thorough, bool& mixed_formats, bool& someUTF8);
  void ConvertUTF8sToUnicode();
  void DoASort(bool main_sort_ascending);
  // Sorts every text's jump list ascending (the reader walks it from its
  // first entry on), yielding per text.
  void SortTheJumps();
  void SetSortTo(const TChosenFileStage& Value) { CurrentSort = Value; }
  void StopCollecting();

  // The first text of that whole size (texts of 2 GiB and more included),
  // folder and short name; -1 when none.
  int32_t FileIndex(int64_t ASize, const std::u16string& aPath, const std::u16string& AShortname);
  int32_t FolderIndex(const std::u16string& aPath) const;
  TChosenDirRec GetFolderInfo(const std::u16string& adir);
  std::u16string FolderName(int32_t file_index) const;
  std::u16string FullFilename(int32_t index) const;
  TChosenFileDetailsFullRec GetFullFileDetails(int32_t index);
  // For a ZIP entry, the entry extracted into the temporary folder; "" otherwise.
  std::u16string TempFilewithZipOpened(int32_t index) const;
  // Byte boundaries dividing the total bytes into divs equal parts:
  // ByteDivisions(TotalBytes(), divs).
  std::vector<int64_t> ComputedByteDivisions(int32_t divs) const;
  std::u16string SuggestedFilename() const;

  bool ReadFromStream(TQSStream& s);
  bool SaveToStream(TQSStream& s);

  // Per-text fields.
  double FileJulianDate(int32_t i) const;
  TFileContentsSet FileContents(int32_t i) const;
  void SetFileHits(int32_t i, int32_t value);
  void SetFileContents(int32_t i, TFileContentsSet value);
  void SetFileWanted(int32_t i, TFileWantedType value);
  void SetFileWords(int32_t i, int32_t value);

  int32_t FileCount() const { return static_cast<int32_t>(fFiles.size()); }
  int32_t FolderCount() const { return static_cast<int32_t>(fFolders.size()); }
  int64_t TotalBytes() const { return fExtraStats.total_bytes; }
  void SetTotalBytes(int64_t v) { fExtraStats.total_bytes = v; }
  int32_t ZipsAdded() const { return fExtraStats.zips_added; }
  void SetZipsAdded(int32_t v) { fExtraStats.zips_added = v; }
  const TChosenFile_BaseRec& File(int32_t i) const { return fFiles[static_cast<size_t>(i)]->data; }
  const std::vector<std::u16string>& Folders() const { return fFolders; }
  std::vector<std::u16string>& Notes() { return fNotes; }
  uint8_t Tool() const { return fTool; }
  TChosenFileSort_type MainSort() const { return CurrentSort.level[0]; }
  TChosenFileSort_type Sort2() const { return CurrentSort.level[1]; }
  void SetMainSort(TChosenFileSort_type v) { CurrentSort.level[0] = v; }
  void SetSort2(TChosenFileSort_type v) { CurrentSort.level[1] = v; }
  bool ThoroughCheckOfFileType() const { return fthorough_check; }
  void SetThoroughCheckOfFileType(bool v) { fthorough_check = v; }

  TNotifyEvent OnError;
  TZipReadEvent OnZipRead;
  TFolderEvent OnFolder;
  TPercentEvent OnFilesPercent;

  int32_t version = 1;
  bool RestrictTo3LetterExtensions = false;
  bool SortsAscending[3] = {true, true, true};
  bool SortsWanted[3] = {true, true, false};
  TChosenFileStage CurrentSort;
  bool Has_Sorted = false;
  bool Sorting = false;
  bool starting_a_folder = false;
  bool finishing_a_folder = false;

 protected:
  // The 57-byte header last written or read.
  uint8_t fCheck[kCheckSignatureSize] = {};

 private:
  struct TextKey {
    int32_t canonical_folder;
    std::u16string_view short_name;
    bool operator==(const TextKey& o) const {
      return canonical_folder == o.canonical_folder && short_name == o.short_name;
    }
  };
  struct TextKeyHash {
    size_t operator()(const TextKey& k) const;
  };

  void HandleFolder(const std::u16string& dir, const std::u16string& mask, bool within_zips);
  void HandleZipArchive(const std::u16string& archive, const std::u16string& mask);
  void WalkSubfolders(const std::u16string& dir, const std::u16string& mask, bool within_zips);
  int32_t CanonicalFolder(int32_t folder_num) const;
  void IndexText(int32_t position);
  void InvalidateTextIndex() { text_index_valid_ = false; }
  void RebuildFolderIndex();
  void AppendFolder(const std::u16string& name);
  int CompareAtLevel(const TChosenFile_BaseRec& a, const TChosenFile_BaseRec& b, TChosenFileSort_type key) const;
  void SortAscendingBy(TChosenFileSort_type key);
  void EraseWhere(const std::vector<bool>& remove);
  // TotalBytes less the size of a text that leaves the list.
  void LowerTotalBytes(int64_t size);
  void Percent(int32_t* last, int64_t i, int64_t n);

  std::vector<std::unique_ptr<TChosenFileHolder>> fFiles;
  std::vector<std::u16string> fNotes;
  std::vector<std::u16string> fFolders;
  TFileInfoExtraStatsRec fExtraStats;
  bool fthorough_check = false;
  bool check_duplicates_needed = false;
  int32_t tempfolderPos = -1;
  uint8_t fTool = 17;

  std::unordered_map<std::u16string, int32_t> folder_index_;  // first position of each name
  std::unordered_map<TextKey, std::vector<int32_t>, TextKeyHash> text_index_;
  bool text_index_valid_ = false;
};

}  // namespace qs
