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
#include "settings/SettingsBlock.h"

namespace qs {

class TQSStatsList;
class TKeyWordList;
class TKWDBList;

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

  void ZeroTheDataRec() override { data = TKWDBAssociate_rec{}; }
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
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

 private:
  std::array<const TKWDBAssociateEntry*, kSortLevels> base_{};
};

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

struct TSelectedStatsFilenames {
  std::vector<std::u16string> names;
  bool added = false;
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
};

// A word key in at most this many texts gets no progress message of its own
// (the larger of 2 and total_texts / 200, rounded).
int32_t KWDBDisplayThreshold(int32_t total_texts);

// The association strength of the statistic for a, b, J and N (0 for 0, 3
// and unknown statistics).
float KWDBAssociationStrength(uint8_t statistic, int32_t a, int32_t b, int32_t J, int32_t N);

}  // namespace qs
