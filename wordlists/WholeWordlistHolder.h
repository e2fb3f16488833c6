// T_WholeWordlistHolder: the holder of one word-list computation. It owns the
// word list and the index word list, the key-word list, the per-text
// statistics list and the detailed consistency list; it makes a word list
// from the chosen texts (one list over all texts, or one per text, folder or
// batch step), completes it, saves and reads it as a word-list file (layout
// in WordlistFile.h), merges word lists, and builds detailed consistency.
//
// Sources: WholeWordlistHolder.cpp (lists, settings, notes, merging),
// WholeWordlistHolderRun.cpp (the runs over texts), WordlistFile.cpp (the
// file), DetailedConsistencyCompute.cpp (detailed consistency).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "texts/ChosenTextsList.h"
#include "results/Textoriumholder.h"
#include "settings/SettingsBlock.h"
#include "wordlists/KeyWordsComputeResult.h"
#include "wordlists/WordListHolderLink.h"
#include "wordlists/WordlistIndexHandler.h"

namespace qs {

class TQSWordList;
class TKeyWordList;
class TQSStatsList;
class TDetailedConsistencyList;
class TWordlistTree;
struct TWordlistTreeHost;
struct TOne_text_stats_rec;

// Counts of a run: running words (grown by the tree for every token), and
// two type counts, both the word list's rows when a list is completed.
struct TWordlist_counts_rec {
  int32_t running_words = 0;
  int32_t types = 0;
  int32_t types2 = 0;
};

// Batch modes of MakeWordlist.
enum : uint8_t {
  wl_batch_none = 0,       // one list over all texts
  wl_batch_per_text = 1,   // one list per text
  wl_batch_per_text_zipped = 2,
  wl_batch_per_folder = 3,  // one list per folder of texts
};

// WM_USER+614 after each text: wParam the text's 0-based index, lParam the
// run's word types so far.
inline constexpr uint32_t kMsgWordlistTextDone = 0x0400 + 614;

class T_WholeWordlistHolder : public TTextoriumholder, public TWordListHolderLink {
 public:
  // The text settings come from the shared block; the stop state is cleared.
  T_WholeWordlistHolder(TGetCentreOfMainFormEvent AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                        TOnFileInformation AOnDudFile, TTextoriumList aListType, bool AUsingStoplist,
                        bool AUsingLemmaList, TTextTagHandler* ATextTagHandler,
                        TTagsToTranslateList* TagsToTranslateList);
  ~T_WholeWordlistHolder() override;

  // ---- lists ----
  TQSStatsList& StatsList() { return *fStats; }
  TDetailedConsistencyList& DetailedConsistencyList() { return *fDetailedConsistencyList; }
  TKeyWordList& KeywordsList() { return *fKeywordsList; }
  // The index word list for list type 23, else the word list.
  TQSWordList* GetWordList(TTextoriumList list_type) const;
  TQSWordList& WordList() const { return *fWLWords; }
  void SetWordList(TTextoriumList list_type, std::unique_ptr<TQSWordList> list);
  // The i-th temporary cluster word list; nullptr outside the array.
  TQSWordList* TempClusterWordList(int32_t i) const;
  void DeleteAllTaggedWords(bool deleting_marked_words);

  // ---- TWordListHolderLink ----
  TQSStatsList* StatsListOfHolder() override { return fStats.get(); }
  TQSWordList* WordListOfHolder(TTextoriumList list_type) override { return GetWordList(list_type); }
  const settings::TWordlist_settings_rec& WordlistSettingsOfHolder() const override { return WordlistSettings; }
  bool HolderHasIndexHandler() const override { return fIndexHandler != nullptr; }

  // ---- the word-list index ----
  // The open index, or nullptr.
  TWordlistIndexHandler* IndexHandler() const { return fIndexHandler.get(); }
  // Makes an index handler for the name and mode (0 create, 1 add, 2 read)
  // through the installed factory, replacing an open one; False when no
  // factory is installed.
  bool StartAnIndexHandler(const std::u16string& AFilename, TIndexFileOpeningMode AnIndexMode);
  // Opens an index read-only and fills the index word list from its types.
  // first: words loaded; second: always False. Changes nothing on failure.
  std::pair<bool, bool> OpenAnIndexAndLoadWords(const std::u16string& AFilename);
  // RankOrders[FrequencyNums[i]] := i for the word list (0: most frequent).
  bool ComputedRankOrdersOfWords();
  // The word list's joined rows get the number of texts of their word and
  // joined words from the named index (opened read-only, only when no index
  // is open yet); nothing when it cannot be opened.
  void CheckLemmasForConsistency(const std::u16string& anIndexName);

  // ---- holder slots ----
  void AddTextSettingsNotes() override;
  TTextoriumList_set GetModifiedLists() override;
  void RefreshListHeadings() override;
  void ClearBaseLists() override;
  void ChangeAllToUnicode() override;
  bool MergeWith(TTextoriumholder& Another, const std::u16string& AnothersFilename) override;
  bool ReadWholeFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) override;
  bool SaveToFile(const std::u16string& fname, int32_t cheight, int32_t cwidth, int32_t pixels) override;
  using TTextoriumholder::UpdateSettingsFromTextbuf;
  void UpdateSettingsFromTextbuf(int32_t Atag, TQSBaseDataClass* aList, TTextoriumList aListType) override;
  void WriteSettingsToLog(bool AResult, const std::u16string& aProcedure) override;

  // ---- runs over texts (WholeWordlistHolderRun.cpp) ----
  // One list over all texts (batch mode 0), or one per text (1, 2) or per
  // folder (3) saved into the batch folder. convertedtoUnicode stays 0:
  // source texts are never rewritten.
  bool MakeWordlist(TSharedChosenFilesClass& DataToProcess, uint8_t ABatchMode, TTextoriumList type_of_list,
                    int32_t& convertedtoUnicode);
  // Reads text c (0-based) of out_of into TheTree and ends it (statistics,
  // the statistics row, the WM_USER+614 notice). False when the text could
  // not be read (OnDudFile told) or raised an error.
  bool MadeOneFileWordlist(int32_t c, int32_t out_of, int32_t overall_rws, const TChosenFileDetailsFullRec& d,
                           TTextoriumList type_of_list, TWordlistTree& TheTree, bool starting_a_folder,
                           bool ARequiringPrecomposedCharacters, double aJulianDate, int32_t& wdcount,
                           int32_t& convertedtoUnicode, TFileContentsSet& fset, TFileWantedType& fwanted);
  // Walks the tree into rows, sorts them, applies the lemma and stop lists
  // (CheckLemmas(False), then CheckStops) and completes the statistics;
  // nothing at a stop state of 3 or more.
  void CompleteWordlist(TWordlistTree& tree, TTextoriumList type_of_list);
  // One list per text, as the script API's per-text mode drives it: for
  // each chosen text a fresh tree, the text read, walked, sorted,
  // stop-checked then lemma-checked (joined frequencies folded in) and
  // saved as "<folder>/<short name>.lst" (names made unique within the run,
  // never overwriting a list written earlier in the run). A text that cannot
  // be read is logged and skipped (no file); a failed save ends the run.
  // Returns the number of lists written; *save_failed tells a failed save
  // and *last_written names the last list written.
  int32_t MakeOneListPerText(TSharedChosenFilesClass& texts, const std::u16string& folder,
                             bool* save_failed = nullptr, std::u16string* last_written = nullptr);

  // ---- comparing two word-list files ----
  // The key words of the first file against the second become this holder's
  // key-word list, through the comparer the keywords layer installs; without
  // one every flag of the result is False (with a failure text).
  using TWordlistComparer = TQSComputeResultRec (*)(T_WholeWordlistHolder& holder, const std::u16string& first,
                                                    const std::u16string& second, TKWHandlingAmount amount);
  static void SetWordlistComparer(TWordlistComparer comparer);
  TQSComputeResultRec ComparedWordlists(const std::u16string& Wordlist1Filename,
                                        const std::u16string& WordList2Filename, TKWHandlingAmount Ahandle_amount);

  // ---- detailed consistency (DetailedConsistencyCompute.cpp) ----
  // Reads the word-list files (and word lists inside ZIP archives) and
  // tabulates them; False when no list could be merged.
  bool MakeDetailedConsistencyList(const std::vector<std::u16string>& files);
  bool ComputedDetConsistRelations() const { return true; }

  // ---- fields ----
  std::unique_ptr<TQSStatsList> fStats;
  std::unique_ptr<TDetailedConsistencyList> fDetailedConsistencyList;
  std::unique_ptr<TKeyWordList> fKeywordsList;
  std::unique_ptr<TQSWordList> fWLWords;
  std::unique_ptr<TQSWordList> fIndexWords;
  // The open index (owned; freed before the lists).
  std::unique_ptr<TWordlistIndexHandler> fIndexHandler;
  // Rank by frequency per row of the word list (ComputedRankOrdersOfWords).
  std::vector<int32_t> RankOrders;
  std::vector<std::unique_ptr<TQSWordList>> temp_cluster_wordlists;
  bool adding_cluster_wordlist_notes = false;
  int64_t overall_file_bytes_done = 0;
  TWordlist_counts_rec WordlistCounts;
  settings::TWordlist_settings_rec WordlistSettings{};
  // Texts of the last run that could not be read.
  int32_t unprocessed_texts = 0;

 private:
  void EndOfText(int32_t c, TWordlistTree& tree, int64_t text_bytes, double aJulianDate,
                 const std::array<int32_t, 5>& remembered, int32_t& wdcount);
  bool SaveBatchStep(const TChosenFileDetailsFullRec& d, int32_t batch_number, int32_t n_texts, uint8_t mode,
                     bool finishing_folder, int64_t& overall_running_words, TWordlistTree& tree);
  void LogFirstWords();
  bool RequiringPrecomposed() const;
  TWordlistTreeHost TreeHost(TTextoriumList type_of_list = lt_wordlist);

  uint8_t batch_mode_ = 0;
  bool run_failed_ = false;  // counting failed on another thread: no list
  // While texts are counted behind their reading (MakeWordlist on several
  // threads): called in text order once text c is counted, with whether it
  // was read, what MadeOneFileWordlist gives back and the text's name.
  std::function<void(int32_t c, bool read, int32_t wdcount, TFileContentsSet fset, TFileWantedType fwanted,
                     const std::u16string& name)>
      on_text_counted_;
  std::u16string counting_text_;  // the text whose words are being counted
  std::u16string failure_reason_;  // why the run failed, when it knows
  // The text last refused on one thread, with why it was not read.
  std::u16string refused_text_;
  std::vector<std::u16string> batch_zip_names_;  // texts of the current batch archive
  std::u16string batch_archive_name_;
  std::chrono::steady_clock::time_point run_start_{};
};

}  // namespace qs
