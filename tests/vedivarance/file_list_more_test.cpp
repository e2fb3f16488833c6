// The vedivarance file list's look-up by name, its search and replace in
// names, its grid cells, and the jump list's text numbers.
#include <gtest/gtest.h>

#include <memory>

#include "engine/BaseHolder.h"
#include "indexes/HitlinerJumpToList.h"
#include "vedivarance/HitlinerFilenames.h"

namespace qs {
namespace {

class FileListLookups : public ::testing::Test {
 protected:
  void SetUp() override { holder.SetLCID(0x0409); }
  void Add(const std::u16string& name) {
    THitlinerFilenameEntryRecPlus r;
    r.base.full_filename = name;
    list.Add(std::make_unique<THitlinerFilenameEntry>(&list, r));
  }
  // Declared before list, which is built with its address: members are destroyed in reverse order,
  // so the holder outlives the list.
  TQSBaseHolder holder;
  THitlinerFilenamelist list{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
};

TEST_F(FileListLookups, AnExactNameIsFoundBeforeOneDifferingInCase) {
  Add(u"/a/Cat.txt");
  Add(u"/a/cat.txt");
  // Row 0 would match if case were ignored, yet the exact name in row 1 wins. With no exact match,
  // as for "/A/CAT.TXT", the first row differing in case is given.
  EXPECT_EQ(list.IndexOfAFilename(u"/a/cat.txt", false), 1);
  EXPECT_EQ(list.IndexOfAFilename(u"/a/Cat.txt", false), 0);
  EXPECT_EQ(list.IndexOfAFilename(u"/A/CAT.TXT", false), 0);
  EXPECT_EQ(list.IndexOfAFilename(u"/a/dog.txt", false), -1);
}

TEST_F(FileListLookups, SearchAndReplaceInFoldersOrNames) {
  Add(u"/old/dir/old.txt");
  Add(u"/x/OLD.txt");
  Add(u"plain.txt");
  // True searches the folder part and false the name. Case is ignored in both, and the result
  // counts the names changed: "OLD.txt" is left alone here, as its folder "/x/" has no match, but
  // is counted in the second call.
  EXPECT_EQ(list.DoAFilenameSearchAndReplace(u"Old", u"new", true), 1);
  EXPECT_EQ(list.GetAFullFilename(0, false), u"/new/dir/old.txt");  // the first occurrence only
  EXPECT_EQ(list.GetAFullFilename(1, false), u"/x/OLD.txt");
  EXPECT_EQ(list.DoAFilenameSearchAndReplace(u"old", u"young", false), 2);
  EXPECT_EQ(list.GetAFullFilename(0, false), u"/new/dir/young.txt");
  EXPECT_EQ(list.GetAFullFilename(1, false), u"/x/young.txt");
  EXPECT_EQ(list.DoAFilenameSearchAndReplace(u"", u"z", false), 0);
  // "plain.txt" has no folder part, so a folder search finds nothing in it.
  EXPECT_EQ(list.DoAFilenameSearchAndReplace(u"plain", u"p/q", true), 0);
  EXPECT_EQ(list.GetAFullFilename(2, false), u"plain.txt");
}

TEST_F(FileListLookups, GridCellsShowTheNameWithItsStatusAndTheRowNumber) {
  Add(u"/surely/not/here.txt");
  Add(QS_SOURCE_DIR u"/README.md");
  int32_t row = 0;
  TGrid_data_rec c = list.DrawgridDataRec(1, row, kHitlinerFilenamesGridKind);
  EXPECT_EQ(c.text, u"/surely/not/here.txt");
  EXPECT_EQ(c.file_status, fs_missing);
  row = 1;
  c = list.DrawgridDataRec(1, row, kHitlinerFilenamesGridKind);
  EXPECT_EQ(c.file_status, fs_present);
  // Column 0 counts rows from 1, so row 1 shows "2".
  c = list.DrawgridDataRec(0, row, kHitlinerFilenamesGridKind);
  EXPECT_EQ(c.text, u"2");
}

TEST(JumpList, FilenumbersOnceInOrderOfFirstPlace) {
  THitlinerJumpToList jumps;
  EXPECT_TRUE(jumps.Filenumbers().empty());
  // The order is that of adding, not of the second argument: sorted by that, the texts would come
  // out as 0, 1, 2.
  for (int32_t t : {2, 0, 2, 1, 0}) jumps.Add(t, 10 * t);
  EXPECT_EQ(jumps.Filenumbers(), (std::vector<int32_t>{2, 0, 1}));
}

}  // namespace
}  // namespace qs
