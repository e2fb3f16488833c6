// The sorts of the vedivarance list: the comparisons of the 31 sort keys,
// the word keys made ahead of a sort (or numbered while the search added
// the lines), the sort by number keys alone, and the values the keys
// compare (context words, text-unit positions, the highlighted-collocate
// count, the contextual frequency).
#include "vedivarance/VedivaranceList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/MathsRoutines.h"
#include "engine/ParallelLoop.h"
#include "engine/Progress.h"
#include "engine/SortKeyTable.h"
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
#include "vedivarance/LineText.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

#include "vedivarance/LineWordLength.h"

namespace qs {

namespace {

// Characters of a word of either encoding.
size_t WordChars(const void* w, bool unicode) {
  return unicode ? WordLengthW(static_cast<const char16_t*>(w)) : WordLengthA(static_cast<const char*>(w));
}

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
  return bound > 0 ? LineUnitsUpTo(rec, unicode, bound) : 0;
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
  const size_t length = LineUnitsUpTo(rec, unicode, static_cast<size_t>(start) + static_cast<size_t>(w.coll_length));
  return WordOfMeasuredLine(rec, w, length, buffer);
}

std::u16string_view TVedivaranceList::WordOfMeasuredLine(const THitlinerEntryRec& rec, const TSortInfoRec& w,
                                                         size_t length, std::u16string& buffer) const {
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  if (!rec.conc_line) return {};
  const int64_t start = int64_t{rec.base.midpoint} + w.start_position;
  if (w.coll_length <= 0 || start < 0) return {};
  if (static_cast<size_t>(start) >= length) return {};
  const size_t n = std::min(static_cast<size_t>(w.coll_length), length - static_cast<size_t>(start));
  if (unicode && rec.kept_narrow) {
    // The word widened into buffer from a narrow kept part.
    const void* units = LineUnitsAt(rec, static_cast<size_t>(start), n, true, buffer);
    return units ? std::u16string_view(static_cast<const char16_t*>(units), n) : std::u16string_view();
  }
  const void* line = LineOrigin(rec, unicode, buffer);  // not narrow: buffer untouched
  if (unicode) return std::u16string_view(static_cast<const char16_t*>(line) + start, n);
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

namespace {
using TVedivaranceKeys = TSortKeyTable<TVedivaranceList>;
using E = const TQSBaseListObject&;

// compare(entry, pivot) for a line against the level's pivot line; 0
// when either is not a line.
template <class Compare>
int AgainstPivot(E row, const TVedivaranceEntry* pivot, Compare compare) {
  const auto* e = dynamic_cast<const TVedivaranceEntry*>(&row);
  if (!e || !pivot) return 0;
  return compare(*e, *pivot);
}
}  // namespace

const TSortKeyTable<TVedivaranceList>& TVedivaranceList::SortKeys() {
  using Keys = TVedivaranceKeys;
  using L = TVedivaranceList;
  using T = TVedivaranceEntry;
  // A value of a line's record, compared as a number.
  constexpr auto by_int = [](auto value) {
    return [](L& list, E x, size_t l) {
      return AgainstPivot(x, list.pivot_[l], [](const T& e, const T& p) {
        return IntegerComparison(decltype(value){}(e.data()), decltype(value){}(p.data()));
      });
    };
  };
  constexpr auto by_float = [](auto value) {
    return [](L& list, E x, size_t l) {
      return AgainstPivot(x, list.pivot_[l], [](const T& e, const T& p) {
        return FloatComparison(decltype(value){}(e.data()), decltype(value){}(p.data()));
      });
    };
  };
  // The word at the key's span position: the pivot's word is taken once per
  // pivot (SetBase), the entry's in place.
  constexpr auto word = [](L& list, E x, size_t l, int32_t code) {
    const auto* e = dynamic_cast<const T*>(&x);
    if (!e || !list.pivot_[l]) return 0;
    const int32_t level = static_cast<int32_t>(l);
    const uint32_t* base_key = list.base_key_[l];
    if (const uint32_t* key = base_key ? list.WordSortKeyOf(*e, level) : nullptr)
      return IntegerComparison(*key, *base_key);
    const std::u16string& b = list.base_word_[l];
    std::u16string buffer;
    const std::u16string_view a = list.WordViewAtSpan(*e, SortSpanFromSort(code), buffer);
    if (list.Holder()) return list.Holder()->CompareStrings(a, b, list.LevelCaseSensitive(level));
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  };
  constexpr auto word_pivot = [](L& list, E, size_t l, int32_t code) {
    list.fcurrentsort_span = SortSpanFromSort(code);
    const T* p = list.pivot_[l];
    list.base_key_[l] = p ? list.WordSortKeyOf(*p, static_cast<int32_t>(l)) : nullptr;
    if (list.base_key_[l]) return;
    list.base_word_[l] = p ? list.WordAtSpan(*p, list.fcurrentsort_span) : std::u16string();
  };
  // The mean position in text unit `unit` (20, 22, 24, 26: units 1..4).
  constexpr auto unit_position = [](L& list, E x, size_t l, int32_t code) {
    const int32_t unit = (code - 18) / 2;
    return AgainstPivot(x, list.pivot_[l], [&list, unit](const T& e, const T& p) {
      return FloatComparison(TextUnitPositionValue(e.data().base.extras, !list.percentage_display, unit),
                             TextUnitPositionValue(p.data().base.extras, !list.percentage_display, unit));
    });
  };
  static const Keys keys{
      {Keys::Key(0, word, word_pivot), Keys::Key(1, word, word_pivot), Keys::Key(2, word, word_pivot),
       Keys::Key(3, word, word_pivot), Keys::Key(4, word, word_pivot), Keys::Key(5, word, word_pivot),
       Keys::Key(6, word, word_pivot), Keys::Key(7, word, word_pivot), Keys::Key(8, word, word_pivot),
       Keys::Key(9, word, word_pivot), Keys::Key(10, word, word_pivot),
       // Code units, as the context words were always compared.
       Keys::Key(11,
                 [](L& list, E x, size_t l) {
                   return AgainstPivot(x, list.pivot_[l], [&list](const T& e, const T& p) {
                     const int c = list.FirstContextWord(e).compare(list.FirstContextWord(p));
                     return c < 0 ? -1 : c > 0 ? 1 : 0;
                   });
                 }),
       Keys::Key(12,
                 [](L& list, E x, size_t l) {
                   return AgainstPivot(x, list.pivot_[l], [&list](const T& e, const T& p) {
                     return list.CompareCategories(e.GetCategory(), p.GetCategory());
                   });
                 }),
       Keys::Key(13,
                 [](L& list, E x, size_t l) {
                   return AgainstPivot(x, list.pivot_[l], [&list](const T& e, const T& p) {
                     if (!list.file_list)
                       return IntegerComparison(e.data().base.filename_num_original,
                                                p.data().base.filename_num_original);
                     return list.BaseStringComparison(list.FileNameOf(e), list.FileNameOf(p));
                   });
                 }),
       Keys::Key(14, by_float([](const THitlinerEntryRec& r) -> double { return r.base.textfile_date; })),
       Keys::Key(15,
                 [](L& list, E x, size_t l) {
                   return AgainstPivot(x, list.pivot_[l], [&list](const T& e, const T& p) {
                     const bool unicode = list.Holder() ? list.Holder()->Unicode() : true;
                     const std::u16string a = list.TagContextFrom(e.data().tag_context().get(), unicode,
                                                                  e.data().base.tag_context_sort_Ptrpos);
                     const std::u16string b = list.TagContextFrom(p.data().tag_context().get(), unicode,
                                                                  p.data().base.tag_context_sort_Ptrpos);
                     if (list.Holder()) return list.Holder()->CompareStrings(a, b, true);
                     return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
                   });
                 }),
       Keys::Key(16, by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.tag_context_distance_from_SW; })),
       Keys::Key(17, by_float([](const THitlinerEntryRec& r) -> double { return r.base.percent_of_file; })),
       Keys::Key(18, by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.word_num; })),
       Keys::Key(19, by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.extras.number[1]; })),
       Keys::Key(20, unit_position),
       Keys::Key(21, by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.extras.number[2]; })),
       Keys::Key(22, unit_position),
       Keys::Key(23, by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.extras.number[3]; })),
       Keys::Key(24, unit_position),
       Keys::Key(25, by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.extras.number[4]; })),
       Keys::Key(26, unit_position),
       Keys::Key(27,
                 [](L& list, E x, size_t l) {
                   return AgainstPivot(x, list.pivot_[l], [&list](const T& e, const T& p) {
                     return IntegerComparison(list.CachedContextualFrequency(e), list.CachedContextualFrequency(p));
                   });
                 }),
       // The highlighted collocates of the line; a new pivot takes the
       // highlight's span position (the centre when it is out of range).
       Keys::Key(
           28,
           [](L& list, E x, size_t l) {
             return AgainstPivot(x, list.pivot_[l], [&list, l](const T& e, const T& p) {
               return IntegerComparison(list.HighlightedCollocateCount(const_cast<T&>(e), static_cast<int32_t>(l)),
                                        list.HighlightedCollocateCount(const_cast<T&>(p), static_cast<int32_t>(l)));
             });
           },
           [](L& list, E, size_t) {
             const uint8_t span = list.HighlightRec.span_pos;
             list.fcurrentsort_span = (span >= 45 && span <= 55) ? span : kSpanCentre;
           }),
       Keys::Key(29,
                 [](L& list, E x, size_t l) {
                   return AgainstPivot(x, list.pivot_[l], [&list](const T& e, const T& p) {
                     // A line kept short is compared by its whole text, read again.
                     if (list.Holder() && e.data().kept_from < 0 && p.data().kept_from < 0)
                       return list.Holder()->CompareWords(e.data().conc_line.get(), p.data().conc_line.get());
                     if (list.Holder()) {
                       THolderWord keep_e, keep_p;
                       return list.Holder()->CompareWords(e.WholeLine(keep_e), p.WholeLine(keep_p));
                     }
                     return e.LineAsString().compare(p.LineAsString());
                   });
                 }),
       Keys::Key(30, by_int([](const THitlinerEntryRec& r) -> int64_t { return r.base.byte_position; }))},
      // A code the table lacks leaves the level comparing nothing.
      {.unknown = Keys::TUnknownKey::kCleared}};
  return keys;
}

// Taken once for SetBase, which runs for every new pivot of a sort.
const TSortKeyTable<TVedivaranceList>& TVedivaranceList::sort_keys_ = TVedivaranceList::SortKeys();

void TVedivaranceList::Set1Sort(int32_t level, int32_t key) {
  if (level < 0 || level >= kSortLevels) return;
  SortKeys().SetLevel<TQSBaseLemmaMatchCapableList>(*this, level, key);
  const int32_t k = key & 0x7F;
  if (conc_settings) conc_settings->sort_keys[level] = static_cast<uint8_t>(key & 0xFF);
  if (k <= 10 || k == 12 || k == 28) TryToSetCaseSensitivity(level);
  // Any of the word keys makes the main sort alphabetical.
  if (level == 0) alphabetical_main_sort = k <= 10;
}

void TVedivaranceList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level < 0 || level >= kSortLevels) return;
  pivot_[static_cast<size_t>(level)] = dynamic_cast<const TVedivaranceEntry*>(&pivot);
  sort_keys_.NotePivot(*this, pivot, level, SortKey(level));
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
    // A sort by the whole line reads each short line back once, not once a comparison.
    std::optional<TWholeLinesForAPass> whole_lines;
    for (int32_t level = 0; level < std::min(SortLevelsInUse(), kSortLevels); ++level)
      if (SortKey(level) == 29 && !whole_lines) whole_lines.emplace(*this);
    // A stop asked while the lines were read back leaves the order as it is.
    const bool stopped = whole_lines && whole_lines->Stopped();
    if (!made_ahead && !stopped) MakeWordSortKeys(first, last);
    if (!stopped && !SortedByNumberKeysAlone(first, last)) TQSBaseLemmaMatchCapableList::DoASort(column, first, last);
  }
  LibraryProgress().ClearBarsOnly();
  order_made_ahead_ = {};
  pivot_.fill(nullptr);
  base_key_.fill(nullptr);
  for (auto& keys : word_keys_) keys = {};
  keys_whole_ = false;
  contextual_frequencies_.clear();
}

void TVedivaranceList::CompleteResort(uint32_t lcid, int32_t column) {
  // Written only when it changes: the lines' sort keys may be read on a worker meanwhile.
  if (Holder() && Holder()->LCID() != lcid) Holder()->SetLCID(lcid);
  DoASort(column, 0, Count() - 1);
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
  // the distinct spellings of each level in order of first occurrence (in a
  // flat table of its own); the parts' numbers are then made one.
  struct Part {
    size_t from = 0, to = 0;
    std::array<line_counting::TCountingWords, kSortLevels> ids;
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
          word_keys_[static_cast<size_t>(levels[d].level)][slot] = static_cast<uint32_t>(part.ids[d].Intern(word));
        }
      }
      // The spellings as views of the part's table, which no longer grows.
      for (const size_t d : distinct)
        for (int32_t id = 0; id < part.ids[d].Count(); ++id) part.words[d].push_back(part.ids[d].Word(id));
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
    block.rows = n;
    TRowsDigest digest;
    for (size_t r = 0; r < n; ++r) digest.Add(entries[r]);
    block.entries_digest = digest.Value();
    block.ids.assign(distinct_.size(), std::vector<uint32_t>(n, 0));
    // The block's spellings numbered in order of first occurrence, then
    // given the run's numbers.
    std::vector<line_counting::TCountingWords> local(distinct_.size());
    std::vector<TSortInfoRec> info(distinct_.size());
    std::u16string buffer;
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
        // A view of the UTF-16 line itself, or of the word widened from a narrow kept part.
        const std::u16string_view word = list_.WordOfMeasuredLine(rec, info[m], length, buffer);
        block.ids[m][r] = static_cast<uint32_t>(local[m].Intern(word));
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
        run_ids[m].reserve(static_cast<size_t>(local[m].Count()));
        for (int32_t id = 0; id < local[m].Count(); ++id) {
          const std::u16string_view w = local[m].Word(id);
          const int32_t known = sp.words.Count();
          const auto run = static_cast<uint32_t>(sp.words.Intern(w));
          if (run == static_cast<uint32_t>(known)) {
            sp.collation.emplace_back();
            fresh[m].emplace_back(run, w);
          }
          run_ids[m].push_back(run);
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
    if (b.first_row != row || b.rows > static_cast<size_t>(rows - row)) return false;
    TRowsDigest digest;
    for (size_t r = 0; r < b.rows; ++r) digest.Add(Get(row++));
    if (digest.Value() != b.entries_digest) return false;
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

// ---- values the sort keys compare ----

std::u16string TVedivaranceList::FirstContextWord(const TVedivaranceEntry& e) const {
  const THitlinerEntryRec& rec = e.data();
  if (rec.other_context_words().Count() == 0) return {};
  std::u16string buffer;
  return std::u16string(WordOfLine(rec, rec.other_context_words().Items()[0], buffer));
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

int32_t TVedivaranceList::HighlightedCollocateCount(TVedivaranceEntry& e, int32_t level) {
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
  const bool case_sensitive = LevelCaseSensitive(std::clamp(level, 0, kSortLevels - 1));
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
  highlights_held_ = true;
  return h.Highlight_number;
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
