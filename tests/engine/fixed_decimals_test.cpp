// Fixed-decimal text: the double as held, rounded, an exact tie to even, no
// sign on a value that shows as zero.
#include "engine/ExportText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(FormattedWithDecimals, RoundsTheValueAsHeld) {
  const struct {
    double value;
    int32_t decimals;
    const char16_t* expected;
  } cases[] = {
      {1.115, 2, u"1.11"},  // held as 1.11499...; scaling first gave 111.5 and "1.12"
      {-1.115, 2, u"-1.11"},
      {1.005, 2, u"1.00"},
      {2.675, 2, u"2.67"},
      {0.125, 2, u"0.12"},  // exact ties go to the even digit
      {0.375, 2, u"0.38"},
      {-0.125, 2, u"-0.12"},
      {2.5, 0, u"2"},
      {3.5, 0, u"4"},
      {-2.5, 0, u"-2"},
      {-3.5, 0, u"-4"},
      {0.0, 0, u"0"},
      {0.0, 3, u"0.000"},
      {-0.0, 2, u"0.00"},  // a value that shows as zero has no sign
      {-0.001, 2, u"0.00"},
      {-0.5, 0, u"0"},
      {-0.4, 0, u"0"},
      {-0.6, 0, u"-1"},
      {1234.5678, 3, u"1234.568"},
      {-1234.5678, 1, u"-1234.6"},
      {4.445, 2, u"4.45"},  // held above the tie; scaling first gave 444.5 and "4.44"
      {99.995, 2, u"100.00"},
      {static_cast<double>(0.1f), 3, u"0.100"},
      {static_cast<double>(2.345f), 2, u"2.35"},  // the float is held above 2.345
      {1e17, 2, u"100000000000000000.00"},
      {-1e17, 0, u"-100000000000000000"},
      {1.5, -1, u"2"},                    // decimals below 0 count as 0
      {1.0, 20, u"1.000000000000000"},    // and above 15 as 15
      {std::nan(""), 2, u""},
      {std::numeric_limits<double>::infinity(), 2, u""},
      {-std::numeric_limits<double>::infinity(), 0, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qs::FormattedWithDecimals(c.value, c.decimals), std::u16string(c.expected))
        << c.value << " to " << c.decimals;
}

// Every value agrees with the C library's correctly rounded "%.*f", apart
// from the sign of a zero: also near ties, where the quick path must not be
// taken.
TEST(FormattedWithDecimals, AgreesWithTheCorrectlyRoundedText) {
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> digits(0, 6), scale(-3, 12);
  for (int i = 0; i < 200000; ++i) {
    const int decimals = digits(random);
    double value = unit(random) * std::pow(10.0, scale(random));
    // Every fourth value lies on or next to a decimal tie.
    if (i % 4 == 0) {
      const double p = std::pow(10.0, decimals);
      value = (std::trunc(value * p) + 0.5) / p;
      if (i % 8 == 0) value = std::nextafter(value, i % 16 == 0 ? 0.0 : 2 * value);
    }
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string expected = buf;
    if (expected[0] == '-' && expected.find_first_not_of("0.", 1) == std::string::npos) expected.erase(0, 1);
    ASSERT_EQ(qs::FormattedWithDecimals(value, decimals), std::u16string(expected.begin(), expected.end()))
        << value << " to " << decimals;
  }
}

}  // namespace
