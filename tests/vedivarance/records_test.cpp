/*
 * Exercises the records behind a vedivarance list one at a time, without running a search:
 * source-file entries, tag positions, unused files and single lines. The file tests share a
 * fixture of three texts added out of alphabetical order, so that a text's row and its place in
 * the search differ once the list is sorted. The line tests make a record with MakeLineRec or by
 * hand, then pass it to the functions under test or wrap it in an entry. Word positions run from
 * 45 to 55 with the search word at 50, and arrays over them are indexed by position minus 45.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/BaseHolder.h"
#include "line_text_support.h"
#include "reader/TagSwapLists.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/TagPositions.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

// Fixed values for date, version and contents let a test compare each field after the record has
// passed through a file-list entry.
TChosenFileDetailsFullRec Chosen(const std::u16string& folder, const std::u16string& name, int64_t size = 100) {
  TChosenFileDetailsFullRec d;
  d.folder = folder;
  d.short_name = name;
  d.size = size;
  d.julian_date = 2460000.5;
  d.version = 2;
  d.contents = fc_UTF8;
  return d;
}

class FileList : public ::testing::Test {
 protected:
  // files.Count() is read before the entry is added, so the entries get the numbers 0, 1 and 2 in
  // the order of searching.
  void SetUp() override {
    // Texts searched in this order: c, a, b.
    for (auto name : {u"c.txt", u"a.txt", u"b.txt"})
      files.Add(std::make_unique<THitlinerFilenameEntry>(&files, Chosen(u"/corpus", name), files.Count()));
  }
  // Declared before the list that is given its address, so it is destroyed after that list.
  TQSBaseHolder holder;
  THitlinerFilenamelist files{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
};

TEST_F(FileList, EntryFromAChosenText) {
  EXPECT_EQ(files.ListType(), lt_vedivarance_filenames);
  EXPECT_EQ(files.BaseGridKind(), kHitlinerFilenamesGridKind);
  const THitlinerFilenameEntryRecPlus r = files.GetAnEntryRec(1, false);
  EXPECT_EQ(r.base.full_filename, u"/corpus/a.txt");
  EXPECT_EQ(r.base.filestatus, fs_present);
  // A new entry has -1 for its word count until one is set. A number outside the list gives 0
  // instead, as a later test shows.
  EXPECT_EQ(r.base.words_in_source_file, -1);
  EXPECT_EQ(r.other_data.zero_based_filename_num, 1);
  EXPECT_EQ(r.other_data.file_size, 100);
  EXPECT_EQ(r.other_data.TextualDateAndTime, 2460000.5);
  EXPECT_EQ(r.other_data.version, 2);
  EXPECT_EQ(r.other_data.KindOfFile[0], fc_UTF8);
  // On the way back the full name is split into folder and short name again, and the folder number
  // comes back as -1.
  const TChosenFileDetailsFullRec back = files.Entry(1)->DataAsChosenFileRec();
  EXPECT_EQ(back.folder, u"/corpus");
  EXPECT_EQ(back.short_name, u"a.txt");
  EXPECT_EQ(back.folder_num, -1);
  EXPECT_EQ(back.wanted, fw_found);
}

TEST_F(FileList, MappedNumbersFollowASort) {
  files.Set1Sort(0, 1);
  files.SetSortAscending(0, false);
  files.DoASort(1, 0, files.Count() - 1);
  EXPECT_EQ(files.GetAFullFilename(0, false), u"/corpus/c.txt");
  EXPECT_EQ(files.GetAFullFilename(2, false), u"/corpus/a.txt");
  // Sorted downwards the rows are c, b, a, so row 0 holds text 0, row 1 text 2 and row 2 text 1. A
  // mapped lookup of 1 finds the row that holds 1, which is row 2, a.txt.
  EXPECT_EQ(files.OriginalFilenumbers, (std::vector<int32_t>{0, 2, 1}));
  // Mapped, a number is the order in which the texts were searched.
  EXPECT_EQ(files.GetAFullFilename(0, true), u"/corpus/c.txt");
  EXPECT_EQ(files.GetAFullFilename(1, true), u"/corpus/a.txt");
  EXPECT_EQ(files.GetAFullFilename(2, true), u"/corpus/b.txt");
  // These values are written by search number 1 and read back by row 2; both reach a.txt. The
  // status below goes the same way from number 2 to row 1, b.txt.
  files.SetHits(1, true, 7);
  files.SetWordsInSourceFile(1, true, 70);
  files.SetStillInVedivarance(1, true, true);
  EXPECT_EQ(files.GetAnEntryRec(2, false).other_data.hits_this_file, 7);
  EXPECT_EQ(files.GetAnEntryRec(2, false).base.words_in_source_file, 70);
  EXPECT_TRUE(files.GetStillInVedivarance(2, false));
  files.SetAFileStatus(2, true, fs_missing);
  EXPECT_EQ(files.GetAFileStatus(1, false), fs_missing);
  // The name search ignores case.
  EXPECT_EQ(files.IndexOfAFilename(u"/CORPUS/B.TXT", false), 1);
  // Here the flag works on the answer: b.txt is in row 1, and mapped it is reported by its search
  // number, 2.
  EXPECT_EQ(files.IndexOfAFilename(u"/CORPUS/B.TXT", true), 2);
  EXPECT_EQ(files.IndexOfAFilename(u"/corpus/d.txt", false), -1);
}

TEST_F(FileList, NumbersOutsideTheListGiveEmptyValues) {
  // One number below the list, one just past its three rows and one far past them. Reads give
  // blank values and the write is dropped, whether or not the number is to be mapped.
  for (int32_t n : {-1, 3, 1000}) {
    for (bool mapped : {false, true}) {
      EXPECT_EQ(files.GetAFullFilename(n, mapped), u"");
      EXPECT_EQ(files.GetAFileStatus(n, mapped), fs_not_checked);
      EXPECT_FALSE(files.GetStillInVedivarance(n, mapped));
      EXPECT_EQ(files.GetAnEntryRec(n, mapped).base.words_in_source_file, 0);
      files.SetHits(n, mapped, 5);  // nothing happens
    }
  }
  // A number above the table's range maps to itself; one inside it that no
  // row holds maps to none.
  files.EnsureOrderTableAllocated();
  EXPECT_EQ(files.IndexOfOriginalFilenumber(5), 5);
  // A table set by hand in which 1 is absent and 2 stands twice: the absent number gives -1 and
  // the repeated one its first row, 1.
  files.OriginalFilenumbers = {0, 2, 2};
  EXPECT_EQ(files.IndexOfOriginalFilenumber(1), -1);
  EXPECT_EQ(files.IndexOfOriginalFilenumber(2), 1);
  // Removing an entry frees it and its row.
  files.Remove(1);
  EXPECT_EQ(files.Count(), 2);
  EXPECT_EQ(files.GetAFullFilename(1, false), u"/corpus/b.txt");
  // b.txt was built with number 2; after the removal and this call its record says 1, the row it
  // now has.
  files.SetOriginalFilenumber(1);
  EXPECT_EQ(files.GetAnEntryRec(1, false).other_data.zero_based_filename_num, 1);
}

TEST(TagPositions, ColoursNumbersAndEmptyValues) {
  TTagPositionsList list;
  for (int16_t n : {0, 1, 2, 3}) {
    TTagPositionRec r;
    r.tagnumber_1Based = n;
    r.tag_colours[0] = 11;
    list.Add(r);
  }
  // Tag numbers count from 1, so tags 1 and 2 take their colours from elements 0 and 1. Numbers 0
  // and 3 have no element here and keep their 11.
  std::vector<TStoredTagRec> tags(2);
  tags[0].foreground_colour = 100;
  tags[0].background_colour = 101;
  tags[1].foreground_colour = 200;
  tags[1].background_colour = 201;
  list.ChangeColoursTo(tags);
  EXPECT_EQ(list.Items()[0].tag_colours[0], 11);
  EXPECT_EQ(list.Items()[1].tag_colours[0], 100);
  EXPECT_EQ(list.Items()[2].tag_colours[1], 201);
  EXPECT_EQ(list.Items()[3].tag_colours[0], 11);

  TTagPositionRec beyond;
  // Past the end the record comes back as a default one with tag number -1, whereas TagNumberAt
  // answers 0, so a caller must test for the value that belongs to the function it used.
  TTagPositionsList::TagPositionAt(&list, 4, beyond);
  TTagPositionRec expected;
  expected.tagnumber_1Based = -1;
  EXPECT_EQ(beyond, expected);
  EXPECT_EQ(TTagPositionsList::TagNumberAt(&list, 2), 2);
  EXPECT_EQ(TTagPositionsList::TagNumberAt(&list, 4), 0);
  EXPECT_EQ(TTagPositionsList::SortLevelHighlightKind(1), 5);
  EXPECT_EQ(TTagPositionsList::SortLevelHighlightKind(0), 4);
  EXPECT_EQ(TTagPositionsList::SortLevelHighlightKind(7), 4);
  list.SetToZeroLength(1);
  list.SetToZeroLength(9);
  list.extrainfo.version = 2;
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.extrainfo.version, 0);
}

TEST(UnusedFiles, ListOperations) {
  TUnusedFileList list;
  list.Clear();
  EXPECT_EQ(list.version_num(), 1);
  for (auto name : {u"/b/Zeta.txt", u"/b/alpha.txt", u"/a/Beta.txt"}) {
    TUnusedFileRec r;
    r.filename = name;
    // Counts of 10, 11 and 12 tie each record to its name; the 12 found with Beta after the sort
    // shows that whole records moved.
    r.old.wordcount = static_cast<int32_t>(list.Count() + 10);
    list.Add(r);
  }
  // The lookup ignores case, unlike the sort below, where capital Z comes before small a.
  EXPECT_EQ(list.IndexOfAFilename(u"/B/ALPHA.TXT"), 1);
  EXPECT_EQ(list.IndexOfAFilename(u"/b/none.txt"), -1);
  list.SortAlphabetically();  // code units: "/a/B" < "/b/Z" < "/b/a"
  EXPECT_EQ(list.Items()[0].filename, u"/a/Beta.txt");
  EXPECT_EQ(list.Items()[1].filename, u"/b/Zeta.txt");
  EXPECT_EQ(list.Items()[2].filename, u"/b/alpha.txt");
  TUnusedFileRec r;
  list.GetAnUnusedFileRec(0, r);
  EXPECT_EQ(r.old.wordcount, 12);
  // r still holds the Beta record, so this also shows that an index past the end blanks the
  // caller's record and leaves no old values in it.
  list.GetAnUnusedFileRec(3, r);
  EXPECT_EQ(r.filename, u"");
  EXPECT_EQ(r.old.wordcount, 0);
}

TEST(LineRecord, SpanLimitsAndTagSortNumbers) {
  // With cat at 50, aa, bb, cc and dd take positions 46 to 49, and ee, ff and gg take 51 to 53.
  THitlinerEntryRec rec = test::MakeLineRec(u"aa bb. cc dd cat ee ff. gg", u"cat");
  rec.base.fixed_sort_positions[48 - 45].barrier = cs_sentence;  // "bb" ends a sentence (set by hand)
  // Without a stop level the span runs to the words present.
  EXPECT_EQ(SpanLimitFromCentre(false, 45, cs_none, rec), 46);
  // Rightwards each position is looked at itself: the walk stops on the
  // first empty one, past the last word.
  EXPECT_EQ(SpanLimitFromCentre(true, 55, cs_none, rec), 54);
  // Position 52 has a word, ff, so the limit asked for is returned as it is.
  EXPECT_EQ(SpanLimitFromCentre(true, 52, cs_none, rec), 52);
  EXPECT_EQ(SpanLimitFromCentre(true, 55, cs_punctuation, rec), 52);  // "ff." ends at a full stop
  EXPECT_EQ(SpanLimitFromCentre(false, 48, cs_none, rec), 48);
  // At sentence level, a barrier on the word to the left stops before it.
  EXPECT_EQ(SpanLimitFromCentre(false, 45, cs_sentence, rec), 49);

  // Tag runs ending where words 49 and 51 start give them their run numbers.
  THitlinerEntryRec t = test::MakeLineRec(u"one two cat three", u"cat");
  // start_position counts from the midpoint. Adding both and taking off the run's two characters
  // makes the run end exactly where the word starts.
  const int32_t m = t.base.midpoint;
  TTagPositionRec run;
  run.used_length = 2;
  run.tag_position = static_cast<int16_t>(m + t.base.fixed_sort_positions[49 - 45].start_position - 2);
  t.tag_positions_in_line.Add(run);
  run.tag_position = static_cast<int16_t>(m + t.base.fixed_sort_positions[51 - 45].start_position - 2);
  t.tag_positions_in_line.Add(run);
  FindTagSortNumbers(t);
  const TTagPositionsExtra& n = t.tag_positions_in_line.extrainfo;
  // Runs are numbered from 1 in list order; the 0 at the search word says that no run ends where
  // it starts.
  EXPECT_EQ(n.TagSortNumber(49 - 45), 1);
  EXPECT_EQ(n.TagSortNumber(50 - 45), 0);
  EXPECT_EQ(n.TagSortNumber(51 - 45), 2);
}

TEST(LineEntry, DuplicatesCompareMidpointAndText) {
  TQSBaseHolder holder;
  TVedivaranceList list(&holder, &MakeEntryOf<TVedivaranceEntry>, 0);
  // Three hundred characters on the left let a window that begins 250 before the midpoint start
  // inside the line.
  const std::u16string left(300, u'x');
  auto line = [&](const std::u16string& tail) {
    return std::make_unique<TVedivaranceEntry>(&list, test::MakeLineRec(left + u" cat " + tail, u"cat"));
  };
  const std::u16string long_tail(600, u'y');
  // Long lines: only the 500 characters from midpoint - 250 count.
  auto a = line(long_tail + u"A");
  // A and B come some 600 characters after the search word, well past the end of the window, so
  // the difference goes unseen.
  auto b = line(long_tail + u"B");
  EXPECT_TRUE(a->IsDuplicateOf(*b));
  // Short lines: the whole texts.
  auto c = line(u"end A");
  auto d = line(u"end B");
  EXPECT_FALSE(c->IsDuplicateOf(*d));
  EXPECT_TRUE(c->IsDuplicateOf(*line(u"end A")));
  // Different midpoints are never duplicates.
  auto e = std::make_unique<TVedivaranceEntry>(&list, test::MakeLineRec(u"y" + left + u" cat end A", u"cat"));
  // The extra letter at the front moves the midpoint by one, although the words around it are the
  // same.
  EXPECT_FALSE(c->IsDuplicateOf(*e));
}

TEST(LineEntry, TextsCellsAndConversion) {
  TQSBaseHolder holder;
  holder.SetUnicode(false);
  holder.SetCodePage(1252);
  TVedivaranceList list(&holder, &MakeEntryOf<TVedivaranceEntry>, 0);
  THitlinerFilenamelist files(&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0);
  files.Add(std::make_unique<THitlinerFilenameEntry>(&files, Chosen(u"/corpus", u"one.txt"), 0));
  list.file_list = &files;
  settings::TConcSettingsRec32 conc{};
  // The settings are reached through a pointer, so the change to ShowFullFilenamePath below takes
  // effect at the next read of the cell.
  list.conc_settings = &conc;

  THitlinerEntryRec rec;
  // This number counts from 1, so 1 means row 0 of the file list.
  rec.base.filename_num_original = 1;
  rec.base.midpoint = 6;
  rec.conc_line.reset(NewWordA("caf\xE9 o cat x"));
  rec.MutableRare().tag_context.reset(NewWordA("<h>"));
  TVedivaranceEntry e(&list, std::move(rec));
  EXPECT_EQ(e.GetAWordAsString(0, 1), u"caf\u00E9 o cat x");
  EXPECT_EQ(e.GetAWordAsString(0, 3), u"<h>");
  EXPECT_EQ(e.GetAWordAsString(0, 13), u"one.txt");
  conc.ShowFullFilenamePath = 1;
  EXPECT_EQ(e.GetAWordAsString(0, 13), u"/corpus/one.txt");
  e.SetAWordAsString(0, 2, u"set A");
  // Column 1 is the line itself and is not writable: the length of 12 checked below is still that
  // of the text set above.
  e.SetAWordAsString(0, 1, u"ignored");
  EXPECT_EQ(e.GetAWordAsString(0, 2), u"set A");
  EXPECT_EQ(e.MainWordLength(), 12);
  // From 1-based index midpoint - numchars div 2.
  EXPECT_EQ(e.VedivaranceCharactersAroundMidpoint(4), u"\u00E9 o ");
  EXPECT_EQ(e.VedivaranceCharactersAroundMidpoint(8), u"af\u00E9 o ca");
  // Half of 40 would put the start at 6 - 20 = -14, so the text is taken from its first character
  // and the twelve present are returned.
  EXPECT_EQ(e.VedivaranceCharactersAroundMidpoint(40), u"caf\u00E9 o cat x");

  // The entry is converted before the holder is switched to Unicode, so that stored characters and
  // flag agree when the cells are read again. The tag context has to be converted along with the
  // line.
  e.ConvertEntryToUnicode(1252);
  holder.SetUnicode(true);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(e.MainWordAsPointer())), u"caf\u00E9 o cat x");
  EXPECT_EQ(e.GetAWordAsString(0, 3), u"<h>");
}

}  // namespace
}  // namespace qs
