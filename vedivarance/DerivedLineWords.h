// The words of every vedivarance line at a range of span positions, taken
// once for the collocates, clusters and patterns, which count from them.
//
// A line's word at a position is what line_counting::WordAtSpanPosition
// gives on the line's counting copy (upper-cased with the text locale
// unless collocates keep case): here only the part of the line that holds
// the words is copied and upper-cased, which gives the same words. Words,
// tag texts and the lines' search words as found become numbers in tables
// of their own, in the order first met in the list.
//
// A large list is taken on worker threads (CorpusThreads()), in blocks of
// lines with tables of their own that are then joined in list order, so the
// numbers are those of one pass. Workers never call the host: progress,
// yielding and stop requests stay on the calling thread. A holder with an
// 8-bit encoding or a lemma list is taken on the calling thread alone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "vedivarance/LineCounting.h"

namespace qs {

class T_WholeHitlinerHolder;
class TVedivaranceList;

namespace line_words {

class TLineWordsTable {
 public:
  // Rows are held in segments of this many rows, the blocks they were taken
  // in: the table grows by a segment and never copies the rows it holds.
  static constexpr int32_t kSegmentShift = 12;
  static constexpr int32_t kSegmentRows = int32_t{1} << kSegmentShift;

  int32_t First() const { return first_; }
  int32_t Last() const { return last_; }
  int32_t Rows() const { return rows_; }
  bool Covers(int32_t first, int32_t last) const { return first >= first_ && last <= last_; }
  // The line counts: not deleted, with a record and a text.
  bool Usable(int32_t row) const { return Seg(row).usable[InSeg(row)] != 0; }
  // The word at a position (First()..Last()) as a number in Words(); -1 none.
  int32_t WordAt(int32_t row, int32_t position) const { return Seg(row).words_at[SegCell(row, position)]; }
  // The tag number of the word there (0: none) and its tag text as a number
  // in TagTexts() (0: the empty text).
  int32_t TagNumberAt(int32_t row, int32_t position) const {
    return tag_numbers_.empty() ? 0 : tag_numbers_[Cell(row, position)];
  }
  int32_t TagTextAt(int32_t row, int32_t position) const {
    return tag_texts_at_.empty() ? 0 : tag_texts_at_[Cell(row, position)];
  }
  // The lemma list holds the word.
  bool LemmatisedAt(int32_t row, int32_t position) const {
    return !lemmatised_.empty() && lemmatised_[Cell(row, position)] != 0;
  }
  // The line's search word as found (FoundSearchWordAsString on the counting
  // copy) as a number in Searches().
  int32_t FoundSearchWord(int32_t row) const { return Seg(row).found[InSeg(row)]; }
  // A usable line's text (filename_num_original) and search-word number.
  int32_t TextNumber(int32_t row) const { return Seg(row).texts[InSeg(row)]; }
  int32_t SearchWordNumber(int32_t row) const { return Seg(row).sw_numbers[InSeg(row)]; }
  // The sort information of a usable line at a position: its barrier level,
  // and whether it gives no word length.
  uint8_t BarrierAt(int32_t row, int32_t position) const { return Seg(row).barriers[SegCell(row, position)]; }
  bool NoLengthAt(int32_t row, int32_t position) const { return Seg(row).no_length[SegCell(row, position)] != 0; }

  // From a row on to the end of its segment: whether usable, and per row the
  // words and barriers at positions First()..Last().
  const uint8_t* UsableFrom(int32_t row) const { return Seg(row).usable + InSeg(row); }
  const int32_t* WordsFrom(int32_t row) const { return Seg(row).words_at + SegCell(row, first_); }
  const uint8_t* BarriersFrom(int32_t row) const { return Seg(row).barriers + SegCell(row, first_); }
  const uint8_t* NoLengthFrom(int32_t row) const { return Seg(row).no_length + SegCell(row, first_); }
  // From a row on: FoundSearchWord, TextNumber and SearchWordNumber.
  const int32_t* FoundFrom(int32_t row) const { return Seg(row).found + InSeg(row); }
  const int32_t* TextsFrom(int32_t row) const { return Seg(row).texts + InSeg(row); }
  const int32_t* SearchWordNumbersFrom(int32_t row) const { return Seg(row).sw_numbers + InSeg(row); }
  // Some word has a tag or is lemmatised (TagNumberAt, TagTextAt or
  // LemmatisedAt may give other than 0).
  bool AnyTaggedOrLemmatised() const { return !tag_numbers_.empty() || !lemmatised_.empty(); }
  // The rows may be read: they are not to go (MarkRowsToGo). A reader of
  // rows asks WithRows for its table.
  bool HasRows() const { return !rows_to_go_.load(); }
  // No reader takes the rows from now on: WithRows makes a new table. The
  // rows (the memory that grows with the lines) go with LetRowsGo once the
  // readers that had them are done; Rows(), First(), Last() and the word
  // tables stay.
  void MarkRowsToGo() const { rows_to_go_ = true; }
  void LetRowsGo() const;

  const line_counting::TCountingWords& Words() const { return words_; }
  const line_counting::TCountingWords& TagTexts() const { return tag_texts_; }
  const line_counting::TCountingWords& Searches() const { return searches_; }

  // The rows of one segment (up to kSegmentRows): per row, whether usable,
  // the found search word, the text and the search-word number; per cell
  // (row x positions), the word, the barrier and no length. A new segment
  // has no usable row, no word and no length anywhere.
  // Move-only: the pointers point into its own buffers, which a move hands
  // on (the rows moved from are left empty).
  struct TRows {
    TRows() = default;
    ~TRows();
    TRows(TRows&& o) noexcept { *this = std::move(o); }
    TRows& operator=(TRows&& o) noexcept;
    TRows(const TRows&) = delete;
    TRows& operator=(const TRows&) = delete;
    void Make(size_t rows, size_t width);
    // Hands the rows' memory to a holder of its own (freed once the last
    // copy goes); the pointers stay, no longer owned.
    std::shared_ptr<const void> Lease();
    size_t rows = 0;
    uint8_t* usable = nullptr;
    uint8_t* barriers = nullptr;
    uint8_t* no_length = nullptr;
    int32_t* words_at = nullptr;
    int32_t* found = nullptr;
    int32_t* texts = nullptr;
    int32_t* sw_numbers = nullptr;

   private:
    // words_at, found, texts, sw_numbers, then usable, barriers, no_length,
    // in pages of their own: a segment that goes gives its memory back.
    void* block_ = nullptr;
    size_t block_bytes_ = 0;
  };

 private:
  friend class TLineWordsBuilder;
  friend class TLineWordsAhead;  // lets a joined block's rows go (KeepNoRows)
  size_t Width() const { return static_cast<size_t>(last_ - first_ + 1); }
  // A cell's index in the whole table (the per-cell lists held only when
  // some line needs them) and in its segment.
  size_t Cell(int32_t row, int32_t position) const {
    return static_cast<size_t>(row) * Width() + static_cast<size_t>(position - first_);
  }
  size_t CellCount() const { return static_cast<size_t>(rows_) * Width(); }
  const TRows& Seg(int32_t row) const { return segments_[static_cast<size_t>(row) >> kSegmentShift]; }
  static size_t InSeg(int32_t row) { return static_cast<size_t>(row) & (kSegmentRows - 1); }
  size_t SegCell(int32_t row, int32_t position) const {
    return InSeg(row) * Width() + static_cast<size_t>(position - first_);
  }
  int32_t first_ = 0;
  int32_t last_ = -1;
  int32_t rows_ = 0;
  // Segment k holds rows from k x kSegmentRows; mutable so that a shared
  // table can let them go (LetRowsGo) while its word tables serve on.
  mutable std::vector<TRows> segments_;
  mutable std::atomic<bool> rows_to_go_{false};
  std::vector<int32_t> tag_numbers_;   // empty while no word has a tag
  std::vector<int32_t> tag_texts_at_;  // with tag_numbers_
  std::vector<uint8_t> lemmatised_;    // empty without a lemma list
  line_counting::TCountingWords words_;
  line_counting::TCountingWords tag_texts_;  // "" is number 0
  line_counting::TCountingWords searches_;
};

// Takes the words of the holder's lines at positions first..last (within
// 0..101) on up to `threads` threads, the calling one among them (negative:
// CorpusThreads()). A stop request leaves the lines not yet taken unusable.
std::shared_ptr<const TLineWordsTable> MakeLineWords(const T_WholeHitlinerHolder& holder, int32_t first,
                                                     int32_t last, int32_t threads = -1);

// The table for positions first..last: while a TSharedLineWords of the
// holder lives, the one it keeps (made on first use for the positions asked
// and those it was told of); else a new one.
std::shared_ptr<const TLineWordsTable> LineWordsFor(const T_WholeHitlinerHolder& holder, int32_t first,
                                                    int32_t last);

// The table when it holds its rows, else the holder's lines' words taken
// again (MakeLineWords) at its positions: for a list that reads rows.
std::shared_ptr<const TLineWordsTable> WithRows(const T_WholeHitlinerHolder& holder,
                                                std::shared_ptr<const TLineWordsTable> table);

// Lets the derived lists of one holder share one table while it lives (on
// the calling thread); the table is made on up to `threads` threads (as
// MakeLineWords).
class TSharedLineWords {
 public:
  TSharedLineWords(const T_WholeHitlinerHolder& holder, int32_t first, int32_t last, int32_t threads = -1);
  ~TSharedLineWords();
  TSharedLineWords(const TSharedLineWords&) = delete;
  TSharedLineWords& operator=(const TSharedLineWords&) = delete;
  // Keeps a table made otherwise (TLineWordsAhead) as the one to share.
  void Adopt(std::shared_ptr<const TLineWordsTable> table) { table_ = std::move(table); }

 private:
  TSharedLineWords* outer_;
  friend std::shared_ptr<const TLineWordsTable> LineWordsFor(const T_WholeHitlinerHolder&, int32_t, int32_t);
  const T_WholeHitlinerHolder* holder_;
  int32_t first_;
  int32_t last_;
  int32_t threads_;
  std::shared_ptr<const TLineWordsTable> table_;
};

// The table of a run's lines made while the search adds them. Made on
// the thread that runs the search, before it adds a line: from then on each
// line the holder's list adds on this thread (NoteLineAdded) is kept, and
// every 4096 lines a worker takes those in a block (the block is handed
// over whole: no line of it is still being written) and joins it to the
// table in list order. The saved tags are not read meanwhile (the search
// may add to them): the words' tag texts are found at the end.
//
// Nothing is taken without a second thread (CorpusThreads() of 1), for
// an 8-bit holder or one with a lemma list, for a list that holds lines
// already, or when later search words may take lines out again (hits too
// close to earlier words): Taking() is false and Finish gives nothing.
class TLineWordsAhead {
 public:
  TLineWordsAhead(const T_WholeHitlinerHolder& holder, int32_t first, int32_t last);
  ~TLineWordsAhead();  // stops and joins the worker
  TLineWordsAhead(const TLineWordsAhead&) = delete;
  TLineWordsAhead& operator=(const TLineWordsAhead&) = delete;
  bool Taking() const;
  // After the search: the table of the list's lines at positions
  // first..last, the rest made on up to `threads` threads (the calling one
  // among them), as MakeLineWords would make it now. Nothing (the caller
  // makes the table) when the lines are no longer those added in order,
  // a line went or changed places, the positions or what the words read
  // depend on differ from the start, a stop was requested or a step
  // failed. Only the first call can give a table; lines are no longer
  // kept after it.
  std::shared_ptr<const TLineWordsTable> Finish(int32_t first, int32_t last, int32_t threads);

  // The list's Add hook: the line at `row` of `list` was just added.
  void Added(const TVedivaranceList& list, int32_t row);

  // Called for each block once its words are taken, on the thread that took
  // it (the worker, or one of Finish's): the block's entries, `n` of them,
  // those of rows first_row onwards, as added and not to change. Set before
  // the first line is added; it must not throw. Nothing when not Taking().
  using TBlockHook = std::function<void(const TVedivaranceEntry* const* entries, size_t n, int32_t first_row)>;
  void SetBlockHook(TBlockHook hook);

  // The rows of a block just joined to the table, on the thread that joined
  // it, blocks in list order: their words are numbered as the whole table's
  // and stay as they are (the buffers live as long as `table`, or, when the
  // table keeps no rows, as long as a copy of `hold`).
  // The table's word list (Words()) may be read in the hook: it grows only
  // as blocks are joined.
  struct TJoinedRows {
    const TLineWordsTable* table = nullptr;
    int32_t first_row = 0;
    size_t rows = 0;
    const uint8_t* usable = nullptr;
    const int32_t* words_at = nullptr;   // per row, positions table->First()..Last()
    const uint8_t* barriers = nullptr;   // likewise
    const uint8_t* no_length = nullptr;  // likewise
    const int32_t* found = nullptr;      // per row: FoundSearchWord
    const int32_t* texts = nullptr;      // TextNumber
    const int32_t* sw_numbers = nullptr; // SearchWordNumber
    bool tagged = false;                 // some word of the table has a tag, or is lemmatised
    std::shared_ptr<const void> hold;    // the rows' memory when the table keeps no rows
  };
  // Each is set before the first line is added; it must not throw. Nothing
  // when not Taking().
  using TJoinedHook = std::function<void(const TJoinedRows& rows)>;
  void AddJoinedHook(TJoinedHook hook);
  // The counts the joined hooks make are all the lists read from the rows:
  // the table keeps none (HasRows() is false), and a block's rows go once
  // the hooks' copies of it are gone. Called before the first line is added.
  void KeepNoRows();
  // The positions the table takes (nothing taken: 0, -1).
  int32_t First() const;
  int32_t Last() const;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
  TLineWordsAhead* outer_ = nullptr;  // the one taking lines on this thread before
  void StopTaking();
  friend void NoteLineAdded(const TVedivaranceList& list, int32_t row);
  friend void NoteLineRemoving(const TVedivaranceList& list);
};

// A count made from the blocks a TLineWordsAhead joins, on a thread of its
// own that starts with the first block: the blocks are counted in list order
// (Count), and once the count is closed the thread counts those left and
// ends (Finish). A block out of order, one that Prepare or Count refuses, or
// a failure breaks the count: it cannot be closed then, and its thread ends.
// The lists counted while the search runs (clusters, collocates) derive
// from it; a derived class calls Stop() in its destructor.
class TJoinedBlocksCount {
 public:
  struct TBlock {
    TLineWordsAhead::TJoinedRows rows;
    std::vector<uint8_t> extra;  // what Prepare found beside the rows
  };
  TJoinedBlocksCount() = default;
  virtual ~TJoinedBlocksCount();
  TJoinedBlocksCount(const TJoinedBlocksCount&) = delete;
  TJoinedBlocksCount& operator=(const TJoinedBlocksCount&) = delete;

  // Takes the blocks `words` joins from now on, as the count of `holder` on
  // this thread (found by Of until it goes; made and let go on this thread).
  void Listen(TLineWordsAhead& words, const T_WholeHitlinerHolder& holder);
  // The count of kind T of the holder on this thread, if any.
  template <class T>
  static T* Of(const T_WholeHitlinerHolder& holder) {
    for (TJoinedBlocksCount* c = Innermost(); c; c = c->outer_)
      if (c->holder_ == &holder)
        if (T* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  // Closes the count when its thread runs, nothing broke, every row of `t`
  // was queued and `take` (called under the count's lock) agrees; true then.
  bool Close(const TLineWordsTable* t, const std::function<bool()>& take);
  // The thread runs and nothing broke.
  bool Counting() const;
  // The thread has ended (a closed count after its Finish).
  bool Ended() const;
  // Cancels the count and joins its thread (unless handed over).
  void Stop();
  // Joins the thread (unless handed over).
  void Join();
  // Waits for a closed count to end, yielding (a stop request stops it),
  // and joins its thread.
  void WaitEnded();

 protected:
  // On the thread that joined the block: fills its `extra`; false breaks
  // the count.
  virtual bool Prepare(TBlock&) { return true; }
  // On the count's thread: counts a block; false when its lines cannot be
  // counted so (breaks the count).
  virtual bool Count(const TBlock& block) = 0;
  // On the count's thread, once a closed count ends: `whole` when every
  // block was counted and nothing broke or cancelled it.
  virtual void Finish(bool whole) = 0;
  // Cancelled from elsewhere too (read often, without the lock).
  virtual bool CancelledToo() const { return false; }
  bool Cancelled() const { return cancel_.load(std::memory_order_relaxed) || CancelledToo(); }
  // The thread, handed over to be joined elsewhere (from `take` in Close).
  std::thread TakeThread() { return std::move(thread_); }

 private:
  void Joined(const TLineWordsAhead::TJoinedRows& rows) noexcept;
  void Run();
  static TJoinedBlocksCount*& Innermost();
  const T_WholeHitlinerHolder* holder_ = nullptr;
  TJoinedBlocksCount* outer_ = nullptr;  // the count listening on this thread before
  mutable std::mutex mu_;
  std::condition_variable work_;
  std::deque<TBlock> queue_;
  const TLineWordsTable* table_ = nullptr;  // the table the blocks were joined to
  int32_t queued_rows_ = 0;
  bool broken_ = false;
  bool started_ = false;
  bool closed_ = false;
  bool ended_ = false;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

// Told (through the list's line observer) of each line TVedivaranceList::Add
// adds: hands it to the TLineWordsAhead of this thread when there is one for
// that list.
void NoteLineAdded(const TVedivaranceList& list, int32_t row);

// Told (through the list's line observer) before TVedivaranceList::Remove
// lets a line go: the TLineWordsAhead
// of this thread for that list stops taking, and its threads have let go of
// the lines before the line is freed (the table is then made after the search).
void NoteLineRemoving(const TVedivaranceList& list);

}  // namespace line_words
}  // namespace qs
