// THitlinerFilenamelist: the texts of a vedivarance that gave lines, one
// THitlinerFilenameEntry each (list type 17, grid kind 9). A line names its
// text by a 1-based number fixed when the text was searched; each entry keeps
// that number (0-based, zero_based_filename_num) and OriginalFilenumbers maps
// such a number to the entry's current row, so mapped access still finds a
// line's text after the list was sorted.
//
// Mapping: operations take a number n and a mapping flag. Unmapped, n is the
// row; mapped, n is an original number and the row is
// IndexOfOriginalFilenumber(n). Getters give an empty value and setters do
// nothing for a number that is not a valid row.
//
// THitlinerFilenameEntryAdditionalRec is kept as it is stored (112 bytes,
// little-endian, offsets pinned below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "results/Signatures.h"
#include "texts/ChosenTextsRecords.h"

namespace qs {

// File status of a text: 0 not checked, 1 present, 2 missing.
using TQSFilestatus = uint8_t;
inline constexpr TQSFilestatus fs_not_checked = 0, fs_present = 1, fs_missing = 2;

inline constexpr uint8_t kHitlinerFilenamesGridKind = 9;

struct THitlinerFilenameEntryRecOld {
  TQSFilestatus filestatus = fs_not_checked;
  int32_t words_in_source_file = -1;  // -1: not known
  std::u16string full_filename;       // folder and name
};

struct THitlinerFilenameEntryAdditionalRec {
  int32_t version;                // 0: from the chosen-file record
  uint8_t spare_IsUTF16;          // 4
  uint8_t StillInVedivarance;     // 5: the text still has lines
  uint8_t spare2;                 // 6
  uint8_t spare3;                 // 7
  uint8_t KindOfFile[8];          // 8: contents set in byte 0
  double TextualDateAndTime;      // 16: Julian date of the text
  int32_t hits_this_file;         // 24
  uint8_t padding28[4];           // 28
  int64_t file_size;              // 32
  int32_t zero_based_filename_num;// 40: the text's original number
  uint8_t spare[68];              // 44
};
static_assert(sizeof(THitlinerFilenameEntryAdditionalRec) == 112);
static_assert(offsetof(THitlinerFilenameEntryAdditionalRec, spare_IsUTF16) == 4);
static_assert(offsetof(THitlinerFilenameEntryAdditionalRec, StillInVedivarance) == 5);
static_assert(offsetof(THitlinerFilenameEntryAdditionalRec, KindOfFile) == 8);
static_assert(offsetof(THitlinerFilenameEntryAdditionalRec, TextualDateAndTime) == 16);
static_assert(offsetof(THitlinerFilenameEntryAdditionalRec, hits_this_file) == 24);
static_assert(offsetof(THitlinerFilenameEntryAdditionalRec, file_size) == 32);
static_assert(offsetof(THitlinerFilenameEntryAdditionalRec, zero_based_filename_num) == 40);
static_assert(offsetof(THitlinerFilenameEntryAdditionalRec, spare) == 44);

struct THitlinerFilenameEntryRecPlus {
  THitlinerFilenameEntryRecOld base;
  THitlinerFilenameEntryAdditionalRec other_data{};
};

class THitlinerFilenameEntry : public TQSBaseListObject {
 public:
  // An empty entry (the list's entry class).
  THitlinerFilenameEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  // The entry of a chosen text, `order` its original number (0-based).
  THitlinerFilenameEntry(TQSBaseDataClass* list, const TChosenFileDetailsFullRec& d, int32_t order);
  // A copy of a record.
  THitlinerFilenameEntry(TQSBaseDataClass* list, const THitlinerFilenameEntryRecPlus& rec);

  const std::u16string& FullFilename() const { return fData.base.full_filename; }
  void SetFullFilename(const std::u16string& name) { fData.base.full_filename = name; }
  const THitlinerFilenameEntryRecPlus& EntryRec() const { return fData; }
  TQSFilestatus filestatus() const { return fData.base.filestatus; }
  void SetFilestatus(TQSFilestatus s) { fData.base.filestatus = s; }
  void SetHits(int32_t n) { fData.other_data.hits_this_file = n; }
  void SetStillInVedivarance(bool b) { fData.other_data.StillInVedivarance = b ? 1 : 0; }
  void SetWordsInSourceFile(int32_t n) { fData.base.words_in_source_file = n; }
  void SetZeroBasedFilenameNum(int32_t n) { fData.other_data.zero_based_filename_num = n; }
  // A chosen-file record made from the entry (wanted, folder index -1, an
  // empty jump list).
  TChosenFileDetailsFullRec DataAsChosenFileRec() const;

  void ZeroTheDataRec() override;
  // Any column: the full file name := value.
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  // Column 1: the full file name; others as the base.
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  std::u16string MainWordOnly() const override { return fData.base.full_filename; }

 private:
  THitlinerFilenameEntryRecPlus fData;
};

class THitlinerFilenamelist : public TQSBaseLemmaMatchCapableList {
 public:
  THitlinerFilenamelist(TQSBaseHolder* holder, TEntryClass entry_class, int32_t signature,
                        TTextoriumList list_type = lt_vedivarance_filenames);
  ~THitlinerFilenamelist() override;

  // Appends the entry; returns its row.
  int32_t Add(std::unique_ptr<TQSBaseListObject> entry) override;
  void Remove(int32_t row) override;
  // The list's stream (vedivarance/VedivaranceStreams.cpp) and the check of
  // which texts are still where they were.
  bool SaveToStream(TQSStream& s) override;
  bool ReadFromStream(TQSStream& s) override;
  int32_t FilesStillExisting(bool checkUNC_files) override;
  THitlinerFilenameEntry* Entry(int32_t row) const;
  // The row a number stands for (-1 when none).
  int32_t RowOf(int32_t n, bool mapped) const;

  // ---- by number and mapping flag ----
  using TQSBaseLemmaMatchCapableList::GetAFileStatus;
  using TQSBaseLemmaMatchCapableList::SetAFileStatus;
  uint8_t GetAFileStatus(int32_t row) const override { return GetAFileStatus(row, false); }
  void SetAFileStatus(int32_t row, uint8_t status) override { SetAFileStatus(row, false, status); }
  virtual TQSFilestatus GetAFileStatus(int32_t n, bool mapped) const;
  virtual void SetAFileStatus(int32_t n, bool mapped, TQSFilestatus status);
  bool GetStillInVedivarance(int32_t n, bool mapped) const;
  std::u16string GetAFullFilename(int32_t n, bool mapped) const;
  THitlinerFilenameEntryRecPlus GetAnEntryRec(int32_t n, bool mapped) const;
  void SetStillInVedivarance(int32_t n, bool mapped, bool value);
  void SetWordsInSourceFile(int32_t n, bool mapped, int32_t words);
  void SetHits(int32_t n, bool mapped, int32_t hits);

  // The first number n whose full file name equals name, else the first
  // equal to it ignoring case; -1 when none.
  int32_t IndexOfAFilename(const std::u16string& name, bool mapped) const;
  // Replaces the first occurrence of search (ignoring case) in each text's
  // folder (within_path_only) or short name; the number of texts changed.
  int32_t DoAFilenameSearchAndReplace(const std::u16string& search, const std::u16string& replace,
                                      bool within_path_only) override;
  // Column 1: the full file name with the text's present status; other
  // columns: the row number.
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  // zero_based_filename_num of row n := n (valid rows only).
  void SetOriginalFilenumber(int32_t n);
  // OriginalFilenumbers[i] := zero_based_filename_num of row i, for every row.
  void EnsureOrderTableAllocated();
  // Below the table's length: the first row holding n there (-1 when none);
  // otherwise n itself.
  int32_t IndexOfOriginalFilenumber(int32_t n) const;

  // ---- sorting: by full file name, ignoring case ----
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  // The base's sort, then the order table follows the new rows.
  void DoASort(int32_t column, int32_t first, int32_t last) override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override { return 1; }

  // 0 not checked, 1 no text found, 2 at least one found.
  uint8_t TextFilesStillInPlace() const { return fTextFilesStillInPlace; }
  void SetTextFilesStillInPlace(uint8_t v) { fTextFilesStillInPlace = v; }

  std::vector<int32_t> OriginalFilenumbers;
  bool OriginalFilenumbersKnown = false;

 private:
  int CompareFilenames(const TQSBaseListObject& entry, int32_t level) const;
  uint8_t fTextFilesStillInPlace = 0;
  std::u16string base_names_[kSortLevels];
};

}  // namespace qs
