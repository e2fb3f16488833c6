#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/TextPlaces.h"

namespace qs {
namespace {

// Every unit's place in a UTF-8 text decoded to UTF-16 is the UTF-8 length
// of the units before it, across blocks, for characters of one to four
// bytes; U+FFFD (the reader's mark of one damaged byte) counts one.
TEST(TextPlaces, Utf8PlacesAreTheBytesBeforeEachUnit) {
  const std::u16string pieces[] = {u"a", u"\u00e9", u"\u20ac", u"\U0001F600", u"\uFFFD", u" "};
  const int64_t bytes[] = {1, 2, 3, 4, 1, 1};
  std::u16string all;
  std::vector<int64_t> expected;
  int64_t at = 3;  // after a signature
  // A mixed run over several blocks, then one of each kind of unit last.
  for (int i = 0; i < 506; ++i) {
    const int k = i < 500 ? (i * 7 + i / 13) % 6 : i - 500;
    all += pieces[k];
    for (size_t u = 0; u < pieces[k].size(); ++u) {
      expected.push_back(at);
      at += bytes[k] / static_cast<int64_t>(pieces[k].size());
    }
  }
  ASSERT_EQ(all.size(), expected.size());
  TTextPlaces places;
  places.SetUtf8(3, all.data(), static_cast<int32_t>(all.size()));
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(places.At(static_cast<int32_t>(i)), expected[i]) << i;
  EXPECT_EQ(places.At(static_cast<int32_t>(all.size())), at);  // just past the end
  // Fixed widths: one byte a unit, or two.
  places.SetFixed(100, 2);
  EXPECT_EQ(places.At(5), 110);
  places.SetFixed(100, 1);
  EXPECT_EQ(places.At(5), 105);
}

}  // namespace
}  // namespace qs
