// TKeyWordList: the result list of a keywords computation, one
// TKeyWordEntry per key word of a study word list against a reference word
// list, with the keyword settings of the run (KWSettings) and the text
// statistics of the study list (fKWStats). List type 1, grid kind 11.
//
// List stream (a section of the keyword file and of the word-list file):
//   UInt8  reserved, written 0, skipped when read
//   the result-list stream (BaseLemmaMatchCapableList.h), version at least
//   23, each row in the form of KeyWordListEntry.h
//   the statistics list stream of fKWStats (StatsList.h)
// After reading, has_LOGR_scores and has_BIC_Scores say whether any row has
// a log ratio or BIC score that is not 0.
//
// Columns: 0 N, 1 word, 2 frequency, 3 share of the study total, 4 texts,
// 5 reference frequency, 6 share of the reference total, 7 BIC score,
// 8 keyness, 9 log ratio, 10 p value, 11 lemma frequency, 12 category, then
// added columns. -999999 (kNoNumber) is no value.
//
// Sort kinds of Set1Sort: 0 word, 1 capital first letter, 2 reversed word,
// 3 word length, 4 frequency, 5 reference frequency, 6 keyness, 7 absolute
// keyness, 8 BIC score (made negative for a negative key word), 9 log ratio,
// 10 prefix, 11 suffix, 12 texts, 13 category, 14 lemmas (joined forms),
// 15 relative entropy of the lemma forms.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "results/StandardHeadings.h"
#include "engine/MathsRoutines.h"
#include "settings/SettingsBlock.h"
#include "wordlists/KeyWordListEntry.h"
#include "wordlists/KeyWordsComputeResult.h"
#include "wordlists/WordList.h"

namespace qs {

class TQSStatsList;
template <class List>
class TSortKeyTable;

inline constexpr uint8_t kKeyWordGridKind = 11;
inline constexpr int32_t kKeyWordListStreamVersion = 23;
// Columns before the added ones.
inline constexpr int32_t kKeyWordStandardColumns = 13;
// Which word list GetRunningWordsIntoSettings reads ("Tkw_fnames_order").
enum Tkw_fnames_order : int32_t { kw_study = 0, kw_reference = 1 };

// A cell value with the row's negative-key-word flag.
struct TNumberAndNegative {
  TNumberDisplayAndSinglesRec numbers;
  bool negative = false;
};

class TKeyWordList : public TQSBaseLemmaMatchCapableList {
 public:
  // List type 1 and grid kind 11 whatever ListType says; both score flags
  // true; the statistics list for the holder; default sorts.
  TKeyWordList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t signature,
               TTextoriumList ListType = lt_keywords);
  ~TKeyWordList() override;

  // ---- fields ----
  bool has_BIC_Scores = true;
  bool has_LOGR_scores = true;
  TKeyword_entry_rec ftemp_KW_Rec{};
  std::unique_ptr<TQSStatsList> fKWStats;
  int32_t n_actually_obtained = 0;
  Ttwo_KWlongints wds_considered_for_Dice{};
  float DiceCoefficient = 0;
  settings::QS_keywords_settings_type32 KWSettings{};
  TQSStatsList* KWStats() const { return fKWStats.get(); }

  // ---- rows ----
  TKeyWordEntry* KeyWordRow(int32_t row) const;
  // A copy of the row's record (zeroed for no row).
  TKeyword_entry_rec KeywordData(int32_t ARow) const;
  // The row's word; "" beyond the last row.
  std::u16string KeyWordAsString(int32_t ARow) const;
  // Every row's word, in row order.
  std::vector<std::u16string> KWSAsStringList() const;
  // Study (order 0) or reference (1) totals of a word-list holder into
  // KWSettings: its number of texts, and its running words (with byte 3037
  // of the word-list index settings set, its word list's tokens are
  // recomputed and the sum of running words used in the list is taken).
  void GetRunningWordsIntoSettings(TQSBaseHolder* from, Tkw_fnames_order order);
  // The row count has reached the maximum number wanted.
  bool LimitReached() const;
  bool SavedToFileByWordList() { return true; }

  // ---- columns ----
  TNumberDisplayAndSinglesRec NumericalData(int32_t ACol, int32_t ARow) override;
  TNumberAndNegative NumericalDataAndNegative(int32_t ACol, int32_t ARow);
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  void CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) override;
  int32_t PredefinedSetColumnNumber() const override { return 12; }
  TGridHeaderList CopyOfBaseHeadings() const override { return StandardGridHeadings(lt_keywords); }
  int32_t LemmaWordColumn() const override { return 11; }
  bool BasedOnOneTextFile() const override;
  TWordFreqAndSourceNum GetNextCloudDatum() override;

  // ---- sorting and finding ----
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  void SetSecondSortAsWordSort() override;
  void EnsureAlphabeticalAscendingSort() override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  // The row's word against the base word of the level being compared, then
  // prefix and suffix when the engine compares affixes; 0 when equal.
  int CompareWords(const TQSBaseListObject& row) const;
  int32_t Find_Word(const std::u16string& w) override;
  int32_t Find_Word(const std::u16string& w, const std::u16string& prefix,
                    const std::u16string& suffix) override;
  int32_t Find_PosWord(const std::u16string& word, bool case_sensitive, bool at_start, bool at_end,
                       bool is_number, int32_t from_row) override;
  void Remove(int32_t index) override;

  // ---- lemmas and summary ----
  std::vector<std::u16string> LemmaListFromThisList() override;
  void AddJoinedWordDataToStringlist(int32_t ARow, std::vector<TJoinedWordLine>& aList) const;
  std::vector<std::u16string> DetailsOfCurrentSettings() override;
  // The base's merge of another key-word list (rows, marks, joins, notes;
  // they become rows of this list's holder). False (nothing moved) when
  // Another is not a key-word list or the pre-merge checks refuse.
  bool MergeWith(TQSBaseLemmaMatchCapableList& Another) override;

  // ---- stream ----
  bool SaveToStream(TQSStream& s) override;
  bool ReadFromStream(TQSStream& s) override;

 private:
  int32_t FindByKey(const std::u16string& w, const std::u16string* prefix, const std::u16string* suffix);
  bool SortedForSearch() const;
  // The sort kinds: each one's comparison and the pivot values it notes.
  static const TSortKeyTable<TKeyWordList>& SortKeys();
  void RecomputeScoreFlags();
  TQSStatsList* StatsForTexts() const;

  struct LevelBase {
    const TQSBaseListObject* pivot = nullptr;
    bool caps = false;
    float value = 0;
    int32_t count = 0;
    std::u16string category;
    uint32_t colour = 0;
  };
  std::array<LevelBase, kSortLevels> base_{};
};

}  // namespace qs
