/*
 * Builds small sets of dated texts and search hits, turns them into a timeline and checks the
 * result as period counts, grid cells, sorted rows and stored bytes. Most tests fill the holder by
 * hand through the fixture's helpers, call ComputeTimeline and then read the outcome through TL().
 * Search words and texts have to be in place before that call, and texts added later show up after
 * it is called again. The final test takes the longer path, from files on disk through a full run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/MathsRoutines.h"
#include "engine/Periods.h"
#include "tests/vedivarance/search_rig.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/TagPositions.h"
#include "vedivarance/Timeline.h"

namespace qs::test {
namespace {

// A copy of a field of a packed row (a reference to it could be misaligned).
template <typename T>
T Val(T v) {
  // Taking the argument by value makes the copy at the call, before an EXPECT macro binds a
  // reference to it.
  return v;
}

// Text dates and expected period limits go through this same conversion, so the checks don't
// depend on where the day count starts.
double Julian(int32_t y, int32_t m, int32_t d) { return YearMonthDayToJulianAddingConst({y, m, d}); }

// One value per period in date order, so comparing the vector also checks the number of periods,
// including empty ones.
std::vector<uint32_t> Hits(const TTimeLineDataRec& r) {
  std::vector<uint32_t> v;
  for (const auto& p : r.periods) v.push_back(p.hits);
  return v;
}
std::vector<uint32_t> Words(const TTimeLineDataRec& r) {
  std::vector<uint32_t> v;
  for (const auto& p : r.periods) v.push_back(p.words);
  return v;
}

// Uses EXPECT because a gtest ASSERT can't be used in a function that returns a value.
std::vector<uint8_t> Saved(const TTimeLineEntry& e) {
  TQSMemoryStream s;
  EXPECT_TRUE(e.SaveToStream(s));
  return s.Bytes();
}

// A holder whose texts, lines and search words are set by hand: each text
// has a date, a word count and hits of search words.
class Timeline : public VedivaranceRig {
 protected:
  // Tests start from yearly periods; one that needs another basis sets it before computing.
  void SetUp() override {
    VedivaranceRig::SetUp();
    SetTimeLinePlotBase(tpb_year);
    NewHolder();
  }
  // A slash separates search words: "cat/dog" gives number 0 for cat and 1 for dog.
  void SearchWords(const std::u16string& typed) { holder->SearchWords().AddedSearchWords(typed); }
  // A text with hits; `hits` lists the search word of each of its lines.
  void TextWithHits(double julian, int32_t words, const std::vector<int32_t>& hits) {
    THitlinerFilenamelist& files = holder->TextFilesWithSearchWord();
    TChosenFileDetailsFullRec d;
    d.folder = u"/corpus";
    // One character is added to the name, so the names end in a digit for the first ten texts:
    // t0.txt, t1.txt and so on.
    d.short_name = u"t" + std::u16string(1, static_cast<char16_t>(u'0' + files.Count())) + u".txt";
    d.julian_date = julian;
    // Taken before Add, so it is the zero-based index of the new entry.
    const int32_t number = files.Count();
    files.Add(std::make_unique<THitlinerFilenameEntry>(&files, d, number));
    files.SetWordsInSourceFile(number, false, words);
    for (int32_t sw : hits) {
      THitlinerEntryRec rec;
      // Lines refer to their text counting from 1, while the file list counts from 0.
      rec.base.filename_num_original = number + 1;
      rec.base.sw_number = sw;
      List().AddLine(std::move(rec));
    }
  }
  void TextWithoutHits(double julian, int32_t words) {
    TUnusedFileRec u;
    u.old.Juliandate = julian;
    u.old.wordcount = words;
    // These texts share one name; the tests tell them apart by date and word count alone.
    u.filename = u"/corpus/none.txt";
    holder->TextFilesWithoutSearchWord().Add(u);
  }
  // A cast to a reference throws std::bad_cast if the list is of another type, so a wrong list
  // can't pass unnoticed.
  TTimelineList& TL() { return dynamic_cast<TTimelineList&>(*holder->fTimeLineList); }
  // The two texts: A 2001-03-05 (100 words, 2 hits), B 2003-07-01
  // (300 words, 1 hit).
  void TwoTexts(int32_t second_sw = 0) {
    // With the default of 0 both hits belong to the first search word; passing 1 gives the second
    // hit to the second word.
    TextWithHits(Julian(2001, 3, 5), 100, {0, second_sw});
    TextWithHits(Julian(2003, 7, 1), 300, {0});
  }
};

TEST_F(Timeline, OneSearchWordOverYears) {
  SearchWords(u"cat");
  TwoTexts();
  ASSERT_TRUE(holder->ComputeTimeline());
  EXPECT_TRUE(holder->work_done.Timeline_computed);
  EXPECT_EQ(TL().ListType(), lt_timeline);
  EXPECT_EQ(TL().BaseGridKind(), 10);
  ASSERT_EQ(TL().Count(), 1);
  EXPECT_EQ(TL().OverallCount(), 0);
  // A single search word gets no separate overall row, so the total stays at 1.
  EXPECT_EQ(TL().TotalRowCount(), 1);

  // The one row is handed out as the overall row.
  const TTimeLineDataRec r = TL().TimeLineData(0);
  EXPECT_EQ(Val(r.base.is_overall), 1);
  EXPECT_EQ(r.label, u"cat");
  EXPECT_EQ(Val(r.base.basis), tpb_year);
  // The limits are widened to whole periods: 5 March 2001 gives 1 January 2001, and 1 July 2003
  // gives 31 December 2003. 2002 has no text but keeps its place as a period of zeros.
  EXPECT_EQ(Val(r.base.start_date), Julian(2001, 1, 1));
  EXPECT_EQ(Val(r.base.end_date), Julian(2003, 12, 31));
  EXPECT_EQ(Val(r.base.n_periods), 3);
  EXPECT_EQ(Hits(r), (std::vector<uint32_t>{2, 0, 1}));
  EXPECT_EQ(Words(r), (std::vector<uint32_t>{100, 0, 300}));
  EXPECT_EQ(Val(r.base.words), 400);
  EXPECT_EQ(Val(r.base.hits), 3);
  EXPECT_EQ(Val(r.base.most_hits), 2);
  EXPECT_EQ(Val(r.base.most_words), 300);
  // 3 hits in 400 words: 3 * 1000 / 400 = 7.5.
  EXPECT_FLOAT_EQ(Val(r.base.hits_per_1000), 7.5f);
  // Juilland's D of 2, 0, 1: 1 - (sqrt(2/3) / 1) / sqrt(2).
  EXPECT_NEAR(Val(r.base.dispersion), 1 - std::sqrt(2.0 / 3) / std::sqrt(2.0), 1e-6);
  const TTimeLineDataRecBase zero{};
  EXPECT_EQ(std::memcmp(r.base.spare, zero.spare, sizeof zero.spare), 0);
  EXPECT_EQ(TL().TimeLineData(1).label, u"");  // no such row: a zeroed record
  EXPECT_EQ(TL().TimeLineDataDateHeaders(), (std::vector<std::u16string>{u"2001", u"2002", u"2003"}));

  // A text without hits adds to the overall words only.
  TextWithoutHits(Julian(2002, 6, 1), 50);
  ASSERT_TRUE(holder->ComputeTimeline());
  // Computing again replaces the rows instead of adding to them.
  ASSERT_EQ(TL().Count(), 1);
  EXPECT_EQ(Words(TL().TimeLineData(0)), (std::vector<uint32_t>{100, 0, 300}));
  // The overall entry is held apart from row 0, even with one search word: row 0 still has 400
  // words, this entry 450.
  const TTimeLineDataRec& all = TL().OverallTimeLineEntry().data;
  EXPECT_EQ(all.label, u"overall");
  EXPECT_EQ(Val(all.base.words), 450);
  EXPECT_EQ(Words(all), (std::vector<uint32_t>{100, 50, 300}));
  EXPECT_EQ(TL().TimeLineDataPeriodWords(), (std::vector<uint32_t>{100, 50, 300}));  // the workbook's period words
  EXPECT_EQ(Hits(all), (std::vector<uint32_t>{2, 0, 1}));
  EXPECT_FLOAT_EQ(Val(all.base.hits_per_1000), 3000.0f / 450);
  EXPECT_EQ(Val(all.base.most_words), 300);
}

TEST_F(Timeline, TwoSearchWordsHaveTheOverallEntryAtRowZero) {
  SearchWords(u"cat/dog");
  TwoTexts(1);
  ASSERT_TRUE(holder->ComputeTimeline());
  ASSERT_EQ(TL().Count(), 2);
  EXPECT_EQ(TL().OverallCount(), 1);
  // With two search words the grid rows shift by one against the entries: row 0 is the overall
  // entry, row 1 is entry 0 (cat) and row 2 is entry 1 (dog).
  const TTimeLineDataRec all = TL().TimeLineData(0), cat = TL().TimeLineData(1), dog = TL().TimeLineData(2);
  EXPECT_EQ(Val(all.base.is_overall), 1);
  EXPECT_EQ(all.label, u"overall");
  EXPECT_EQ(Hits(all), (std::vector<uint32_t>{2, 0, 1}));
  EXPECT_EQ(Val(cat.base.is_overall), 0);
  EXPECT_EQ(cat.label, u"cat");
  EXPECT_EQ(Hits(cat), (std::vector<uint32_t>{1, 0, 1}));
  EXPECT_EQ(dog.label, u"dog");
  EXPECT_EQ(Hits(dog), (std::vector<uint32_t>{1, 0, 0}));
  // Every search word counts the words of every text with hits.
  EXPECT_EQ(Val(dog.base.words), 400);
  // The one hit of dog is set against the words of both texts: 1 * 1000 / 400 = 2.5.
  EXPECT_FLOAT_EQ(Val(dog.base.hits_per_1000), 2.5f);
  // For 1, 0, 0 the mean is 1/3 and the deviation sqrt(2)/3, so D is 1 - sqrt(2) / sqrt(2) = 0,
  // the lowest value.
  EXPECT_FLOAT_EQ(Val(dog.base.dispersion), 0.0f);  // all in one of three periods

  // Cells: N, label, words, hits, hits against words, the timeline cell.
  SetDisplayWordsPerMillion(nd_per_thousand);
  TL().SetGridHeadings(TL().CopyOfBaseHeadings());
  auto cell = [&](int32_t column, int32_t row) { return TL().DrawgridDataRec(column, row, kTimelineGridKind); };
  // The N column counts from 1, so grid row 0 shows 1.
  EXPECT_EQ(cell(0, 0).numbers.value, 1);
  EXPECT_EQ(cell(1, 0).text, u"overall");
  EXPECT_EQ(cell(1, 2).text, u"dog");
  EXPECT_EQ(cell(2, 2).numbers.value, 400);
  EXPECT_EQ(cell(3, 0).numbers.value, 3);
  // Row 1 is cat, with 2 hits in 400 words, which gives 5 per thousand; the cell also carries the
  // unit and the word total.
  const TGrid_data_rec share = cell(4, 1);
  EXPECT_FLOAT_EQ(share.numbers.value, 5.0f);
  EXPECT_EQ(share.numbers.number_type, nd_per_thousand);
  EXPECT_EQ(share.numbers.total, 400);
  const TGrid_data_rec graph = cell(kTimelineGraphColumn, 2);
  EXPECT_EQ(graph.cell_kind, gdk_timeline);
  EXPECT_EQ(graph.text, u"dog");
  // The plotted values are the hits of each period.
  EXPECT_EQ(graph.plot_positions, (std::vector<int32_t>{1, 0, 0}));
  // The cell carries the whole row in its stored form.
  TQSMemoryStream carried(graph.timeline_record);
  TTimeLineEntry back(&TL(), holder.get());
  ASSERT_TRUE(back.ReadFromStream(carried));
  EXPECT_EQ(Saved(back), Saved(*TL().Row(1)));
  EXPECT_EQ(TL().Row(1)->GetAValueAsSingle(1, 3), 1.0f);  // entry 1 is grid row 2
  EXPECT_EQ(TL().TimeLineDataStringForLemmaShower(kTimelineGraphColumn, 2),
            u"dog\t2001: 1 hits, 100 words\t2002: 0 hits, 0 words\t2003: 0 hits, 300 words");
  EXPECT_EQ(TL().TimeLineDataStringForLemmaShower(5, 2), u"");

  // Headings: seven, the share renamed for the display, the timeline's basis.
  EXPECT_EQ(OfficialStandardNOfHeaders(lt_timeline), 7);
  std::u16string heading = u"Hits per 1,000";
  TL().CheckedPPMFormatHeading(4, TGrid_data_rec{}, heading);
  EXPECT_EQ(heading, u"Hits Per Thousand");
  EXPECT_EQ(TL().TopRowDataRec(kTimelineGraphColumn).text, u"Timeline (year)");

  // Sorting by hits (key 2) moves the entries; the overall row stays first.
  EXPECT_EQ(TL().HeaderColumnToSortNeeded(0, 3), 2);
  EXPECT_EQ(TL().HeaderColumnToSortNeeded(0, 6), 5);
  TL().Set1Sort(0, 2);
  // The range covers the entries, and the overall entry is not among them. Dog with 1 hit ends up
  // before cat with 2, so this sort is ascending.
  TL().DoASort(3, 0, TL().Count() - 1);
  EXPECT_EQ(TL().TimeLineData(1).label, u"dog");
  EXPECT_EQ(TL().TimeLineData(0).label, u"overall");
}

TEST_F(Timeline, AHeadingWithinOneYearNamesTheYear) {
  SearchWords(u"cat");
  SetTimeLinePlotBase(tpb_month);
  TextWithHits(Julian(2001, 3, 5), 100, {0});
  TextWithHits(Julian(2001, 5, 1), 100, {0});
  ASSERT_TRUE(holder->ComputeTimeline());
  TL().SetGridHeadings(TL().CopyOfBaseHeadings());
  EXPECT_EQ(TL().TopRowDataRec(kTimelineGraphColumn).text, u"Timeline (2001) (month)");
  EXPECT_EQ(TL().TimeLineDataDateHeaders(), (std::vector<std::u16string>{u"2001-03", u"2001-04", u"2001-05"}));
  // Periods are numbered from 1 here, so 2 is April, and 4 lies past the three periods and gives
  // an empty string.
  EXPECT_EQ(JulianDateStrFromTimelineData(TL().OverallTimeLineEntry().data, 2, true), u"2001-04-01 - 2001-04-30");
  EXPECT_EQ(JulianDateStrFromTimelineData(TL().OverallTimeLineEntry().data, 4, false), u"");

  // A new basis is recorded in every row; the periods stay.
  TL().SetTimeBasis(tpb_quarter);
  EXPECT_EQ(TL().DateHeadingsBasis(), tpb_quarter);
  EXPECT_EQ(Val(TL().TimeLineData(0).base.basis), tpb_quarter);
  EXPECT_EQ(Val(TL().OverallTimeLineEntry().data.base.basis), tpb_quarter);
  // March to May touches two quarters, yet three periods remain: changing the basis relabels the
  // rows without regrouping them.
  EXPECT_EQ(TL().TimeLineData(0).periods.size(), 3u);
}

TEST_F(Timeline, TextsWithoutAUsableDateOrWordCount) {
  SearchWords(u"cat");
  TextWithHits(0, 100, {0});
  TextWithHits(std::numeric_limits<double>::quiet_NaN(), 100, {0});
  TextWithHits(Julian(5000, 1, 1), 100, {0});
  TextWithoutHits(Julian(2002, 1, 1), 50);
  // No line has a usable date: no periods (they used to run backwards).
  ASSERT_TRUE(holder->ComputeTimeline());
  const TTimeLineDataRec r = TL().TimeLineData(0);
  EXPECT_EQ(Val(r.base.n_periods), 0);
  EXPECT_TRUE(r.periods.empty());
  EXPECT_EQ(Val(r.base.hits), 0);
  EXPECT_EQ(Val(r.base.words), 0);
  // -1 stands for "no rate", as there are no words to divide by.
  EXPECT_EQ(Val(r.base.hits_per_1000), -1.0f);  // no words
  EXPECT_EQ(Val(r.base.dispersion), 0.0f);
  // Overall words include texts without a usable date: 3 * 100 + 50 = 350, although the row itself
  // counts 0.
  EXPECT_EQ(Val(TL().OverallTimeLineEntry().data.base.words), 350);
  TL().SetGridHeadings(TL().CopyOfBaseHeadings());
  EXPECT_EQ(TL().TopRowDataRec(kTimelineGraphColumn).text, u"Timeline (year)");

  // An unknown word count (-1) counts 0 words, it is not subtracted.
  TextWithHits(Julian(2001, 3, 5), -1, {0});
  TextWithoutHits(Julian(2001, 3, 6), -1);
  ASSERT_TRUE(holder->ComputeTimeline());
  const TTimeLineDataRec dated = TL().TimeLineData(0);
  // The text of 2002 without hits doesn't stretch the timeline; the span comes from dated texts
  // with hits, here 2001 alone.
  EXPECT_EQ(Val(dated.base.n_periods), 1);
  // The three hits in texts without a usable date are still left out.
  EXPECT_EQ(Val(dated.base.hits), 1);
  EXPECT_EQ(Val(dated.base.words), 0);
  EXPECT_EQ(Val(dated.base.hits_per_1000), -1.0f);
  EXPECT_EQ(Val(TL().OverallTimeLineEntry().data.base.words), 350);
}

TEST_F(Timeline, EmptyVedivaranceAndProcedureOff) {
  SearchWords(u"cat");
  // Having no texts counts as success but leaves the computed flag unset, so the return value
  // alone doesn't tell whether there is a timeline.
  EXPECT_TRUE(holder->ComputeTimeline());
  EXPECT_EQ(TL().Count(), 0);
  EXPECT_FALSE(holder->work_done.Timeline_computed);

  TwoTexts();
  ASSERT_TRUE(holder->ComputeTimeline());
  SetCarryoutProcedureTagBoolean(58, 0);
  // Cleared by hand, since the successful call before set it; otherwise the check below couldn't
  // show that a refused call leaves it alone.
  holder->work_done.Timeline_computed = false;
  EXPECT_FALSE(holder->ComputeTimeline());
  EXPECT_EQ(TL().Count(), 1);  // unchanged
  EXPECT_FALSE(holder->work_done.Timeline_computed);
  // The setting isn't part of the holder, so it is put back here. The checks since it was switched
  // off use EXPECT, so this line is reached even if one fails.
  SetCarryoutProcedureTagBoolean(58, 1);
}

TEST_F(Timeline, RowsAndListRoundTripByteForByte) {
  SearchWords(u"cat/dog");
  TwoTexts(1);
  TextWithoutHits(Julian(2002, 6, 1), 50);
  ASSERT_TRUE(holder->ComputeTimeline());

  // The row's bytes: n, the 109 bytes, the label, then hits and words.
  const std::vector<uint8_t> row = Saved(*TL().Row(0));
  // 147 bytes: a 4-byte count, the record, a 4-byte label length, three UTF-16 units, and two
  // 4-byte numbers for each of three periods.
  ASSERT_EQ(row.size(), 4u + 109 + 4 + 3 * 2 + 3 * 8);
  EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 5), (std::vector<uint8_t>{3, 0, 0, 0, tpb_year}));
  // The period count is stored a second time inside the record, at offset 25, and has to match the
  // leading one.
  EXPECT_EQ(std::vector<uint8_t>(row.begin() + 4 + 25, row.begin() + 4 + 29), (std::vector<uint8_t>{3, 0, 0, 0}));
  // offset 37: 5.0f (2 hits in 400 words) is 00 00 A0 40.
  EXPECT_EQ(std::vector<uint8_t>(row.begin() + 4 + 37, row.begin() + 4 + 41),
            (std::vector<uint8_t>{0x00, 0x00, 0xA0, 0x40}));
  // The label starts at 4 + 109 = 113. Its length counts characters, not bytes: 3 for "cat", which
  // takes 6 bytes, so the periods begin at 123.
  EXPECT_EQ(std::vector<uint8_t>(row.begin() + 113, row.begin() + 123),
            (std::vector<uint8_t>{3, 0, 0, 0, 'c', 0, 'a', 0, 't', 0}));
  // period 0 of "cat": 1 hit, 100 words.
  EXPECT_EQ(std::vector<uint8_t>(row.begin() + 123, row.begin() + 131),
            (std::vector<uint8_t>{1, 0, 0, 0, 100, 0, 0, 0}));
  TQSMemoryStream in(row);
  TTimeLineEntry back(&TL(), holder.get());
  ASSERT_TRUE(back.ReadFromStream(in));
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_EQ(Saved(back), row);

  // The whole list: rows, then the overall entry.
  TQSMemoryStream list_bytes;
  ASSERT_TRUE(TL().SaveToStream(list_bytes));
  TTimelineList read(holder.get(), TL().Signature());
  list_bytes.Seek(0);
  ASSERT_TRUE(read.ReadFromStream(list_bytes));
  EXPECT_EQ(list_bytes.Remaining(), 0);
  ASSERT_EQ(read.Count(), 2);
  // 450 includes the 50 words of the text without hits, which no row holds, so the figure must
  // come from the stored overall entry.
  EXPECT_EQ(Val(read.OverallTimeLineEntry().data.base.words), 450);
  TQSMemoryStream again;
  ASSERT_TRUE(read.SaveToStream(again));
  EXPECT_EQ(again.Bytes(), list_bytes.Bytes());
}

TEST_F(Timeline, BadRowsAreRefused) {
  SearchWords(u"cat");
  TwoTexts();
  ASSERT_TRUE(holder->ComputeTimeline());
  const std::vector<uint8_t> good = Saved(*TL().Row(0));
  // Copies the good row and writes v over the four bytes at each given offset; the good row itself
  // stays intact for the next case.
  auto with_int = [&](std::initializer_list<size_t> at, int32_t v) {
    std::vector<uint8_t> b = good;
    for (size_t a : at) std::memcpy(b.data() + a, &v, 4);
    return b;
  };
  // The count sits at offsets 0 and 29. Changing one makes them disagree; changing both gets past
  // that comparison, so the size itself must be refused: 1 << 30 periods of 8 bytes would need 8
  // GiB.
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"count differs from offset 25", with_int({0}, 2)},
      {"offset 25 differs from the count", with_int({4 + 25}, 4)},
      {"both counts beyond the bytes", with_int({0, 4 + 25}, 1 << 30)},
      {"negative counts", with_int({0, 4 + 25}, -1)},
      {"label longer than the bytes", with_int({113}, 1000)},
      {"a period cut short", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"record cut short", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    TQSMemoryStream in(c.bytes);
    TTimeLineEntry e(&TL(), holder.get());
    // Set beforehand so that the checks below prove a refused read clears the entry, not just that
    // it was empty from the start.
    e.data.label = u"old";
    EXPECT_FALSE(e.ReadFromStream(in)) << c.what;
    EXPECT_EQ(e.data.label, u"") << c.what;
    EXPECT_TRUE(e.data.periods.empty()) << c.what;
  }

  // A stored NaN sorts as -1, never breaking the order.
  TTimeLineDataRec odd = TL().Row(0)->data;
  // NaN compares false with any number, which would leave a sort without a consistent order.
  odd.base.hits_per_1000 = std::numeric_limits<float>::quiet_NaN();
  odd.label = u"odd";
  TL().Add(std::make_unique<TTimeLineEntry>(&TL(), holder.get(), odd));
  TL().Set1Sort(0, 3);
  TL().DoASort(4, 0, TL().Count() - 1);
  // As -1 it comes before cat, whose rate is 7.5.
  EXPECT_EQ(TL().Row(0)->data.label, u"odd");
}

// The run computes the timeline from the texts' dates.
TEST_F(Timeline, TheRunComputesItFromTheTextsDates) {
  // Drops the holder made in SetUp; the checks below read the one the run leaves behind.
  holder.reset();
  const fs::path a = Text("a.txt", "the cat sat. a cat"), b = Text("b.txt", "one more cat and a dog");
  auto set_date = [](const fs::path& p, int64_t unix_seconds) {
    // utimensat takes the access time first, then the modification time; both get the same value.
    const timespec times[2] = {{unix_seconds, 0}, {unix_seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  };
  // Noon keeps the calendar date the same in time zones less than twelve hours from UTC.
  set_date(a, 978696000);   // 2001-01-05 12:00 UTC
  set_date(b, 1057060800);  // 2003-07-01 12:00 UTC
  ASSERT_TRUE(Run({a, b}, u"cat"));
  ASSERT_TRUE(holder->work_done.Timeline_computed);
  const TTimeLineDataRec r = TL().TimeLineData(0);
  EXPECT_EQ(r.label, u"cat");
  EXPECT_EQ(Hits(r), (std::vector<uint32_t>{2, 0, 1}));
  // The words are counted from the texts themselves: five in a.txt, two of them "cat", and six in
  // b.txt with one.
  EXPECT_EQ(Words(r), (std::vector<uint32_t>{5, 0, 6}));
}

}  // namespace
}  // namespace qs::test
