// The workbook side of the result-list base: formats, cell positions and
// the cells of each data kind.
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/BaseHolder.h"
#include "platform/process_state.h"
#include "results/BaseLemmaMatchCapableList.h"
#include "setstore7.h"
#include "settings/SettingsBlock.h"

namespace qs {
namespace {

// Writes result-list cells into a workbook. DefineExcelFormats comes first: it fills
// excel_column_formats, one entry per grid column, which number and timeline cells look up later,
// using -1 when there is none. DoExportaCellToExcel then takes one cell and its position and picks
// the output by the cell's kind. Plot and timeline cells also write a row on sheet 2, where flags
// in the holder let the headings be written once, and then make the earlier sheet active again.
constexpr int32_t kUnusedColour = 536870911;

int32_t DefineFormat(rt::Workbook& book, std::u16string_view pattern, int32_t alignment, uint32_t font,
                     uint32_t background) {
  return book.DefinedFormatNum0Based(0, pattern, alignment, false, 0, -1, kUnusedColour, font, background, 1);
}

// A section of a vedivarance line as HTML: tags (text between "<" and ">")
// in the tag colour, the rest with its angle brackets written as HTML.
std::u16string TaggedSectionAsHtml(std::u16string_view s, const std::u16string& tag_colour) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t open = s.find(u'<', i);
    const size_t close = open == std::u16string_view::npos ? open : s.find(u'>', open + 1);
    // An opening bracket with no closing one is ordinary text, so the whole rest goes out
    // uncoloured. In a text of five characters with brackets at 1 and 3, the first pass writes
    // character 0 and the coloured tag and resumes at 4; the second pass finds no bracket and
    // writes the last character.
    if (close == std::u16string_view::npos) {
      out += HtmlAngleBrackets(s.substr(i));
      break;
    }
    out += HtmlAngleBrackets(s.substr(i, open - i));
    out += u"<font color = \"" + tag_colour + u"\">&lt;" + HtmlAngleBrackets(s.substr(open + 1, close - open - 1)) +
           u"&gt;</font>";
    i = close + 1;
  }
  return out;
}

}  // namespace

// Converts a heading width to whole characters, never fewer than 1. With inches as the unit, 2
// gives (192 - 5) / 7 = 26.7, so 27; with unit 1 the 2 is first divided by 2.54 and gives 10. A
// width of 0 comes out negative and is raised to 1.
int32_t BaseHeadingsWidthInCharacters(int16_t width) {
  settings::TPrinterPrefsRec prefs{};
  GetPrinterPrefs(&prefs);
  const double inches = prefs.screen_measurement_unit == 1 ? width / 2.54 : width;
  return std::max<int32_t>(1, static_cast<int32_t>(std::nearbyint((inches * 96 - 5) / 7)));
}

// Counts n from 1 and treats 0 or less as 1. The row returned is zero-based but the sheet is
// one-based: n = kRowsPerSheet is the last row of sheet 1, and the next n is row 0 of sheet 2.
TColRowAndSheet ComputedExcelColAndsheet(int64_t n) {
  TColRowAndSheet p;
  const int64_t zero_based = std::max<int64_t>(n - 1, 0);
  p.row = static_cast<int32_t>(zero_based % kRowsPerSheet);
  p.sheet = static_cast<int32_t>(zero_based / kRowsPerSheet) + 1;
  p.col = 0;
  return p;
}

std::vector<TDataStringSegment> DataStringSegments(const std::u16string& text, uint32_t normal_colour) {
  return {TDataStringSegment{text, normal_colour}};
}

std::u16string FormatOne(std::u16string_view pattern, std::u16string_view arg) {
  std::u16string out(pattern);
  const size_t at = out.find(u"%s");
  if (at != std::u16string::npos) out.replace(at, 2, arg);
  return out;
}

std::u16string TitleCase(std::u16string_view text) {
  std::u16string out(text);
  bool start = true;
  for (char16_t& u : out) {
    // Surrogate halves are passed over because u_toupper expects a whole code point. Only a space
    // or tab starts a new word, so "big-end map" becomes "Big-end Map".
    if (start && !(u >= 0xD800 && u <= 0xDFFF)) u = static_cast<char16_t>(u_toupper(u));
    start = u == u' ' || u == u'\t';
  }
  return out;
}

std::u16string HtmlColour(uint32_t colour) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  // The low byte is red and the third is blue, so the two change places for HTML: 0x112233 becomes
  // "#332211". The top byte is dropped.
  const uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  std::u16string out = u"#";
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
  return out;
}

int32_t TQSBaseLemmaMatchCapableList::ExcelFormatForHeading(rt::Workbook& book, const TGridHeading& heading) {
  std::u16string pattern = u"#,##0";
  if (heading.decimals > 0) pattern += u"." + std::u16string(std::min<size_t>(heading.decimals, 15), u'0');
  const int32_t alignment = (heading.kind == 0 || heading.kind == 4 || heading.kind == 6) ? 1 : 2;
  const uint32_t font = heading.colours_valid ? heading.font_colour : StyleColour(0, 2);
  const uint32_t background = heading.colours_valid ? heading.background_colour : StyleColour(0, 0);
  return DefineFormat(book, pattern, alignment, font, background);
}

void TQSBaseLemmaMatchCapableList::DefineExcelFormats(rt::Workbook& book) {
  excel_standard_2DecPLaces_format = DefineFormat(book, u"#,##0.00", 2, StyleColour(0, 2), StyleColour(0, 0));
  excel_header_int_format = DefineFormat(book, u"#,##0", 1, StyleColour(10, 0), StyleColour(10, 1));
  excel_header_format = DefineFormat(book, u"@", 1, StyleColour(10, 0), StyleColour(10, 1));
  excel_column_formats.clear();
  const TGridHeaderList& h = GridHeadings();
  const int32_t last = std::min(rt::kMaxWorkbookColumns - 1, h.Count() - 1);
  const TQSBaseHolder* holder = Holder();
  for (int32_t c = 0; c <= last; ++c) {
    const TGridHeading& heading = *h.Get(c);
    // The format is stored before the export test so that the list index stays equal to the grid
    // column even when columns are skipped.
    excel_column_formats.push_back(ExcelFormatForHeading(book, heading));
    if (holder && !holder->ExportsColumn(c)) continue;
    if (heading.width > 0) book.SetAColumnWidthInChars(c + 1, 96, IsEmptyDataColumn(heading.true_col) ? 2 : heading.width);
  }
}

// Turns the zero-based row into a one-based one: data row 1 is row 1 of sheet 1, and data row
// kRowsPerSheet + 1 is row 1 of sheet 2.
TColRowAndSheet TQSBaseLemmaMatchCapableList::ExcelFileCell(int64_t row, const TColRowAndSheet& previous) const {
  TColRowAndSheet p = ComputedExcelColAndsheet(row);
  p.row += 1;
  p.col = 1;
  return p;
}

void TQSBaseLemmaMatchCapableList::SetExcelCellNumber(rt::Workbook& book, const TNumberDisplayAndSinglesRec& numbers,
                                                      int32_t row, int32_t col, int32_t grid_col) {
  const float v = numbers.value;
  // Marker values, infinities and NaN leave the cell unwritten; rounding them to an integer below
  // would have no meaning.
  if (v == kNoNumber || v == -999998.0f || !std::isfinite(v)) return;
  const int32_t format = grid_col >= 0 && grid_col < static_cast<int32_t>(excel_column_formats.size())
                             ? excel_column_formats[static_cast<size_t>(grid_col)]
                             : -1;
  if (numbers.number_type == nd_plain)
    book.SetACellIntWithFormat(row, col, static_cast<int64_t>(std::nearbyint(static_cast<double>(v))), format);
  else
    book.SetACellDoubleWithFormat(row, col, v, format);
}

void TQSBaseLemmaMatchCapableList::ExportConcLineToExcel(rt::Workbook& book, const TGrid_data_rec& cell,
                                                         const TColRowAndSheet& pos) {
  const TThreeSectionsOFConcLine s = ConcLinein3Sections(cell);
  const std::u16string tag_colour = HtmlColour(StyleColour(2, 0));
  // The tag colour is nested inside the centre's own font element, so a tag in the centre keeps
  // the tag colour while the words around it take the centre colour.
  const std::u16string html = TaggedSectionAsHtml(s.left, tag_colour) + u" <b><font color = \"" +
                              HtmlColour(StyleColour(4, 0)) + u"\">" + TaggedSectionAsHtml(s.centre, tag_colour) +
                              u"</font></b> " + TaggedSectionAsHtml(s.right, tag_colour);
  book.SetACellWordWrap(pos.row, pos.col, true);
  book.SetACellHTMLString(pos.row, pos.col, html);
}

void TQSBaseLemmaMatchCapableList::DoExportaCellToExcel(rt::Workbook& book, const TGrid_data_rec& cell,
                                                        const TColRowAndSheet& pos, int32_t data_row) {
  if (cell.kind == 6) {
    ExportConcLineToExcel(book, cell, pos);
    return;
  }
  TQSBaseHolder* holder = Holder();
  switch (cell.cell_kind) {
    case gdk_text: {
      std::u16string html;
      for (const TDataStringSegment& seg : DataStringSegments(DoExportaCellToTXT(cell), StyleColour(0, 2)))
        if (!seg.text.empty())
          html += u"<font color = \"" + HtmlColour(seg.colour) + u"\">" + HtmlAngleBrackets(seg.text) + u"</font>";
      if (!html.empty()) book.SetACellHTMLString(pos.row, pos.col, html);
      return;
    }
    case gdk_number:
      if (cell.is_numeric) SetExcelCellNumber(book, cell.numbers, pos.row, pos.col, cell.grid_col);
      return;
    case gdk_date:
      book.SetACellString(pos.row, pos.col, DoExportaCellToTXT(cell));
      return;
    case gdk_plot: {
      book.SetACellString(pos.row, pos.col, cell.text);
      // The flag that guards the headings lives in the holder; without one only the text on the
      // results sheet is written.
      if (!holder) return;
      // Cell writes go to the active sheet, so it is remembered here and restored at the end;
      // otherwise the next cell would land on sheet 2.
      const int32_t sheet1 = book.ActiveSheet();
      if (!holder->plot_worksheet_started) {
        // This notice has to be written before the switch to sheet 2, since it belongs in the row
        // of the cell on the results sheet.
        book.SetACellString(pos.row, 7, FormatOne(kQSPlotDetails, kQSNextWorksheet));
        while (book.ExcelSheetCount() < 2) book.AddASheet();
        book.SetAnActiveSheet(2);
        book.SetAnActiveSheetname(kQSPositions);
        // The heading row follows from the first plot cell exported, and data rows lie three
        // further down: if that cell has data_row 1, the headings are at ExcelHeaderRows + 1 and
        // its positions at ExcelHeaderRows + 4.
        const int32_t hr = data_row + ExcelHeaderRows;
        book.SetACellStringWithFormat(hr, 2, kQSFilename, excel_header_format);
        book.MergeCells(hr, 3, hr, -1, 20);
        book.SetACellStringWithFormat(hr, 3, TitleCase(kQSPositions), excel_header_format);
        holder->plot_worksheet_started = true;
      }
      book.SetAnActiveSheet(2);
      const int32_t r = data_row + ExcelHeaderRows + 3;
      book.SetACellInt(r, 1, data_row);
      book.SetACellString(r, 2, cell.text);
      const size_t n = std::min(cell.plot_positions.size(), static_cast<size_t>(kMaxPlotPositionColumns));
      for (size_t i = 0; i < n; ++i) book.SetACellInt(r, 3 + static_cast<int32_t>(i), cell.plot_positions[i]);
      book.SetAnActiveSheet(sheet1);
      return;
    }
    case gdk_timeline: {
      book.SetACellString(pos.row, pos.col, cell.text);
      if (!holder) return;
      const int32_t sheet1 = book.ActiveSheet();
      if (!holder->timeline_worksheet_started) {
        while (book.ExcelSheetCount() < 2) book.AddASheet();
        book.SetAnActiveSheet(2);
        book.SetAnActiveSheetname(kQSTimeLineList);
        book.SetACellString(1, 2, kQSSearchWord);
        book.SetACellString(1, 3, u" ");
        book.SetACellString(2, 3, kQSWords);
        book.SetACellString(3, 3, kQSHits);
        const std::vector<std::u16string> periods = TimeLineDataDateHeaders();
        const std::vector<uint32_t> words = TimeLineDataPeriodWords();
        const size_t n = std::min(periods.size(), static_cast<size_t>(kMaxTimelinePeriods));
        for (size_t k = 0; k < n; ++k) {
          const int32_t col = static_cast<int32_t>(k) + 4;
          book.SetAColumnWidthInChars(col, 96, kTimelinePeriodColumnWidth);
          book.SetACellHTMLString(1, col, HtmlAngleBrackets(periods[k]));
          if (k < words.size()) book.SetACellInt(2, col, static_cast<int64_t>(words[k]));
        }
        holder->timeline_worksheet_started = true;
      }
      book.SetAnActiveSheet(2);
      // Rows 1 and 2 hold the headings, so data_row 1 goes to row 3.
      const int32_t r = data_row + 2;
      book.SetACellInt(r, 1, data_row);
      book.SetACellString(r, 2, cell.text);
      // The counts all take the format of the third grid column, or -1 when fewer columns have
      // formats.
      const int32_t format = excel_column_formats.size() > 2 ? excel_column_formats[2] : -1;
      const size_t n = std::min(cell.plot_positions.size(), static_cast<size_t>(kMaxTimelinePeriods));
      for (size_t i = 0; i < n; ++i)
        book.SetACellIntWithFormat(r, 4 + static_cast<int32_t>(i), cell.plot_positions[i], format);
      book.SetAnActiveSheet(sheet1);
      return;
    }
    default:
      return;
  }
}

}  // namespace qs
