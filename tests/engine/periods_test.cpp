/*
 * Checks calendar arithmetic for a timeline: conversion between civil dates and Julian dates, the
 * range of usable dates, and the division of time into periods from one day to 1,000 years.
 * Expected values are written out as texts or day numbers, and round trips check that the
 * conversions undo each other. The period functions are tested against one another: the start
 * found for a day feeds the period numbers, and the day after an end must be the start of period
 * 1. Dates use a year 0 and negative years before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/Periods.h"
#include "platform/encodings.h"

namespace qs {
namespace {

std::string Text(const TYearMonthDay& d) { return rt::Utf16ToUtf8(YearMonthDayText(d)); }

// Julian days begin at noon, so a calendar day's midnight ends in .5: 2000-01-01 starts at
// 2451544.5 and its noon is 2451545.0. The value 2451544.49 is just before that midnight and must
// give 1999-12-31.
TEST(Periods, JulianDatesOfCalendarDays) {
  EXPECT_EQ(YearMonthDayToJulianAddingConst({2000, 1, 1}), 2451544.5);
  EXPECT_EQ(YearMonthDayToJulianAddingConst({1858, 11, 17}), 2400000.5);
  EXPECT_EQ(YearMonthDayToJulianAddingConst({1899, 12, 30}), 2415018.5);  // date-time 0 of the texts
  EXPECT_EQ(YearMonthDayToJulianAddingConst({-4713, 11, 24}), -0.5);      // proleptic Gregorian

  // A date taken at any time of its day.
  TYearMonthDay d;
  ASSERT_TRUE(JulianDateToYearMonthDayRemovingConst(2451545.0, d));
  EXPECT_EQ(Text(d), "2000-01-01");
  ASSERT_TRUE(JulianDateToYearMonthDayRemovingConst(2451544.49, d));
  EXPECT_EQ(Text(d), "1999-12-31");

  // Every day of years -4000..4000 comes back as itself (a sample of them).
  for (int64_t day = DaysFromCivil({-4000, 1, 1}); day <= DaysFromCivil({4000, 12, 31}); day += 37) {
    // Steps of 37 days are longer than a month, so the sample drifts through the days of the month
    // and, over the years, the leap days.
    const TYearMonthDay c = CivilFromDays(day);
    ASSERT_EQ(DaysFromCivil(c), day);
    ASSERT_TRUE(JulianDateToYearMonthDayRemovingConst(YearMonthDayToJulianAddingConst(c), d));
    ASSERT_EQ(d, c);
  }
}

// Julian date 0 falls in year -4713, below the limit, so it is refused like the non-finite values.
// The upper limit holds to the end of its last day, hence the 0.99.
TEST(Periods, OnlyDatesOfYearsMinus4000To4000AreDates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double julian;
    bool usable;
  } cases[] = {
      {0, false},
      {nan, false},
      {inf, false},
      {-inf, false},
      {YearMonthDayToJulianAddingConst({-4001, 12, 31}), false},
      {YearMonthDayToJulianAddingConst({-4000, 1, 1}), true},
      {YearMonthDayToJulianAddingConst({4000, 12, 31}) + 0.99, true},
      {YearMonthDayToJulianAddingConst({4001, 1, 1}), false},
      {1e300, false},
  };
  for (const Case& c : cases) {
    // An odd but recognisable date, to show that a refused value leaves the output as it was.
    TYearMonthDay d{1, 2, 3};
    EXPECT_EQ(UsableTimelineDate(c.julian), c.usable) << c.julian;
    EXPECT_EQ(JulianDateToYearMonthDayRemovingConst(c.julian, d), c.usable) << c.julian;
    if (!c.usable) {
      EXPECT_EQ(d, (TYearMonthDay{1, 2, 3}));
    }
  }
}

TEST(Periods, EveryBasisOnItsCalendarBoundaries) {
  // 2001-03-07 is a Wednesday; 2003-07-01 a Tuesday.
  const TYearMonthDay wed{2001, 3, 7}, later{2003, 7, 1};
  struct Case {
    TTimeLinePlotbase basis;
    const char* name;
    const char* start;
    const char* end;
    const char* text;
    // Counts both the first and the last period: March 2001 to July 2003 is 28 months apart, so
    // 29.
    int32_t periods_to_later;
  } cases[] = {
      {tpb_day, "day", "2001-03-07", "2001-03-07", "2001-03-07", 847},
      {tpb_week, "week", "2001-03-05", "2001-03-11", "2001-03-05", 122},
      {tpb_month, "month", "2001-03-01", "2001-03-31", "2001-03", 29},
      {tpb_quarter, "quarter", "2001-01-01", "2001-03-31", "2001 Q1", 11},
      {tpb_half_year, "half-year", "2001-01-01", "2001-06-30", "2001 H1", 6},
      {tpb_year, "year", "2001-01-01", "2001-12-31", "2001", 3},
      {tpb_2_years, "2 years", "2000-01-01", "2001-12-31", "2000-2001", 2},
      {tpb_5_years, "5 years", "2000-01-01", "2004-12-31", "2000-2004", 1},
      {tpb_10_years, "10 years", "2000-01-01", "2009-12-31", "2000-2009", 1},
      {tpb_25_years, "25 years", "2000-01-01", "2024-12-31", "2000-2024", 1},
      {tpb_100_years, "100 years", "2000-01-01", "2099-12-31", "2000-2099", 1},
      {tpb_1000_years, "1,000 years", "2000-01-01", "2999-12-31", "2000-2999", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rt::Utf16ToUtf8(TimeLinePlotbaseStr(c.basis)), c.name);
    const TYearMonthDay start = StartOfPeriod(wed, c.basis);
    EXPECT_EQ(Text(start), c.start);
    EXPECT_EQ(Text(EndOfPeriod(wed, c.basis)), c.end);
    EXPECT_EQ(rt::Utf16ToUtf8(PeriodDateText(start, c.basis)), c.text);
    EXPECT_EQ(PeriodsBetween(start, EndOfPeriod(later, c.basis), c.basis), c.periods_to_later);
    // Days inside their periods give the same count as the outer boundaries, since a period
    // touched at all counts whole.
    EXPECT_EQ(PeriodsBetween(wed, later, c.basis), c.periods_to_later);
    // Period numbers start at 0 while counts start at 1, hence the difference of one.
    EXPECT_EQ(PeriodNumberFor(later, start, c.basis), c.periods_to_later - 1);
    EXPECT_EQ(PeriodNumberFor(wed, start, c.basis), 0);
    // The day after a period's end starts the next period.
    const TYearMonthDay next = CivilFromDays(DaysFromCivil(EndOfPeriod(wed, c.basis)) + 1);
    EXPECT_EQ(PeriodNumberFor(next, start, c.basis), 1);
    EXPECT_EQ(StartOfPeriodNumber(start, 1, c.basis), next);
    // Backwards there are no periods.
    EXPECT_EQ(PeriodsBetween(next, wed, c.basis), 0);
    // Division must round down here: rounding towards zero would put the day before the start into
    // period 0 for the longer bases.
    EXPECT_LT(PeriodNumberFor(CivilFromDays(DaysFromCivil(start) - 1), start, c.basis), 0);
  }
}

TEST(Periods, LeapDaysYearEndsAndYearsBeforeZero) {
  EXPECT_EQ(Text(EndOfPeriod({2000, 2, 10}, tpb_month)), "2000-02-29");
  EXPECT_EQ(Text(EndOfPeriod({1900, 2, 10}, tpb_month)), "1900-02-28");
  EXPECT_EQ(Text(StartOfPeriod({2004, 1, 1}, tpb_week)), "2003-12-29");  // a Thursday
  EXPECT_EQ(Text(StartOfPeriodNumber({2001, 11, 1}, 3, tpb_month)), "2002-02-01");
  // Three half-years back from July 2001: January 2001, July 2000, January 2000.
  EXPECT_EQ(Text(StartOfPeriodNumber({2001, 7, 1}, -3, tpb_half_year)), "2000-01-01");
  // Year k-periods start at multiples of k, before year 0 as well.
  EXPECT_EQ(Text(StartOfPeriod({-1, 6, 1}, tpb_10_years)), "-0010-01-01");
  // Year -1 belongs to -10..-1, not to the decade that starts at year 0.
  EXPECT_EQ(Text(EndOfPeriod({-1, 6, 1}, tpb_10_years)), "-0001-12-31");
  EXPECT_EQ(Text(StartOfPeriod({-500, 6, 1}, tpb_1000_years)), "-1000-01-01");
  // The last hyphen is the sign of year -1, and years in a span are not padded, unlike the year of
  // a month text.
  EXPECT_EQ(rt::Utf16ToUtf8(PeriodDateText({-1000, 1, 1}, tpb_1000_years)), "-1000--1");
  EXPECT_EQ(rt::Utf16ToUtf8(PeriodDateText({-44, 3, 1}, tpb_month)), "-0044-03");
  // Periods start at -4000, -3000 and so on to 4000, which makes nine; the last is counted though
  // the range ends in its first year.
  EXPECT_EQ(PeriodsBetween({-4000, 1, 1}, {4000, 12, 31}, tpb_1000_years), 9);
  EXPECT_EQ(PeriodsBetween({-4000, 1, 1}, {4000, 12, 31}, tpb_day),
            DaysFromCivil({4000, 12, 31}) - DaysFromCivil({-4000, 1, 1}) + 1);
  // A basis above 11 is a day.
  EXPECT_EQ(TimeLinePlotbaseStr(200), u"day");
  EXPECT_EQ(Text(EndOfPeriod({2001, 3, 7}, 200)), "2001-03-07");
}

}  // namespace
}  // namespace qs
