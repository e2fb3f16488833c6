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

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/large_memory.h"

struct UCollator;

namespace qs {

// What a word list does with the kept tag that begins a token.
enum TWordListTagTreatment : uint8_t {
  wltt_ignore_tags = 0,     // the word alone (tag numbers all 0xFFFF)
  wltt_tag_as_prefix = 1,   // the word, with its tag as prefix
  wltt_tag_as_word = 2,     // the tag instead of the word
  wltt_tagged_only = 3,     // as 1, and once a text has tags, untagged tokens are dropped
};

// One word type of the tree. A type is one block of the table's arena,
// starting on a cache line: first what a word seen again reads and counts
// (with the first 16 bytes of the word, so that most look-ups compare
// within this line), then what the order compares and the rest; the word,
// the prefix and the division frequencies follow the record.
//
// Occurrences in the same division as the one before are counted in
// pending_count beside f and reach division_freqs when the division
// changes or FlushDivisionCount runs (the walk does it for every row).
inline constexpr int kWordHeadBytes = 16;

struct alignas(64) Wordlist_tree_rec {
  // ---- counted for every occurrence
  int32_t f = 0;                   // frequency
  int32_t n_files = 0;             // texts the type occurs in
  int32_t file_number = 0;         // 1-based text of the last occurrence
  // Running-word count at the last occurrence; while a chunk's replay holds
  // occurrences of the type back, ~ the chunk's local spelling number.
  int32_t run_w = 0;
  uint16_t tag_number_1Based = 0;  // kept tag beginning the token; 0xFFFF under treatment 0
  bool seed = false;               // one of the tree's 19 seed items
  bool released = false;           // dropped by the walk; never a row
  uint32_t w_units = 0;            // length of w in code units
  uint32_t prefix_units = 0;       // length of the prefix in code units
  int32_t pending_division = -1;   // division of the occurrences not yet in division_freqs
  int32_t pending_count = 0;       // their number
  void* w = nullptr;               // the word, zero-terminated, table encoding
  uint64_t w_head[2] = {};         // the word's first 16 bytes, zero-padded (as TSpellingKey::head)

  // ---- what the ordered tree compares, and the rest (the second line)
  uint64_t w_key_head = 0;         // the first 8 bytes of w_key as a big-endian number, zero-padded
  const uint8_t* w_key = nullptr;  // collation sort key of w
  uint32_t w_key_len = 0;          // kSortKeysNotMade until the table makes the keys
  uint32_t prefix_key_len = 0;
  const uint8_t* prefix_key = nullptr;  // of the prefix (none when empty)
  int32_t* division_freqs = nullptr;  // one frequency per byte division
  void* prefixo_or_tag = nullptr;  // the prefix (the tag text under treatments 1 and 3)
  Wordlist_tree_rec* next_same_word = nullptr;  // types of the same word, in creation order
  uint32_t sequence = 0;           // creation number (last tie-break of the order)
  // On the first type of a word: the creation number of the word's last
  // type, so that a new type of the word is appended without a walk.
  uint32_t last_same_word = 0;
};
// w_key_len of a type whose sort keys are not made yet (no key is that long).
inline constexpr uint32_t kSortKeysNotMade = UINT32_MAX;

static_assert(offsetof(Wordlist_tree_rec, w_key_head) == 64, "the counted fields fill one cache line");
static_assert(sizeof(Wordlist_tree_rec) == 128, "a type record is two cache lines");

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
// n occurrences in division d at once: the same as n calls of
// CountInDivision(t, d) in a row.
inline void CountInDivision(Wordlist_tree_rec& t, int32_t d, int32_t n) {
  if (n <= 0) return;
  if (t.pending_division == d) {
    t.pending_count += n;
    return;
  }
  if (t.pending_division >= 0) t.division_freqs[t.pending_division] += t.pending_count;
  t.pending_division = d;
  t.pending_count = n;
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

// Masks of the first and the second 8 of the first min(n, 16) bytes of a
// text, by min(n, 16): the zero-padding of a word's head without a branch.
inline constexpr uint64_t LowBytesMask(size_t n) { return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1; }
inline constexpr uint64_t kHeadMaskLo[17] = {
    LowBytesMask(0), LowBytesMask(1), LowBytesMask(2), LowBytesMask(3), LowBytesMask(4), LowBytesMask(5),
    LowBytesMask(6), LowBytesMask(7), LowBytesMask(8), LowBytesMask(9), LowBytesMask(10), LowBytesMask(11),
    LowBytesMask(12), LowBytesMask(13), LowBytesMask(14), LowBytesMask(15), LowBytesMask(16)};
inline constexpr uint64_t kHeadMaskHi[17] = {0, 0, 0, 0, 0, 0, 0, 0, LowBytesMask(0), LowBytesMask(1),
                                             LowBytesMask(2), LowBytesMask(3), LowBytesMask(4), LowBytesMask(5),
                                             LowBytesMask(6), LowBytesMask(7), LowBytesMask(8)};

// Whether the n > 8 bytes at a and b are equal, 8 at a time (the last 8
// overlapping), without a library call.
inline bool SameBytesFrom8(const uint8_t* a, const uint8_t* b, size_t n) {
  uint64_t x, y;
  for (size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  std::memcpy(&x, a + n - 8, 8);
  std::memcpy(&y, b + n - 8, 8);
  return x == y;
}

// What the cache looks a spelling up by: the first 16 bytes of its word,
// zero-padded (as Wordlist_tree_rec::w_head keeps them), and the hash of the
// whole spelling (word, prefix and tag number).
struct TSpellingKey {
  uint64_t head[2];
  uint32_t hash;
};

// Bump allocator: blocks that never move, released all at once. Blocks
// double in size up to 32 MiB, so a small list stays small and a large one
// lies in few regions of large memory. Given a runner, the arena has its
// next block made ready on another thread while it fills the current one.
class TWordArena {
 public:
  void* Allocate(size_t bytes, size_t align = alignof(std::max_align_t));
  template <class C>
  C* CopyString(const C* text, size_t units);  // zero-terminated copy
  void Clear();
  size_t BytesHeld() const { return held_; }
  void SetRunner(rt::RegionAhead::Runner runner);

 private:
  // The size of the block after those held (a request may ask for more).
  size_t NextBlockBytes() const;
  // Has the runner supply the pages of the block's next window.
  void PopulateAhead();
  rt::RegionAhead next_block_;
  std::vector<rt::LargeArray<uint8_t>> blocks_;
  uint8_t* cur_ = nullptr;
  // The pages of the current block up to populated_ are there or asked for
  // (block_end_: all; so without a runner).
  uint8_t* populated_ = nullptr;
  uint8_t* block_end_ = nullptr;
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
  // Where the table's memory is prepared ahead of need (fresh record
  // blocks, the next size of its slot tables): a runner of tasks on other
  // threads, or none (every region is allocated when needed).
  void SetMemoryRunner(const rt::RegionAhead::Runner& runner);

  bool Unicode() const { return unicode_; }
  uint16_t CodePage() const { return code_page_; }
  int32_t Divisions() const { return divisions_; }
  bool TagsMode() const { return tags_mode_; }
  // Enters tags mode (once a text has tags): identity becomes word plus tag
  // number; the cache restarts.
  void SetTagsMode(bool on);

  // The key of an exact spelling. w and prefix need not be terminated.
  template <class C>
  static TSpellingKey KeyOf(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units, uint16_t tag) {
    TSpellingKey k;
    const auto* b = reinterpret_cast<const uint8_t*>(w);
    const size_t n = static_cast<size_t>(w_units) * sizeof(C);
    HeadOf(b, n, k.head);
    k.hash = WithPrefix(HashHead(k.head, LastOf(k.head, b, n), b, n, kWordSeed + tag), prefix, prefix_units);
    return k;
  }
  // The key of a word without prefix whose storage can be read for 16
  // bytes from w (more than the word when it is shorter): no branch on the
  // word's length unless it is longer than 16 bytes.
  template <class C>
  static TSpellingKey PlainKeyOfPadded(const C* w, uint32_t w_units, uint16_t tag) {
    TSpellingKey k;
    const auto* b = reinterpret_cast<const uint8_t*>(w);
    const size_t n = static_cast<size_t>(w_units) * sizeof(C);
    const size_t c = n < 16 ? n : 16;
    std::memcpy(&k.head[0], b, 8);
    std::memcpy(&k.head[1], b + 8, 8);
    k.head[0] &= kHeadMaskLo[c];
    k.head[1] &= kHeadMaskHi[c];
    // The last 8 bytes of a longer word; for a word of up to 16 bytes the
    // load reads the second half of the head again and is not used.
    uint64_t last;
    std::memcpy(&last, b + (n > 16 ? n : 16) - 8, 8);
    const uint64_t longer = 0 - static_cast<uint64_t>(n > 16);  // all ones for a longer word
    k.hash = HashHead(k.head, (last & longer) | (k.head[1] & ~longer), b, n, kWordSeed + tag);
    return k;
  }
  // The hash a word (without prefix or tag) is indexed by among the types.
  template <class C>
  static uint32_t WordHash(const C* w, uint32_t w_units) {
    return HashUnits(w, w_units, 0);
  }
  // The cache's hash of an exact spelling.
  template <class C>
  static uint32_t KeyHash(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units, uint16_t tag) {
    return KeyOf(w, w_units, prefix, prefix_units, tag).hash;
  }

  // The type an exact spelling belongs to, or nullptr when it needs a new
  // type. C must match the encoding. w and prefix need not be terminated.
  template <class C>
  Wordlist_tree_rec* Find(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units,
                          uint16_t tag) {
    return Find(w, w_units, prefix, prefix_units, tag, KeyOf(w, w_units, prefix, prefix_units, tag));
  }
  // The same with the spelling's key already made. A spelling seen before
  // is found here; the rest (another spelling of a known word, or a new
  // word) goes to FindMiss.
  // The front is tried here, inline, as most look-ups end there; the rest
  // of the look-up is a call.
  template <class C>
  __attribute__((always_inline)) Wordlist_tree_rec* Find(const C* w, uint32_t w_units, const C* prefix,
                                                         uint32_t prefix_units, uint16_t tag, const TSpellingKey& key) {
    const FrontEntry& front = front_[key.hash & (kFrontEntries - 1)];
    if (prefix_units == 0 && front.hash == key.hash && front.type != nullptr &&
        OwnSpelling(front.type, w, w_units, prefix_units, tag, key)) {
      return front.type;
    }
    return FindBehindFront(w, w_units, prefix, prefix_units, tag, key);
  }
  // Whether type t's own spelling is the word w (of w_units), with a prefix
  // of prefix_units, tag number tag and key `key` (prefix text aside).
  template <class C>
  static bool OwnSpelling(const Wordlist_tree_rec* t, const C* w, uint32_t w_units, uint32_t prefix_units,
                          uint16_t tag, const TSpellingKey& key) {
    const size_t bytes = static_cast<size_t>(w_units) * sizeof(C);
    return ((t->w_head[0] ^ key.head[0]) | (t->w_head[1] ^ key.head[1])) == 0 && t->w_units == w_units &&
           t->tag_number_1Based == tag && t->prefix_units == prefix_units &&
           (bytes <= kWordHeadBytes ||
            SameBytesFrom8(static_cast<const uint8_t*>(t->w) + 8, reinterpret_cast<const uint8_t*>(w) + 8, bytes - 8));
  }
  // Find past the front: the cache, then FindMiss.
  template <class C>
  __attribute__((noinline)) Wordlist_tree_rec* FindBehindFront(const C* w, uint32_t w_units, const C* prefix,
                                                               uint32_t prefix_units, uint16_t tag,
                                                               const TSpellingKey& key) {
    auto own_spelling = [&](const Wordlist_tree_rec* t) { return OwnSpelling(t, w, w_units, prefix_units, tag, key); };
    FrontEntry& front = front_[key.hash & (kFrontEntries - 1)];
    const size_t mask = cache_.size() - 1;
    for (size_t i = key.hash & mask; cache_[i].key != nullptr; i = (i + 1) & mask) {
      const Slot& slot = cache_[i];
      if (slot.hash != key.hash) continue;
      if (slot.alias != 0) {
        if (Wordlist_tree_rec* t = AliasMatch(slot.key, w, w_units, prefix, prefix_units, tag)) return t;
        continue;
      }
      auto* t = static_cast<Wordlist_tree_rec*>(const_cast<void*>(slot.key));
      if (own_spelling(t) &&
          (prefix_units == 0 || std::memcmp(t->prefixo_or_tag, prefix, prefix_units * sizeof(C)) == 0)) {
        // The front keeps the more frequent of the two types its place
        // is asked for.
        if (prefix_units == 0 && (front.type == nullptr || front.type->f <= t->f)) front = FrontEntry{key.hash, t};
        return t;
      }
    }
    return FindMiss(w, w_units, prefix, prefix_units, tag, key.hash);
  }
  // For reading ahead: asks memory for the first slot of a spelling's hash,
  // and names the type of the first slot with that hash when it is a type's
  // own spelling (else nullptr), without comparing the spelling.
  void PrefetchSlot(uint32_t hash) const {
    if (front_[hash & (kFrontEntries - 1)].hash != hash) __builtin_prefetch(&cache_[hash & (cache_.size() - 1)]);
  }
  // For reading ahead: asks memory for the first slot of a word's hash
  // (WordHash) in the index of types by word, which a new type is entered in.
  void PrefetchWordIndex(uint32_t word_hash) const {
    __builtin_prefetch(&word_index_[word_hash & (word_index_.size() - 1)]);
  }
  // `unknown`, when given, is set when no slot has the hash (the spelling
  // is most likely a new type).
  const Wordlist_tree_rec* FirstSlotType(uint32_t hash, bool* unknown = nullptr) const {
    const FrontEntry& front = front_[hash & (kFrontEntries - 1)];
    if (front.hash == hash && front.type != nullptr) return front.type;
    // The look-up that misses the front compares the frequency of the type
    // standing there: ask for that record too.
    if (front.type != nullptr) __builtin_prefetch(front.type);
    const size_t mask = cache_.size() - 1;
    size_t i = hash & mask;
    while (cache_[i].key != nullptr && cache_[i].hash != hash) i = (i + 1) & mask;
    if (unknown != nullptr) *unknown = cache_[i].key == nullptr;
    return cache_[i].alias == 0 ? static_cast<const Wordlist_tree_rec*>(cache_[i].key) : nullptr;
  }
  // A new type for a spelling that Find did not place (or a seed, which is
  // kept out of the look-ups): copies of the word and prefix, an empty
  // suffix, zeroed counts and divisions, and its sort keys: with several
  // threads (WordlistThreads) only a seed gets them at once, other types when
  // the types are ordered (MakeMissingKeys, in parts), so that counting
  // does not wait for the collator.
  template <class C>
  Wordlist_tree_rec* Create(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units,
                            uint16_t tag, bool seed) {
    return Create(w, w_units, prefix, prefix_units, tag, seed, KeyHash(w, w_units, prefix, prefix_units, tag),
                  WordHash(w, w_units));
  }
  // The same with the spelling's key hash (KeyHash) and its word's hash
  // (WordHash) made already.
  template <class C>
  Wordlist_tree_rec* Create(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units,
                            uint16_t tag, bool seed, uint32_t key_hash, uint32_t word_hash);

  // Order of the word tree: word (collation, then code units), tag number,
  // prefix (collation, then code units), then creation order. Only one type
  // compares equal to itself. A type without its sort keys yet is compared
  // by keys made for the comparison.
  int Compare(const Wordlist_tree_rec& a, const Wordlist_tree_rec& b) const;
  // Every type (seeds included) in the order of Compare: the missing sort
  // keys made, then a sort of the types by the heads of their sort keys,
  // Compare deciding ties. With threads > 1 and many types, the keys are
  // made in parts on that many threads, and the types are sorted in buckets
  // of the final order (cut by splitters from a sample), each bucket on its
  // own: the same order.
  void TypesInOrder(std::vector<void*>& out, int32_t threads = 1);
  // Makes the sort keys of the types that have none yet (in parts on up to
  // `threads` threads).
  void MakeMissingKeys(int32_t threads = 1);
  // Starts making the sort keys of the types made so far on `threads`
  // threads of their own while the caller goes on (types made meanwhile get
  // theirs later). The spellings of the types must not change meanwhile:
  // MakeMissingKeys, ConvertToUnicode, Clear and Reset first finish the
  // keys begun. Does nothing with threads < 1 or few types.
  void StartKeysAhead(int32_t threads);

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

  // The front of the cache: a small direct-mapped table (128 KiB, in the
  // second level of the processor's cache) of types found by their own
  // spelling without prefix, so that the most frequent words are found
  // without reading the large table (on real text about 89 % of look-ups,
  // against 69 % with 1024 entries). An entry is only a short cut to what
  // the cache answers for that spelling, and is dropped whenever the cache
  // is.
  struct FrontEntry {
    uint32_t hash = 0;
    Wordlist_tree_rec* type = nullptr;
  };
  static constexpr size_t kFrontEntries = 8192;
  void ClearFront() { front_.fill(FrontEntry{}); }

  static constexpr uint64_t kWordSeed = 0x51ED2701ull;
  static constexpr uint64_t kPrefixSeed = 0x2545F4914F6CDD1Dull;

  // The first 16 bytes of n bytes at b, zero-padded, reading no further.
  static void HeadOf(const uint8_t* b, size_t n, uint64_t head[2]) {
    if (n >= 16) {
      std::memcpy(head, b, 16);
    } else if (n >= 8) {
      std::memcpy(&head[0], b, 8);
      head[1] = LoadPartial(b + 8, n - 8);
    } else {
      head[0] = LoadPartial(b, n);
      head[1] = 0;
    }
  }
  // The last 8 bytes of n > 16 bytes at b; else the second half of head.
  static uint64_t LastOf(const uint64_t head[2], const uint8_t* b, size_t n) {
    if (n <= 16) return head[1];
    uint64_t v;
    std::memcpy(&v, b + n - 8, 8);
    return v;
  }
  // The hash of n bytes at b whose first 16 bytes (zero-padded) are head and
  // whose last 8 are last (LastOf). The bytes between the head and the last
  // 8 are hashed only for words of more than 24 bytes, so that the common
  // lengths take no branch.
  static uint32_t HashHead(const uint64_t head[2], uint64_t last, const uint8_t* b, size_t n, uint64_t seed) {
    uint64_t h = seed ^ (n * 0x9E3779B97F4A7C15ull);
    h = (h ^ head[0]) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h = (h ^ head[1]) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    h = (h ^ last) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    if (n > 24) [[unlikely]] {
      for (size_t at = 16; at + 8 < n; at += 8) {
        uint64_t v;
        std::memcpy(&v, b + at, 8);
        h = (h ^ v) * 0x94D049BB133111EBull;
        h ^= h >> 29;
      }
    }
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
  }
  template <class C>
  static uint32_t HashUnits(const C* text, uint32_t units, uint64_t seed) {
    const auto* b = reinterpret_cast<const uint8_t*>(text);
    const size_t n = static_cast<size_t>(units) * sizeof(C);
    uint64_t head[2];
    HeadOf(b, n, head);
    return HashHead(head, LastOf(head, b, n), b, n, seed);
  }
  template <class C>
  static uint32_t WithPrefix(uint32_t h, const C* prefix, uint32_t prefix_units) {
    if (prefix_units > 0) h = (h ^ HashUnits(prefix, prefix_units, kPrefixSeed)) * 0x9E3779B1u;
    return h;
  }
  template <class C>
  static Wordlist_tree_rec* AliasMatch(const void* alias, const C* w, uint32_t w_units, const C* prefix,
                                       uint32_t prefix_units, uint16_t tag);
  template <class C>
  Wordlist_tree_rec* FindMiss(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units, uint16_t tag,
                              uint32_t hash);
  template <class C>
  Wordlist_tree_rec* Resolve(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units,
                             uint16_t tag);
  template <class C>
  Wordlist_tree_rec* FirstOfWord(const C* w, uint32_t w_units, uint32_t word_hash) const;
  void AddCacheKey(const void* key, bool alias, uint32_t hash);
  void AddToWordIndex(Wordlist_tree_rec* type, uint32_t word_hash);
  void RebuildIndexes();
  // Makes room for more types in types_ (and unkeyed_) on huge pages.
  void GrowTypeLists();
  using Slots = rt::LargeArray<Slot>;
  // Doubles the slots (as often as needed) when `needed` passes half of
  // them, rehashing into the region `ahead` prepared; past 15/32 it has the
  // next size prepared (late, as a table prepared and never grown into is
  // memory held for nothing; the types come slowly by then).
  static void Grow(Slots& slots, size_t needed, rt::RegionAhead& ahead);
  // Where a type's two sort keys lie in a buffer of keys (lengths 0: none).
  struct KeySpans {
    size_t w_at = 0;
    uint32_t w_len = 0;
    size_t prefix_at = 0;
    uint32_t prefix_len = 0;
  };
  // Appends the type's word key and prefix key (when it has a prefix), made
  // with collator c, to store.
  KeySpans AppendKeys(const UCollator* c, const Wordlist_tree_rec& t, std::vector<uint8_t>& store) const;
  // Points the type's keys into store (as AppendKeys placed them).
  static void SetKeys(Wordlist_tree_rec& t, const uint8_t* store, const KeySpans& at);
  // Makes a seed's keys now, in the arena.
  void MakeKeysNow(Wordlist_tree_rec& t);
  // Makes the keys of part k of `parts` of types into store with collator c
  // and points the types at them.
  void MakeKeysOfPart(const UCollator* c, const std::vector<Wordlist_tree_rec*>& types, size_t parts, size_t k,
                      std::vector<uint8_t>& store) const;
  // Keys made on threads of their own (StartKeysAhead).
  struct KeysAhead;
  // Takes parts of the keys begun until none is left (on any thread).
  static void TakeKeysAheadParts(const TWordTypeTable& table, KeysAhead& ahead, const UCollator* c);
  // Helps make the keys begun, waits for their threads and keeps the keys;
  // types whose keys were not made (a part failed) are left to
  // MakeMissingKeys.
  void FinishKeysAhead();
  std::u16string Widened(const char* text, uint32_t units) const;

  bool unicode_ = false;
  bool defer_keys_ = false;  // types other than seeds get their keys in MakeMissingKeys
  bool tags_mode_ = false;
  bool own_spellings_cached_ = true;  // every type's own spelling is in the cache
  bool any_tag_ = false;              // a type was made (seeds aside)
  bool mixed_tags_ = false;           // types were made with different tag numbers
  uint16_t shared_tag_ = 0;           // the tag number of every type so far
  uint32_t lcid_ = 0x0409;
  uint16_t code_page_ = 1252;
  int32_t divisions_ = 1;
  int32_t seeds_ = 0;
  UCollator* collator_ = nullptr;
  TWordArena arena_;
  std::vector<Wordlist_tree_rec*> types_;
  std::array<FrontEntry, kFrontEntries> front_{};
  Slots cache_;       // exact spelling -> type (or alias)
  size_t cache_used_ = 0;
  Slots word_index_;  // word -> first type of that word
  size_t word_index_used_ = 0;
  bool memory_ahead_ = false;          // a runner prepares memory (SetMemoryRunner)
  rt::RegionAhead cache_ahead_;       // the next size of cache_
  rt::RegionAhead word_index_ahead_;  // the next size of word_index_
  std::vector<uint8_t> key_scratch_;  // MakeKeysNow's keys before they go to the arena
  std::vector<Wordlist_tree_rec*> unkeyed_;  // types whose sort keys are not made yet
  std::vector<std::vector<uint8_t>> key_blocks_;  // the keys MakeMissingKeys made
  std::unique_ptr<KeysAhead> keys_ahead_;          // keys being made on threads of their own
  const void* empty_ = nullptr;  // the shared empty string of the encoding
};

}  // namespace qs
