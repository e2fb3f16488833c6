// Line words for the derived lists; see DerivedLineWords.h.
#include "vedivarance/DerivedLineWords.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/BaseHolder.h"
#include "engine/Progress.h"
#include "platform/char_kinds.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "wordlists/WordlistChunkWorkers.h"

namespace qs {

void PrefetchLineRecord(const TVedivaranceList& lines, int32_t row) {
  const TQSBaseListObject* o = lines.Get(row);
  if (!o) return;
  __builtin_prefetch(o);
  const auto* e = static_cast<const TVedivaranceEntry*>(o);  // an address only: nothing is read through it here
  const auto* base = reinterpret_cast<const char*>(&e->data().base);
  for (size_t at = 0; at < sizeof(THitlinerEntryRecBase); at += 64) __builtin_prefetch(base + at);
}

void PrefetchLineWords(const TVedivaranceEntry* e) {
  if (!e) return;
  const auto* line = static_cast<const char16_t*>(e->data().conc_line.get());
  if (!line) return;
  __builtin_prefetch(line);
  const int32_t mid = std::max<int32_t>(e->data().base.midpoint, 0);
  for (int32_t at = std::max(mid - 64, 0); at < mid + 96; at += 32) __builtin_prefetch(line + at);
}

namespace line_words {

namespace {

// Lines a block holds, and the fewest lines worth worker threads.
constexpr int32_t kBlockRows = 4096;
constexpr int32_t kRowsForThreads = 4 * kBlockRows;

bool IsLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What a block of lines found, numbered in tables of its own until it is
// joined to the whole table.
struct TBlock {
  int32_t begin = 0;
  int32_t end = 0;
  line_counting::TCountingWords words;
  line_counting::TCountingWords tag_texts;
  line_counting::TCountingWords searches;
  std::vector<size_t> tag_cells;
  std::vector<int32_t> tag_numbers;
  std::vector<int32_t> tag_texts_at;
  std::vector<size_t> lemma_cells;
};

// One thread's reusable buffers.
struct TScratch {
  std::vector<char16_t> line;  // the counting copy, filled only where words are read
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
  TLineWordsBuilder(const T_WholeHitlinerHolder& holder, int32_t first, int32_t last, int32_t threads)
      : threads_(threads < 0 ? WordlistThreads() : std::max(threads, 1)), holder_(holder), lines_(holder.VedivaranceList()), first_(first), last_(last),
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

  std::shared_ptr<const TLineWordsTable> Make() {
    auto table = std::make_shared<TLineWordsTable>();
    TLineWordsTable& t = *table;
    t.first_ = first_;
    t.last_ = last_;
    const int32_t rows = lines_.Count();
    t.usable_.assign(static_cast<size_t>(rows), 0);
    t.words_at_.assign(static_cast<size_t>(rows) * width_, -1);
    t.found_.assign(static_cast<size_t>(rows), 0);
    t.texts_.assign(static_cast<size_t>(rows), 0);
    t.sw_numbers_.assign(static_cast<size_t>(rows), 0);
    t.barriers_.assign(t.words_at_.size(), 0);
    t.no_length_.assign(t.words_at_.size(), 1);
    t_ = &t;
    t.tag_texts_.Intern(u"");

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
    std::exception_ptr failure;
    std::mutex failure_lock;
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
          TakeBlock(blocks[k], scratch, calling);
          done[k].store(true, std::memory_order_release);
          if (calling && rt::StopState() >= 2) stop = true;
        }
      } catch (...) {
        std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    };
    std::vector<std::thread> workers;
    for (int32_t i = 1; i < threads; ++i) {
      try {
        workers.emplace_back(take_blocks, false);
      } catch (const std::system_error&) {
        break;  // no thread to spare: the others take the blocks
      }
    }
    take_blocks(true);
    for (std::thread& w : workers) w.join();
    if (failure) std::rethrow_exception(failure);
    join_done();
    // Blocks after one a stop request left untaken.
    for (size_t k = joined; k < blocks.size(); ++k) {
      if (done[k].load()) Join(blocks[k]);
      blocks[k] = TBlock{};
    }
    return table;
  }

 private:
  void TakeBlock(TBlock& b, TScratch& scratch, bool calling) {
    for (int32_t row = b.begin; row < b.end; ++row) {
      if (calling) {
        if ((row & 0xFF) == 0 && lines_.Count() > 0)
          LibraryProgress().OverallPercent(static_cast<int32_t>(int64_t{row} * 100 / lines_.Count()));
        rt::MaybeYield();
        if (rt::StopState() >= 2) break;
      }
      Prefetch(row, b.end);
      TakeRow(b, row, scratch);
    }
  }

  // The lines are records spread over the heap, each met once: their
  // records are fetched some lines ahead, then the text around the hit.
  void Prefetch(int32_t row, int32_t end) const {
    constexpr int32_t kRecordsAhead = 32;
    constexpr int32_t kTextAhead = 12;
    if (row + kRecordsAhead < end) PrefetchLineRecord(lines_, row + kRecordsAhead);
    if (row + kTextAhead < end && unicode_) PrefetchLineWords(lines_.VedivaranceEntry(row + kTextAhead));
  }

  void TakeRow(TBlock& b, int32_t row, TScratch& scratch) {
    if (lines_.GetDeleted(row)) return;
    const THitlinerEntryRec* rec = lines_.HitlinerData(row);
    if (!rec) return;
    // The sort information of each position, read once.
    scratch.infos.resize(width_);
    for (int32_t p = first_; p <= last_; ++p) scratch.infos[static_cast<size_t>(p - first_)] = SortInfoAtPosition(*rec, p);
    int32_t n = 0;
    const void* text = nullptr;  // the counting copy (in part, for UTF-16)
    const THitlinerEntryRec* counting = rec;  // what the words are read from
    if (unicode_) {
      const auto* line = static_cast<const char16_t*>(rec->conc_line.get());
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
    t_->usable_[static_cast<size_t>(row)] = 1;
    t_->texts_[static_cast<size_t>(row)] = rec->base.filename_num_original;
    t_->sw_numbers_[static_cast<size_t>(row)] = rec->base.sw_number;
    for (int32_t p = first_; p <= last_; ++p) {
      const TSortInfoRec& w = scratch.infos[static_cast<size_t>(p - first_)];
      t_->barriers_[t_->Cell(row, p)] = w.barrier;
      t_->no_length_[t_->Cell(row, p)] = w.coll_length == 0 ? 1 : 0;
    }
    t_->found_[static_cast<size_t>(row)] = b.searches.Intern(FoundSearchWord(*rec, *counting, n, scratch));
    for (int32_t p = first_; p <= last_; ++p) {
      bool lemmatised = false;
      if (!line_counting::WordAtSpanPosition(holder_, *counting, text, p, scratch.word, lemmatised, n)) continue;
      const size_t cell = t_->Cell(row, p);
      t_->words_at_[cell] = b.words.Intern(scratch.word.word);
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
      n = static_cast<int32_t>(
          std::min<size_t>(WordLengthW(static_cast<const char16_t*>(rec.conc_line.get())), INT32_MAX));
      if (!scratch.whole.conc_line || scratch.whole_capacity < static_cast<size_t>(n)) {
        scratch.whole.conc_line.reset(AllocWordW(static_cast<size_t>(n)));
        scratch.whole_capacity = static_cast<size_t>(n);
      }
      auto* copy = static_cast<char16_t*>(scratch.whole.conc_line.get());
      std::memcpy(copy, rec.conc_line.get(), static_cast<size_t>(n) * sizeof(char16_t));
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

  // Gives the block's numbers their places in the whole table.
  void Join(TBlock& b) {
    TLineWordsTable& t = *t_;
    auto map_of = [](const line_counting::TCountingWords& local, line_counting::TCountingWords& whole) {
      std::vector<int32_t> map(static_cast<size_t>(local.Count()));
      for (int32_t id = 0; id < local.Count(); ++id) map[static_cast<size_t>(id)] = whole.Intern(local.Word(id));
      return map;
    };
    const std::vector<int32_t> words = map_of(b.words, t.words_);
    const std::vector<int32_t> searches = map_of(b.searches, t.searches_);
    const std::vector<int32_t> tag_texts = map_of(b.tag_texts, t.tag_texts_);
    for (int32_t row = b.begin; row < b.end; ++row) {
      if (!t.usable_[static_cast<size_t>(row)]) continue;
      int32_t& found = t.found_[static_cast<size_t>(row)];
      found = searches[static_cast<size_t>(found)];
      int32_t* cells = t.words_at_.data() + static_cast<size_t>(row) * width_;
      for (size_t p = 0; p < width_; ++p)
        if (cells[p] >= 0) cells[p] = words[static_cast<size_t>(cells[p])];
    }
    if (!b.tag_cells.empty()) {
      if (t.tag_numbers_.empty()) {
        t.tag_numbers_.assign(t.words_at_.size(), 0);
        t.tag_texts_at_.assign(t.words_at_.size(), 0);
      }
      for (size_t i = 0; i < b.tag_cells.size(); ++i) {
        t.tag_numbers_[b.tag_cells[i]] = b.tag_numbers[i];
        t.tag_texts_at_[b.tag_cells[i]] = b.tag_texts_at[i] < 0 ? 0 : tag_texts[static_cast<size_t>(b.tag_texts_at[i])];
      }
    }
    if (!b.lemma_cells.empty()) {
      if (t.lemmatised_.empty()) t.lemmatised_.assign(t.words_at_.size(), 0);
      for (size_t cell : b.lemma_cells) t.lemmatised_[cell] = 1;
    }
  }

  int32_t threads_;
  const T_WholeHitlinerHolder& holder_;
  TVedivaranceList& lines_;
  int32_t first_;
  int32_t last_;
  size_t width_;
  bool unicode_;
  bool upper_;
  uint32_t lcid_;
  std::vector<TSearch_word_format_rec> sws_;
  std::vector<bool> read_from_line_;
  std::vector<std::u16string> plain_found_;
  TLineWordsTable* t_ = nullptr;
};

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

}  // namespace line_words
}  // namespace qs
