// The pieces of the workbook export that the holder and the lists share:
// the workbook jobs, a cell position (column, row and sheet, 1-based), the
// split of a running row number over sheets of 1,048,576 rows, and the texts
// the export writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// What DoStartAnExcelFile does: start a new workbook, or add a sheet to the
// open one; either way the list's formats are defined.
enum TExcel_job_task : uint8_t {
  ej_new_workbook = 0,
  ej_add_sheet = 1,
};

struct TColRowAndSheet {
  int32_t col = 1;
  int32_t row = 1;
  int32_t sheet = 1;
};

inline constexpr int64_t kRowsPerSheet = 1048576;
// Positions written per plot row (columns 3 to 16,384) and periods per
// timeline row (columns 4 to 16,384).
inline constexpr int32_t kMaxPlotPositionColumns = 16382;
inline constexpr int32_t kMaxTimelinePeriods = 16381;
// Width, in characters, of each period column of the timeline sheet.
inline constexpr int32_t kTimelinePeriodColumnWidth = 144;

// The width in characters (of the workbook's default font: 7 pixels a
// digit, 5 pixels of margin, at 96 pixels an inch) of a column `width` print
// units wide, the unit (inches or centimetres) being the printer
// preferences' measurement unit: the tool's base-headings width, which the
// main column of a list takes.
int32_t BaseHeadingsWidthInCharacters(int16_t width);

// A running row number n (1-based) as a 0-based row within its sheet and
// the sheet (1-based).
TColRowAndSheet ComputedExcelColAndsheet(int64_t n);

// Texts of the workbook export ("%s" stands for the argument).
inline constexpr char16_t kQSTextoriumList[] = u"Textorium %s";
inline constexpr char16_t kQSWithColumnTotals[] = u"with column totals";
inline constexpr char16_t kQSSentenceOnly[] = u"whole sentences only";
inline constexpr char16_t kQSNmanyCharactersSavedPerEntry[] = u"%s characters saved per entry";
inline constexpr char16_t kQSPlotDetails[] = u"plot details: %s";
inline constexpr char16_t kQSNextWorksheet[] = u"see the next worksheet";
inline constexpr char16_t kQSPositions[] = u"positions";
inline constexpr char16_t kQSTimeLineList[] = u"timeline";
inline constexpr char16_t kQSFilename[] = u"file name";
inline constexpr char16_t kQSSearchWord[] = u"search word";
inline constexpr char16_t kQSWords[] = u"words";
inline constexpr char16_t kQSHits[] = u"hits";
inline constexpr char16_t kTextoriumControllerCaption[] = u"Textorium Tools";

// A coloured piece of a text cell.
struct TDataStringSegment {
  std::u16string text;
  uint32_t colour = 0;
};
// The pieces of a text cell: the whole text as one piece in the normal text
// colour (cells carry no colour spans of their own).
std::vector<TDataStringSegment> DataStringSegments(const std::u16string& text, uint32_t normal_colour);

// "%s" in the pattern replaced by the argument (the first one only).
std::u16string FormatOne(std::u16string_view pattern, std::u16string_view arg);
// Each word's first letter upper-cased.
std::u16string TitleCase(std::u16string_view text);
// "#RRGGBB" of a colour stored with red in the low byte.
std::u16string HtmlColour(uint32_t colour);

}  // namespace qs
