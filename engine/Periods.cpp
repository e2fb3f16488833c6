// Period arithmetic of timelines; see Periods.h.
#include "engine/Periods.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qs {
namespace {

// Rounds towards minus infinity where C++ division truncates towards zero. FloorDiv(-1, 7) has q =
// 0 and remainder -1 with differing signs, so it gives -1. Without this, the periods on either
// side of the zero point would share number 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Besides meeting the rule for unknown bases, this keeps the index into kNames in range and keeps
// PeriodIndex from dividing by a YearsOf of 0.
TTimeLinePlotbase Normalised(TTimeLinePlotbase basis) { return basis < kPeriodBases ? basis : TTimeLinePlotbase{tpb_day}; }

// Years per period of the year bases (0 for the shorter bases).
int32_t YearsOf(TTimeLinePlotbase basis) {
  switch (basis) {
    case tpb_year: return 1;
    case tpb_2_years: return 2;
    case tpb_5_years: return 5;
    case tpb_10_years: return 10;
    case tpb_25_years: return 25;
    case tpb_100_years: return 100;
    case tpb_1000_years: return 1000;
    default: return 0;
  }
}

// Months per period of the month bases (0 for the others).
int32_t MonthsOf(TTimeLinePlotbase basis) {
  switch (basis) {
    case tpb_month: return 1;
    case tpb_quarter: return 3;
    case tpb_half_year: return 6;
    default: return 0;
  }
}

// 1970-01-01 was a Thursday: the Monday before it is day -3.
constexpr int64_t kFirstMondayOffset = 3;

// A number for every period of the basis, counting on from the period of
// 1970-01-01 (or of year 0 for the month and year bases).
int64_t PeriodIndex(const TYearMonthDay& d, TTimeLinePlotbase basis) {
  basis = Normalised(basis);
  if (basis == tpb_day) return DaysFromCivil(d);
  if (basis == tpb_week) return FloorDiv(DaysFromCivil(d) + kFirstMondayOffset, 7);
  // Months are counted from January of year 0. For quarters, May 2001 is 2001 * 12 + 4 = 24016,
  // and 24016 / 3 gives 8005.
  if (const int32_t m = MonthsOf(basis)) return FloorDiv(int64_t{d.year} * 12 + (d.month - 1), m);
  return FloorDiv(d.year, YearsOf(basis));
}

// The inverse of PeriodIndex, giving the first day of a numbered period. Both must count from the
// same zero point, or every function built on the pair shifts. Quarter 8005 is month 24015, which
// is April 2001.
TYearMonthDay StartOfIndex(int64_t index, TTimeLinePlotbase basis) {
  basis = Normalised(basis);
  if (basis == tpb_day) return CivilFromDays(index);
  if (basis == tpb_week) return CivilFromDays(index * 7 - kFirstMondayOffset);
  if (const int32_t m = MonthsOf(basis)) {
    const int64_t months = index * m;
    // Floor division keeps the month within 1..12 before year 0 too: month -1 gives year -1 and
    // month -1 + 12 + 1 = 12.
    const int64_t year = FloorDiv(months, 12);
    return {static_cast<int32_t>(year), static_cast<int32_t>(months - year * 12 + 1), 1};
  }
  return {static_cast<int32_t>(index * YearsOf(basis)), 1, 1};
}

int32_t ClampedToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::u16string Ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

}  // namespace

// Civil-calendar day counts after H. Hinnant's public-domain algorithms.
int64_t DaysFromCivil(const TYearMonthDay& d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end, where it moves no other month.
  const int64_t y = int64_t{d.year} - (d.month <= 2 ? 1 : 0);
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (d.month + 9) % 12;
  // mp is 0 for March and 11 for February. The fraction yields the days before each month: 0 for
  // March, 155 / 5 = 31 for April, 308 / 5 = 61 for May.
  const int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years hold 146,097 days, and 719,468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

TYearMonthDay CivilFromDays(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. Day 1460, the leap day closing year 3, gives
  // (1460 - 1) / 365 = 3, where a plain division would give 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day)};
}

double YearMonthDayToJulianAddingConst(const TYearMonthDay& d) {
  return static_cast<double>(DaysFromCivil(d)) + kJulianOfUnixEpoch;
}

bool UsableTimelineDate(double julian) {
  if (julian == 0 || !std::isfinite(julian)) return false;
  static const double first = YearMonthDayToJulianAddingConst({kEarliestTimelineYear, 1, 1});
  // The upper bound is the midnight after the last day and is itself excluded, so every time of
  // day on 31 December 4000 still counts.
  static const double after_last = YearMonthDayToJulianAddingConst({kLatestTimelineYear + 1, 1, 1});
  return julian >= first && julian < after_last;
}

bool JulianDateToYearMonthDayRemovingConst(double julian, TYearMonthDay& out) {
  if (!UsableTimelineDate(julian)) return false;
  // Flooring matters before 1970: 2440587.25 is -0.25 days from the epoch and belongs to day -1,
  // 1969-12-31, while truncation would give day 0. The range check above ensures that the cast
  // fits.
  out = CivilFromDays(static_cast<int64_t>(std::floor(julian - kJulianOfUnixEpoch)));
  return true;
}

TYearMonthDay StartOfPeriod(const TYearMonthDay& d, TTimeLinePlotbase basis) {
  return StartOfIndex(PeriodIndex(d, basis), basis);
}

TYearMonthDay EndOfPeriod(const TYearMonthDay& d, TTimeLinePlotbase basis) {
  // Taking the day before the next period's start avoids any table of month lengths: February 2000
  // ends one day before 1 March, on the 29th.
  return CivilFromDays(DaysFromCivil(StartOfIndex(PeriodIndex(d, basis) + 1, basis)) - 1);
}

int32_t PeriodsBetween(const TYearMonthDay& first, const TYearMonthDay& last, TTimeLinePlotbase basis) {
  // Boundaries crossed are what counts, not time elapsed: 2001-12-31 to 2002-01-01 is two periods
  // by year.
  return ClampedToInt32(std::max<int64_t>(0, PeriodIndex(last, basis) - PeriodIndex(first, basis) + 1));
}

int32_t PeriodNumberFor(const TYearMonthDay& d, const TYearMonthDay& first, TTimeLinePlotbase basis) {
  return ClampedToInt32(PeriodIndex(d, basis) - PeriodIndex(first, basis));
}

TYearMonthDay StartOfPeriodNumber(const TYearMonthDay& first, int32_t k, TTimeLinePlotbase basis) {
  // The addition is done in 64 bits. From 2001-05-20 by quarters, k = 2 gives 8005 + 2 = 8007,
  // which starts on 2001-10-01.
  return StartOfIndex(PeriodIndex(first, basis) + k, basis);
}

std::u16string TimeLinePlotbaseStr(TTimeLinePlotbase basis) {
  // The names stand in the order of the tpb_ values, since the basis is the index.
  static const char* const kNames[kPeriodBases] = {"day",     "week",    "month",    "quarter",
                                                   "half-year", "year",  "2 years",  "5 years",
                                                   "10 years", "25 years", "100 years", "1,000 years"};
  return Ascii(kNames[Normalised(basis)]);
}

std::u16string YearMonthDayText(const TYearMonthDay& d) {
  char buf[40];
  // The sign is written apart from the digits because %04d counts it in the width: -44 would come
  // out as -044.
  std::snprintf(buf, sizeof buf, d.year < 0 ? "-%04d-%02d-%02d" : "%04d-%02d-%02d", std::abs(d.year), d.month, d.day);
  return Ascii(buf);
}

std::u16string PeriodDateText(const TYearMonthDay& start, TTimeLinePlotbase basis) {
  basis = Normalised(basis);
  char buf[48];
  switch (basis) {
    case tpb_day:
    case tpb_week: return YearMonthDayText(start);
    // Cuts off the day, keeping "2001-03" or, with a sign, "-0044-03". The fixed lengths hold for
    // years of at most four digits.
    case tpb_month: return YearMonthDayText(start).substr(0, start.year < 0 ? 8 : 7);
    case tpb_quarter: std::snprintf(buf, sizeof buf, "%d Q%d", start.year, (start.month - 1) / 3 + 1); break;
    case tpb_half_year: std::snprintf(buf, sizeof buf, "%d H%d", start.year, (start.month - 1) / 6 + 1); break;
    case tpb_year: std::snprintf(buf, sizeof buf, "%d", start.year); break;
    // The start is not aligned here, so callers must pass a period's first day. 2000 with ten
    // years ends at 2000 + 10 - 1 = 2009.
    default: std::snprintf(buf, sizeof buf, "%d-%d", start.year, start.year + YearsOf(basis) - 1); break;
  }
  return Ascii(buf);
}

}  // namespace qs
