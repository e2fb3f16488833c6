// Vedivarance clusters: the word sequences that recur in the lines of a
// vedivarance around the search word. ComputeClusterList (the holder's
// ComputeClusters) counts every sequence of ClusterNMIn..ClusterNMax positions within the
// cluster span of each line, lists those met at least the minimum number of
// times (most frequent first; equal frequencies in text order) and, when the
// sizes differ, records each cluster's related clusters: the listed ones
// that contain it or that it contains, at word boundaries.
//
// The list is list type 13, grid kind 1. Columns: 0 N, 1 cluster, 2 freq.,
// 3 set, 4 length, 5 related clusters, 6 on further set columns. Sort keys:
// 0 text, 1 set, 2 frequency, 3 length, 4 related clusters.
//
// Entry stream: Int32 frequency, the text (the holder's stored word form),
// then, from list version 11 on, Int32 cluster_length and the related
// clusters (string form). The list writes the common list stream at version
// 11 or above and nothing of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/large_memory.h"
#include "results/BaseLemmaMatchCapableList.h"
#include "results/StandardHeadings.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/LineCounting.h"

namespace qs {

namespace line_words {
class TJoinedBlocksCount;
class TLineWordsAhead;
}  // namespace line_words

class T_WholeHitlinerHolder;

inline constexpr uint8_t kClusterGridKind = 1;
inline constexpr int32_t kClusterSetColumn = 3;
inline constexpr int32_t kClusterListVersion = 11;

// A text that most records leave empty, held apart: 8 bytes in the record
// instead of a string's 32. Reads as a string (empty when none is held).
class TSeldomText {
 public:
  TSeldomText() = default;
  TSeldomText(const TSeldomText& o) { *this = o; }
  TSeldomText& operator=(const TSeldomText& o) {
    if (this != &o) text_ = o.empty() ? nullptr : std::make_unique<std::u16string>(o.str());
    return *this;
  }
  TSeldomText(TSeldomText&&) = default;
  TSeldomText& operator=(TSeldomText&&) = default;
  TSeldomText& operator=(std::u16string_view t) {
    if (t.empty())
      text_.reset();
    else
      Mutable().assign(t);
    return *this;
  }
  bool empty() const { return !text_ || text_->empty(); }
  const std::u16string& str() const { return text_ ? *text_ : None(); }
  operator const std::u16string&() const { return str(); }
  std::u16string& Mutable() {
    if (!text_) text_ = std::make_unique<std::u16string>();
    return *text_;
  }
  bool operator==(std::u16string_view t) const { return std::u16string_view(str()) == t; }

 private:
  static const std::u16string& None() {
    static const std::u16string none;
    return none;
  }
  std::unique_ptr<std::u16string> text_;
};

// One cluster. `line` is the text in the holder's encoding, owned by whoever
// holds the record.
struct TClusterEntryRec {
  int32_t frequency = 0;
  int32_t cluster_length = 0;  // positions plus the spaces of the search word
  THolderWord line;
  TSeldomText related_line;  // "TEXT (freq)" items joined by ","; most clusters have none
};

// A counted cluster on its way to the list: its record (line empty unless
// the worker that joined the count made it) and its text.
struct TVedivaranceClusterTreeRecHolder {
  TClusterEntryRec data;
  std::u16string text;
};

// A growable array of trivially copyable T in large memory: the counts are
// met at random, and large regions take huge pages (fewer page faults and
// TLB misses than the heap's). Grows by doubling, copying what it holds.
template <class T>
class TLargeVector {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T& operator[](size_t i) { return a_[i]; }
  const T& operator[](size_t i) const { return a_[i]; }
  const T* begin() const { return a_.data(); }
  const T* end() const { return a_.data() + n_; }
  void reserve(size_t n) {
    if (n > a_.size()) MoveTo(n);
  }
  void push_back(const T& v) {
    if (n_ == a_.size()) MoveTo(std::max<size_t>(a_.size() * 2, 1024));
    a_[n_++] = v;
  }
  // n zero elements.
  void assign_zeros(size_t n) {
    a_ = rt::LargeArray<T>(n);
    n_ = n;
  }
  void clear() {
    a_ = rt::LargeArray<T>();
    n_ = 0;
  }
  // Keeps the first n elements (n no more than the size); the memory past
  // them goes back to the system.
  void truncate(size_t n) {
    n_ = std::min(n, n_);
    a_.DropFrom(n_);
  }

 private:
  void MoveTo(size_t capacity) {
    rt::LargeArray<T> b(capacity);
    if (n_ > 0) std::memcpy(static_cast<void*>(b.data()), a_.data(), n_ * sizeof(T));
    a_ = std::move(b);
  }
  rt::LargeArray<T> a_;
  size_t n_ = 0;
};

// Counts clusters as sequences of word numbers (line_counting::TCountingWords):
// cluster texts are the words joined by single spaces, compared code unit by
// code unit, case-sensitive. Sequences that read alike (a word holding a
// space) count as one text.
class TVedivaranceClusterTree {
 public:
  explicit TVedivaranceClusterTree(int32_t minimum_frequency) : fminimum_frequency(minimum_frequency) {}
  // The hash of a sequence extended by one word (start from kFirstHash).
  static constexpr uint64_t kFirstHash = 0x84222325cbf29ce4ull;
  static uint64_t ChainHash(uint64_t hash, int32_t id) {
    uint64_t h = (hash ^ (static_cast<uint64_t>(static_cast<uint32_t>(id)) + 0x9E3779B97F4A7C15ull)) *
                 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
  }
  // One occurrence of words ids[0..count) (count > 0), `hash` their chained
  // hash; a repeated cluster keeps the length of its first occurrence.
  void Add(const int32_t* ids, int32_t count, uint64_t hash, int32_t cluster_length);
  // Fills fFreqList with the clusters met at least fminimum_frequency times,
  // higher frequency first (equal ones in text order), and max_found with the
  // highest frequency met; the counts are emptied.
  void Traverse(const line_counting::TCountingWords& words);
  // Fills into's fFreqList as its Traverse would, had it counted alone the
  // word sequences whose frequency lies in [lo, hi), and into's max_found
  // with the highest frequency of all; the counts stay. Ranges of one tree
  // may be listed on several threads at once (each into a tree of its own);
  // listed so, no two trees hold clusters of one frequency. A range short of
  // all frequencies needs words without spaces. With `words_for`, each
  // listed cluster's word is made in that holder's form as it is listed;
  // its text is then kept only when `keep_texts`.
  void ListRangeInto(const line_counting::TCountingWords& words, int32_t lo, int32_t hi,
                     TVedivaranceClusterTree& into, const TQSBaseHolder* words_for = nullptr,
                     bool keep_texts = true) const;
  // Bounds that part the clusters to be listed into `parts` frequency ranges
  // of about as many clusters each: range k is [bounds[k + 1], bounds[k]),
  // bounds[0] above every frequency and bounds[parts] below every one.
  std::vector<int32_t> ListingBounds(size_t parts) const;
  // The part (of `parts`) that counts the word sequences of this hash: from
  // all its bits, so that a part's sequences spread over its whole table.
  static size_t PartOfHash(uint64_t hash, size_t parts) {
    return static_cast<size_t>(((hash * 0x9E3779B97F4A7C15ull) >> 32) * parts >> 32);
  }
  // Joins the listed clusters of trees that counted disjoint sets of word
  // sequences (each listed by Traverse) into the first, in the order one
  // tree would have listed them; max_found is the highest of all.
  static void JoinListed(std::vector<std::unique_ptr<TVedivaranceClusterTree>>& trees);
  // The order of fFreqList: higher frequency first, equal ones in text order.
  static bool ListedBefore(const TVedivaranceClusterTreeRecHolder& a, const TVedivaranceClusterTreeRecHolder& b) {
    return a.data.frequency != b.data.frequency ? a.data.frequency > b.data.frequency : a.text < b.text;
  }
  int32_t Distinct() const { return static_cast<int32_t>(items_.size()); }
  // Lets go of what only counting needs (no Add after it); the counts stay
  // for the listing.
  void EndCounting() { slots_.clear(); }
  // After EndCounting, for words without spaces: lets go of the counts that
  // no listing shows (below the minimum frequency), keeping the highest
  // frequency met for max_found.
  void DropUnlisted();
  // Asks for the slot a sequence of this hash starts its look-up at, ahead
  // of its Add (the table is large and met at random).
  void PrefetchSlot(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  // Asks for the counted cluster that slot names, when it may be this one
  // (its slot asked for before).
  void PrefetchItem(uint64_t hash) const {
    if (slots_.empty()) return;
    const uint64_t slot = slots_[hash & (slots_.size() - 1)];
    if (slot == 0 || (slot & 0xFFFFFFFF00000000ull) != (hash & 0xFFFFFFFF00000000ull)) return;
    const size_t item = static_cast<size_t>(slot & 0xFFFFFFFFu) - 1;
    if (item < items_.size()) __builtin_prefetch(&items_[item]);
  }
  // Room for up to `adds` occurrences of up to `words` words (address space
  // only: memory is touched as the counts grow).
  void Reserve(size_t adds, size_t words) {
    items_.reserve(adds);
    if (words > static_cast<size_t>(kInlineWords)) keys_.reserve(adds * words);
  }

  int32_t max_found = 0;
  int32_t fminimum_frequency;
  std::vector<TVedivaranceClusterTreeRecHolder> fFreqList;

 private:
  static constexpr int32_t kInlineWords = 5;
  // 28 bytes: a large count holds millions. Its hash is not kept: the
  // chained hash of its words (ChainHash) is made again when the table grows.
  struct Counted {
    // The words of a cluster of up to kInlineWords words; of a longer one,
    // ids[0] is the first word's place in keys_.
    int32_t ids[kInlineWords];
    int32_t frequency;
    int16_t cluster_length;
    uint8_t count;  // words (at most kSpanPositions)
    const int32_t* Ids(const std::vector<int32_t>& keys) const {
      return count <= kInlineWords ? ids : keys.data() + ids[0];
    }
  };
  static_assert(sizeof(Counted) == 28 && kSpanPositions < 256);
  uint64_t HashOf(const Counted& c) const;
  void Grow();
  std::u16string TextOf(const Counted& c, const line_counting::TCountingWords& words) const;
  // a's text comes before b's (as TextOf's texts compare), read from their
  // words: for words without spaces.
  bool TextBefore(const Counted& a, const Counted& b, const line_counting::TCountingWords& words) const;
  std::vector<int32_t> keys_;
  TLargeVector<Counted> items_;  // in the order first met
  int32_t highest_dropped_ = 0;  // the highest frequency DropUnlisted let go
  // Open addressing: item number in the low half, the hash's high half
  // above it (a probe rejects most other items without reading them); 0 empty.
  TLargeVector<uint64_t> slots_;
};

// 0: none; 1: y is longer and x stands in it; 2: y is shorter and stands in
// x. "Stands in" is containment at word boundaries (whole space-separated
// words), case-sensitive.
int32_t ClusterRelation(const TVedivaranceClusterTreeRecHolder& x, const TVedivaranceClusterTreeRecHolder& y);
// Appends t to r's related clusters unless that item is there already.
void AddRelatedText(const std::u16string& t, TClusterEntryRec& r, std::unordered_set<std::u16string>& present);
// Fills the related clusters of every holder, in the order of the list.
// Contained texts are found through a table of the texts, so the work grows
// with the clusters and their lengths, not with their square. A stop request
// skips the clusters not yet handled. Reports the overall percentage every
// 16 clusters and this task's every 256.
void FindRelatedClusters(std::vector<TVedivaranceClusterTreeRecHolder>& list);

class T_WholeHitlinerHolder;

// Counts the clusters of the holder's lines into its cluster list (made when
// it is not one), emptied first: with After_Options_Chosen the holder's
// own cluster settings, else the shared settings, which the holder then
// keeps. True when the list holds a cluster. The short progress message
// names the step while it runs; the bars are cleared at its end. The
// holder's ComputeClusters calls it.
bool ComputeClusterList(T_WholeHitlinerHolder& holder, bool After_Options_Chosen);

// Counts the clusters of a run's lines while the search adds them, on a
// thread of its own, from the blocks of lines the words table joins (in
// list order, as one count would take them), with the settings the next
// ComputeClusters(false) will take. Made on the thread that runs the search,
// before the first line is added, and let go there once that ComputeClusters
// is done: a TClusterPrecount of the holder made meanwhile (on this thread)
// takes the count over when the table it reads is the one counted and the
// settings are the same; else the count is dropped and made as usual.
// Nothing (null) with fewer than three threads or when `words` takes no
// lines or not the cluster positions.
std::unique_ptr<line_words::TJoinedBlocksCount> CountClustersDuringSearch(T_WholeHitlinerHolder& holder,
                                                                          line_words::TLineWordsAhead& words);
// The holder's clusters are being counted so (on this thread).
bool ClustersCountedDuringSearch(const T_WholeHitlinerHolder& holder);
// The counts made so and taken over, so far in this process.
int64_t ClusterCountsTakenOver();

// While alive (on the calling thread), the holder's clusters are counted on
// worker threads from the lines' words (line_words::LineWordsFor) with the
// settings the next ComputeClusters(false) will take; that ComputeClusters
// waits for the count and lists it, or counts itself when the settings or
// the lines changed meanwhile. The workers (`workers`, or one fewer than
// CorpusThreads() when negative) count disjoint sets of word sequences,
// parted by their hash, so that no count is merged. Nothing is started for
// fewer lines than kRowsWorthAWorker or without a second thread. A count
// made during the search (CountClustersDuringSearch) is taken over instead
// when it fits; `side_task` then runs on its thread.
class TClusterPrecount {
 public:
  static constexpr int32_t kRowsWorthAWorker = 16384;
  // `side_task`, when given, runs once on a worker: one that lists a count
  // made during the search runs it before its first part, else the first
  // worker to finish its part does (or this thread when no worker could be
  // had): other work of no further thread. Whether it was taken: TookSideTask().
  // `rows_read`, when given and a count made during the search is taken
  // over, is called once that count reads no more row of the lines' words
  // (on its thread).
  explicit TClusterPrecount(T_WholeHitlinerHolder& holder, int32_t workers = -1,
                            std::function<void()> side_task = nullptr, std::function<void()> rows_read = nullptr);
  ~TClusterPrecount();
  bool TookSideTask() const { return took_side_task_; }
  // The clusters were counted during the search and are only listed here:
  // the count reads no row of the lines' words (line_words::TLineWordsTable).
  bool ListsCountMadeDuringSearch() const { return taken_over_; }
  TClusterPrecount(const TClusterPrecount&) = delete;
  TClusterPrecount& operator=(const TClusterPrecount&) = delete;

 private:
  friend bool ComputeClusterList(T_WholeHitlinerHolder& holder, bool After_Options_Chosen);
  struct Job;
  struct DuringSearch;  // a count made during the search
  friend std::unique_ptr<line_words::TJoinedBlocksCount> CountClustersDuringSearch(T_WholeHitlinerHolder&,
                                                                                   line_words::TLineWordsAhead&);
  friend bool ClustersCountedDuringSearch(const T_WholeHitlinerHolder& holder);
  T_WholeHitlinerHolder* holder_;
  TClusterPrecount* outer_;
  std::unique_ptr<Job> job_;
  bool took_side_task_ = false;
  bool taken_over_ = false;
};

class TVedivaranceClusterList;

class TVedivaranceClusterEntry : public TQSBaseListObject {
 public:
  TVedivaranceClusterEntry(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}
  // Takes over d's text.
  TVedivaranceClusterEntry(TQSBaseDataClass* list, TQSBaseHolder* holder, TClusterEntryRec&& d);

  void ZeroTheDataRec() override { data = TClusterEntryRec{}; }
  float GetAValueAsSingle(int32_t row, int32_t column) const override;
  // Column 1: the cluster text; others as the base.
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  // Column 1: a new copy of value replaces the text; others: nothing.
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  const void* MainWordAsPointer() const override { return data.line.get(); }
  int32_t MainWordFrequency() const override { return data.frequency; }
  std::u16string Text() const;

  TClusterEntryRec data;
};

class TVedivaranceClusterList : public TQSBaseLemmaMatchCapableList {
 public:
  TVedivaranceClusterList(TQSBaseHolder* holder, int32_t signature,
                          TTextoriumList list_type = lt_vedivarance_clusters, uint8_t grid_kind = kClusterGridKind);

  TVedivaranceClusterEntry* Row(int32_t row) const { return dynamic_cast<TVedivaranceClusterEntry*>(Get(row)); }
  // Frequency, length and related clusters of a row (no text); zero outside.
  TClusterEntryRec ClusterData(int32_t row) const;
  // Each cluster's length := 1 + the spaces of its trimmed text (lists of
  // version 10 or older keep no lengths).
  void SetClusterLengths();

  TGridHeaderList CopyOfBaseHeadings() const override { return StandardGridHeadings(lt_vedivarance_clusters); }
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  int32_t PredefinedSetColumnNumber() const override { return kClusterSetColumn; }
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  // The cluster and its frequency (the base walks the rows with it).
  TWordFreqAndSourceNum GetOneCloudDatum(int32_t row) override;
  bool SaveToStream(TQSStream& s) override;

 private:
  std::array<const TVedivaranceClusterEntry*, kSortLevels> pivot_{};
  std::array<std::u16string, kSortLevels> pivot_category_;
};

}  // namespace qs
