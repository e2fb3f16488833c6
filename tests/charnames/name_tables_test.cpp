// The name tables called directly, the dispatcher's stretches and the word
// table they share.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <unordered_map>

#include "names_file.h"
#include "charnames/FindUnicodeName.h"
#include "charnames/UnicodeNameChunks.h"
#include "charnames/UnicodeNameWords.h"

namespace {

using namespace qs::charnames;
using charnames_test::NameLine;
using charnames_test::NamesFileLines;

const std::array<NameTableFunction, 18> kTables = {
    UnicodeNameChunk01, UnicodeNameChunk02, UnicodeNameChunk03, UnicodeNameChunk04,
    UnicodeNameChunk05, UnicodeNameChunk06, UnicodeNameChunk07, UnicodeNameChunk08,
    UnicodeNameChunk09, UnicodeNameChunk10, UnicodeNameChunk11, UnicodeNameChunk12,
    UnicodeNameChunk13, UnicodeNameChunk14, UnicodeNameChunk15, UnicodeNameChunk16,
    UnicodeNameChunk17, UnicodeNameChunk18,
};

std::u16string Call(NameTableFunction table, uint32_t code_point, std::u16string name = u"an earlier, longer name") {
  table(code_point, name);
  return name;
}

// Table n lists exactly lines 1024(n-1)+1 to 1024n: each of its lines gives
// its name; the neighbouring tables' lines and large values give "unknown".
TEST(NameTables, EachTableListsExactlyItsRunOfLines) {
  const auto& lines = NamesFileLines();
  for (size_t n = 0; n < kTables.size(); ++n) {
    const size_t first = n * 1024;
    const size_t last = std::min(first + 1024, lines.size()) - 1;
    for (size_t i = first; i <= last; ++i)
      ASSERT_EQ(Call(kTables[n], lines[i].code_point), lines[i].name) << "table " << n + 1 << " line " << i + 1;
    if (first > 0) {
      EXPECT_EQ(Call(kTables[n], lines[first - 1].code_point), u"unknown") << n + 1;
    }
    if (last + 1 < lines.size()) {
      EXPECT_EQ(Call(kTables[n], lines[last + 1].code_point), u"unknown") << n + 1;
    }
    for (uint32_t cp : {0x0000FFFFu, 0x110000u, 0x80000000u, 0xFFFFFFFFu})
      EXPECT_EQ(Call(kTables[n], cp), u"unknown") << n + 1;
  }
  EXPECT_EQ(lines.size(), 17 * 1024u + 312u);
}

// The dispatcher hands the first line of each table to that table and the
// values just below it to the table before, which answers for the gap.
TEST(NameTables, DispatcherStretchesMeetAtEachTablesFirstLine) {
  const auto& lines = NamesFileLines();
  for (size_t n = 1; n < kTables.size(); ++n) {
    const NameLine& opening = lines[n * 1024];
    const NameLine& closing = lines[n * 1024 - 1];
    std::u16string name = u"stale";
    FindUnicodeName(opening.code_point, name);
    EXPECT_EQ(name, opening.name);
    FindUnicodeName(closing.code_point, name);
    EXPECT_EQ(name, closing.name);
  }
  std::u16string name;
  FindUnicodeName(0x0FBD, name);  // routed to table 3, listed nowhere
  EXPECT_EQ(name, u"unknown");
}

// Every distinct word of the names once, letter case apart, "unknown" and
// "<control>" first, then in order of first use.
TEST(NameWords, OneEntryPerDistinctWordInOrderOfFirstUse) {
  ASSERT_EQ(UnicodeNameWords.Count, 7292);
  EXPECT_EQ(UnicodeNameWords[kUnknownWord], u"unknown");
  EXPECT_EQ(UnicodeNameWords[kControlWord], u"<control>");

  std::vector<std::u16string> expected = {u"unknown", u"<control>"};
  std::set<std::u16string> seen(expected.begin(), expected.end());
  for (const auto& line : NamesFileLines()) {
    size_t start = 0;
    while (start <= line.name.size()) {
      size_t space = line.name.find(u' ', start);
      if (space == std::u16string::npos) space = line.name.size();
      std::u16string word = line.name.substr(start, space - start);
      if (seen.insert(word).second) expected.push_back(word);
      start = space + 1;
    }
  }
  ASSERT_EQ(expected.size(), UnicodeNameWords.Count);
  for (uint16_t i = 0; i < UnicodeNameWords.Count; ++i) EXPECT_EQ(UnicodeNameWords[i], expected[i]) << i;
  // Letter case separates words.
  for (const char16_t* word : {u"IDEOGRAPH", u"Ideograph", u"PRIVATE", u"Private", u"HIGH", u"High"})
    EXPECT_EQ(seen.count(word), 1u);
}

}  // namespace
