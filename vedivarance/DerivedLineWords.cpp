// Line words for the derived lists; see DerivedLineWords.h.
#include "vedivarance/DerivedLineWords.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/BaseHolder.h"
#include "engine/Progress.h"
#include "platform/char_kinds.h"
#include "platform/large_memory.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "engine/ParallelLoop.h"

namespace qs {

namespace line_words {

namespace {

// Lines a block holds, and the fewest lines worth worker threads.
constexpr int32_t kBlockRows = TLineWordsTable::kSegmentRows;
constexpr int32_t kRowsForThreads = 4 * kBlockRows;

bool IsLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What a block of lines found, numbered in tables of its own until it is
// joined to the whole table.
struct TBlock {
  int32_t begin = 0;  // a multiple of kBlockRows: the block becomes the table's segment there
  int32_t end = 0;
  // The block's rows, written as it is taken and handed to the table whole
  // when it is joined.
  TLineWordsTable::TRows rows;
  // The lines' entries (rows begin..end), for a block taken during the
  // search: the list itself may grow meanwhile and is not read. Once the
  // block is joined they are kept as a digest (TRowsDigest) for Finish.
  std::vector<const TVedivaranceEntry*> entries;
  bool digested = false;
  uint64_t digest = 0;
  line_counting::TCountingWords words;
  line_counting::TCountingWords tag_texts;
  line_counting::TCountingWords searches;
  std::vector<size_t> tag_cells;
  std::vector<int32_t> tag_numbers;
  std::vector<int32_t> tag_texts_at;
  std::vector<size_t> lemma_cells;
  bool done = false;  // taken (ahead: under the lock of TLineWordsAhead)
};

// The memory of row blocks, a few kept for the next ones: a search makes a
// block every kBlockRows lines and its counts mostly let it go soon after;
// fresh pages would each cost a fault and the kernel's clearing.
class TRowMemory {
 public:
  // Zero-filled memory of `bytes`; throws std::bad_alloc.
  static void* Take(size_t bytes) {
    void* p = nullptr;
    {
      std::lock_guard<std::mutex> hold(Mu());
      std::vector<std::pair<void*, size_t>>& kept = Kept();
      for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].second == bytes) {
          p = kept[i].first;
          kept.erase(kept.begin() + static_cast<ptrdiff_t>(i));
          break;
        }
    }
    if (!p) return rt::AllocatePages(bytes);
    std::memset(p, 0, bytes);
    return p;
  }
  static void Give(void* p, size_t bytes) {
    if (!p) return;
    {
      std::lock_guard<std::mutex> hold(Mu());
      if (Kept().size() < kMostKept) {
        Kept().emplace_back(p, bytes);
        return;
      }
    }
    rt::FreePages(p, bytes);
  }

 private:
  static constexpr size_t kMostKept = 4;
  // Never destroyed: a table may let its rows go at the process's exit.
  static std::mutex& Mu() {
    static std::mutex* mu = new std::mutex;
    return *mu;
  }
  static std::vector<std::pair<void*, size_t>>& Kept() {
    static auto* kept = new std::vector<std::pair<void*, size_t>>;
    return *kept;
  }
};

// One thread's reusable buffers.
struct TScratch {
  std::vector<char16_t> line;  // the counting copy, filled only where words are read
  std::u16string kept;         // a narrow kept part, widened
  THitlinerEntryRec whole;     // a full counting copy, for a search word read from the line
  size_t whole_capacity = 0;
  THitlinerEntryRec ansi;      // the counting copy of an 8-bit line
  line_counting::TSpanWord word;
  std::u16string found;        // a search word read from the line
  std::vector<TSortInfoRec> infos;  // of the line's positions first..last
};

}  // namespace

class TLineWordsBuilder {
 public:
  // Without `tag_texts` the words' tag texts are left to ResolveTagTexts
  // (a table made while the search may still save tags).
  TLineWordsBuilder(const T_WholeHitlinerHolder& holder, int32_t first, int32_t last, int32_t threads,
                    bool tag_texts = true)
      : threads_(threads < 0 ? CorpusThreads() : std::max(threads, 1)), holder_(holder), lines_(holder.VedivaranceList()), first_(first), last_(last),
        tag_texts_(tag_texts),
        width_(static_cast<size_t>(last - first + 1)), unicode_(holder.Unicode()),
        upper_(!holder.fSettings.CollocatesCaseSensitive),
        lcid_(static_cast<uint32_t>(holder.TextSettings().lang.lcid)) {
    for (int32_t k = 0; k < holder.SearchWords().Count(); ++k) sws_.push_back(holder.SearchWords().GetSWR(k));
    sws_.emplace_back();  // a line whose search-word number is out of range
    const uint16_t* kinds = rt::CharKindTableW();
    const THitlinerEntryRec probe;  // no start in the line: the search word's own text
    for (const TSearch_word_format_rec& sw : sws_) {
      const bool alnum = std::any_of(sw.second.begin(), sw.second.end(), [kinds](char16_t c) {
        return (kinds[c] & (rt::C1_ALPHA | rt::C1_DIGIT)) != 0;
      });
      read_from_line_.push_back(!holder.Using_Lemmalist && sw.typed != sw.second && alnum);
      plain_found_.push_back(holder.FoundSearchWordAsString(probe, sw));
    }
  }

  // What the words read depend on besides the lines: a table made with
  // another builder is the one this would make when these are equal.
  bool SameReading(const TLineWordsBuilder& o) const {
    if (first_ != o.first_ || last_ != o.last_ || unicode_ != o.unicode_ || upper_ != o.upper_ || lcid_ != o.lcid_ ||
        read_from_line_ != o.read_from_line_ || plain_found_ != o.plain_found_ || sws_.size() != o.sws_.size())
      return false;
    for (size_t k = 0; k < sws_.size(); ++k)
      if (sws_[k].typed != o.sws_[k].typed || sws_[k].second != o.sws_[k].second) return false;
    return true;
  }

  // An empty table, grown by Join from the blocks' rows.
  std::shared_ptr<TLineWordsTable> NewTable() {
    auto table = std::make_shared<TLineWordsTable>();
    table->first_ = first_;
    table->last_ = last_;
    table->tag_texts_.Intern(u"");
    t_ = table.get();
    return table;
  }

  // Gives the block its rows, none of them usable yet.
  void GiveRows(TBlock& b) const { b.rows.Make(static_cast<size_t>(b.end - b.begin), width_); }

  // The tag texts of a table made without them, from the holder's saved
  // tags as they are now, numbered in the order of the cells.
  void ResolveTagTexts(TLineWordsTable& t) const {
    for (size_t cell : tag_cells_to_resolve_) {
      const std::u16string text = line_counting::SavedTagText(holder_, t.tag_numbers_[cell]);
      t.tag_texts_at_[cell] = text.empty() ? 0 : t.tag_texts_.Intern(text);
    }
  }

  std::shared_ptr<const TLineWordsTable> Make() {
    std::shared_ptr<TLineWordsTable> table = NewTable();
    const int32_t rows = lines_.Count();
    std::vector<TBlock> blocks(static_cast<size_t>((rows + kBlockRows - 1) / kBlockRows));
    for (size_t k = 0; k < blocks.size(); ++k) {
      blocks[k].begin = static_cast<int32_t>(k) * kBlockRows;
      blocks[k].end = std::min(rows, blocks[k].begin + kBlockRows);
    }
    const bool threads_fit = unicode_ && !holder_.Using_Lemmalist && rows >= kRowsForThreads;
    const int32_t threads = threads_fit ? std::min<int32_t>(threads_, static_cast<int32_t>(blocks.size())) : 1;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::atomic<bool>> done(blocks.size());
    // The calling thread joins the blocks done, in order, between its own
    // (workers only ever write the rows of their blocks and their own tables).
    size_t joined = 0;
    auto join_done = [&] {
      for (; joined < blocks.size() && done[joined].load(std::memory_order_acquire); ++joined) {
        Join(blocks[joined]);
        blocks[joined] = TBlock{};
      }
    };
    auto take_blocks = [&](bool calling) {
      TScratch scratch;
      try {
        for (;;) {
          if (calling) join_done();
          if (stop.load(std::memory_order_relaxed)) break;
          const size_t k = next.fetch_add(1);
          if (k >= blocks.size()) break;
          GiveRows(blocks[k]);
          TakeBlock(blocks[k], scratch, calling);
          done[k].store(true, std::memory_order_release);
          if (calling && rt::StopState() >= 2) stop = true;
        }
      } catch (...) {
        stop = true;
        throw;
      }
    };
    RunOnThreads(static_cast<size_t>(std::max(threads, 1)), [&](size_t w) { take_blocks(w == 0); });
    join_done();
    // Blocks after one a stop request left untaken: rows none of which is usable.
    for (size_t k = joined; k < blocks.size(); ++k) {
      if (!done[k].load()) GiveRows(blocks[k]);
      Join(blocks[k]);
      blocks[k] = TBlock{};
    }
    return table;
  }

  void TakeBlock(TBlock& b, TScratch& scratch, bool calling) {
    for (int32_t row = b.begin; row < b.end; ++row) {
      if (calling) {
        if ((row & 0xFF) == 0 && lines_.Count() > 0)
          LibraryProgress().OverallPercent(static_cast<int32_t>(int64_t{row} * 100 / lines_.Count()));
        rt::MaybeYield();
        if (rt::StopState() >= 2) break;
      }
      Prefetch(b, row);
      TakeRow(b, row, scratch);
    }
  }

  // Gives the block's numbers their places in the whole table (and, for a
  // block with rows of its own, appends them to it).
  void Join(TBlock& b);

 private:
  // The entry of a row: the block's own list of entries when it has one.
  const TVedivaranceEntry* EntryOf(const TBlock& b, int32_t row) const {
    return b.entries.empty() ? lines_.VedivaranceEntry(row) : b.entries[static_cast<size_t>(row - b.begin)];
  }

  // The lines are records spread over the heap, each met once: their
  // records are fetched some lines ahead, then the text around the hit.
  void Prefetch(const TBlock& b, int32_t row) const {
    constexpr int32_t kRecordsAhead = 32;
    constexpr int32_t kTextAhead = 12;
    if (b.entries.empty()) {
      if (row + kRecordsAhead < b.end) PrefetchLineRecord(lines_, row + kRecordsAhead);
    } else if (row + kRecordsAhead < b.end) {
      PrefetchEntryRecord(EntryOf(b, row + kRecordsAhead));
    }
    if (row + kTextAhead < b.end && unicode_) PrefetchLineWords(EntryOf(b, row + kTextAhead));
  }

  void TakeRow(TBlock& b, int32_t row, TScratch& scratch) {
    const TVedivaranceEntry* e = EntryOf(b, row);
    if (!e || e->deleted) return;
    const THitlinerEntryRec* rec = &e->data();
    // The sort information of each position, read once.
    scratch.infos.resize(width_);
    for (int32_t p = first_; p <= last_; ++p) scratch.infos[static_cast<size_t>(p - first_)] = SortInfoAtPosition(*rec, p);
    int32_t n = 0;
    const void* text = nullptr;  // the counting copy (in part, for UTF-16)
    const THitlinerEntryRec* counting = rec;  // what the words are read from
    if (unicode_) {
      const auto* line = static_cast<const char16_t*>(LineOrigin(*rec, true, scratch.kept));
      if (!line) return;
      n = KnownLength(*rec, line, scratch.infos);
      if (n == 0) return;
      text = UpperCasedWordsOf(*rec, line, n, scratch);
    } else {
      // An 8-bit line: the whole counting copy, as the counts always took it.
      line_counting::CopyRecordForCounting(*rec, first_, last_, scratch.ansi);
      n = line_counting::CopyLineForCounting(holder_, row, scratch.ansi);
      if (n == 0) return;
      counting = &scratch.ansi;
      text = scratch.ansi.conc_line.get();
    }
    TLineWordsTable::TRows& rows = b.rows;
    const size_t r = static_cast<size_t>(row - b.begin);
    rows.usable[r] = 1;
    rows.texts[r] = rec->base.filename_num_original;
    rows.sw_numbers[r] = rec->base.sw_number;
    for (int32_t p = first_; p <= last_; ++p) {
      const TSortInfoRec& w = scratch.infos[static_cast<size_t>(p - first_)];
      rows.barriers[r * width_ + static_cast<size_t>(p - first_)] = w.barrier;
      rows.no_length[r * width_ + static_cast<size_t>(p - first_)] = w.coll_length == 0 ? 1 : 0;
    }
    rows.found[r] = b.searches.Intern(FoundSearchWord(*rec, *counting, n, scratch));
    for (int32_t p = first_; p <= last_; ++p) {
      bool lemmatised = false;
      if (!line_counting::WordAtSpanPosition(holder_, *counting, text, p, scratch.word, lemmatised, n, tag_texts_))
        continue;
      const size_t cell = t_->Cell(row, p);
      rows.words_at[r * width_ + static_cast<size_t>(p - first_)] = b.words.Intern(scratch.word.word);
      if (scratch.word.tag_number != 0) {
        b.tag_cells.push_back(cell);
        b.tag_numbers.push_back(scratch.word.tag_number);
        b.tag_texts_at.push_back(scratch.word.tag_text.empty() ? -1 : b.tag_texts.Intern(scratch.word.tag_text));
      }
      if (lemmatised) b.lemma_cells.push_back(cell);
    }
  }

  // The line's length as far as the words at first..last need it: its
  // length (up to the first zero) when that ends before the furthest word
  // end, else that end, which every check of a word's end then reads alike;
  // the whole length when no position gives a word.
  int32_t KnownLength(const THitlinerEntryRec& rec, const char16_t* line, const std::vector<TSortInfoRec>& infos) const {
    int64_t furthest = 0;
    for (const TSortInfoRec& w : infos) {
      const int64_t start = int64_t{rec.base.midpoint} + w.start_position;
      if (w.coll_length > 0 && start >= 0) furthest = std::max(furthest, start + w.coll_length);
    }
    // A line kept short holds only its words: its length is known.
    if (rec.kept_from >= 0)
      return static_cast<int32_t>(furthest == 0 ? rec.whole_units : std::min<int64_t>(furthest, rec.whole_units));
    if (furthest == 0) return static_cast<int32_t>(std::min<size_t>(WordLengthW(line), INT32_MAX));
    size_t i = 0;
    const size_t end = static_cast<size_t>(furthest);
#if defined(__SSE2__)
    for (; i + 8 <= end; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
      const int zero = _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128()));
      if (zero != 0) return static_cast<int32_t>(i + static_cast<size_t>(__builtin_ctz(zero)) / 2);
    }
#endif
    for (; i < end; ++i)
      if (line[i] == 0) return static_cast<int32_t>(i);
    return static_cast<int32_t>(end);
  }

  // The UTF-16 counting copy where the words at first..last (and the
  // character before each) lie: copied and upper-cased there as the whole
  // line would be (a surrogate pair at an end of that part stays whole).
  const char16_t* UpperCasedWordsOf(const THitlinerEntryRec& rec, const char16_t* line, int32_t n,
                                    TScratch& scratch) const {
    int64_t a = n, b = 0;
    for (const TSortInfoRec& w : scratch.infos) {
      const int64_t start = int64_t{rec.base.midpoint} + w.start_position;
      const int64_t length = w.coll_length;
      if (length <= 0 || start < 0 || start + length > n) continue;
      a = std::min(a, std::max<int64_t>(start - 1, 0));
      b = std::max(b, start + length);
    }
    if (scratch.line.size() < static_cast<size_t>(n) + 1) scratch.line.resize(static_cast<size_t>(n) + 1);
    char16_t* buffer = scratch.line.data();
    if (a >= b) return buffer;
    if (a > 0 && IsTrail(line[a]) && IsLead(line[a - 1])) --a;
    if (b < n && IsLead(line[b - 1]) && IsTrail(line[b])) ++b;
    std::memcpy(buffer + a, line + a, static_cast<size_t>(b - a) * sizeof(char16_t));
    if (upper_) rt::UpperCaseInPlace(lcid_, buffer + a, static_cast<size_t>(b - a));
    return buffer;
  }

  // FoundSearchWordAsString on the line's counting copy: read from the line
  // only for a search word that is, else the search word's own text.
  std::u16string_view FoundSearchWord(const THitlinerEntryRec& rec, const THitlinerEntryRec& counting, int32_t n,
                                      TScratch& scratch) {
    const int32_t s = rec.base.sw_number;
    const size_t k = s >= 0 && static_cast<size_t>(s) + 1 < sws_.size() ? static_cast<size_t>(s) : sws_.size() - 1;
    if (rec.base.sw_starts <= 0 || !read_from_line_[k]) return plain_found_[k];
    if (unicode_) {
      // The whole counting copy, as the search word may lie anywhere in it.
      n = static_cast<int32_t>(std::min<size_t>(WholeLineUnits(rec, true), INT32_MAX));
      if (!scratch.whole.conc_line || scratch.whole_capacity < static_cast<size_t>(n)) {
        scratch.whole.conc_line.reset(AllocWordW(static_cast<size_t>(n)));
        scratch.whole_capacity = static_cast<size_t>(n);
      }
      auto* copy = static_cast<char16_t*>(scratch.whole.conc_line.get());
      CopyLineShape(rec, true, copy);
      copy[n] = 0;
      if (upper_) rt::UpperCaseInPlace(lcid_, copy, static_cast<size_t>(n));
      scratch.whole.base.sw_starts = rec.base.sw_starts;
      scratch.whole.base.sw_finishes = rec.base.sw_finishes;
      scratch.found = holder_.FoundSearchWordAsString(scratch.whole, sws_[k]);
    } else {
      scratch.found = holder_.FoundSearchWordAsString(counting, sws_[k]);
    }
    return scratch.found;
  }

  int32_t threads_;
  const T_WholeHitlinerHolder& holder_;
  TVedivaranceList& lines_;
  int32_t first_;
  int32_t last_;
  bool tag_texts_;
  std::vector<size_t> tag_cells_to_resolve_;  // without tag_texts_: the cells with a tag, in order
  size_t width_;
  bool unicode_;
  bool upper_;
  uint32_t lcid_;
  std::vector<TSearch_word_format_rec> sws_;
  std::vector<bool> read_from_line_;
  std::vector<std::u16string> plain_found_;
  TLineWordsTable* t_ = nullptr;
};

void TLineWordsBuilder::Join(TBlock& b) {
  TLineWordsTable& t = *t_;
  auto map_of = [](const line_counting::TCountingWords& local, line_counting::TCountingWords& whole) {
    std::vector<int32_t> map(static_cast<size_t>(local.Count()));
    for (int32_t id = 0; id < local.Count(); ++id) map[static_cast<size_t>(id)] = whole.Intern(local.Word(id));
    return map;
  };
  const std::vector<int32_t> words = map_of(b.words, t.words_);
  const std::vector<int32_t> searches = map_of(b.searches, t.searches_);
  const std::vector<int32_t> tag_texts = map_of(b.tag_texts, t.tag_texts_);
  TLineWordsTable::TRows& rows = b.rows;
  for (size_t r = 0; r < rows.rows; ++r) {
    if (!rows.usable[r]) continue;
    int32_t& found = rows.found[r];
    found = searches[static_cast<size_t>(found)];
    int32_t* cells = rows.words_at + r * width_;
    for (size_t p = 0; p < width_; ++p)
      if (cells[p] >= 0) cells[p] = words[static_cast<size_t>(cells[p])];
  }
  // The block's rows become the table's next segment as they are.
  if (b.begin != t.rows_ || t.rows_ % kBlockRows != 0 || rows.rows != static_cast<size_t>(b.end - b.begin))
    throw std::logic_error("line words: a block joined out of its place");
  t.rows_ += static_cast<int32_t>(rows.rows);
  t.segments_.push_back(std::move(rows));
  if (!t.tag_numbers_.empty()) {
    t.tag_numbers_.resize(t.CellCount(), 0);
    t.tag_texts_at_.resize(t.CellCount(), 0);
  }
  if (!t.lemmatised_.empty()) t.lemmatised_.resize(t.CellCount(), 0);
  if (!b.tag_cells.empty()) {
    if (t.tag_numbers_.empty()) {
      t.tag_numbers_.assign(t.CellCount(), 0);
      t.tag_texts_at_.assign(t.CellCount(), 0);
    }
    for (size_t i = 0; i < b.tag_cells.size(); ++i) {
      t.tag_numbers_[b.tag_cells[i]] = b.tag_numbers[i];
      t.tag_texts_at_[b.tag_cells[i]] = b.tag_texts_at[i] < 0 ? 0 : tag_texts[static_cast<size_t>(b.tag_texts_at[i])];
    }
    if (!tag_texts_) tag_cells_to_resolve_.insert(tag_cells_to_resolve_.end(), b.tag_cells.begin(), b.tag_cells.end());
  }
  if (!b.lemma_cells.empty()) {
    if (t.lemmatised_.empty()) t.lemmatised_.assign(t.CellCount(), 0);
    for (size_t cell : b.lemma_cells) t.lemmatised_[cell] = 1;
  }
}

TLineWordsTable::TRows& TLineWordsTable::TRows::operator=(TRows&& o) noexcept {
  if (this == &o) return *this;
  TRowMemory::Give(block_, block_bytes_);
  block_ = std::exchange(o.block_, nullptr);
  block_bytes_ = std::exchange(o.block_bytes_, 0);
  rows = std::exchange(o.rows, 0);
  usable = std::exchange(o.usable, nullptr);
  barriers = std::exchange(o.barriers, nullptr);
  no_length = std::exchange(o.no_length, nullptr);
  words_at = std::exchange(o.words_at, nullptr);
  found = std::exchange(o.found, nullptr);
  texts = std::exchange(o.texts, nullptr);
  sw_numbers = std::exchange(o.sw_numbers, nullptr);
  return *this;
}

TLineWordsTable::TRows::~TRows() { TRowMemory::Give(block_, block_bytes_); }

std::shared_ptr<const void> TLineWordsTable::TRows::Lease() {
  if (!block_) return nullptr;
  const size_t bytes = std::exchange(block_bytes_, 0);
  return std::shared_ptr<const void>(std::exchange(block_, nullptr),
                                     [bytes](const void* p) { TRowMemory::Give(const_cast<void*>(p), bytes); });
}

void TLineWordsTable::LetRowsGo() const {
  rows_to_go_ = true;
  std::vector<TRows>().swap(segments_);
}

void TLineWordsTable::TRows::Make(size_t n, size_t width) {
  const size_t numbers = n * (width + 3) * sizeof(int32_t);
  void* block = TRowMemory::Take(numbers + n * (1 + 2 * width));  // zero-filled
  TRowMemory::Give(block_, block_bytes_);
  block_ = block;
  block_bytes_ = numbers + n * (1 + 2 * width);
  rows = n;
  words_at = static_cast<int32_t*>(block);
  std::fill(words_at, words_at + n * width, -1);
  found = words_at + n * width;
  texts = found + n;
  sw_numbers = texts + n;
  usable = static_cast<uint8_t*>(block) + numbers;
  barriers = usable + n;
  no_length = barriers + n * width;
  std::fill(no_length, no_length + n * width, uint8_t{1});
}

std::shared_ptr<const TLineWordsTable> MakeLineWords(const T_WholeHitlinerHolder& holder, int32_t first,
                                                     int32_t last, int32_t threads) {
  first = std::clamp(first, 0, kSpanPositions - 1);
  last = std::clamp(last, first, kSpanPositions - 1);
  return TLineWordsBuilder(holder, first, last, threads).Make();
}

namespace {
thread_local TSharedLineWords* innermost = nullptr;
}  // namespace

TSharedLineWords::TSharedLineWords(const T_WholeHitlinerHolder& holder, int32_t first, int32_t last,
                                   int32_t threads)
    : outer_(innermost), holder_(&holder), first_(first), last_(last), threads_(threads) {
  innermost = this;
}

TSharedLineWords::~TSharedLineWords() { innermost = outer_; }

std::shared_ptr<const TLineWordsTable> WithRows(const T_WholeHitlinerHolder& holder,
                                                std::shared_ptr<const TLineWordsTable> table) {
  if (!table || table->HasRows()) return table;
  return MakeLineWords(holder, table->First(), table->Last());
}

std::shared_ptr<const TLineWordsTable> LineWordsFor(const T_WholeHitlinerHolder& holder, int32_t first,
                                                    int32_t last) {
  first = std::clamp(first, 0, kSpanPositions - 1);
  last = std::clamp(last, first, kSpanPositions - 1);
  for (TSharedLineWords* s = innermost; s; s = s->outer_) {
    if (s->holder_ != &holder) continue;
    if (!s->table_ || !s->table_->Covers(first, last) || s->table_->Rows() != holder.VedivaranceList().Count()) {
      s->first_ = std::min(s->first_, first);
      s->last_ = std::max(s->last_, last);
      s->table_ = MakeLineWords(holder, s->first_, s->last_, s->threads_);
    }
    return s->table_;
  }
  return MakeLineWords(holder, first, last);
}


// ---- the table made while the search runs ----------------------------------------------------

namespace {
thread_local TLineWordsAhead* collecting = nullptr;

// Tells the lines the lists add on this thread to the tables taking them.
class TCollectingObserver final : public TLineObserver {
 public:
  void LineAdded(const TVedivaranceList& list, int32_t row) override { NoteLineAdded(list, row); }
  void LineRemoving(const TVedivaranceList& list) override { NoteLineRemoving(list); }
};
TCollectingObserver collecting_observer;

// The lists call the observer only while some table takes lines on this thread.
void SetCollecting(TLineWordsAhead* a) {
  collecting = a;
  ThreadLineObserver() = a ? &collecting_observer : nullptr;
}
}  // namespace

struct TLineWordsAhead::TState {
  TState(const T_WholeHitlinerHolder& h, int32_t first, int32_t last)
      : holder(h), list(h.VedivaranceList()), builder(h, first, last, 1, false), table(builder.NewTable()) {
    NewFilling();
  }

  const T_WholeHitlinerHolder& holder;
  const TVedivaranceList& list;
  TLineWordsBuilder builder;
  std::shared_ptr<TLineWordsTable> table;

  // Kept by the search thread alone.
  int32_t next_row = 0;
  std::unique_ptr<TBlock> filling;  // the lines added since the last hand-over
  bool broken = false;              // a line was added out of order
  bool finished = false;
  bool worker_tried = false;

  // The blocks handed over, in list order; a block's entries stay until the
  // end (Finish checks them against the list), its rows go once joined.
  std::mutex mu;
  std::condition_variable work;
  std::vector<std::unique_ptr<TBlock>> blocks;
  size_t taken = 0;
  size_t joined = 0;
  bool joining = false;
  bool closing = false;  // no more blocks come: the takers end when none is left
  std::atomic<bool> cancel{false};
  std::atomic<bool> failed{false};
  std::thread worker;
  TLineWordsAhead::TBlockHook block_hook;  // set before the first block
  std::vector<TLineWordsAhead::TJoinedHook> joined_hooks;  // likewise
  bool keep_rows = true;  // KeepNoRows: a joined block's rows go with the hooks' copies
  // The word tables of blocks joined, emptied, for the blocks taken next:
  // a block's table then grows no more than the one before it did.
  std::vector<line_counting::TCountingWords> spare_words;

  void NewFilling() {
    filling = std::make_unique<TBlock>();
    filling->begin = filling->end = next_row;
    filling->entries.reserve(static_cast<size_t>(kBlockRows));
  }

  // Hands the lines added so far over as a block (on the search thread);
  // the first block starts the worker.
  void HandOver() {
    if (filling->entries.empty()) return;
    {
      std::lock_guard<std::mutex> hold(mu);
      blocks.push_back(std::move(filling));
    }
    work.notify_one();
    NewFilling();
    if (worker_tried) return;
    worker_tried = true;
    try {
      worker = std::thread([this] { Take(false); });
    } catch (const std::system_error&) {
      // no thread to spare: the blocks are taken after the search
    }
  }

  // Takes blocks as they come until none is left once closing (or a cancel).
  void Take(bool calling) {
    TScratch scratch;
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      work.wait(lock, [this] { return cancel.load() || taken < blocks.size() || closing; });
      if (cancel.load() || taken >= blocks.size()) return;
      TBlock* b = blocks[taken++].get();
      if (!spare_words.empty()) {
        b->words = std::move(spare_words.back());
        spare_words.pop_back();
      }
      lock.unlock();
      try {
        builder.GiveRows(*b);
        builder.TakeBlock(*b, scratch, false);
        if (block_hook) block_hook(b->entries.data(), b->entries.size(), b->begin);
      } catch (...) {
        failed = true;
        cancel = true;
      }
      if (calling) rt::MaybeYield();
      lock.lock();
      b->done = true;
      JoinDone(lock);
    }
  }

  // Joins the blocks taken, in order, on one thread at a time (`lock` held
  // on entry and on return).
  void JoinDone(std::unique_lock<std::mutex>& lock) {
    if (joining) return;
    joining = true;
    while (!cancel.load() && joined < blocks.size() && blocks[joined]->done) {
      TBlock* b = blocks[joined].get();
      lock.unlock();
      try {
        builder.Join(*b);
        if (!joined_hooks.empty()) {
          const TLineWordsTable& t = *table;
          const int32_t r = b->begin;
          const TJoinedRows joined{&t,
                                   r,
                                   static_cast<size_t>(b->end - r),
                                   t.UsableFrom(r),
                                   t.WordsFrom(r),
                                   t.BarriersFrom(r),
                                   t.NoLengthFrom(r),
                                   t.FoundFrom(r),
                                   t.TextsFrom(r),
                                   t.SearchWordNumbersFrom(r),
                                   t.AnyTaggedOrLemmatised(),
                                   keep_rows ? nullptr : table->segments_.back().Lease()};
          for (const TJoinedHook& hook : joined_hooks) hook(joined);
        }
      } catch (...) {
        failed = true;
        cancel = true;
      }
      // The rows are in the table now; Finish checks the entries by their digest.
      TRowsDigest digest;
      for (const TVedivaranceEntry* e : b->entries) digest.Add(e);
      line_counting::TCountingWords words = std::exchange(b->words, {});
      words.Clear();
      b->tag_texts = {};
      b->searches = {};
      b->tag_cells = {};
      b->tag_numbers = {};
      b->tag_texts_at = {};
      b->lemma_cells = {};
      lock.lock();
      // Finish may be reading the entries meanwhile: they go under the lock.
      b->digest = digest.Value();
      b->digested = true;
      std::vector<const TVedivaranceEntry*>().swap(b->entries);
      spare_words.push_back(std::move(words));
      ++joined;
    }
    joining = false;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> hold(mu);
      cancel = true;
    }
    work.notify_all();
    if (worker.joinable()) worker.join();
  }

  // Every line of the list is the one added at its row, and none is
  // deleted (as none was when the lines were taken). A block handed over is
  // read under the lock: a join may be turning its entries into their digest.
  bool LinesAsAdded() {
    if (broken || list.Count() != next_row) return false;
    int32_t row = 0;
    // The rows' entries are compared as addresses; their marks are asked
    // for some entries ahead (they lie spread over the heap).
    auto same = [&](const TBlock& b) {
      if (b.digested) {
        if (row != b.begin || b.end > next_row) return false;
        TRowsDigest digest;
        for (; row < b.end; ++row) {
          if (row + 16 < b.end) __builtin_prefetch(list.Get(row + 16));
          const TQSBaseListObject* e = list.Get(row);
          if (!e || e->deleted) return false;
          digest.Add(e);
        }
        return digest.Value() == b.digest;
      }
      constexpr size_t kAhead = 16;
      const size_t n = b.entries.size();
      for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(b.entries[i + kAhead]);
        const TVedivaranceEntry* e = b.entries[i];
        if (!e || list.Get(row++) != e || e->deleted) return false;
      }
      return true;
    };
    for (const std::unique_ptr<TBlock>& b : blocks) {
      std::lock_guard<std::mutex> hold(mu);
      if (!same(*b)) return false;
    }
    return same(*filling) && row == next_row;
  }
};

TLineWordsAhead::TLineWordsAhead(const T_WholeHitlinerHolder& holder, int32_t first, int32_t last) {
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  if (CorpusThreads() < 2 || !holder.Unicode() || holder.Using_Lemmalist || holder.VedivaranceList().Count() != 0 ||
      shared.AvoidHitsWithin >= 0 || holder.fSettings.AvoidHitsWithin >= 0)
    return;
  first = std::clamp(first, 0, kSpanPositions - 1);
  last = std::clamp(last, first, kSpanPositions - 1);
  state_ = std::make_unique<TState>(holder, first, last);
  outer_ = collecting;
  SetCollecting(this);
}

void TLineWordsAhead::StopTaking() {
  if (collecting == this) SetCollecting(outer_);
}

TLineWordsAhead::~TLineWordsAhead() {
  StopTaking();
  if (state_) state_->Stop();
}

void TLineWordsAhead::SetBlockHook(TBlockHook hook) {
  if (state_) state_->block_hook = std::move(hook);
}

void TLineWordsAhead::AddJoinedHook(TJoinedHook hook) {
  if (state_) state_->joined_hooks.push_back(std::move(hook));
}

void TLineWordsAhead::KeepNoRows() {
  if (!state_) return;
  state_->keep_rows = false;
  state_->table->MarkRowsToGo();
}

int32_t TLineWordsAhead::First() const { return state_ ? state_->table->First() : 0; }
int32_t TLineWordsAhead::Last() const { return state_ ? state_->table->Last() : -1; }

bool TLineWordsAhead::Taking() const { return state_ && !state_->finished; }

void TLineWordsAhead::Added(const TVedivaranceList& list, int32_t row) {
  TState& s = *state_;
  if (&list != &s.list || s.broken || s.finished) return;
  if (row != s.next_row) {
    // Lines taken out or put elsewhere: the table is made after the search.
    s.broken = true;
    s.Stop();
    return;
  }
  s.filling->entries.push_back(list.VedivaranceEntry(row));
  s.filling->end = ++s.next_row;
  if (s.filling->entries.size() >= static_cast<size_t>(kBlockRows)) s.HandOver();
}

std::shared_ptr<const TLineWordsTable> TLineWordsAhead::Finish(int32_t first, int32_t last, int32_t threads) {
  StopTaking();
  if (!state_ || state_->finished) return nullptr;
  TState& s = *state_;
  s.finished = true;
  first = std::clamp(first, 0, kSpanPositions - 1);
  last = std::clamp(last, first, kSpanPositions - 1);
  bool fits = !s.failed.load() && rt::StopState() == 0 && s.holder.Unicode() && !s.holder.Using_Lemmalist &&
              s.LinesAsAdded();
  if (fits) {
    const TLineWordsBuilder now(s.holder, first, last, 1);
    fits = now.SameReading(s.builder);
  }
  if (!fits) {
    s.Stop();
    return nullptr;
  }
  // The lines added since the last block, and the blocks not yet taken,
  // on this thread, the worker and (for a long queue) more threads.
  if (!s.filling->entries.empty()) {
    std::lock_guard<std::mutex> hold(s.mu);
    s.blocks.push_back(std::move(s.filling));
  }
  size_t waiting = 0;
  {
    std::lock_guard<std::mutex> hold(s.mu);
    s.closing = true;
    waiting = s.blocks.size() - s.taken;
  }
  s.work.notify_all();
  // The calling thread and the threads free besides the worker take what is left.
  const int32_t free_threads = std::max(threads, 1) - 1 - (s.worker.joinable() ? 1 : 0);
  const size_t helpers = std::min(static_cast<size_t>(std::max(free_threads, 0)), waiting > 0 ? waiting - 1 : 0);
  RunOnThreads(helpers + 1, [&s](size_t w) { s.Take(w == 0); });
  if (s.worker.joinable()) s.worker.join();
  {
    std::unique_lock<std::mutex> lock(s.mu);
    s.JoinDone(lock);
    if (s.failed.load() || s.cancel.load() || s.joined != s.blocks.size()) return nullptr;
  }
  s.builder.ResolveTagTexts(*s.table);
  if (s.table->Rows() != s.list.Count()) return nullptr;
  return s.table;
}

// ---- counts made from the joined blocks ------------------------------------------------------

TJoinedBlocksCount*& TJoinedBlocksCount::Innermost() {
  thread_local TJoinedBlocksCount* innermost_count = nullptr;
  return innermost_count;
}

TJoinedBlocksCount::~TJoinedBlocksCount() {
  Stop();
  for (TJoinedBlocksCount** c = &Innermost(); *c; c = &(*c)->outer_)
    if (*c == this) {
      *c = outer_;
      break;
    }
}

void TJoinedBlocksCount::Listen(TLineWordsAhead& words, const T_WholeHitlinerHolder& holder) {
  holder_ = &holder;
  outer_ = Innermost();
  Innermost() = this;
  words.AddJoinedHook([this](const TLineWordsAhead::TJoinedRows& rows) { Joined(rows); });
}

void TJoinedBlocksCount::Joined(const TLineWordsAhead::TJoinedRows& rows) noexcept {
  // Prepared outside the lock: the blocks are joined one at a time.
  TBlock block;
  bool ready = false;
  try {
    block.rows = rows;
    ready = Prepare(block);
  } catch (...) {
  }
  std::lock_guard<std::mutex> hold(mu_);
  if (broken_) return;
  try {
    if (!ready || (table_ && rows.table != table_) || rows.first_row != queued_rows_)
      throw std::logic_error("line words: a block not to be counted");
    table_ = rows.table;
    queue_.push_back(std::move(block));
    queued_rows_ += static_cast<int32_t>(rows.rows);
    if (!started_) {
      thread_ = std::thread([this] { Run(); });
      started_ = true;
    }
  } catch (...) {
    broken_ = true;
    cancel_ = true;
  }
  work_.notify_one();
}

void TJoinedBlocksCount::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    work_.wait(lock, [this] { return Cancelled() || !queue_.empty() || closed_; });
    if (Cancelled() || queue_.empty()) break;
    const TBlock block = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    bool counted = false;
    try {
      counted = Count(block);
    } catch (...) {
    }
    lock.lock();
    if (!counted) {
      broken_ = true;
      cancel_ = true;
      break;
    }
  }
  const bool closed = closed_;
  const bool whole = closed && !broken_ && !Cancelled();
  lock.unlock();
  if (closed) Finish(whole);
  lock.lock();
  ended_ = true;
}

bool TJoinedBlocksCount::Close(const TLineWordsTable* t, const std::function<bool()>& take) {
  {
    std::lock_guard<std::mutex> hold(mu_);
    if (broken_ || closed_ || !started_ || Cancelled() || !t || t != table_ || queued_rows_ != t->Rows() || !take())
      return false;
    closed_ = true;
  }
  work_.notify_all();
  return true;
}

bool TJoinedBlocksCount::Counting() const {
  std::lock_guard<std::mutex> hold(mu_);
  return started_ && !broken_;
}

bool TJoinedBlocksCount::Ended() const {
  std::lock_guard<std::mutex> hold(mu_);
  return ended_;
}

void TJoinedBlocksCount::Stop() {
  {
    std::lock_guard<std::mutex> hold(mu_);
    cancel_ = true;
  }
  work_.notify_all();
  Join();
}

void TJoinedBlocksCount::Join() {
  if (thread_.joinable()) thread_.join();
}

void TJoinedBlocksCount::WaitEnded() {
  while (!Ended()) {
    rt::MaybeYield();
    if (rt::StopState() >= 2) Stop();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  Join();
}

void NoteLineAdded(const TVedivaranceList& list, int32_t row) {
  for (TLineWordsAhead* a = collecting; a; a = a->outer_) {
    if (a->state_ && &a->state_->list == &list) {
      a->Added(list, row);
      return;
    }
  }
}

void NoteLineRemoving(const TVedivaranceList& list) {
  for (TLineWordsAhead* a = collecting; a; a = a->outer_) {
    if (a->state_ && &a->state_->list == &list) {
      TLineWordsAhead::TState& s = *a->state_;
      if (!s.broken && !s.finished) {
        s.broken = true;
        s.Stop();
      }
      return;
    }
  }
}

}  // namespace line_words
}  // namespace qs
