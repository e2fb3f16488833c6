// Timeline of a vedivarance: how the hits of each search word spread over the
// dates of the texts. The dates are cut into periods of one basis (day to
// 1,000 years, engine/Periods.h); each row holds, for one search word, the
// hits and the running words of every period, hits per 1,000 words and the
// dispersion of the hits over the periods. The overall entry holds the same
// for all search words together. ComputeTimelineList (the holder's
// ComputeTimeline) fills the list.
//
// The list is list type 20, grid kind 10. Grid rows: with one row the row is
// handed out as the overall row; with two or more, grid row 0 is the overall
// entry and grid row r the row of entry r - 1. Columns: 0 N, 1 the search
// word, 2 words, 3 hits, 4 hits against words in the shared number display
// (per cent, per thousand or per million; -1 without words), 5 dispersion,
// 6 the timeline itself (a cell of kind 4); set columns follow. Sort keys:
// 0 label, 1 words, 2 hits, 3 hits per 1,000 words, 4 dispersion, 5 set.
//
// Stored row (entry stream), little-endian:
//   Int32   n, the number of periods
//   109 bytes of TTimeLineDataRecBase as laid out below (offset 25 holds n
//           again: a row where the two differ is refused)
//   String  the label (StreamForms.h)
//   n x { UInt32 hits; UInt32 words }
// The list writes the common list stream, then the overall entry's row.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Periods.h"
#include "results/BaseLemmaMatchCapableList.h"
#include "results/StandardHeadings.h"

namespace qs {

inline constexpr uint8_t kTimelineGridKind = 10;
inline constexpr int32_t kTimelineGraphColumn = 6;

#pragma pack(push, 1)
struct TTimeLineDataRecBase {
  uint8_t basis;            // 0: TTimeLinePlotbase
  double start_date;        // 1: Julian date of the first day of the first period
  double end_date;          // 9: Julian date of the last day of the last period
  int32_t words;            // 17: running words of the texts counted
  int32_t hits;             // 21
  int32_t n_periods;        // 25
  int32_t most_hits;        // 29: the most hits in one period
  int32_t most_words;       // 33: the most words in one period
  float hits_per_1000;      // 37: -1 without words
  float dispersion;         // 41: of the hits over the periods
  uint8_t is_overall;       // 45: set in a row handed out as the overall row
  uint8_t spare[63];        // 46: zero in computed rows
};
#pragma pack(pop)
static_assert(sizeof(TTimeLineDataRecBase) == 109);
static_assert(offsetof(TTimeLineDataRecBase, start_date) == 1);
static_assert(offsetof(TTimeLineDataRecBase, end_date) == 9);
static_assert(offsetof(TTimeLineDataRecBase, words) == 17);
static_assert(offsetof(TTimeLineDataRecBase, hits) == 21);
static_assert(offsetof(TTimeLineDataRecBase, n_periods) == 25);
static_assert(offsetof(TTimeLineDataRecBase, most_hits) == 29);
static_assert(offsetof(TTimeLineDataRecBase, most_words) == 33);
static_assert(offsetof(TTimeLineDataRecBase, hits_per_1000) == 37);
static_assert(offsetof(TTimeLineDataRecBase, dispersion) == 41);
static_assert(offsetof(TTimeLineDataRecBase, is_overall) == 45);
static_assert(offsetof(TTimeLineDataRecBase, spare) == 46);

struct THitsAndWordCount {
  uint32_t hits = 0;
  uint32_t words = 0;
};
using TArrayOfHitsAndWordCounts = std::vector<THitsAndWordCount>;

// One row: the stored bytes, the periods and the label (the search word as
// typed, or the overall label).
struct TTimeLineDataRec {
  TTimeLineDataRecBase base{};
  TArrayOfHitsAndWordCounts periods;
  std::u16string label;
};

class TTimelineList;

class TTimeLineEntry : public TQSBaseListObject {
 public:
  TTimeLineEntry(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}
  TTimeLineEntry(TQSBaseDataClass* list, TQSBaseHolder* holder, TTimeLineDataRec rec)
      : TQSBaseListObject(list, holder), data(std::move(rec)) {}
  ~TTimeLineEntry() override { Clear(); }

  // The 109 bytes zeroed, no periods, no label.
  void Clear() { data = TTimeLineDataRec{}; }
  void ZeroTheDataRec() override { Clear(); }
  // The list's number for the column of the entry's grid row.
  float GetAValueAsSingle(int32_t row, int32_t column) const override;
  // The label, whatever the column.
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override { return data.label; }
  std::u16string MainWordOnly() const override { return data.label; }
  // dispersion := the dispersion of the per-period hits.
  void ComputeEntryDispersion();
  bool SaveToStream(TQSStream& s) const override;
  // False, with the entry cleared, for a count the bytes left cannot hold, a
  // count that differs from offset 25, or a short read.
  bool ReadFromStream(TQSStream& s) override;

  TTimeLineDataRec data;
};

class TTimelineList : public TQSBaseLemmaMatchCapableList {
 public:
  TTimelineList(TQSBaseHolder* holder, int32_t signature, TTextoriumList list_type = lt_timeline);
  ~TTimelineList() override;

  TTimeLineEntry* Row(int32_t entry) const { return dynamic_cast<TTimeLineEntry*>(Get(entry)); }
  // The entry for all search words together (not one of the rows).
  TTimeLineEntry& OverallTimeLineEntry() const { return *overall_; }
  // A copy of the record of a grid row, offset 45 set for the row handed out
  // as the overall row; a zeroed record for a row that is none.
  TTimeLineDataRec TimeLineData(int32_t row) const;
  int32_t OverallCount() const override;
  void ComputeDispersion();
  // The basis byte of every row and of the overall entry, and the date basis
  // of the headings; the periods stay as they are.
  void SetTimeBasis(TTimeLinePlotbase basis);
  TTimeLinePlotbase DateHeadingsBasis() const { return date_headings_basis_; }

  TGridHeaderList CopyOfBaseHeadings() const override { return StandardGridHeadings(lt_timeline); }
  // `row` is a grid row (as TimeLineData's); cells of the engine's other
  // callers, which pass entries, go through the entry's GetAValueAsSingle.
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  void CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) override;
  TGrid_data_rec TopRowDataRec(int32_t column) override;
  // One text per period of the record.
  static std::vector<std::u16string> TimeLineDataDateHeaders(const TTimeLineDataRec& rec);
  // Those of the overall entry (the workbook export's period columns).
  std::vector<std::u16string> TimeLineDataDateHeaders() const override {
    return TimeLineDataDateHeaders(overall_->data);
  }
  std::vector<uint32_t> TimeLineDataPeriodWords() const override;
  // Column 6: the label, then per period a tab and its date, hits and words.
  std::u16string TimeLineDataStringForLemmaShower(int32_t column, int32_t row) const;

  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;

  // The common list stream, then the overall entry's row.
  bool SaveToStream(TQSStream& s) override;
  bool ReadFromStream(TQSStream& s) override;

 private:
  // The record a grid row shows and whether it is handed out as the overall
  // row; nullptr for a row that is none.
  const TTimeLineDataRec* RecordOfRow(int32_t row, bool& overall) const;

  std::unique_ptr<TTimeLineEntry> overall_;
  TTimeLinePlotbase date_headings_basis_ = tpb_day;
  std::array<const TTimeLineEntry*, kSortLevels> pivot_{};
  std::array<std::u16string, kSortLevels> pivot_category_;
};

class T_WholeHitlinerHolder;

// The timeline of the holder's lines into its timeline list (made when it is
// not one): False, changing nothing, when the timeline procedure is off;
// True for no lines; otherwise whether the timeline has rows. The holder's
// ComputeTimeline calls it.
bool ComputeTimelineList(T_WholeHitlinerHolder& holder);

// The lines a timeline counts (not deleted, with a record naming a text and
// a search word), taken on a worker while the calling thread makes other
// lists: as runs of neighbouring lines with the same text and search word.
// Made on the calling thread; Count runs on one worker (no progress, no
// yielding; the cancel flag ends it). While it lives, the holder's
// ComputeTimeline on this thread waits for it (yielding, a stop request
// cancels it) and counts from the runs when they cover every line of the
// list as it is then; else it reads the lines as usual.
class TTimelineAhead {
 public:
  struct TRun {
    int32_t text = 0;  // filename_num_original
    int32_t sw = 0;    // sw_number
    int32_t lines = 0;
  };
  TTimelineAhead(T_WholeHitlinerHolder& holder, std::atomic<bool>& cancel);
  ~TTimelineAhead();
  TTimelineAhead(const TTimelineAhead&) = delete;
  TTimelineAhead& operator=(const TTimelineAhead&) = delete;
  // On the worker.
  void Count() noexcept;
  // The runs of `holder`'s lines for ComputeTimeline, waited for; empty
  // when no ahead count fits (nothing is taken then).
  static std::optional<std::vector<TRun>> Take(const T_WholeHitlinerHolder& holder);

 private:
  T_WholeHitlinerHolder& holder_;
  std::atomic<bool>& cancel_;
  std::atomic<bool> done_{false};
  bool counted_ = false;
  int32_t rows_ = 0;
  std::vector<TRun> runs_;
  TTimelineAhead* outer_;
};

// The text of period `period` (1-based) of a record: the period's name by
// the record's basis, or with dates_in_full its first and last day
// ("2001-01-01 - 2001-12-31"); "" for a period the record does not have.
std::u16string JulianDateStrFromTimelineData(const TTimeLineDataRec& rec, int32_t period, bool dates_in_full);

}  // namespace qs
