// Patterns: for each of the eleven span positions 45..55 (five words left of
// the search word to five right), the words met there in the vedivarance
// lines, most frequent first. Row r holds the r-th word of every position
// with its frequency; a position with fewer words leaves its lower cells
// empty. ComputePatternList counts them.
//
// The list is list type 14, grid kind 3: column 0 N, columns 1..11 the
// positions 45..55 (the word, with its frequency as the cell's number); set
// columns follow from 12. In a right-to-left locale a cell shows the mirrored
// position (55 - (column - 1)), and its number mirrors with it.
//
// Entry stream: 11 Int32 frequencies, the 11 words (the holder's stored word
// form, nil for an empty cell), then from list version 11 on Int32 sw_number.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "results/StandardHeadings.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/LineCounting.h"

namespace qs {

inline constexpr uint8_t kPatternsGridKind = 3;
inline constexpr int32_t kPatternColumns = 11;
inline constexpr int32_t kPatternsListVersion = 11;

struct TPatternTreeRec {
  std::u16string w;
  int32_t freq = 0;
};
struct TPatternTreeRecHolder {
  TPatternTreeRec data;
};

// Counts the words met at one position, by their numbers in the pass's
// table of words, and lists those that qualify: met at least
// fminimum_frequency times, longer than fMinimum_length characters and, with
// the stop list wanted, not in it.
class TPatternTree {
 public:
  TPatternTree(int32_t span, int32_t minimum_length, int32_t minimum_frequency, bool use_stop_list)
      : fspan(span), fMinimum_length(minimum_length), fminimum_frequency(minimum_frequency),
        use_stop_list_(use_stop_list) {}
  // One occurrence of word number id (not negative).
  void Add(int32_t id) {
    // Numbers come in the order first met: the counts grow by half at least.
    if (static_cast<size_t>(id) >= counts_.size())
      counts_.resize(std::max(static_cast<size_t>(id) + 1024, counts_.size() + counts_.size() / 2), 0);
    ++counts_[static_cast<size_t>(id)];
  }
  // Fills fFreqList, higher frequency first (equal ones in word order); the
  // counts are emptied.
  void Traverse(const line_counting::TCountingWords& words);

  int32_t fspan;
  int32_t fMinimum_length;
  int32_t fminimum_frequency;
  std::vector<TPatternTreeRecHolder> fFreqList;

 private:
  bool use_stop_list_;
  std::vector<int32_t> counts_;  // by word number
};

class T_WholeHitlinerHolder;
namespace line_words {
class TJoinedBlocksCount;
class TLineWordsAhead;
class TLineWordsTable;
}

// A holder's pattern counts made on a worker from the lines' words table
// while the calling thread makes other lists (without the stop list only:
// its look-ups stay on the calling thread). Made on the calling thread,
// which reads the settings then; Count runs on one worker (the cancel flag
// ends it). While it lives, the holder's ComputePatterns on this thread
// waits for it (yielding, a stop request cancels it) and takes the listed
// words when they were counted from the table it reads, with the same
// settings; else it counts as usual.
class TPatternsAhead {
 public:
  TPatternsAhead(const T_WholeHitlinerHolder& holder, std::atomic<bool>& cancel);
  ~TPatternsAhead();
  TPatternsAhead(const TPatternsAhead&) = delete;
  TPatternsAhead& operator=(const TPatternsAhead&) = delete;
  // Whether there is anything to count.
  bool Wanted() const { return !done_.load(); }
  // On the worker.
  void Count(std::shared_ptr<const line_words::TLineWordsTable> table) noexcept;
  // Gives up before counting (no table to count from).
  void Drop() { done_ = true; }
  // The listed trees for ComputePatterns, when an ahead count of `holder`
  // fits `table` and the settings; false otherwise.
  static bool Take(const T_WholeHitlinerHolder& holder, const line_words::TLineWordsTable* table,
                   int32_t minimum_length, int32_t minimum_frequency, bool use_stop_list,
                   std::vector<TPatternTree>& trees);

 private:
  const T_WholeHitlinerHolder& holder_;
  std::atomic<bool>& cancel_;
  std::atomic<bool> done_{false};
  bool counted_ = false;
  int32_t minimum_length_ = 0;
  int32_t minimum_frequency_ = 0;
  std::shared_ptr<const line_words::TLineWordsTable> table_;
  std::vector<TPatternTree> trees_;
  TPatternsAhead* outer_;
};

// Counts the patterns of a run's lines while the search adds them, on a
// thread of its own, from the blocks of lines the words table joins (as
// the clusters are counted then: CountClustersDuringSearch). Without the
// stop list only. Nothing (null) with fewer than three threads or when
// `words` takes no lines or not the pattern positions. The holder's
// ComputePatterns on this thread takes the count over when it counted the
// table it reads with the same settings; else it counts as usual.
std::unique_ptr<line_words::TJoinedBlocksCount> CountPatternsDuringSearch(const T_WholeHitlinerHolder& holder,
                                                                          line_words::TLineWordsAhead& words);
// The count made so lists its patterns on its own thread once it has
// counted `table` to its end, ready for ComputePatterns: true when it fits
// the table and the settings (closed for them).
bool ListPatternsCountedDuringSearch(const T_WholeHitlinerHolder& holder, const line_words::TLineWordsTable* table);
// The counts made so and taken over, so far in this process.
int64_t PatternCountsTakenOver();

// One row: the frequency and word of each pattern column (0 and no word for
// an empty cell); words in the holder's encoding, owned by the record.
struct TPatternEntryRec {
  std::array<int32_t, kPatternColumns> freqs{};
  std::array<THolderWord, kPatternColumns> words;
  int32_t sw_number = 0;
};

class TPatternEntry : public TQSBaseListObject {
 public:
  TPatternEntry(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}
  TPatternEntry(TQSBaseDataClass* list, TQSBaseHolder* holder, TPatternEntryRec&& d)
      : TQSBaseListObject(list, holder), data(std::move(d)) {}

  void ZeroTheDataRec() override { data = TPatternEntryRec{}; }
  void ConvertEntryToUnicode(uint16_t cp) override;
  // Column c shows position 45 + c (55 - c in a right-to-left locale).
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  // Position 45 + column, whatever the writing direction.
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  std::u16string WordOf(int32_t k) const;

  TPatternEntryRec data;
};

class TPatternsList : public TQSBaseLemmaMatchCapableList {
 public:
  TPatternsList(TQSBaseHolder* holder, int32_t signature, TTextoriumList list_type = lt_patterns);

  TPatternEntry* Row(int32_t row) const { return dynamic_cast<TPatternEntry*>(Get(row)); }
  // The frequencies and search-word number of a row (no words).
  TPatternEntryRec PatternData(int32_t row) const;
  // The pattern column grid column `true_col` shows (mirrored in a
  // right-to-left locale); -1 outside 1..11.
  int32_t PatternColumnOfGridColumn(int32_t true_col) const;

  TGridHeaderList CopyOfBaseHeadings() const override { return StandardGridHeadings(lt_patterns); }
  bool CloudDataNeedsSorting() const override { return true; }
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  TWordFreqAndSourceNum GetOneCloudDatum(int32_t row) override;
  bool SaveToStream(TQSStream& s) override;
};

// Whether a locale reads right to left (Arabic, Hebrew, Persian, Urdu and
// the like).
bool LocaleIsRightToLeft(uint32_t lcid);

// Counts the patterns of the holder's lines into its pattern list (made
// when it is not one), which is emptied first; nothing more for no lines.
// The holder's ComputePatterns calls it.
void ComputePatternList(T_WholeHitlinerHolder& holder);

}  // namespace qs
