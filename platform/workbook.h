// An in-memory spreadsheet workbook that the list exports fill cell by cell
// (rows and columns 1-based, as the exports count them) and that is written
// out as one .xlsx file at SaveAnExcelFile: libxlsxwriter writes the frame
// (parts, styles, columns, merges) and this layer streams the sheets' rows
// into it; the file goes to a temporary file beside the target that is then
// renamed into place (a failed or stopped save keeps the previous file).
//
// Until the save, sheets can be added and renamed and cells re-formatted.
// A cell set twice keeps the last value. Texts are cleaned for the file
// format (a lone surrogate, U+FFFE, U+FFFF and C0 controls but TAB, LF and
// CR become U+FFFD) and cut at 32,767 characters; in the file a carriage
// return is the format's escape "_x000D_", and the "_" of text that looks
// like such an escape ("_x0041_") is "_x005F_", so that every text reads
// back as it was given. Sheet names are made valid
// ("[]:*?/\" become "_", at most 31 characters, unique ignoring case).
//
// Formats are numbered from 0 in the order defined; a format has a number
// pattern, an alignment (1 left, 2 right, other values none), font and
// background colours (32-bit, red in the low byte; kNoColour for none),
// boldness and word wrap.
//
// HTML cells take a small fragment language: <font color = "#RRGGBB"> ...
// </font>, <b> ... </b> and character references (&lt; &gt; &amp; &quot;
// &apos; &#N; &#xH;). Everything else is text. The fragment becomes runs of
// text with their colour and boldness; empty runs are dropped and a single
// run is stored as a plain text cell in its run's format.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/rt_export.h"

namespace qs::rt {

inline constexpr uint32_t kNoColour = 0xFFFFFFFFu;
inline constexpr int32_t kMaxWorkbookRows = 1048576;
inline constexpr int32_t kMaxWorkbookColumns = 16384;
inline constexpr size_t kMaxCellTextChars = 32767;

// One run of an HTML cell: its text (UTF-16), colour and boldness.
struct HtmlRun {
  std::u16string text;
  uint32_t colour = kNoColour;
  bool bold = false;
};
// Parses an HTML cell fragment into runs (empty runs dropped).
RT_API std::vector<HtmlRun> ParseHtmlFragment(std::u16string_view html);

class RT_API Workbook {
 public:
  Workbook();
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Starts an empty workbook of `sheets` sheets (at least 1); sheet 1 active.
  void StartAnExcelFile(int32_t sheets);
  // Adds a sheet at the end; returns the sheet count.
  int32_t AddASheet();
  int32_t ExcelSheetCount() const { return static_cast<int32_t>(sheets_.size()); }
  // Makes sheet n (1-based) the one that cell calls write to; false outside.
  bool SetAnActiveSheet(int32_t sheet);
  int32_t ActiveSheet() const { return active_ + 1; }
  // Names the active sheet (made valid and unique); returns the name used.
  std::u16string SetAnActiveSheetname(std::u16string_view name);
  std::u16string SheetName(int32_t sheet) const;
  // Column width in characters; `dots` (the screen density the width was
  // measured at) is accepted and not used.
  void SetAColumnWidthInChars(int32_t column, int32_t dots, double chars);

  // A new format; the arguments the model does not use are accepted and
  // ignored. Returns its number.
  int32_t DefinedFormatNum0Based(int32_t unused0, std::u16string_view pattern, int32_t alignment, bool bold,
                                 int32_t unused4, int32_t unused5, int32_t unused6, uint32_t font_colour,
                                 uint32_t background_colour, int32_t unused9);
  int32_t FormatCount() const { return static_cast<int32_t>(formats_.size()); }

  // ---- cells of the active sheet (row, column 1-based; others ignored) ----
  void SetACellString(int32_t row, int32_t col, std::u16string_view text);
  void SetACellStringWithFormat(int32_t row, int32_t col, std::u16string_view text, int32_t format);
  void SetACellHTMLString(int32_t row, int32_t col, std::u16string_view html);
  void SetACellHTMLStringWithFormat(int32_t row, int32_t col, std::u16string_view html, int32_t format);
  void SetACellInt(int32_t row, int32_t col, int64_t value);
  void SetACellIntWithFormat(int32_t row, int32_t col, int64_t value, int32_t format);
  void SetACellDouble(int32_t row, int32_t col, double value);
  void SetACellDoubleWithFormat(int32_t row, int32_t col, double value, int32_t format);
  void FormatACellDefinedFormatNum(int32_t row, int32_t col, int32_t format);
  void SetACellWordWrap(int32_t row, int32_t col, bool wrap);
  // Merges rows r1..r2, columns c1..c2; c2 = -1 spans `columns` columns
  // from c1.
  void MergeCells(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t columns);

  // Writes the workbook to `path` (UTF-8) through a temporary file beside
  // it; false with `error` set when it cannot. A stop asked during the save
  // (not one left from before it) abandons it: false, `error` "stopped",
  // and the previous file is kept. The workbook stays open.
  bool SaveAnExcelFile(const std::string& path, std::string* error = nullptr);
  // Drops the workbook's sheets, cells and formats.
  void CloseAnExcelFile();

  // ---- reading back (tests and callers that inspect before saving) ----
  // The text of a cell as stored (runs joined; numbers as "%g"); "" when empty.
  std::u16string CellText(int32_t sheet, int32_t row, int32_t col) const;
  size_t CellCount() const;

 private:
  struct Format {
    std::string pattern;
    int32_t alignment = 0;
    uint32_t font_colour = kNoColour;
    uint32_t background_colour = kNoColour;
    bool bold = false;
    bool wrap = false;
    auto Key() const { return std::tie(pattern, alignment, font_colour, background_colour, bold, wrap); }
  };
  enum CellType : uint8_t { kModifier = 0, kString = 1, kNumber = 2, kRich = 3 };
  enum ModifierBits : uint8_t { kSetsFormat = 1, kSetsWrap = 2, kWrapOn = 4 };
  struct Cell {
    uint32_t row;
    uint16_t col;
    uint8_t type;
    uint8_t modifier;
    int32_t format;  // -1 none
    union {
      double number;
      uint64_t text;  // kString: offset << 24 | length in bytes; kRich: index
    };
  };
  static_assert(sizeof(Cell) == 24);
  struct RichText {
    uint32_t first_run;
    uint32_t runs;
  };
  struct RichRun {
    uint64_t text;
    uint32_t colour;
    bool bold;
  };
  struct Sheet {
    std::u16string name;
    std::deque<Cell> cells;  // grows without moving what it holds
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> merges;
    std::map<int32_t, double> widths;
  };

  Cell* NewCell(int32_t row, int32_t col, uint8_t type);
  uint64_t StoreText(std::u16string_view text);
  std::string_view TextAt(uint64_t text) const;
  int32_t FormatWith(int32_t base, uint32_t colour, bool bold, bool wrap);
  void SetHtml(int32_t row, int32_t col, std::u16string_view html, int32_t format);
  // Sorts a sheet's cells by row and column and folds them so that each
  // position is there once with its final value and format.
  static void SettleCells(std::deque<Cell>& cells);
  class SheetWriter;
  std::u16string ValidSheetName(std::u16string_view wanted, size_t own_index) const;

  std::vector<Sheet> sheets_;
  size_t active_ = 0;
  std::vector<Format> formats_;
  std::map<std::tuple<std::string, int32_t, uint32_t, uint32_t, bool, bool>, int32_t> format_index_;
  std::string text_pool_;
  std::vector<RichText> rich_;
  std::vector<RichRun> runs_;
};

}  // namespace qs::rt
