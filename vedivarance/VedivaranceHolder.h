// T_WholeHitlinerHolder: the holder of one vedivarance. It owns the
// vedivarance list, the list of texts that gave lines and of those that
// gave none, the slots of the lists derived from the lines (collocates,
// plot, patterns, clusters, timeline: empty until they are computed), its
// copy of the vedivarance settings and of the search words, and the tags of
// its texts. It runs a vedivarance over the chosen texts (MakeVedivarance)
// or over one text (MadeOneFileVedivarance), then applies the stop list,
// removes duplicate lines, writes the notes and sorts the lines.
//
// Sources: VedivaranceHolder.cpp (lists, notes, services),
// VedivaranceRun.cpp (the runs).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "results/BatchProcedures.h"
#include "reader/TagSwapLists.h"
#include "results/Textoriumholder.h"
#include "search/SearchEngine.h"
#include "search/SearchItems.h"
#include "settings/SettingsBlock.h"
#include "texts/ChosenTextsList.h"
#include "vedivarance/HitlinerBufferProcessor.h"
#include "vedivarance/PlotChoices.h"

namespace qs {

class TVedivaranceList;
class TVedivaranceEntry;
class THitlinerFilenamelist;
class TUnusedFileList;
class TConcPlotList;

// Which derived lists were computed.
struct TVedivaranceWorkDoneRec {
  bool Association_computed = false;
  bool Clusters_computed = false;
  bool Collocates_computed = false;
  bool Patterns_computed = false;
  bool Plot_computed = false;
  bool Timeline_computed = false;
};

// A tag of the vedivarance's texts as kept with the vedivarance.
struct TVisibleTagRec {
  TStoredTagRec tag{};
  bool sem_colorir = false;
};
using TarrayOfSavedTags = std::vector<TVisibleTagRec>;

// Time-table slots of the derived lists (their list types) and of the search.
inline constexpr int32_t kTimeOfVedivarance = 10;
inline constexpr int32_t kTimeOfCollocates = 5;
inline constexpr int32_t kTimeOfClusters = 13;
inline constexpr int32_t kTimeOfPatterns = 14;
inline constexpr int32_t kTimeOfPlot = 12;
inline constexpr int32_t kTimeOfTimeline = 20;
inline constexpr int32_t kTimeOfSorting = 42;

class T_WholeHitlinerHolder : public TTextoriumholder {
 public:
  // The text settings and the vedivarance settings come from the shared
  // block; the stop state is cleared. AUsingStoplist is fixed for the
  // holder's life: a holder made before the stop list was loaded applies none.
  T_WholeHitlinerHolder(TGetCentreOfMainFormEvent AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                        TOnFileInformation AOnDudFile, TTextoriumList AlistType, bool AUsingStoplist,
                        bool AUsingLemmaList, TTextTagHandler* aTextTagHandler,
                        TTagsToTranslateList* TagsToTranslateList);
  ~T_WholeHitlinerHolder() override;

  // ---- lists ----
  TVedivaranceList& VedivaranceList() const { return *fVedivaranceList; }
  THitlinerFilenamelist& TextFilesWithSearchWord() const { return *fTextFilesWithSearchWord; }
  TUnusedFileList& TextFilesWithoutSearchWord() const { return *fTextFilesWithoutSearchWord; }
  TSearchWordItems& SearchWords() const { return *fSWs; }
  // The hits per search word (the list's counters, not a copy).
  std::vector<int32_t>& SWSFoundCounter() const;

  // ---- holder slots ----
  void AddTextSettingsNotes() override;
  TTextoriumList_set GetModifiedLists() override;
  void ClearBaseLists() override;
  void SetUnicodeFrom(const TTextoriumholder& other) override { SetUnicode(other.Unicode()); }
  void WriteSettingsToLog(bool AResult, const std::u16string& aProcedure) override;

  // ---- runs (VedivaranceRun.cpp) ----
  // A vedivarance over every chosen text. ABatchMode 1 saves one result per
  // text with lines and empties the list after each; a batch with Zip_Too
  // zips the results. convertedtoUnicode stays 0: source texts are never
  // rewritten (a text that needs converting is converted in memory).
  // False with no texts, or when a text could not be read.
  bool MakeVedivarance(const TProgressPercent& ARemoveDuplicatesProgress,
                       const THitlinerShowIndividualProgress& aHitlinerShowIndividualProgress,
                       TSharedChosenFilesClass& DataToProcess, TSearchWordItems& searchworditems,
                       TContextWordItems* ContextWordItems, TExclusionWordItems* ExclusionWordItems,
                       TTagContextWordItems* TagContextWordItems, int32_t save_automatically_number,
                       int32_t& convertedtoUnicode, TTextoriumList type_of_list, TBatchMode ABatchMode,
                       bool aSWBatchMode, bool jumping_to_SW_place);
  // One text (fnumber from 0 of out_of); main_search_word_number -1 for all
  // search words, else the one searched alone.
  bool MadeOneFileVedivarance(int32_t fnumber, int32_t out_of, int32_t main_search_word_number,
                              bool aRequiringPrecomposedCharacters, const TChosenFileDetailsFullRec& d,
                              const THitlinerShowIndividualProgress& aHitlinerShowIndividualProgress,
                              TSearchAndDoEngine& SearchAndDoEngine, TSearchWordItems& searchworditems,
                              TContextWordItems* ContextWordItems, TExclusionWordItems* ExclusionWordItems,
                              TTagContextWordItems* TagContextWordItems, int32_t save_automatically_number,
                              TTextoriumList type_of_list, int32_t& wdcount, int32_t& convertedtoUnicode,
                              TFileContentsSet& fset, TFileWantedType& fwanted);

  // The derived lists, each followed by its time in the time table
  // (collocates 5, clusters 13, patterns 14, plot 12 unless jumping to the
  // search words' places, timeline 20); nothing under fast minimal processing.
  void ComputeDerivedLists(bool jumping_to_SW_place);
  // Hooks of the derived lists; they do nothing until the lists exist.
  virtual void ComputeCollocates();  // CollocatesCompute.cpp
  virtual void ComputeClusters(bool After_Options_Chosen);  // VedivaranceClusters.cpp
  virtual void ComputePatterns();  // Patterns.cpp
  // The plot of the lines (PlotCompute.cpp): grouped by plot_options with
  // After_Options_Chosen, else one row per (text, search word). True when
  // it made a row.
  virtual bool ComputePlot(bool After_Options_Chosen);
  // False, changing nothing, when the timeline procedure is off; True for
  // no lines; otherwise whether the timeline has rows.
  virtual bool ComputeTimeline();  // TimelineCompute.cpp

  // Marks deleted every line that duplicates an earlier one (same midpoint
  // and the same text, as TVedivaranceEntry::IsDuplicateOf compares) and
  // returns how many; lines are grouped by a hash of what is compared, so
  // the work grows with the lines, not their square.
  int32_t RemoveDuplicateLines(const TProgressPercent& AProgress);

  // ---- notes ----
  void AddNotesOnSWResults();

  // ---- services ----
  // Copies the options and new search words into fSWs; the list's counters
  // grow to the searches planned.
  void CopySearchWordItemsToFSWSEtc(const TSearchWordItems& items);
  // Loads the current tool's stop list into Lemmatix when it is wanted and not loaded.
  void LoadStopListIfWanted();
  bool WordMeetsScriptThresholds(const settings::TCollocateScriptSettingsRec& thresholds, const std::u16string& word,
                                 int32_t n_texts, int32_t freq) const;
  // Fills the saved tags from the tag file's tags (True), or refreshes the
  // colours of saved tags from tag-file tags of the same text (False).
  bool CopyTagFileTagsToArrayOfSavedTagsDifferent();
  void SetTagStringOnlyTags();

  // ---- the user filter, bound once per run ----
  bool UserFilterBound() const { return user_filter_bound_; }
  void BindUserFilter();
  void ReleaseUserFilter();

  // ---- fields ----
  bool fQS4data = false;
  int32_t fTagFileTagsVersion = 0;
  TVedivaranceWorkDoneRec work_done;
  settings::TConcSettingsRec32 fSettings{};
  std::unique_ptr<THitlinerFilenamelist> fTextFilesWithSearchWord;
  std::unique_ptr<TUnusedFileList> fTextFilesWithoutSearchWord;
  // Derived lists: empty slots until their computations exist.
  std::unique_ptr<TQSBaseLemmaMatchCapableList> fCollocateList;
  std::unique_ptr<TQSBaseLemmaMatchCapableList> fConcPlotList;
  // The plot list, made (and registered) when first asked for.
  TConcPlotList& ConcPlotList();
  TConcplotChoices plot_options;
  std::unique_ptr<TQSBaseLemmaMatchCapableList> fPatternsList;
  std::unique_ptr<TQSBaseLemmaMatchCapableList> fClusterList;
  std::unique_ptr<TVedivaranceList> fVedivaranceList;
  std::unique_ptr<TQSBaseLemmaMatchCapableList> fTimeLineList;
  std::unique_ptr<TSearchWordItems> fSWs;
  TarrayOfSavedTags fArrayOfSavedTags;
  // Short names of the first five texts without lines; the last one's
  // number is the count of such texts.
  std::vector<std::pair<std::u16string, int32_t>> NotFoundFilesForNotesList;
  bool HasMediaTags = false;
  bool DataHasColourTags = false;
  int32_t preferred_column_for_joint = -1;
  int32_t max_clusters_found = 0;
  std::u16string ReferenceCorpusWordlistFilename;
  bool script_flag = false;
  // Lines the last text read gave (kept also when a batch step emptied the list).
  int32_t last_text_lines = 0;

 private:
  bool RequiringPrecomposed() const;
  uint64_t DuplicateKeyHash(const TVedivaranceEntry& e) const;
  bool user_filter_bound_ = false;
  bool user_filter_tried_ = false;
  std::chrono::steady_clock::time_point run_start_{};
};

// The exclusion window the search uses until the collocate list sets it:
// 50 and 50, or, with exclusion words in use, 50 minus and 50 plus the
// context horizons.
void SetDefaultExclusionWindow(const settings::TConcSettingsRec32& s);

}  // namespace qs
