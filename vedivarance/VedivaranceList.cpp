#include "vedivarance/VedivaranceList.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/MathsRoutines.h"
#include "platform/locale.h"
#include "vedivarance/LineShownText.h"
#include "reader/TagSwapLists.h"
#include "results/StandardHeadings.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "search/SearchItems.h"
#include "platform/process_state.h"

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
constexpr char16_t kSearchWordDetail[] = u"Search word";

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
  if (const auto* e = dynamic_cast<const TVedivaranceEntry*>(entry.get())) hit = e->data().base.hit_characters;
  const int32_t row = TQSBaseLemmaMatchCapableList::Add(std::move(entry));
  if (hit > fFattest_hit) fFattest_hit = hit;
  return row;
}

int32_t TVedivaranceList::AddLine(THitlinerEntryRec&& rec) {
  return Add(std::make_unique<TVedivaranceEntry>(this, std::move(rec)));
}

void TVedivaranceList::Remove(int32_t row) {
  TQSBaseLemmaMatchCapableList::Remove(row);
}

TVedivaranceEntry* TVedivaranceList::VedivaranceEntry(int32_t row) const {
  return dynamic_cast<TVedivaranceEntry*>(Get(row));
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
  return static_cast<double>(Count()) >= limit;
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
    const size_t length = WordChars(line, unicode);
    if (static_cast<size_t>(start) + static_cast<size_t>(w.coll_length) > length) continue;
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
  const size_t length = WordChars(line, unicode);
  if (w.coll_length <= 0 || start < 0 || static_cast<size_t>(start) >= length) return {};
  const size_t n = std::min(static_cast<size_t>(w.coll_length), length - static_cast<size_t>(start));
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
  return file_list->GetAFullFilename(FileIndexOfNumber(e.data().base.filename_num_original), false);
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
  MakeWordSortKeys(first, last);
  if (!SortedByNumberKeysAlone(first, last)) TQSBaseLemmaMatchCapableList::DoASort(column, first, last);
  pivot_.fill(nullptr);
  base_key_.fill(nullptr);
  for (auto& keys : word_keys_) keys = {};
}

void TVedivaranceList::MakeWordSortKeys(int32_t first, int32_t last) {
  for (auto& keys : word_keys_) keys.clear();
  base_key_.fill(nullptr);
  if (!Holder()) return;
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  if (last - first < 1) return;
  const uint32_t lcid = Holder()->LCID();
  const size_t rows = static_cast<size_t>(last - first + 1);
  std::u16string buffer, upper;
  bool slots_set = false;
  for (int32_t level = 0; level < SortLevelsInUse() && level < kSortLevels; ++level) {
    const int32_t k = SortKey(level);
    if (k < 0 || k > 10) continue;
    const uint8_t span = SortSpanFromSort(k);
    const bool case_sensitive = LevelCaseSensitive(level);
    // Words repeat a great deal in a vedivarance: each distinct spelling is
    // looked up without a copy, and gets one collation key (of its upper-cased
    // form when the level ignores case); lines compare the keys' ranks.
    std::unordered_map<std::u16string, uint32_t, TViewHash, std::equal_to<>> ids;
    std::vector<std::u16string_view> words;
    auto& keys = word_keys_[static_cast<size_t>(level)];
    keys.assign(rows, 0);
    for (int32_t row = first; row <= last; ++row) {
      TVedivaranceEntry* e = VedivaranceEntry(row);
      if (!e) continue;
      const size_t slot = static_cast<size_t>(row - first);
      if (!slots_set) e->sort_slot = static_cast<int32_t>(slot);
      const std::u16string_view word = WordViewAtSpan(*e, span, buffer);
      auto it = ids.find(word);
      if (it == ids.end()) {
        it = ids.emplace(std::u16string(word), static_cast<uint32_t>(ids.size())).first;
        words.push_back(it->first);
      }
      keys[slot] = it->second;
    }
    std::vector<std::string> collation(words.size());
    for (size_t w = 0; w < words.size(); ++w) {
      if (case_sensitive) {
        rt::AppendCollationKey(lcid, words[w], collation[w]);
      } else {
        upper = rt::UpperCased(lcid, words[w]);
        rt::AppendCollationKey(lcid, upper, collation[w]);
      }
    }
    std::vector<uint32_t> order(words.size());
    for (size_t w = 0; w < order.size(); ++w) order[w] = static_cast<uint32_t>(w);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return collation[a] < collation[b]; });
    // Equal keys (the same text once upper-cased) share a rank.
    std::vector<uint32_t> rank(words.size());
    uint32_t r = 0;
    for (size_t w = 0; w < order.size(); ++w) {
      if (w > 0 && collation[order[w]] != collation[order[w - 1]]) ++r;
      rank[order[w]] = r;
    }
    for (uint32_t& key : keys) key = rank.empty() ? 0 : rank[key];
    slots_set = true;
  }
}

bool TVedivaranceList::SortedByNumberKeysAlone(int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  if (last - first < 1) return true;
  const int32_t levels = std::min(SortLevelsInUse(), kSortLevels);
  for (int32_t level = 0; level < levels; ++level) {
    const int32_t k = SortKey(level);
    const bool by_word = k >= 0 && k <= 10 && !word_keys_[static_cast<size_t>(level)].empty();
    if (!by_word && !IsPlainIntegerKey(k)) return false;
  }
  // Each row with its keys side by side, so that a comparison reads numbers
  // and never the rows, which lie anywhere in memory.
  struct Item {
    std::array<int64_t, kSortLevels> key;
    int32_t row;
  };
  std::vector<Item> items;
  items.reserve(static_cast<size_t>(last - first + 1));
  for (int32_t row = first; row <= last; ++row) {
    const TVedivaranceEntry* e = VedivaranceEntry(row);
    if (!e) return false;  // holes: the engine's sort puts them last
    Item item{{}, row};
    for (int32_t level = 0; level < levels; ++level) {
      const int32_t k = SortKey(level);
      const THitlinerEntryRecBase& b = e->data().base;
      if (IsPlainIntegerKey(k)) {
        item.key[static_cast<size_t>(level)] = PlainIntegerKeyValue(b, k);
      } else {
        const uint32_t* rank = WordSortKeyOf(*e, level);
        if (!rank) return false;
        item.key[static_cast<size_t>(level)] = *rank;
      }
    }
    items.push_back(item);
  }
  std::array<bool, kSortLevels> ascending{};
  for (int32_t level = 0; level < levels; ++level) ascending[static_cast<size_t>(level)] = SortAscending(level);
  uint32_t steps = 0;
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if ((++steps & 1023) == 0) rt::MaybeYield();
    for (int32_t level = 0; level < levels; ++level) {
      const size_t l = static_cast<size_t>(level);
      if (a.key[l] == b.key[l]) continue;
      return (a.key[l] < b.key[l]) == ascending[l];
    }
    return false;
  });
  std::vector<int32_t> order(static_cast<size_t>(Count()));
  for (size_t r = 0; r < order.size(); ++r) order[r] = static_cast<int32_t>(r);
  for (size_t k = 0; k < items.size(); ++k) order[static_cast<size_t>(first) + k] = items[k].row;
  ApplyOrder(order);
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
    if (unicode) to_end /= 2;
    CutAtFileEnd(s, rec.base.midpoint, to_end);
  }
  int32_t shift = 0;
  if (conc_settings && conc_settings->Blanking) {
    const TSortInfoRec hit = SortInfoAtPosition(rec, kSpanCentre);
    const int32_t start =
        static_cast<int32_t>(std::min<int64_t>(int64_t{rec.base.midpoint} + hit.start_position, s.size()));
    shift = BlankHitToFattest(s, start, hit.coll_length, FattestHit());
  }
  BuildColourSpans(*e, shift);
  const uint8_t options = conc_settings ? conc_settings->DisplayOptions : 0;
  if (options & 0x08) {
    const bool both = CutToWholeSentences(s, rec.base.midpoint, u"", true);
    const_cast<TVedivaranceEntry*>(e)->found_both_ends_of_sentence = both;
  }
  if (options & 0x10) EllipsisOutsideTagPair(s, rec.base.midpoint, tag_string_only_on, tag_string_only_off);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n')) s.pop_back();
  s.push_back(u' ');
  return s;
}

void TVedivaranceList::BuildColourSpans(const TVedivaranceEntry& e, int32_t shift) {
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

}  // namespace qs
