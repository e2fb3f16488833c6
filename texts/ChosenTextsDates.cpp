// Dates of chosen texts; see ChosenTextsDates.h.
#include "texts/ChosenTextsDates.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace qs {
namespace {

// Reads an unsigned decimal of at most max_digits at s[*i].
bool Number(std::u16string_view s, size_t* i, int max_digits, int* out) {
  // Callers ask for at most 4 digits, so v cannot overflow. The digits read stay consumed even
  // when a later part fails, which is why the caller goes back to its own start.
  int v = 0, n = 0;
  while (*i < s.size() && n < max_digits && s[*i] >= u'0' && s[*i] <= u'9') {
    v = v * 10 + (s[*i] - u'0');
    ++*i;
    ++n;
  }
  *out = v;
  return n > 0;
}

bool Expect(std::u16string_view s, size_t* i, char16_t c) {
  if (*i < s.size() && s[*i] == c) {
    ++*i;
    return true;
  }
  return false;
}

}  // namespace

std::u16string JulianToStringRemovingConst(double julian, int) {
  // 0 means no date. NaN and infinities must go before the range test, as NaN passes both
  // comparisons and its cast to int64_t is undefined.
  if (julian == 0 || !std::isfinite(julian)) return {};
  double dt = julian - kJulianOfDateTimeZero;
  if (dt < -693593 || dt > 2958465) return {};  // outside years 1-9999
  using namespace std::chrono;
  // Floor, not truncation, gives the day: dt -0.25 belongs to day -1, 1899-12-29, where a bare
  // cast would give 1899-12-30.
  sys_days day = sys_days(year{1899} / December / 30) + days(static_cast<int64_t>(std::floor(dt)));
  year_month_day ymd(day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return std::u16string(buf, buf + 10);
}

bool UserStrDateAndTimeParsed(std::u16string_view text, double* date_time) {
  using namespace std::chrono;
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  int a = 0, b = 0, c = 0;
  year_month_day ymd{};
  size_t start = i;
  if (Number(text, &i, 4, &a) && i - start == 4 && Expect(text, &i, u'-') && Number(text, &i, 2, &b) &&
      Expect(text, &i, u'-') && Number(text, &i, 2, &c)) {
    ymd = year{a} / month{static_cast<unsigned>(b)} / day{static_cast<unsigned>(c)};
  } else {
    // For "05/03/2020" the first form reads only two digits and fails, so reading restarts here
    // with day, month, year.
    i = start;
    if (!(Number(text, &i, 2, &a) && Expect(text, &i, u'/') && Number(text, &i, 2, &b) && Expect(text, &i, u'/') &&
          Number(text, &i, 4, &c)))
      return false;
    ymd = year{c} / month{static_cast<unsigned>(b)} / day{static_cast<unsigned>(a)};
  }
  if (!ymd.ok()) return false;
  int hh = 0, mm = 0, ss = 0;
  if (i < text.size() && text[i] == u' ') {
    ++i;
    if (!Number(text, &i, 2, &hh) || !Expect(text, &i, u':') || !Number(text, &i, 2, &mm)) return false;
    if (Expect(text, &i, u':') && !Number(text, &i, 2, &ss)) return false;
    if (hh > 23 || mm > 59 || ss > 59) return false;
  }
  while (i < text.size() && text[i] == u' ') ++i;
  if (i != text.size()) return false;
  // 1900-01-01 12:00 gives 2 + 43200 / 86400.0 = 2.5. The result is written only here, so a
  // refused text leaves the caller's value as it was.
  const auto d = sys_days(ymd) - sys_days(year{1899} / December / 30);
  *date_time = static_cast<double>(d.count()) + (hh * 3600 + mm * 60 + ss) / 86400.0;
  return true;
}

}  // namespace qs
