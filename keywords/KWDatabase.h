// TKWDBList: the keyword database. It gathers the positive key words of many
// key-word lists (one list per study text) into the words that are key in at
// least a minimum number of texts. Each row (TKWDBEntry) keeps the texts it
// is key in (1-based positions in the statistics list the database shares
// with the holder's key-word list, ascending), its frequency in each, its
// associates (other rows key in the same texts, with a strength by the
// chosen statistic) and its related clusters (longer database words that
// contain it). Words live once in BaseWords (UTF-16); rows refer to them by
// index. List type 2, grid kind 12.
//
// Build: BeganTheDatabase, AddToDatabase per key-word list (gathering tree),
// FinishedTheDatabase (rows in word order, then ComputeAllAssociates).
//
// Stream (integers 32-bit little-endian; written at list version 12 or more):
//   UInt8 reserved (0); the 68-byte database settings; the result-list
//   stream with each row as below; the statistics list stream; the base
//   words as a string list (StreamForms.h), last.
//   row: base word number, n_files, overall frequency; n_files text numbers;
//        version >= 11: related clusters (string list); version >= 12 and
//        n_files > 0: n_files frequencies; then the associates list stream.
//   associate: word number, shared texts, strength (float); Int32 count;
//        count text numbers.
// Every count is checked against the bytes left before anything is reserved.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/GeneralTree.h"
#include "results/BaseLemmaMatchCapableList.h"
#include "results/StatsList.h"
#include "settings/SettingsBlock.h"

namespace qs {

class TQSStatsList;
class TKeyWordList;
class TKWDBList;
template <class List>
class TSortKeyTable;

inline constexpr uint8_t kKWDBGridKind = 12;
inline constexpr uint8_t kKWDBAssociateGridKind = 13;
inline constexpr uint8_t kKWDBClumpsGridKind = 15;
inline constexpr int32_t kKWDBListVersion = 12;
inline constexpr int32_t kKWDBRelatedClustersFromVersion = 11;
inline constexpr int32_t kKWDBFrequenciesFromVersion = 12;
// The list types of the associates and clumps lists.
inline constexpr uint8_t kKWDBAssociateListType = 15;
inline constexpr uint8_t kKWDBClumpsListType = 16;
inline constexpr int32_t kKWDBStandardColumns = 8;

using TKeyWord_Database_settings = settings::TKeyWord_Database_settings;

// The database words: UTF-16 strings in order, with a hash index of the first
// row of each text for look-ups.
class TKWDBBaseWords {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const std::u16string& Get(int32_t i) const;
  bool Valid(int32_t i) const { return i >= 0 && i < Count(); }
  int32_t Add(std::u16string w);
  void Set(int32_t i, std::u16string w);
  int32_t IndexOf(const std::u16string& w) const;
  void Clear();
  bool SaveToStream(TQSStream& s) const;
  bool ReadFromStream(TQSStream& s);

 private:
  void Reindex();
  std::vector<std::u16string> items_;
  std::unordered_map<std::u16string, int32_t> index_;
};


struct TSelectedStatsFilenames {
  std::vector<std::u16string> names;
  bool added = false;
};

struct TKWDBAssociate_rec {
  int32_t parent_base_word_entry_number = -1;
  int32_t n_text_files = 0;
  float association_strength = 0;
  std::vector<int32_t> linked_file_numbers;
};

struct TKWDB_entry_rec {
  int32_t base_word_entry_number = -1;
  int32_t n_files = 0;
  int32_t overall_tokenfreq = 0;
  std::vector<int32_t> KWDB_file_numbers_1Based;
  std::vector<int32_t> KW_freqs_0Based;
};

struct TKWDBFileAndFreqRec {
  int32_t file_number_1Based = 0;
  int32_t kw_types = 0;
  int32_t token_freq = 0;
};

class TKWDBAssociateList;

class TKWDBAssociateEntry : public TQSBaseListObject {
 public:
  TKWDBAssociateEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  TKWDBAssociateEntry(TKWDBAssociateList* AParent, TKWDBAssociate_rec d);
  TKWDBAssociate_rec data;

  void ZeroTheDataRec() override {
    TQSBaseListObject::ZeroTheDataRec();
    data = TKWDBAssociate_rec{};
  }
  float GetAValueAsSingle(int32_t row, int32_t column) const override;
  // Column 1 the word upper-cased, column 5 the category.
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  const void* MainWordAsPointer() const override;
  int32_t MainWordLength() const override;
  std::u16string MainWordOnly() const override;
  // At least the minimum shared texts and a strength above the minimum.
  bool WorthyOfDisplay() const;

 private:
  TKWDBList* Database() const;
};

// The associates of one database word (list type 15, grid kind 13); by
// default sorted by strength, descending.
// Word order of a row against a sort pivot in a database list: the holder's
// collation (code units without a holder), reversed for a typed search when the
// main sort descends; 0 without a pivot.
int KWDBWordComparison(const TQSBaseLemmaMatchCapableList& list, const TQSBaseListObject& e,
                       const TQSBaseListObject* pivot);

class TKWDBAssociateList : public TQSBaseLemmaMatchCapableList {
 public:
  TKWDBAssociateList(TQSBaseHolder* APatrao, TKWDBList* patraoList);
  TKWDBList* fpatraoList;
  int32_t order_in_ParentList = -1;
  TKWDB_entry_rec Base_KWDB_entry_rec;

  TKWDBAssociateEntry* Row(int32_t r) const;
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;

  // ---- views (KWDatabaseViews.cpp) ----
  TKWDBAssociate_rec AssociateData(int32_t ARow) const;
  // The row's shared texts; empty outside the rows.
  std::vector<int32_t> RelevantFilenumbers(int32_t ARow) const;
  // The word of the database row shown.
  std::u16string GetParentPromptWD() const;
  // The strength of the row whose associate is that word number; -1 when none.
  float StrengthOfAssociate(int32_t word_number) const;
  int32_t RowOfAssociate(int32_t word_number) const;

  TNumberDisplayAndSinglesRec NumericalData(int32_t ACol, int32_t ARow) override;
  // The engine's cell; a numeric one without a value shows nothing, and a
  // percentage takes its colour.
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  void CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) override;
  int32_t PredefinedSetColumnNumber() const override { return 5; }
  TGridHeaderList CopyOfBaseHeadings() const override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  int32_t Find_Word(const std::u16string& w) override;
  using TQSBaseLemmaMatchCapableList::Find_Word;
  TWordFreqAndSourceNum GetNextCloudDatum() override;
  int32_t cloud_cursor = 0;
  // "i (text number) file name" per shared text of the row (every row when
  // OfADataRow < 0).
  TSelectedStatsFilenames SelectedStatsFilenames(int32_t OfADataRow) const;

 private:
  struct LevelBase {
    const TKWDBAssociateEntry* pivot = nullptr;
    std::u16string reversed;
  };
  std::array<LevelBase, kSortLevels> base_{};
  // The sort keys: each one's comparison and the pivot values it notes.
  static const TSortKeyTable<TKWDBAssociateList>& SortKeys();
};

// The follow-up words of a shown database word: five integers each
// (strength x 1,000 rounded, word number, frequency or -999,999, texts,
// database row or -1).
using T5_longint_rec = std::array<int32_t, 5>;
inline constexpr int32_t kNoFollowUpRow = -999999;

class TWord_string_numsList {
 public:
  std::vector<T5_longint_rec> items;
  int32_t Count() const { return static_cast<int32_t>(items.size()); }
  void Clear() { items.clear(); }
  // Title, headings and two lines per record whose word number is valid;
  // the line count of aList (0 without a list or words).
  int32_t CopiedToStringlist(const std::u16string& PromptWd, std::vector<std::u16string>* aList,
                             const TKWDBBaseWords* BaseWords) const;
};

// Per-text coverage of follow-up words: text number (1-based), -999 until a
// follow-up word is found there (then the sum of their texts), the
// follow-up words' tokens in the text, their percentage of its tokens.
struct T3LongintAndSingleRec {
  int32_t text = 0;
  int32_t n = -999;
  int32_t tokens = 0;
  float percent = 0;
};

struct TTextFileCentralityRec {
  TCentralityPair score;
  int32_t file_number_0based = 0;
  std::vector<int32_t> KW_Numbers;
  std::vector<float> KWDB_importance;
};

// A name with a mean and standard deviation and a text of words.
struct TStringWithMeanAndSD {
  std::u16string name;
  float mean = 0;
  float sd = 0;
  std::u16string words;
};
using TStringListWithStringAndMeanAndSD_rec = std::vector<TStringWithMeanAndSD>;

class TKWDBEntry : public TQSBaseListObject {
 public:
  TKWDBEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  TKWDBEntry(TKWDBList* AParent, TKWDB_entry_rec d);
  ~TKWDBEntry() override;

  TKWDB_entry_rec data;
  std::vector<std::u16string> related_clusters;
  std::unique_ptr<TKWDBAssociateList> associates;

  void ZeroTheDataRec() override;
  float GetAValueAsSingle(int32_t row, int32_t column) const override;
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  const void* MainWordAsPointer() const override;
  int32_t MainWordLength() const override;
  std::u16string MainWordOnly() const override;
  int32_t MainNTexts() const override { return data.n_files; }
  int32_t MainWordFrequency() const override { return data.overall_tokenfreq; }

  // The texts this row shares with Another; when any, both get an associate.
  void ComputeAssociateMatchesIn(TKWDBEntry& Another);
  // Gives this row and Another an associate each over their shared texts.
  void AddAssociatePair(TKWDBEntry& Another, std::vector<int32_t> shared);
  int32_t AssociateCount() const { return associates ? associates->Count() : 0; }

 private:
  TKWDBList* Database() const;
};

// One item of the gathering tree. The word is in the tree's mode (8-bit or
// UTF-16); seed marks the pivot keys that no key word has reached yet.
struct TKWDB_tree_rec {
  int32_t n_text_files = 0;
  int32_t overall_freq = 0;
  std::vector<int32_t> KW_freqs_0Based;
  std::vector<int32_t> zipfile_nums_1Based;
  void* w = nullptr;
  bool seed = false;
};

class TKWDBTree : public TGeneral_Tree {
 public:
  explicit TKWDBTree(TKWDBList* list);
  ~TKWDBTree() override;
  int32_t new_one_freq = 0;
  int32_t current_KWDB_filenum = 0;
  int32_t current_KW_freq = 0;
  TKWDBList* KWDBlist;

  void SetTreeInUnicode(bool value) override;
  void Seed_Tree() override;
  bool IsASeed(const void* a) override;
  void Do_Deleting(anything_ptr& item) override;
  void Do_Found_Match(anything_ptr& item) override;
  void Do_In_Order(anything_ptr& item) override;
  // Adds a new item (taken over); false when it joined an existing one.
  bool AddItem(TKWDB_tree_rec* rec);

 private:
  void ReleaseWord(void* w) const;
};

class TKWDBClumpEntry : public TQSBaseListObject {
 public:
  using TQSBaseListObject::TQSBaseListObject;
};

class TKWDBClumpsList : public TQSBaseLemmaMatchCapableList {
 public:
  TKWDBClumpsList(TQSBaseHolder* APatrao, TKWDBList* patraoList);
  TKWDBList* fpatraoList;
};

class TKWDBList : public TQSBaseLemmaMatchCapableList {
 public:
  TKWDBList(TQSBaseHolder* APatrao, TQSStatsList* AStatsList);
  ~TKWDBList() override;

  std::unique_ptr<TKWDBTree> TreeList;
  TKeyWord_Database_settings fSettings{};
  TQSStatsList* fStatsFileList;
  std::unique_ptr<TKWDBClumpsList> fClumpsList;
  std::unique_ptr<TKWDBAssociateList> fShowingAssociatesList;
  // Key-word files that were not added (object -1 each).
  std::vector<std::pair<std::u16string, int32_t>> fComputeKWDBFiles;
  int32_t database_total_text_files = 0;
  TKWDBBaseWords BaseWords;

  TKWDBAssociateList* ShowingAssociatesList() const { return fShowingAssociatesList.get(); }
  TKWDBClumpsList* ClumpsList() const { return fClumpsList.get(); }
  TQSStatsList* StatsFileList() const { return fStatsFileList; }
  const TKeyWord_Database_settings& KWDBSettings() const { return fSettings; }
  void SetKWDBSettings(const TKeyWord_Database_settings& s) { fSettings = s; }
  bool HasRelatedClusters() const { return fSettings.has_related_clusters != 0; }

  // ---- building ----
  bool BeganTheDatabase();
  void CheckSeed(bool in_unicode);
  bool AddToDatabase(TKeyWordList& aList, const std::u16string& aFullFilename);
  bool FinishedTheDatabase(int32_t total_texts);
  bool ComputeAllAssociates(int32_t total_texts);
  void ComputeRelatedClusters();
  bool MergeWith(TQSBaseLemmaMatchCapableList& Another) override;
  // Copies the shared settings, keeping the two fields the list maintains.
  void GetSettingsFromTEXTBUF();

  // ---- data ----
  TKWDBEntry* Row(int32_t r) const;
  TKWDB_entry_rec KWDBData(int32_t ARow) const;
  std::u16string WordOfRow(int32_t ARow) const;
  std::vector<std::u16string> WordNumbersToStringList(const std::vector<int32_t>& word_numbers) const;
  std::vector<TKWDBFileAndFreqRec> FileNumbersAndFreqOfARow(int32_t aDataRow) const;
  TSelectedStatsFilenames SelectedStatsFilenames(int32_t OfADataRow) const;
  std::vector<std::u16string> DetailsOfCurrentSettings() override;
  std::u16string RelatedWordsText(int32_t ARow) const;

  // ---- display ----
  TNumberDisplayAndSinglesRec NumericalData(int32_t ACol, int32_t ARow) override;
  // As the associates list's.
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  void CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) override;
  int32_t PredefinedSetColumnNumber() const override { return 7; }
  TGridHeaderList CopyOfBaseHeadings() const override;
  TWordFreqAndSourceNum GetNextCloudDatum() override;
  int32_t cloud_cursor = 0;

  // ---- sorting ----
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  void EnsureAlphabeticalAscendingSort() override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  int32_t Find_Word(const std::u16string& w) override;
  using TQSBaseLemmaMatchCapableList::Find_Word;

  // ---- views (KWDatabaseViews.cpp) ----
  // Fills aList with the associates of row n worthy of display; -1 for a row
  // outside the rows, else aList's row count.
  int32_t FillAListOfAssociatesOf_KKWDnumber(TKWDBAssociateList& aList, int32_t n);
  int32_t FillAListOfAssociatesOf_KKWDnumber(int32_t n);
  // The row whose word is that number (the first), or -1.
  int32_t RowOfWordNumber(int32_t word_number) const;
  // The follow-up words of the word the showing list shows; that word, or
  // "" (the list untouched) when nothing is shown.
  std::u16string GenerateAssocFollowupWords(TWord_string_numsList& wd_string_nums);
  // One record per statistics row with the follow-up words' share of it.
  void ComputeFilenumbersOfAssocClump(const TWord_string_numsList& wd_string_nums,
                                      std::vector<T3LongintAndSingleRec>& file_info_1Based);
  void GenerateTextCentralityScores(std::vector<TTextFileCentralityRec>& recs);
  // Texts whose centrality mean is above 10, highest mean first.
  TStringListWithStringAndMeanAndSD_rec TextCentralityScoresAsStringlist(
      const std::vector<TTextFileCentralityRec>& recs) const;
  // The texts, the words and each word's texts and frequencies as UTF-16
  // text (byte-order mark, CR LF), written through a temporary file.
  bool ExportAsText(const std::u16string& fname);

  // ---- stream ----
  bool SaveToStream(TQSStream& s) override;
  bool ReadFromStream(TQSStream& s) override;

  // A word number's text ("" when out of range).
  std::u16string BaseWord(int32_t n) const { return BaseWords.Valid(n) ? BaseWords.Get(n) : std::u16string(); }
  // The related-cluster count of the rows read so far (the reader adds).
  int32_t related_clusters_read = 0;

 private:
  void SortByTextsDescending();
  struct LevelBase {
    const TKWDBEntry* pivot = nullptr;
    std::u16string reversed;
  };
  std::array<LevelBase, kSortLevels> base_{};
  // The sort keys: each one's comparison and the pivot values it notes.
  static const TSortKeyTable<TKWDBList>& SortKeys();
};

// A word key in at most this many texts gets no progress message of its own
// (the larger of 2 and total_texts / 200, rounded).
int32_t KWDBDisplayThreshold(int32_t total_texts);

// A numeric cell of the database or associates grid after the engine filled
// it: without a value it shows nothing; a percentage takes its colour.
void FinishKWDBNumericCell(TGrid_data_rec& c);

// The association strength of the statistic for a, b, J and N (0 for 0, 3
// and unknown statistics).
float KWDBAssociationStrength(uint8_t statistic, int32_t a, int32_t b, int32_t J, int32_t N);

}  // namespace qs
