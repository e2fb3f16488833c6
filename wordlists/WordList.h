// TQSWordList: the result list of a word list, one TWordlistEntry row per
// word type. Rows stay in alphabetical order (lookups rely on it); the
// frequency view reads them through fFreqNums, a permutation of row numbers
// (entry k is the row shown at position k: highest frequency first, equal
// frequencies with the later row first). One list serves both views.
//
// The list stream (inside the word-list file) is:
//   UInt8  reserved, written 0, skipped when read
//   Int32  count: rows written
//   count x Int32  the frequency order over the rows written, as their
//                  positions in the stream
//   the result-list stream (BaseLemmaMatchCapableList.h), version at least
//   24, each row in the form of WordListEntry.h
// A reader that finds an order of another length, or one that names a row
// twice or a row that does not exist, re-sorts the rows alphabetically and
// rebuilds the order; an order that does not run from the highest frequency
// down is rebuilt too. The list stays usable.
//
// Sort codes of Set1Sort: 0 word, 1 capital first letter, 2 reversed word,
// 3 word length, 4 prefix, 5 suffix, 6 texts, 7 dispersion, 8 category,
// 9 lemmas (joined forms), 10 the parsed or computed column chosen last,
// 11 relative entropy of the lemma forms, 12 words in the cluster.
//
// Columns: 0 N, 1 word, 2 frequency, 3 frequency share, 4 texts, 5 texts
// share, 6 dispersion, 7 lemmas, 8 set (category), 9 and above extra columns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"
#include "results/StandardHeadings.h"
#include "engine/JoinedWordLine.h"
#include "wordlists/WordListEntry.h"
#include "wordlists/WordListHolderLink.h"

namespace qs {

class TTextoriumholder;
template <class List>
class TSortKeyTable;
template <class List>
struct TWordSortKeys;

// Grid kinds of the two views.
inline constexpr uint8_t kGridAlphabeticalView = 6;
inline constexpr uint8_t kGridFrequencyView = 7;
// Columns of a word list before its extra columns.
inline constexpr int32_t kWordListStandardColumns = 9;
// Heading kind of an extra column that shows the relative entropy of the
// lemma forms (other extra columns are parsed or computed values).
inline constexpr uint8_t kRelativeEntropyHeadingKind = 9;
// Busy mode while the frequency order is built.
inline constexpr int32_t kBusyFrequencySort = 3;
// The stream layout version the list writes.
inline constexpr int32_t kWordListStreamVersion = 24;

// The pivot values of a sort level that the keys of TWordSortKeys note.
struct TWordLevelBase {
  const TQSBaseListObject* pivot = nullptr;
  bool caps = false;
  std::u16string category;
  uint32_t colour = 0;
  int32_t joins = 0;
};

// A pair of neighbouring rows with equal words: the one with the lower
// frequency first (the earlier one when equal), the other second.
struct T2StringsAnd2Integers {
  std::u16string first_word;
  int32_t first_row = -1;
  std::u16string second_word;
  int32_t second_row = -1;
};
using T2StringsAnd2IntegersList = std::vector<T2StringsAnd2Integers>;

// A word with its frequency, as a list of words to import.
using TWordsAndFrequencies = std::vector<std::pair<std::u16string, int32_t>>;

// Visits each type of an index (word in the holder's encoding, frequency,
// number of texts).
using TIndexTypeVisitor = std::function<void(const void* word, int32_t freq, int32_t n_texts)>;
// Walks every type of an index in order, calling the visitor for each.
using TIndexTypeWalk = std::function<void(const TIndexTypeVisitor& visit)>;

class TQSWordList : public TQSBaseLemmaMatchCapableList {
 public:
  // The holder's list of the given type: grid kind 6, dispersion data for a
  // word list (type 0), default sorts.
  TQSWordList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t signature,
              TTextoriumList ListType);
  ~TQSWordList() override;

  // ---- fields ----
  settings::TWordClusterSettingsRec fClusterSettings{};
  bool subtract_stoplist_wordlengths = false;
  std::vector<int32_t> fRankOrders;
  std::vector<int32_t> fFreqNums;
  std::vector<int32_t>& RankOrders() { return fRankOrders; }
  const std::vector<int32_t>& FrequencyNums() const { return fFreqNums; }
  // Progress is reported for long steps (lists above 2048 rows).
  bool show_progress = true;
  // Grid cells show lemma totals: frequency and share with the joined forms.
  bool show_lemma_totals = false;

  // ---- rows ----
  // The row as a word-list row (nullptr for a hole, a row outside the list
  // or an entry of another class).
  TWordlistEntry* WordRow(int32_t row) const;
  // A copy of the row's data (words not copied; zeroed for no row). With
  // ByFrequency and a valid frequency order, ARow is first translated
  // through it (when within it).
  TWordlist_entry_rec WordlistData(bool ByFrequency, int32_t& ARow) const;
  // The row's frequency, plus that of its joined rows when asked.
  int32_t CorrectFreq(int32_t ARow, bool Afull_lemma_processing) const;
  // Adds a row (the list owns it); returns its row number.
  int32_t AddWordRow(const std::u16string& word, int32_t freq, int32_t n_texts,
                     const std::u16string& prefix = {}, const std::u16string& suffix = {},
                     float dispersion = 0);
  // The cell text of a row in a view: in the frequency view (grid kind 7)
  // with a valid frequency order the row number is first translated (a
  // number beyond the order gives no row, "").
  std::u16string GetAWordAsString(int32_t row, int32_t column) const;
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value);

  // ---- frequency view ----
  // The row shown at position i of a view.
  int32_t ConvertedForFrequency(int32_t i, uint8_t window_type) const override;
  int32_t Cumulative_distinguisher() const override;
  // Builds fFreqNums: highest frequency (with joined rows) first, equal
  // frequencies with the higher row number first.
  void DoAnyFreqSorting() override;
  // The frequency order is valid and covers every row.
  bool FrequencyOrderUsable() const;
  // Builds the frequency order when it is not usable.
  void EnsureFrequencyOrder();

  // ---- totals ----
  int64_t ComputedCurrentTokens() const;
  // Stores the sum of the frequencies as the overall sum of running words
  // used in the list of the holder's statistics.
  void RecomputeTokens() override;
  bool BasedOnOneTextFile() const override;
  bool DataHasAssociatedIndexData() const override;

  // ---- finding ----
  // The first row whose word equals w (affixes not compared); -1 when none.
  int32_t Find_Word(const std::u16string& w) override;
  // The row of word, prefix and suffix (affixes compared when the engine
  // allows it); -1 when none.
  int32_t Find_Word(const std::u16string& w, const std::u16string& prefix,
                    const std::u16string& suffix) override;
  int32_t Find_PosWord(const std::u16string& word, bool case_sensitive, bool at_start, bool at_end,
                       bool is_number, int32_t from_row) override;

  // ---- engine slots ----
  void Remove(int32_t index) override;
  void Clear() override;
  void AdjustEntryCount(int32_t new_row) override;
  void AdjustEntryCounts(int32_t first_row) override;
  void AdjustStopListWordLengths(const TQSBaseListObject& AObject) override;
  int32_t PredefinedSetColumnNumber() const override { return 8; }
  TGridHeaderList CopyOfBaseHeadings() const override { return StandardGridHeadings(lt_wordlist); }
  int32_t LemmaWordColumn() const override { return 7; }
  void TellLemmasNoLongerJoined() override {}
  TWordFreqAndSourceNum GetNextCloudDatum() override;

  // ---- columns (WordListColumns.cpp) ----
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  void CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell,
                               std::u16string& heading) override;

  // ---- sorting (WordListSorts.cpp) ----
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  void SetSecondSortAsWordSort() override;
  void EnsureAlphabeticalAscendingSort() override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  // Sorts rows start..finish by the three levels; the frequency order
  // follows the rows.
  void DoASort(int32_t ATrueCol, int32_t start, int32_t finish) override;
  // The row's word against the base word of the level being compared, then
  // prefix and suffix when the engine compares affixes.
  int CompareWordRows(const TQSBaseListObject& entry) const;

  // ---- lemmas and editing (WordListEdit.cpp) ----
  // The base's lemma joining; with the argument, each row's frequency then
  // takes in its joined rows', which are removed.
  void CheckLemmas(bool adjusting_frequencies_and_zapping) override;
  std::vector<std::u16string> LemmaListFromThisList() override;
  void AddJoinedWordDataToStringlist(int32_t ARow, std::vector<TJoinedWordLine>& aList) const;
  // Rows whose word with affixes holds both "<" and ">" get the deleted mark
  // deleting_marked_words, the others the opposite.
  void DeleteAllTaggedWords(bool deleting_marked_words);
  // Appends U+200B to the word of row n.
  void AddASpaceToWordNumber(int32_t n);
  T2StringsAnd2IntegersList CheckForEqualStrings();
  void MergeEqualWords(const T2StringsAnd2Integers& m);
  // Joins rows whose words contain one another (clusters).
  void JoinClusters(bool small_to_large);
  // Rows from the types of an index (stop-listed types left out).
  bool LoadedIndexData(const TIndexTypeWalk& DataSource,
                       const settings::TWordClusterSettingsRec& AClusterSettings, uint16_t aCodepage);
  // For each row with joined rows: the head word with its frequency and the
  // joined frequencies, then each joined word with its frequency (made
  // non-negative) and the head's number.
  void CopyLemmasToIndex(
      const std::function<int32_t(bool unicode, const void* word, int64_t freq)>& AddHeadWordToExtras,
      const std::function<void(bool unicode, const void* word, int32_t freq, int32_t head)>&
          AddVariantToExtras) const;
  // For each row with joined rows: n_texts := the distinct texts of the
  // contexts of its word and of each joined word (TextsOfWord gives the text
  // number of every context), its dispersion made non-negative; the list
  // then has dispersion data.
  void CheckLemmasForConsistencyWith(
      const std::function<std::vector<int32_t>(const std::u16string& word)>& TextsOfWord);
  // Word lists of two runs become one. False (nothing merged) when the
  // engine's pre-merge checks refuse.
  bool MergeWith(TQSBaseLemmaMatchCapableList& Another) override;
  // Rebuilds the list from words with their frequencies; returns the total.
  uint32_t ImportDataFromStringList(const TWordsAndFrequencies& list, uint32_t aTotal);
  std::vector<std::u16string> DetailsOfCurrentSettings() override;

  // ---- stream (WordListStream.cpp) ----
  // Marks clusters (and phrase frames) not for saving as the current cluster
  // settings ask.
  void MarkClustersNotForSaving();
  bool SaveToStream(TQSStream& s) override;
  bool ReadFromStream(TQSStream& s) override;

 protected:
  // With several threads (WordlistThreads) and many rows, the rows' bytes
  // are made in parts on the threads and handed to `s` in row order by the
  // calling thread; the bytes are those of the base's loop.
  bool SaveRows(TQSStream& s, int32_t& written) override;
  // The holder as a computation holder and as a word-list holder (nullptr
  // when it is not one).
  TTextoriumholder* TextHolder() const;
  TWordListHolderLink* Link() const { return WordListHolderLinkOf(Holder()); }
  TQSStatsList* HolderStats() const;
  settings::TWordlist_settings_rec HolderWordlistSettings() const;

 private:
  // A word, prefix and suffix in the holder's encoding to compare rows with.
  struct CompareKey {
    const void* word = nullptr;
    const void* prefix = nullptr;
    const void* suffix = nullptr;
    bool affixes = true;
  };
  int CompareWordRowWithKey(const TQSBaseListObject& entry, const CompareKey& key) const;
  // The same against another row (affixes looked at only when the words tie).
  int CompareWordRowWithRow(const TQSBaseListObject& entry, const TQSBaseListObject& pivot) const;
  int CompareWordsOf(const void* a, const void* b) const;
  // Appends the collation key of a word (the holder's encoding; the list
  // has a holder): keys compared as bytes order words as CompareWordsOf does.
  void AppendWordSortKey(const void* word, std::string& key) const;
  // The word key of a row for the sort under way, by its row number before
  // the sort (sort_slot); SortKeyOf is false outside a sort by word.
  std::string_view SortKeyAt(size_t slot) const;
  bool SortKeyOf(const TQSBaseListObject& entry, std::string_view& key) const;
  int32_t FindByKey(const std::u16string& w, const std::u16string* prefix,
                    const std::u16string* suffix);
  bool FreqNumsArePermutation() const;
  bool FreqNumsDescend() const;
  void RebuildAfterBadFrequencyOrder();
  // The order as row numbers in row order, no longer valid (after rows
  // came or went).
  void ResyncFrequencyOrder();
  // The sort codes: each one's comparison and the pivot values it notes.
  static const TSortKeyTable<TQSWordList>& SortKeys();
  friend struct TWordSortKeys<TQSWordList>;
  // A sort on the word alone (one level, code 0), done directly on the
  // words; false when the engine's sort is needed.
  bool SortedByWordsAlone(int32_t start, int32_t finish);
  // Rows start..finish already stand in the order a sort on the word alone
  // gives (so that the sort, being stable, would leave them as they are).
  bool InWordOrderAlready(int32_t start, int32_t finish) const;
  void FoldJoinedFrequencies();
  void MergeJoinedInto(TWordlistEntry& head, TWordlistEntry& joined);

  // Pivot values of each sort level (SetBase).
  struct LevelBase : TWordLevelBase {
    int32_t n_texts = 0;
    float value = 0;
    int32_t words_in_cluster = 0;
  };
  std::array<LevelBase, kSortLevels> base_{};
  // Values of codes 10 and 11 by row number before the sort (sort_slot).
  std::array<std::vector<float>, kSortLevels> level_values_{};
  // The word keys of the sort under way (DoASort) side by side: row r's key
  // ends at sort_key_ends_[r], where row r+1's begins.
  std::string sort_keys_;
  std::vector<size_t> sort_key_ends_;
  bool reading_ = false;
  bool merge_case_insensitive_ = false;
  uint8_t holder_tag_display_ = 0;
};

// Number of space-separated words of a text (0 for an empty one).
int32_t WordsInCluster(std::u16string_view text);
// The relative entropy of a lemma's forms: the entropy of the forms'
// frequencies (head and joined forms) divided by its largest possible value,
// 0..1; 0 for fewer than two forms with a frequency.
float LemmasRelativeEntropy(const TQSBaseListObject& head);

}  // namespace qs
