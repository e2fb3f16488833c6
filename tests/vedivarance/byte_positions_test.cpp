#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/vedivarance/search_rig.h"

namespace qs::test {
namespace {

// The UTF-8 lengths are summed a block of characters at a time: every hit
// after characters of two, three and four bytes (a surrogate pair) and of
// one byte, in and across many blocks, gives its byte offset in the file.
TEST_F(VedivaranceRig, BytePositionsAfterCharactersOfEveryUtf8Length) {
  const char* pieces[] = {"caf\xC3\xA9 ", ("\xE2\x82\xAC" "5 "), "\xF0\x9F\x98\x80 ", "plain words here ",
                          "\xE4\xB8\xAD\xE6\x96\x87 "};
  std::string text;
  std::vector<uint32_t> expected;
  for (int i = 0; i < 400; ++i) {
    text += pieces[i % 5];
    if (i % 37 == 0) {
      expected.push_back(static_cast<uint32_t>(text.size()));
      text += "zebra ";
    }
  }
  NewHolder();
  holder->SetUnicode(true);
  ASSERT_TRUE(Run({Text("mixed.txt", text)}, u"zebra"));
  std::vector<uint32_t> got;
  for (int32_t r = 0; r < List().Count(); ++r) got.push_back(Line(r).base.byte_position);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace qs::test
