// The collocate list of a vedivarance: one row per word seen within the
// collocate horizons of the lines, with its counts at each span position,
// its totals, the texts it occurs in and up to eleven association scores.
//
// Stored form of a row (all integers little-endian), written field by field:
//   bytes 0..27   Single old_relationship; Int32 most_frequent, total,
//                 total_left, total_right, n_texts, sw_number
//   bytes 48..67  Int32 lemma_total, lemma_total_left, lemma_total_right,
//                 lemma_n_texts, lemma_most_frequent
//   bytes 72..271 UInt8 is_lemmatised, 7 zero bytes, 11 x Single
//                 relationships, 148 zero bytes
//   wd, prefix_or_tag, suffix  (words of unknown length, holder's encoding)
//   search_w                   (string)
//   Int32 n, n x Int32 freqs;  Int32 m, m x Int32 lemma_freqs
// Lists before version 13 lack the lemma and score blocks and lemma_freqs;
// before 12 the search word (taken from the holder's search words); before
// 11 the old layout (20 bytes, wd, n and n counts, then sw_number and
// n_texts by the file's layout level).
//
// Sources: Collocates.cpp (rows and list), CollocatesCompute.cpp (the computation).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "vedivarance/CollocSpan.h"

namespace qs {

namespace line_words {
class TJoinedBlocksCount;
class TLineWordsAhead;
}  // namespace line_words

class T_WholeHitlinerHolder;

inline constexpr int32_t kCollocateListType = 5;
inline constexpr uint8_t kCollocateGridKind = 4;
inline constexpr int32_t kCollocateStatistics = 11;
inline constexpr int32_t kCollocateListVersion = 23;
inline constexpr int32_t kSwMerged = -2;
inline constexpr int32_t kSwLemmaAtNode = -99;
// Value of a position cell with no count and of a column between 18 and the positions.
inline constexpr float kEmptyPositionValue = -999998.0f;
inline constexpr float kNoPositionValue = -999999.0f;
// Columns.
inline constexpr int32_t kColWord = 1;
inline constexpr int32_t kColSearchWord = 2;
inline constexpr int32_t kColFirstStatistic = 3;
inline constexpr int32_t kColLastStatistic = 13;
inline constexpr int32_t kColSet = 14;
inline constexpr int32_t kColTexts = 15;
inline constexpr int32_t kColTotal = 16;
inline constexpr int32_t kColLeft = 17;
inline constexpr int32_t kColRight = 18;

// Layout level of old (version <= 10) collocate rows of the file being
// read; the vedivarance file reader sets it from the file's settings.
int32_t& OldCollocateLayoutLevel();

using Tarray_of_colloc_freqs = std::vector<int32_t>;

struct TCollocateEntryRec32 {
  float old_relationship = 0;
  int32_t most_frequent = 0;
  int32_t total = 0;
  int32_t total_left = 0;
  int32_t total_right = 0;
  int32_t n_texts = 0;
  int32_t sw_number = 0;
  Tarray_of_colloc_freqs freqs;
  std::u16string wd;
  std::u16string prefix_or_tag;
  std::u16string suffix;
  std::u16string search_w;
  int32_t lemma_total = 0;
  int32_t lemma_total_left = 0;
  int32_t lemma_total_right = 0;
  int32_t lemma_n_texts = 0;
  int32_t lemma_most_frequent = 0;
  Tarray_of_colloc_freqs lemma_freqs;
  uint8_t is_lemmatised = 0;
  std::array<float, kCollocateStatistics> relationships{};
};

class TCollocateList;

class TCollocateEntry : public TQSBaseListObject {
 public:
  TCollocateEntry(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}
  TCollocateEntry(TQSBaseDataClass* list, TCollocateEntryRec32 d);

  TCollocateEntryRec32 data;

  void ClearLemmaData();
  void ZeroTheDataRec() override { data = TCollocateEntryRec32{}; }
  float GetAValueAsSingle(int32_t row, int32_t column) const override;
  std::u16string MainWordOnly() const override { return data.wd; }
  std::u16string MainWordPrefix() const override { return data.prefix_or_tag; }
  std::u16string MainWordSuffix() const override { return data.suffix; }
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  std::u16string GetAPrefixAsString(int32_t row, int32_t column) const override;
  void SetAPrefixAsString(int32_t row, int32_t column, const std::u16string& v) override;
  std::u16string GetASuffixAsString(int32_t row, int32_t column) const override;
  void SetASuffixAsString(int32_t row, int32_t column, const std::u16string& v) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  int32_t MainNTexts() const override { return data.n_texts; }
  int32_t MainWordFrequency() const override { return data.total; }
  int32_t MainWordLength() const override {
    return static_cast<int32_t>(data.prefix_or_tag.size() + data.wd.size() + data.suffix.size());
  }

 private:
  TCollocateList* List() const;
  bool ReadOld(TQSStream& s, bool unicode, int32_t level);
};

struct TCollocateSettings {
  TSpanPositions setting_of_spans{};
  int32_t Current_CollocFreqnum = 0;
  bool current_has_set_column = false;
  bool current_most_frequent = false;
  bool saved_relationships_computed = false;
  bool saved_relations_computed_before21_04_16 = false;
  bool spare_setting_of_showing_percentage = false;
};

class TCollocateList : public TQSBaseLemmaMatchCapableList {
 public:
  // The holder may be any holder; the vedivarance holder gives its search
  // words, files, lines and settings to the columns that need them.
  TCollocateList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t signature,
                 TTextoriumList ListType = static_cast<TTextoriumList>(kCollocateListType));

  TCollocateSettings CollocateSettings;
  T_WholeHitlinerHolder* vholder = nullptr;  // set when the holder is a vedivarance holder

  TCollocateEntry* Entry(int32_t row) const { return dynamic_cast<TCollocateEntry*>(Get(row)); }
  // A copy of the row's record (an empty record outside the list).
  TCollocateEntryRec32 CollocateData(int32_t row) const;
  // One value behind the grid, the word cloud and the association.
  TNumberDisplayAndSinglesRec CollocateColumnValue(int32_t column, int32_t row, bool lemma,
                                                   const TCollocateEntryRec32& d);
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  float LemmaFrequencies(int32_t column, int32_t row);
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  // The sort position of a position column inside the row's counts; 102 otherwise.
  int32_t ColToSpan(int32_t column, int32_t row, bool use_main) const;
  // The span of the holder's collocate horizons; also sets the search's exclusion window.
  bool ComputeLeftAndRightSpan();
  void CompleteResort(uint32_t lcid, int32_t column);
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  void SetSecondSortAsWordSort() override { Set1Sort(1, 0); }
  void EnsureAlphabeticalAscendingSort() override;
  int32_t Find_PosWord(const std::u16string& word, bool case_sensitive, bool at_start, bool at_end,
                       bool is_number, int32_t from_row) override;
  void Remove(int32_t row) override;
  int32_t PredefinedSetColumnNumber() const override { return kColSet; }
  int32_t Cumulative_distinguisher() const override { return -1; }
  bool CloudDataNeedsSorting() const override { return cloud_column != kColTotal; }
  void CheckLemmas(bool adjusting_frequencies_and_zapping) override;
  void DoPostJoinOrUnjoiningOperation() override;
  std::vector<std::u16string> LemmaListFromThisList() override;
  TWordFreqAndSourceNum GetNextCloudDatum() override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) override;
  TGridHeaderList CopyOfBaseHeadings() const override;

  // Whether the holder marks its lemmas joined (settings byte 1777).
  bool LemmasJoined() const;
  void SetLemmasJoined(bool v);
  // Standard heading count of the list type (the first position column).
  static int32_t StandardHeadingCount();
  // Joins the rows of one lemma pair: every row whose word is the variant
  // (case aside) under every other row whose word is the headword.
  void HandleACollocateLemma(const std::u16string& variant, const std::u16string& headword);

 private:
  // Pivot values per sort level.
  struct Pivot {
    std::u16string text;
    int64_t integer = 0;
    double number = 0;
  };
  std::array<Pivot, 3> pivot_{};
  int Compare(const TCollocateEntry& e, int32_t key, const Pivot& p) const;
  int64_t IntegerKey(const TCollocateEntryRec32& d, int32_t key, bool& outside) const;
};

// Adds the heading of every association statistic (columns 3-13) that the
// headings lack, each in column order; the others are kept as they are.
void EnsureMIHeadingsIncludeAllStats(TGridHeaderList& headings);

// The rows of the holder's collocate list, made when the holder has none yet.
TCollocateList& CollocateListOf(T_WholeHitlinerHolder& holder);
// Counts the words around the search words of the holder's lines into its
// collocate list; true when rows were made.
// A large list is counted in parts of its lines on `threads` threads (the
// calling one among them; negative: what a TCollocateThreads alive on this
// thread says, else half of CorpusThreads()); the result is the same on
// any number.
bool ComputeCollocateList(T_WholeHitlinerHolder& holder, int32_t threads = -1);

// Counts the collocates of a run's lines while the search adds them, on a
// thread of its own, from the blocks of lines the words table joins (in
// list order), with the settings the list then takes. Made on the thread
// that runs the search, before the first line is added, and let go there
// once the derived lists are made: the next ComputeCollocateList of the
// holder on this thread takes the count over when the table it reads is the
// one counted, the lines came text by text, no word has a tag or a lemma
// and the settings are the same; else the count is dropped and made as
// usual. Nothing (null) with fewer than three threads or when `words` takes
// no lines or not the collocate positions.
std::unique_ptr<line_words::TJoinedBlocksCount> CountCollocatesDuringSearch(T_WholeHitlinerHolder& holder,
                                                                            line_words::TLineWordsAhead& words);
// The counts made so and taken over, so far in this process.
int64_t CollocateCountsTakenOver();

// While alive, the collocates made on this thread without a thread count
// are counted on `threads` threads (the lists made after the search share
// the threads out).
class TCollocateThreads {
 public:
  explicit TCollocateThreads(int32_t threads);
  ~TCollocateThreads();
  TCollocateThreads(const TCollocateThreads&) = delete;
  TCollocateThreads& operator=(const TCollocateThreads&) = delete;

 private:
  int32_t outer_;
};

}  // namespace qs
