// The relationships list (list type 28, grid kind 21): pairs of word types
// found near each other in an index's texts, each with its counts and eleven
// association statistics.
//
// Entry stream: the first 84 bytes of TMutualInfo_recFeb2016 as they lie,
// word 1 and word 2 (the holder's word form), then the Int32 at offsets 84
// and 88. List stream: Int32 0xABCDFEDC, the source index name (string
// form), then the engine's list stream. Older lists start with the name as a
// short string holding a path ("C:\...") or as a string (first bytes 0).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "settings/SettingsBlock.h"

namespace qs {

class TIndexHandler;
template <class List>
class TSortKeyTable;

inline constexpr uint8_t kRelationshipsGridKind = 21;
inline constexpr uint32_t kRelationshipsStreamMagic = 0xABCDFEDC;
inline constexpr int32_t kRelationshipsListVersion = 16;

struct TMutualInfo_recFeb2016 {
  int32_t n_texts;
  int32_t freq1;
  int32_t freq2;
  int32_t joint;
  int32_t gap;
  float stats[11];  // Dice, MI, MI3, Z, log-likelihood, T, log ratio, CPA, CPB, DPA, DPB
  uint32_t type1;
  uint32_t type2;
  uint8_t reserved72[12];
  int32_t extra84;
  int32_t extra88;
};
static_assert(sizeof(TMutualInfo_recFeb2016) == 92);

enum TRelationshipSort_system : int32_t {
  RelatSort_by_word1 = 0,
  RelatSort_by_freq1,
  RelatSort_by_word2,
  RelatSort_by_freq2,
  RelatSort_by_n_files,
  RelatSort_by_gap,
  RelatSort_by_joint,
  RelatSort_by_MI_score,
  RelatSort_by_Z_score,
  RelatSort_by_MI3_score,
  RelatSort_by_LogL_score,
  RelatSort_by_T_score,
  RelatSort_by_Dice,
  RelatSort_by_LogRatio,
  RelatSort_by_category,
  RelatSort_by_CondProbA,
  RelatSort_by_CondProbB,
  RelatSort_by_DeltaPA,
  RelatSort_by_DEltaPB,
};

class TRelationshipEntry : public TQSBaseListObject {
 public:
  TRelationshipEntry(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}
  ~TRelationshipEntry() override;
  void ZeroTheDataRec() override;
  float GetAValueAsSingle(int32_t row, int32_t column) const override;
  std::u16string MainWordOnly() const override;
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  const void* MainWordAsPointer() const override { return word1; }
  int32_t MainWordFrequency() const override { return data.freq1; }
  int32_t MainNTexts() const override { return data.n_texts; }
  std::u16string Word(int which) const;

  TMutualInfo_recFeb2016 data{};
  void* word1 = nullptr;  // owned, holder's encoding
  void* word2 = nullptr;
};

class TRelationshipsList : public TQSBaseLemmaMatchCapableList {
 public:
  TRelationshipsList(TQSBaseHolder* holder, TIndexHandler* handler, const std::u16string& source_index,
                     const settings::TRelation_settings32& settings, int32_t signature,
                     TTextoriumList list_type = lt_relationships);
  TRelationshipEntry* Row(int32_t row) const;
  TMutualInfo_recFeb2016 MIData(int32_t row) const;
  // Adds an entry taking both words (copies in the holder's encoding).
  int32_t AddPair(const TMutualInfo_recFeb2016& data, const std::u16string& w1, const std::u16string& w2);

  // ---- sorting ----
  static int32_t TrueColumnToMISort(int32_t column);
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  void SetThreeSorts(int32_t main, int32_t second, int32_t third);
  // Sorts all rows in the holder's new locale by `column` (the long message
  // "sort (<language>)" first when there are more than 2,048 rows), then
  // clears the progress bars.
  void CompleteResort(uint32_t lcid, int32_t column);
  static constexpr int32_t kRowsForSortMessage = 2048;
  int32_t Find_Word(const std::u16string& word) override;

  // ---- grid ----
  int32_t PredefinedSetColumnNumber() const override { return 19; }
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  // Word 1 (freq), word 2 (freq), joint and texts of a row.
  std::u16string StatusText(int32_t row) const;
  // status_text := StatusText(row); always true.
  bool GetStatusbarDataAsString(int32_t column, int32_t row) override;
  std::vector<std::u16string> SettingsLines() const;

  // ---- stream ----
  bool SaveToStream(TQSStream& s) override;
  bool ReadFromStream(TQSStream& s) override;

  std::u16string SourceIndexFilename;
  settings::TRelation_settings32 fSettings{};
  bool incompatible_with_reference_index = false;
  int32_t stoplist_omissions = 0;
  TIndexHandler* TheIndexHandler;

 private:
  std::array<const TRelationshipEntry*, 3> pivot_{};
  // The sort keys: each one's comparison.
  static const TSortKeyTable<TRelationshipsList>& SortKeys();
  std::array<int32_t, 3> key_{};
};

}  // namespace qs
