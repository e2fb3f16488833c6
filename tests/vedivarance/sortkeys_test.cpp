/*
 * Checks the table that ties sort keys to their names and to the collocate positions, and the
 * choice of a key for a clicked header column, which is asked of a list without rows.
 */
#include <gtest/gtest.h>

#include "engine/BaseHolder.h"
#include "vedivarance/SortKeyNames.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

TEST(SortKeyNames, TableNamesAndPositions) {
  EXPECT_EQ(u"L5", SortKeyName(0));
  EXPECT_EQ(u"Centre", SortKeyName(5));
  EXPECT_EQ(u"R5", SortKeyName(10));
  EXPECT_EQ(u"Filename", SortKeyName(13));
  EXPECT_EQ(u"position in file", SortKeyName(30));
  EXPECT_EQ(u"", SortKeyName(31));
  EXPECT_EQ(u"", SortKeyName(-1));
  // Would fail if two keys shared a name, as a lookup gives one key back.
  for (int32_t k = 0; k < kSortKeyNameCount; ++k) EXPECT_EQ(k, SortKeyFromName(SortKeyName(k)));
  EXPECT_EQ(13, SortKeyFromName(u"FILENAME"));
  EXPECT_EQ(-1, SortKeyFromName(u"nothing"));
  EXPECT_EQ(-1, SortKeyFromName(u""));
  // Keys 0..10 name the positions 45..55.
  for (int32_t k = 0; k <= 10; ++k) EXPECT_EQ(SortKeyName(k), SpanPositionName(45 + k));
  EXPECT_EQ(u"L50", SpanPositionName(0));
  EXPECT_EQ(u"R51", SpanPositionName(101));
  EXPECT_EQ(u"", SpanPositionName(102));
}

TEST(SortKeyNames, ClickedColumnsGiveTheirKeys) {
  TQSBaseHolder holder;
  TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
  struct Case {
    // The level counts as well as the column: column 13 gives key 13 at level 0 but 18 at level 1.
    int32_t level, column, key;
  } cases[] = {{0, 13, 13}, {1, 13, 18}, {0, 5, 19}, {1, 5, 20}, {2, 6, 19}, {0, 15, 17}};
  for (const Case& c : cases)
    EXPECT_EQ(c.key, list.HeaderColumnToSortNeeded(c.level, c.column)) << c.level << "," << c.column;
}

}  // namespace
}  // namespace qs
