// The counting structure behind the word tree: one Wordlist_tree_rec per
// word type, kept in an arena, found by a hash cache keyed by the exact
// spelling of a token (word, prefix and tag number), so that a word seen
// again costs one hash look-up and no allocation. Each type carries the
// collation sort key of its word and prefix, made once when the type is
// created, so that the ordered tree compares types without calling the
// collator.
//
// Type identity follows the word tree's comparison: before any tag is seen,
// word and prefix (locale collation, which calls only identical spellings
// equal); once a tag is seen (tags mode), the word and the tag number, where
// a tag number of 0 matches any. A token whose exact spelling is new is
// resolved against the types of the same word by that rule; its spelling is
// then cached, so the rule runs once per distinct spelling. Entering tags
// mode clears the cache (the rule changes).
//
// Words are zero-terminated text of the table's encoding: 8-bit (char, in
// the code page of the locale) or UTF-16 (char16_t); ConvertToUnicode turns
// every stored type into UTF-16 once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/large_memory.h"

struct UCollator;

namespace qs {

// One word type of the tree. A type is one block of the table's arena,
// starting on a cache line: first what a word seen again reads and counts
// (with the first 16 bytes of the word, so that most look-ups compare
// within this line), then up to 8 division frequencies, then the rest; the
// word and prefix strings follow the record.
//
// Occurrences in the same division as the one before are counted in
// pending_count beside f and reach division_freqs when the division
// changes or FlushDivisionCount runs (the walk does it for every row).
inline constexpr int kInlineDivisions = 8;
inline constexpr int kWordHeadBytes = 16;

struct alignas(64) Wordlist_tree_rec {
  // ---- counted for every occurrence
  int32_t f = 0;                   // frequency
  int32_t n_files = 0;             // texts the type occurs in
  int32_t file_number = 0;         // 1-based text of the last occurrence
  int32_t run_w = 0;               // running-word count at the last occurrence
  uint16_t tag_number_1Based = 0;  // kept tag beginning the token; 0xFFFF under treatment 0
  bool seed = false;               // one of the tree's 19 seed items
  bool released = false;           // dropped by the walk; never a row
  uint32_t w_units = 0;            // length of w in code units
  uint32_t prefix_units = 0;       // length of the prefix in code units
  int32_t pending_division = -1;   // division of the occurrences not yet in division_freqs
  int32_t pending_count = 0;       // their number
  void* w = nullptr;               // the word, zero-terminated, table encoding
  uint8_t w_head[kWordHeadBytes] = {};  // the word's first bytes, zero-padded

  // ---- what the ordered tree compares (the second line)
  int32_t division_inline[kInlineDivisions] = {};  // division_freqs when there are at most 8
  uint64_t w_key_head = 0;         // the first 8 bytes of w_key as a big-endian number, zero-padded
  const uint8_t* w_key = nullptr;  // collation sort key of w
  uint32_t w_key_len = 0;
  uint32_t prefix_key_len = 0;
  const uint8_t* prefix_key = nullptr;  // of the prefix (none when empty)

  // ---- the rest
  int32_t* division_freqs = nullptr;  // one frequency per byte division
  void* prefixo_or_tag = nullptr;  // the prefix (the tag text under treatments 1 and 3)
  void* suffixo = nullptr;         // the suffix (always empty)
  Wordlist_tree_rec* next_same_word = nullptr;  // types of the same word, in creation order
  uint32_t sequence = 0;           // creation number (last tie-break of the order)
};
static_assert(offsetof(Wordlist_tree_rec, division_inline) == 64, "the counted fields fill one cache line");
static_assert(offsetof(Wordlist_tree_rec, division_freqs) == 128, "the compared fields fill the second line");

// One occurrence in division d (0 <= d < the table's divisions).
inline void CountInDivision(Wordlist_tree_rec& t, int32_t d) {
  if (t.pending_division == d) {
    ++t.pending_count;
    return;
  }
  if (t.pending_division >= 0) t.division_freqs[t.pending_division] += t.pending_count;
  t.pending_division = d;
  t.pending_count = 1;
}
// Moves the pending occurrences into division_freqs.
inline void FlushDivisionCount(Wordlist_tree_rec& t) {
  if (t.pending_division >= 0) t.division_freqs[t.pending_division] += t.pending_count;
  t.pending_division = -1;
  t.pending_count = 0;
}

// The n < 8 bytes at p as a little-endian value, zero-padded, without a
// library call (two overlapping fixed-size loads).
inline uint64_t LoadPartial(const uint8_t* p, size_t n) {
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return a | (static_cast<uint64_t>(b) << ((n - 4) * 8));
  }
  if (n >= 2) {
    uint16_t a, b;
    std::memcpy(&a, p, 2);
    std::memcpy(&b, p + n - 2, 2);
    return a | (static_cast<uint64_t>(b) << ((n - 2) * 8));
  }
  return n == 1 ? p[0] : 0;
}

// Bump allocator: blocks that never move, released all at once. Blocks
// double in size up to 32 MiB, so a small list stays small and a large one
// lies in few regions of large memory.
class TWordArena {
 public:
  void* Allocate(size_t bytes, size_t align = alignof(std::max_align_t));
  template <class C>
  C* CopyString(const C* text, size_t units);  // zero-terminated copy
  void Clear();
  size_t BytesHeld() const { return held_; }

 private:
  std::vector<rt::LargeArray<uint8_t>> blocks_;
  uint8_t* cur_ = nullptr;
  size_t left_ = 0;
  size_t held_ = 0;
};

class TWordTypeTable {
 public:
  TWordTypeTable();
  ~TWordTypeTable();
  TWordTypeTable(const TWordTypeTable&) = delete;
  TWordTypeTable& operator=(const TWordTypeTable&) = delete;

  // Empties the table and sets its encoding, locale, code page (for 8-bit
  // words) and the number of byte divisions every type carries.
  void Reset(bool unicode, uint32_t lcid, uint16_t code_page, int32_t divisions);
  // Empties the table, keeping its settings.
  void Clear();

  bool Unicode() const { return unicode_; }
  uint16_t CodePage() const { return code_page_; }
  int32_t Divisions() const { return divisions_; }
  bool TagsMode() const { return tags_mode_; }
  // Enters tags mode (once a text has tags): identity becomes word plus tag
  // number; the cache restarts.
  void SetTagsMode(bool on);

  // The type an exact spelling belongs to, or nullptr when it needs a new
  // type. C must match the encoding. w and prefix need not be terminated.
  template <class C>
  Wordlist_tree_rec* Find(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units,
                          uint16_t tag) {
    return Find(w, w_units, prefix, prefix_units, tag, KeyHash(w, w_units, prefix, prefix_units, tag));
  }
  // The same with the spelling's KeyHash already made.
  template <class C>
  Wordlist_tree_rec* Find(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units,
                          uint16_t tag, uint32_t hash);
  // The cache's hash of an exact spelling.
  template <class C>
  static uint32_t KeyHash(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units, uint16_t tag) {
    uint32_t h = HashUnits(w, w_units, 0x51ED2701ull + tag);
    if (prefix_units > 0) h = (h ^ HashUnits(prefix, prefix_units, 0x2545F4914F6CDD1Dull)) * 0x9E3779B1u;
    return h;
  }
  // For looking a batch of spellings up together: what the first slot of a
  // spelling's hash names (a type, an alias, or nullptr), without comparing
  // the spelling.
  // Asks memory for the first slot of a spelling's hash without waiting.
  void PrefetchSlot(uint32_t hash) const { __builtin_prefetch(&cache_[hash & (cache_.size() - 1)]); }
  const void* FirstSlotKey(uint32_t hash) const {
    const size_t mask = cache_.size() - 1;
    size_t i = hash & mask;
    while (cache_[i].key != nullptr && cache_[i].hash != hash) i = (i + 1) & mask;
    return cache_[i].key;
  }
  // A new type for a spelling that Find did not place (or a seed, which is
  // kept out of the look-ups): copies of the word and prefix, an empty
  // suffix, zeroed counts and divisions, and its sort keys.
  template <class C>
  Wordlist_tree_rec* Create(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units,
                            uint16_t tag, bool seed);

  // Order of the word tree: word (collation, then code units), tag number,
  // prefix (collation, then code units), then creation order. Only one type
  // compares equal to itself.
  int Compare(const Wordlist_tree_rec& a, const Wordlist_tree_rec& b) const;
  // Every type (seeds included) in the order of Compare: one sort of the
  // types by the heads of their sort keys, Compare deciding ties.
  void TypesInOrder(std::vector<void*>& out) const;

  // Turns every type's strings into UTF-16 (from the table's code page) and
  // the table into a UTF-16 table. Sort keys stay as they are (the text is
  // the same). Does nothing when the table is UTF-16 already.
  void ConvertToUnicode();

  // Every type (seeds included) in creation order.
  const std::vector<Wordlist_tree_rec*>& Types() const { return types_; }
  int32_t SeedCount() const { return seeds_; }
  size_t BytesHeld() const;

  // The text of a stored word of this table as UTF-16.
  std::u16string AsString(const void* word, uint32_t units) const;

 private:
  // A cached spelling that differs from its type's own (its type's own
  // spelling is the type record itself).
  struct CacheAlias {
    const void* w;
    const void* prefix;
    uint32_t w_units;
    uint32_t prefix_units;
    uint16_t tag;
    Wordlist_tree_rec* type;
  };
  struct Slot {
    uint32_t hash;
    uint32_t alias;  // 1: key is a CacheAlias, 0: a Wordlist_tree_rec
    const void* key;  // nullptr: empty
  };

  template <class C>
  static uint32_t HashUnits(const C* text, uint32_t units, uint64_t seed) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t n = static_cast<size_t>(units) * sizeof(C);
    uint64_t h = seed ^ (n * 0x9E3779B97F4A7C15ull);
    while (n >= 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      h = (h ^ v) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
      p += 8;
      n -= 8;
    }
    if (n > 0) {
      h = (h ^ LoadPartial(p, n)) * 0x94D049BB133111EBull;
      h ^= h >> 29;
    }
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
  }
  template <class C>
  Wordlist_tree_rec* Resolve(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units,
                             uint16_t tag);
  template <class C>
  Wordlist_tree_rec* FirstOfWord(const C* w, uint32_t w_units, uint32_t word_hash) const;
  void AddCacheKey(const void* key, bool alias, uint32_t hash);
  void AddToWordIndex(Wordlist_tree_rec* type, uint32_t word_hash);
  void RebuildIndexes();
  using Slots = rt::LargeArray<Slot>;
  static void Grow(Slots& slots, size_t needed);
  template <class C>
  void MakeKeys(Wordlist_tree_rec& t);
  template <class C>
  void MakeSortKeys(Wordlist_tree_rec& t);
  const uint8_t* SortKey(const char16_t* text, uint32_t units, uint32_t* len);
  std::u16string Widened(const char* text, uint32_t units) const;

  bool unicode_ = false;
  bool tags_mode_ = false;
  uint32_t lcid_ = 0x0409;
  uint16_t code_page_ = 1252;
  int32_t divisions_ = 1;
  int32_t seeds_ = 0;
  UCollator* collator_ = nullptr;
  TWordArena arena_;
  std::vector<Wordlist_tree_rec*> types_;
  Slots cache_;       // exact spelling -> type (or alias)
  size_t cache_used_ = 0;
  Slots word_index_;  // word -> first type of that word
  size_t word_index_used_ = 0;
  std::vector<uint8_t> key_scratch_;
  const void* empty_ = nullptr;  // the shared empty string of the encoding
};

}  // namespace qs
