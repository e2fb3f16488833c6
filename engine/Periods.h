// Period arithmetic of timelines: dates as year-month-day records on the
// proleptic Gregorian calendar (astronomical years: year 0 is the year before
// year 1), Julian dates (Julian day numbers, 2,440,587.5 at 1970-01-01 00:00,
// the form texts keep their dates in), and periods of twelve bases, each
// aligned on calendar boundaries:
//
//   0 day        1 week (Monday to Sunday)   2 month     3 quarter (Jan, Apr, Jul, Oct)
//   4 half-year (Jan, Jul)   5 year   6 2 years   7 5 years   8 10 years   9 25 years
//   10 100 years   11 1,000 years
//
// A period of k years starts in a year that is a multiple of k (2000-2009,
// 1900-1999, -1000 to -1). Periods are numbered from 0 at the first period
// of a timeline. A basis above 11 is taken as a day.
//
// Timelines use dates of years -4000 to 4000 only: a Julian date of 0, one
// that is not finite or one outside those years is no date.
#pragma once

#include <cstdint>
#include <string>

namespace qs {

using TTimeLinePlotbase = uint8_t;
enum : TTimeLinePlotbase {
  tpb_day = 0,
  tpb_week = 1,
  tpb_month = 2,
  tpb_quarter = 3,
  tpb_half_year = 4,
  tpb_year = 5,
  tpb_2_years = 6,
  tpb_5_years = 7,
  tpb_10_years = 8,
  tpb_25_years = 9,
  tpb_100_years = 10,
  tpb_1000_years = 11,
};
inline constexpr int32_t kPeriodBases = 12;
inline constexpr int32_t kEarliestTimelineYear = -4000;
inline constexpr int32_t kLatestTimelineYear = 4000;
inline constexpr double ApproxDaysPerYear = 365.25;
// The Julian date of 1970-01-01 00:00.
inline constexpr double kJulianOfUnixEpoch = 2440587.5;

struct TYearMonthDay {
  int32_t year = 1970;
  int32_t month = 1;  // 1..12
  int32_t day = 1;    // 1..31
  friend bool operator==(const TYearMonthDay&, const TYearMonthDay&) = default;
};

// Days from 1970-01-01 to the date (negative before it).
int64_t DaysFromCivil(const TYearMonthDay& d);
TYearMonthDay CivilFromDays(int64_t days);

// The Julian date of the date's midnight.
double YearMonthDayToJulianAddingConst(const TYearMonthDay& d);
// The calendar day a Julian date falls on; false (out unchanged) when the
// date is no timeline date (see above).
bool JulianDateToYearMonthDayRemovingConst(double julian, TYearMonthDay& out);
bool UsableTimelineDate(double julian);

// The first and the last day of the period that holds d.
TYearMonthDay StartOfPeriod(const TYearMonthDay& d, TTimeLinePlotbase basis);
TYearMonthDay EndOfPeriod(const TYearMonthDay& d, TTimeLinePlotbase basis);
// The number of periods from the one holding first to the one holding last,
// both counted; 0 when last's period comes before first's.
int32_t PeriodsBetween(const TYearMonthDay& first, const TYearMonthDay& last, TTimeLinePlotbase basis);
// The number of d's period counted from first's period (0); negative before it.
int32_t PeriodNumberFor(const TYearMonthDay& d, const TYearMonthDay& first, TTimeLinePlotbase basis);
// The first day of period k counted from first's period (0).
TYearMonthDay StartOfPeriodNumber(const TYearMonthDay& first, int32_t k, TTimeLinePlotbase basis);

// The basis's name: "day", "week", "month", "quarter", "half-year", "year",
// "2 years", "5 years", "10 years", "25 years", "100 years", "1,000 years".
std::u16string TimeLinePlotbaseStr(TTimeLinePlotbase basis);
// "YYYY-MM-DD" (a negative year with its sign: "-0044-03-15").
std::u16string YearMonthDayText(const TYearMonthDay& d);
// The text of the period that starts on `start`: day and week "2001-03-05"
// (a week by its Monday), month "2001-03", quarter "2001 Q1", half-year
// "2001 H1", year "2001", longer bases the first and last year "2000-2009".
std::u16string PeriodDateText(const TYearMonthDay& start, TTimeLinePlotbase basis);

}  // namespace qs
