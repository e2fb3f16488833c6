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
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/BaseHolder.h"
#include "engine/ParallelLoop.h"
#include "engine/Progress.h"
#include "lemmatix.h"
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

  void Grow() {
    slots_.assign(std::max<size_t>(slots_.size() * 2, 1024), -1);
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
}  // namespace

TCollocateThreads::TCollocateThreads(int32_t threads) : outer_(collocate_threads) { collocate_threads = threads; }

TCollocateThreads::~TCollocateThreads() { collocate_threads = outer_; }

void T_WholeHitlinerHolder::ComputeCollocates() { ComputeCollocateList(*this); }

bool ComputeCollocateList(T_WholeHitlinerHolder& holder, int32_t threads) {
  if (threads < 0) threads = collocate_threads;
  TVedivaranceList& lines = holder.VedivaranceList();
  if (lines.Count() == 0) return false;
  TCollocateList& list = CollocateListOf(holder);
  list.Clear();
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  holder.fSettings.CollocatesStopAt = shared.CollocatesStopAt;
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  const settings::TConcSettingsRec32& s = holder.fSettings;
  const bool merged = s.MergeSWSForCollocs != 0 || holder.Using_Lemmalist;
  const bool numbers_included = ts.numbers_included != 0;
  const Tcollocates_stop_at stop_level = s.CollocatesStopAt;
  const int32_t min_texts = s.CollocMinTexts;
  const int32_t min_freq = s.CollocMinFreq;
  const int32_t min_length = s.CollocMinLength;
  if (holder.Using_Stoplist) holder.LoadStopListIfWanted();

  list.CollocateSettings.current_has_set_column = true;
  list.ComputeLeftAndRightSpan();
  const TSpanPositions spans = list.CollocateSettings.setting_of_spans;
  TGridHeaderList headings = list.CopyOfBaseHeadings();
  for (TGridHeading& h : headings.Items())
    if (h.true_col >= kColFirstStatistic && h.true_col <= kColLastStatistic) h.visible = false;
  list.SetGridHeadings(std::move(headings));
  LibraryProgress().ProgressShortMessage(u"collocates");

  TCollocateTree tree(merged, spans);
  // The words of the lines, taken once (shared with the other lists made
  // after the search); a word holding a digit counts as "#" unless numbers
  // are included.
  constexpr int32_t kHashWord = -2;
  static const line_counting::TCountingWords kNoWords;
  std::shared_ptr<const line_words::TLineWordsTable> table;
  const line_counting::TCountingWords* words = &kNoWords;
  const line_counting::TCountingWords* tag_texts = &kNoWords;
  const line_counting::TCountingWords* searches = &kNoWords;
  auto word_of = [&](int32_t id) { return id == kHashWord ? std::u16string_view(u"#") : words->Word(id); };

  // The lines text by text, list order kept within a text.
  auto add_lines = [&] {
    table = line_words::LineWordsFor(holder, spans.left, spans.right);
    words = &table->Words();
    tag_texts = &table->TagTexts();
    searches = &table->Searches();
    struct TLineRef {
      int32_t text;
      int32_t line;
    };
    std::vector<TLineRef> order;
    order.reserve(static_cast<size_t>(table->Rows()));
    for (int32_t i = 0; i < table->Rows(); ++i)
      if (table->Usable(i)) order.push_back({table->TextNumber(i), i});
    const auto by_text = [](const TLineRef& a, const TLineRef& b) {
      return a.text != b.text ? a.text < b.text : a.line < b.line;
    };
    if (!std::is_sorted(order.begin(), order.end(), by_text)) std::sort(order.begin(), order.end(), by_text);
    // SpanLimitFromCentre from the table: the words out to `limit`, up to
    // one without length or a barrier at or above the stop level.
    auto span_limit = [&](bool rightwards, int32_t limit, int32_t row) {
      auto blocked = [&](int32_t p) {
        return table->NoLengthAt(row, p) || (stop_level != 0 && table->BarrierAt(row, p) >= stop_level);
      };
      int32_t pos = kSpanCentre;
      if (!rightwards) {
        while (pos > limit && pos > 0 && !blocked(pos - 1)) --pos;
      } else {
        while (pos < limit && pos < kSpanPositions - 1 && !blocked(pos)) ++pos;
      }
      return pos;
    };
    // Counts lines order[from..to) into `into`; only the calling thread
    // (`calling`) yields and takes stop requests, the others follow `cancel`.
    std::atomic<bool> cancel{false};
    auto count = [&](size_t from, size_t to, TCollocateTree& into, bool calling) {
      std::vector<int8_t> has_digit(static_cast<size_t>(words->Count()), -1);
      for (size_t k = from; k < to; ++k) {
        if (calling) {
          if (rt::StopState() >= 2) {
            cancel = true;
            break;
          }
          if ((k & 0xFF) == 0) rt::MaybeYield();
        } else if ((k & 0xFF) == 0 && cancel.load(std::memory_order_relaxed)) {
          break;
        }
        const int32_t i = order[k].line;
        const int32_t left = span_limit(false, spans.left, i);
        const int32_t right = span_limit(true, spans.right, i);
        const int32_t textnum = order[k].text;
        const int32_t sw_number = table->SearchWordNumber(i);
        const int32_t found = table->FoundSearchWord(i);
        for (int32_t p = left; p <= right; ++p) {
          const int32_t id = table->WordAt(i, p);
          if (id < 0) continue;
          const bool lemmatised = table->LemmatisedAt(i, p);
          const bool ignore_freq = lemmatised && p == kSpanCentre;
          TCollocKey key;
          key.wd = id;
          if (!numbers_included) {
            int8_t& digit = has_digit[static_cast<size_t>(id)];
            if (digit < 0) digit = ContainsADigit(words->Word(id)) ? 1 : 0;
            if (digit) key.wd = kHashWord;
          }
          key.prefix_or_tag = table->TagTextAt(i, p);
          key.search_w = found;
          key.s_w_number = ignore_freq ? kSwLemmaAtNode : merged ? kSwMerged : sw_number;
          into.Add(key, p - spans.left, textnum, int64_t{i} * kSpanPositions + p, table->TagNumberAt(i, p), lemmatised,
                   ignore_freq);
        }
      }
    };
    // A large list is counted in parts of its lines, this thread among those
    // counting, each part into a tree of its own; the trees then join in the
    // parts' order.
    const size_t parts =
        order.size() >= kRowsForCollocateParts
            ? static_cast<size_t>(std::clamp(threads < 0 ? CorpusThreads() / 2 : threads, 1, 8))
            : 1;
    std::vector<size_t> bounds(parts + 1);
    for (size_t p = 0; p <= parts; ++p) bounds[p] = order.size() * p / parts;
    std::vector<std::unique_ptr<TCollocateTree>> later_parts;
    for (size_t p = 1; p < parts; ++p) later_parts.push_back(std::make_unique<TCollocateTree>(merged, spans));
    // The calling thread counts with yielding; a failure cancels the others.
    const std::thread::id caller = std::this_thread::get_id();
    ParallelFor(
        parts, parts,
        [&](size_t p) {
          try {
            count(bounds[p], bounds[p + 1], p == 0 ? tree : *later_parts[p - 1],
                  std::this_thread::get_id() == caller);
          } catch (...) {
            cancel = true;
            throw;
          }
        },
        // The workers are waited for while yielding; a stop request ends them.
        [&] {
          if (rt::StopState() >= 2) cancel = true;
          rt::MaybeYield();
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    for (const auto& part : later_parts) tree.Join(*part);
  };

  // The rows, in key order; runs also when counting was left by an exception.
  std::vector<std::u16string_view> sws_found;
  auto make_rows = [&] {
    const std::vector<TCollocTreeRec>& items = tree.Items();
    auto search_of = [&](int32_t id) { return searches->Word(items[static_cast<size_t>(id)].key.search_w); };
    auto before = [&](int32_t a, int32_t b) {
      const TCollocTreeRec& x = items[static_cast<size_t>(a)];
      const TCollocTreeRec& y = items[static_cast<size_t>(b)];
      if (x.key.wd != y.key.wd)
        if (int c = word_of(x.key.wd).compare(word_of(y.key.wd))) return c < 0;
      if (x.key.prefix_or_tag != y.key.prefix_or_tag)
        if (int c = tag_texts->Word(x.key.prefix_or_tag).compare(tag_texts->Word(y.key.prefix_or_tag))) return c < 0;
      if (merged) return false;
      if (x.key.s_w_number != y.key.s_w_number) return x.key.s_w_number < y.key.s_w_number;
      return search_of(a).compare(search_of(b)) < 0;
    };
    // Each item with its word's first four code units packed in order (0s
    // after a shorter word's end): items whose packs differ compare as their
    // words do, so the sort reads the words themselves only for packs alike;
    // every comparison, and so the order, is as `before` gives.
    struct TSortItem {
      uint64_t pack;
      int32_t id;
    };
    std::vector<TSortItem> sorted(items.size());
    for (size_t k = 0; k < sorted.size(); ++k) {
      const std::u16string_view w = word_of(items[k].key.wd);
      uint64_t pack = 0;
      for (size_t u = 0; u < 4; ++u) pack = pack << 16 | (u < w.size() ? uint64_t{w[u]} : 0);
      sorted[k] = {pack, static_cast<int32_t>(k)};
    }
    std::sort(sorted.begin(), sorted.end(), [&](const TSortItem& a, const TSortItem& b) {
      return a.pack != b.pack ? a.pack < b.pack : before(a.id, b.id);
    });
    std::vector<int32_t> order(sorted.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = sorted[k].id;
    const bool stop_wanted = s.StopListWanted != 0;
    const int32_t width = tree.Width();
    for (int32_t id : order) {
      rt::MaybeYield();
      const TCollocTreeRec& item = items[static_cast<size_t>(id)];
      const int32_t* f = tree.Freqs(static_cast<size_t>(id));
      TCollocateEntryRec32 d;
      for (int32_t k = 0; k < width; ++k) {
        const int32_t pos = spans.left + k;
        d.total += f[k];
        if (pos < kSpanCentre) d.total_left += f[k];
        if (pos > kSpanCentre) d.total_right += f[k];
        d.most_frequent = std::max(d.most_frequent, f[k]);
      }
      const std::u16string wd(word_of(item.key.wd));
      if (stop_wanted && FoundInTheList(rt::CurrentTool(), wd.c_str(), 1, 2) != nullptr) continue;
      d.n_texts = item.n_texts;
      if (!item.ignore_freq &&
          (d.n_texts < min_texts || d.total < min_freq || static_cast<int32_t>(wd.size()) < min_length))
        continue;
      d.is_lemmatised = item.is_lemmatised ? 1 : 0;
      d.wd = wd;
      d.prefix_or_tag = tag_texts->Word(item.key.prefix_or_tag);
      d.search_w = search_of(id);
      d.sw_number = item.key.s_w_number;
      d.freqs.assign(f, f + width);
      if (std::find(sws_found.begin(), sws_found.end(), search_of(id)) == sws_found.end())
        sws_found.push_back(search_of(id));
      const int32_t row = list.Add(std::make_unique<TCollocateEntry>(&list, std::move(d)));
      const int32_t tag = item.tag_number_1Based;
      if (tag >= 1 && static_cast<size_t>(tag) <= holder.fArrayOfSavedTags.size()) {
        const TTagDisplay shown =
            TagDisplayTextPointer(TagRecToDisplayRec(holder.fArrayOfSavedTags[static_cast<size_t>(tag) - 1].tag), tag,
                                  holder.Unicode(), holder.ReplaceTagsWithDescriptions, holder.CodePage());
        TQSEntryPrivate category;
        category.category = shown.text;
        category.colour = static_cast<uint32_t>(shown.foreground);
        category.tag_number = tag;
        list.SetACategoryAndColourAndTagnumber(row, tag, category);
      }
    }
  };

  try {
    add_lines();
  } catch (...) {
    make_rows();
    throw;
  }
  make_rows();

  list.StoredListInfo().node_sw_count = static_cast<int32_t>(sws_found.size());
  const int32_t sw_col = list.GridHeadings().GridColumnOf(kColSearchWord);
  if (TGridHeading* h = list.GridHeadings().Get(sw_col)) h->visible = sws_found.size() > 1;
  holder.work_done.Collocates_computed = list.Count() > 0;
  if (holder.Using_Lemmalist) list.CheckLemmas(true);
  if (holder.Using_Stoplist) list.CheckStops();
  list.Set1Sort(0, kColTotal);
  list.SetSortAscending(0, false);
  list.CompleteResort(holder.LCID(), -1);
  LibraryProgress().ProgressShortMessage(u"");
  LibraryProgress().ClearBarsOnly();
  return list.Count() > 0;
}

}  // namespace qs
