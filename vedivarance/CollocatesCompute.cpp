// The collocate computation: the words within the collocate horizons of each
// line are counted by span position, one item per word (and, unless search
// words are merged, per search word); the items taken in key order give the
// rows.
//
// Counting looks an item up before making one: words, tags and search words
// become numbers once (line_words::TLineWordsTable), an item is found by a
// hash of those numbers and its counts sit in one flat array. The lines are
// taken text by text (in list order within a text), so an item counts a
// text when it meets one other than the last it met; what a new item takes
// from its first line is taken from its first occurrence in list order. The
// rows are then made in the order the key comparison gives (word, tag text,
// suffix; unmerged also the search-word number and the search word as
// found), so the result is what an ordered tree of the items would give.
// A large list is counted in parts of its lines (in that order) on worker
// threads, each into a tree of its own; the trees join in the parts' order,
// which gives the items, counts and texts of one pass.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/BaseHolder.h"
#include "engine/ParallelLoop.h"
#include "engine/Progress.h"
#include "lemmatix.h"
#include "platform/large_memory.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "reader/TagDisplay.h"
#include "setstore7.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/DerivedLineWords.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/LineCounting.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {

namespace {

// The fewest counted lines worth parts on worker threads.
constexpr size_t kRowsForCollocateParts = 16384;

bool ContainsADigit(std::u16string_view w) {
  for (char16_t c : w)
    if (c >= u'0' && c <= u'9') return true;
  return false;
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// The key of an item: numbers of the word, the tag text and the search word
// as found (in their tables), and the search-word number.
struct TCollocKey {
  int32_t wd = 0;
  int32_t prefix_or_tag = 0;
  int32_t s_w_number = 0;
  int32_t search_w = 0;
  bool operator==(const TCollocKey&) const = default;
  uint64_t Hash() const {
    return Mix((uint64_t(uint32_t(wd)) << 32 | uint32_t(prefix_or_tag)) ^
               Mix(uint64_t(uint32_t(s_w_number)) << 32 | uint32_t(search_w)));
  }
};

// The counted data of one item (the counts themselves live in the tree's
// flat array, `width` per item).
struct TCollocTreeRec {
  TCollocKey key;
  int32_t tag_number_1Based = 0;
  int64_t first = 0;      // line index and position of the first occurrence in list order
  int32_t first_text = 0;  // the text met first
  int32_t last_text = 0;   // the text met last
  int32_t n_texts = 0;
  bool ignore_freq = false;
  bool is_lemmatised = false;
};

}  // namespace

// The collocate items: one per key, its counts by span position and its
// texts. With merged search words the key is the word and tag text alone
// (the first line that met the word gives the item's search word). Seeds
// are not needed: the items are ordered once at the end and none is a row
// unless a line met it.
class TCollocateTree {
 public:
  TCollocateTree(bool merged, TSpanPositions spans) : merged_(merged), width_(spans.right - spans.left + 1) {}

  int32_t Width() const { return width_; }
  const std::vector<TCollocTreeRec>& Items() const { return items_; }
  const int32_t* Freqs(size_t item) const { return freqs_.data() + item * static_cast<size_t>(width_); }

  // Counts the word of `key` at array index `counter` of a line of text
  // `textnum` (lines come text by text). The item's key, tag and flags are
  // those of its occurrence with the smallest `first` (line, position).
  void Add(const TCollocKey& key, int32_t counter, int32_t textnum, int64_t first, int32_t tag,
           bool is_lemmatised, bool ignore_freq) {
    TCollocKey lookup = key;
    if (merged_) lookup.s_w_number = lookup.search_w = 0;
    if ((items_.size() + 1) * 2 > slots_.size()) Grow();
    const uint64_t h = lookup.Hash();
    size_t s = 0;
    int32_t found = Probe(h, lookup, &s);
    if (found < 0) {
      found = static_cast<int32_t>(items_.size());
      slots_[s] = found;
      GrowItems();
      hashes_.push_back(h);
      TCollocTreeRec rec;
      rec.key = key;
      rec.tag_number_1Based = tag;
      rec.is_lemmatised = is_lemmatised;
      rec.ignore_freq = ignore_freq;
      rec.first = first;
      rec.first_text = textnum;
      rec.last_text = textnum;
      rec.n_texts = 1;
      items_.push_back(rec);
      freqs_.resize(freqs_.size() + static_cast<size_t>(width_), 0);
    } else {
      TCollocTreeRec& r = items_[static_cast<size_t>(found)];
      if (r.last_text != textnum) {
        r.last_text = textnum;
        ++r.n_texts;
      }
      if (first < r.first) {
        r.key = key;
        r.tag_number_1Based = tag;
        r.is_lemmatised = is_lemmatised;
        r.ignore_freq = ignore_freq;
        r.first = first;
      }
    }
    if (counter >= 0 && counter < width_) ++freqs_[static_cast<size_t>(found) * static_cast<size_t>(width_) + counter];
  }

  // Adds the items of a tree that counted the lines right after this one's
  // (in the same order of texts), as if this tree had counted them too: new
  // items follow in the order the other met them, and a text the two met
  // at their seam counts once.
  void Join(const TCollocateTree& later) {
    for (size_t id = 0; id < later.items_.size(); ++id) {
      const TCollocTreeRec& item = later.items_[id];
      const int32_t* counts = later.Freqs(id);
      if ((items_.size() + 1) * 2 > slots_.size()) Grow();
      const uint64_t h = later.hashes_[id];
      size_t s = 0;
      const int32_t found = Probe(h, Lookup(item.key), &s);
      if (found < 0) {
        slots_[s] = static_cast<int32_t>(items_.size());
        GrowItems();
        hashes_.push_back(h);
        items_.push_back(item);
        freqs_.insert(freqs_.end(), counts, counts + width_);
        continue;
      }
      TCollocTreeRec& r = items_[static_cast<size_t>(found)];
      r.n_texts += item.n_texts - (r.last_text == item.first_text ? 1 : 0);
      r.last_text = item.last_text;
      if (item.first < r.first) {
        r.key = item.key;
        r.tag_number_1Based = item.tag_number_1Based;
        r.is_lemmatised = item.is_lemmatised;
        r.ignore_freq = item.ignore_freq;
        r.first = item.first;
      }
      int32_t* into = freqs_.data() + static_cast<size_t>(found) * static_cast<size_t>(width_);
      for (int32_t k = 0; k < width_; ++k) into[k] += counts[k];
    }
  }

 private:
  // The item of `lookup` (its hash h), or -1 with *slot the empty slot
  // where it goes.
  int32_t Probe(uint64_t h, const TCollocKey& lookup, size_t* slot) const {
    size_t s = h & (slots_.size() - 1);
    for (;; s = (s + 1) & (slots_.size() - 1)) {
      const int32_t id = slots_[s];
      if (id < 0) break;
      if (hashes_[static_cast<size_t>(id)] == h && Lookup(items_[static_cast<size_t>(id)].key) == lookup) return id;
    }
    *slot = s;
    return -1;
  }

  // Room for one more item: the arrays of a large count grow on huge pages.
  void GrowItems() {
    rt::GrowOnLargePages(items_);
    rt::GrowOnLargePages(hashes_);
    rt::GrowOnLargePages(freqs_, static_cast<size_t>(width_));
  }

  void Grow() {
    const size_t n = std::max<size_t>(slots_.size() * 2, 1024);
    slots_.clear();
    rt::ReserveOnLargePages(slots_, n);
    slots_.assign(n, -1);
    for (size_t id = 0; id < hashes_.size(); ++id) {
      size_t s = hashes_[id] & (slots_.size() - 1);
      while (slots_[s] >= 0) s = (s + 1) & (slots_.size() - 1);
      slots_[s] = static_cast<int32_t>(id);
    }
  }

  // The part of an item's key that tells items apart.
  TCollocKey Lookup(TCollocKey k) const {
    if (merged_) k.s_w_number = k.search_w = 0;
    return k;
  }

  bool merged_;
  int32_t width_;
  std::vector<TCollocTreeRec> items_;
  std::vector<uint64_t> hashes_;
  std::vector<int32_t> slots_;
  std::vector<int32_t> freqs_;
};

namespace {

thread_local int32_t collocate_threads = -1;  // set by TCollocateThreads

// A word holding a digit, counted as "#" unless numbers are included.
constexpr int32_t kHashWord = -2;

// What a count of collocates depends on besides the lines.
struct TCollocCountParams {
  TSpanPositions spans{};
  bool merged = false;
  bool numbers_included = false;
  Tcollocates_stop_at stop_level{};
  bool operator==(const TCollocCountParams&) const = default;
};

// A line of the words table as a count reads it.
struct TTableRow {
  const line_words::TLineWordsTable& table;
  int32_t row;
  int32_t WordAt(int32_t p) const { return table.WordAt(row, p); }
  // The word gives no length, or has a barrier at or above `level` (0: none stops).
  bool Blocked(int32_t p, Tcollocates_stop_at level) const {
    return table.NoLengthAt(row, p) || (level != 0 && table.BarrierAt(row, p) >= level);
  }
  bool LemmatisedAt(int32_t p) const { return table.LemmatisedAt(row, p); }
  int32_t TagTextAt(int32_t p) const { return table.TagTextAt(row, p); }
  int32_t TagNumberAt(int32_t p) const { return table.TagNumberAt(row, p); }
  int32_t SearchWordNumber() const { return table.SearchWordNumber(row); }
  int32_t FoundSearchWord() const { return table.FoundSearchWord(row); }
};

// A line of a block joined while the search runs: no word of it has a tag
// or a lemma.
struct TJoinedRow {
  const line_words::TLineWordsAhead::TJoinedRows& rows;
  size_t i;  // in the block
  size_t width;
  int32_t first;
  size_t Cell(int32_t p) const { return i * width + static_cast<size_t>(p - first); }
  int32_t WordAt(int32_t p) const { return rows.words_at[Cell(p)]; }
  bool Blocked(int32_t p, Tcollocates_stop_at level) const {
    return rows.no_length[Cell(p)] != 0 || (level != 0 && rows.barriers[Cell(p)] >= level);
  }
  bool LemmatisedAt(int32_t) const { return false; }
  int32_t TagTextAt(int32_t) const { return 0; }
  int32_t TagNumberAt(int32_t) const { return 0; }
  int32_t SearchWordNumber() const { return rows.sw_numbers[i]; }
  int32_t FoundSearchWord() const { return rows.found[i]; }
};

// SpanLimitFromCentre from a line's words: the words out to `limit`, up to
// one without length or a barrier at or above the stop level.
template <class Row>
int32_t SpanLimitOf(const Row& r, bool rightwards, int32_t limit, Tcollocates_stop_at level) {
  int32_t pos = kSpanCentre;
  if (!rightwards) {
    while (pos > limit && pos > 0 && !r.Blocked(pos - 1, level)) --pos;
  } else {
    while (pos < limit && pos < kSpanPositions - 1 && !r.Blocked(pos, level)) ++pos;
  }
  return pos;
}

// Counts the words within the spans of line number `line` (of text
// `textnum`) into `into`; digit(id): the word holds a digit.
template <class Row, class Digit>
void CountLine(const Row& r, int32_t line, int32_t textnum, const TCollocCountParams& c, TCollocateTree& into,
               Digit&& digit) {
  const int32_t left = SpanLimitOf(r, false, c.spans.left, c.stop_level);
  const int32_t right = SpanLimitOf(r, true, c.spans.right, c.stop_level);
  const int32_t sw_number = r.SearchWordNumber();
  const int32_t found = r.FoundSearchWord();
  for (int32_t p = left; p <= right; ++p) {
    const int32_t id = r.WordAt(p);
    if (id < 0) continue;
    const bool lemmatised = r.LemmatisedAt(p);
    const bool ignore_freq = lemmatised && p == kSpanCentre;
    TCollocKey key;
    key.wd = id;
    if (!c.numbers_included && digit(id)) key.wd = kHashWord;
    key.prefix_or_tag = r.TagTextAt(p);
    key.search_w = found;
    key.s_w_number = ignore_freq ? kSwLemmaAtNode : c.merged ? kSwMerged : sw_number;
    into.Add(key, p - c.spans.left, textnum, int64_t{line} * kSpanPositions + p, r.TagNumberAt(p), lemmatised,
             ignore_freq);
  }
}

// The settings a count of the holder's collocates follows, as the list
// takes them (TCollocateCounting::TakeSettings, PrepareList).
TCollocCountParams CollocCountParamsOf(const T_WholeHitlinerHolder& holder) {
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  const settings::TConcSettingsRec32& s = holder.fSettings;
  TCollocCountParams c;
  c.spans = CollocSpan(s.CollocHorizons[0], s.CollocHorizons[1]);
  // Search words merge only when asked: a lemma list joins the rows of one
  // search word (TCollocateList::CheckLemmas), never those of two.
  c.merged = s.MergeSWSForCollocs != 0;
  c.numbers_included = ts.numbers_included != 0;
  c.stop_level = shared.CollocatesStopAt;
  return c;
}

// The count made during the search of the holder's lines when it fits
// (TCollocatesDuringSearch), waited for here; nothing otherwise.
std::optional<TCollocateTree> CountMadeDuringSearch(const T_WholeHitlinerHolder& holder, const TCollocCountParams& c,
                                                    const line_words::TLineWordsTable* table);

// One computation of a holder's collocate list, step by step: the settings
// taken (TakeSettings), the list prepared (PrepareList), the lines counted
// (CountLines), the items made rows in key order (MakeRows) and the list
// finished (FinishList).
class TCollocateCounting {
 public:
  TCollocateCounting(T_WholeHitlinerHolder& holder, int32_t threads)
      : holder_(holder), list_(CollocateListOf(holder)), threads_(threads) {}

  // Empties the list and takes the settings the count follows.
  void TakeSettings();
  // The spans, the headings (statistics hidden) and the progress message.
  void PrepareList();
  // Counts the words within the spans of every usable line into the tree.
  void CountLines();
  // The rows, in key order; runs also when counting was left by an exception.
  void MakeRows();
  // The search-word column, the marks, the sort; true when there are rows.
  bool FinishList();

 private:
  struct TLineRef {
    int32_t text;
    int32_t line;
  };

  std::u16string_view WordOf(int32_t id) const { return id == kHashWord ? std::u16string_view(u"#") : words_->Word(id); }
  std::u16string_view SearchOf(int32_t item) const {
    return searches_->Word(tree_->Items()[static_cast<size_t>(item)].key.search_w);
  }
  // The lines text by text, list order kept within a text.
  std::vector<TLineRef> LinesByText() const;
  TCollocCountParams Params() const { return {spans_, merged_, numbers_included_, stop_level_}; }
  // Counts lines order[from..to) into `into`; only the calling thread
  // (`calling`) yields and takes stop requests, the others follow cancel_.
  void CountPart(const std::vector<TLineRef>& order, size_t from, size_t to, TCollocateTree& into, bool calling);
  // Item a comes before item b in key order (word, tag text; unmerged also
  // the search-word number and the search word as found).
  bool Before(int32_t a, int32_t b) const;
  // The items in key order.
  std::vector<int32_t> ItemsInKeyOrder() const;
  // Item `id` as a row; nothing when the stop list or the minimums drop it.
  std::unique_ptr<TCollocateEntry> RowOf(int32_t id) const;
  // Adds the row made of item `id`.
  void AddRow(int32_t id, std::unique_ptr<TCollocateEntry> row);

  T_WholeHitlinerHolder& holder_;
  TCollocateList& list_;
  int32_t threads_;
  bool merged_ = false;
  bool numbers_included_ = false;
  Tcollocates_stop_at stop_level_{};
  int32_t min_texts_ = 0;
  int32_t min_freq_ = 0;
  int32_t min_length_ = 0;
  bool stop_wanted_ = false;
  TSpanPositions spans_{};
  std::optional<TCollocateTree> tree_;
  // The words of the lines, taken once (shared with the other lists made
  // after the search).
  std::shared_ptr<const line_words::TLineWordsTable> table_;
  const line_counting::TCountingWords* words_ = &kNoWords;
  const line_counting::TCountingWords* tag_texts_ = &kNoWords;
  const line_counting::TCountingWords* searches_ = &kNoWords;
  std::atomic<bool> cancel_{false};
  std::vector<std::u16string_view> sws_found_;

  static const line_counting::TCountingWords kNoWords;
};

const line_counting::TCountingWords TCollocateCounting::kNoWords;

void TCollocateCounting::TakeSettings() {
  list_.Clear();
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  holder_.fSettings.CollocatesStopAt = shared.CollocatesStopAt;
  const settings::TConcSettingsRec32& s = holder_.fSettings;
  const TCollocCountParams c = CollocCountParamsOf(holder_);
  merged_ = c.merged;
  numbers_included_ = c.numbers_included;
  stop_level_ = c.stop_level;
  min_texts_ = s.CollocMinTexts;
  min_freq_ = s.CollocMinFreq;
  min_length_ = s.CollocMinLength;
  // Every computation asks whether the stop list is wanted (and loads it),
  // also that of a holder made before the list was loaded.
  holder_.LoadStopListIfWanted();
}

void TCollocateCounting::PrepareList() {
  list_.CollocateSettings.current_has_set_column = true;
  list_.ComputeLeftAndRightSpan();
  spans_ = list_.CollocateSettings.setting_of_spans;
  TGridHeaderList headings = list_.CopyOfBaseHeadings();
  for (TGridHeading& h : headings.Items())
    if (h.true_col >= kColFirstStatistic && h.true_col <= kColLastStatistic) h.visible = false;
  list_.SetGridHeadings(std::move(headings));
  LibraryProgress().ProgressShortMessage(u"collocates");
  tree_.emplace(merged_, spans_);
}

std::vector<TCollocateCounting::TLineRef> TCollocateCounting::LinesByText() const {
  std::vector<TLineRef> order;
  order.reserve(static_cast<size_t>(table_->Rows()));
  for (int32_t i = 0; i < table_->Rows(); ++i)
    if (table_->Usable(i)) order.push_back({table_->TextNumber(i), i});
  const auto by_text = [](const TLineRef& a, const TLineRef& b) {
    return a.text != b.text ? a.text < b.text : a.line < b.line;
  };
  if (!std::is_sorted(order.begin(), order.end(), by_text)) std::sort(order.begin(), order.end(), by_text);
  return order;
}

void TCollocateCounting::CountPart(const std::vector<TLineRef>& order, size_t from, size_t to, TCollocateTree& into,
                                   bool calling) {
  const line_words::TLineWordsTable& table = *table_;
  const line_counting::TCountingWords& words = *words_;
  const TCollocCountParams c = Params();
  std::vector<int8_t> has_digit(static_cast<size_t>(words.Count()), -1);
  auto digit = [&](int32_t id) {
    int8_t& d = has_digit[static_cast<size_t>(id)];
    if (d < 0) d = ContainsADigit(words.Word(id)) ? 1 : 0;
    return d != 0;
  };
  for (size_t k = from; k < to; ++k) {
    if (calling) {
      if (rt::StopState() >= 2) {
        cancel_ = true;
        break;
      }
      if ((k & 0xFF) == 0) rt::MaybeYield();
    } else if ((k & 0xFF) == 0 && cancel_.load(std::memory_order_relaxed)) {
      break;
    }
    const int32_t i = order[k].line;
    CountLine(TTableRow{table, i}, i, order[k].text, c, into, digit);
  }
}

void TCollocateCounting::CountLines() {
  table_ = line_words::LineWordsFor(holder_, spans_.left, spans_.right);
  words_ = &table_->Words();
  tag_texts_ = &table_->TagTexts();
  searches_ = &table_->Searches();
  if (std::optional<TCollocateTree> counted = CountMadeDuringSearch(holder_, Params(), table_.get())) {
    tree_ = std::move(counted);
    return;
  }
  if (!table_->HasRows()) {
    table_ = line_words::WithRows(holder_, std::move(table_));
    words_ = &table_->Words();
    tag_texts_ = &table_->TagTexts();
    searches_ = &table_->Searches();
  }
  const std::vector<TLineRef> order = LinesByText();
  // A large list is counted in parts of its lines, this thread among those
  // counting, each part into a tree of its own; the trees then join in the
  // parts' order.
  const size_t parts =
      order.size() >= kRowsForCollocateParts
          ? static_cast<size_t>(std::clamp(threads_ < 0 ? CorpusThreads() / 2 : threads_, 1, 8))
          : 1;
  std::vector<size_t> bounds(parts + 1);
  for (size_t p = 0; p <= parts; ++p) bounds[p] = order.size() * p / parts;
  std::vector<std::unique_ptr<TCollocateTree>> later_parts;
  for (size_t p = 1; p < parts; ++p) later_parts.push_back(std::make_unique<TCollocateTree>(merged_, spans_));
  // The calling thread counts with yielding; a failure cancels the others.
  const std::thread::id caller = std::this_thread::get_id();
  ParallelFor(
      parts, parts,
      [&](size_t p) {
        try {
          CountPart(order, bounds[p], bounds[p + 1], p == 0 ? *tree_ : *later_parts[p - 1],
                    std::this_thread::get_id() == caller);
        } catch (...) {
          cancel_ = true;
          throw;
        }
      },
      // The workers are waited for while yielding; a stop request ends them.
      [&] {
        if (rt::StopState() >= 2) cancel_ = true;
        rt::MaybeYield();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      });
  for (const auto& part : later_parts) tree_->Join(*part);
}

bool TCollocateCounting::Before(int32_t a, int32_t b) const {
  const std::vector<TCollocTreeRec>& items = tree_->Items();
  const TCollocTreeRec& x = items[static_cast<size_t>(a)];
  const TCollocTreeRec& y = items[static_cast<size_t>(b)];
  if (x.key.wd != y.key.wd)
    if (int c = WordOf(x.key.wd).compare(WordOf(y.key.wd))) return c < 0;
  if (x.key.prefix_or_tag != y.key.prefix_or_tag)
    if (int c = tag_texts_->Word(x.key.prefix_or_tag).compare(tag_texts_->Word(y.key.prefix_or_tag))) return c < 0;
  if (merged_) return false;
  if (x.key.s_w_number != y.key.s_w_number) return x.key.s_w_number < y.key.s_w_number;
  return SearchOf(a).compare(SearchOf(b)) < 0;
}

std::vector<int32_t> TCollocateCounting::ItemsInKeyOrder() const {
  const std::vector<TCollocTreeRec>& items = tree_->Items();
  // Each item with its word's first four code units packed in order (0s
  // after a shorter word's end): items whose packs differ compare as their
  // words do, so the sort reads the words themselves only for packs alike;
  // every comparison, and so the order, is as Before gives.
  struct TSortItem {
    uint64_t pack;
    int32_t id;
  };
  std::vector<TSortItem> sorted(items.size());
  for (size_t k = 0; k < sorted.size(); ++k) {
    const std::u16string_view w = WordOf(items[k].key.wd);
    uint64_t pack = 0;
    for (size_t u = 0; u < 4; ++u) pack = pack << 16 | (u < w.size() ? uint64_t{w[u]} : 0);
    sorted[k] = {pack, static_cast<int32_t>(k)};
  }
  std::sort(sorted.begin(), sorted.end(), [&](const TSortItem& a, const TSortItem& b) {
    return a.pack != b.pack ? a.pack < b.pack : Before(a.id, b.id);
  });
  std::vector<int32_t> order(sorted.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = sorted[k].id;
  return order;
}

std::unique_ptr<TCollocateEntry> TCollocateCounting::RowOf(int32_t id) const {
  const TCollocTreeRec& item = tree_->Items()[static_cast<size_t>(id)];
  const int32_t width = tree_->Width();
  const int32_t* f = tree_->Freqs(static_cast<size_t>(id));
  TCollocateEntryRec32 d;
  for (int32_t k = 0; k < width; ++k) {
    const int32_t pos = spans_.left + k;
    d.total += f[k];
    if (pos < kSpanCentre) d.total_left += f[k];
    if (pos > kSpanCentre) d.total_right += f[k];
    d.most_frequent = std::max(d.most_frequent, f[k]);
  }
  const std::u16string wd(WordOf(item.key.wd));
  if (stop_wanted_ && FoundInTheList(rt::CurrentTool(), wd.c_str(), 1, 2) != nullptr) return nullptr;
  d.n_texts = item.n_texts;
  if (!item.ignore_freq &&
      (d.n_texts < min_texts_ || d.total < min_freq_ || static_cast<int32_t>(wd.size()) < min_length_))
    return nullptr;
  d.is_lemmatised = item.is_lemmatised ? 1 : 0;
  d.wd = wd;
  d.prefix_or_tag = tag_texts_->Word(item.key.prefix_or_tag);
  d.search_w = SearchOf(id);
  d.sw_number = item.key.s_w_number;
  d.freqs.assign(f, f + width);
  return std::make_unique<TCollocateEntry>(&list_, std::move(d));
}

void TCollocateCounting::AddRow(int32_t id, std::unique_ptr<TCollocateEntry> entry) {
  const TCollocTreeRec& item = tree_->Items()[static_cast<size_t>(id)];
  if (std::find(sws_found_.begin(), sws_found_.end(), SearchOf(id)) == sws_found_.end())
    sws_found_.push_back(SearchOf(id));
  const int32_t row = list_.Add(std::move(entry));
  const int32_t tag = item.tag_number_1Based;
  if (tag >= 1 && static_cast<size_t>(tag) <= holder_.fArrayOfSavedTags.size()) {
    const TTagDisplay shown =
        TagDisplayTextPointer(TagRecToDisplayRec(holder_.fArrayOfSavedTags[static_cast<size_t>(tag) - 1].tag), tag,
                              holder_.Unicode(), holder_.ReplaceTagsWithDescriptions, holder_.CodePage());
    TQSEntryPrivate category;
    category.category = shown.text;
    category.colour = static_cast<uint32_t>(shown.foreground);
    category.tag_number = tag;
    list_.SetACategoryAndColourAndTagnumber(row, tag, category);
  }
}

void TCollocateCounting::MakeRows() {
  const std::vector<int32_t> order = ItemsInKeyOrder();
  stop_wanted_ = holder_.fSettings.StopListWanted != 0;
  // A large list's rows are made in parts on the threads (unless the stop
  // list is asked: on this thread alone), then added in key order.
  const size_t threads =
      stop_wanted_ || order.size() < kRowsForCollocateParts ? 1 : static_cast<size_t>(CorpusThreads());
  std::vector<std::unique_ptr<TCollocateEntry>> rows(order.size());
  constexpr size_t kPart = 4096;
  ParallelFor(
      (order.size() + kPart - 1) / kPart, threads,
      [&](size_t part) {
        for (size_t k = part * kPart; k < std::min(order.size(), (part + 1) * kPart); ++k) {
          if (threads == 1) rt::MaybeYield();  // on the calling thread
          rows[k] = RowOf(order[k]);
        }
      },
      [] {
        rt::MaybeYield();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      });
  for (size_t k = 0; k < order.size(); ++k)
    if (rows[k]) AddRow(order[k], std::move(rows[k]));
}

bool TCollocateCounting::FinishList() {
  list_.StoredListInfo().node_sw_count = static_cast<int32_t>(sws_found_.size());
  const int32_t sw_col = list_.GridHeadings().GridColumnOf(kColSearchWord);
  if (TGridHeading* h = list_.GridHeadings().Get(sw_col)) h->visible = sws_found_.size() > 1;
  holder_.work_done.Collocates_computed = list_.Count() > 0;
  if (holder_.Using_Lemmalist) list_.CheckLemmas(true);
  if (holder_.Using_Stoplist) list_.CheckStops();
  list_.Set1Sort(0, kColTotal);
  list_.SetSortAscending(0, false);
  list_.CompleteResort(holder_.LCID(), -1);
  LibraryProgress().ProgressShortMessage(u"");
  LibraryProgress().ClearBarsOnly();
  return list_.Count() > 0;
}

}  // namespace

namespace {

std::atomic<int64_t> during_taken_over{0};

// The count's thread counts the joined blocks until the count is taken
// over and every block is counted, or it is stopped.
struct TCollocatesDuringSearch final : line_words::TJoinedBlocksCount {
  TCollocatesDuringSearch(T_WholeHitlinerHolder& h, const TCollocCountParams& p)
      : holder(h), params(p), tree(p.merged, p.spans) {}
  ~TCollocatesDuringSearch() override { Stop(); }

  T_WholeHitlinerHolder& holder;
  const TCollocCountParams params;
  TCollocateTree tree;
  bool whole = false;  // every block counted (set by the thread as it ends)

  int32_t known_words = 0;      // the words whose digits were queued (on the joining thread alone)
  std::vector<uint8_t> digits;  // per word: holds a digit (the count's thread alone)
  int32_t last_text = std::numeric_limits<int32_t>::min();

  // Whether each word new with the block holds a digit; a block with tags
  // or lemmas is not counted so.
  bool Prepare(TBlock& block) override {
    if (block.rows.tagged) return false;
    if (!params.numbers_included) {
      const line_counting::TCountingWords& words = block.rows.table->Words();
      for (int32_t id = known_words; id < words.Count(); ++id) block.extra.push_back(ContainsADigit(words.Word(id)));
      known_words = words.Count();
    }
    return true;
  }

  bool Count(const TBlock& block) override {
    digits.insert(digits.end(), block.extra.begin(), block.extra.end());
    const line_words::TLineWordsAhead::TJoinedRows& r = block.rows;
    const int32_t first = r.table->First();
    const size_t width = static_cast<size_t>(r.table->Last() - first + 1);
    auto digit = [this](int32_t id) { return digits[static_cast<size_t>(id)] != 0; };
    for (size_t i = 0; i < r.rows; ++i) {
      if ((i & 0xFF) == 0 && Cancelled()) return false;
      if (!r.usable[i]) continue;
      const int32_t text = r.texts[i];
      if (text < last_text) return false;  // not text by text: counted after the search
      last_text = text;
      CountLine(TJoinedRow{r, i, width, first}, r.first_row + static_cast<int32_t>(i), text, params, tree, digit);
    }
    return true;
  }

  void Finish(bool counted) override { whole = counted; }

  // The count when it read `t` to its end with `c`, once counted (waited
  // for yielding; a stop request stops it).
  std::optional<TCollocateTree> TakeOver(const TCollocCountParams& c, const line_words::TLineWordsTable* t) {
    if (!t || !(c == params) || t->AnyTaggedOrLemmatised() || !Close(t, [] { return true; })) return std::nullopt;
    WaitEnded();
    if (!whole) return std::nullopt;
    ++during_taken_over;
    return std::move(tree);
  }
};

}  // namespace

std::unique_ptr<line_words::TJoinedBlocksCount> CountCollocatesDuringSearch(T_WholeHitlinerHolder& holder,
                                                                            line_words::TLineWordsAhead& words) {
  if (CorpusThreads() < 3 || !words.Taking()) return nullptr;
  const TCollocCountParams c = CollocCountParamsOf(holder);
  if (c.spans.left < words.First() || c.spans.right > words.Last()) return nullptr;
  auto count = std::make_unique<TCollocatesDuringSearch>(holder, c);
  count->Listen(words, holder);
  return count;
}

int64_t CollocateCountsTakenOver() { return during_taken_over.load(); }

namespace {
std::optional<TCollocateTree> CountMadeDuringSearch(const T_WholeHitlinerHolder& holder, const TCollocCountParams& c,
                                                    const line_words::TLineWordsTable* table) {
  auto* count = line_words::TJoinedBlocksCount::Of<TCollocatesDuringSearch>(holder);
  return count ? count->TakeOver(c, table) : std::nullopt;
}
}  // namespace

TCollocateThreads::TCollocateThreads(int32_t threads) : outer_(collocate_threads) { collocate_threads = threads; }

TCollocateThreads::~TCollocateThreads() { collocate_threads = outer_; }

void T_WholeHitlinerHolder::ComputeCollocates() { ComputeCollocateList(*this); }

bool ComputeCollocateList(T_WholeHitlinerHolder& holder, int32_t threads) {
  if (threads < 0) threads = collocate_threads;
  if (holder.VedivaranceList().Count() == 0) return false;
  TCollocateCounting counting(holder, threads);
  counting.TakeSettings();
  counting.PrepareList();
  try {
    counting.CountLines();
  } catch (...) {
    counting.MakeRows();
    throw;
  }
  counting.MakeRows();
  return counting.FinishList();
}

}  // namespace qs
