// The grid cells of vedivarance lines (the line centred on its hit, the file
// name, the date, numbers), the search word copied to the set column, and a
// line re-read from its source with more context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "search_rig.h"
#include "tests/support/shared_block_environment.h"
#include "line_text_support.h"
#include "vedivarance/HitlinerFilenames.h"

namespace qs::test {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SharedBlockEnvironment("vdc"));

using Cells = VedivaranceRig;

TGrid_data_rec Cell(TVedivaranceList& list, int32_t true_col, int32_t row) {
  // Without headings a grid column is its true column.
  int32_t grid_col = list.GridHeadings().GridColumnOf(true_col);
  if (grid_col < 0) grid_col = true_col;
  return list.DrawgridDataRec(grid_col, row, list.BaseGridKind());
}

TEST_F(Cells, LineFileNameDateAndNumbers) {
  Conc([](auto& s) { s.CharactersToSaveOnDisk = 21; });
  ASSERT_TRUE(Run({Text("t.txt", "one two three four five cat six seven eight nine ten")}, u"cat"));
  ASSERT_EQ(List().Count(), 1);
  const TGrid_data_rec line = Cell(List(), 1, 0);
  EXPECT_EQ(line.kind, 6);
  EXPECT_EQ(line.text.size(), 21u);
  // Centred: the hit's middle character is the cell's middle one.
  EXPECT_EQ(line.text.substr(9, 3), u"cat");
  EXPECT_EQ(line.hit_length, 3);
  EXPECT_EQ(line.text.substr(static_cast<size_t>(line.hit_position), 3), u"cat");
  EXPECT_NE(line.second_text.find(u"cat"), std::u16string::npos);
  const TThreeSectionsOFConcLine sections = List().ConcLinein3Sections(line);
  EXPECT_EQ(sections.centre, u"cat");

  EXPECT_EQ(Cell(List(), 13, 0).text, u"t.txt");
  EXPECT_EQ(Cell(List(), 14, 0).cell_kind, gdk_date);
  EXPECT_EQ(Cell(List(), 4, 0).numbers.value, static_cast<float>(Line(0).base.word_num));
  holder->fSettings.Blanking = 1;
  EXPECT_EQ(Cell(List(), 13, 0).text, u"");
  holder->fSettings.Blanking = 0;
  // With markers shown, the search-word marker stands before the hit.
  SetConc_SW_TXT_Marker(u"@@");
  List().marker_shown = true;
  const TGrid_data_rec marked = Cell(List(), 1, 0);
  EXPECT_EQ(marked.text.size(), 23u);
  EXPECT_NE(marked.text.find(u"@@cat"), std::u16string::npos);
  List().marker_shown = false;
}

TEST_F(Cells, SearchWordsAsFoundBecomeTheSetColumn) {
  ASSERT_TRUE(Run({Text("t.txt", "a Cats b cat c CAT d")}, u"cat*"));
  ASSERT_EQ(List().Count(), 3);
  // An 8-bit text held as UTF-16: the line keeps every character to the end of the file.
  EXPECT_EQ(Cell(List(), 1, 0).second_text, u"a Cats b cat c CAT d ");
  List().CopySearchWordHitsToSetColumn();
  std::vector<std::u16string> set;
  for (int32_t r = 0; r < 3; ++r) set.push_back(List().GetSomeWordAsString(r, kVedivaranceSetColumn));
  std::sort(set.begin(), set.end());
  EXPECT_EQ(set, (std::vector<std::u16string>{u"CAT", u"Cats", u"cat"}));
}

TEST_F(Cells, AContextWordIsFoundBySortKeyColourSpanAndMarker) {
  // The context words and the five characters 51 to the right of each hit
  // sort in opposite orders: "apple" < "zebra" but "zzzzz" > "aaaaa".
  Conc([](auto& s) {
    s.WithContext = 1;
    s.ContextHorizons[0] = 5;
    s.ContextHorizons[1] = 5;
  });
  context = std::make_unique<TContextWordItems>(0x0409);
  context->AddedSearchWords(u"zebra/apple");
  std::string filler;
  for (int i = 0; i < 20; ++i) filler += "b ";
  ASSERT_TRUE(Run({Text("a.txt", "cat zebra " + filler + " aaaaa end."),
                   Text("b.txt", "cat apple " + filler + " zzzzz end.")},
                  u"cat"));
  ASSERT_EQ(List().Count(), 2);
  for (const bool ascending : {true, false}) {
    List().Set1Sort(0, 11);
    List().SetSortLevelsInUse(1);
    List().SetSortAscending(0, ascending);
    List().CompleteResort(-1);
    const std::u16string first = ascending ? u"apple" : u"zebra";
    EXPECT_EQ(List().FirstContextWord(*List().VedivaranceEntry(0)), first);
    EXPECT_NE(LineText(0).find(first), std::u16string::npos);
  }
  SetConc_Context_W_TXT_Marker(u"##");
  for (int32_t r = 0; r < 2; ++r) {
    const std::u16string word = List().FirstContextWord(*List().VedivaranceEntry(r));
    const std::u16string shown = List().BuildDisplayedLine(r);
    int spans = 0;
    for (const TSortAndTagMergedHolder& held : List().SortAndTagPosList.Items())
      if (const TSortAndTagMergedRec& span = held.data; span.kind == kSpanContextWord) {
        ++spans;
        EXPECT_EQ(shown.substr(static_cast<size_t>(span.start - 1), static_cast<size_t>(span.length)), word);
      }
    EXPECT_EQ(spans, 1) << r;
    List().marker_shown = true;
    EXPECT_NE(Cell(List(), 1, r).text.find(u"##" + word), std::u16string::npos) << r;
    List().marker_shown = false;
  }
}

TEST(ShownTags, AHiddenTagLeavesTheTextAndAShownOneStays) {
  TQSBaseHolder holder;
  holder.SetLCID(0x0409);
  TVedivaranceList list(&holder, &MakeEntryOf<TVedivaranceEntry>, 0);
  settings::TConcSettingsRec32 conc{};
  conc.tag_display_distance = 200;
  list.conc_settings = &conc;
  THitlinerEntryRec rec = MakeLineRec(u"the <s>cat sat", u"cat");
  ASSERT_EQ(rec.base.midpoint, 7);
  TTagPositionRec run;
  run.tag_position = 4;
  run.used_length = 3;
  run.tagnumber_1Based = 2062;  // a sentence tag
  rec.tag_positions_in_line.Add(run);
  list.AddLine(std::move(rec));
  auto hit_span = [&]() {
    for (const TSortAndTagMergedHolder& h : list.SortAndTagPosList.Items())
      if (h.data.kind == kSpanSearchWord) return h.data;
    return TSortAndTagMergedRec{};
  };
  EXPECT_EQ(list.BuildDisplayedLine(0), u"the <s>cat sat ");
  EXPECT_EQ(hit_span().start, 8);
  conc.HideOptions = 0x02;  // sentence tags hidden
  EXPECT_EQ(list.BuildDisplayedLine(0), u"the cat sat ");
  EXPECT_EQ(hit_span().start, 5);
  EXPECT_EQ(hit_span().length, 3);
  // A tag further from the midpoint than the settings allow is left alone.
  conc.tag_display_distance = 2;
  EXPECT_EQ(list.BuildDisplayedLine(0), u"the <s>cat sat ");
}

// A shown tag that names one of the holder's saved tags is shown by the
// saved tag's description, when that is shorter and the holder asks for
// descriptions; the list reaches the saved tags through its holder's link.
TEST_F(Cells, ASavedTagIsShownByItsShorterDescription) {
  NewHolder();
  TVedivaranceList& list = holder->VedivaranceList();
  THitlinerEntryRec rec = MakeLineRec(u"the <speaker>cat sat", u"cat");
  TTagPositionRec run;
  run.tag_position = 4;
  run.used_length = 9;
  run.tagnumber_1Based = 1;
  rec.tag_positions_in_line.Add(run);
  list.AddLine(std::move(rec));
  list.conc_settings->tag_display_distance = 200;
  list.conc_settings->HideOptions = 0;
  TVisibleTagRec saved;
  saved.tag.tag = u"<speaker>";
  saved.tag.description = u"S";
  holder->fArrayOfSavedTags.push_back(saved);
  holder->ReplaceTagsWithDescriptions = false;
  EXPECT_EQ(list.BuildDisplayedLine(0), u"the <speaker>cat sat ");
  holder->ReplaceTagsWithDescriptions = true;
  EXPECT_EQ(list.BuildDisplayedLine(0), u"the <S>cat sat ");
  // A tag number beyond the saved tags is left as it stands.
  holder->fArrayOfSavedTags.clear();
  EXPECT_EQ(list.BuildDisplayedLine(0), u"the <speaker>cat sat ");
}

TEST_F(Cells, WholeSentencesEndWhereTheTextSettingsSay) {
  ASSERT_TRUE(Run({Text("t.txt", "Alpha one. beta | gamma cat delta | epsilon. Zeta")}, u"cat"));
  ASSERT_EQ(List().Count(), 1);
  holder->fSettings.DisplayOptions = 0x08;
  // The standard ends: "." before a capital.
  const std::u16string standard = u"Alpha one. beta | gamma cat delta | epsilon. ";
  EXPECT_EQ(List().BuildDisplayedLine(0), standard);
  // The text settings' own sentence end, standard ends not asked for.
  settings::TTextsett_rec32 ts = holder->TextSettings();
  std::fill(std::begin(ts.standard_markers[1].text), std::end(ts.standard_markers[1].text), u'\0');
  ts.standard_markers[1].text[0] = u'|';
  ts.standard_markers[1].auto_process = 0;
  holder->SetTextSettings(ts);
  EXPECT_EQ(List().BuildDisplayedLine(0), std::u16string(18, u' ') + u"gamma cat delta | ");
  EXPECT_TRUE(List().VedivaranceEntry(0)->data().found_both_ends_of_sentence);
  // Asked for, the standard ends hold again.
  ts.standard_markers[1].auto_process = 1;
  holder->SetTextSettings(ts);
  EXPECT_EQ(List().BuildDisplayedLine(0), standard);
}

TEST(ShownSearchWord, ATagInTheHitSetsTheTagPartAndLength) {
  TQSBaseHolder holder;
  holder.SetLCID(0x0409);
  settings::TConcSettingsRec32 conc{};
  TVedivaranceList list(&holder, &MakeEntryOf<TVedivaranceEntry>, 0);
  list.conc_settings = &conc;
  struct Case {
    std::u16string text, hit;
    int32_t tag_length, length;
  } cases[] = {
      {u"the <b>cat sat", u"<b>cat", 3, 3},  // a leading tag is the tag part
      {u"the cat<i>s sat", u"cat<i>s", 0, 3},  // a tag further in ends the word
      {u"the cat sat", u"cat", 0, 3},
  };
  for (const Case& c : cases) {
    THitlinerEntryRec rec = MakeLineRec(c.text, c.hit);
    // The hit as found, from the midpoint.
    rec.base.fixed_sort_positions[kSpanCentre - 45].start_position = 0;
    rec.base.fixed_sort_positions[kSpanCentre - 45].coll_length = static_cast<int16_t>(c.hit.size());
    list.AddLine(std::move(rec));
    const int32_t row = list.Count() - 1;
    list.BuildDisplayedLine(row);
    int found = 0;
    for (const TSortAndTagMergedHolder& held : list.SortAndTagPosList.Items())
      if (const TSortAndTagMergedRec& r = held.data; r.kind == kSpanSearchWord) {
        ++found;
        EXPECT_EQ(r.tag_length, c.tag_length) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(r.length, c.length) << std::string(c.text.begin(), c.text.end());
      }
    EXPECT_EQ(found, 1);
  }
}

TEST(TagContextCell, CarriesTheTagNumber) {
  TQSBaseHolder holder;
  holder.SetLCID(0x0409);
  TVedivaranceList list(&holder, &MakeEntryOf<TVedivaranceEntry>, 0);
  THitlinerEntryRec rec = MakeLineRec(u"a Hit b", u"Hit");
  rec.MutableRare().tag_context.reset(holder.NewWordFromString(u"<speaker>"));
  rec.base.tag_number_1_based = 7;
  list.AddLine(std::move(rec));
  list.AddLine(MakeLineRec(u"c Hit d", u"Hit"));  // no tag context
  const TGrid_data_rec with = Cell(list, 3, 0);
  EXPECT_EQ(with.text, u"<speaker>");
  EXPECT_EQ(with.tag_number, 7);
  EXPECT_EQ(Cell(list, 3, 1).tag_number, 0);
}

class ReReading : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    Conc([](auto& s) { s.CharactersToSaveOnDisk = 40; });
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "w" + std::to_string(i) + " ";
    text += "the zebra stood. ";
    for (int i = 0; i < 1500; ++i) text += "v" + std::to_string(i) + " ";
    path = Text("z.txt", text);
    ASSERT_TRUE(Run({path}, u"zebra"));
    ASSERT_EQ(List().Count(), 1);
  }
  TQSFilestatus Status() { return holder->TextFilesWithSearchWord().GetAFileStatus(0, true); }
  fs::path path;
};

TEST_F(ReReading, AShortLineGrowsUntilItHoldsEnoughContext) {
  const std::u16string before = LineText(0);
  const int32_t chars = Line(0).base.conc_line_chars;
  ASSERT_LT(chars, 5000);
  const THitlinerEntryRec* rec = List().HitlinerData(0, true);
  // The record given back is the rebuilt one.
  ASSERT_EQ(rec, &Line(0));
  EXPECT_EQ(rec->base.conc_line_chars, chars + 2000);
  const std::u16string after = LineText(0);
  EXPECT_GT(after.size(), 1500u);
  EXPECT_NE(after.find(before.substr(10, 20)), std::u16string::npos);
  EXPECT_EQ(List().SearchWordInLine(*rec), u"zebra");
  EXPECT_EQ(Status(), fs_present);
  EXPECT_EQ(List().ListBusy(), 0);
  // Twice more and the line holds more than 5000: no more reading.
  List().HitlinerData(0, true);
  List().HitlinerData(0, true);
  const int32_t now = Line(0).base.conc_line_chars;
  EXPECT_GE(now, 5000);
  fs::remove(path);
  List().HitlinerData(0, true);
  EXPECT_EQ(Line(0).base.conc_line_chars, now);
  EXPECT_EQ(Status(), fs_present);  // not looked at
}

TEST_F(ReReading, TheHoldersMarkersAreWrittenToTheSharedBlockFirst) {
  settings::TTextsett_rec32 own = holder->TextSettings();
  std::fill(std::begin(own.standard_markers[1].text), std::end(own.standard_markers[1].text), u'\0');
  own.standard_markers[1].text[0] = u'#';
  holder->SetTextSettings(own);
  settings::TTextsett_rec32 shared{};
  GetTextSettings(&shared);
  ASSERT_NE(std::memcmp(shared.standard_markers, own.standard_markers, sizeof own.standard_markers), 0);
  List().HitlinerData(0, true);
  GetTextSettings(&shared);
  EXPECT_EQ(std::memcmp(shared.standard_markers, own.standard_markers, sizeof own.standard_markers), 0);
}

TEST_F(ReReading, AMissingTextIsMarkedAndTheLineKept) {
  const std::u16string before = LineText(0);
  fs::remove(path);
  List().HitlinerData(0, true);
  EXPECT_EQ(Status(), fs_missing);
  EXPECT_EQ(LineText(0), before);
  // Without re-reading nothing is looked at.
  List().HitlinerData(0, false);
  EXPECT_EQ(LineText(0), before);
}

}  // namespace
}  // namespace qs::test
