// Dates of chosen texts: date-times are days since 1899-12-30 (UTC here),
// Julian dates are Julian day numbers (the date-time plus 2,415,018.5), and
// the texts users type in plain lists are "YYYY-MM-DD[ HH:MM[:SS]]" or
// "DD/MM/YYYY".
#pragma once

#include <string>
#include <string_view>

namespace qs {

inline constexpr double kJulianOfDateTimeZero = 2415018.5;

inline double DateTimeToJulianAddingConst(double date_time) { return date_time + kJulianOfDateTimeZero; }

// "YYYY-MM-DD" of a Julian date; "" for 0. The plot basis is not used.
std::u16string JulianToStringRemovingConst(double julian, int plot_basis = 0);

// Parses a typed date into a date-time; false when it is not one.
bool UserStrDateAndTimeParsed(std::u16string_view text, double* date_time);

}  // namespace qs
