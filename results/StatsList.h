// TQSStatsList: the per-text statistics list of a word list. One row
// (TStatsEntry) per text holds a TOne_text_stats_rec (StatsListRecord.h) with
// the text's bare file name and the index of its folder in the list's
// folder list; the overall row for all texts is the list's Overall_stats.
// The grid shows the row number and the 77 statistics of stats_sort_system
// (grid column = value + 1); numeric cells that hold no number are
// kNoNumber (-999999). Grid row 0 is the overall row when there is more
// than one text.
//
// List stream (after the result-list stream of the base, whose rows are the
// entries: each the 360 stored bytes with the sentinel at 336, then the bare
// file name as a string):
//   360 bytes  the overall record (sentinel at 336)
//   Int32 n    folders, then n strings (a folder under the program folder
//              is stored as "%PROGRAM_FOLDER%" + the rest)
//   string     the overall row's name
// The list version is at least 22. Lists of version 21 or lower (an older
// record layout) are refused with a failure text.
//
// Statistics file: the 57-byte header for the current tool and list type 19
// (ResultFileHeader.h), then the list stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "results/StandardHeadings.h"
#include "texts/ChosenTextsRecords.h"
#include "results/StatsListRecord.h"

namespace qs {

class TQSFileDetails;
class TQSStatsList;

// 1 when the text exists, 2 when it does not; 0 (not known) for a network
// name ("//" or two backslashes in front) unless the shared setting asks
// for network names to be checked.
uint8_t StatsFileStatus(const std::u16string& name);

inline constexpr int32_t kStatsListVersion = 22;
inline constexpr int32_t kLastOldStatsListVersion = 21;
inline constexpr uint8_t kStatsGridKind = 8;
inline constexpr uint8_t kFileNameGridKind = 9;
inline constexpr char16_t kQSOverall[] = u"Overall";
inline constexpr char16_t kQSTokens[] = u"tokens";
inline constexpr char16_t kQSStatistics[] = u"statistics";
inline constexpr char16_t kProgramFolderPlaceholder[] = u"%PROGRAM_FOLDER%";

// The sortable statistics; grid column = value + 1.
enum stats_sort_system : int32_t {
  stats_filename = 0,
  stats_textsize,
  stats_tokens,
  stats_tokens_used,
  stats_sum_of_running_words_used_in_list,
  stats_types,
  stats_type_token_ratio,
  stats_standardised_ttr,
  stats_standardised_ttr_sd,
  stats_standardised_ttr_basis,
  stats_word_length_mean,
  stats_word_length_sd,
  stats_sentences,
  stats_sentence_mean,
  stats_sentence_sd,
  stats_paragraphs,
  stats_paragraph_mean,
  stats_paragraph_sd,
  stats_headings,
  stats_heading_mean,
  stats_heading_sd,
  stats_sections,
  stats_section_mean,
  stats_section_sd,
  stats_numbers_removed,
  stats_stoplist_tokens_removed,
  stats_stoplist_types_removed,
  stats_01_letter,
  stats_50_letter = stats_01_letter + 49,
};
inline constexpr int kStatsSortValues = stats_50_letter + 1;  // 77
inline constexpr int kStatsGridColumns = kStatsSortValues + 1;  // 78

// The centrality of a text: mean and standard deviation.
struct TCentralityPair {
  float mean = 0;
  float sd = 0;
};

class TStatsEntry : public TQSBaseListObject {
 public:
  // An empty entry (the list's entry class, for reading).
  TStatsEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  // An entry of the record, whose file name carries its folder; the owner's
  // folder list is cleared first when asked. The entry is not added.
  TStatsEntry(const TOne_text_stats_rec& rec, TQSStatsList* owner, bool clear_folderlist);

  void ZeroTheDataRec() override;
  float GetAValueAsSingle(int32_t row, int32_t column) const override;
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  std::u16string MainWordOnly() const override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;

  // The record with the folder put back in front of the file name.
  TOne_text_stats_rec DataFormatted() const;
  // Splits the name into folder and bare name (see the constructor).
  void SetDataFormatted(const TOne_text_stats_rec& rec);
  TChosenFileDetailsFullRec DataAsChosenFileRec() const;
  double TextualDate() const { return fdata.textual_date; }
  const TOne_text_stats_rec& BaseData() const { return fdata; }
  TOne_text_stats_rec& BaseData() { return fdata; }
  // The folder of the row ("" when none).
  std::u16string Folder() const;

  TOne_text_stats_rec fdata;

 private:
  TQSStatsList* Owner() const;
};

class TQSStatsList : public TQSBaseLemmaMatchCapableList {
 public:
  TQSStatsList(TQSBaseHolder* holder, TEntryClass entry_class, int32_t signature);
  // The current tool's signature and TStatsEntry rows.
  explicit TQSStatsList(TQSBaseHolder* holder);
  ~TQSStatsList() override;

  // ---- streams and files ----
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) override;
  // `identity`: a value kept in the header's second field (an index's
  // build identity; 0 otherwise), given back by ReadFromFile.
  bool ReadFromFile(const std::u16string& fname, int32_t* identity = nullptr);
  bool SaveToFile(const std::u16string& fname, int32_t identity = 0);

  // ---- building ----
  using TQSBaseLemmaMatchCapableList::MergeWith;
  // Adds the texts of Another that this list lacks and merges the overall
  // rows (see the .cpp). True.
  bool MergeWith(TQSStatsList& Another, int32_t EntriesCount, int16_t tokenlimit, int16_t another_tokenlimit);
  void SetStopListInfo(int32_t types, int32_t tokens, const TStatsWordLengths& lengths);
  void SetOverallEntries(int32_t n) { Overall_stats.types = n; }
  void ComputeTotalWordStats();
  void ClearFolders() { folderlist.clear(); }
  void ClearCentralityScores();
  // The folder's index in the folder list, added when absent.
  int32_t FolderIndexOf(const std::u16string& folder);

  // ---- rows ----
  std::u16string EntryFullFilename(int32_t row) const;
  TCentralityPair GetCentrality(int32_t row) const;
  void SetCentrality(int32_t row, const TCentralityPair& pair);
  // The rounded value of grid column 3 of the row; 0 outside the rows.
  int32_t EntryTokensUsed(int32_t row);
  TStatsEntry* Entry(int32_t row) const;
  bool BuildQSFileDetails(TQSFileDetails* files);
  int32_t FilesStillExisting(bool checkUNC_files) override;
  int32_t DoAFilenameSearchAndReplace(const std::u16string& search, const std::u16string& replace,
                                      bool within_path_only) override;

  // ---- sorting and finding ----
  // Records the column; only the file-name column sorts (others compare equal).
  void SetSort(int32_t column);
  void SetSortToFNameSort() { SetSort(stats_filename); }
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  using TQSBaseDataClass::Find_Word;
  int32_t Find_Word(const std::u16string& word) override;
  int32_t Find_PosWord(const std::u16string& word, bool case_sensitive, bool at_start, bool at_end, bool is_number,
                       int32_t from_row) override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override { return column == 1 ? 0 : 1; }

  // ---- grid ----
  int32_t OverallCount() const override { return Count() > 1 ? 1 : 0; }
  void ComputeColumnTotals() override {}
  TGridHeaderList CopyOfBaseHeadings() const override { return StandardGridHeadings(lt_statistics); }
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  // column: grid column; row: entry index, -1 for the overall row.
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  TNumberDisplayAndSinglesRec StatValue(int32_t column, int32_t row) const;
  bool IsEmptyDataColumn(int32_t column) const override;

  stats_sort_system sort_system = stats_filename;
  std::vector<std::u16string> folderlist;
  TOne_text_stats_rec Overall_stats;

 private:
  std::u16string sort_pivot_;
};

}  // namespace qs
