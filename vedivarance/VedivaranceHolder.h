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
// VedivaranceRun.cpp (the runs), VedivaranceHolderServices.cpp (tags, menu
// toggles, the texts report and repair, the reference word list, lines
// for counting).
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
#include "vedivarance/AssociationOutcome.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/PlotChoices.h"
#include "vedivarance/RunProgress.h"
#include "vedivarance/SavedTags.h"

namespace qs {

class TVedivaranceList;
class TVedivaranceEntry;
class THitlinerFilenamelist;
class TUnusedFileList;
class T_WholeWordlistHolder;
class TSharedChosenFilesClass;
class TConcPlotList;
class TQSWordList;
class TQSStatsList;

// Which derived lists were computed.
struct TVedivaranceWorkDoneRec {
  bool Association_computed = false;
  bool Clusters_computed = false;
  bool Collocates_computed = false;
  bool Patterns_computed = false;
  bool Plot_computed = false;
  bool Timeline_computed = false;
};

// Time-table slots of the derived lists (their list types) and of the search.
inline constexpr int32_t kTimeOfVedivarance = 10;
inline constexpr int32_t kTimeOfCollocates = 5;
inline constexpr int32_t kTimeOfClusters = 13;
inline constexpr int32_t kTimeOfPatterns = 14;
inline constexpr int32_t kTimeOfPlot = 12;
inline constexpr int32_t kTimeOfTimeline = 20;
inline constexpr int32_t kTimeOfSorting = 42;

// What a vedivarance over the chosen texts takes (MakeVedivarance): the
// texts and search words, the optional word lists that narrow the lines,
// and how the run goes; converted_to_unicode is given back.
struct TVedivaranceRunRec {
  TSharedChosenFilesClass& texts;
  TSearchWordItems& search_words;
  TContextWordItems* context_words = nullptr;
  TExclusionWordItems* exclusion_words = nullptr;
  TTagContextWordItems* tag_context_words = nullptr;
  TProgressPercent remove_duplicates_progress = nullptr;
  THitlinerShowIndividualProgress show_progress = nullptr;
  int32_t save_automatically_number = 0;
  TTextoriumList type_of_list = lt_vedivarance;
  // 1 saves one result per text with lines and empties the list after each.
  TBatchMode batch_mode = 0;
  bool sw_batch_mode = false;
  bool jumping_to_SW_place = false;
  // Given back: always 0 (source texts are never rewritten).
  int32_t converted_to_unicode = 0;
};

// What a vedivarance over one text takes (MadeOneFileVedivarance): the text
// (number fnumber from 0 of out_of), the search engine and search words,
// the optional word lists; what it found out about the text is given back.
struct TOneTextRunRec {
  int32_t fnumber = 0;
  int32_t out_of = 1;
  // -1 for all search words, else the one searched alone.
  int32_t main_search_word_number = -1;
  bool requiring_precomposed = false;
  const TChosenFileDetailsFullRec& text;
  TSearchAndDoEngine& engine;
  TSearchWordItems& search_words;
  THitlinerShowIndividualProgress show_progress = nullptr;
  TContextWordItems* context_words = nullptr;
  TExclusionWordItems* exclusion_words = nullptr;
  TTagContextWordItems* tag_context_words = nullptr;
  int32_t save_automatically_number = 0;
  TTextoriumList type_of_list = lt_vedivarance;
  // Given back: the running words of the text, its contents kind (set only
  // when it was read), whether it gave lines; converted_to_unicode stays as it was.
  int32_t words = 0;
  int32_t converted_to_unicode = 0;
  TFileContentsSet contents = 0;
  TFileWantedType wanted = fw_unknown;
};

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

  // ---- the vedivarance file (VedivaranceFile.cpp; layout in VedivaranceFile.h) ----
  bool SaveToStream(TQSStream& s) override;
  bool ReadWholeFromStream(TQSStream& s) override;
  // The saved-tags section.
  bool SavedTagArray(TQSStream& s);
  bool ReadTagArray(TQSStream& s);
  // The six work-done flags from their settings bytes.
  void WorkDoneFromSettings();
  bool CollocateAssociationsComputed() const { return work_done.Association_computed; }
  bool ClustersComputed() const { return work_done.Clusters_computed; }
  bool CollocatesComputed() const { return work_done.Collocates_computed; }
  bool PatternsComputed() const { return work_done.Patterns_computed; }
  bool PlotComputed() const { return work_done.Plot_computed; }
  bool TimeLineComputed() const { return work_done.Timeline_computed; }

  // Joins another vedivarance holder's lines, texts and search words into
  // this one (VedivaranceMerge.cpp); Another is left without lines.
  bool MergeWith(TTextoriumholder& Another, const std::u16string& AnothersFilename) override;
  // Each file-list text gets its still-in-vedivarance flag and hits from the
  // lines; a text no line uses moves to the unused files (the lines after it
  // are renumbered); the file list is then sorted by name. The lines must
  // name their texts by row (as after a run or a merge).
  void CheckBothTextFileListsUptoDate();

  // ---- runs (VedivaranceRun.cpp) ----
  // A vedivarance over every chosen text. batch_mode 1 saves one result per
  // text with lines and empties the list after each; a batch with Zip_Too
  // zips the results. converted_to_unicode is set to 0: source texts are
  // never rewritten (a text that needs converting is converted in memory).
  // False with no texts, or when a text could not be read.
  bool MakeVedivarance(TVedivaranceRunRec& run);
  // One text (TOneTextRunRec).
  bool MadeOneFileVedivarance(TOneTextRunRec& run);

  // The derived lists, each followed by its time in the time table
  // (collocates 5, clusters 13, patterns 14, plot 12 unless jumping to the
  // search words' places, timeline 20); nothing under fast minimal processing.
  void ComputeDerivedLists(bool jumping_to_SW_place);
  // The derived lists, each computed by its own unit from the holder:
  // these call ComputeCollocateList (Collocates.h), ComputeClusterList
  // (VedivaranceClusters.h: True when the list holds a cluster), ComputePatternList (Patterns.h),
  // ComputePlotList (PlotList.h: grouped by plot_options with
  // After_Options_Chosen, else one row per (text, search word); True when it
  // made a row) and ComputeTimelineList (Timeline.h: False, changing
  // nothing, when the timeline procedure is off; True for no lines;
  // otherwise whether the timeline has rows). Virtual, so that a run's
  // steps can be watched.
  virtual void ComputeCollocates();
  virtual bool ComputeClusters(bool After_Options_Chosen);
  // Builds again the lines of text number `text_number` from `first_row`
  // whose hits lie near an edge of its chunks (VedivaranceRun.cpp).
  void RebuildLinesAtChunkEdges(int32_t first_row, int32_t text_number,
                                const std::vector<std::pair<uint32_t, uint32_t>>& edges);
  virtual void ComputePatterns();
  virtual bool ComputePlot(bool After_Options_Chosen);
  virtual bool ComputeTimeline();

  // Marks deleted every line that duplicates an earlier one (same midpoint
  // and the same text, as TVedivaranceEntry::IsDuplicateOf compares) and
  // returns how many; lines are grouped by a hash of what is compared, so
  // the work grows with the lines, not their square.
  int32_t RemoveDuplicateLines(const TProgressPercent& AProgress);

  // ---- collocate association and whole-word-list collocates ----
  // Scores the collocate list against the word-list file (CollocateAssociation.cpp):
  // nothing changes when the list is empty or the file is missing or
  // unreadable; otherwise the association counts as computed and the score
  // columns show when a row was scored.
  TIntegerAndBoolean REComputeCollocateAssociation(const std::u16string& aReferenceCorpusWLName,
                                                   std::u16string& aExportDetailsFilename,
                                                   int32_t Acolumn_for_joint, uint8_t case_sensitivity,
                                                   bool Full_lemma_processing,
                                                   const TGetUserSpecifiedFrequencyEvent& AGetUserSpecifiedFrequency);
  // For each word of the word list that meets the script thresholds, the
  // collocates of its vedivarance over the list's texts, scored against the
  // list and saved as "<word>.txt" in SaveFolder (WholeListCollocates.cpp).
  // Returns the number of files saved.
  int32_t ComputeAndSaveCollocatesForWholeWordList(const std::u16string& SaveFolder, TQSWordList& aWordList,
                                                   TQSStatsList& aStatsList);

  // ---- notes ----
  void AddNotesOnSWResults();

  // ---- services ----
  // Copies the options and new search words into fSWs; the list's counters
  // grow to the searches planned.
  void CopySearchWordItemsToFSWSEtc(const TSearchWordItems& items);
  // Loads the current tool's stop list into Lemmatix when it is wanted and not loaded.
  void LoadStopListIfWanted();
  // The stop list takes out the lines whose search word it holds: the holder
  // uses a stop list and the vedivarance tool's own switch (byte 0 of its
  // stop-list settings, "affects search-words too") is on.
  bool StopListTakesOutLines() const;
  bool WordMeetsScriptThresholds(const settings::TCollocateScriptSettingsRec& thresholds, const std::u16string& word,
                                 int32_t n_texts, int32_t freq) const;
  // Fills the saved tags from the tag file's tags (True), or refreshes the
  // colours of saved tags from tag-file tags of the same text (False).
  bool CopyTagFileTagsToArrayOfSavedTagsDifferent();
  void SetTagStringOnlyTags();

  // ---- services (VedivaranceHolderServices.cpp) ----
  // The stored part of every saved tag, in order.
  std::vector<TStoredTagRec> SavedTagsAsStoredArray() const;
  // Refreshes the saved tags from the tag file and recolours the lines'
  // tag runs; False (nothing changed) when the tag file has no tags.
  bool TryToUpdateTags();
  // Menu toggles of the vedivarance view: each flips one element of a set
  // of the settings (display 1744, hide 1766, colouring 1792), writes the
  // set to the shared store and ticks the menu item; an unknown tag does
  // nothing (the colouring toggle takes any tag but 138 as element 1).
  void ToggleConcDisplay(int32_t tag);
  void ToggleHidetags(int32_t tag);
  void ToggleConcColouringSetting(int32_t tag);
  using TTextoriumholder::UpdateSettingsFromTextbuf;
  void UpdateSettingsFromTextbuf(int32_t Atag, TQSBaseDataClass* aList, TTextoriumList AListType) override;
  // Ticks the menu items of the colouring, display and hiding options, the
  // padded search word (87) and blanking (181), then the base's.
  void CheckMenuItemsAfterLoadFromFile() override;
  // Writes the report of the texts with and without lines (UTF-16 LE with a
  // byte-order mark) to FileInfoFilename, its folder made when missing, and
  // adds a later note naming it; from the menu, first repairs file numbers
  // from a good copy of the file (when it exists) and brings the file lists
  // up to date. A report that cannot be written is a failure naming it and
  // the reason, kept in file_details_report_failure as well (empty after a
  // report written).
  void CopyFilenameDetailsToNotepad(const std::u16string& AGoodConcFilename, bool as_menu_choice);
  std::u16string file_details_report_failure;
  // Reads the vedivarance file AGoodConcFilename into a holder of its own
  // and repairs this one's file numbers from it (nothing when unreadable).
  void RepairFileNumbersFromGoodFile(const std::u16string& AGoodConcFilename);
  // The repair itself: both lists are sorted by byte position then word
  // number; each line matched by word number, file number and byte
  // position takes the good line's record and its text's entry.
  void RepairFileNumbersFrom(T_WholeHitlinerHolder& good);
  // ChosenTexts := the texts of the file list (original order) that still
  // exist; True when at least one was added and all additions succeeded.
  bool CopyFilenamesToChosenTexts(TSharedChosenFilesClass& ChosenTexts);
  // The search word of every line becomes its category string (column 2).
  void CopySearchWordHitsToSetColumn();
  // Reads a word-list file as the reference corpus of the contextual
  // frequency (sort key 27); False, and no reference kept, when it cannot be read.
  bool LoadedAReferenceCorpusWordlist(const std::u16string& AFilename);
  const T_WholeWordlistHolder* ReferenceCorpusWordlist() const { return fReferenceCorpusWordlist.get(); }
  // The search word of a line as it counts: the characters found in the
  // line for a wildcard item (no lemma list in use), else the item's plain
  // text; mark-up between "<" and ">" removed.
  std::u16string FoundSearchWordAsString(const THitlinerEntryRec& rec, const TSearch_word_format_rec& sw) const;

  // Texts are read with precomposed characters (the language combines
  // characters, or the text settings ask for it).
  bool RequiringPrecomposedCharacters() const { return RequiringPrecomposed(); }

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
  std::unique_ptr<T_WholeWordlistHolder> fReferenceCorpusWordlist;
  bool script_flag = false;
  // Lines the last text read gave (kept also when a batch step emptied the list).
  int32_t last_text_lines = 0;
  // The text MadeOneFileVedivarance last skipped because it is empty, with
  // why; empty when it read the text.
  std::u16string last_text_refused;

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
