// The holder's workbook export: starting a workbook with the list's
// formats, its title and column totals, the walk over the rows, and saving.
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "results/ExportStop.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"

namespace qs {
namespace {

// Builds a workbook from a list and saves it under a given name. SaveListAsExcel drives the work:
// it has the header written first, then walks the rows and hands over to the closing step. These
// steps share the one open book in excel_book_, which is created on demand and released on closing
// or on a stop. The header's height, three rows plus the totals, decides where the rows below it
// begin.
std::u16string WithoutFolder(const std::u16string& name) {
  const size_t sep = name.find_last_of(u"/\\");
  return sep == std::u16string::npos ? name : name.substr(sep + 1);
}

}  // namespace

void TTextoriumholder::DoStartAnExcelFile(TExcel_job_task job, TQSBaseLemmaMatchCapableList* list) {
  // A request to add a sheet falls back to a new workbook when none is open, and a book that is
  // already open is reused for a new one.
  if (job == ej_new_workbook || !excel_book_) {
    if (!excel_book_) excel_book_ = std::make_unique<rt::Workbook>();
    excel_book_->StartAnExcelFile(1);
  } else {
    excel_book_->SetAnActiveSheet(excel_book_->AddASheet());
  }
  if (list) list->DefineExcelFormats(*excel_book_);
}

bool TTextoriumholder::DoCloseAnExcelfile(const std::u16string& fname, bool signal) {
  // False here means there was nothing to close. An empty file name drops the open book unsaved
  // and still returns true.
  if (!excel_book_) return false;
  bool ok = true;
  if (!fname.empty()) {
    std::string why;
    ok = excel_book_->SaveAnExcelFile(rt::Utf16ToUtf8(fname), &why);
    // The save reports a stop by the user through the text "stopped", which is kept apart from a
    // real failure.
    if (!ok && why == "stopped")
      ReportExportStopped(fname);
    else if (!ok)
      rt::Fail(u"The workbook could not be saved as " + fname + u": " + rt::Utf8ToUtf16(why));
  }
  excel_book_.reset();
  return ok;
}

void TTextoriumholder::StartAndDefineHeaderExcelFile(TQSBaseLemmaMatchCapableList* list) {
  DoStartAnExcelFile(ej_new_workbook, list);
  // Taken only after the start above, because excel_book_ may be null until then.
  rt::Workbook& book = *excel_book_;
  book.SetAnActiveSheetname(FormatOne(kQSTextoriumList, list->ListName()));
  const int32_t totals = list->ColumnTotalRows();
  std::u16string title = totals > 0 ? list->ListName() + u" (" + kQSWithColumnTotals + u")"
                                    : std::u16string(kTextoriumControllerCaption) + u": " + list->ListName();
  if (!OpenedFilename.empty()) title += u" (" + WithoutFolder(OpenedFilename) + u")";
  book.MergeCells(1, 1, 3, -1, 7);
  book.SetACellStringWithFormat(1, 1, title, list->excel_header_format);
  if (list->ListType() == lt_vedivarance) {
    const std::string n = std::to_string(GetConcCharactersForTextOnly());
    const std::u16string note = list->SentenceOnlyExport()
                                    ? std::u16string(kQSSentenceOnly)
                                    : FormatOne(kQSNmanyCharactersSavedPerEntry, std::u16string(n.begin(), n.end()));
    book.SetACellString(3, 8, u"(" + note + u")");
  }
  const TGridHeaderList& headings = list->GridHeadings();
  for (int32_t t = 1; t <= totals; ++t) {
    const TColumnTotalsRow* row = list->ColumnTotals(t - 1);
    if (!row) continue;
    for (int32_t j = 0; j < headings.Count() && j < rt::kMaxWorkbookColumns; ++j) {
      if (!ExportsColumn(j)) continue;
      const TGridHeading* h = headings.Get(j);
      if (!h->visible) continue;
      if (j == 0) {
        // Totals row t goes to sheet row t + 3, so the first lands on row 4, under the three title
        // rows. Column 0 supplies the label, written in the main word column.
        book.SetACellString(t + 3, list->MainWordColumn() + 1, row->label + u": ");
      } else if (h->carries_totals && h->true_col >= 0 && static_cast<size_t>(h->true_col) < row->values.size()) {
        // The value is looked up by true_col but written at j + 1, so hidden or skipped columns
        // leave their place empty.
        book.SetACellDoubleWithFormat(t + 3, j + 1, row->values[static_cast<size_t>(h->true_col)],
                                      list->excel_standard_2DecPLaces_format);
      }
    }
  }
}

bool TTextoriumholder::SaveListAsExcel(TQSBaseLemmaMatchCapableList* list, const std::u16string& fname) {
  if (!list) return false;
  CheckExportSettings();
  StartAndDefineHeaderExcelFile(list);
  rt::Workbook& book = *excel_book_;
  list->ExcelHeaderRows = 3 + list->ColumnTotalRows();
  // Advances only for rows that are written, so skipped rows leave no gaps. Without totals it
  // starts at 4, and the heading row asks for position 5.
  int64_t running = list->ExcelHeaderRows + 1;
  plot_worksheet_started = false;
  timeline_worksheet_started = false;
  const int32_t rows = list->TotalRowCount();
  TColRowAndSheet pos;
  const TExportStop stopped;
  // Row 0 is the heading row and the entries are 1 to rows, hence the inclusive bound.
  for (int32_t r = 0; r <= rows; ++r) {
    if (stopped()) {
      excel_book_.reset();  // the workbook is not written
      return ReportExportStopped(fname);
    }
    if (!ExportsRow(r)) continue;
    const std::vector<TGrid_data_rec> cells = list->EntryDetailsAsGridDataRecs(r);
    if (cells.empty()) continue;
    pos = list->ExcelFileCell(running + 1, pos);
    while (book.ExcelSheetCount() < pos.sheet) book.AddASheet();
    book.SetAnActiveSheet(pos.sheet);
    // The column advances for skipped cells too, which keeps the remaining cells under their
    // headings.
    for (size_t c = 0; c < cells.size() && pos.col <= rt::kMaxWorkbookColumns; ++c, ++pos.col) {
      rt::MaybeYield();
      const TGrid_data_rec& cell = cells[c];
      if (!ExportsColumn(static_cast<int32_t>(c)) || !cell.include) continue;
      if (r == 0)
        book.SetACellStringWithFormat(pos.row, pos.col, TitleCase(cell.heading_text), list->excel_header_format);
      else
        list->DoExportaCellToExcel(book, cell, pos, r);
    }
    ++running;
  }
  book.SetAnActiveSheet(1);
  return DoCloseAnExcelfile(fname, false);
}

}  // namespace qs
