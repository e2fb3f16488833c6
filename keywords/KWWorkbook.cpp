// The keywords batch workbook; see KWWorkbook.h.
#include "keywords/KWWorkbook.h"

#include <algorithm>
#include <cmath>

#include "engine/BaseHolder.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/workbook.h"
#include "wordlists/KeyWordList.h"

namespace qs {

namespace {

// Writes a batch's key word lists into one workbook: a sheet for each list from the fourth on, and
// three shared sheets before them. DoStartAnExcelFile names the shared sheets, then
// WriteKeyWordListSheet runs for each list, filling its sheet and its column on the details sheet
// and passing its words to the tree. The tree adds up each word's frequency and the number of
// lists holding it. FinishKeywordsWorkbook reads the tree out, writes the two summaries and closes
// the book. List numbers must start at 1 and rise, or the tree's list counts come out too low.
constexpr char16_t kFrequency[] = u"frequency";
constexpr char16_t kAlphabetical[] = u"alphabetical";
constexpr char16_t kDetails[] = u"details";
constexpr char16_t kSort[] = u"sort";
constexpr char16_t kWordsHeading[] = u"word";
constexpr char16_t kTextsHeading[] = u"texts";
// Below the frequency of 1 that Do_In_Order asks for, so a seed would stay out of the results even
// without its flag.
constexpr int32_t kSeedValue = -10;

std::u16string FilePart(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"/\\");
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

std::u16string ListTitle(const TKeyWordList& list, const TQSBaseHolder& holder) {
  const std::u16string source(list.KWSettings.source_text_name);
  return rt::UpperCased(holder.LCID(), FilePart(source));
}

// Logs once per run that the workbook could not hold everything.
void NoteLimit(TKWExcelTree& tree, int64_t row, int64_t col) {
  // Only logs. Leaving out the cells that do not fit is up to the caller.
  if (tree.limit_logged || (row <= rt::kMaxWorkbookRows && col <= rt::kMaxWorkbookColumns)) return;
  tree.limit_logged = true;
  rt::AddToLogFile(u"keywords workbook: cells beyond the last row or column of a sheet were left out");
}

void WriteSummarySheetTitle(rt::Workbook& book, int32_t format, const std::u16string& first,
                            const std::u16string& second) {
  book.MergeCells(1, 1, 1, 4, -1);
  // With both parts the title reads "SORT: FREQUENCY"; with an empty second part the colon is
  // dropped too.
  const std::u16string title = second.empty() ? first : first + u": " + second;
  book.SetACellStringWithFormat(1, 1, rt::UpperCased(0, title), format);
}

void WriteSummaryHeadings(rt::Workbook& book, int32_t format) {
  book.SetACellStringWithFormat(2, 2, TitleCase(kWordsHeading), format);
  book.SetACellStringWithFormat(2, 3, TitleCase(kFrequency), format);
  book.SetACellStringWithFormat(2, 4, TitleCase(kTextsHeading), format);
}

void WriteSummaryRows(rt::Workbook& book, const TStringListWith2LongintRec& rows, TKWExcelTree& tree) {
  for (size_t k = 0; k < rows.size(); ++k) {
    // Rows 1 and 2 hold the title and the headings, so result 0 goes to row 3.
    const int64_t r = static_cast<int64_t>(k) + 3;
    if (r > rt::kMaxWorkbookRows) {
      NoteLimit(tree, r, 1);
      break;
    }
    rt::MaybeYield();
    book.SetACellString(static_cast<int32_t>(r), 2, rows[k].s);
    book.SetACellInt(static_cast<int32_t>(r), 3, rows[k].freq);
    book.SetACellInt(static_cast<int32_t>(r), 4, rows[k].n);
  }
}

}  // namespace

// ---- the word tree -------------------------------------------------------------------------------

TKWExcelTree::TKWExcelTree(TStringListWith2LongintRec* AResultsStringlist, const TQSBaseHolder* holder)
    : ResultsStringlist(AResultsStringlist) {
  // Words that compare as equal share one record, so this order decides which spellings are
  // counted together as well as how the results are sorted. The holder is kept as a bare pointer
  // and must outlive the tree's use.
  CompareFunctionOfObject = [holder](const void* a, const void* b) -> int32_t {
    const std::u16string& x = static_cast<const TKWExcelRec*>(a)->wd;
    const std::u16string& y = static_cast<const TKWExcelRec*>(b)->wd;
    const int c = holder ? holder->CompareStrings(x, y) : x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  // Adding the seeds already compares records, so the comparison has to be set first.
  Seed_Tree();
}

// Cleared here because a virtual call made from a base destructor would no longer reach this
// class's Do_Deleting, which frees the records.
TKWExcelTree::~TKWExcelTree() { Clear(); }

void TKWExcelTree::Seed_Tree() {
  for (int k = 0; k < kSeedKeyCount; ++k) {
    auto* rec = new TKWExcelRec{SeedKeysW[k], kSeedValue, kSeedValue, kSeedValue, true};
    current.this_ = rec;
    // A record the tree did not take still belongs to the caller.
    if (!Add_One(current)) delete rec;
  }
}

bool TKWExcelTree::IsASeed(const void* a) { return a && static_cast<const TKWExcelRec*>(a)->seed; }

void TKWExcelTree::Do_Found_Match(anything_ptr& item) {
  auto* rec = static_cast<TKWExcelRec*>(item->this_);
  if (rec->seed) {
    // A key word equal to a pivot key: its counts start from nothing.
    rec->seed = false;
    // The list number goes back to 0 so that the test below finds any list from 1 up to be new and
    // counts it.
    rec->freq = 0;
    rec->filenum = 0;
    rec->n_files = 0;
  }
  rec->freq += current_freq;
  // A list counts once however often the word occurs in it. Frequency 5 in list 1 and 3 in list 4
  // give frequency 8 in 2 lists; a further 2 from list 4 gives 10, still in 2 lists.
  if (rec->filenum < current_filenum) {
    ++rec->n_files;
    rec->filenum = current_filenum;
  }
}

void TKWExcelTree::Do_In_Order(anything_ptr& item) {
  if (!item || !item->this_ || !ResultsStringlist) return;
  const auto* rec = static_cast<const TKWExcelRec*>(item->this_);
  if (!rec->seed && rec->freq >= 1) ResultsStringlist->push_back({rec->wd, rec->freq, rec->n_files});
}

void TKWExcelTree::Do_Deleting(anything_ptr& item) {
  if (!item || !item->this_) return;
  delete static_cast<TKWExcelRec*>(item->this_);
  // Emptied so that a second visit to the node finds nothing to delete.
  item->this_ = nullptr;
}

void TKWExcelTree::AddWord(const std::u16string& wd, int32_t freq, int32_t filenum) {
  // A new word starts with one list already counted, since Do_Found_Match runs only for a word
  // that is already there.
  auto* rec = new TKWExcelRec{wd, freq, filenum, 1, false};
  // Do_Found_Match takes its numbers from these two fields and not from the new record, so they
  // must be set before Add_One.
  current_freq = freq;
  current_filenum = filenum;
  current.this_ = rec;
  if (!Add_One(current)) delete rec;
}

// ---- the holder's workbook start -----------------------------------------------------------------

void T_WholeKeywordsHolder::DoStartAnExcelFile(TExcel_job_task job, TQSBaseLemmaMatchCapableList* list) {
  TTextoriumholder::DoStartAnExcelFile(job, list);
  rt::Workbook* book = ExcelBook();
  // Other jobs keep what the base class has prepared; only the keywords batch gets the three named
  // sheets.
  if (job != exc_in_kw_batch || !book) return;
  while (book->ExcelSheetCount() <= 2) book->AddASheet();
  const char16_t* names[] = {kFrequency, kAlphabetical, kDetails};
  for (int32_t s = 1; s <= 3; ++s) {
    book->SetAnActiveSheet(s);
    book->SetAnActiveSheetname(TitleCase(names[s - 1]));
  }
  book->SetAnActiveSheet(1);
}

// ---- one list ------------------------------------------------------------------------------------

void WriteKeyWordListSheet(int32_t n, TKeyWordList& list, T_WholeKeywordsHolder& holder, TKWExcelTree& tree) {
  rt::Workbook* book = holder.ExcelBook();
  if (!book || n < 1) return;
  // 1. Sheets up to this list's.
  while (book->ExcelSheetCount() <= n + 2) {
    book->AddASheet();
    rt::MaybeYield();
  }
  // 2-3. Formats, title, sheet name and the details sheet's heading.
  const int32_t sheet = n + 3;
  book->SetAnActiveSheet(sheet);
  // Must come before excel_header_format and excel_column_formats are read.
  list.DefineExcelFormats(*book);
  const int32_t header = list.excel_header_format;
  const std::u16string title = ListTitle(list, holder);
  book->SetAnActiveSheetname(title);
  book->SetAnActiveSheet(3);
  NoteLimit(tree, 2, int64_t{n} + 1);
  // Each list has its own column on the details sheet: list 1 uses column 2, and column 1 stays
  // free.
  book->SetACellStringWithFormat(2, n + 1, title, header);
  // 4. The list's title and headings.
  book->SetAnActiveSheet(sheet);
  const TGridHeaderList& headings = list.GridHeadings();
  const int32_t h = std::min(headings.Count(), rt::kMaxWorkbookColumns);
  NoteLimit(tree, 1, headings.Count());
  if (h > 0) book->MergeCells(1, 1, 1, h, -1);
  book->SetACellStringWithFormat(1, 1, title, header);
  for (int32_t j = 0; j < h; ++j) {
    rt::MaybeYield();
    const TGridHeading& heading = *headings.Get(j);
    if (heading.width > 0) book->SetAColumnWidthInChars(j + 1, 96, heading.width);
    book->SetACellStringWithFormat(2, j + 1, heading.text, header);
    rt::MaybeYield();
  }
  // 5. The rows; each word with a frequency joins the tree.
  const int32_t rows = list.Count();
  for (int32_t i = 0; i < rows; ++i) {
    rt::MaybeYield();
    std::u16string word;
    int32_t freq = -1;
    const int64_t r = int64_t{i} + 3;
    // Rows beyond the sheet are still read, so that their words join the tree and the summaries
    // count them; only the writing of cells is skipped.
    const bool in_sheet = r <= rt::kMaxWorkbookRows;
    NoteLimit(tree, r, 1);
    for (int32_t j = 0; j < h; ++j) {
      // Passed by reference, so the call can change it; it is therefore worked out anew for each
      // column. Adding OverallCount steps over the overall rows, which come first in the grid.
      int32_t display_row = i + list.OverallCount();
      const TGrid_data_rec cell = list.DrawgridDataRec(j, display_row, list.current_grid_kind);
      const int32_t format =
          j < static_cast<int32_t>(list.excel_column_formats.size()) ? list.excel_column_formats[static_cast<size_t>(j)] : -1;
      if (j == 1) word = cell.text;
      // The value is rounded, not cut off: 11.9999 counts as 12. If the cell is not numeric, freq
      // stays at -1 and the word does not join the tree.
      if (j == 2 && cell.is_numeric) freq = static_cast<int32_t>(std::nearbyint(static_cast<double>(cell.numbers.value)));
      if (!in_sheet) continue;
      if (cell.cell_kind == gdk_text)
        book->SetACellStringWithFormat(static_cast<int32_t>(r), j + 1, cell.text, format);
      else if (cell.cell_kind == gdk_number && cell.is_numeric)
        list.SetExcelCellNumber(*book, cell.numbers, static_cast<int32_t>(r), j + 1, j);
    }
    if (!word.empty() && freq > 0) tree.AddWord(word, freq, n);
  }
  // 6-7. The details sheet: the list's words alphabetically.
  list.Set1Sort(0, 0);
  list.DoAlphabeticalAscendingSort();
  book->SetAnActiveSheet(3);
  for (int32_t i = 0; i < list.Count(); ++i) {
    rt::MaybeYield();
    const int64_t r = int64_t{i} + 3;
    NoteLimit(tree, r, int64_t{n} + 1);
    if (r > rt::kMaxWorkbookRows) break;
    book->SetACellString(static_cast<int32_t>(r), n + 1, list.KeyWordAsString(i));
  }
}

// ---- the end of the run --------------------------------------------------------------------------

void FinishKeywordsWorkbook(T_WholeKeywordsHolder& holder, TKWExcelTree& tree) {
  rt::Workbook* book = holder.ExcelBook();
  if (!book || !tree.ResultsStringlist) return;
  TStringListWith2LongintRec& results = *tree.ResultsStringlist;
  // Do_In_Order appends, so results left from an earlier traversal would appear twice.
  results.clear();
  tree.Traverse();
  if (results.empty()) return;
  const int32_t header = holder.KWs() ? holder.KWs()->excel_header_format : -1;
  book->SetAnActiveSheet(1);
  WriteSummarySheetTitle(*book, header, kSort, kFrequency);
  WriteSummaryHeadings(*book, header);
  book->SetAnActiveSheet(2);
  WriteSummarySheetTitle(*book, header, kSort, kAlphabetical);
  WriteSummaryHeadings(*book, header);
  book->SetAnActiveSheet(3);
  WriteSummarySheetTitle(*book, header, kDetails, u"");
  book->SetAnActiveSheet(2);
  // The traversal delivers the words in the tree's order, which is what this sheet needs, so it is
  // written before the sort below rearranges the same results.
  WriteSummaryRows(*book, results, tree);
  // Highest frequency first; equal frequencies keep the word order.
  std::stable_sort(results.begin(), results.end(),
                   [](const TStringWith2Longint& a, const TStringWith2Longint& b) { return a.freq > b.freq; });
  // For example a 5, b 5, c 9 on the alphabetical sheet become c 9, a 5, b 5 here.
  book->SetAnActiveSheet(1);
  WriteSummaryRows(*book, results, tree);
  // Saved and closed once; a failure is reported by the close.
  holder.DoCloseAnExcelfile(holder.ResultsToExcelFilename, true);
}

}  // namespace qs
