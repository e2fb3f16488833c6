// Timeline rows and list; see Timeline.h. The computation is in
// TimelineCompute.cpp.
#include "vedivarance/Timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include "engine/MathsRoutines.h"
#include "engine/SortKeyTable.h"
#include "engine/StreamForms.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"
#include "vedivarance/TimelineTexts.h"
#include "platform/failure.h"

namespace qs {
namespace {

// The struct is packed, so its bytes go to and from the stream exactly as they lie in memory.
// Changing a field's type or place changes the stored format as well.
constexpr size_t kStoredRecordBytes = sizeof(TTimeLineDataRecBase);

bool SaveRecord(TQSStream& s, const TTimeLineDataRec& rec) {
  // The count is written twice (before the record and at its offset 25), so
  // both are taken from the periods held.
  TTimeLineDataRecBase base = rec.base;
  base.n_periods = static_cast<int32_t>(rec.periods.size());
  bool ok = s.WriteInt32(base.n_periods);
  ok = ok && s.WriteBuffer(&base, kStoredRecordBytes);
  ok = ok && WriteAString(s, rec.label);
  for (const THitsAndWordCount& p : rec.periods) {
    // After the first failed write nothing more is written, and the failure is what the caller
    // gets.
    if (!ok) break;
    ok = s.WriteValue(p.hits) && s.WriteValue(p.words);
  }
  return ok;
}

bool ReadRecord(TQSStream& s, TTimeLineDataRec& rec) {
  int32_t n = 0;
  if (!s.ReadInt32(n) || n < 0) return false;
  // The record, a string's length and the periods must all still be there.
  const int64_t left = s.Remaining() - static_cast<int64_t>(kStoredRecordBytes) - 4;
  // Each period takes 8 bytes, so the bytes left bound the count before anything is allocated for
  // it. With 200 bytes left, 200 - 109 - 4 = 87 and 87 / 8 = 10, so a count of 11 is refused here.
  if (left < 0 || static_cast<int64_t>(n) > left / 8) return false;
  if (!s.ReadBuffer(&rec.base, kStoredRecordBytes)) return false;
  const int32_t stored_count = rec.base.n_periods;
  if (stored_count != n) return false;
  if (!ReadAString(s, rec.label)) return false;
  // The first check could not know the label's length. Now that the label has been read, the count
  // is tested again against what is really left, before the resize allocates.
  if (s.Remaining() / 8 < n) return false;
  rec.periods.resize(static_cast<size_t>(n));
  for (THitsAndWordCount& p : rec.periods)
    if (!s.ReadValue(p.hits) || !s.ReadValue(p.words)) return false;
  return true;
}

// A stored Single as a sort takes it: a NaN (a damaged file) sorts as -1.
double Sortable(float v) { return std::isnan(v) ? -1.0 : static_cast<double>(v); }

}  // namespace

// ---- entry ---------------------------------------------------------------------------------------

float TTimeLineEntry::GetAValueAsSingle(int32_t row, int32_t column) const {
  // `row` is an entry index, while NumericalData takes a grid row, so the overall rows on top are
  // added. With two or more entries, entry 0 is asked for as grid row 1.
  TQSBaseDataClass* list = Parent();
  return list ? list->NumericalData(column, row + list->OverallCount()).value : 0.0f;
}

// Works from the hits in `periods` alone and touches no other field. It has to run again whenever
// those hits change.
void TTimeLineEntry::ComputeEntryDispersion() {
  std::vector<double> hits;
  hits.reserve(data.periods.size());
  for (const THitsAndWordCount& p : data.periods) hits.push_back(static_cast<double>(p.hits));
  data.base.dispersion = DispersionValue(hits);
}

bool TTimeLineEntry::SaveToStream(TQSStream& s) const {
  try {
    return SaveRecord(s, data);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write a timeline row: " + rt::CaughtExceptionText());
    return false;
  }
}

// The entry is emptied first, and again on failure, because ReadRecord may already have filled the
// base, the label or some of the periods when it gives up. A caller therefore gets either a whole
// row or an empty one.
bool TTimeLineEntry::ReadFromStream(TQSStream& s) {
  Clear();
  try {
    if (ReadRecord(s, data)) return true;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read a timeline row: " + rt::CaughtExceptionText());
  }
  Clear();
  return false;
}

// ---- list ----------------------------------------------------------------------------------------

TTimelineList::TTimelineList(TQSBaseHolder* holder, int32_t signature, TTextoriumList list_type)
    : TQSBaseLemmaMatchCapableList(holder, &MakeEntryOf<TTimeLineEntry>, signature, list_type, kTimelineGridKind),
      overall_(std::make_unique<TTimeLineEntry>(this, holder)) {
  // The base constructor cannot reach this class's overrides, so the default sort is set here,
  // once the list's own members exist.
  SetSortSettingsToDefault(true);
}

// The overall entry was given this list as its parent, and it goes while the base part of the list
// is still there.
TTimelineList::~TTimelineList() { overall_.reset(); }

// The one place where grid rows are turned into records; the other methods rely on it for the
// shift by one. The pointer leads into the entry itself, so it must not be kept past a change to
// the list. A single row flagged as overall still shows its own record, not that of `overall_`.
const TTimeLineDataRec* TTimelineList::RecordOfRow(int32_t row, bool& overall) const {
  overall = false;
  if (Count() < 2) {
    const TTimeLineEntry* e = Row(row);
    overall = e && row == 0;
    return e ? &e->data : nullptr;
  }
  if (row == 0) {
    overall = true;
    return &overall_->data;
  }
  const TTimeLineEntry* e = Row(row - 1);
  return e ? &e->data : nullptr;
}

TTimeLineDataRec TTimelineList::TimeLineData(int32_t row) const {
  bool overall = false;
  const TTimeLineDataRec* r = RecordOfRow(row, overall);
  if (!r) return {};
  TTimeLineDataRec copy = *r;
  // Whether a row counts as overall depends on how many rows the list has, so the flag is set in
  // the copy and the stored record is left alone.
  copy.base.is_overall = overall ? 1 : 0;
  return copy;
}

// Must agree with RecordOfRow, which shifts entries down by one from the same count of two
// upwards.
int32_t TTimelineList::OverallCount() const {
  return Count() > 1 ? 1 : TQSBaseLemmaMatchCapableList::OverallCount();
}

void TTimelineList::ComputeDispersion() {
  for (int32_t r = 0; r < Count(); ++r)
    if (TTimeLineEntry* e = Row(r)) e->ComputeEntryDispersion();
  // The overall entry is not among the rows that Count covers, so it needs its own call.
  overall_->ComputeEntryDispersion();
}

// Period texts are worked out from start_date and this byte, so the periods held must have been
// cut by the same basis for texts and counts to match.
void TTimelineList::SetTimeBasis(TTimeLinePlotbase basis) {
  overall_->data.base.basis = basis;
  for (int32_t r = 0; r < Count(); ++r)
    if (TTimeLineEntry* e = Row(r)) e->data.base.basis = basis;
  date_headings_basis_ = basis;
}

TNumberDisplayAndSinglesRec TTimelineList::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r = TQSBaseLemmaMatchCapableList::NumericalData(column, row);
  bool overall = false;
  const TTimeLineDataRec* d = RecordOfRow(row, overall);
  // Stands in for a grid row without a record. Its words are 0, so column 4 then gives -1 and the
  // other figures come out as 0.
  static const TTimeLineDataRec kNone{};
  if (!d) d = &kNone;
  const TTimeLineDataRecBase& b = d->base;
  switch (column) {
    case 0: r.value = static_cast<float>(row + 1); break;
    case 2: r.value = static_cast<float>(b.words); break;
    case 3: r.value = static_cast<float>(b.hits); break;
    case 4: {
      // Hits against words in the shared number display: the same figure as
      // offset 37 when that is per thousand.
      const uint8_t nd = GetDisplayWordsPerMillion();
      r.number_type = nd;
      r.count = static_cast<float>(b.hits);
      r.total = b.words;
      r.number_label = ttexts::kTokens;
      // Without words there is nothing to divide by, and -1 marks that. 5 hits in 2,000 words give
      // 2.5 when the display is per thousand.
      r.value = b.words > 0 ? AsPercentOrPPMOfTotal(static_cast<float>(b.hits), b.words, nd) : -1.0f;
      break;
    }
    case 5:
      r.number_type = nd_decimals;
      r.value = b.dispersion;
      break;
    case 1:
    // The label and the graph have no figure of their own, so both give a fixed 1.
    case kTimelineGraphColumn: r.value = 1; break;
    default:
      if (column > kTimelineGraphColumn) return GetParsedValue(column - OfficialStandardNOfHeaders(lt_timeline), row);
  }
  return r;
}

TGrid_data_rec TTimelineList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  // A cell the base class has already filled is passed on as it is.
  if (c.cell_filled || column < 0 || row < 0 || row >= TotalRowCount()) return c;
  bool overall = false;
  const TTimeLineDataRec* d = RecordOfRow(row, overall);
  if (!d) return c;
  // From here on the base's true_col decides what the cell holds, not the column number asked for.
  const int32_t col = c.true_col;
  if (col == 1) {
    c.cell_kind = gdk_text;
    c.is_numeric = false;
    c.text = d->label;
  } else if (col == kTimelineGraphColumn) {
    c.cell_kind = gdk_timeline;
    c.is_numeric = false;
    c.text = d->label;
    c.plot_positions.reserve(d->periods.size());
    // Hits are unsigned 32-bit and the plot takes signed values, so larger counts are capped at
    // INT32_MAX instead of turning negative.
    for (const THitsAndWordCount& p : d->periods)
      c.plot_positions.push_back(static_cast<int32_t>(std::min<uint32_t>(p.hits, INT32_MAX)));
    c.plot_words = d->base.words;
    c.plot_largest_words = d->base.most_words;
    // Taken from the overall entry for every row, whereas the largest period's words above are the
    // row's own.
    c.plot_all_words = overall_->data.base.words;
    TTimeLineDataRec handed = *d;
    handed.base.is_overall = overall ? 1 : 0;
    TQSMemoryStream bytes;
    // The cell carries the whole record in the stored row form that ReadRecord takes, with the
    // overall flag set in the copy only.
    if (SaveRecord(bytes, handed)) c.timeline_record = std::move(bytes.Bytes());
  } else if (IsASetColumnColumn(col)) {
    c.cell_kind = gdk_text;
    c.is_numeric = false;
    // An overall entry above several rows belongs to no set. A single row is a real entry and
    // shows its own, even though it is flagged as overall.
    c.text = overall && Count() > 1 ? std::u16string() : GetACategoryString(c.data_row, col);
  } else {
    c.cell_kind = gdk_number;
    c.is_numeric = true;
    c.numbers = NumericalData(col, row);
    CheckForDontShowConstAndDecimals(c);
    if (c.colour_percentages && GetShouldColourPercentages())
      c.cell_colour = static_cast<uint32_t>(GetAPercentageColour(static_cast<uint32_t>(std::lround(c.numbers.value))));
  }
  c.cell_filled = true;
  return c;
}

void TTimelineList::CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) {
  // Uses the same display setting as column 4 in NumericalData, so that the heading names the unit
  // of the figures below it.
  if (kind == 4) heading = HeadingWithNumberType(heading, GetDisplayWordsPerMillion());
}

TGrid_data_rec TTimelineList::TopRowDataRec(int32_t column) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::TopRowDataRec(column);
  if (c.true_col != kTimelineGraphColumn) return c;
  const TTimeLineDataRecBase& b = overall_->data.base;
  const std::u16string name = TimeLinePlotbaseStr(b.basis);
  TYearMonthDay end;
  // Written as a negated "less than" so that a NaN date counts as a long span and is never
  // converted. A timeline of 30 days ending in 2001 gets "(2001)" in its heading; a longer one, or
  // one whose end date cannot be converted, shows only the basis.
  const bool spans_a_year = !(b.end_date - b.start_date < ApproxDaysPerYear);
  if (spans_a_year || !JulianDateToYearMonthDayRemovingConst(b.end_date, end))
    c.text = QSFormat(u"%s (%s)", {c.text, name});
  else
    c.text = QSFormat(u"%s (%s) (%s)", {c.text, QSNum(end.year), name});
  return c;
}

std::vector<uint32_t> TTimelineList::TimeLineDataPeriodWords() const {
  std::vector<uint32_t> words;
  words.reserve(overall_->data.periods.size());
  // ComputeTimelineList adds the texts without hits to the overall entry only, so these totals can
  // be higher than those in a search word's row.
  for (const THitsAndWordCount& p : overall_->data.periods) words.push_back(p.words);
  return words;
}

std::vector<std::u16string> TTimelineList::TimeLineDataDateHeaders(const TTimeLineDataRec& rec) {
  std::vector<std::u16string> out;
  out.reserve(rec.periods.size());
  for (size_t i = 0; i < rec.periods.size(); ++i)
    out.push_back(JulianDateStrFromTimelineData(rec, static_cast<int32_t>(i) + 1, false));
  return out;
}

std::u16string TTimelineList::TimeLineDataStringForLemmaShower(int32_t column, int32_t row) const {
  if (column != kTimelineGraphColumn) return {};
  bool overall = false;
  const TTimeLineDataRec* d = RecordOfRow(row, overall);
  if (!d) return {};
  std::u16string out = d->label;
  for (size_t i = 0; i < d->periods.size(); ++i) {
    out += u'\t';
    out += QSFormat(ttexts::kDateSegmentHitsWordCount,
                    {JulianDateStrFromTimelineData(*d, static_cast<int32_t>(i) + 1, false),
                     QSNum(d->periods[i].hits), QSNum(d->periods[i].words)});
  }
  return out;
}

// ---- sorting -----------------------------------------------------------------------------------

int32_t TTimelineList::HeaderColumnToSortNeeded(int32_t, int32_t column) {
  // Columns 1 to 5 map to keys 0 to 4, so column 3 (hits) gives key 2. Any other column sorts by
  // set, key 5. The numbers must stay in step with the table in Set1Sort.
  return column >= 1 && column <= 5 ? column - 1 : 5;
}

void TTimelineList::Set1Sort(int32_t level, int32_t key) {
  using Keys = TSortKeyTable<TTimelineList>;
  using L = TTimelineList;
  using E = const TQSBaseListObject&;
  using T = TTimeLineEntry;
  // Built once and shared by all timeline lists, so each comparison is handed its list as an
  // argument. Rows are compared with the pivot that SetBase noted for the same level.
  static const Keys keys{
      {Keys::Key(0,
                [](L& list, E o, size_t l) {
                  return CompareWithPivotRow(list.pivot_, o, l, [&list](const T& e, const T& p) {
                    return list.BaseStringComparison(e.data.label, p.data.label);
                  });
                }),
      Keys::Key(1,
                [](L& list, E o, size_t l) {
                  return CompareWithPivotRow(list.pivot_, o, l, [](const T& e, const T& p) {
                    return IntegerComparison(e.data.base.words, p.data.base.words);
                  });
                }),
      Keys::Key(2,
                [](L& list, E o, size_t l) {
                  return CompareWithPivotRow(list.pivot_, o, l, [](const T& e, const T& p) {
                    return IntegerComparison(e.data.base.hits, p.data.base.hits);
                  });
                }),
      Keys::Key(3,
                [](L& list, E o, size_t l) {
                  return CompareWithPivotRow(list.pivot_, o, l, [](const T& e, const T& p) {
                    // Column 4 may be shown in another unit, but the order is the same, so the
                    // stored figure per 1,000 serves for all. A NaN would compare false with
                    // everything and upset the sort; as -1 it falls in with the rows without
                    // words.
                    return FloatComparison(Sortable(e.data.base.hits_per_1000), Sortable(p.data.base.hits_per_1000));
                  });
                }),
      Keys::Key(4,
                [](L& list, E o, size_t l) {
                  return CompareWithPivotRow(list.pivot_, o, l, [](const T& e, const T& p) {
                    return FloatComparison(Sortable(e.data.base.dispersion), Sortable(p.data.base.dispersion));
                  });
                }),
      Keys::Key(5, [](L& list, E o, size_t l) { return list.CompareCategories(o.GetCategory(), list.pivot_category_[l]); })},
      {.mask = 0xFF}};
  keys.SetLevel<TQSBaseLemmaMatchCapableList>(*this, level, key);
}

void TTimelineList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  // The pivot is held as a plain pointer, so its entry must stay alive while the sort uses it.
  NotePivotRow(pivot_, pivot_category_, pivot, level);
}

void TTimelineList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  // Comes after the base's reset, so that the label ends up as the first sort key.
  Set1Sort(0, 0);
  alphabetical_main_sort = true;
}

// ---- stream ----------------------------------------------------------------------------------------

bool TTimelineList::SaveToStream(TQSStream& s) {
  const bool rows = TQSBaseLemmaMatchCapableList::SaveToStream(s);
  // The overall row is written even when the rows reported a failure, because its call stands
  // first in the expression. It has to follow the rows, as ReadFromStream expects that order.
  return overall_->SaveToStream(s) && rows;
}

bool TTimelineList::ReadFromStream(TQSStream& s) {
  if (!TQSBaseLemmaMatchCapableList::ReadFromStream(s)) return false;
  // Read into a temporary entry, so a damaged overall row leaves the present one as it was.
  TTimeLineEntry read(this, Holder());
  if (!read.ReadFromStream(s)) return false;
  overall_->data = std::move(read.data);
  return true;
}

// ---- date texts ----------------------------------------------------------------------------------

std::u16string JulianDateStrFromTimelineData(const TTimeLineDataRec& rec, int32_t period, bool dates_in_full) {
  // Testing for less than 1 first keeps a negative number from becoming a huge size_t in the
  // second test.
  if (period < 1 || static_cast<size_t>(period) > rec.periods.size()) return {};
  TYearMonthDay first;
  if (!JulianDateToYearMonthDayRemovingConst(rec.base.start_date, first)) return {};
  // Period 1 is the one that begins at start_date, hence the offset of period - 1. By years from
  // 2001-01-01, period 3 starts on 2003-01-01 and in full reads "2003-01-01 - 2003-12-31".
  const TYearMonthDay start = StartOfPeriodNumber(first, period - 1, rec.base.basis);
  if (!dates_in_full) return PeriodDateText(start, rec.base.basis);
  return YearMonthDayText(start) + u" - " + YearMonthDayText(EndOfPeriod(start, rec.base.basis));
}

}  // namespace qs
