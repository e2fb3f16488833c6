// T_WholeKeywordsHolder: the holder of one keywords computation. It owns the
// key-word list (with the keyword settings and the statistics list of the
// study texts) and runs ComputeKWs: one reference-corpus word list read
// once, then each study word-list file (or each word list inside a study ZIP
// archive) compared with it (KeyWordsOfOneList.h), saved into the batch
// folder and zipped in batch modes.
//
// Sources: WholeKeywordsHolder.cpp (lists, settings, notes), KeywordsRun.cpp
// (ComputeKWs, the reference corpus, study archives, the plots step).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "results/BatchProcedures.h"
#include "results/StatsListRecord.h"
#include "results/Textoriumholder.h"
#include "settings/SettingsBlock.h"
#include "wordlists/KeyWordList.h"

namespace qs {

class TQSStatsList;
class TKWDBList;
class TKWPlotList;
class TKWLinkList;
class TKWClusterList;
class T_WholeWordlistHolder;
class TQSWordList;
struct TKWWorkbookRun;

// TKWHandlingAmount and TQSComputeResultRec (KeyWordList.h): ComputeKWs
// never sets found_none.

// The counters of one keywords run (one run at a time). The holder keeps a
// copy of the last run's counters for its notes.
struct TKeywordsRunCounters {
  uint32_t reference_locale = 0;
  bool language_warning_shown = false;
  int32_t study_files_read = 0;
  int32_t lists_made = 0;
  int32_t workbook_lists = 0;
  int32_t rows_considered = 0;
  int32_t rows_skipped_too_few_texts = 0;
  int32_t found = 0;
  int32_t not_found = 0;
  int32_t current_frequency = 0;
};

// Everything one run keeps while it goes: its counters, the suspended flag
// and the based-on-texts count shared with the computation of one list, the
// reference holder whose word list the run compares against (freed at the
// run's end), and the source names of the lists made.
struct TKeywordsRunState {
  TKeywordsRunState();
  ~TKeywordsRunState();
  TKeywordsRunCounters counters;
  bool suspended = false;
  double based_on_texts = 0;
  std::unique_ptr<T_WholeWordlistHolder> reference_holder;
  TQSWordList* reference_list = nullptr;
  std::vector<std::u16string> names_made;
  // The batch workbook's summary rows and word tree (KWWorkbook.h).
  std::unique_ptr<TKWWorkbookRun> workbook;
};

class T_WholeKeywordsHolder : public TTextoriumholder {
 public:
  T_WholeKeywordsHolder(TGetCentreOfMainFormEvent AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                        TOnFileInformation AOnDudFile, TTextoriumList AListType, bool AUsingStoplist,
                        bool AUsingLemmaList, TTextTagHandler* aTextTagHandler,
                        TTagsToTranslateList* TagsToTranslateList);
  ~T_WholeKeywordsHolder() override;

  // ---- lists and settings ----
  // The key-word list (nullptr after SetKWsToNil).
  TKeyWordList* KWs() const { return fKWList; }
  settings::QS_keywords_settings_type32 KWSettings() const;
  // Zeroed, or the statistics list's overall record.
  TOne_text_stats_rec Overall_stats() const;
  // Hands the key-word list to another owner: the holder forgets it (and
  // drops it and its statistics list from its registry) without freeing it.
  // The caller takes the returned list.
  std::unique_ptr<TKeyWordList> SetKWsToNil();
  // The holder uses aKWList from now on (the previous list is not freed when
  // the holder does not own it).
  void SetKWsToThis(TKeyWordList* aKWList);
  void ToggleSentenceOnly() { SourceTextKWSentencesOnly = !SourceTextKWSentencesOnly; }
  void IgnoreDudFile(const TChosenFileDetailsFullRec&) {}

  // The keyword database (shares the key-word list's statistics list).
  TKWDBList* KWDBList() const { return fKWDBList.get(); }

  // ---- the keyword database (KeywordsDatabaseRun.cpp) ----
  // Builds the database from key-word files and ZIP archives of key-word
  // files; True when it has at least one row.
  bool ComputeKWDatabase(const std::vector<std::u16string>& fnames);
  // The merge of another holder's database into this one (after the
  // statistics lists were merged): the rows joined, then the related
  // clusters and all associates computed again. True when the lists merged.
  bool MergeDatabaseLists(T_WholeKeywordsHolder& Another);

  // ---- holder slots ----
  bool ReadWholeFromStream(TQSStream& s) override;
  void AddTextSettingsNotes() override;
  TTextoriumList_set GetModifiedLists() override;
  void ClearBaseLists() override;
  // A keywords batch workbook (exc_in_kw_batch) gets its three summary
  // sheets named (KWWorkbook.cpp).
  void DoStartAnExcelFile(TExcel_job_task job, TQSBaseLemmaMatchCapableList* list) override;
  bool SaveToStream(TQSStream& s) override;
  void UpdateSearchReplaceFilenames(const std::u16string& original, const std::u16string& replacement) override;
  using TTextoriumholder::UpdateSettingsFromTextbuf;
  void UpdateSettingsFromTextbuf(int32_t Atag, TQSBaseDataClass* aList, TTextoriumList AListType) override;
  void WriteSettingsToLog(bool AResult, const std::u16string& aProcedure) override;

  // ---- the run (KeywordsRun.cpp) ----
  // The key words of each study word list of fnames (files, or ZIP archives
  // of word-list files) against the reference-corpus word list. batch_filename
  // is not used.
  TQSComputeResultRec ComputeKWs(const std::vector<std::u16string>& fnames, const std::u16string& ref_corpus_name,
                                 const std::u16string& batch_filename, TBatchMode ABatchMode,
                                 TKWHandlingAmount Ahandle_amount, TTextoriumList AListType,
                                 bool can_warn_about_consistency);
  // The plots step after a key-word list that is not empty.
  void ComputePlotsAfterKeyWords(TBatchMode ABatchMode);
  // Plots of the key words in their study text (KWPlotCompute.cpp): True
  // when the vedivarance of the text and its plot both succeeded.
  bool ComputePlots();

  // ---- key-word plots, links and key clusters ----
  TKWPlotList* KWPlots() const { return fPlots.get(); }
  TKWLinkList* KWLinks() const { return fKWLinks.get(); }
  TKWClusterList* ClusterList() const { return fClusterList.get(); }
  // The links between key words and the key clusters from the plot rows'
  // hit positions (KWLinksCompute.cpp); always True.
  bool ComputeAllLinks();

  // ---- the keyword file (KeywordFile.h) ----
  // Writes the holder as a key-word file entry `fname` of the ZIP archive;
  // True when the entry was written.
  bool AddToZipFile(const std::u16string& archive, const std::u16string& fname) override;
  bool MergeWith(TTextoriumholder& Another, const std::u16string& AnothersFilename) override;

  // The counters of the last run.
  const TKeywordsRunCounters& LastRunCounters() const { return last_counters_; }
  // What the last run had to tell the user although it went on: each a
  // question it answered for the user (there are no dialogs), with the
  // answer. A host is shown them as warnings.
  const std::vector<std::u16string>& RunWarnings() const { return run_warnings_; }
  void AddRunWarning(const std::u16string& text) { run_warnings_.push_back(text); }

  // ---- fields ----
  int32_t fmin_link_span = 0;
  int32_t fmax_link_span = 0;
  int32_t ref_corpus_and_KW_mismatch = 0;
  bool SourceTextKWSentencesOnly = false;
  bool FailedToFindAText = false;

 private:
  bool LoadReferenceCorpus(TKeywordsRunState& run, const std::vector<std::u16string>& fnames,
                           const std::u16string& ref_corpus_name);
  bool ProcessedZipEntries(TKeywordsRunState& run, const std::u16string& archive, TBatchMode ABatchMode,
                           TKWHandlingAmount Ahandle_amount, bool can_warn_about_consistency);
  void ProcessStudyFile(TKeywordsRunState& run, const std::u16string& name, TBatchMode ABatchMode,
                        TKWHandlingAmount Ahandle_amount, bool can_warn_about_consistency);
  std::unique_ptr<T_WholeWordlistHolder> NewStudyHolder();
  // The key words of one study holder; on success the source name is noted.
  bool ComputedOneList(TKeywordsRunState& run, const std::u16string& name, T_WholeWordlistHolder& study,
                       double file_date, TBatchMode ABatchMode, TKWHandlingAmount Ahandle_amount,
                       bool can_warn_about_consistency);

  // Adds a study holder's key-word list to the database (the first one
  // also sets the settings, locale and tree mode).
  void AddStudyHolderToDatabase(T_WholeKeywordsHolder& study, const std::u16string& name, int32_t& handled,
                                settings::QS_keywords_settings_type32& kwsettings);

  // The database's settings and the key-word files not added (at most
  // four named) as notes (KeywordsDatabaseRun.cpp).
  void AddKWDatabaseNotes();

  // The key-word kind's lists after the key-word list: written, read.
  bool SavedKeyWordKindLists(TQSStream& s);
  bool ReadKeyWordKindLists(TQSStream& s);
  // The database kind's list after the text settings.
  bool ReadDatabaseKindFromStream(TQSStream& s);

  std::unique_ptr<TKWPlotList> fPlots;
  std::unique_ptr<TKWLinkList> fKWLinks;
  std::unique_ptr<TKWClusterList> fClusterList;
  std::unique_ptr<TKeyWordList> owned_list_;
  TKeyWordList* fKWList = nullptr;
  std::unique_ptr<TKWDBList> fKWDBList;
  TKeywordsRunCounters last_counters_;
  std::vector<std::u16string> run_warnings_;
  double run_start_ms_ = 0;
};

// Milliseconds on a steady clock (the run's timing).
double KeywordsClockMs();

// Compares two word-list files for a word-list holder: the key words of the
// first against the second become the holder's key-word list (with a note
// of the Dice coefficient); fast minimal processing of the word-list tool is
// on during the computation and restored after it. The holder's key-word
// list stays as it was when the computation fails.
TQSComputeResultRec CompareWordlistsByKeyWords(T_WholeWordlistHolder& holder, const std::u16string& Wordlist1Filename,
                                               const std::u16string& WordList2Filename,
                                               TKWHandlingAmount Ahandle_amount);
// Installs CompareWordlistsByKeyWords as the word-list holders' comparer.
void InstallWordlistComparer();

}  // namespace qs
