/*
 * Checks the text of 64-bit integers grouped in threes by running a table of values and expected
 * UTF-16 strings through one loop.
 */
#include "engine/ExportText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// The smallest int64_t has no positive counterpart, so negating it in 64 bits before grouping
// would overflow.
TEST(GroupedDigits, GroupsOfThreeWithTheSignInFront) {
  const struct {
    int64_t value;
    const char16_t* expected;
  } cases[] = {
      {0, u"0"},
      {7, u"7"},
      {999, u"999"},
      {1000, u"1,000"},
      {123456, u"123,456"},
      {1234567, u"1,234,567"},
      {-1, u"-1"},
      {-999, u"-999"},
      {-1234, u"-1,234"},
      {-123456, u"-123,456"},  // no separator after the sign
      {-1234567, u"-1,234,567"},
      {std::numeric_limits<int64_t>::max(), u"9,223,372,036,854,775,807"},
      {std::numeric_limits<int64_t>::min(), u"-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(qs::GroupedDigits(c.value), std::u16string(c.expected)) << c.value;
}

}  // namespace
