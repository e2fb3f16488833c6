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
#include <memory>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/MathsRoutines.h"
#include "keywords/WholeKeywordsHolder.h"
#include "settings/SettingsBlock.h"
#include "wordlists/KeyWordListEntry.h"

namespace qs {

class TKeyWordList;
class TQSWordList;
class TWordlistEntry;
class T_WholeWordlistHolder;

// The first row of each exact spelling of a list's words (only identical
// words compare equal in a word list, so this finds the row the list's word
// search finds). Row numbers hold while the list is not sorted or changed.
class TWordRowLookup {
 public:
  explicit TWordRowLookup(const TQSWordList& list);
  // The first row whose word has these bytes; -1 when none.
  int32_t Find(std::string_view word_bytes) const;
  // The bytes of a word in its holder's encoding.
  static std::string_view Bytes(const void* word, bool unicode);
  size_t Size() const { return size_; }

 private:
  // Open addressing: the hash of a spelling beside its row, so that a
  // look-up touches one place of the table, and a row's word only when the
  // hashes are equal.
  struct Slot {
    uint64_t hash = 0;
    const void* word = nullptr;
    int32_t row = -1;
  };
  std::vector<Slot> slots_;
  uint64_t mask_ = 0;
  size_t size_ = 0;
  bool unicode_ = true;
};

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
  // Collecting: rows found are kept aside as records, and only those that
  // can survive the cut to the number wanted become rows
  // (AddCandidatesThatCanBeKept).
  // wanted and by_keyness tell the cut: the number of rows kept and whether
  // by keyness or by the BIC score.
  void SetCollecting(bool on, int32_t wanted, bool by_keyness);
  // Rows found by the passes (made or kept aside).
  int32_t RowsFound() const;
  // Makes rows of the rows kept aside whose sort key (keyness, or the BIC
  // score made negative for a negative key word) reaches the wanted-th
  // highest; all of them when there are not more than wanted.
  void AddCandidatesThatCanBeKept(int32_t wanted, bool by_keyness);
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
  // A second-pass row whose word (with its affixes when affixes are
  // matched) was already added as a key word by the first pass.
  bool FoundInFirstPass(const TWordlistEntry& e, bool unicode) const;

 private:
  struct Slot {
    int32_t row = -1;
    int32_t freq = 0;
    int32_t n_texts = 0;
  };
  void AddKeyWordRow(const TKWStats& stats, TQSWordList& walked, int32_t walked_row, int32_t pass,
                     int32_t other_texts);
  // The spelling of a row (and its affixes when affixes are matched) as bytes.
  std::string SpellingKey(const TWordlistEntry& e, bool unicode) const;
  struct Candidate {
    TKeyword_entry_rec rec;
    const TWordlistEntry* row;
  };
  // The lookup of the list a pass searches (made when first needed).
  const TWordRowLookup& LookupOf(TQSWordList& other);

  TQSWordList& study_;
  TQSWordList& reference_;
  int32_t study_texts_;
  settings::QS_keywords_settings_type32& settings_;
  TKeyWordList& kw_list_;
  T_WholeKeywordsHolder& holder_;
  TKeywordsRunCounters& counters_;
  bool affix_matching_ = false;
  std::unordered_set<std::string_view> first_pass_words_;
  std::unordered_set<std::string> first_pass_keys_;
  bool collecting_ = false;
  int32_t wanted_ = 0;
  bool by_keyness_ = true;
  int32_t rows_found_ = 0;
  std::vector<Candidate> candidates_;
  // The highest sort keys so far (at most wanted_): a row below the lowest
  // of them can no longer survive the cut.
  std::priority_queue<float, std::vector<float>, std::greater<float>> top_keys_;
  float SortKeyOf(const TKeyword_entry_rec& rec) const;
  std::unique_ptr<TWordRowLookup> reference_lookup_;
  std::unique_ptr<TWordRowLookup> study_lookup_;
};

}  // namespace qs
