// Cutting a text's chunks on worker threads while the word tree counts them
// in order on the calling thread. The reader hands a classified chunk over
// with its memory (no copy; it reads on into a spare job's buffers); a
// worker runs the reader's last passes on it (the automatic end of sentence
// and the unwanted tags, when no other tag pass stands between, and the
// word-character passes), upper-cases it (and widens an 8-bit chunk for a
// UTF-16 tree), cuts it into tokens, shapes each
// token as the tree will ("#" for a number, "+" for a cut long word) and
// gives each distinct spelling a local number with its cache key. The tree
// then replays the chunk's tokens in order (TWordlistTree::CountQueuedChunks):
// every statistic and every type is made exactly as on one thread, but a
// spelling is looked up once per chunk instead of once per token (and not
// at all when a worker finds its type in the shared cache of the spellings
// resolved in earlier chunks, TSharedTypeCache), and the cutting is spread
// over the cores. A chunk of plain words and text markers only (most chunks
// of ordinary text) is not replayed token by token: the worker also counts
// what does not depend on the order of the chunks (each spelling's
// occurrences, the previous occurrence of each token's spelling, the word
// lengths, where the markers stand), and the tree touches each spelling's
// type once, counts the windows from those figures and replays the markers
// alone (TChunkJob::plain_words). The steps that start and end a text run
// in the same queue, so that the next texts are read while earlier ones are
// still counted. For an index build the chunks are cut the same way, the
// worker also makes each spelling's look-up hint for the index, and the
// tree hands the words over to the index in order as it replays the chunk.
//
// The number of threads is the environment variable CORPUS_THREADS (1: no
// worker, every chunk is counted as it is read; at most 64); without it,
// every core (CorpusThreads(), engine/ParallelLoop.h). Workers never call the host:
// yielding, progress and stop requests stay on the calling thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/ParallelLoop.h"
#include "platform/large_memory.h"
#include "platform/wake_up.h"
#include "results/BufferProcessor.h"
#include "results/StatsListRecord.h"
#include "wordlists/WordCutter.h"
#include "wordlists/WordlistTreeTypes.h"

namespace qs {

class TWordlistIndexHandOver;

// Chunks queued for the workers at most (each holds its text, kinds and
// cuts, about 16 MB for a 2 MiB chunk of UTF-8 text). Below it, one chunk
// per worker and one more, so that every worker has a chunk while the
// calling thread counts the oldest; short chunks (short texts) in small
// buffers are queued beyond that up to this many while their buffers hold
// together no more than half those of the whole chunks, so that the workers
// have short texts enough to cut while the calling thread reads the next
// (until a long chunk comes, see TChunkWorkers::Full).
inline constexpr int32_t kMostQueuedChunks = 16;

// Spellings the shared type cache holds at most (see TSharedTypeCache):
// the frequent words, which make most of the tokens, come early.
inline constexpr size_t kMostCachedSpellings = size_t{1} << 19;

// Threads a word list may use: the system's budget (CorpusThreads()).
inline int32_t WordlistThreads() { return CorpusThreads(); }

// A failure met on a worker thread, thrown on the counting thread: the run
// ends without a list.
class TChunkWorkerFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// For tests: called by a worker before it cuts a chunk (with the chunk's
// byte position); a throw stands for a failure on the worker.
inline void (*chunk_worker_test_hook)(int32_t start_of_buffer) = nullptr;

// One cut of a chunk as the worker found it (TCutToken without pointers),
// in 16 bytes: a chunk holds hundreds of thousands, written by a worker and
// read again by the counting thread. The rare counts of blanked and kept tag
// characters stand in the job's extras, in cut order.
struct TCutRecord {
  int32_t at = -1;      // first character of the token; -1 none (a marker only)
  int32_t taken = 0;
  int32_t local = -1;   // local spelling number; -1: the tree looks it up itself
  uint16_t tag_number = 0;
  uint16_t bits = 0;    // marker slot (bits 0-10), flags (11-13), number (14), extras (15)

  static constexpr uint16_t kSlotMask = 0x7FF;
  static constexpr int kFlagsShift = 11;
  static constexpr uint16_t kNumber = 0x4000;
  static constexpr uint16_t kExtras = 0x8000;
  uint16_t MarkerSlot() const { return bits & kSlotMask; }
  uint8_t Flags() const { return static_cast<uint8_t>((bits >> kFlagsShift) & 7); }
  bool Number() const { return (bits & kNumber) != 0; }
  bool HasExtras() const { return (bits & kExtras) != 0; }
};
static_assert(sizeof(TCutRecord) == 16, "a cut record is 16 bytes");

// The blanked and kept tag characters of a cut that has any.
struct TCutExtras {
  int32_t blanked = 0;
  int32_t kept = 0;
};

// How the worker shapes the tokens (the tree's rules for the run).
struct TCutRules {
  bool numbers_included = true;
  bool exact_word_length = false;
  int32_t min_len = 1;
  int32_t max_len = 49;
  uint8_t tag_treatment = 0;
  bool upper = false;       // upper-case the chunk first (case-insensitive list)
  uint32_t lcid = 0x0409;   // its locale
  uint16_t code_page = 1252;  // the 8-bit text's code page, for upper-casing
  uint16_t table_code_page = 1252;  // the tree's code page, for widening
};

// The memory a reader holds a chunk in (TBufferProcessor::SwapChunkMemory):
// handed over with the chunk instead of copied, and given back sized.
struct TChunkBuffers {
  std::vector<char16_t> raw;
  std::vector<char16_t, TUninitialisedAllocator<char16_t>> wide;
  TKindsBuffer kinds;
};
// Swaps a reader's chunk memory with the given buffers.
using TChunkMemorySwap = std::function<void(TChunkBuffers&)>;
// Buffers of the sizes of those given (the empty ones stay empty), on
// large pages where the system gives them.
TChunkBuffers SizedChunkBuffers(const TChunkBuffers& like);

// The reader's word-character passes (PrepareWordCharacters) with their
// settings, when the worker runs them on the chunk before anything else.
struct TWordCharacterPass {
  bool wanted = false;
  TWordCharacterSettings settings;
  TDeferredTagPasses tags;  // run first when wanted
};

// Spellings (as a worker interns them: bytes and key hash) with the type
// record the counting thread resolved each to, shared by the workers: a
// chunk's spellings found here come to the counting thread resolved. The
// records of a type table never move and never go while its shape stays
// (no Clear, no switch to UTF-16 or to tags mode); a cache serves one such
// shape, numbered `epoch` by the tree, which makes a new cache when the
// number changes. Workers read without a lock; they add under one what the
// counting thread resolved in their job's last chunk (TChunkJob::unresolved),
// so that the counting thread never writes here.
class TSharedTypeCache {
 public:
  explicit TSharedTypeCache(uint64_t epoch);
  ~TSharedTypeCache();
  TSharedTypeCache(const TSharedTypeCache&) = delete;
  TSharedTypeCache& operator=(const TSharedTypeCache&) = delete;

  uint64_t Epoch() const { return epoch_; }
  // The type of a spelling, or nullptr.
  Wordlist_tree_rec* Find(uint32_t hash, const void* w, uint32_t nbytes) const;
  // Fetches the slot Find starts at for a hash (a hint only).
  void Prefetch(uint32_t hash) const { __builtin_prefetch(slots_.data() + (hash & (kSlots - 1))); }
  // Adds a spelling and its type (nothing when it is there, or the cache
  // is full). Callers hold Lock().
  void Add(uint32_t hash, const void* w, uint32_t nbytes, Wordlist_tree_rec* rec);
  std::mutex& Lock() { return add_mutex_; }

 private:
  // A spelling of up to 16 bytes is held in its entry (one cache line to
  // read), a longer one in the blocks below with its address in `held`.
  struct alignas(32) Entry {
    uint32_t hash;
    uint32_t nbytes;
    Wordlist_tree_rec* rec;
    uint8_t held[16];
    const uint8_t* Bytes() const {
      if (nbytes <= sizeof held) return held;
      const uint8_t* p;
      std::memcpy(&p, held, sizeof p);
      return p;
    }
  };
  static constexpr size_t kSlots = kMostCachedSpellings * 2;
  // The slot holding the spelling (its entry in *found) or the empty slot
  // where its probe ends (*found null).
  size_t Probe(uint32_t hash, const void* w, uint32_t nbytes, const Entry** found) const;
  uint64_t epoch_;
  // An entry's address and its hash's high bits (0: empty), read and
  // written through std::atomic_ref; zero-filled memory mapped on demand,
  // so a short run touches few of its pages.
  mutable rt::LargeArray<uint64_t> slots_;
  std::mutex add_mutex_;
  std::deque<Entry> entries_;  // stable addresses
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  uint8_t* cur_ = nullptr;
  size_t left_ = 0;
};

// The spellings of a job's chunk that the worker did not find in the shared
// cache, with their bytes (the chunk's text goes back to the reader): once
// the counting thread resolved them in the job's slots, the worker that
// cuts the job's next chunk adds them to `cache`.
struct TUnresolvedSpellings {
  std::shared_ptr<TSharedTypeCache> cache;
  std::vector<int32_t> locals;
  std::vector<uint32_t> hashes;
  std::vector<uint32_t> at;  // of the bytes, with one more at the end
  std::vector<uint8_t> bytes;
  void Clear() {
    cache.reset();
    locals.clear();
    hashes.clear();
    at.clear();
    bytes.clear();
  }
};

// One chunk on its way through a worker, or a step of the counting thread
// that must run in order with the chunks (the start or the end of a text):
// a step is done as soon as it is queued and never reaches a worker.
struct TChunkJob {
  // ---- given
  std::function<void()> step;  // set: a step, not a chunk
  int32_t text = 0;            // the number of the text the job belongs to
  bool text_end = false;       // a step that ends its text
  bool unicode_in = false;   // the chunk's text is UTF-16
  bool unicode_out = false;  // the tree will hold UTF-16 words when it counts the chunk
  bool has_kinds = false;
  int32_t len = 0;
  int32_t start_of_buffer = 0;
  TTextPlaces places;  // where the chunk's units lie in the text's file
  std::array<int32_t, 8> markers_found{};
  TCutRules rules;
  TWordCharacterPass word_characters;
  // The index the chunk's words go to (nullptr: they are counted): the
  // worker makes each spelling's look-up hint for it (index_hints).
  const TWordlistIndexHandOver* index = nullptr;
  // The chunk as given: its text (terminated) and its kinds (then zeros),
  // in the reader's memory handed over (buffers) or in the copies below.
  void* text_in = nullptr;
  uint16_t* kinds_in = nullptr;
  TChunkBuffers buffers;
  std::vector<char> text_a;       // a copy of 8-bit text, terminated and padded
  std::vector<char16_t> text_w;   // a copy of UTF-16 text, or the widened 8-bit text
  std::vector<uint16_t> kinds;    // a copy of the kinds
  // ---- made by the worker
  void* cut_text = nullptr;  // the text the cuts point into
  std::vector<TCutRecord> cuts;
  std::vector<TCutExtras> extras;  // of the cuts marked kExtras, in order
  std::vector<TSpellingKey> keys;  // by local spelling number
  // By local spelling number: its type, from the cache when the worker
  // knew it (else nullptr), completed while the tree counts.
  std::vector<Wordlist_tree_rec*> slots;
  // By local spelling number: the hash of its word among the types
  // (TWordTypeTable::WordHash) when the worker did not find its type, for
  // the counting thread to read ahead and to enter a new type with.
  std::vector<uint32_t> word_hashes;
  // By local spelling number: the index's hint of its word
  // (TWordlistIndexHandOver::WordHintOfBytes), when the words go to an index.
  std::vector<uint64_t> index_hints;
  // The shared cache of the tree's shape when the job was queued (nullptr:
  // none used): the slots the worker filled hold only when the tree counts
  // the job in the same shape. counted_epoch: the shape the tree counted the
  // job's last chunk in (0: not counted).
  std::shared_ptr<TSharedTypeCache> types_cache;
  uint64_t types_epoch = 0;
  uint64_t counted_epoch = 0;
  TUnresolvedSpellings unresolved;
  // What the counting thread needs of a chunk whose every cut is a plain
  // word (plain_words) or a text marker alone: a plain word has a spelling
  // number, is long enough (blanked tag characters left out), has no kept
  // tag characters and no tag number unless tags are ignored, and may carry
  // a marker. Such a chunk is counted from these figures, which do not
  // depend on what was counted before it: per word (its ordinal among the
  // chunk's words, from 1) the ordinal of the spelling's previous
  // occurrence in the chunk (0: none), and per spelling its occurrences and
  // the ordinals of its first and last; with the word-length counts, the
  // words that hold a digit, and the markers in order.
  bool plain_words = false;
  struct TMarkerAt {
    int32_t words;    // the chunk's words up to the marker (its own word included)
    int32_t numbers;  // the numbers among them before the marker's word
    uint16_t slot;
  };
  std::vector<TMarkerAt> markers;
  // The cut of each word (by ordinal, from 0) when markers alone stand
  // among the cuts; empty: the cuts are the words.
  std::vector<int32_t> word_cuts;
  std::vector<int32_t> earlier;
  std::vector<int32_t> first_at;
  std::vector<int32_t> last_at;
  std::vector<int32_t> occurrences;
  std::array<int32_t, kWordLengthSlots> lengths{};
  int32_t numbers = 0;
  // The worker's look-up of the chunk's spellings (kept with the job, so
  // that its memory is reused from chunk to chunk).
  std::vector<uint64_t> spelling_slots;
  std::vector<std::pair<uint32_t, uint32_t>> spellings;  // start and units
  size_t last_distinct = 0;  // spellings of the job's last chunk (sizes the table)
  size_t queued_bytes = 0;  // the bytes holding its chunk (buffers or copies) while queued
  std::exception_ptr error;
  std::atomic<bool> done{false};
  std::atomic<bool> cancelled{false};

  template <class C>
  C* Text() {
    return static_cast<C*>(cut_text);
  }
};

class TChunkWorkers {
 public:
  // workers threads, and at most max_queued chunks on their way.
  TChunkWorkers(int32_t workers, int32_t max_queued);
  // Stops the workers (chunks not begun are dropped) and joins them.
  ~TChunkWorkers();
  TChunkWorkers(const TChunkWorkers&) = delete;
  TChunkWorkers& operator=(const TChunkWorkers&) = delete;

  // A job to fill (recycled, so that its buffers keep their size).
  std::unique_ptr<TChunkJob> FreeJob();
  // Hands a filled job to the workers; a step is queued done.
  void Submit(std::unique_ptr<TChunkJob> job);
  bool Empty() const { return queue_.empty(); }
  // As many chunks queued as allowed (steps do not count).
  bool Full() const {
    return chunks_queued_ >= max_queued_ &&
           (long_chunk_seen_ || chunks_queued_ >= kMostQueuedChunks || queued_bytes_ >= bytes_budget_);
  }
  // Whether the oldest job is done (it is counted next).
  bool FrontDone() const { return !queue_.empty() && queue_.front()->done.load(std::memory_order_acquire); }
  // Waits up to about 5 ms for the oldest job; true when it is done.
  bool WaitFront();
  // The oldest job, done, out of the queue.
  std::unique_ptr<TChunkJob> PopFront();
  // Gives a job back for reuse.
  void Recycle(std::unique_ptr<TChunkJob> job);
  // Whether the last job handed out was new (no spare job was left).
  bool LastJobWasNew() const { return last_job_new_; }
  // Swaps a reader's chunk memory with that of a spare job: the largest
  // spare buffers when sized (for a new reader), else the smallest (a
  // reader that is done gives its buffers back).
  void SwapSpareBuffers(const TChunkMemorySwap& swap, bool sized);
  // Marks every queued job as not wanted: a worker skips those not begun.
  void CancelAll();
  // Marks the queued chunks of one text as not wanted.
  void CancelText(int32_t text);
  // Marks the queued chunks of the texts numbered above `text` as not wanted.
  void CancelTextsAfter(int32_t text);
  // Drops every queued job: those not begun are skipped, those begun are
  // waited for.
  void DropAll();
  // True while a queued job is UTF-16 (the tree will be UTF-16 by the time
  // a later job is counted).
  bool AnyQueuedUnicode() const;

  // Runs a task on a worker before any chunk not yet begun (memory made
  // ready ahead of need). Tasks not begun when the workers stop are dropped.
  void RunAside(std::function<void()> task);
  // part(j) for each j below n, once each, on the calling thread and on the
  // workers that are free or come free before every part is taken (a part
  // goes before any chunk not yet begun); returns when all are done and
  // throws the first failure met. The reader's parts thus share the
  // workers' threads instead of competing with them for the cores.
  void RunParts(size_t n, const std::function<void(size_t)>& part);
  // Buffers of the sizes of those given, for a new job (none for a job
  // beyond those whole chunks need): one the workers
  // made ready (allocated and touched; waiting for one under way) when it
  // fits, else made here. The workers are asked to keep one on its way, as
  // long as new jobs may follow, so that the reader meets no fresh page in
  // them.
  TChunkBuffers NewJobBuffers(const TChunkBuffers& like);

 private:
  // The parts RunParts hands out: the next one to take, and the workers
  // running them (under mutex_).
  struct TParts {
    const std::function<void(size_t)>* part = nullptr;
    size_t n = 0;
    std::atomic<size_t> next{0};
    int32_t helpers = 0;
    std::exception_ptr failure;
  };
  // Takes and runs parts until none is left; a failure is kept in p.
  void TakeParts(TParts& p);
  bool PartsWaiting() const { return parts_ != nullptr && parts_->next.load(std::memory_order_relaxed) < parts_->n; }

  std::unique_ptr<TChunkJob> TakeSpare(bool largest);
  void Work();
  static void Cut(TChunkJob& job);

  int32_t max_queued_;
  int32_t chunks_queued_ = 0;
  // The chunk buffers of the jobs queued (bytes), and what short chunks
  // may hold queued together.
  size_t queued_bytes_ = 0;
  size_t bytes_budget_ = 0;
  // A long chunk was queued: the jobs' buffers and tables grow to such
  // chunks, and a deeper queue would keep them or make them again and
  // again; from then on the queue holds the whole chunks' number only.
  bool long_chunk_seen_ = false;
  std::deque<std::unique_ptr<TChunkJob>> queue_;  // the calling thread's, in chunk order
  std::vector<std::unique_ptr<TChunkJob>> spare_;
  std::mutex mutex_;
  rt::TWakeUp work_cv_;
  rt::TWakeUp done_cv_;
  std::deque<TChunkJob*> pending_;  // not yet taken by a worker
  bool shutting_down_ = false;
  bool last_job_new_ = false;
  int32_t jobs_made_ = 0;  // jobs made (spare ones are reused)
  std::deque<std::function<void()>> aside_;  // RunAside's tasks not yet begun
  TParts* parts_ = nullptr;                   // RunParts' parts while it runs
  rt::TWakeUp parts_cv_;                      // the last worker left the parts
  // NewJobBuffers' buffers: asked for in all, not yet begun, under way on
  // a worker, and made ready (all under mutex_).
  int32_t buffers_asked_ = 0;
  int32_t buffers_queued_ = 0;
  int32_t buffers_running_ = 0;
  std::vector<TChunkBuffers> buffers_ready_;
  std::vector<std::thread> threads_;
};

}  // namespace qs
