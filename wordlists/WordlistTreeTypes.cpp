#include "wordlists/WordlistTreeTypes.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>

#include "platform/encodings.h"
#include "platform/locale.h"

namespace qs {

namespace {

constexpr size_t kArenaBlock = size_t{1} << 20;

int CompareBytes(const uint8_t* a, uint32_t na, const uint8_t* b, uint32_t nb) {
  const uint32_t n = std::min(na, nb);
  if (n > 0) {
    const int r = std::memcmp(a, b, n);
    if (r != 0) return r < 0 ? -1 : 1;
  }
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

int CompareUnits(const char16_t* a, uint32_t na, const char16_t* b, uint32_t nb) {
  const int r = std::u16string_view(a, na).compare(std::u16string_view(b, nb));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

template <class C>
bool SameUnits(const void* a, const C* b, uint32_t units) {
  return units == 0 || std::memcmp(a, b, units * sizeof(C)) == 0;
}

}  // namespace

// ---------------------------------------------------------------- arena

void* TWordArena::Allocate(size_t bytes, size_t align) {
  size_t pad = (align - (reinterpret_cast<uintptr_t>(cur_) & (align - 1))) & (align - 1);
  if (cur_ == nullptr || pad + bytes > left_) {
    const size_t size = std::max(kArenaBlock, bytes + align);
    blocks_.emplace_back(new uint8_t[size]);
    cur_ = blocks_.back().get();
    left_ = size;
    held_ += size;
    pad = (align - (reinterpret_cast<uintptr_t>(cur_) & (align - 1))) & (align - 1);
  }
  uint8_t* p = cur_ + pad;
  cur_ = p + bytes;
  left_ -= pad + bytes;
  return p;
}

template <class C>
C* TWordArena::CopyString(const C* text, size_t units) {
  C* p = static_cast<C*>(Allocate((units + 1) * sizeof(C), alignof(C)));
  if (units > 0) std::memcpy(p, text, units * sizeof(C));
  p[units] = C(0);
  return p;
}
template char* TWordArena::CopyString<char>(const char*, size_t);
template char16_t* TWordArena::CopyString<char16_t>(const char16_t*, size_t);

void TWordArena::Clear() {
  blocks_.clear();
  cur_ = nullptr;
  left_ = 0;
  held_ = 0;
}

// ---------------------------------------------------------------- table

TWordTypeTable::TWordTypeTable() { Reset(false, 0x0409, 1252, 1); }

TWordTypeTable::~TWordTypeTable() {
  if (collator_ != nullptr) ucol_close(collator_);
}

void TWordTypeTable::Reset(bool unicode, uint32_t lcid, uint16_t code_page, int32_t divisions) {
  if (collator_ == nullptr || lcid != lcid_) {
    if (collator_ != nullptr) ucol_close(collator_);
    // The same collator as the locale services use, so that the order of the
    // sort keys is the order of CompareWithLocale.
    UErrorCode err = U_ZERO_ERROR;
    collator_ = ucol_open(rt::IcuLocaleForLCID(lcid).c_str(), &err);
    if (U_FAILURE(err)) {
      if (collator_ != nullptr) ucol_close(collator_);
      err = U_ZERO_ERROR;
      collator_ = ucol_open("", &err);
      if (U_FAILURE(err)) {
        if (collator_ != nullptr) ucol_close(collator_);
        collator_ = nullptr;
      }
    }
  }
  unicode_ = unicode;
  lcid_ = lcid;
  code_page_ = code_page;
  divisions_ = std::max(divisions, 1);
  Clear();
}

void TWordTypeTable::Clear() {
  arena_.Clear();
  types_.clear();
  keys_.clear();
  cache_.assign(1024, Slot{0, 0});
  word_index_.assign(1024, Slot{0, 0});
  word_index_used_ = 0;
  seeds_ = 0;
  tags_mode_ = false;
  empty_ = unicode_ ? static_cast<const void*>(arena_.CopyString<char16_t>(u"", 0))
                    : static_cast<const void*>(arena_.CopyString<char>("", 0));
}

size_t TWordTypeTable::BytesHeld() const {
  return arena_.BytesHeld() + types_.capacity() * sizeof(void*) + keys_.capacity() * sizeof(CacheKey) +
         (cache_.capacity() + word_index_.capacity()) * sizeof(Slot);
}

void TWordTypeTable::SetTagsMode(bool on) {
  if (on == tags_mode_) return;
  tags_mode_ = on;
  keys_.clear();
  std::fill(cache_.begin(), cache_.end(), Slot{0, 0});
}

template <class C>
uint32_t TWordTypeTable::HashUnits(const C* text, uint32_t units, uint64_t seed) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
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
    uint64_t v = 0;
    std::memcpy(&v, p, n);
    h = (h ^ v) * 0x94D049BB133111EBull;
    h ^= h >> 29;
  }
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

void TWordTypeTable::Grow(std::vector<Slot>& slots, size_t needed) {
  size_t cap = slots.size();
  if (needed * 2 <= cap) return;
  while (needed * 2 > cap) cap *= 2;
  std::vector<Slot> bigger(cap, Slot{0, 0});
  const size_t mask = cap - 1;
  for (const Slot& s : slots) {
    if (s.index == 0) continue;
    size_t i = s.hash & mask;
    while (bigger[i].index != 0) i = (i + 1) & mask;
    bigger[i] = s;
  }
  slots.swap(bigger);
}

void TWordTypeTable::AddCacheKey(const CacheKey& key, uint32_t hash) {
  keys_.push_back(key);
  Grow(cache_, keys_.size());
  const size_t mask = cache_.size() - 1;
  size_t i = hash & mask;
  while (cache_[i].index != 0) i = (i + 1) & mask;
  cache_[i] = Slot{hash, static_cast<uint32_t>(keys_.size())};
}

template <class C>
Wordlist_tree_rec* TWordTypeTable::FirstOfWord(const C* w, uint32_t w_units, uint32_t word_hash) const {
  const size_t mask = word_index_.size() - 1;
  for (size_t i = word_hash & mask; word_index_[i].index != 0; i = (i + 1) & mask) {
    if (word_index_[i].hash != word_hash) continue;
    Wordlist_tree_rec* t = types_[word_index_[i].index - 1];
    if (t->w_units == w_units && SameUnits(t->w, w, w_units)) return t;
  }
  return nullptr;
}

void TWordTypeTable::AddToWordIndex(Wordlist_tree_rec* type, uint32_t word_hash) {
  Wordlist_tree_rec* head =
      unicode_ ? FirstOfWord(static_cast<const char16_t*>(type->w), type->w_units, word_hash)
               : FirstOfWord(static_cast<const char*>(type->w), type->w_units, word_hash);
  if (head != nullptr) {
    while (head->next_same_word != nullptr) head = head->next_same_word;
    head->next_same_word = type;
    return;
  }
  ++word_index_used_;
  Grow(word_index_, word_index_used_);
  const size_t mask = word_index_.size() - 1;
  size_t i = word_hash & mask;
  while (word_index_[i].index != 0) i = (i + 1) & mask;
  // types_ holds the type already: its index is its position + 1.
  word_index_[i] = Slot{word_hash, type->sequence + 1};
}

template <class C>
Wordlist_tree_rec* TWordTypeTable::Resolve(const C* w, uint32_t w_units, const C* prefix,
                                           uint32_t prefix_units, uint16_t tag) {
  Wordlist_tree_rec* head = FirstOfWord(w, w_units, HashUnits(w, w_units, 0));
  if (head == nullptr) return nullptr;
  if (!tags_mode_) {
    for (Wordlist_tree_rec* t = head; t != nullptr; t = t->next_same_word) {
      if (t->prefix_units == prefix_units && SameUnits(t->prefixo_or_tag, prefix, prefix_units)) return t;
    }
    return nullptr;
  }
  for (Wordlist_tree_rec* t = head; t != nullptr; t = t->next_same_word) {
    if (t->tag_number_1Based == tag) return t;
  }
  if (tag == 0) return head;
  for (Wordlist_tree_rec* t = head; t != nullptr; t = t->next_same_word) {
    if (t->tag_number_1Based == 0) return t;
  }
  return nullptr;
}

template <class C>
Wordlist_tree_rec* TWordTypeTable::Find(const C* w, uint32_t w_units, const C* prefix,
                                        uint32_t prefix_units, uint16_t tag) {
  uint32_t h = HashUnits(w, w_units, 0x51ED2701ull + tag);
  if (prefix_units > 0) h = (h ^ HashUnits(prefix, prefix_units, 0x2545F4914F6CDD1Dull)) * 0x9E3779B1u;
  const size_t mask = cache_.size() - 1;
  for (size_t i = h & mask; cache_[i].index != 0; i = (i + 1) & mask) {
    if (cache_[i].hash != h) continue;
    const CacheKey& k = keys_[cache_[i].index - 1];
    if (k.w_units == w_units && k.tag == tag && k.prefix_units == prefix_units &&
        SameUnits(k.w, w, w_units) && SameUnits(k.prefix, prefix, prefix_units)) {
      return k.type;
    }
  }
  Wordlist_tree_rec* t = Resolve(w, w_units, prefix, prefix_units, tag);
  if (t != nullptr) {
    // A spelling that differs from its type's own (another prefix or tag
    // number of the same word): cache a copy, so it is resolved only once.
    const void* kw = arena_.CopyString(w, w_units);
    const void* kp = prefix_units > 0 ? static_cast<const void*>(arena_.CopyString(prefix, prefix_units)) : empty_;
    AddCacheKey(CacheKey{kw, kp, w_units, prefix_units, tag, t}, h);
  }
  return t;
}

const uint8_t* TWordTypeTable::SortKey(const char16_t* text, uint32_t units, uint32_t* len) {
  *len = 0;
  if (collator_ == nullptr || units > INT32_MAX) return nullptr;
  if (key_scratch_.size() < 64) key_scratch_.resize(256);
  int32_t n = ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(text), static_cast<int32_t>(units),
                              key_scratch_.data(), static_cast<int32_t>(key_scratch_.size()));
  if (n > static_cast<int32_t>(key_scratch_.size())) {
    key_scratch_.resize(static_cast<size_t>(n));
    n = ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(text), static_cast<int32_t>(units),
                        key_scratch_.data(), static_cast<int32_t>(key_scratch_.size()));
  }
  if (n <= 0) return nullptr;
  auto* p = static_cast<uint8_t*>(arena_.Allocate(static_cast<size_t>(n), 1));
  std::memcpy(p, key_scratch_.data(), static_cast<size_t>(n));
  *len = static_cast<uint32_t>(n);
  return p;
}

std::u16string TWordTypeTable::Widened(const char* text, uint32_t units) const {
  std::u16string out;
  rt::CodePageToUtf16(code_page_, std::string_view(text, units), out);
  return out;
}

std::u16string TWordTypeTable::AsString(const void* word, uint32_t units) const {
  if (word == nullptr) return {};
  if (unicode_) return std::u16string(static_cast<const char16_t*>(word), units);
  return Widened(static_cast<const char*>(word), units);
}

template <class C>
void TWordTypeTable::MakeKeys(Wordlist_tree_rec& t) {
  if constexpr (sizeof(C) == 2) {
    t.w_key = SortKey(static_cast<const char16_t*>(t.w), t.w_units, &t.w_key_len);
    if (t.prefix_units > 0) {
      t.prefix_key = SortKey(static_cast<const char16_t*>(t.prefixo_or_tag), t.prefix_units, &t.prefix_key_len);
    }
  } else {
    const std::u16string w = Widened(static_cast<const char*>(t.w), t.w_units);
    t.w_key = SortKey(w.data(), static_cast<uint32_t>(w.size()), &t.w_key_len);
    if (t.prefix_units > 0) {
      const std::u16string p = Widened(static_cast<const char*>(t.prefixo_or_tag), t.prefix_units);
      t.prefix_key = SortKey(p.data(), static_cast<uint32_t>(p.size()), &t.prefix_key_len);
    }
  }
}

template <class C>
Wordlist_tree_rec* TWordTypeTable::Create(const C* w, uint32_t w_units, const C* prefix,
                                          uint32_t prefix_units, uint16_t tag, bool seed) {
  auto* t = new (arena_.Allocate(sizeof(Wordlist_tree_rec), alignof(Wordlist_tree_rec))) Wordlist_tree_rec{};
  t->w = arena_.CopyString(w, w_units);
  t->w_units = w_units;
  t->prefixo_or_tag = prefix_units > 0 ? static_cast<void*>(arena_.CopyString(prefix, prefix_units))
                                       : const_cast<void*>(empty_);
  t->prefix_units = prefix_units;
  t->suffixo = const_cast<void*>(empty_);
  t->tag_number_1Based = tag;
  const size_t div_bytes = static_cast<size_t>(divisions_) * sizeof(int32_t);
  t->division_freqs = static_cast<int32_t*>(arena_.Allocate(div_bytes, alignof(int32_t)));
  std::memset(t->division_freqs, 0, div_bytes);
  t->seed = seed;
  t->sequence = static_cast<uint32_t>(types_.size());
  MakeKeys<C>(*t);
  types_.push_back(t);
  if (seed) {
    ++seeds_;
    return t;
  }
  AddToWordIndex(t, HashUnits(w, w_units, 0));
  uint32_t h = HashUnits(w, w_units, 0x51ED2701ull + tag);
  if (prefix_units > 0) h = (h ^ HashUnits(prefix, prefix_units, 0x2545F4914F6CDD1Dull)) * 0x9E3779B1u;
  AddCacheKey(CacheKey{t->w, t->prefixo_or_tag, w_units, prefix_units, tag, t}, h);
  return t;
}

int TWordTypeTable::Compare(const Wordlist_tree_rec& a, const Wordlist_tree_rec& b) const {
  if (&a == &b) return 0;
  int r = CompareBytes(a.w_key, a.w_key_len, b.w_key, b.w_key_len);
  if (r != 0) return r;
  const size_t unit = unicode_ ? 2 : 1;
  if (!(a.w_units == b.w_units && std::memcmp(a.w, b.w, a.w_units * unit) == 0)) {
    if (unicode_) {
      r = CompareUnits(static_cast<const char16_t*>(a.w), a.w_units, static_cast<const char16_t*>(b.w), b.w_units);
    } else {
      const std::u16string x = Widened(static_cast<const char*>(a.w), a.w_units);
      const std::u16string y = Widened(static_cast<const char*>(b.w), b.w_units);
      r = CompareUnits(x.data(), static_cast<uint32_t>(x.size()), y.data(), static_cast<uint32_t>(y.size()));
    }
    if (r != 0) return r;
  }
  if (a.tag_number_1Based != b.tag_number_1Based) return a.tag_number_1Based < b.tag_number_1Based ? -1 : 1;
  r = CompareBytes(a.prefix_key, a.prefix_key_len, b.prefix_key, b.prefix_key_len);
  if (r != 0) return r;
  if (!(a.prefix_units == b.prefix_units &&
        std::memcmp(a.prefixo_or_tag, b.prefixo_or_tag, a.prefix_units * unit) == 0)) {
    if (unicode_) {
      r = CompareUnits(static_cast<const char16_t*>(a.prefixo_or_tag), a.prefix_units,
                       static_cast<const char16_t*>(b.prefixo_or_tag), b.prefix_units);
    } else {
      const std::u16string x = Widened(static_cast<const char*>(a.prefixo_or_tag), a.prefix_units);
      const std::u16string y = Widened(static_cast<const char*>(b.prefixo_or_tag), b.prefix_units);
      r = CompareUnits(x.data(), static_cast<uint32_t>(x.size()), y.data(), static_cast<uint32_t>(y.size()));
    }
    if (r != 0) return r;
  }
  if (a.seed != b.seed) return a.seed ? -1 : 1;
  return a.sequence < b.sequence ? -1 : (a.sequence > b.sequence ? 1 : 0);
}

void TWordTypeTable::ConvertToUnicode() {
  if (unicode_) return;
  unicode_ = true;
  const void* empty = arena_.CopyString<char16_t>(u"", 0);
  empty_ = empty;
  for (Wordlist_tree_rec* t : types_) {
    const std::u16string w = Widened(static_cast<const char*>(t->w), t->w_units);
    t->w = arena_.CopyString(w.data(), w.size());
    t->w_units = static_cast<uint32_t>(w.size());
    if (t->prefix_units > 0) {
      const std::u16string p = Widened(static_cast<const char*>(t->prefixo_or_tag), t->prefix_units);
      t->prefixo_or_tag = arena_.CopyString(p.data(), p.size());
      t->prefix_units = static_cast<uint32_t>(p.size());
    } else {
      t->prefixo_or_tag = const_cast<void*>(empty);
    }
    t->suffixo = const_cast<void*>(empty);
  }
  RebuildIndexes();
}

void TWordTypeTable::RebuildIndexes() {
  keys_.clear();
  std::fill(cache_.begin(), cache_.end(), Slot{0, 0});
  std::fill(word_index_.begin(), word_index_.end(), Slot{0, 0});
  word_index_used_ = 0;
  for (Wordlist_tree_rec* t : types_) t->next_same_word = nullptr;
  for (Wordlist_tree_rec* t : types_) {
    if (t->seed) continue;
    AddToWordIndex(t, unicode_ ? HashUnits(static_cast<const char16_t*>(t->w), t->w_units, 0)
                               : HashUnits(static_cast<const char*>(t->w), t->w_units, 0));
  }
}

template Wordlist_tree_rec* TWordTypeTable::Find<char>(const char*, uint32_t, const char*, uint32_t, uint16_t);
template Wordlist_tree_rec* TWordTypeTable::Find<char16_t>(const char16_t*, uint32_t, const char16_t*, uint32_t,
                                                           uint16_t);
template Wordlist_tree_rec* TWordTypeTable::Create<char>(const char*, uint32_t, const char*, uint32_t, uint16_t,
                                                         bool);
template Wordlist_tree_rec* TWordTypeTable::Create<char16_t>(const char16_t*, uint32_t, const char16_t*, uint32_t,
                                                             uint16_t, bool);

}  // namespace qs
