// ComputeTimelineList (the holder's ComputeTimeline): the timeline of the vedivarance's
// lines, texts with hits and texts without (see Timeline.h).
//
// A text's date is the Julian date its file entry keeps (the chosen text's
// date); texts without hits keep theirs in the unused-file list. A date of 0,
// one that is not finite or one outside years -4000..4000 is none: such a
// text adds to the overall words only, and its hits count nowhere.
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/Periods.h"
#include "engine/Progress.h"
#include "platform/process_state.h"
#include "results/Signatures.h"
#include "setstore7.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/DerivedLineWords.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/TagPositions.h"
#include "vedivarance/Timeline.h"
#include "vedivarance/TimelineTexts.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

constexpr int32_t kTimelineProcedureTag = 58;

// The row fields are packed (not aligned): they are read and written by value.
template <typename T>
T PlusCapped(T v, int64_t n) {
  return static_cast<T>(std::min<int64_t>(int64_t{v} + n, std::numeric_limits<T>::max()));
}
int32_t AsInt32(uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, std::numeric_limits<int32_t>::max())); }

float HitsPer1000(int32_t hits, int32_t words) {
  return words > 0 ? static_cast<float>(static_cast<double>(hits) * 1000.0 / words) : -1.0f;
}

// The dates of the texts with hits by their original numbers, looked up
// through the file list's original-number table once per number.
class TextDates {
 public:
  explicit TextDates(const THitlinerFilenamelist& files) : files_(files) {
    const std::vector<int32_t>& table = files.OriginalFilenumbers;
    first_row_of_.assign(table.size(), -1);
    for (size_t i = 0; i < table.size(); ++i) {
      const int32_t n = table[i];
      if (n >= 0 && static_cast<size_t>(n) < table.size() && first_row_of_[static_cast<size_t>(n)] < 0)
        first_row_of_[static_cast<size_t>(n)] = static_cast<int32_t>(i);
    }
  }
  // The date of a line's text (its 1-based number); 0 when it has none.
  double OfLineNumber(int32_t filename_num_original) {
    // Lines come text by text: most ask for the text the line before named.
    if (filename_num_original == last_number_ && have_last_) return last_date_;
    last_number_ = filename_num_original;
    have_last_ = true;
    last_date_ = Looked(filename_num_original);
    return last_date_;
  }

 private:
  double Looked(int32_t filename_num_original) {
    const int32_t n = FileIndexOfNumber(filename_num_original);
    if (n < 0) return 0;
    auto [it, fresh] = cache_.try_emplace(n, 0.0);
    if (fresh) {
      const int32_t row = static_cast<size_t>(n) < first_row_of_.size() ? first_row_of_[static_cast<size_t>(n)] : n;
      if (const THitlinerFilenameEntry* e = row >= 0 ? files_.Entry(row) : nullptr)
        it->second = e->EntryRec().other_data.TextualDateAndTime;
    }
    return it->second;
  }

  const THitlinerFilenamelist& files_;
  std::vector<int32_t> first_row_of_;
  std::unordered_map<int32_t, double> cache_;
  int32_t last_number_ = 0;
  bool have_last_ = false;
  double last_date_ = 0;
};

// The periods of the timeline being computed.
struct PeriodFrame {
  TTimeLinePlotbase basis = tpb_day;
  TYearMonthDay first;
  int32_t n = 0;
  // The period of a Julian date; -1 for no date or one outside the periods
  // (the last date asked for is remembered: lines come text by text).
  int32_t Of(double julian) const {
    if (asked_ && (julian == last_date_ || (julian != julian && last_date_ != last_date_))) return last_period_;
    asked_ = true;
    last_date_ = julian;
    last_period_ = Looked(julian);
    return last_period_;
  }
  mutable bool asked_ = false;
  mutable double last_date_ = 0;
  mutable int32_t last_period_ = -1;

 private:
  int32_t Looked(double julian) const {
    TYearMonthDay d;
    if (n == 0 || !JulianDateToYearMonthDayRemovingConst(julian, d)) return -1;
    const int32_t p = PeriodNumberFor(d, first, basis);
    return p >= 0 && p < n ? p : -1;
  }
};

// Visits every line not deleted whose record names a text and a search
// word: visit(text, search word, 1). Ends early on a stop request, shows
// the overall progress every 256 lines and yields per line.
template <class Visit>
void ForEachLine(TVedivaranceList& lines, Visit visit) {
  const int32_t count = lines.Count();
  for (int32_t row = 0; row < count; ++row) {
    PrefetchLineRecord(lines, row + 16);
    if (rt::StopState() >= 2) break;
    if ((row & 0xFF) == 0) LibraryProgress().OverallPercent(static_cast<int32_t>(int64_t{row} * 100 / count));
    rt::MaybeYield();
    if (lines.GetDeleted(row)) continue;
    const THitlinerEntryRec* rec = lines.HitlinerData(row);
    if (!rec || rec->base.filename_num_original < 1 || rec->base.sw_number < 0) continue;
    visit(rec->base.filename_num_original, rec->base.sw_number, 1);
  }
}

thread_local TTimelineAhead* innermost_timeline_ahead = nullptr;

}  // namespace

bool ComputeTimelineList(T_WholeHitlinerHolder& holder) {
  if (!GetCarryoutProcedureTagBoolean(kTimelineProcedureTag)) return false;
  if (!dynamic_cast<TTimelineList*>(holder.fTimeLineList.get())) {
    holder.fTimeLineList = std::make_unique<TTimelineList>(&holder, CurrentSignature(rt::CurrentTool()));
    holder.ClearBaseLists();
  }
  auto& list = static_cast<TTimelineList&>(*holder.fTimeLineList);
  list.ClearButNotGridHeadings();
  list.OverallTimeLineEntry().Clear();
  TVedivaranceList& lines = holder.VedivaranceList();
  if (lines.Count() == 0) return true;
  LibraryProgress().ProgressShortMessage(ttexts::kTimelines);

  // Date range of the texts with hits.
  TextDates dates(holder.TextFilesWithSearchWord());
  double earliest = YearMonthDayToJulianAddingConst({kLatestTimelineYear, 1, 1});
  double latest = YearMonthDayToJulianAddingConst({kEarliestTimelineYear, 1, 1});
  // The lines as runs counted ahead, else read here.
  const std::optional<std::vector<TTimelineAhead::TRun>> runs = TTimelineAhead::Take(holder);
  auto for_each_line = [&](auto visit) {
    if (!runs) return ForEachLine(lines, visit);
    for (const TTimelineAhead::TRun& r : *runs) visit(r.text, r.sw, r.lines);
  };
  for_each_line([&](int32_t text, int32_t, int32_t) {
    const double d = dates.OfLineNumber(text);
    if (!UsableTimelineDate(d)) return;
    earliest = std::min(earliest, d);
    latest = std::max(latest, d);
  });

  // Periods: none when no line had a date.
  PeriodFrame frame;
  frame.basis = GetTimeLinePlotBase();
  TYearMonthDay e, l;
  JulianDateToYearMonthDayRemovingConst(earliest, e);
  JulianDateToYearMonthDayRemovingConst(latest, l);
  frame.first = StartOfPeriod(e, frame.basis);
  const TYearMonthDay last_end = EndOfPeriod(l, frame.basis);
  frame.n = PeriodsBetween(frame.first, last_end, frame.basis);
  TTimeLineDataRec blank;
  blank.base.basis = frame.basis;
  blank.base.n_periods = frame.n;
  if (frame.n > 0) {
    blank.base.start_date = YearMonthDayToJulianAddingConst(frame.first);
    blank.base.end_date = YearMonthDayToJulianAddingConst(last_end);
  }
  blank.periods.assign(static_cast<size_t>(frame.n), THitsAndWordCount{});
  TTimeLineDataRec overall = blank;
  overall.label = ttexts::kOverall;
  const int32_t n_sws = holder.SearchWords().Count();
  std::vector<TTimeLineDataRec> sws(static_cast<size_t>(n_sws), blank);
  for (int32_t i = 0; i < n_sws; ++i) sws[static_cast<size_t>(i)].label = holder.SearchWords().TypedInWord(i);

  // Words of the texts with hits: every search word's row counts them all.
  const THitlinerFilenamelist& files = holder.TextFilesWithSearchWord();
  for (int32_t row = 0; row < files.Count(); ++row) {
    const THitlinerFilenameEntry* f = files.Entry(row);
    if (!f) continue;
    const int64_t words = std::max(0, int32_t{f->EntryRec().base.words_in_source_file});
    overall.base.words = PlusCapped(overall.base.words, words);
    const int32_t p = frame.Of(f->EntryRec().other_data.TextualDateAndTime);
    if (p < 0) continue;
    overall.periods[static_cast<size_t>(p)].words = PlusCapped(overall.periods[static_cast<size_t>(p)].words, words);
    for (TTimeLineDataRec& r : sws) {
      r.base.words = PlusCapped(r.base.words, words);
      THitsAndWordCount& period = r.periods[static_cast<size_t>(p)];
      period.words = PlusCapped(period.words, words);
      r.base.most_words = std::max(int32_t{r.base.most_words}, AsInt32(period.words));
    }
  }

  // Hits.
  // (A run of n lines adds n at once: the counts only grow, so their caps
  // and largest values come out as line by line.)
  for_each_line([&](int32_t text, int32_t sw, int32_t n) {
    if (sw >= n_sws) return;
    const int32_t p = frame.Of(dates.OfLineNumber(text));
    if (p < 0) return;
    TTimeLineDataRec& r = sws[static_cast<size_t>(sw)];
    THitsAndWordCount& period = r.periods[static_cast<size_t>(p)];
    period.hits = PlusCapped(period.hits, n);
    overall.base.hits = PlusCapped(overall.base.hits, n);
    overall.periods[static_cast<size_t>(p)].hits = PlusCapped(overall.periods[static_cast<size_t>(p)].hits, n);
    r.base.hits = PlusCapped(r.base.hits, n);
    r.base.most_hits = std::max(int32_t{r.base.most_hits}, AsInt32(period.hits));
  });

  // Words of the texts without hits: the overall row only.
  for (const TUnusedFileRec& u : holder.TextFilesWithoutSearchWord().Items()) {
    const int64_t words = std::max(0, int32_t{u.old.wordcount});
    overall.base.words = PlusCapped(overall.base.words, words);
    const int32_t p = frame.Of(u.old.Juliandate);
    if (p >= 0) overall.periods[static_cast<size_t>(p)].words = PlusCapped(overall.periods[static_cast<size_t>(p)].words, words);
  }

  for (TTimeLineDataRec& r : sws) {
    r.base.hits_per_1000 = HitsPer1000(r.base.hits, r.base.words);
    list.Add(std::make_unique<TTimeLineEntry>(&list, &holder, std::move(r)));
  }
  overall.base.hits_per_1000 = HitsPer1000(overall.base.hits, overall.base.words);
  for (const THitsAndWordCount& p : overall.periods) {
    overall.base.most_hits = std::max(int32_t{overall.base.most_hits}, AsInt32(p.hits));
    overall.base.most_words = std::max(int32_t{overall.base.most_words}, AsInt32(p.words));
  }
  list.OverallTimeLineEntry().Clear();
  list.OverallTimeLineEntry().data = std::move(overall);

  list.ComputeDispersion();
  holder.work_done.Timeline_computed = true;
  LibraryProgress().ProgressShortMessage(u"");
  return list.Count() > 0;
}

bool T_WholeHitlinerHolder::ComputeTimeline() { return ComputeTimelineList(*this); }

TTimelineAhead::TTimelineAhead(T_WholeHitlinerHolder& holder, std::atomic<bool>& cancel)
    : holder_(holder), cancel_(cancel), outer_(innermost_timeline_ahead) {
  innermost_timeline_ahead = this;
  rows_ = holder.VedivaranceList().Count();
  if (!GetCarryoutProcedureTagBoolean(kTimelineProcedureTag) || rows_ == 0) done_ = true;
}

TTimelineAhead::~TTimelineAhead() { innermost_timeline_ahead = outer_; }

void TTimelineAhead::Count() noexcept {
  if (done_.load()) return;
  try {
    TVedivaranceList& lines = holder_.VedivaranceList();
    bool cancelled = false;
    for (int32_t row = 0; row < rows_; ++row) {
      if ((row & 0xFF) == 0 && cancel_.load(std::memory_order_relaxed)) {
        cancelled = true;
        break;
      }
      PrefetchLineRecord(lines, row + 16);
      if (lines.GetDeleted(row)) continue;
      const THitlinerEntryRec* rec = lines.HitlinerData(row);
      if (!rec || rec->base.filename_num_original < 1 || rec->base.sw_number < 0) continue;
      if (runs_.empty() || runs_.back().text != rec->base.filename_num_original || runs_.back().sw != rec->base.sw_number ||
          runs_.back().lines == INT32_MAX)
        runs_.push_back({rec->base.filename_num_original, rec->base.sw_number, 0});
      ++runs_.back().lines;
    }
    counted_ = !cancelled;
  } catch (...) {
    counted_ = false;
  }
  done_ = true;
}

std::optional<std::vector<TTimelineAhead::TRun>> TTimelineAhead::Take(const T_WholeHitlinerHolder& holder) {
  TTimelineAhead* a = innermost_timeline_ahead;
  while (a && &a->holder_ != &holder) a = a->outer_;
  if (!a) return std::nullopt;
  while (!a->done_.load()) {
    rt::MaybeYield();
    if (rt::StopState() >= 2) a->cancel_ = true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (!a->counted_ || a->rows_ != holder.VedivaranceList().Count()) return std::nullopt;
  a->counted_ = false;  // taken once
  return std::move(a->runs_);
}

}  // namespace qs
