// Detailed consistency: several saved word lists compared word by word. The
// consistency list has one row per word and one column per word list (the
// word's frequency in it), with the row total, the number of texts and the
// lemma frequency; its relations list has one row per unordered pair of word
// lists with the number of word types they share and their Dice coefficient.
// The rows are built by merging the word lists in a TDetailedConsistencyTree
// (TDetailedConsistencyBuilder); the computation that reads the word-list
// files is T_WholeWordlistHolder::MakeDetailedConsistencyList.
//
// Stream of the consistency list (inside a ".lst" of list type 4; all
// integers little-endian, m = BasedOnNFiles):
//   Int32 m                         number of word lists merged, 0 <= m
//   list stream (BaseLemmaMatchCapableList.h), version >= 22; each row:
//     Int32 most_frequent_column, Int32 lemma_count, Int32 n_files,
//     Int32 row_total, m x Int32 frequencies,
//     the word (StreamForms.h, word of unknown length in the holder's encoding)
//   version >= 11: 56 bytes, TDetConsistSettings without its last field
//   version >= 22: m x Int32 running-word totals of the word lists
//   version >= 10: relations list stream, version >= 10; each row:
//     Single relation (Dice), Int32 word_type_matches, Int32 file1_Total,
//     Int32 file2_total, String file1_name, String file2_name
// The reader keeps the m read first (the rows were written with it) even
// when the settings bytes carry another count.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "engine/GeneralTree.h"
#include "settings/SettingsBlock.h"

namespace qs {

class TTextoriumholder;

// The number of word lists whose frequencies each streamed row carries
// ("global_DetailedConsistency_files"); the list's own reader and writer set
// it before rows are streamed.
int32_t& GlobalDetailedConsistencyFiles();

// A number of texts that is not known.
inline constexpr int32_t kNFilesInvalid = -2147483647;
inline constexpr int32_t kDetConsistSettingsStoredBytes = 56;
inline constexpr int32_t kDetailedConsistencyVersion = 22;
inline constexpr int32_t kDetailedConsistencyRelationsVersion = 10;
inline constexpr uint8_t kDetailedConsistencyGridKind = 5;
inline constexpr uint8_t kDetailedConsistencyRelationsGridKind = 22;
// The first grid column of the word lists' frequencies.
inline constexpr int32_t kFirstListColumn = 6;

// One row (the first 16 bytes are stored as they lie).
struct TDetailedConsistency_rec {
  int32_t most_frequent_column = 0;
  int32_t lemma_count = 0;
  int32_t n_files = 0;
  int32_t row_total = 0;
  std::vector<int32_t> freqs;  // one per word list
  void* w = nullptr;           // the word in the holder's encoding, owned by the row
};

// One pair of word lists (the first 16 bytes are stored).
struct TInterFileRelation {
  float relation = 0;            // Dice coefficient
  int32_t word_type_matches = 0; // word types found in both lists
  int32_t file1_Total = 0;       // word types of the first list
  int32_t file2_total = 0;       // word types of the second list
  std::u16string file1_name;
  std::u16string file2_name;
};

// Per word list: its number of word types (rows) and its file name.
struct TWordTypeCountAndFilenumber {
  int32_t type_count = 0;
  std::u16string file_name;
};

enum detailed_consistency_sort_system : int32_t {
  dc_alphabetical = 0,
  dc_case_sensitive = 1,
  dc_reverse_alphabetical = 2,
  dc_word_length = 3,
  dc_n_files = 4,
  dc_total = 5,
  dc_freq = 6,
  dc_category = 7,
  dc_lemmas = 8,
};

class TDetailedConsistencyList;

class TDetailedConsistencyEntry : public TQSBaseListObject {
 public:
  TDetailedConsistencyEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  // Takes over the record, its word and its frequencies.
  TDetailedConsistencyEntry(TQSBaseDataClass* list, TQSBaseHolder* holder, TDetailedConsistency_rec&& d);
  ~TDetailedConsistencyEntry() override;

  void ZeroTheDataRec() override;
  void ConvertEntryToUnicode(uint16_t cp) override;
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  const void* MainWordAsPointer() const override { return data.w; }
  int32_t MainWordFrequency() const override { return data.row_total; }
  int32_t MainNTexts() const override { return data.n_files; }
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;

  TDetailedConsistency_rec data;
};

class TDetailedConsistencyRelationsEntry : public TQSBaseListObject {
 public:
  TDetailedConsistencyRelationsEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  std::u16string MainWordOnly() const override { return dcr_data.file1_name; }
  int32_t MainWordFrequency() const override { return dcr_data.word_type_matches; }
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;

  TInterFileRelation dcr_data;
};

// Rows of pairs of word lists: m * (m - 1) / 2 rows for m lists, the pair
// (i, j), i < j, at row SingleArrayPosForXYValue(i, j, m).
class TDetailedConsistencyRelationsList : public TQSBaseLemmaMatchCapableList {
 public:
  TDetailedConsistencyRelationsList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t signature,
                                    TTextoriumList AlistType, int32_t Asquare_n);

  // Empties the list and makes one empty row per pair of m lists.
  void MakePairRows(int32_t m);
  // The relation of the pair (i, j) in either order; nullptr when none.
  TInterFileRelation* Pair(int32_t i, int32_t j);
  TInterFileRelation* RelationData(int32_t row);

  int32_t PredefinedSetColumnNumber() const override { return 7; }
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  TGridHeaderList CopyOfBaseHeadings() const override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) override;

  int32_t square_n = 0;

 private:
  std::array<const TDetailedConsistencyRelationsEntry*, kSortLevels> pivots_{};
};

class TDetailedConsistencyList : public TQSBaseLemmaMatchCapableList {
 public:
  TDetailedConsistencyList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t signature,
                           TTextoriumList ListType);
  ~TDetailedConsistencyList() override;

  TDetailedConsistencyRelationsList& DetailedConsistencyRelationsList() { return *fDetailedConsistencyRelationsList; }
  const TDetailedConsistencyRelationsList& DetailedConsistencyRelationsList() const {
    return *fDetailedConsistencyRelationsList;
  }
  // The number of word lists whose columns the rows hold.
  int32_t ListCount() const { return DetConsistSettings.BasedOnNFiles; }

  void Clear() override;
  // Row totals and most frequent columns (as shares of Column_totals where
  // those are above 0).
  void FinalUpdate();
  // The engine's totals, then Column_totals from the word lists' columns.
  void ComputeColumnTotals() override;
  TDetailedConsistency_rec DetailedConsistencyData(int32_t row) const;
  int32_t IntegerToDCSort(int32_t ATrueColumn, int32_t level);
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override {
    return IntegerToDCSort(column, level);
  }
  // alph_type: 1 reversed, 2 by length, 3 capitals first, others alphabetical.
  void SetThreeSorts(int32_t alph_type, int32_t main, int32_t second, int32_t third);
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  void EnsureAlphabeticalAscendingSort() override;
  void CompleteResort(uint32_t newLCID, int32_t ATrueCol);
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  void CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) override;
  TWordFreqAndSourceNum GetNextCloudDatum() override;
  int32_t Find_Word(const std::u16string& word) override;
  void Remove(int32_t row) override;
  int CompareWordsReverse(const TQSBaseListObject& entry) const override;
  int32_t PredefinedSetColumnNumber() const override { return 5; }
  TGridHeaderList CopyOfBaseHeadings() const override;
  // Adds a heading per word list (its name without extension) from column 6 on.
  void AddListColumnHeadings(TGridHeaderList& headings) const;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) override;

  bool has_col_totals = false;
  std::unique_ptr<TDetailedConsistencyRelationsList> fDetailedConsistencyRelationsList;
  std::array<int32_t, kSortLevels> current_dc_freqnum{};
  settings::TDetConsistSettings DetConsistSettings{};
  // Running-word total of each word list ("file_token_counts").
  std::vector<int32_t> file_token_counts;
  std::vector<int32_t> Column_totals;
  bool most_frequent = false;
  // Column names (each word list's name without extension), in column order.
  std::vector<std::u16string> list_names;

 private:
  const TDetailedConsistencyEntry* Row(int32_t row) const;
  std::array<const TDetailedConsistencyEntry*, kSortLevels> pivots_{};
  std::array<std::u16string, kSortLevels> pivot_reversed_{};
};

// ---- merging ----------------------------------------------------------------------

// One row of a word list as the merge takes it in (UTF-16 words).
struct TConsistencyInputRow {
  std::u16string_view word;
  int32_t freq = 0;
  int32_t n_texts = 0;
  int64_t joined_freq = 0;  // summed frequency of the joined lemma forms
  bool has_joined = false;
};

// One word of the tree: the word, its number of texts, the summed lemma
// frequency and one frequency per counted word list.
struct TDetailedCRec {
  char16_t* w = nullptr;
  int32_t n_files = 0;
  int32_t lemma_count = 0;
  int32_t* freqs = nullptr;  // in the tree's arena, `columns` of them
};

// The words of the merged lists in ordinal (code-unit) order.
class TDetailedConsistencyTree : public TGeneral_Tree {
 public:
  TDetailedConsistencyTree(TDetailedConsistencyList* AList, TDetailedConsistencyRelationsList* ADices,
                           int32_t fNFiles);
  ~TDetailedConsistencyTree() override;

  // Adds one word's values in column temp_n: a new word makes an item; a
  // word already there adds the frequency (two rows of one list that
  // capitalise alike add up), the number of texts (or makes it unknown) and
  // the lemma frequency.
  void AddWord(std::u16string_view word, int32_t freq, int32_t n_files, int32_t lemma_count);
  int32_t Columns() const { return columns_; }

  void Do_In_Order(anything_ptr& item) override;
  void Do_Deleting(anything_ptr& item) override;
  bool IsASeed(const void* a) override;

  TDetailedConsistencyRelationsList* dices;
  TDetailedConsistencyList* fList;
  int32_t temp_n = 0;  // the column of the list being merged
  // The number of lists whose columns become row columns (set before the walk).
  int32_t walk_columns = 0;

 private:
  TDetailedCRec* NewItem(std::u16string_view word);
  int32_t columns_;
  std::u16string key_;  // the word being looked up
  std::vector<std::unique_ptr<char16_t[]>> text_blocks_;
  size_t text_used_ = 0, text_size_ = 0;
  std::vector<std::unique_ptr<int32_t[]>> freq_blocks_;
  size_t freq_used_ = 0, freq_size_ = 0;
  std::vector<std::unique_ptr<TDetailedCRec[]>> item_blocks_;
  size_t item_used_ = 0, item_size_ = 0;
  std::vector<int32_t> occurring_;
};

// Merges word lists, one column each, into a consistency list: Begin with
// the number of lists counted, AddList for each list read, then Finish.
class TDetailedConsistencyBuilder {
 public:
  // counted: m, the number of word lists counted (columns of the pair
  // relations); capitalise (optional) upper-cases a word in place.
  TDetailedConsistencyBuilder(TDetailedConsistencyList& list, int32_t counted,
                              std::function<void(std::u16string&)> capitalise = nullptr);
  ~TDetailedConsistencyBuilder();

  // Merges one list as the next column (list.BasedOnNFiles). False, with
  // nothing merged, when every counted column is taken.
  bool AddList(const std::u16string& file_name, int32_t type_count, int32_t running_words,
               bool based_on_one_text, const std::vector<TConsistencyInputRow>& rows);
  // Walks the words into rows, computes the pair relations, sizes the
  // column totals and runs FinalUpdate. False when no list was merged.
  bool Finish();

  int32_t Merged() const;
  int32_t Counted() const { return counted_; }
  // Cleared (for good) once two lists share a text; then no number of texts
  // is valid.
  bool texts_distinct = true;
  // Sum of the merged lists' type counts.
  int64_t types_sum = 0;

 private:
  void ComputeListPairRelations();
  TDetailedConsistencyList& list_;
  int32_t counted_;
  std::function<void(std::u16string&)> capitalise_;
  std::unique_ptr<TDetailedConsistencyTree> tree_;
  std::vector<TWordTypeCountAndFilenumber> lists_;
  std::u16string word_;
};

// The file name without its folder and extension.
std::u16string NameWithoutExtension(const std::u16string& name);

}  // namespace qs
