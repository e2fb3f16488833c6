#include "vedivarance/VedivaranceList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/MathsRoutines.h"
#include "engine/ParallelLoop.h"
#include "platform/locale.h"
#include "vedivarance/LineShownText.h"
#include "reader/TagSwapLists.h"
#include "results/StandardHeadings.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "search/SearchItems.h"
#include "platform/process_state.h"
#include "engine/ExportText.h"
#include "platform/char_kinds.h"
#include "platform/file_iterator.h"
#include "reader/TagDisplay.h"
#include "reader/TagHandler.h"
#include "vedivarance/DerivedLineWords.h"
#include "vedivarance/HitlinerBufferProcessor.h"
#include "vedivarance/LineText.h"
#include "vedivarance/VedivaranceHolder.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace qs {

namespace {

// Hashes a word's text, so that a table of words is searched with a view.
struct TViewHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view v) const { return std::hash<std::u16string_view>{}(v); }
};
char16_t FoldAsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
char FoldAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

template <class Ch>
bool EqualIgnoringAsciiCase(const Ch* a, size_t n, const std::basic_string<Ch>& b) {
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (FoldAsciiUpper(a[i]) != FoldAsciiUpper(b[i])) return false;
  return true;
}

// Characters of a word of either encoding.
size_t WordChars(const void* w, bool unicode) {
  return unicode ? WordLengthW(static_cast<const char16_t*>(w)) : WordLengthA(static_cast<const char*>(w));
}

// Characters of a word, counted no further than limit: min(length, limit).
// A word inside a line needs only the line up to its end, not the whole
// line measured. The aligned loads never cross a page, as a length scan's.
__attribute__((no_sanitize("address"))) size_t WordCharsUpTo(const void* w, bool unicode, size_t limit) {
  if (!unicode) return strnlen(static_cast<const char*>(w), limit);
  const char16_t* const word = static_cast<const char16_t*>(w);
  const char16_t* p = word;
#if defined(__SSE2__)
  if ((reinterpret_cast<uintptr_t>(p) & 1) == 0) {
    while ((reinterpret_cast<uintptr_t>(p) & 15) != 0) {
      if (static_cast<size_t>(p - word) >= limit || *p == 0) return static_cast<size_t>(p - word);
      ++p;
    }
    const __m128i zero = _mm_setzero_si128();
    while (static_cast<size_t>(p - word) < limit) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero));
      if (mask != 0)
        return std::min(limit, static_cast<size_t>(p - word) + static_cast<size_t>(__builtin_ctz(mask)) / 2);
      p += 8;
    }
    return limit;
  }
#endif
  while (static_cast<size_t>(p - word) < limit && *p != 0) ++p;
  return static_cast<size_t>(p - word);
}
constexpr char16_t kSearchWordDetail[] = u"Search word";

// Rows ahead whose entry (kRowsAhead) or words (kTextAhead) a pass over
// the lines asks for before it reads them.
constexpr int32_t kRowsAhead = 16;
constexpr size_t kTextAhead = 6;

// Keys whose value is one integer of the line's record: the fast sort takes
// them as they stand (the engine's IntegerComparison orders them the same).
bool IsPlainIntegerKey(int32_t k) {
  return k == 16 || k == 18 || k == 19 || k == 21 || k == 23 || k == 25 || k == 30;
}
int64_t PlainIntegerKeyValue(const THitlinerEntryRecBase& b, int32_t k) {
  switch (k) {
    case 16: return b.tag_context_distance_from_SW;
    case 18: return b.word_num;
    case 19: return b.extras.number[1];
    case 21: return b.extras.number[2];
    case 23: return b.extras.number[3];
    case 25: return b.extras.number[4];
    default: return b.byte_position;
  }
}

// Sorts the items by bits from_bit..to_bit of value(item), least
// significant digit first; items equal there keep their order, so that a
// value whose lower bits are the item's index in ascending order comes out
// as a sort of whole values gives.
template <class T, class Value>
void RadixSortStable(std::vector<T>& items, int from_bit, int to_bit, Value value, bool yielding) {
  constexpr int kDigitBits = 11;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  std::vector<T> spare(items.size());
  std::vector<size_t> count(kBuckets);
  for (int shift = from_bit; shift < to_bit; shift += kDigitBits) {
    if (yielding) rt::MaybeYield();
    const uint64_t mask = (to_bit - shift >= kDigitBits ? kBuckets : size_t{1} << (to_bit - shift)) - 1;
    std::fill(count.begin(), count.end(), 0);
    for (const T& it : items) ++count[(value(it) >> shift) & mask];
    // A digit every value shares orders nothing.
    if (std::find(count.begin(), count.end(), items.size()) != count.end()) continue;
    size_t at = 0;
    for (size_t& c : count) {
      const size_t here = c;
      c = at;
      at += here;
    }
    for (const T& it : items) spare[count[(value(it) >> shift) & mask]++] = it;
    items.swap(spare);
  }
}
struct TValueAndIndex {
  uint64_t value;
  int32_t index;
};

// The characters of a line as far as the furthest of its sort words
// (info[0..n) at their spans) reaches: each word is then read within them.
size_t LengthForSortWords(const THitlinerEntryRec& rec, const TSortInfoRec* info, size_t n, bool unicode) {
  const void* line = rec.conc_line.get();
  size_t bound = 0;
  for (size_t m = 0; m < n; ++m) {
    const int64_t start = int64_t{rec.base.midpoint} + info[m].start_position;
    if (line && info[m].coll_length > 0 && start >= 0)
      bound = std::max(bound, static_cast<size_t>(start) + static_cast<size_t>(info[m].coll_length));
  }
  return bound > 0 ? WordCharsUpTo(line, unicode, bound) : 0;
}

// A spelling's collation key (of its upper-cased form, made in upper, when
// the level ignores case), appended to out.
void AppendSpellingKey(uint32_t lcid, std::u16string_view word, bool case_sensitive, std::u16string& upper,
                       std::string& out) {
  if (case_sensitive) {
    rt::AppendCollationKey(lcid, word, out);
  } else {
    upper = rt::UpperCased(lcid, word);
    rt::AppendCollationKey(lcid, upper, out);
  }
}

// The rank of each spelling by its collation key; equal keys (the same text
// once upper-cased) share a rank. Lines compare the ranks.
std::vector<uint32_t> RanksOfKeys(const std::vector<std::string>& collation) {
  std::vector<uint32_t> order(collation.size());
  for (size_t w = 0; w < order.size(); ++w) order[w] = static_cast<uint32_t>(w);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return collation[a] < collation[b]; });
  std::vector<uint32_t> rank(collation.size());
  uint32_t r = 0;
  for (size_t w = 0; w < order.size(); ++w) {
    if (w > 0 && collation[order[w]] != collation[order[w - 1]]) ++r;
    rank[order[w]] = r;
  }
  return rank;
}
}  // namespace

TVedivaranceList::TVedivaranceList(TQSBaseHolder* holder, TEntryClass entry_class, int32_t signature,
                                   TTextoriumList list_type, uint8_t grid_kind)
    : TQSBaseLemmaMatchCapableList(holder, entry_class, signature, list_type, grid_kind) {
  ClearHighlightRec();
  sws_found_counter.assign(1, 0);
  SetSortSettingsToDefault(true);
}

TVedivaranceList::~TVedivaranceList() {
  sws_found_counter.clear();
}

// ---- rows ----

int32_t TVedivaranceList::Add(std::unique_ptr<TQSBaseListObject> entry) {
  int32_t hit = 0;
  // A hit is never wider than its line's text (a stored width beyond it is damage).
  const auto* e = dynamic_cast<const TVedivaranceEntry*>(entry.get());
  // Only a hit wider than the widest so far can change it: the line is
  // measured then alone.
  if (e && e->data().base.hit_characters > fFattest_hit) {
    const void* line = e->data().conc_line.get();
    const int64_t chars = !line                   ? 0
                          : text_format_unicode ? static_cast<int64_t>(WordLengthW(static_cast<const char16_t*>(line)))
                                                : static_cast<int64_t>(WordLengthA(static_cast<const char*>(line)));
    hit = static_cast<int32_t>(std::min<int64_t>(int32_t{e->data().base.hit_characters}, chars));
  }
  const int32_t row = TQSBaseLemmaMatchCapableList::Add(std::move(entry));
  if (hit > fFattest_hit) fFattest_hit = hit;
  line_words::NoteLineAdded(*this, row);
  return row;
}

int32_t TVedivaranceList::AddLine(THitlinerEntryRec&& rec) {
  return Add(std::make_unique<TVedivaranceEntry>(this, std::move(rec)));
}

void TVedivaranceList::Remove(int32_t row) {
  line_words::NoteLineRemoving(*this);
  TQSBaseLemmaMatchCapableList::Remove(row);
}

TVedivaranceEntry* TVedivaranceList::VedivaranceEntry(int32_t row) const {
  TQSBaseListObject* o = Get(row);
  // The list's own entries without a walk of the class tree.
  if (o && typeid(*o) == typeid(TVedivaranceEntry)) return static_cast<TVedivaranceEntry*>(o);
  return dynamic_cast<TVedivaranceEntry*>(o);
}

const THitlinerEntryRec* TVedivaranceList::HitlinerData(int32_t row) {
  TVedivaranceEntry* e = VedivaranceEntry(row);
  return e ? &e->data() : nullptr;
}

THitlinerEntryRec* TVedivaranceList::MutableHitlinerData(int32_t row) {
  TVedivaranceEntry* e = VedivaranceEntry(row);
  return e ? &e->MutableData() : nullptr;
}

bool TVedivaranceList::VedivaranceLimitReached(int32_t entries_wanted) const {
  // Single precision as the count of wanted lines always was: exact up to 2^24.
  const float product = static_cast<float>(static_cast<double>(fsearch_words_to_seek) * entries_wanted);
  const double limit = std::nearbyint(static_cast<double>(product));
  return static_cast<double>(LinesFound()) >= limit;
}

void TVedivaranceList::ResetSearchWordCounters(int32_t search_words) {
  fsearch_words_to_seek = search_words;
  sws_found_counter.assign(static_cast<size_t>(std::max(search_words, 1)), 0);
  sw_limit_reached = false;
}

// ---- stop list and encoding ----

std::u16string TVedivaranceList::SearchWordInLine(const THitlinerEntryRec& rec) const {
  std::u16string buffer;
  return std::u16string(WordOfLine(rec, rec.base.fixed_sort_positions[kSpanCentre - 45], buffer));
}

void TVedivaranceList::HandleAStop(const TMatchEntryRec* t, TCaseSensitivity case_sensitivity, bool in_unicode,
                                   bool consider_affixes, int32_t this_one, int32_t out_of) {
  if (!t || !t->word) return;
  ShowTraversalPercent(this_one, out_of);
  const std::u16string stop = ListWordAsString(t->word, in_unicode);
  if (stop.empty()) return;
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  std::string stop_bytes;
  if (!unicode && Holder()) {
    void* w = Holder()->NewWordFromString(stop);
    stop_bytes = static_cast<const char*>(w);
    DisposeWord(w);
  }
  const int32_t rows = Count();
  for (int32_t row = 0; row < rows; ++row) {
    TVedivaranceEntry* e = VedivaranceEntry(row);
    // A line already deleted (by an earlier stop word) is neither deleted nor counted again.
    if (!e || e->deleted) continue;
    const THitlinerEntryRec& rec = e->data();
    const void* line = rec.conc_line.get();
    if (!line) continue;
    const TSortInfoRec& w = rec.base.fixed_sort_positions[kSpanCentre - 45];
    const int64_t start = int64_t{rec.base.midpoint} + w.start_position;
    if (w.coll_length <= 0 || start < 0) continue;
    const size_t end = static_cast<size_t>(start) + static_cast<size_t>(w.coll_length);
    if (WordCharsUpTo(line, unicode, end) < end) continue;
    const bool equal =
        unicode ? EqualIgnoringAsciiCase(static_cast<const char16_t*>(line) + start,
                                         static_cast<size_t>(w.coll_length), stop)
                : EqualIgnoringAsciiCase(static_cast<const char*>(line) + start,
                                         static_cast<size_t>(w.coll_length), stop_bytes);
    if (!equal) continue;
    DeleteOne(row, true);
    if (stoplist_tokens < INT32_MAX) ++stoplist_tokens;
  }
}

void TVedivaranceList::ConvertEntriesToUnicode(uint16_t cp) {
  TQSBaseLemmaMatchCapableList::ConvertEntriesToUnicode(cp);
}

void TVedivaranceList::ClearHighlightCollocFreqs() {
  for (int32_t row = 0; row < Count(); ++row)
    if (TVedivaranceEntry* e = VedivaranceEntry(row)) e->ClearHighlightNumAndPos();
}

// ---- sorting ----

uint8_t TVedivaranceList::SortSpanFromSort(int32_t key) {
  return static_cast<uint8_t>(45 + std::clamp(key, 0, 10));
}

bool TVedivaranceList::LevelCaseSensitive(int32_t level) const {
  return (fSpecialCmpFlags[static_cast<size_t>(level)] & 1u) == 0;
}

std::u16string_view TVedivaranceList::WordViewAtSpan(const TVedivaranceEntry& e, uint8_t position,
                                                     std::u16string& buffer) const {
  return WordOfLine(e.data(), SortInfoAtPosition(e.data(), position), buffer);
}

std::u16string_view TVedivaranceList::WordOfLine(const THitlinerEntryRec& rec, const TSortInfoRec& w,
                                                 std::u16string& buffer) const {
  const void* line = rec.conc_line.get();
  if (!line) return {};
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  const int64_t start = int64_t{rec.base.midpoint} + w.start_position;
  if (w.coll_length <= 0 || start < 0) return {};
  const size_t length = WordCharsUpTo(line, unicode, static_cast<size_t>(start) + static_cast<size_t>(w.coll_length));
  return WordOfMeasuredLine(rec, w, length, buffer);
}

std::u16string_view TVedivaranceList::WordOfMeasuredLine(const THitlinerEntryRec& rec, const TSortInfoRec& w,
                                                         size_t length, std::u16string& buffer) const {
  const void* line = rec.conc_line.get();
  if (!line) return {};
  const int64_t start = int64_t{rec.base.midpoint} + w.start_position;
  if (w.coll_length <= 0 || start < 0) return {};
  if (static_cast<size_t>(start) >= length) return {};
  const size_t n = std::min(static_cast<size_t>(w.coll_length), length - static_cast<size_t>(start));
  if (Holder() ? Holder()->Unicode() : true) return std::u16string_view(static_cast<const char16_t*>(line) + start, n);
  const std::string bytes(static_cast<const char*>(line) + start, n);
  buffer = TQSBaseHolder::DataPointerToString(bytes.c_str(), Holder() ? Holder()->CodePage() : 0, false);
  return buffer;
}

std::u16string TVedivaranceList::WordAtSpan(const TVedivaranceEntry& e, uint8_t position) const {
  std::u16string buffer;
  return std::u16string(WordViewAtSpan(e, position, buffer));
}

std::u16string TVedivaranceList::FileNameOf(const TVedivaranceEntry& e) const {
  if (!file_list) return {};
  return file_list->GetAFullFilename(FileIndexOfNumber(e.data().base.filename_num_original), true);
}

void TVedivaranceList::InstallComparison(int32_t level, int32_t key) {
  const size_t l = static_cast<size_t>(level);
  auto pivot = [this, l]() { return pivot_[l]; };
  TLevelCompare cmp;
  if (key >= 0 && key <= 10) {
    const uint8_t span = SortSpanFromSort(key);
    // The pivot's word is taken once per pivot (SetBase), the entry's in place.
    cmp = [this, pivot, span, level](const TQSBaseListObject& x) {
      const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
      if (!e || !pivot()) return 0;
      const uint32_t* base_key = base_key_[static_cast<size_t>(level)];
      if (const uint32_t* key = base_key ? WordSortKeyOf(*e, level) : nullptr)
        return IntegerComparison(*key, *base_key);
      const std::u16string& b = base_word_[static_cast<size_t>(level)];
      std::u16string buffer;
      const std::u16string_view a = WordViewAtSpan(*e, span, buffer);
      if (Holder()) return Holder()->CompareStrings(a, b, LevelCaseSensitive(level));
      return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
    };
  } else {
    // A value of a line's record, compared as a number or a text.
    auto by_int = [pivot](int64_t (*value)(const THitlinerEntryRec&)) -> TLevelCompare {
      return [pivot, value](const TQSBaseListObject& x) {
        const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
        const TVedivaranceEntry* p = pivot();
        if (!e || !p) return 0;
        return IntegerComparison(value(e->data()), value(p->data()));
      };
    };
    auto by_float = [pivot](double (*value)(const THitlinerEntryRec&)) -> TLevelCompare {
      return [pivot, value](const TQSBaseListObject& x) {
        const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
        const TVedivaranceEntry* p = pivot();
        if (!e || !p) return 0;
        return FloatComparison(value(e->data()), value(p->data()));
      };
    };
    switch (key) {
      case 13:
        cmp = [this, pivot](const TQSBaseListObject& x) {
          const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
          const TVedivaranceEntry* p = pivot();
          if (!e || !p) return 0;
          if (!file_list)
            return IntegerComparison(e->data().base.filename_num_original, p->data().base.filename_num_original);
          return BaseStringComparison(FileNameOf(*e), FileNameOf(*p));
        };
        break;
      case 14:
        cmp = by_float([](const THitlinerEntryRec& r) -> double { return r.base.textfile_date; });
        break;
      case 16:
        cmp = by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.tag_context_distance_from_SW; });
        break;
      case 17:
        cmp = by_float([](const THitlinerEntryRec& r) -> double { return r.base.percent_of_file; });
        break;
      case 18: cmp = by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.word_num; }); break;
      case 19: cmp = by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.extras.number[1]; }); break;
      case 21: cmp = by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.extras.number[2]; }); break;
      case 23: cmp = by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.extras.number[3]; }); break;
      case 25: cmp = by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.extras.number[4]; }); break;
      case 11:
        // Code units, as the context words were always compared.
        cmp = [this, pivot](const TQSBaseListObject& x) {
          const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
          const TVedivaranceEntry* p = pivot();
          if (!e || !p) return 0;
          const int c = FirstContextWord(*e).compare(FirstContextWord(*p));
          return c < 0 ? -1 : c > 0 ? 1 : 0;
        };
        break;
      case 12:
        cmp = [this, pivot](const TQSBaseListObject& x) {
          const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
          const TVedivaranceEntry* p = pivot();
          if (!e || !p) return 0;
          return CompareCategories(e->GetCategory(), p->GetCategory());
        };
        break;
      case 15:
        cmp = [this, pivot](const TQSBaseListObject& x) {
          const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
          const TVedivaranceEntry* p = pivot();
          if (!e || !p) return 0;
          const bool unicode = Holder() ? Holder()->Unicode() : true;
          const std::u16string a = TagContextFrom(e->data().tag_context.get(), unicode,
                                                  e->data().base.tag_context_sort_Ptrpos);
          const std::u16string b = TagContextFrom(p->data().tag_context.get(), unicode,
                                                  p->data().base.tag_context_sort_Ptrpos);
          if (Holder()) return Holder()->CompareStrings(a, b, true);
          return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
        };
        break;
      case 20:
      case 22:
      case 24:
      case 26: {
        const int32_t unit = (key - 18) / 2;
        cmp = [this, pivot, unit](const TQSBaseListObject& x) {
          const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
          const TVedivaranceEntry* p = pivot();
          if (!e || !p) return 0;
          return FloatComparison(TextUnitPositionValue(e->data().base.extras, !percentage_display, unit),
                                 TextUnitPositionValue(p->data().base.extras, !percentage_display, unit));
        };
        break;
      }
      case 28:
        cmp = [this, pivot](const TQSBaseListObject& x) {
          const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
          const TVedivaranceEntry* p = pivot();
          if (!e || !p) return 0;
          return IntegerComparison(HighlightedCollocateCount(const_cast<TVedivaranceEntry&>(*e)),
                                   HighlightedCollocateCount(const_cast<TVedivaranceEntry&>(*p)));
        };
        break;
      case 29:
        cmp = [this, pivot](const TQSBaseListObject& x) {
          const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
          const TVedivaranceEntry* p = pivot();
          if (!e || !p) return 0;
          if (Holder()) return Holder()->CompareWords(e->data().conc_line.get(), p->data().conc_line.get());
          return e->LineAsString().compare(p->LineAsString());
        };
        break;
      case 27:
        cmp = [this, pivot](const TQSBaseListObject& x) {
          const auto* e = dynamic_cast<const TVedivaranceEntry*>(&x);
          const TVedivaranceEntry* p = pivot();
          if (!e || !p) return 0;
          return IntegerComparison(CachedContextualFrequency(*e), CachedContextualFrequency(*p));
        };
        break;
      case 30: cmp = by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.byte_position; }); break;
      default: break;
    }
  }
  SetLevelComparison(level, std::move(cmp));
}

void TVedivaranceList::Set1Sort(int32_t level, int32_t key) {
  if (level < 0 || level >= kSortLevels) return;
  TQSBaseLemmaMatchCapableList::Set1Sort(level, key);
  const int32_t k = key & 0x7F;
  if (conc_settings) conc_settings->sort_keys[level] = static_cast<uint8_t>(key & 0xFF);
  if (k <= 10 || k == 12 || k == 28) TryToSetCaseSensitivity(level);
  InstallComparison(level, k);
  if (level == 0) alphabetical_main_sort = k <= 10;
}

void TVedivaranceList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level < 0 || level >= kSortLevels) return;
  pivot_[static_cast<size_t>(level)] = dynamic_cast<const TVedivaranceEntry*>(&pivot);
  const int32_t k = SortKey(level);
  if (k == 28)
    fcurrentsort_span = (HighlightRec.span_pos >= 45 && HighlightRec.span_pos <= 55) ? HighlightRec.span_pos
                                                                                   : kSpanCentre;
  if (k >= 0 && k <= 10) {
    fcurrentsort_span = SortSpanFromSort(k);
    const TVedivaranceEntry* p = pivot_[static_cast<size_t>(level)];
    base_key_[static_cast<size_t>(level)] = p ? WordSortKeyOf(*p, level) : nullptr;
    if (base_key_[static_cast<size_t>(level)]) return;
    base_word_[static_cast<size_t>(level)] =
        pivot_[static_cast<size_t>(level)] ? WordAtSpan(*pivot_[static_cast<size_t>(level)], fcurrentsort_span)
                                           : std::u16string();
  }
}

void TVedivaranceList::Set2Sorts(int32_t one, int32_t two) {
  Set1Sort(0, one);
  Set1Sort(1, two);
  SetSortLevelsInUse(2);
}

void TVedivaranceList::SetThreeSorts(int32_t one, int32_t two, int32_t three) {
  Set1Sort(0, one);
  Set1Sort(1, two);
  Set1Sort(2, three);
  SetSortLevelsInUse(3);
}

void TVedivaranceList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 13);
  SetSortLevelsInUse(1);
  SetSortAscending(0, true);
}

void TVedivaranceList::EnsureAlphabeticalAscendingSort() {
  Set2Sorts(13, 18);
  SetSortAscending(0, true);
  SetSortAscending(1, true);
}

void TVedivaranceList::SortAlphabeticallyAscending() {
  // A sort of the moment (the stop list's, say): the user's keys stay.
  uint8_t kept[3] = {};
  if (conc_settings) std::copy(conc_settings->sort_keys, conc_settings->sort_keys + 3, kept);
  Set2Sorts(5, 4);
  ToggleMainSortAscendsUntilAscending();
  SetSortAscending(1, true);
  CompleteResort(MainWordColumn());
  if (conc_settings) std::copy(kept, kept + 3, conc_settings->sort_keys);
}

void TVedivaranceList::SetSortDirectionsFromKeys() {
  for (int32_t level = 0; level < kSortLevels; ++level) {
    const int32_t k = conc_settings ? (conc_settings->sort_keys[level] & 0x7F) : SortKey(level);
    SetSortAscending(level, k < 12 || k == 28 || k == 29);
  }
}

void TVedivaranceList::TryToSetCaseSensitivity(int32_t level) {
  if (level < 0 || level >= kSortLevels) return;
  uint32_t flags = 0;
  if (conc_settings && conc_settings->SortCaseSensitive[level] == 0) flags |= 1u;
  fSpecialCmpFlags[static_cast<size_t>(level)] = flags;
}

void TVedivaranceList::DoASort(int32_t column, int32_t first, int32_t last) {
  ClearHighlightCollocFreqs();
  contextual_frequencies_.clear();
  bool made_ahead =
      keys_made_ahead_for_.rows >= 0 && first == 0 && last == Count() - 1 && keys_made_ahead_for_ == WordKeysFor();
  // The same entries in the same rows (an order is of rows).
  for (int32_t row = 0; made_ahead && row < Count(); ++row)
    made_ahead = Get(row) == rows_made_ahead_[static_cast<size_t>(row)];
  keys_made_ahead_for_ = TWordKeysMadeFor{};
  rows_made_ahead_ = {};
  if (made_ahead && order_made_ahead_.size() == static_cast<size_t>(Count())) {
    ApplyOrder(order_made_ahead_);
  } else {
    if (!made_ahead) MakeWordSortKeys(first, last);
    if (!SortedByNumberKeysAlone(first, last)) TQSBaseLemmaMatchCapableList::DoASort(column, first, last);
  }
  order_made_ahead_ = {};
  pivot_.fill(nullptr);
  base_key_.fill(nullptr);
  for (auto& keys : word_keys_) keys = {};
  keys_whole_ = false;
  contextual_frequencies_.clear();
}

TVedivaranceList::TWordKeysMadeFor TVedivaranceList::WordKeysFor() const {
  TWordKeysMadeFor f;
  f.rows = Count();
  f.levels = std::min(SortLevelsInUse(), kSortLevels);
  for (int32_t level = 0; level < f.levels; ++level) {
    f.keys[static_cast<size_t>(level)] = SortKey(level);
    f.case_sensitive[static_cast<size_t>(level)] = LevelCaseSensitive(level);
    f.ascending[static_cast<size_t>(level)] = SortAscending(level);
  }
  f.lcid = Holder() ? Holder()->LCID() : 0;
  return f;
}

void TVedivaranceList::MakeWordSortKeysAhead(int32_t threads) {
  keys_made_ahead_for_ = TWordKeysMadeFor{};
  const std::shared_ptr<TWordKeysDuringSearch> search_keys = std::move(search_keys_);
  search_keys_.reset();
  // 8-bit lines are converted through the holder's code page: on the calling thread, in DoASort.
  if (!Holder() || !Holder()->Unicode()) return;
  order_made_ahead_.clear();
  bool from_search = search_keys && WordKeysFromSearch(*search_keys);
  // The order too, when the keys alone give it (always so for the keys
  // numbered during the search, which set no entry's sort slot).
  if (from_search && !NumberKeysOrder(0, Count() - 1, false, order_made_ahead_)) from_search = false;
  if (from_search) search_keys->used_ = true;
  if (!from_search) {
    MakeWordSortKeys(0, Count() - 1, threads);
    if (!NumberKeysOrder(0, Count() - 1, false, order_made_ahead_)) order_made_ahead_.clear();
  }
  rows_made_ahead_.resize(static_cast<size_t>(Count()));
  for (int32_t row = 0; row < Count(); ++row) rows_made_ahead_[static_cast<size_t>(row)] = Get(row);
  keys_made_ahead_for_ = WordKeysFor();
}

void TVedivaranceList::MakeWordSortKeys(int32_t first, int32_t last, int32_t threads) {
  for (auto& keys : word_keys_) keys.clear();
  keys_whole_ = false;
  base_key_.fill(nullptr);
  if (!Holder()) return;
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  if (last - first < 1) return;
  const uint32_t lcid = Holder()->LCID();
  const bool unicode = Holder()->Unicode();
  const size_t rows = static_cast<size_t>(last - first + 1);

  // The word levels. A level comparing the word and case of an earlier one
  // takes its keys: it can never part two lines the earlier one left equal.
  using WordLevel = TWordKeysDuringSearch::TLevel;
  std::vector<WordLevel> levels;
  std::vector<size_t> distinct;  // the entries with same_as -1
  for (int32_t level = 0; level < SortLevelsInUse() && level < kSortLevels; ++level) {
    const int32_t k = SortKey(level);
    if (k >= 0 && k <= 10) TWordKeysDuringSearch::AddLevel(levels, distinct, level, k, LevelCaseSensitive(level));
  }
  if (levels.empty()) return;

  // Each part takes its own rows' entries (they lie anywhere in the heap:
  // each is asked for some rows ahead) and gives each its sort slot.
  std::vector<TVedivaranceEntry*> entries(rows, nullptr);
  for (const WordLevel& w : levels) word_keys_[static_cast<size_t>(w.level)].assign(rows, 0);

  // Words repeat a great deal in a vedivarance: each part of the rows numbers
  // the distinct spellings of each level in order of first occurrence (looked
  // up without a copy); the parts' numbers are then made one.
  using TWordIds = std::unordered_map<std::u16string, uint32_t, TViewHash, std::equal_to<>>;
  struct Part {
    size_t from = 0, to = 0;
    std::array<TWordIds, kSortLevels> ids;
    std::array<std::vector<std::u16string_view>, kSortLevels> words;
    bool hole = false;  // a row without an entry of this list's kind
    std::exception_ptr failure;
  };
  auto number_words = [&](Part& part) {
    try {
      for (size_t slot = part.from; slot < part.to; ++slot) {
        if (slot + kRowsAhead < part.to) PrefetchLineRecord(*this, first + static_cast<int32_t>(slot + kRowsAhead));
        TVedivaranceEntry* e = VedivaranceEntry(first + static_cast<int32_t>(slot));
        entries[slot] = e;
        if (e)
          e->sort_slot = static_cast<int32_t>(slot);
        else
          part.hole = true;
      }
      std::u16string buffer;
      std::array<TSortInfoRec, kSortLevels> info{};
      for (size_t slot = part.from; slot < part.to; ++slot) {
        if (slot + kRowsAhead < part.to) PrefetchLineRecord(*this, first + static_cast<int32_t>(slot + kRowsAhead));
        if (slot + kTextAhead < part.to && unicode) PrefetchLineWords(entries[slot + kTextAhead]);
        const TVedivaranceEntry* e = entries[slot];
        if (!e) continue;
        const THitlinerEntryRec& rec = e->data();
        // The line is measured once, as far as the furthest word it needs.
        for (size_t m = 0; m < distinct.size(); ++m) info[m] = SortInfoAtPosition(rec, levels[distinct[m]].span);
        const size_t length = LengthForSortWords(rec, info.data(), distinct.size(), unicode);
        for (size_t m = 0; m < distinct.size(); ++m) {
          const size_t d = distinct[m];
          const std::u16string_view word = WordOfMeasuredLine(rec, info[m], length, buffer);
          TWordIds& ids = part.ids[d];
          auto it = ids.find(word);
          if (it == ids.end()) {
            it = ids.emplace(std::u16string(word), static_cast<uint32_t>(ids.size())).first;
            part.words[d].push_back(it->first);
          }
          word_keys_[static_cast<size_t>(levels[d].level)][slot] = it->second;
        }
      }
    } catch (...) {
      part.failure = std::current_exception();
    }
  };
  // 8-bit lines are converted through the holder's code page, on this thread only.
  const size_t workers_wanted = static_cast<size_t>(std::max(1, threads < 0 ? CorpusThreads() : threads));
  const size_t parts_wanted = unicode ? std::clamp<size_t>(rows / kRowsPerSortWorker, 1, workers_wanted) : 1;
  std::vector<Part> parts(parts_wanted);
  for (size_t p = 0; p < parts.size(); ++p) {
    parts[p].from = rows * p / parts.size();
    parts[p].to = rows * (p + 1) / parts.size();
  }
  ParallelFor(parts.size(), parts.size(), [&](size_t p) { number_words(parts[p]); });
  bool hole = false;
  for (const Part& part : parts) {
    if (part.failure) std::rethrow_exception(part.failure);
    hole = hole || part.hole;
  }

  // One number for each spelling of each level over all the parts.
  struct Merged {
    std::vector<std::u16string_view> words;
    std::vector<std::vector<uint32_t>> remap;
    std::vector<std::string> collation;
  };
  std::vector<Merged> merged(distinct.size());
  for (size_t m = 0; m < distinct.size(); ++m) {
    const size_t d = distinct[m];
    Merged& mg = merged[m];
    mg.remap.resize(parts.size());
    if (parts.size() == 1) {
      mg.words = parts[0].words[d];
      mg.remap[0].resize(mg.words.size());
      for (size_t w = 0; w < mg.words.size(); ++w) mg.remap[0][w] = static_cast<uint32_t>(w);
    } else {
      std::unordered_map<std::u16string_view, uint32_t> global;
      for (size_t p = 0; p < parts.size(); ++p) {
        mg.remap[p].reserve(parts[p].words[d].size());
        for (const std::u16string_view w : parts[p].words[d]) {
          const auto it = global.emplace(w, static_cast<uint32_t>(mg.words.size())).first;
          if (it->second == mg.words.size()) mg.words.push_back(w);
          mg.remap[p].push_back(it->second);
        }
      }
    }
    mg.collation.resize(mg.words.size());
  }
  // One collation key for each spelling (of its upper-cased form when the
  // level ignores case), made in pieces on the threads (8-bit lines' words
  // were converted already: the keys need no code page).
  constexpr size_t kWordsPerPiece = 2048;
  std::vector<std::pair<size_t, size_t>> pieces;  // (merged level, first word)
  for (size_t m = 0; m < merged.size(); ++m)
    for (size_t w = 0; w < merged[m].words.size(); w += kWordsPerPiece) pieces.emplace_back(m, w);
  ParallelFor(pieces.size(), workers_wanted, [&](size_t k) {
    const auto [m, from] = pieces[k];
    Merged& mg = merged[m];
    const bool case_sensitive = levels[distinct[m]].case_sensitive;
    std::u16string upper;
    for (size_t w = from; w < std::min(from + kWordsPerPiece, mg.words.size()); ++w)
      AppendSpellingKey(lcid, mg.words[w], case_sensitive, upper, mg.collation[w]);
  });
  for (size_t m = 0; m < merged.size(); ++m) {
    Merged& mg = merged[m];
    auto& keys = word_keys_[static_cast<size_t>(levels[distinct[m]].level)];
    const std::vector<uint32_t> rank = RanksOfKeys(mg.collation);
    for (size_t p = 0; p < parts.size(); ++p) {
      for (uint32_t& id : mg.remap[p]) id = rank[id];
      for (size_t slot = parts[p].from; slot < parts[p].to; ++slot)
        if (entries[slot]) keys[slot] = mg.remap[p][keys[slot]];
    }
  }
  for (const WordLevel& w : levels)
    if (w.same_as >= 0)
      word_keys_[static_cast<size_t>(w.level)] = word_keys_[static_cast<size_t>(levels[static_cast<size_t>(w.same_as)].level)];
  keys_first_ = first;
  keys_whole_ = !hole;
}

// ---- word keys numbered during the search ----

TWordKeysDuringSearch::TWordKeysDuringSearch(const TVedivaranceList& list, const settings::TConcSettingsRec32& s)
    : list_(list) {
  lcid_ = list.Holder() ? list.Holder()->LCID() : 0;
  // The levels SetThreeSorts makes of the settings' keys; a level comparing
  // the word and case of an earlier one takes its keys (AddLevel).
  levels_in_use_ = 3;
  for (int32_t level = 0; level < 3; ++level) {
    const int32_t k = s.sort_keys[level] & 0x7F;
    keys_[static_cast<size_t>(level)] = k;
    if (k >= 0 && k <= 10) AddLevel(levels_, distinct_, level, k, s.SortCaseSensitive[level] != 0);
  }
  spellings_.resize(distinct_.size());
}

void TWordKeysDuringSearch::AddLevel(std::vector<TLevel>& levels, std::vector<size_t>& distinct, int32_t level,
                                     int32_t key, bool case_sensitive) {
  TLevel w{level, TVedivaranceList::SortSpanFromSort(key), case_sensitive, -1};
  for (size_t j = 0; j < levels.size(); ++j)
    if (levels[j].same_as < 0 && levels[j].span == w.span && levels[j].case_sensitive == w.case_sensitive)
      w.same_as = static_cast<int32_t>(j);
  if (w.same_as < 0) distinct.push_back(levels.size());
  levels.push_back(w);
}

void TWordKeysDuringSearch::Refuse() {
  std::lock_guard<std::mutex> hold(mu_);
  refused_ = true;
  blocks_.clear();
  spellings_.clear();
}

void TWordKeysDuringSearch::Block(const TVedivaranceEntry* const* entries, size_t n, int32_t first_row) noexcept {
  try {
    {
      std::lock_guard<std::mutex> hold(mu_);
      if (refused_) return;
    }
    // 8-bit lines are converted through the holder's code page: not here.
    if (!list_.Holder() || !list_.Holder()->Unicode()) {
      Refuse();
      return;
    }
    TNumberedBlock block;
    block.first_row = first_row;
    block.entries.assign(entries, entries + n);
    block.ids.assign(distinct_.size(), std::vector<uint32_t>(n, 0));
    // The block's spellings numbered in order of first occurrence, as views
    // of the lines (which stay), then given the run's numbers.
    std::vector<std::unordered_map<std::u16string_view, uint32_t>> local(distinct_.size());
    std::vector<std::vector<std::u16string_view>> words(distinct_.size());
    std::vector<TSortInfoRec> info(distinct_.size());
    std::u16string unused;
    for (size_t r = 0; r < n; ++r) {
      if (r + kTextAhead < n) PrefetchLineWords(entries[r + kTextAhead]);
      const TVedivaranceEntry* e = entries[r];
      if (!e) {
        Refuse();
        return;
      }
      const THitlinerEntryRec& rec = e->data();
      for (size_t m = 0; m < distinct_.size(); ++m) info[m] = SortInfoAtPosition(rec, levels_[distinct_[m]].span);
      const size_t length = LengthForSortWords(rec, info.data(), distinct_.size(), true);
      for (size_t m = 0; m < distinct_.size(); ++m) {
        // A view of the UTF-16 line itself (the buffer is for 8-bit lines).
        const std::u16string_view word = list_.WordOfMeasuredLine(rec, info[m], length, unused);
        const auto it = local[m].emplace(word, static_cast<uint32_t>(words[m].size())).first;
        if (it->second == words[m].size()) words[m].push_back(word);
        block.ids[m][r] = it->second;
      }
    }
    // The run's numbers, and a collation key for each spelling new to the
    // run (made outside the lock; an upper-cased form when the level ignores case).
    std::vector<std::vector<uint32_t>> run_ids(distinct_.size());
    std::vector<std::vector<std::pair<uint32_t, std::u16string_view>>> fresh(distinct_.size());
    {
      std::lock_guard<std::mutex> hold(mu_);
      if (refused_) return;
      for (size_t m = 0; m < distinct_.size(); ++m) {
        TSpellings& sp = spellings_[m];
        run_ids[m].reserve(words[m].size());
        for (const std::u16string_view w : words[m]) {
          auto it = sp.ids.find(w);
          if (it == sp.ids.end()) {
            it = sp.ids.emplace(std::u16string(w), static_cast<uint32_t>(sp.collation.size())).first;
            sp.collation.emplace_back();
            fresh[m].emplace_back(it->second, w);
          }
          run_ids[m].push_back(it->second);
        }
      }
    }
    std::vector<std::vector<std::string>> keys(distinct_.size());
    std::u16string upper;
    for (size_t m = 0; m < distinct_.size(); ++m) {
      const bool case_sensitive = levels_[distinct_[m]].case_sensitive;
      keys[m].resize(fresh[m].size());
      for (size_t f = 0; f < fresh[m].size(); ++f)
        AppendSpellingKey(lcid_, fresh[m][f].second, case_sensitive, upper, keys[m][f]);
      for (uint32_t& id : block.ids[m]) id = run_ids[m][id];
    }
    std::lock_guard<std::mutex> hold(mu_);
    if (refused_) return;
    for (size_t m = 0; m < distinct_.size(); ++m)
      for (size_t f = 0; f < fresh[m].size(); ++f) spellings_[m].collation[fresh[m][f].first] = std::move(keys[m][f]);
    blocks_.push_back(std::move(block));
  } catch (...) {
    Refuse();
  }
}

bool TVedivaranceList::WordKeysFromSearch(TWordKeysDuringSearch& s) {
  std::lock_guard<std::mutex> hold(s.mu_);
  if (s.refused_ || !Holder() || !Holder()->Unicode() || Holder()->LCID() != s.lcid_) return false;
  // The levels as they are now: the same keys, word levels of the same case.
  if (std::min(SortLevelsInUse(), kSortLevels) != s.levels_in_use_) return false;
  size_t word_level = 0;
  for (int32_t level = 0; level < s.levels_in_use_; ++level) {
    const int32_t k = SortKey(level);
    if (k != s.keys_[static_cast<size_t>(level)]) return false;
    if (k < 0 || k > 10) {
      if (!IsPlainIntegerKey(k)) return false;  // the keys alone cannot give the order
      continue;
    }
    if (word_level >= s.levels_.size() || s.levels_[word_level].level != level ||
        s.levels_[word_level].case_sensitive != LevelCaseSensitive(level))
      return false;
    ++word_level;
  }
  if (word_level != s.levels_.size() || s.distinct_.empty()) return false;
  // Every row numbered once, in order, with the entry it holds now.
  std::sort(s.blocks_.begin(), s.blocks_.end(),
            [](const auto& a, const auto& b) { return a.first_row < b.first_row; });
  const int32_t rows = Count();
  int32_t row = 0;
  for (const TWordKeysDuringSearch::TNumberedBlock& b : s.blocks_) {
    if (b.first_row != row) return false;
    for (const TVedivaranceEntry* e : b.entries)
      if (row >= rows || Get(row++) != e) return false;
  }
  if (row != rows || rows < 2) return false;

  for (auto& keys : word_keys_) keys.clear();
  base_key_.fill(nullptr);
  for (size_t m = 0; m < s.distinct_.size(); ++m) {
    const std::vector<uint32_t> rank = RanksOfKeys(s.spellings_[m].collation);
    std::vector<uint32_t>& keys = word_keys_[static_cast<size_t>(s.levels_[s.distinct_[m]].level)];
    keys.resize(static_cast<size_t>(rows));
    for (const TWordKeysDuringSearch::TNumberedBlock& b : s.blocks_) {
      uint32_t* out = keys.data() + b.first_row;
      for (const uint32_t id : b.ids[m]) *out++ = rank[id];
    }
  }
  for (const TWordKeysDuringSearch::TLevel& w : s.levels_)
    if (w.same_as >= 0)
      word_keys_[static_cast<size_t>(w.level)] =
          word_keys_[static_cast<size_t>(s.levels_[static_cast<size_t>(w.same_as)].level)];
  keys_first_ = 0;
  keys_whole_ = true;
  return true;
}

bool TVedivaranceList::SortedByNumberKeysAlone(int32_t first, int32_t last) {
  std::vector<int32_t> order;
  if (!NumberKeysOrder(first, last, true, order)) return false;
  if (!order.empty()) ApplyOrder(order);
  return true;
}

bool TVedivaranceList::NumberKeysOrder(int32_t first, int32_t last, bool yielding, std::vector<int32_t>& out) {
  out.clear();
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  if (last - first < 1) return true;
  const int32_t levels = std::min(SortLevelsInUse(), kSortLevels);
  const size_t rows = static_cast<size_t>(last - first + 1);
  // Word keys made for exactly these rows are in row order already: the
  // entries are read only for a level that compares a number of the record.
  bool in_slot_order = keys_whole_ && keys_first_ == first;
  bool entries_needed = false;
  for (int32_t level = 0; level < levels; ++level) {
    const int32_t k = SortKey(level);
    const auto& keys = word_keys_[static_cast<size_t>(level)];
    const bool by_word = k >= 0 && k <= 10 && !keys.empty();
    if (!by_word && !IsPlainIntegerKey(k)) return false;
    if (by_word && keys.size() != rows) in_slot_order = false;
    if (!by_word) entries_needed = true;
  }
  if (!in_slot_order) entries_needed = true;
  // Each row with its keys side by side, so that a comparison reads numbers
  // and never the rows, which lie anywhere in memory (word keys in row order
  // are read where they are).
  struct Item {
    std::array<int64_t, kSortLevels> key;
    int32_t row;
  };
  std::vector<Item> items(entries_needed ? rows : 0);
  if (entries_needed) {
    for (int32_t row = first; row <= last; ++row) {
      if (row + kRowsAhead <= last) PrefetchLineRecord(*this, row + kRowsAhead);
      const TVedivaranceEntry* e = VedivaranceEntry(row);
      if (!e) return false;  // holes: the engine's sort puts them last
      Item& item = items[static_cast<size_t>(row - first)];
      item.row = row;
      for (int32_t level = 0; level < levels; ++level) {
        const int32_t k = SortKey(level);
        const size_t l = static_cast<size_t>(level);
        if (IsPlainIntegerKey(k)) {
          item.key[l] = PlainIntegerKeyValue(e->data().base, k);
        } else if (in_slot_order) {
          item.key[l] = word_keys_[l][static_cast<size_t>(row - first)];
        } else {
          const uint32_t* rank = WordSortKeyOf(*e, level);
          if (!rank) return false;
          item.key[l] = *rank;
        }
      }
    }
  }
  auto key_of = [&](size_t i, size_t l) -> int64_t {
    return entries_needed ? items[i].key[l] : int64_t{word_keys_[l][i]};
  };
  std::array<bool, kSortLevels> ascending{};
  for (int32_t level = 0; level < levels; ++level) ascending[static_cast<size_t>(level)] = SortAscending(level);
  std::vector<int32_t> order(static_cast<size_t>(Count()));
  for (size_t r = 0; r < order.size(); ++r) order[r] = static_cast<int32_t>(r);
  uint32_t steps = 0;
  // When the levels' ranges fit in 64 bits together, each row's keys become
  // one number, descending levels counted down from their largest value;
  // the row breaks ties as the stable sort below keeps them.
  std::array<int64_t, kSortLevels> low{}, high{};
  for (int32_t level = 0; level < levels; ++level) {
    const size_t l = static_cast<size_t>(level);
    low[l] = high[l] = key_of(0, l);
    for (size_t i = 0; i < rows; ++i) {
      low[l] = std::min(low[l], key_of(i, l));
      high[l] = std::max(high[l], key_of(i, l));
    }
  }
  std::array<int, kSortLevels> bits{};
  int total_bits = 0;
  for (int32_t level = 0; level < levels; ++level) {
    const size_t l = static_cast<size_t>(level);
    const uint64_t range = static_cast<uint64_t>(high[l]) - static_cast<uint64_t>(low[l]);
    bits[l] = range == 0 ? 0 : 64 - __builtin_clzll(range);
    total_bits += bits[l];
  }
  auto packed_keys = [&](size_t i) {
    uint64_t v = 0;
    for (int32_t level = 0; level < levels; ++level) {
      const size_t l = static_cast<size_t>(level);
      if (bits[l] == 0) continue;
      const uint64_t up = static_cast<uint64_t>(key_of(i, l)) - static_cast<uint64_t>(low[l]);
      const uint64_t part = ascending[l] ? up : (static_cast<uint64_t>(high[l]) - static_cast<uint64_t>(low[l])) - up;
      v = (bits[l] == 64 ? 0 : v << bits[l]) | part;
    }
    return v;
  };
  const int index_bits = 64 - __builtin_clzll(static_cast<uint64_t>(rows - 1));
  if (total_bits + index_bits <= 64) {
    // The keys above the row's index in one number: only the keys' bits are sorted.
    std::vector<uint64_t> packed(rows);
    for (size_t i = 0; i < rows; ++i) packed[i] = packed_keys(i) << index_bits | i;
    RadixSortStable(packed, index_bits, index_bits + total_bits, [](uint64_t v) { return v; }, yielding);
    const uint64_t index_mask = (uint64_t{1} << index_bits) - 1;
    for (size_t k = 0; k < rows; ++k) order[static_cast<size_t>(first) + k] = first + static_cast<int32_t>(packed[k] & index_mask);
    out = std::move(order);
    return true;
  }
  if (total_bits <= 64) {
    std::vector<TValueAndIndex> packed(rows);
    for (size_t i = 0; i < rows; ++i) packed[i] = {packed_keys(i), static_cast<int32_t>(i)};
    RadixSortStable(packed, 0, total_bits, [](const TValueAndIndex& v) { return v.value; }, yielding);
    for (size_t k = 0; k < rows; ++k) order[static_cast<size_t>(first) + k] = first + packed[k].index;
    out = std::move(order);
    return true;
  }
  if (!entries_needed) {
    // Wide keys compared level by level need them side by side.
    items.resize(rows);
    for (size_t i = 0; i < rows; ++i) {
      items[i].row = first + static_cast<int32_t>(i);
      for (int32_t level = 0; level < levels; ++level)
        items[i].key[static_cast<size_t>(level)] = word_keys_[static_cast<size_t>(level)][i];
    }
  }
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (yielding && (++steps & 1023) == 0) rt::MaybeYield();
    for (int32_t level = 0; level < levels; ++level) {
      const size_t l = static_cast<size_t>(level);
      if (a.key[l] == b.key[l]) continue;
      return (a.key[l] < b.key[l]) == ascending[l];
    }
    return false;
  });
  for (size_t k = 0; k < items.size(); ++k) order[static_cast<size_t>(first) + k] = items[k].row;
  out = std::move(order);
  return true;
}

const uint32_t* TVedivaranceList::WordSortKeyOf(const TVedivaranceEntry& e, int32_t level) const {
  const auto& keys = word_keys_[static_cast<size_t>(level)];
  if (e.sort_slot < 0 || static_cast<size_t>(e.sort_slot) >= keys.size()) return nullptr;
  return &keys[static_cast<size_t>(e.sort_slot)];
}

// ---- row data ----

TNumberDisplayAndSinglesRec TVedivaranceList::TextUnitPositionRecord(const TSearchStatsRec& extras,
                                                                     int32_t unit) const {
  TNumberDisplayAndSinglesRec r;
  if (unit < 1 || unit > 4) {
    r.value = kNoNumber;
    return r;
  }
  const int32_t p = extras.position[unit], n = extras.out_of[unit];
  r.total = n > 1 ? n - 1 : n;
  r.count = static_cast<float>(p > 1 ? p - 1 : p);
  r.value = r.count;
  r.number_label = kQSTokens;
  r.number_type = nd_plain;
  if (r.value > 0 && percentage_display) {
    r.number_type = nd_percent;
    r.value = AsPercentOrPPMOfTotal(r.value, r.total, GetDisplayWordsPerMillion());
  }
  return r;
}

TNumberDisplayAndSinglesRec TVedivaranceList::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r = TQSBaseLemmaMatchCapableList::NumericalData(column, row);
  const TVedivaranceEntry* e = VedivaranceEntry(row);
  if (!e) return r;
  const THitlinerEntryRecBase& b = e->data().base;
  if (column >= 5 && column <= 12 && b.ExtraHitlinerEntryDatNum == 0) {
    r.value = kNoNumber;
    return r;
  }
  switch (column) {
    case 0: r.value = static_cast<float>(row) + 1.0f; break;
    case 4: r.value = static_cast<float>(b.word_num); break;
    case 5: case 7: case 9: case 11: r.value = static_cast<float>(b.extras.number[(column - 3) / 2]); break;
    case 6: case 8: case 10: case 12: return TextUnitPositionRecord(b.extras, (column - 4) / 2);
    case 15:
      r.value = b.percent_of_file;
      r.number_type = nd_percent;
      break;
    default:
      if (column > 15) return GetParsedValue(column - OfficialStandardNOfHeaders(static_cast<TTextoriumList>(ListType())), row);
      break;
  }
  return r;
}

// ---- the line as shown ----

std::u16string TVedivaranceList::BuildDisplayedLine(int32_t row) {
  SortAndTagPosList.Clear();
  WordsAndTagsDisplayer.Clear();
  const TVedivaranceEntry* e = VedivaranceEntry(row);
  if (!e || !e->data().conc_line) return {};
  const THitlinerEntryRec& rec = e->data();
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  std::u16string s = e->LineAsString();
  ReplaceStoredTagBrackets(s);
  // A size not above the hit's offset is unknown: the line is kept whole.
  if (rec.base.byte_size_of_file > int64_t{rec.base.byte_position}) {
    int64_t to_end = rec.base.byte_size_of_file - rec.base.byte_position;
    // Two bytes a character only for a text stored as UTF-16: an 8-bit or
    // UTF-8 text is held as UTF-16 in memory, and halving its bytes would
    // cut characters the file has.
    bool two_bytes = unicode;
    if (file_list) {
      const THitlinerFilenameEntryRecPlus f =
          file_list->GetAnEntryRec(FileIndexOfNumber(rec.base.filename_num_original), true);
      two_bytes = (f.other_data.KindOfFile[0] & (fc_UTF16 | fc_UTF16Reversed)) != 0;
    }
    if (two_bytes) to_end /= 2;
    CutAtFileEnd(s, rec.base.midpoint, to_end);
  }
  int32_t shift = 0;
  if (conc_settings && conc_settings->Blanking) {
    const TSortInfoRec hit = SortInfoAtPosition(rec, kSpanCentre);
    const int32_t start =
        static_cast<int32_t>(std::min<int64_t>(int64_t{rec.base.midpoint} + hit.start_position, s.size()));
    shift = BlankHitToFattest(s, start, hit.coll_length, FattestHit());
  }
  BuildColourSpans(*e, shift, static_cast<int32_t>(s.size()));
  int32_t midpoint = rec.base.midpoint;
  ApplyTagsToShownText(s, midpoint);
  shown_midpoint_ = midpoint;
  const uint8_t options = conc_settings ? conc_settings->DisplayOptions : 0;
  if (options & 0x08) {
    // Characters of shown tags stop the look for a capital.
    std::vector<bool> shown_tag(s.size(), false);
    for (const TSortAndTagMergedRec& r : SortAndTagPosList.Items())
      for (int64_t i = int64_t{r.start} - 1; r.tag_length > 0 && !r.hidden && i < int64_t{r.start} - 1 + r.tag_length; ++i)
        if (i >= 0 && i < static_cast<int64_t>(s.size())) shown_tag[static_cast<size_t>(i)] = true;
    const bool both = CutToWholeSentences(s, midpoint, u"", true, shown_tag);
    const_cast<TVedivaranceEntry*>(e)->found_both_ends_of_sentence = both;
  }
  if (options & 0x10) EllipsisOutsideTagPair(s, midpoint, tag_string_only_on, tag_string_only_off);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n')) s.pop_back();
  s.push_back(u' ');
  return s;
}

void TVedivaranceList::AddTagSpans(const THitlinerEntryRec& rec, int32_t shown_length, int32_t shift) {
  const std::vector<TTagPositionRec>& runs = rec.tag_positions_in_line.Items();
  const int32_t start49 = rec.base.midpoint + SortInfoAtPosition(rec, kSpanCentre - 1).start_position;
  const int32_t start50 = rec.base.midpoint + SortInfoAtPosition(rec, kSpanCentre).start_position;
  // The runs that start within the shown text, and the search word's own tag.
  size_t counted = 0;
  int32_t own = -1;
  for (; counted < runs.size() && runs[counted].tag_position < shown_length; ++counted) {
    const TTagPositionRec& t = runs[counted];
    if (t.tagnumber_1Based == 1024 && t.tag_position > start49 && t.tag_position + t.used_length < start50)
      own = static_cast<int32_t>(counted);
  }
  const int32_t limit = conc_settings ? conc_settings->tag_display_distance : 0;
  const uint8_t kinds = conc_settings ? conc_settings->HideOptions : 0;
  const uint8_t display = conc_settings ? conc_settings->DisplayOptions : 0;
  for (size_t i = 0; i < counted; ++i) {
    const TTagPositionRec& t = runs[i];
    if (t.used_length <= 0 || t.tag_position < 0) continue;
    if (limit > 0 && std::abs(int32_t{t.tag_position} - rec.base.midpoint) > limit) continue;
    TSortAndTagMergedRec r;
    r.kind = kSpanTagOnly;
    r.start = t.tag_position + 1 + (t.tag_position >= start50 ? shift : 0);
    r.is_tag = true;
    r.tag_index = static_cast<int32_t>(i);
    r.tag_number = t.tagnumber_1Based;
    r.is_search_word_tag = static_cast<int32_t>(i) == own;
    r.hidden = TagKindHidden(t.tagnumber_1Based, kinds, display);
    r.tag_length = t.used_length;
    SortAndTagPosList.Add(r);
  }
}

void TVedivaranceList::ApplyTagsToShownText(std::u16string& s, int32_t& midpoint) {
  const auto* holder = dynamic_cast<const T_WholeHitlinerHolder*>(Holder());
  const uint16_t* kinds = rt::CharKindTableW();
  auto alnum = [kinds](char16_t c) { return (kinds[c] & (rt::C1_ALPHA | rt::C1_DIGIT)) != 0; };
  int32_t removed = 0;
  for (int32_t k = 0; k < SortAndTagPosList.Count(); ++k) {
    TSortAndTagMergedRec r = SortAndTagPosList.GetADataRec(k);
    r.start -= removed;
    if (r.tag_length > 0 && r.start >= 1 && r.start <= static_cast<int32_t>(s.size())) {
      const size_t at = static_cast<size_t>(r.start - 1);
      const size_t len = std::min(static_cast<size_t>(r.tag_length), s.size() - at);
      if (r.hidden) {
        s.erase(at, len);
        if (static_cast<int64_t>(at) < midpoint) midpoint -= static_cast<int32_t>(std::min<int64_t>(len, midpoint - at));
        removed += static_cast<int32_t>(len);
        r.tag_length = 0;
      } else if (r.tag_number > 0 && holder &&
                 static_cast<size_t>(r.tag_number) <= holder->fArrayOfSavedTags.size()) {
        const TStoredTagRec& saved = holder->fArrayOfSavedTags[static_cast<size_t>(r.tag_number - 1)].tag;
        const TTagDisplay shown =
            TagDisplayTextPointer(TagRecToDisplayRec(saved), r.tag_number, true, holder->ReplaceTagsWithDescriptions);
        if (!shown.text.empty() && shown.text.size() < len) {
          s.replace(at, len, shown.text);
          removed += static_cast<int32_t>(len - shown.text.size());
          if (static_cast<int64_t>(at) < midpoint) midpoint -= static_cast<int32_t>(len - shown.text.size());
          r.tag_length = static_cast<int32_t>(shown.text.size());
        }
      }
      // The word after the tag part: its run of letters and digits.
      size_t p = at + static_cast<size_t>(r.tag_length);
      while (p + 1 < s.size() && !alnum(s[p])) ++p;
      size_t q = p;
      while (q + 1 < s.size() && alnum(s[q])) ++q;
      r.length = static_cast<int32_t>(q - p);
      if (at < s.size() && s[at] == u'<') {
        const size_t close = s.find(u'>', at);
        if (close != std::u16string::npos) r.tag_length = static_cast<int32_t>(close - at + 1);
      }
    }
    SortAndTagPosList.SetADataRec(k, r);
  }
}

void TVedivaranceList::BuildColourSpans(const TVedivaranceEntry& e, int32_t shift, int32_t shown_length) {
  SortAndTagPosList.Clear();
  const THitlinerEntryRec& rec = e.data();
  // The span position of each word sort level in use; 101 for the others.
  std::array<int32_t, kSortLevels> level_span{101, 101, 101};
  for (int32_t level = 0; level < std::min(SortLevelsInUse(), kSortLevels); ++level) {
    const int32_t k = SortKey(level);
    if (k >= 0 && k <= 10) level_span[static_cast<size_t>(level)] = SortSpanFromSort(k);
  }
  const THighlightNumAndPos& highlight = e.HighlightNumAndPos();
  auto span_of = [&](int32_t position, const TSortInfoRec& w, int32_t kind) {
    TSortAndTagMergedRec r;
    r.kind = kind;
    r.start = rec.base.midpoint + w.start_position + 1 + (position > kSpanCentre ? shift : 0);
    r.length = w.coll_length;
    r.span_position = static_cast<uint8_t>(position);
    r.barrier = w.barrier;
    r.word_tag_number = w.Tag_number_1Based;
    return r;
  };
  const int32_t from = OutermostSortPosition(rec, true), to = OutermostSortPosition(rec, false);
  for (int32_t p = from; p <= to; ++p) {
    const TSortInfoRec w = SortInfoAtPosition(rec, p);
    if (w.coll_length <= 0) continue;
    int32_t kind = -1;
    if (HighlightRec.active) {
      if (highlight.Highlight_span_pos_set.test(static_cast<size_t>(p))) kind = kSpanHighlightedCollocate;
      else if (p == kSpanCentre && highlight.Highlight_span_pos_set.any()) kind = kSpanSearchWord;
    } else if (p == kSpanCentre) {
      kind = kSpanSearchWord;
    }
    if (kind < 0)
      for (int32_t level = 0; level < kSortLevels && kind < 0; ++level)
        if (level_span[static_cast<size_t>(level)] == p) kind = kSpanSortLevel0 + level;
    if (kind >= 0) SortAndTagPosList.Add(span_of(p, w, kind));
  }
  for (const TSortInfoRec& w : rec.other_context_words.Items()) {
    if (w.coll_length <= 0) continue;
    // Context words carry no span position; those right of the hit move with it.
    TSortAndTagMergedRec r = span_of(w.start_position > 0 ? kSpanCentre + 1 : kSpanCentre - 1, w, kSpanContextWord);
    r.span_position = kNoSpanPosition;
    SortAndTagPosList.Add(r);
  }
  if (shown_length >= 0) AddTagSpans(rec, shown_length, shift);
  SortAndTagPosList.SortStringPosition();
  SortAndTagPosList.HandleAnyOverlaps();
}

// ---- values the sort keys compare ----

std::u16string TVedivaranceList::FirstContextWord(const TVedivaranceEntry& e) const {
  const THitlinerEntryRec& rec = e.data();
  if (rec.other_context_words.Count() == 0) return {};
  std::u16string buffer;
  return std::u16string(WordOfLine(rec, rec.other_context_words.Items()[0], buffer));
}

float TVedivaranceList::TextUnitPositionValue(const TSearchStatsRec& extras, bool plain, int32_t unit) {
  if (unit < 1 || unit > 4) return 0;
  const size_t u = static_cast<size_t>(unit);
  return IntegerAsPercent(plain, extras.position[u], extras.out_of[u], {}).value;
}

std::u16string TVedivaranceList::TagContextFrom(const void* tag_context, bool unicode, int32_t offset) const {
  if (!tag_context) return {};
  const size_t length = WordChars(tag_context, unicode);
  const size_t from = offset > 0 ? static_cast<size_t>(offset) : 0;
  if (from >= length) return {};
  if (unicode) return std::u16string(static_cast<const char16_t*>(tag_context) + from, length - from);
  return TQSBaseHolder::DataPointerToString(static_cast<const char*>(tag_context) + from,
                                            Holder() ? Holder()->CodePage() : 0, false);
}

int32_t TVedivaranceList::HighlightedCollocateCount(TVedivaranceEntry& e) {
  if (e.HighlightNumAndPos().Highlight_number >= 0) return e.HighlightNumAndPos().Highlight_number;
  const THitlinerEntryRec& rec = e.data();
  // The collocate span: the holder's horizons, stopping where the settings say.
  int32_t left_words = 5, right_words = 5;
  Tcollocates_stop_at stop = cs_none;
  if (conc_settings) {
    left_words = conc_settings->CollocHorizons[0];
    right_words = conc_settings->CollocHorizons[1];
    stop = conc_settings->CollocatesStopAt;
  }
  const int32_t left_end =
      SpanLimitFromCentre(false, kSpanCentre - std::clamp(left_words, 0, int32_t{kSpanCentre}), stop, rec);
  const int32_t right_end = SpanLimitFromCentre(
      true, kSpanCentre + std::clamp(right_words, 0, int32_t{kSpanPositions - 1 - kSpanCentre}), stop, rec);
  const bool case_sensitive = LevelCaseSensitive(0);
  std::u16string buffer;
  auto matches = [&](int32_t position) {
    const TSortInfoRec w = SortInfoAtPosition(rec, position);
    if (w.coll_length <= 0) return false;
    const std::u16string_view word = WordViewAtSpan(e, static_cast<uint8_t>(position), buffer);
    if (word.empty()) return false;
    if (Holder()) return Holder()->CompareStrings(word, HighlightRec.colloc_w, case_sensitive) == 0;
    return word == HighlightRec.colloc_w;
  };
  THighlightNumAndPos h;
  h.Highlight_number = 0;
  if (HighlightRec.span_pos == 101) {
    auto test = [&](int32_t p) {
      if (!matches(p)) return;
      ++h.Highlight_number;
      h.Highlight_span_pos_set.set(static_cast<size_t>(p));
    };
    test(kSpanCentre);
    if (!HighlightRec.only_right)
      for (int32_t p = kSpanCentre - 1; p >= left_end; --p) test(p);
    if (!HighlightRec.only_left)
      for (int32_t p = kSpanCentre + 1; p <= right_end; ++p) test(p);
  } else {
    const int32_t p = HighlightRec.span_pos;
    if (p < left_end || p > right_end) return 0;
    if (matches(p)) {
      h.Highlight_number = 1;
      h.Highlight_span_pos_set.set(static_cast<size_t>(p));
    }
  }
  e.SetHighlightNumAndPos(h);
  return h.Highlight_number;
}

// ---- finding, details, colours, merging ----

int32_t TVedivaranceList::Find_Word(const std::u16string& word) {
  // The lines are in no order of their whole text: every row is looked at.
  for (int32_t row = 0; row < Count(); ++row) {
    if ((row & 1023) == 0) rt::MaybeYield();
    const TVedivaranceEntry* e = VedivaranceEntry(row);
    if (!e) continue;
    const std::u16string line = e->LineAsString();
    const bool equal = Holder() ? Holder()->CompareStrings(line, word, true) == 0 : line == word;
    if (equal) return row;
  }
  return -1;
}

std::vector<std::u16string> TVedivaranceList::DetailsOfCurrentSettings() {
  std::vector<std::u16string> lines = TQSBaseLemmaMatchCapableList::DetailsOfCurrentSettings();
  std::u16string words = search_items ? search_items->AllTypedSearchWordsAsOne(true) : std::u16string();
  lines.push_back(std::u16string(kSearchWordDetail) + u": " + words);
  return lines;
}

std::vector<std::u16string> TVedivaranceList::SearchWordsAsStringlist() const {
  return search_items ? search_items->TypedInWordsAsStringlist() : std::vector<std::u16string>{};
}

bool TVedivaranceList::AnyUnknownAverageWordFrequency() const {
  for (int32_t row = 0; row < Count(); ++row)
    if (const TVedivaranceEntry* e = VedivaranceEntry(row); e && e->data().other_context_words.Count() == 0)
      return true;
  return false;
}

bool TVedivaranceList::SentenceOnlyExport() const {
  return conc_settings && (conc_settings->DisplayOptions & 0x08) != 0;  // "Sentence only"
}

void TVedivaranceList::ChangeTagColours(const std::vector<TStoredTagRec>& tags) {
  MarkModified(1);
  for (int32_t row = 0; row < Count(); ++row)
    if (TVedivaranceEntry* e = VedivaranceEntry(row)) e->MutableData().tag_positions_in_line.ChangeColoursTo(tags);
}

bool TVedivaranceList::MergeWith(TQSBaseLemmaMatchCapableList& Another) {
  MarkModified(0x10);
  if (auto* other = dynamic_cast<TVedivaranceList*>(&Another); other && other != this) {
    for (int32_t row = 0; row < other->Count(); ++row) {
      TVedivaranceEntry* e = other->VedivaranceEntry(row);
      if (!e) continue;
      THitlinerEntryRecBase& b = e->MutableData().base;
      // Wrapping arithmetic: a damaged number must not overflow.
      b.filename_num_original = static_cast<int32_t>(static_cast<uint32_t>(b.filename_num_original) +
                                                     static_cast<uint32_t>(kMergeNumberOffset));
      b.sw_number = static_cast<int32_t>(static_cast<uint32_t>(b.sw_number) + static_cast<uint32_t>(kMergeNumberOffset));
    }
  }
  return TQSBaseLemmaMatchCapableList::MergeWith(Another);
}

int32_t TVedivaranceList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  if (level >= 0 && level <= 2 && IsASetColumnColumn(column)) return 12;
  static constexpr int32_t kLevel0[16] = {-1, 0, 12, 15, 18, 19, 20, 21, 22, 23, 24, 25, 26, 13, 0, 17};
  static constexpr int32_t kLevel12[16] = {-1, 0, 12, 17, 18, 20, 19, 22, 21, 24, 23, 26, 25, 18, 0, 17};
  const int32_t c = column & 0x7F;
  if (level < 0 || level > 2 || c < 1 || c > 15)
    return TQSBaseLemmaMatchCapableList::HeaderColumnToSortNeeded(level, column);
  return level == 0 ? kLevel0[c] : kLevel12[c];
}

void TVedivaranceList::RebuildFilenameFilenumbersFromConcLines(THitlinerFilenamelist& files) {
  if (files.OriginalFilenumbersKnown) return;
  for (int32_t row = 0; row < Count(); ++row) {
    const TVedivaranceEntry* e = VedivaranceEntry(row);
    if (!e) continue;
    const int32_t n = FileIndexOfNumber(e->data().base.filename_num_original);
    if (n >= 0 && n < files.Count()) files.SetOriginalFilenumber(n);
  }
}


// ---- re-reading a line from its source ----

const THitlinerEntryRec* TVedivaranceList::HitlinerData(int32_t row, bool rereading) {
  TVedivaranceEntry* e = VedivaranceEntry(row);
  if (!e) return nullptr;
  if (rereading && e->data().base.conc_line_chars < kReReadBelowCharacters) ReReadLineFromSource(*e);
  // The rebuilt record: a copy taken before the re-read would name the text it freed.
  return &e->data();
}

void TVedivaranceList::ReReadLineFromSource(TVedivaranceEntry& e) {
  auto* holder = dynamic_cast<T_WholeHitlinerHolder*>(Holder());
  if (!holder || !file_list) return;
  THitlinerEntryRec& rec = e.MutableData();
  const int32_t n = FileIndexOfNumber(rec.base.filename_num_original);
  const THitlinerFilenameEntryRecPlus file = file_list->GetAnEntryRec(n, true);
  rt::FoundFile found;
  const bool present = file_list->RowOf(n, true) >= 0 && file.base.filestatus < fs_missing &&
                       !file.base.full_filename.empty() && rt::FileDetails(file.base.full_filename, &found);
  if (!present) {
    file_list->SetAFileStatus(n, true, fs_missing);
    return;
  }
  const int32_t busy = ListBusy();
  SetListBusy(5);
  file_list->SetAFileStatus(n, true, fs_present);
  const int32_t wanted = std::min(rec.base.conc_line_chars + kReReadMoreCharacters, kMaxCharactersToSave);
  TChosenFileDetailsFullRec d{};
  const std::u16string& full = file.base.full_filename;
  const size_t slash = full.find_last_of(u"/\\");
  d.folder = slash == std::u16string::npos ? std::u16string() : full.substr(0, slash + 1);
  d.short_name = slash == std::u16string::npos ? full : full.substr(slash + 1);
  if (holder->TextTagHandler) holder->TextTagHandler->RefreshFromSettings(holder->TextTranslateTagHandler);
  {
    THitlinerBufferProcessor reader(holder, false, nullptr, &holder->SearchWords(), nullptr, nullptr, nullptr, nullptr,
                                    lt_vedivarance, holder->RequiringPrecomposedCharacters(), false, d,
                                    holder->TextTagHandler);
    reader.SetCharactersToSaveOnDisk(wanted);
    reader.SpareBufferSize = static_cast<uint32_t>(2 * wanted) * (holder->Unicode() ? 2u : 1u);
    const uint32_t half = static_cast<uint32_t>(wanted / 2);
    reader.StartReadingFrom = rec.base.byte_position > half ? rec.base.byte_position - half : 0;
    reader.KnownBytePosition = static_cast<int32_t>(rec.base.byte_position);
    reader.fKnownHitlinerEntryPtr = &rec;
    reader.SetReadTheWholeFile(false);
    fAtFileEdge[0] = reader.StartReadingFrom == 0;
    if (reader.SetupTheBuffer() && reader.ReadAndProcess(-1))
      fAtFileEdge[1] = int64_t{reader.LastChunkEndedAt()} >= found.size;
  }
  // A line whose text holds fewer characters keeps the larger figure, so that
  // it is read again only until the figure passes the limit.
  rec.base.conc_line_chars = std::max(rec.base.conc_line_chars, wanted);
  SetListBusy(busy);
}

// ---- the grid cell ----

TGrid_data_rec TVedivaranceList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!c.cell_in_data || c.cell_filled) return c;
  const int32_t r = c.data_row;
  const THitlinerEntryRec* rec = HitlinerData(r, releia_arquivo);
  const TVedivaranceEntry* e = VedivaranceEntry(r);
  if (!rec || !e) return c;
  const int32_t col = c.true_col & 0xFF;
  const bool text_column = col == 1 || col == 2 || col == 3 || col == 13 || col == 14 || IsASetColumnColumn(c.true_col);
  if (!text_column) {
    c.is_numeric = true;
    c.cell_kind = gdk_number;
    c.numbers = NumericalData(c.true_col, r);
    CheckForDontShowConstAndDecimals(c);
    const bool percent = c.numbers.number_type == nd_percent;
    if (percent && c.colour_percentages && c.numbers.value != kNoNumber)
      c.cell_colour = static_cast<uint32_t>(
          GetAPercentageColour(static_cast<uint32_t>(std::max(0.0, std::nearbyint(double{c.numbers.value})))));
    if (percent && c.numbers.value != kNoNumber) c.text = FormattedWithDecimals(c.numbers.value, c.decimals);
    c.cell_filled = true;
    return c;
  }
  c.cell_kind = gdk_text;
  c.is_numeric = false;
  switch (col) {
    case 1: {
      c.kind = 6;
      const std::u16string line = BuildDisplayedLine(r);
      c.hit_length = rec->base.hit_characters;
      c.second_text = line;
      // The hit as shown: its span once tags were applied, else its place in the record.
      const TSortInfoRec sw = SortInfoAtPosition(*rec, kSpanCentre);
      int32_t sw_start = rec->base.midpoint + sw.start_position;
      int32_t sw_length = sw.coll_length;
      for (const TSortAndTagMergedRec& span : SortAndTagPosList.Items())
        if (span.kind == kSpanSearchWord && span.length > 0) {
          sw_start = span.start - 1 + span.tag_length;
          sw_length = span.length;
          break;
        }
      const int32_t width = (text_export || status_bar_display)
                                ? ConcCharactersToExport(status_bar_display, static_cast<int32_t>(line.size()))
                                : (conc_settings ? conc_settings->CharactersToSaveOnDisk : static_cast<int32_t>(line.size()));
      const int32_t centre = sw_start + sw_length / 2;
      last_centre_offset_ = width > 0 ? centre - width / 2 : 0;
      c.text = width > 0 ? CentreOnSearchWord(line, width, sw_start, sw_length) : line;
      c.hit_position = sw_start - last_centre_offset_;  // 0-based in the cell text
      if (marker_shown) InsertMarkers(*rec, c);
      break;
    }
    case 2: c.text = e->GetCategory(); break;
    case 3:
      if (rec->tag_context) c.text = GetSomeWordAsString(r, 3);
      break;
    case 13:
      c.text = (conc_settings && conc_settings->Blanking) ? std::u16string() : e->GetAWordAsString(r, 13);
      break;
    case 14:
      c.cell_kind = gdk_date;
      c.date = rec->base.textfile_date;
      break;
    default:
      if (IsASetColumnColumn(c.true_col)) c.text = e->GetCategory();
      break;
  }
  c.cell_filled = true;
  return c;
}

void TVedivaranceList::InsertMarkers(const THitlinerEntryRec& rec, TGrid_data_rec& c) {
  char16_t buffer[32] = {};
  GetConc_Context_W_TXT_Marker(buffer, 32);
  const std::u16string context_marker(buffer);
  GetConc_SW_TXT_Marker(buffer, 32);
  const std::u16string sw_marker(buffer);
  const int64_t cell_midpoint = c.hit_position;
  const int64_t sw_start = int64_t{rec.base.midpoint} + SortInfoAtPosition(rec, kSpanCentre).start_position;
  int64_t sw_at = cell_midpoint;
  for (const TSortInfoRec& w : rec.other_context_words.Items()) {
    if (int64_t{rec.base.midpoint} + w.start_position == sw_start) continue;
    const int64_t at = cell_midpoint + w.start_position;
    if (!context_marker.empty() && at >= 0 && at <= static_cast<int64_t>(c.text.size())) {
      c.text.insert(static_cast<size_t>(at), context_marker);
      if (w.start_position < 0) sw_at += static_cast<int64_t>(context_marker.size());
    }
    break;
  }
  if (!sw_marker.empty() && sw_at >= 0 && sw_at <= static_cast<int64_t>(c.text.size()))
    c.text.insert(static_cast<size_t>(sw_at), sw_marker);
}

bool TVedivaranceList::ConcHitStartFromSpans(const TGrid_data_rec& cell, int64_t& start) {
  for (const TSortAndTagMergedRec& r : SortAndTagPosList.Items()) {
    if (r.kind != kSpanSearchWord || (r.is_tag && r.length == 0)) continue;
    // Spans count from 1 in the shown line; the cell's text may start further in.
    start = int64_t{r.start} - 1 + r.tag_length - last_centre_offset_;
    return true;
  }
  return false;
}

void TVedivaranceList::CopySearchWordHitsToSetColumn() {
  // Without headings a grid column is its true column.
  int32_t grid_col = GridHeadings().GridColumnOf(1);
  if (grid_col < 0) grid_col = 1;
  const int32_t set_column = PredefinedSetColumnNumber();
  for (int32_t row = 0; row < Count(); ++row) {
    if ((row & 0xFF) == 0) rt::MaybeYield();
    int32_t r = row;
    const TGrid_data_rec cell = DrawgridDataRec(grid_col, r, BaseGridKind());
    if (cell.kind != 6) continue;
    SetACategoryString(cell.data_row, set_column, ConcLinein3Sections(cell).centre);
  }
}

// ---- contextual frequency ----

int32_t TVedivaranceList::ContextualFrequency(const TVedivaranceEntry& e) {
  if (!reference_wordlist) return 1;
  TQSWordList& words = reference_wordlist->WordList();
  const std::vector<int32_t>& ranks = reference_wordlist->RankOrders;
  const uint32_t lcid = reference_wordlist->LCID();
  const uint16_t* kinds = rt::CharKindTableW();
  const std::u16string line = e.LineAsString();
  auto is_break = [](char16_t c) { return c == u' ' || c == u'\r' || c == u'\n'; };
  auto is_white = [kinds](char16_t c) { return c <= u' ' || (kinds[c] & rt::C1_SPACE) != 0; };
  auto is_letter = [kinds](char16_t c) { return (kinds[c] & rt::C1_ALPHA) != 0; };
  float sum = 0;
  int32_t counted = 0;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_break(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !is_break(line[j])) ++j;
    size_t a = i, b = j;
    i = j;
    while (a < b && is_white(line[a])) ++a;
    while (b > a && is_white(line[b - 1])) --b;
    while (a < b && !is_letter(line[a])) ++a;
    while (b > a && !is_letter(line[b - 1])) --b;
    if (a == b || (kinds[line[a]] & rt::C1_UPPER) != 0) continue;
    ++counted;
    const int32_t row = words.Find_Word(rt::UpperCased(lcid, std::u16string_view(line).substr(a, b - a)));
    if (row >= 0 && static_cast<size_t>(row) < ranks.size())
      sum += static_cast<float>(ranks[static_cast<size_t>(row)]);
    else
      sum += static_cast<float>(words.Count() + 1000);
  }
  return static_cast<int32_t>(std::nearbyint(sum / static_cast<float>(std::max(counted, 1))));
}

int32_t TVedivaranceList::CachedContextualFrequency(const TVedivaranceEntry& e) {
  const auto found = contextual_frequencies_.find(&e);
  if (found != contextual_frequencies_.end()) return found->second;
  const int32_t v = ContextualFrequency(e);
  contextual_frequencies_.emplace(&e, v);
  return v;
}

TGridHeaderList TVedivaranceList::CopyOfBaseHeadings() const { return StandardGridHeadings(lt_vedivarance); }

}  // namespace qs
