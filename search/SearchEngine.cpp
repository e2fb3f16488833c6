// The search engines; see SearchEngine.h.
#include "search/SearchEngine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/char_kinds.h"
#include "platform/cpu_features.h"
#include "platform/locale.h"
#include "platform/process_state.h"

namespace qs {
namespace {

// Finds the hits of search items in a text and reports them to a callback with word and unit
// statistics. A text comes either in chunks, through PrepareForVedivarancing, or as a single
// window, through PrepareFirst; one of them must run before SearchAndDo. Preparing counts words in
// blocks of 64 characters, and the first request for a list's hits scans for all its items at
// once, so later items read the kept result. Chunks must come in text order, because unit numbers
// and hit counts carry over from one to the next. A chunk serial and the list's generation tell
// when kept hits are out of date.
std::mutex g_hooks_mu;
// Indexed by unit number 1 to 4, so slot 0 stays unused. Reads and writes go through g_hooks_mu,
// and readers get a copy.
TUnitEndHook g_hooks[5];
// A 1-based byte position in the file. At 0 or below, SearchAndDo skips no hits for it.
std::atomic<int64_t> g_lowest_jump{0};
std::atomic<bool> g_wide_allowed{true};

bool Wide() { return g_wide_allowed.load(std::memory_order_relaxed) && rt::HasWideVectors(); }

// Longest tag in a window, counting both its brackets.
constexpr int32_t kWindowTagLimit = 250;
// One block fills one 64-bit mask, so the block size and the mask width must change together.
constexpr int kBlock = 64;

// Gives 1 for a word character: no bit of 0x8800 set, and the kind either exactly 0x200 or with a
// bit of 0x104. So 0x300 counts and 0x800 does not. It must agree with the vector versions in
// BlockMasks and BlockMasks512.
inline uint32_t WordBit(uint16_t k) {
  return static_cast<uint32_t>((k & 0x8800) == 0) & static_cast<uint32_t>((k == 0x200) | ((k & 0x104) != 0));
}

#if defined(__x86_64__)
// Enables these instructions for single functions only, so the rest still runs on plainer
// processors. Callers must check Wide() before entering such a function.
#define QS_WIDE __attribute__((target("avx512f,avx512bw,popcnt")))

// Word starts and marker characters among kinds[from..from+64) (from > 0), one bit each.
QS_WIDE void BlockMasks512(const uint16_t* k, int64_t from, uint64_t& starts, uint64_t& markers) {
  const __m512i m8800 = _mm512_set1_epi16(static_cast<short>(0x8800)), m104 = _mm512_set1_epi16(0x104),
                m200 = _mm512_set1_epi16(0x200), m8000 = _mm512_set1_epi16(static_cast<short>(0x8000));
  auto word = [&](__m512i v) QS_WIDE {
    return _mm512_testn_epi16_mask(v, m8800) & (_mm512_cmpeq_epi16_mask(v, m200) | _mm512_test_epi16_mask(v, m104));
  };
  starts = markers = 0;
  for (int q = 0; q < 64; q += 32) {
    const __m512i v = _mm512_loadu_si512(k + from + q);
    // The same kinds shifted back by one, so each lane is compared with its left neighbour. This
    // reads k[from - 1], which is why from must be above 0.
    const __m512i p = _mm512_loadu_si512(k + from + q - 1);
    // A word starts where a character is word-like and the one before it is not.
    starts |= uint64_t{static_cast<uint32_t>(word(v) & ~word(p))} << q;
    markers |= uint64_t{static_cast<uint32_t>(_mm512_test_epi16_mask(v, m8000))} << q;
  }
}

template <class F>
QS_WIDE void FindFirstOfFew512(const char16_t* text, int64_t& i, int64_t n, const std::vector<char16_t>& few,
                               const std::vector<char16_t>& second, F& found) {
  __m512i want[4], next[4];
  for (size_t q = 0; q < 4; ++q) {
    // Unused slots repeat the first character, so fewer than four candidates need no separate code
    // and add no false match.
    want[q] = _mm512_set1_epi16(static_cast<short>(few[q < few.size() ? q : 0]));
    next[q] = _mm512_set1_epi16(static_cast<short>(second.empty() ? 0 : second[q < second.size() ? q : 0]));
  }
  auto any_of = [](__m512i v, const __m512i* w) QS_WIDE {
    return _mm512_cmpeq_epi16_mask(v, w[0]) | _mm512_cmpeq_epi16_mask(v, w[1]) |
           _mm512_cmpeq_epi16_mask(v, w[2]) | _mm512_cmpeq_epi16_mask(v, w[3]);
  };
  const bool two = !second.empty();
  // The second load reads text[i + 1] to text[i + 32], so 33 characters must remain. The position
  // is passed by reference, and the caller goes on from where this loop ends.
  for (; i + 33 <= n; i += 32) {
    uint32_t mask = any_of(_mm512_loadu_si512(text + i), want);
    if (two && mask) mask &= any_of(_mm512_loadu_si512(text + i + 1), next);
    while (mask) {
      found(i + __builtin_ctz(mask));
      mask &= mask - 1;
    }
  }
}
#endif

// Word starts and marker characters among kinds[from..from+n), one bit
// each (n <= 64); before `from` there is a non-word when from is 0.
inline void BlockMasks(const uint16_t* k, int64_t from, int64_t n, uint64_t& starts, uint64_t& markers) {
  starts = markers = 0;
#if defined(__SSE2__)
  // Needs a full block and a character before it, since it loads from one position earlier. Other
  // blocks take the plain loop below.
  if (from > 0 && n == 64) {
    const __m128i m8800 = _mm_set1_epi16(static_cast<short>(0x8800)), m104 = _mm_set1_epi16(0x104),
                  m200 = _mm_set1_epi16(0x200), zero = _mm_setzero_si128();
    auto word = [&](__m128i v) {
      const __m128i plain = _mm_cmpeq_epi16(_mm_and_si128(v, m8800), zero);
      const __m128i letter = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(v, m104), zero), _mm_set1_epi16(-1));
      return _mm_and_si128(plain, _mm_or_si128(_mm_cmpeq_epi16(v, m200), letter));
    };
    for (int q = 0; q < 64; q += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + from + q));
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + from + q - 1));
      const __m128i st = _mm_andnot_si128(word(p), word(v));
      // Packing with signed saturation turns each 16-bit lane of ones into a byte of ones, so the
      // byte mask has one bit per character.
      starts |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(st, zero)) & 0xFF)} << q;
      // The arithmetic shift spreads the top bit, 0x8000, over the whole lane.
      const __m128i mk = _mm_srai_epi16(v, 15);
      markers |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(mk, zero)) & 0xFF)} << q;
    }
    return;
  }
#endif
  for (int64_t q = 0; q < n; ++q) {
    const int64_t i = from + q;
    // The first character of the text has nothing before it, so it starts a word whenever it is
    // word-like.
    const uint32_t st = WordBit(k[i]) & (i == 0 ? 1u : WordBit(k[i - 1]) ^ 1u);
    starts |= uint64_t{st} << q;
    markers |= uint64_t{(k[i] & 0x8000) != 0} << q;
  }
}

// Adds bits in pairs, then in fours, then in bytes, and the multiplication sums the bytes into the
// top one. For 0xFF the lowest byte becomes 8, and so does the result.
inline int Popcount64(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// Calls found(i) for each i in [from, n) where text[i] is one of `few` (1 to 4
// characters) and, when `second` is not empty, text[i + 1] one of `second`
// (the candidates are then only a filter: found checks them fully), eight
// characters a step where SSE2 is there.
template <class F>
void FindFirstOfFew(const char16_t* text, int64_t from, int64_t n, const std::vector<char16_t>& few,
                    const std::vector<char16_t>& second, F&& found) {
  // Shared by the wide loop, the SSE2 loop and the tail, each taking over where the one before
  // stopped. Positions are therefore reported once and in ascending order, which the callers'
  // overlap rule relies on.
  int64_t i = from;
#if defined(__x86_64__)
  if (Wide()) FindFirstOfFew512(text, i, n, few, second, found);
#endif
#if defined(__SSE2__)
  __m128i want[4], next[4];
  for (size_t q = 0; q < 4; ++q) {
    want[q] = _mm_set1_epi16(static_cast<short>(few[q < few.size() ? q : 0]));
    next[q] = _mm_set1_epi16(static_cast<short>(second.empty() ? 0 : second[q < second.size() ? q : 0]));
  }
  auto any_of = [](__m128i v, const __m128i* w) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, w[0]), _mm_cmpeq_epi16(v, w[1])),
                        _mm_or_si128(_mm_cmpeq_epi16(v, w[2]), _mm_cmpeq_epi16(v, w[3])));
  };
  const bool two = !second.empty();
  for (; i + 9 <= n; i += 8) {
    __m128i eq = any_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)), want);
    if (two) eq = _mm_and_si128(eq, any_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1)), next));
    // The byte mask has two bits per character and 0x5555 keeps the lower one. A match in lane 3
    // sets bits 6 and 7; bit 6 stays, and 6 >> 1 gives 3 again.
    uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(eq)) & 0x5555u;
    while (mask) {
      found(i + (__builtin_ctz(mask) >> 1));
      mask &= mask - 1;
    }
  }
#endif
  // The tail leaves out the second-character test. That costs only extra candidates, since found
  // checks each of them fully.
  for (; i < n; ++i)
    for (char16_t c : few)
      if (text[i] == c) {
        found(i);
        break;
      }
}

}  // namespace

void SetUnitEndHook(int unit, TUnitEndHook hook) {
  // Unit numbers outside 1 to 4 are ignored, which also keeps the array index in range.
  if (unit < 1 || unit > 4) return;
  std::lock_guard<std::mutex> lock(g_hooks_mu);
  g_hooks[unit] = hook;
}

TUnitEndHook UnitEndHook(int unit) {
  if (unit < 1 || unit > 4) return {};
  std::lock_guard<std::mutex> lock(g_hooks_mu);
  return g_hooks[unit];
}

void AllowWideVectorsInSearch(bool allowed) { g_wide_allowed.store(allowed, std::memory_order_relaxed); }

int64_t LowestJumpPosition() { return g_lowest_jump.load(std::memory_order_relaxed); }
void SetLowestJumpPosition(int64_t position) { g_lowest_jump.store(position, std::memory_order_relaxed); }

// Candidate index of a list: which items may start at a character. Items
// that need a word start (a word-like first element under whole words) are
// kept apart, so that a character inside a word costs one kind test.
struct TSearchAndDoEngine::TIndex {
  // Item numbers in ascending order. Those under at_word_start are tried only where the character
  // before is not word-like.
  struct TGroup {
    std::vector<int32_t> at_word_start, anywhere;
  };
  // The list, its generation, the text width and the whole-words setting together decide whether a
  // kept index still fits.
  const TBaseSearchItems* list = nullptr;
  uint64_t generation = 0;
  bool narrow = false;
  bool whole_words = true;
  std::vector<uint64_t> bitmap;     // raw characters (or bytes) that start some item
  // Holds -1 for characters that start no item, so Has must be asked before the value is used as
  // an index.
  std::vector<int32_t> group_of;    // raw character -> group
  std::vector<TGroup> groups;
  TGroup any;                       // items whose first character is of a class
  std::vector<char16_t> few;        // all raw characters of the bitmap, when at most 4
  std::vector<char16_t> second;     // the raw second characters of every item, when at most 4
  // The upper part of c picks the 64-bit word and the low six bits the bit within it. A narrow
  // index covers only 256 values, so c must then be a byte.
  bool Has(uint32_t c) const { return (bitmap[c >> 6] >> (c & 63)) & 1; }
};

TSearchAndDoEngine::TSearchAndDoEngine(bool unicode, bool whole_words, uint32_t lcid,
                                       std::u16string_view extra_word_characters)
    : Unicode(unicode), whole_words_(whole_words), lcid_(lcid), fold_(FoldTable(lcid)),
      extra_word_chars_(extra_word_characters) {
  // The code page's bytes as UTF-16, made once per code page.
  static std::mutex mu;
  // Shared by all engines and guarded by mu, which is held until the table has been copied into
  // this engine. Scans then read their own byte_map_ without a lock.
  static std::map<uint32_t, std::u16string> maps;
  const uint32_t cp = rt::AnsiCodePageForLCID(lcid);
  std::lock_guard<std::mutex> lock(mu);
  std::u16string& m = maps[cp];
  if (m.empty()) {
    m.resize(256);
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      std::u16string u = rt::CodePageToUtf16(cp, std::string_view(&byte, 1));
      // A byte that does not decode to exactly one UTF-16 unit by itself, such as the lead byte of
      // a double-byte code page, keeps its own value.
      m[static_cast<size_t>(b)] = u.size() == 1 ? u[0] : static_cast<char16_t>(b);
    }
  }
  std::copy(m.begin(), m.end(), byte_map_);
}

TSearchAndDoEngine::~TSearchAndDoEngine() = default;

TMatchText TSearchAndDoEngine::MatchText(bool whole_words) const {
  TMatchText t;
  // A window is matched in the engine's own UTF-16 copy, even when the engine otherwise searches
  // bytes. Only byte text needs the code page table.
  if (window_mode_ || Unicode) {
    t.wide = window_mode_ ? window_.data() : static_cast<const char16_t*>(text_);
  } else {
    t.narrow = static_cast<const uint8_t*>(text_);
    t.byte_map = byte_map_;
  }
  t.kinds = kinds_;
  t.count = count_;
  t.fold = fold_;
  // Whole words apply only when both the caller and the engine ask for them.
  t.whole_words = whole_words && whole_words_;
  t.skip_punctuation = skip_punctuation_;
  return t;
}

// ---- chunk mode ---------------------------------------------------------------------

bool TSearchAndDoEngine::PrepareForVedivarancing(const std::u16string& file_name, const void* text,
                                                 const uint16_t* kinds, const uint16_t* kinds_end,
                                                 int64_t file_size, int64_t valid_characters,
                                                 int64_t chunk_byte_position, bool skip_punctuation,
                                                 TSearchFoundEvent on_found, TWordCountEvent on_word_count) {
  window_mode_ = false;
  // Makes hits kept from the previous text count as outdated, even if the new text lies at the
  // same address.
  ++chunk_serial_;
  file_name_ = file_name;
  text_ = text;
  kinds_ = kinds;
  count_ = 0;
  // The count never goes past the kinds array, and a negative count or a reversed range becomes 0.
  if (text && kinds && kinds_end >= kinds) count_ = std::min<int64_t>(std::max<int64_t>(valid_characters, 0), kinds_end - kinds);
  file_size_ = file_size;
  chunk_byte_position_ = chunk_byte_position;
  skip_punctuation_ = skip_punctuation;
  on_found_ = on_found;
  on_word_count_ = on_word_count;
  found_enough_ = false;
  // Position 0 begins a new text, with unit numbers and hit counts from scratch. A later chunk
  // goes on from the state CountWords left at the end of the one before.
  if (chunk_byte_position == 0 || !have_end_state_) {
    start_state_ = TUnitState{};
    text_hits_.clear();
  } else {
    start_state_ = end_state_;
  }
  CountWords(true);
  return text && kinds;
}

// Clears only the enough-found flag; hit counts and unit numbers stay.
void TSearchAndDoEngine::ClearChunkTextStats() { found_enough_ = false; }

// Words that start before pos: the total up to its block plus the starts below it inside the
// block. For pos 70 that is block_words_[1] plus bits 0 to 5 of block_starts_[1].
int64_t TSearchAndDoEngine::WordsBefore(int64_t pos) const {
  const size_t b = static_cast<size_t>(pos / kBlock);
  const int off = static_cast<int>(pos % kBlock);
  return block_words_[b] + (off ? Popcount64(block_starts_[b] & ((uint64_t{1} << off) - 1)) : 0);
}

void TSearchAndDoEngine::CountWords(bool with_units) {
  const int64_t n = count_;
  const int64_t blocks = (n + kBlock - 1) / kBlock;
  // One entry more than there are blocks, so that WordsBefore also works at the very end of the
  // text.
  block_words_.assign(static_cast<size_t>(blocks + 1), 0);
  block_starts_.assign(static_cast<size_t>(blocks + 1), 0);
  events_.clear();
  TUnitState st = start_state_;
  int64_t words = 0;
  const uint16_t* k = kinds_;
  [[maybe_unused]] const bool wide = Wide();
  for (int64_t b = 0; b < blocks; ++b) {
    const int64_t from = b * kBlock, len = std::min<int64_t>(kBlock, n - from);
    uint64_t starts, markers;
#if defined(__x86_64__)
    if (wide && from > 0 && len == kBlock)
      BlockMasks512(k, from, starts, markers);
    else
#endif
      BlockMasks(k, from, len, starts, markers);
    block_words_[static_cast<size_t>(b)] = words;
    block_starts_[static_cast<size_t>(b)] = starts;
    for (; with_units && markers; markers &= markers - 1) {
      const int off = __builtin_ctzll(markers);
      const int64_t i = from + off;
      if (MarkerLevel(k[i]) < 2) continue;
      // Words begun before the marker, counted from the start of the chunk.
      const int64_t wb = words + (off ? Popcount64(starts & ((uint64_t{1} << off) - 1)) : 0);
      const int slot = k[i] & 0x7FF;
      for (int unit = 1; unit <= 4; ++unit) {
        // One marker can end several units. Slot 17 ends units 1 and 2, slot 19 units 1 and 3,
        // slot 21 units 1, 2 and 4, and other slots unit 1 alone.
        const bool ends = unit == 1 || (unit == 2 && (slot == 17 || slot == 21)) || (unit == 3 && slot == 19) ||
                          (unit == 4 && slot == 21);
        if (!ends) continue;
        const int64_t in_unit = wb - st.start_words[unit];
        // A unit without words is neither numbered nor reported, so two markers in a row end it
        // only once.
        if (in_unit <= 0) continue;
        events_.push_back({i, unit, st.number[unit], static_cast<int32_t>(std::min<int64_t>(in_unit, INT32_MAX)), wb});
        ++st.number[unit];
        st.start_words[unit] = wb;
      }
    }
    words += Popcount64(starts);
  }
  block_words_[static_cast<size_t>(blocks)] = words;
  chunk_words_ = words;
  if (with_units) {
    end_state_ = st;
    // Rebases the open units to the next chunk. A unit begun at word 480 of a chunk of 500 words
    // gets -20, so a marker after 5 words of the next chunk finds 25 words in it.
    for (int unit = 1; unit <= 4; ++unit) end_state_.start_words[unit] -= words;
    have_end_state_ = true;
  }
}

void TSearchAndDoEngine::ScanAllItems(const TBaseSearchItems* list, const TSearch_word_format_rec* single) {
  std::vector<const TSearch_word_format_rec*> items;
  if (list) {
    for (int32_t j = 0; j < list->Count(); ++j) items.push_back(list->GetPtr(j));
  } else {
    items.push_back(single);
  }
  const bool narrow = !window_mode_ && !Unicode;
  // The index is kept between chunks while the list and the settings stay the same. A single
  // record gets a new one each time.
  if (!index_ || !list || index_->list != list || index_->generation != list->Generation() ||
      index_->narrow != narrow || index_->whole_words != whole_words_) {
    auto ix = std::make_unique<TIndex>();
    ix->list = list;
    ix->generation = list ? list->Generation() : 0;
    ix->narrow = narrow;
    ix->whole_words = whole_words_;
    const uint32_t range = narrow ? 256 : 65536;
    ix->bitmap.assign(range / 64, 0);
    ix->group_of.assign(range, -1);
    // Group by folded first character; a raw character belongs to the group of its fold.
    std::vector<int32_t> group_of_key(65536, -1);
    for (int32_t j = 0; j < static_cast<int32_t>(items.size()); ++j) {
      const TSearch_word_format_rec* r = items[static_cast<size_t>(j)];
      const TCompiledPattern* p = r->pattern.get();
      if (!p) continue;
      // Such an item can only match where a word begins, so positions inside a word are ruled out
      // for the whole group with one test.
      const bool word_start = p->lead_wordlike && r->whole_words && whole_words_;
      if (p->first_any) {
        (word_start ? ix->any.at_word_start : ix->any.anywhere).push_back(j);
        continue;
      }
      for (char16_t ch : p->first_chars) {
        const char16_t key = fold_[ch];
        int32_t& g = group_of_key[key];
        if (g < 0) {
          g = static_cast<int32_t>(ix->groups.size());
          ix->groups.emplace_back();
        }
        auto& grp = word_start ? ix->groups[static_cast<size_t>(g)].at_word_start
                               : ix->groups[static_cast<size_t>(g)].anywhere;
        // Two first characters of an item can fold to the same key. Items are added in ascending
        // order, so comparing with the last entry is enough to keep out the duplicate.
        if (grp.empty() || grp.back() != j) grp.push_back(j);
      }
    }
    std::vector<char16_t> raw;
    for (uint32_t c = 0; c < range; ++c) {
      // Bytes go through the code page table before folding, so the index can be asked with the
      // raw byte during the scan.
      const char16_t u = narrow ? byte_map_[c] : static_cast<char16_t>(c);
      const int32_t g = group_of_key[fold_[u]];
      if (g < 0) continue;
      ix->group_of[c] = g;
      ix->bitmap[c >> 6] |= uint64_t{1} << (c & 63);
      raw.push_back(static_cast<char16_t>(c));
    }
    if (raw.size() <= 4) ix->few = raw;
    // Every item starts with two given characters: the second filters too.
    bool two = ix->any.anywhere.empty() && ix->any.at_word_start.empty();
    std::vector<char16_t> second_keys;
    for (const TSearch_word_format_rec* r : items) {
      if (!r->pattern) continue;
      const TCompiledPattern& p = *r->pattern;
      // One item without two fixed leading characters makes the filter unusable, as it would drop
      // that item's matches.
      if (p.literal_prefix < 2) {
        two = false;
        break;
      }
      second_keys.push_back(fold_[p.states[1].ch]);
    }
    if (two && !narrow && !ix->few.empty()) {
      for (uint32_t c = 0; c < 65536 && ix->second.size() <= 4; ++c)
        if (std::find(second_keys.begin(), second_keys.end(), fold_[c]) != second_keys.end())
          ix->second.push_back(static_cast<char16_t>(c));
      // The loop stops at the fifth character, leaving the set incomplete. Filtering by it would
      // lose matches, so the filter is dropped altogether.
      if (ix->second.size() > 4) ix->second.clear();
    }
    index_ = std::move(ix);
  }
  const TIndex& ix = *index_;
  const TMatchText text = MatchText(true);
  const uint16_t* k = kinds_;
  const size_t n_items = items.size();
  // One item's match at i as the pass tries it: the end of the longest
  // match (-1: none).
  auto match_at = [&](int32_t j, int64_t i, TMatchText& t, TMatchScratch& scratch, TDeadPairs* d) -> int64_t {
    const TSearch_word_format_rec* r = items[static_cast<size_t>(j)];
    t.whole_words = r->whole_words && whole_words_;
    // Cheap tests first, so that the matcher runs only where a match can begin. Items without a
    // pattern never get here, because the index leaves them out.
    if (!MayStartAt(*r->pattern, t, i) || (r->pattern->first_any && !PassesWordFilter(*r->pattern, t, i))) return -1;
    // Pairs remembered up to d->last are of no use beyond it, so they are dropped there.
    if (d && d->last >= 0 && i > d->last) d->Forget();
    const int64_t e = LongestMatchAt(*r->pattern, t, i, scratch, d);
    // An empty match counts as none; otherwise next_allowed would not move forward.
    return e > i ? e : -1;
  };
  // The pass over [a, b): each item's hits from a on, as if none began
  // before a (an item's next hit begins at or after the end of its last).
  struct TPass {
    std::vector<std::vector<THit>> hits;
    std::vector<int64_t> next_allowed;
    std::vector<TDeadPairs> dead;
    TMatchScratch* scratch = nullptr;
  };
  // The items' kept pairs share one bound for the whole search (a search in
  // parts has only items of plain letters, which keep none).
  TDeadPairsBudget dead_budget;
  auto pass = [&](TPass& ps, int64_t a, int64_t b) {
    ps.hits.resize(n_items);
    // Kept per item: hits of one item do not overlap each other, while those of different items
    // may.
    ps.next_allowed.assign(n_items, a);
    ps.dead.resize(n_items);
    for (TDeadPairs& d : ps.dead) d.SetBudget(&dead_budget);
    // Own copy, because match_at sets whole_words in it for each item and several parts may run at
    // the same time.
    TMatchText t = text;
    auto attempt = [&](int32_t j, int64_t i) {
      if (i < ps.next_allowed[static_cast<size_t>(j)]) return;
      const int64_t e = match_at(j, i, t, *ps.scratch, &ps.dead[static_cast<size_t>(j)]);
      if (e < 0) return;
      ps.hits[static_cast<size_t>(j)].push_back({static_cast<int32_t>(i), static_cast<int32_t>(e - i)});
      ps.next_allowed[static_cast<size_t>(j)] = e;
    };
    auto at_position = [&](int64_t i, const TIndex::TGroup& g) {
      for (int32_t j : g.anywhere) attempt(j, i);
      if (!g.at_word_start.empty() && (i == 0 || !IsWordKind(k[i - 1])))
        for (int32_t j : g.at_word_start) attempt(j, i);
    };
    const bool any = !ix.any.anywhere.empty() || !ix.any.at_word_start.empty();
    if (any) {
      // The bound b limits where a match may begin, not where it ends, so a hit can reach into the
      // next part.
      for (int64_t i = a; i < b; ++i) {
        at_position(i, ix.any);
        const uint32_t c = t.wide ? t.wide[i] : t.narrow[i];
        if (ix.Has(c)) at_position(i, ix.groups[static_cast<size_t>(ix.group_of[c])]);
      }
    } else if (t.wide && !ix.few.empty()) {
      FindFirstOfFew(t.wide, a, b, ix.few, ix.second, [&](int64_t i) {
        at_position(i, ix.groups[static_cast<size_t>(ix.group_of[t.wide[i]])]);
      });
    } else if (t.wide) {
      const char16_t* s = t.wide;
      for (int64_t i = a; i < b; ++i)
        if (ix.Has(s[i])) at_position(i, ix.groups[static_cast<size_t>(ix.group_of[s[i]])]);
    } else {
      const uint8_t* s = t.narrow;
      for (int64_t i = a; i < b; ++i)
        if (ix.Has(s[i])) at_position(i, ix.groups[static_cast<size_t>(ix.group_of[s[i]])]);
    }
  };
  const int64_t from = window_mode_ ? window_start_ : 0, n = count_;
  // Parts only for items that are plain words (a match is its letters,
  // found without the automaton) and no item that starts with a class.
  constexpr int64_t kLeastScanPart = int64_t{1} << 18;
  // Each part gets at least 262,144 characters, up to scan_parts_ parts. A text of 1,000,000
  // characters is cut into at most 3.
  size_t parts = window_mode_ || !part_runner_ ? 1
                                               : static_cast<size_t>(std::clamp<int64_t>(
                                                     (n - from) / kLeastScanPart, 1, static_cast<int64_t>(scan_parts_)));
  if (!ix.any.anywhere.empty() || !ix.any.at_word_start.empty()) parts = 1;
  // A pattern is plain letters when its literal prefix covers all its states.
  for (const TSearch_word_format_rec* r : items)
    if (r->pattern && r->pattern->literal_prefix != static_cast<int32_t>(r->pattern->states.size())) parts = 1;
  if (parts < 2) {
    TPass ps;
    // Lends the kept vector to the pass, so its storage is used again from chunk to chunk.
    ps.hits = std::move(hits_);
    ps.hits.assign(n_items, {});
    ps.scratch = &scratch_;
    pass(ps, from, n);
    hits_ = std::move(ps.hits);
  } else {
    std::vector<TPass> passes(parts);
    std::vector<TMatchScratch> scratches(parts);
    std::vector<int64_t> cuts(parts + 1);
    for (size_t p = 0; p <= parts; ++p) cuts[p] = from + (n - from) * static_cast<int64_t>(p) / static_cast<int64_t>(parts);
    // The runner must have finished all parts when it returns, as the code below reads their hits.
    // Parts share no hits or scratch memory.
    part_runner_(parts, [&](size_t p) {
      passes[p].scratch = &scratches[p];
      pass(passes[p], cuts[p], cuts[p + 1]);
    });
    // The parts joined as one pass finds them: a part's hit that begins
    // inside the item's last hit goes, and the positions after its start
    // that the part passed over for it are tried again.
    hits_.assign(n_items, {});
    TMatchText t = text;
    for (size_t j = 0; j < n_items; ++j) {
      std::vector<THit>& out = hits_[j];
      int64_t next_allowed = from;
      auto take = [&](int64_t i, int64_t e) {
        out.push_back({static_cast<int32_t>(i), static_cast<int32_t>(e - i)});
        next_allowed = e;
      };
      for (size_t p = 0; p < parts; ++p) {
        for (const THit& h : passes[p].hits[j]) {
          const int64_t h_end = int64_t{h.start} + h.length;
          if (h.start >= next_allowed) {
            take(h.start, h_end);
            continue;
          }
          // Take "aa" in "aaaaaa" with a cut at 3. The first part finds 0 and 2, the second finds
          // 3, which lies inside the hit that ends at 4. Position 4 is then tried and taken,
          // giving 0, 2 and 4 as a single pass would.
          for (int64_t i = std::max<int64_t>(next_allowed, int64_t{h.start} + 1); i < h_end; ++i) {
            if (i < next_allowed) continue;
            const uint32_t c = t.wide ? t.wide[i] : t.narrow[i];
            if (!ix.Has(c)) continue;
            const TIndex::TGroup& g = ix.groups[static_cast<size_t>(ix.group_of[c])];
            const int32_t item = static_cast<int32_t>(j);
            // The same candidate rule as at_position, including the word-start test. A difference
            // here would make the result depend on how the text was cut.
            const bool listed =
                std::find(g.anywhere.begin(), g.anywhere.end(), item) != g.anywhere.end() ||
                ((i == 0 || !IsWordKind(k[i - 1])) &&
                 std::find(g.at_word_start.begin(), g.at_word_start.end(), item) != g.at_word_start.end());
            if (!listed) continue;
            const int64_t e = match_at(item, i, t, scratch_, nullptr);
            if (e >= 0) take(i, e);
          }
        }
      }
    }
  }
  // Records what hits_ now belongs to; HitsFor compares these three values before using it again.
  scanned_list_ = list;
  scanned_generation_ = list ? list->Generation() : 0;
  scanned_chunk_ = chunk_serial_;
}

const std::vector<TSearchAndDoEngine::THit>* TSearchAndDoEngine::HitsFor(const TSearch_word_format_rec* item,
                                                                          int32_t i) {
  const TBaseSearchItems* list = item->owner;
  const bool in_list = list && list->GetPtr(i) == item;
  // The record must be the very one at place i of its list, since hits_ is indexed by that place.
  if (in_list) {
    if (scanned_chunk_ != chunk_serial_ || scanned_list_ != list || scanned_generation_ != list->Generation())
      ScanAllItems(list, nullptr);
    return &hits_[static_cast<size_t>(i)];
  }
  // A record outside its list may change between calls at the same address: scan it afresh.
  ScanAllItems(nullptr, item);
  return &hits_[0];
}

const std::vector<TSearchAndDoEngine::THit>* TSearchAndDoEngine::ChunkHits(const TSearch_word_format_rec* item,
                                                                            int32_t i) {
  // Null means that no hits can be given; an empty vector means that a scan found none. The vector
  // is the engine's own and is overwritten by the next scan.
  if (!item || !item->pattern || window_mode_ || !text_ || !kinds_) return nullptr;
  return HitsFor(item, i);
}

bool TSearchAndDoEngine::SearchAndDo(const TSearch_word_format_rec* item, int32_t i) {
  if (!item || !text_ || !kinds_) return false;
  CurrentSearchWordNumber = i;
  found_enough_ = false;
  static const std::vector<THit> kNone;
  // An item without a pattern has no hits, but its unit ends and word count are still reported
  // below.
  const std::vector<THit>& hits = item->pattern ? *HitsFor(item, i) : kNone;
  if (i >= 0 && static_cast<size_t>(i) >= text_hits_.size()) text_hits_.resize(static_cast<size_t>(i) + 1, 0);
  // A negative number has no slot in text_hits_, so its hits are counted here for this call only.
  int32_t dummy_count = 0;
  int32_t& text_hits = i >= 0 ? text_hits_[static_cast<size_t>(i)] : dummy_count;
  const int64_t char_size = (window_mode_ || Unicode) ? 2 : 1;
  const int64_t jump = window_mode_ ? 0 : LowestJumpPosition();
  // The limit holds for the whole text: an item that reached MaxHits in an earlier chunk reports
  // nothing more.
  bool stopped = item->MaxHits > 0 && !window_mode_ && text_hits >= item->MaxHits;
  bool any = false;
  // A copy, so each item walks through the chunk's units from the same starting point.
  TUnitState st = start_state_;
  if (window_mode_) st = TUnitState{};
  size_t e = 0;
  // Copied once, so the lock is not taken for each hit and a change of hooks during the search
  // takes effect with the next call.
  TUnitEndHook hooks[5];
  if (!window_mode_)
    for (int u = 1; u <= 4; ++u) hooks[u] = UnitEndHook(u);
  auto fire = [&](const TUnitEvent& ev) {
    // The state moves on before the hook runs, so hits after the marker belong to the new unit.
    st.number[ev.unit] = ev.number + 1;
    st.start_words[ev.unit] = ev.chunk_words;
    if (hooks[ev.unit].proc) hooks[ev.unit].proc(hooks[ev.unit].context, ev.number, ev.words);
  };
  const uint8_t* base = static_cast<const uint8_t*>(text_);
  for (const THit& h : hits) {
    if (!window_mode_)
      while (e < events_.size() && events_[e].pos < h.start) fire(events_[e++]);
    // Stops only the hits; the remaining unit ends are still fired after the loop.
    if (stopped) break;
    // The jump position is 1-based, hence the minus one. With 101 and two-byte characters, hits in
    // the first 50 characters of the file are passed over and not counted.
    if (jump > 0 && chunk_byte_position_ + h.start * char_size < jump - 1) continue;
    TSearchFound_Rec r;
    r.text_start = text_;
    r.buffer_start = text_;
    r.hit = base + h.start * char_size;
    r.index = h.start;
    r.length = h.length;
    r.chunk_byte_position = window_mode_ ? 0 : chunk_byte_position_;
    r.sw_number = window_mode_ && window_sw_number_ >= 0 ? window_sw_number_ : i;
    r.window_index = window_mode_ ? h.start : 0;
    if (!window_mode_ && file_size_ > 0)
      r.percent = static_cast<float>(100.0 * static_cast<double>(chunk_byte_position_ + h.start * char_size) /
                                     static_cast<double>(file_size_));
    const int64_t wb = WordsBefore(h.start);
    r.stats.number[0] = static_cast<int32_t>(wb);
    r.stats.position[0] = static_cast<int32_t>(wb + 1);
    for (int u = 1; u <= 4; ++u) {
      r.stats.number[u] = st.number[u];
      // Positions count from 1. With 12 words before the hit and a unit begun at word 10, the hit
      // is at word 3 of it; a start of -20 from an earlier chunk gives 33.
      r.stats.position[u] = static_cast<int32_t>(wb - st.start_words[u] + 1);
    }
    // The handler decides whether a hit counts. Refused hits raise neither the item's count nor
    // the way to MaxHits, and without a handler none count.
    const bool counted = on_found_.proc && on_found_.proc(on_found_.context, this, r);
    if (counted) {
      any = true;
      if (!window_mode_) {
        ++text_hits;
        if (item->owner && item->owner->GetPtr(i) == item) item->owner->AddHit(i);
        if (item->MaxHits > 0 && text_hits >= item->MaxHits) stopped = true;
      }
    }
    // The handler may set the flag through the engine it is given; a stop state of 2 ends the hits
    // as well.
    if (found_enough_ || rt::StopState() == 2) stopped = true;
  }
  if (!window_mode_) {
    while (e < events_.size()) fire(events_[e++]);
    if (on_word_count_.proc) {
      TSearchStatsRec wc;
      const int32_t words = static_cast<int32_t>(std::min<int64_t>(chunk_words_, INT32_MAX));
      // Entry 0 is the chunk's own word count. Entries 1 to 4 describe the units still open at its
      // end, with their words so far.
      wc.number[0] = wc.position[0] = wc.out_of[0] = words;
      for (int u = 1; u <= 4; ++u) {
        wc.number[u] = st.number[u];
        wc.position[u] = wc.out_of[u] = static_cast<int32_t>(chunk_words_ - st.start_words[u]);
      }
      on_word_count_.proc(on_word_count_.context, this, wc);
    }
  }
  return any;
}

// ---- window mode --------------------------------------------------------------------

void TSearchAndDoEngine::PrepareFirst(const char16_t* text, int32_t length, int32_t start, int32_t,
                                      TSearchFoundEvent on_found, int32_t sw_number) {
  window_mode_ = true;
  ++chunk_serial_;
  size_t n = 0;
  if (text) {
    // A negative length means the text ends at its first zero character.
    if (length >= 0) {
      n = static_cast<size_t>(length);
    } else {
      while (text[n]) ++n;
    }
  }
  // Hit pointers are worked out from the caller's text, so it must outlive the search. Matching
  // uses the copy below, which ClassifyWindow alters.
  text_ = text;
  window_.assign(text ? text : u"", n);
  // A start beyond the text is moved to its end, so the scan finds nothing.
  window_start_ = std::clamp<int32_t>(start, 0, static_cast<int32_t>(n));
  window_sw_number_ = sw_number;
  on_found_ = on_found;
  on_word_count_ = {};
  file_size_ = 0;
  chunk_byte_position_ = 0;
  found_enough_ = false;
  ClassifyWindow();
}

void TSearchAndDoEngine::HandleAllowables(std::u16string_view allowed) {
  extra_word_chars_.assign(allowed);
  // Only a window is classified here, so only there does the change act at once. The new serial
  // discards hits found with the old word characters.
  if (window_mode_) {
    ++chunk_serial_;
    ClassifyWindow();
  }
}

void TSearchAndDoEngine::ClassifyWindow() {
  const size_t n = window_.size();
  window_kinds_.assign(n + 1, 0);
  rt::GetCharKindsW(window_.data(), n, window_kinds_.data());
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = window_[i];
    char16_t close = 0;
    if (c == u'<') close = u'>';
    else if (c == kTagOnChar && Unicode) close = kTagOffChar;
    if (!close) continue;
    const size_t limit = std::min(n, i + kWindowTagLimit);
    size_t j = i + 1;
    while (j < limit && window_[j] != close && window_[j] != c) ++j;
    if (j >= limit || window_[j] != close) continue;
    // Brackets and content get a kind that WordBit rejects, so nothing inside a tag counts as a
    // word.
    for (size_t x = i; x <= j; ++x) window_kinds_[x] = 0x800;
    window_[i] = kTagOnChar;
    window_[j] = kTagOffChar;
    // Goes on after the closing bracket, so characters inside the tag cannot open another.
    i = j;
  }
  if (!extra_word_chars_.empty())
    for (size_t i = 0; i < n; ++i)
      if (!IsTagKind(window_kinds_[i]) && extra_word_chars_.find(window_[i]) != std::u16string::npos)
        window_kinds_[i] = 0x300;
  kinds_ = window_kinds_.data();
  count_ = static_cast<int64_t>(n);
  skip_punctuation_ = false;
  // Counts words without unit ends. This leaves end_state_ as it was, so a window search does not
  // disturb the numbering carried between chunks.
  CountWords(false);
}

}  // namespace qs
