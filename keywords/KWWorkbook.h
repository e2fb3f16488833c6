// The workbook of a keywords batch: each saved key-word list on a sheet of
// its own and as a column of the details sheet, while a word tree gathers
// every key word of the run; at the end two summary sheets list the words
// with their total frequency and the number of lists they are in, by
// frequency and alphabetically, and the workbook is saved.
//
// Sheets: 1 by frequency, 2 alphabetical, 3 details (row 2 the titles of
// the lists, under each its key words alphabetically), k + 3 list k (row 1
// its title, row 2 the headings, rows from 3 its grid rows). A list's title
// is the file part of its source name, upper-cased.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/GeneralTree.h"
#include "results/WorkbookExport.h"

namespace qs {

class T_WholeKeywordsHolder;
class TKeyWordList;
class TQSBaseHolder;

// The workbook job of a keywords batch (DoStartAnExcelFile prepares the
// three summary sheets).
inline constexpr TExcel_job_task exc_in_kw_batch = static_cast<TExcel_job_task>(2);

// A word with two integers (the summary: frequency and lists).
struct TStringWith2Longint {
  std::u16string s;
  int32_t freq = 0;
  int32_t n = 0;
};
using TStringListWith2LongintRec = std::vector<TStringWith2Longint>;

struct TKWExcelRec {
  std::u16string wd;
  int32_t freq = 0;
  int32_t filenum = 0;
  int32_t n_files = 0;
  bool seed = false;
};

// The key words of a run: one record per word, in the holder's word order.
// The pivot keys are placeholders that never reach the results; a key word
// equal to one counts from zero.
class TKWExcelTree : public TGeneral_Tree {
 public:
  TKWExcelTree(TStringListWith2LongintRec* AResultsStringlist, const TQSBaseHolder* holder);
  ~TKWExcelTree() override;
  TStringListWith2LongintRec* ResultsStringlist;
  int32_t current_freq = 0;
  int32_t current_filenum = 0;
  // Whether a cell beyond the workbook's limits was left out (logged once).
  bool limit_logged = false;

  void Seed_Tree() override;
  bool IsASeed(const void* a) override;
  void Do_Found_Match(anything_ptr& item) override;
  // The in-order walk: records with a frequency of 1 or more to the results.
  void Do_In_Order(anything_ptr& item) override;
  void Do_Deleting(anything_ptr& item) override;
  // Adds a word counted for list filenum (joins an existing record).
  void AddWord(const std::u16string& wd, int32_t freq, int32_t filenum);
};

// The workbook state of one run: the summary rows and the word tree on them.
struct TKWWorkbookRun {
  explicit TKWWorkbookRun(const TQSBaseHolder* holder) : tree(&results, holder) {}
  TStringListWith2LongintRec results;
  TKWExcelTree tree;
};

// Writes list n (the workbook-lists counter, counting this list) on sheet
// n + 3 and as column n + 1 of the details sheet, and adds its words to the
// tree. The list ends sorted alphabetically.
void WriteKeyWordListSheet(int32_t n, TKeyWordList& list, T_WholeKeywordsHolder& holder, TKWExcelTree& tree);
// Fills the summary sheets and saves the workbook under the holder's
// ResultsToExcelFilename; with no key word nothing is written. A save that
// fails is reported (FailedToSave) and changes nothing else.
void FinishKeywordsWorkbook(T_WholeKeywordsHolder& holder, TKWExcelTree& tree);

}  // namespace qs
