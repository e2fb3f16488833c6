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
  int32_t Find(std::string_view word_bytes) const { return FindHashed(word_bytes, Hash(word_bytes)); }
  // The same with the bytes' Hash already made.
  int32_t FindHashed(std::string_view word_bytes, uint64_t hash) const;
  // Fetches the place a look-up of this hash starts at, ahead of the look-up.
  void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
  // The first row of the spelling of a row of the list; -1 for a hole.
  int32_t FirstRowOf(int32_t row) const {
    return row >= 0 && static_cast<size_t>(row) < first_row_.size() ? first_row_[static_cast<size_t>(row)] : -1;
  }
  static uint64_t Hash(std::string_view word_bytes);
  // The bytes of a word in its holder's encoding.
  static std::string_view Bytes(const void* word, bool unicode);
  size_t Size() const { return size_; }

 private:
  // Open addressing over 8-byte slots: the hash's upper half beside the
  // row, so that a look-up touches one small place of the table, and a
  // row's word only when the hashes agree.
  struct Slot {
    uint32_t tag = 0;
    int32_t row = -1;
  };
  std::vector<Slot> slots_;
  std::vector<const void*> words_;   // the word of each row
  std::vector<int32_t> first_row_;   // the first row of each row's spelling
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
  // matched) was already added as a key word by the first pass;
  // study_row is the study list's first row of the row's spelling (-1 for
  // none).
  bool FoundInFirstPass(const TWordlistEntry& e, bool unicode, int32_t study_row) const;
  // Finds once, by walking the reference list against the study list's
  // spellings, the other list's first row of each row's spelling for both
  // passes (pass 2 calls it when it was not called).
  void MatchListsBySpelling();
  // Whether that walk costs less than looking every study row up by the
  // reference list's word search (the first pass alone).
  bool MatchingCheaperThanWordSearch() const;

 private:
  struct Slot {
    int32_t row = -1;
    int32_t freq = 0;
    int32_t n_texts = 0;
  };
  void AddKeyWordRow(const TKWStats& stats, TQSWordList& walked, int32_t walked_row, int32_t pass,
                     int32_t other_texts, int32_t study_row_of_spelling);
  // The spelling of a row (and its affixes when affixes are matched) as bytes.
  std::string SpellingKey(const TWordlistEntry& e, bool unicode) const;
  struct Candidate {
    TKeyword_entry_rec rec;
    const TWordlistEntry* row;
  };
  // The spellings of the study list (made when first needed).
  const TWordRowLookup& StudyLookup();

  TQSWordList& study_;
  TQSWordList& reference_;
  int32_t study_texts_;
  settings::QS_keywords_settings_type32& settings_;
  TKeyWordList& kw_list_;
  T_WholeKeywordsHolder& holder_;
  TKeywordsRunCounters& counters_;
  bool affix_matching_ = false;
  // The study rows the first pass added (without affix matching), and
  // before the second pass a mark on the first study row of each of their
  // spellings.
  std::vector<int32_t> first_pass_rows_;
  std::vector<uint8_t> first_pass_spelling_;
  std::unordered_set<std::string> first_pass_keys_;
  // Once matched: by study row, the first reference row of its spelling,
  // and by reference row, the first study row of its spelling.
  bool matched_ = false;
  std::vector<int32_t> reference_row_of_study_;
  std::vector<int32_t> study_row_of_reference_;
  bool collecting_ = false;
  int32_t wanted_ = 0;
  bool by_keyness_ = true;
  int32_t rows_found_ = 0;
  std::vector<Candidate> candidates_;
  // The highest sort keys so far (at most wanted_): a row below the lowest
  // of them can no longer survive the cut.
  std::priority_queue<float, std::vector<float>, std::greater<float>> top_keys_;
  float SortKeyOf(const TKeyword_entry_rec& rec) const;
  std::unique_ptr<TWordRowLookup> study_lookup_;
};

}  // namespace qs
