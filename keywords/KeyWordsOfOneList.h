// The key words of one study word list against the reference word list of a
// keywords run: the words whose study frequency differs from what the
// reference list leads one to expect, by keyness (log-likelihood G2), its p
// value, log ratio and BIC score (engine/MathsRoutines.h).
//
// Both passes hand the statistic the study side first, frequencies and
// totals alike: the first pass walks the study list and looks each word up
// in the reference list; with handle amount 1 a second pass walks the
// reference list and looks each word up in the study list, so that words
// absent from the study list are scored with study frequency 0. A word found
// as a key word in the first pass is not added again by the second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/MathsRoutines.h"
#include "keywords/WholeKeywordsHolder.h"
#include "settings/SettingsBlock.h"

namespace qs {

class TKeyWordList;
class TQSWordList;
class T_WholeWordlistHolder;

// The plots step the computation calls after a key-word list that is not empty.
using TPlotsAfterKeyWordsProc = std::function<void(TBatchMode)>;

// Everything one study list is computed with.
struct TOneKeyWordListJob {
  std::u16string file_name;  // the study file (or the archive entry's stored name)
  int32_t file_number = 0;   // study files read so far, this one counted
  TKeyWordList* kw_list = nullptr;
  TKeywordsRunState* run = nullptr;
  int32_t* ref_corpus_and_KW_mismatch = nullptr;
  TPlotsAfterKeyWordsProc plots_step;
  bool can_warn_about_consistency = false;
  TKWHandlingAmount handle_amount = kw_handle_study_only;
  double file_date = 0;
  TBatchMode batch_mode = 0;
  T_WholeWordlistHolder* study = nullptr;
  TQSWordList* reference = nullptr;
  T_WholeKeywordsHolder* holder = nullptr;
};

// Computes the key words of one study list into the key-word list; True when
// they were computed (and, in batch modes 1 and 2 with key words, saved).
bool ComputeOneKeyWordList(TOneKeyWordListJob& job);

// Sorts the list alphabetically ascending unless its first sort level is
// already the word ascending (and it is not an old list with affixes).
void CheckReferenceListSortedAlphabetically(TQSWordList& list);

// With the flag set: the failure message when errors are not shown,
// otherwise the notice, once per run.
void ReportLanguageMismatch(bool flag, TKeywordsRunCounters& counters);

// The passes over the two lists; the rows the key-word list gained, or -1
// when an error was raised inside.
int32_t ComputeKeyWordPasses(TQSWordList& reference, TQSWordList& study, int32_t study_texts,
                             settings::QS_keywords_settings_type32& settings, TBatchMode batch_mode,
                             TKeyWordList& kw_list, T_WholeKeywordsHolder& holder,
                             TKeywordsRunCounters& counters);

// One walk of a list against the other (pass 1 or 2) and what it uses.
class TKeyWordPasses {
 public:
  TKeyWordPasses(TQSWordList& study, TQSWordList& reference, int32_t study_texts,
                 settings::QS_keywords_settings_type32& settings, TKeyWordList& kw_list,
                 T_WholeKeywordsHolder& holder, TKeywordsRunCounters& counters);

  void SetAffixMatching(bool on) { affix_matching_ = on; }
  // Pass 1 walks the study list, pass 2 the reference list.
  void KeyWordPass(int32_t pass);

  // The rows of `other` with the same word as `row` (affixes ignored): the
  // found row, the rows above it, then those below it.
  std::vector<int32_t> SameWordRowList(TQSWordList& other, int32_t found_row) const;
  // The first of those rows with the strictly highest frequency.
  int32_t MostFrequentRowWithSameWord(TQSWordList& other, int32_t found_row) const;
  // The first of those rows whose affixes equal the walked row's, else the
  // found row.
  int32_t RowWithSameAffixes(TQSWordList& other, int32_t found_row, const std::u16string& prefix,
                             const std::u16string& suffix) const;
  // A second-pass word already added as a key word by the first pass.
  bool FoundInFirstPass(const std::u16string& word, const std::u16string& prefix,
                        const std::u16string& suffix) const;

 private:
  struct Slot {
    int32_t row = -1;
    int32_t freq = 0;
    int32_t n_texts = 0;
  };
  void AddKeyWordRow(const TKWStats& stats, TQSWordList& walked, int32_t walked_row, int32_t pass,
                     int32_t other_texts);
  std::u16string Key(const std::u16string& word, const std::u16string& prefix,
                     const std::u16string& suffix) const;

  TQSWordList& study_;
  TQSWordList& reference_;
  int32_t study_texts_;
  settings::QS_keywords_settings_type32& settings_;
  TKeyWordList& kw_list_;
  T_WholeKeywordsHolder& holder_;
  TKeywordsRunCounters& counters_;
  bool affix_matching_ = false;
  std::unordered_set<std::u16string> first_pass_words_;
};

}  // namespace qs
