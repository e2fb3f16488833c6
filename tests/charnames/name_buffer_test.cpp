// Copying a name into the caller's 101-unit buffer: the cut at 100 units and
// the stop at a zero unit, which no real name reaches.
#include "charnames/NameBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qs::charnames;

std::vector<char16_t> Fill(std::u16string_view name) {
  std::vector<char16_t> buffer(120, char16_t{0x5555});
  ClearNameBuffer(buffer.data());
  CopyNameToBuffer(name, buffer.data());
  return buffer;
}

TEST(NameBuffer, CutsAt100UnitsAndKeepsUnit100Zero) {
  const std::u16string long_name(150, u'X');
  const auto buffer = Fill(long_name);
  EXPECT_EQ(std::u16string(buffer.data()), long_name.substr(0, 100));
  EXPECT_EQ(buffer[100], 0);
  for (size_t i = 101; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0x5555) << i;
}

TEST(NameBuffer, ExactlyHundredUnitsFitWithTheirTerminator) {
  const std::u16string name(100, u'Y');
  const auto buffer = Fill(name);
  EXPECT_EQ(std::u16string(buffer.data()), name);
  EXPECT_EQ(buffer[101], 0x5555);
}

TEST(NameBuffer, StopsAtAZeroUnit) {
  const std::u16string name(u"AB\0CD", 5);
  const auto buffer = Fill(name);
  EXPECT_EQ(std::u16string(buffer.data()), u"AB");
  for (size_t i = 2; i < kNameBufferUnits; ++i) EXPECT_EQ(buffer[i], 0) << i;
}

}  // namespace
