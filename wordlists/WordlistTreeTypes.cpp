#include "wordlists/WordlistTreeTypes.h"

#include <unicode/ucol.h>

#include <new>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#include <cstring>
#include <memory>

#include "engine/ParallelLoop.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "wordlists/WordListEndThreads.h"

namespace qs {

namespace {

constexpr size_t kArenaFirstBlock = size_t{64} << 10;
constexpr size_t kArenaLargestBlock = size_t{32} << 20;
// The part of a block whose pages are made ready ahead of the records.
constexpr size_t kArenaWindow = size_t{2} << 20;
constexpr size_t kFirstSlots = 1024;
// Types a bucket holds at least when types are sorted in buckets, and keys
// a part makes at least when keys are made in parts: fewer are done sooner
// on one thread than a thread is started.
constexpr size_t kLeastTypesPerBucket = 4096;
constexpr size_t kLeastKeysPerPart = 4096;


int CompareBytes(const uint8_t* a, uint32_t na, const uint8_t* b, uint32_t nb) {
  const uint32_t n = std::min(na, nb);
  // The first 8 bytes decide most comparisons: compare them as big-endian
  // numbers without a library call.
  const uint32_t head = std::min<uint32_t>(n, 8);
  if (head > 0) {
    const uint64_t x = __builtin_bswap64(LoadPartial(a, head) << (8 * (8 - head)));
    const uint64_t y = __builtin_bswap64(LoadPartial(b, head) << (8 * (8 - head)));
    if (x != y) return x < y ? -1 : 1;
  }
  if (n > 8) {
    const int r = std::memcmp(a, b, n);
    if (r != 0) return r < 0 ? -1 : 1;
  }
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

// The first 8 bytes of a sort key as a big-endian number, zero-padded: two
// heads that differ order as CompareBytes orders their keys.
uint64_t KeyHead(const uint8_t* key, uint32_t len) {
  const uint32_t head = std::min<uint32_t>(len, 8);
  return head == 0 ? 0 : __builtin_bswap64(LoadPartial(key, head));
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

size_t TWordArena::NextBlockBytes() const { return std::clamp(held_, kArenaFirstBlock, kArenaLargestBlock); }

void TWordArena::SetRunner(rt::RegionAhead::Runner runner) { next_block_.SetRunner(std::move(runner)); }

void* TWordArena::Allocate(size_t bytes, size_t align) {
  size_t pad = (align - (reinterpret_cast<uintptr_t>(cur_) & (align - 1))) & (align - 1);
  if (cur_ == nullptr || pad + bytes > left_) {
    const size_t size = std::max(NextBlockBytes(), bytes + align);
    blocks_.push_back(rt::LargeArray<uint8_t>::Adopt(next_block_.Take(size), size));
    cur_ = blocks_.back().data();
    left_ = size;
    held_ += size;
    pad = (align - (reinterpret_cast<uintptr_t>(cur_) & (align - 1))) & (align - 1);
    // A block made ready has its first window there; the next windows are
    // asked for two windows ahead of the records (a worker takes the task
    // when it ends its chunk), so that the pages held stay about those used.
    block_end_ = cur_ + size;
    populated_ = next_block_.HasRunner() && size >= rt::kLargeRegionBytes ? cur_ + std::min(size, kArenaWindow)
                                                                            : block_end_;
    // The block after this one, made ready while this one fills.
    next_block_.Prepare(NextBlockBytes(), kArenaWindow);
  }
  uint8_t* p = cur_ + pad;
  cur_ = p + bytes;
  left_ -= pad + bytes;
  if (populated_ < block_end_ && cur_ + 2 * kArenaWindow > populated_) [[unlikely]] PopulateAhead();
  return p;
}

void TWordArena::PopulateAhead() {
  // The pages are asked for, not written: the bytes are left as they are,
  // whatever this thread writes meanwhile, and whether or not the block is
  // still held when the task runs.
  const size_t n = std::min(kArenaWindow, static_cast<size_t>(block_end_ - populated_));
  next_block_.Run([from = populated_, n] { rt::PopulateLarge(from, n); });
  populated_ += n;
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
  next_block_.Drop();
  blocks_.clear();
  cur_ = nullptr;
  populated_ = block_end_ = nullptr;
  left_ = 0;
  held_ = 0;
}

// ---------------------------------------------------------------- table

TWordTypeTable::TWordTypeTable() { Reset(false, 0x0409, 1252, 1); }

TWordTypeTable::~TWordTypeTable() {
  FinishKeysAhead();
  if (collator_ != nullptr) ucol_close(collator_);
}

void TWordTypeTable::Reset(bool unicode, uint32_t lcid, uint16_t code_page, int32_t divisions) {
  FinishKeysAhead();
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
  // With several threads the keys wait for the end, where they are made in
  // parts; with one they are made as the types are (the words are then in
  // the processor's cache).
  defer_keys_ = CorpusThreads() > 1;
  lcid_ = lcid;
  code_page_ = code_page;
  divisions_ = std::max(divisions, 1);
  Clear();
}

void TWordTypeTable::SetMemoryRunner(const rt::RegionAhead::Runner& runner) {
  memory_ahead_ = static_cast<bool>(runner);
  arena_.SetRunner(runner);
  cache_ahead_.SetRunner(runner);
  word_index_ahead_.SetRunner(runner);
}

void TWordTypeTable::GrowTypeLists() {
  // Doubled on huge pages: the lists reach megabytes, and their small
  // pages met for the first time cost the counting thread a fault each.
  const size_t n = std::max<size_t>(types_.capacity() * 2, 1024);
  rt::ReserveOnLargePages(types_, n);
  if (defer_keys_) rt::ReserveOnLargePages(unkeyed_, n);
}

void TWordTypeTable::Clear() {
  FinishKeysAhead();
  cache_ahead_.Drop();
  word_index_ahead_.Drop();
  arena_.Clear();
  types_.clear();
  cache_ = Slots(kFirstSlots);
  cache_used_ = 0;
  ClearFront();
  word_index_ = Slots(kFirstSlots);
  word_index_used_ = 0;
  seeds_ = 0;
  tags_mode_ = false;
  own_spellings_cached_ = true;
  any_tag_ = false;
  mixed_tags_ = false;
  unkeyed_.clear();
  key_blocks_.clear();
  empty_ = unicode_ ? static_cast<const void*>(arena_.CopyString<char16_t>(u"", 0))
                    : static_cast<const void*>(arena_.CopyString<char>("", 0));
}

size_t TWordTypeTable::BytesHeld() const {
  size_t keys = unkeyed_.capacity() * sizeof(void*);
  for (const auto& b : key_blocks_) keys += b.capacity();
  return arena_.BytesHeld() + keys + types_.capacity() * sizeof(void*) +
         (cache_.size() + word_index_.size()) * sizeof(Slot);
}

void TWordTypeTable::SetTagsMode(bool on) {
  if (on == tags_mode_) return;
  tags_mode_ = on;
  cache_.Zero();
  cache_used_ = 0;
  ClearFront();
  own_spellings_cached_ = false;
}

void TWordTypeTable::Grow(Slots& slots, size_t needed, rt::RegionAhead& ahead) {
  size_t cap = slots.size();
  if (needed * 2 <= cap) {
    if (needed * 32 > cap * 15) ahead.Prepare(cap * 2 * sizeof(Slot));
    return;
  }
  while (needed * 2 > cap) cap *= 2;
  Slots bigger = Slots::Adopt(ahead.Take(cap * sizeof(Slot)), cap);
  const size_t mask = cap - 1;
  for (const Slot& s : slots) {
    if (s.key == nullptr) continue;
    size_t i = s.hash & mask;
    while (bigger[i].key != nullptr) i = (i + 1) & mask;
    bigger[i] = s;
  }
  slots = std::move(bigger);
}

void TWordTypeTable::AddCacheKey(const void* key, bool alias, uint32_t hash) {
  ++cache_used_;
  Grow(cache_, cache_used_, cache_ahead_);
  const size_t mask = cache_.size() - 1;
  size_t i = hash & mask;
  while (cache_[i].key != nullptr) i = (i + 1) & mask;
  cache_[i] = Slot{hash, alias ? 1u : 0u, key};
}

template <class C>
Wordlist_tree_rec* TWordTypeTable::FirstOfWord(const C* w, uint32_t w_units, uint32_t word_hash) const {
  const size_t mask = word_index_.size() - 1;
  for (size_t i = word_hash & mask; word_index_[i].key != nullptr; i = (i + 1) & mask) {
    if (word_index_[i].hash != word_hash) continue;
    auto* t = static_cast<Wordlist_tree_rec*>(const_cast<void*>(word_index_[i].key));
    if (t->w_units == w_units && SameUnits(t->w, w, w_units)) return t;
  }
  return nullptr;
}

void TWordTypeTable::AddToWordIndex(Wordlist_tree_rec* type, uint32_t word_hash) {
  Wordlist_tree_rec* head =
      unicode_ ? FirstOfWord(static_cast<const char16_t*>(type->w), type->w_units, word_hash)
               : FirstOfWord(static_cast<const char*>(type->w), type->w_units, word_hash);
  if (head != nullptr) {
    types_[head->last_same_word]->next_same_word = type;
    head->last_same_word = type->sequence;
    return;
  }
  type->last_same_word = type->sequence;
  ++word_index_used_;
  Grow(word_index_, word_index_used_, word_index_ahead_);
  const size_t mask = word_index_.size() - 1;
  size_t i = word_hash & mask;
  while (word_index_[i].key != nullptr) i = (i + 1) & mask;
  word_index_[i] = Slot{word_hash, 0, type};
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
Wordlist_tree_rec* TWordTypeTable::AliasMatch(const void* alias, const C* w, uint32_t w_units, const C* prefix,
                                              uint32_t prefix_units, uint16_t tag) {
  const auto* k = static_cast<const CacheAlias*>(alias);
  if (k->w_units == w_units && k->tag == tag && k->prefix_units == prefix_units && SameUnits(k->w, w, w_units) &&
      SameUnits(k->prefix, prefix, prefix_units)) {
    return k->type;
  }
  return nullptr;
}

template <class C>
Wordlist_tree_rec* TWordTypeTable::FindMiss(const C* w, uint32_t w_units, const C* prefix, uint32_t prefix_units,
                                            uint16_t tag, uint32_t h) {
  // Every type's own spelling is cached and every type has this tag number:
  // a spelling the cache does not know is a new type (the common case of a
  // new word, which saves the look-up by word).
  if (!tags_mode_ && own_spellings_cached_ && !mixed_tags_ && (!any_tag_ || tag == shared_tag_)) return nullptr;
  Wordlist_tree_rec* t = Resolve(w, w_units, prefix, prefix_units, tag);
  if (t != nullptr) {
    // A spelling that differs from its type's own (another prefix or tag
    // number of the same word): cache a copy, so it is resolved only once.
    auto* k = static_cast<CacheAlias*>(arena_.Allocate(sizeof(CacheAlias), alignof(CacheAlias)));
    k->w = arena_.CopyString(w, w_units);
    k->prefix = prefix_units > 0 ? static_cast<const void*>(arena_.CopyString(prefix, prefix_units)) : empty_;
    k->w_units = w_units;
    k->prefix_units = prefix_units;
    k->tag = tag;
    k->type = t;
    AddCacheKey(k, true, h);
  }
  return t;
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

TWordTypeTable::KeySpans TWordTypeTable::AppendKeys(const UCollator* c, const Wordlist_tree_rec& t,
                                                    std::vector<uint8_t>& store) const {
  KeySpans at;
  if (c == nullptr) return at;
  // One key: appended at the end of store, its length (0 when none).
  auto append = [c, &store](const char16_t* text, uint32_t units, size_t* where) -> uint32_t {
    *where = store.size();
    if (units > INT32_MAX) return 0;
    const auto* src = reinterpret_cast<const UChar*>(text);
    const auto length = static_cast<int32_t>(units);
    size_t room = std::max<size_t>(64, size_t{units} * 4 + 16);
    store.resize(*where + room);
    int32_t n = ucol_getSortKey(c, src, length, store.data() + *where, static_cast<int32_t>(room));
    if (n > static_cast<int32_t>(room)) {
      room = static_cast<size_t>(n);
      store.resize(*where + room);
      n = ucol_getSortKey(c, src, length, store.data() + *where, static_cast<int32_t>(room));
    }
    const size_t made = n > 0 && static_cast<size_t>(n) <= room ? static_cast<size_t>(n) : 0;
    store.resize(*where + made);
    return static_cast<uint32_t>(made);
  };
  if (unicode_) {
    at.w_len = append(static_cast<const char16_t*>(t.w), t.w_units, &at.w_at);
    if (t.prefix_units > 0)
      at.prefix_len = append(static_cast<const char16_t*>(t.prefixo_or_tag), t.prefix_units, &at.prefix_at);
  } else {
    const std::u16string w = Widened(static_cast<const char*>(t.w), t.w_units);
    at.w_len = append(w.data(), static_cast<uint32_t>(w.size()), &at.w_at);
    if (t.prefix_units > 0) {
      const std::u16string p = Widened(static_cast<const char*>(t.prefixo_or_tag), t.prefix_units);
      at.prefix_len = append(p.data(), static_cast<uint32_t>(p.size()), &at.prefix_at);
    }
  }
  return at;
}

void TWordTypeTable::SetKeys(Wordlist_tree_rec& t, const uint8_t* store, const KeySpans& at) {
  t.w_key = at.w_len > 0 ? store + at.w_at : nullptr;
  t.w_key_len = at.w_len;
  t.prefix_key = at.prefix_len > 0 ? store + at.prefix_at : nullptr;
  t.prefix_key_len = at.prefix_len;
  t.w_key_head = KeyHead(t.w_key, t.w_key_len);
}

void TWordTypeTable::MakeKeysNow(Wordlist_tree_rec& t) {
  key_scratch_.clear();
  const KeySpans at = AppendKeys(collator_, t, key_scratch_);
  uint8_t* kept = nullptr;
  if (!key_scratch_.empty()) {
    kept = static_cast<uint8_t*>(arena_.Allocate(key_scratch_.size(), 1));
    std::memcpy(kept, key_scratch_.data(), key_scratch_.size());
  }
  SetKeys(t, kept, at);
}

void TWordTypeTable::MakeKeysOfPart(const UCollator* c, const std::vector<Wordlist_tree_rec*>& types, size_t parts,
                                    size_t k, std::vector<uint8_t>& store) const {
  const size_t first = EndPartBound(types.size(), parts, k), last = EndPartBound(types.size(), parts, k + 1);
  store.reserve((last - first) * 24);
  std::vector<KeySpans> spans(last - first);
  for (size_t i = first; i < last; ++i) spans[i - first] = AppendKeys(c, *types[i], store);
  // The store no longer moves: the keys can point into it.
  for (size_t i = first; i < last; ++i) SetKeys(*types[i], store.data(), spans[i - first]);
}

namespace {

// A clone of a collator, closed with the object (nullptr when the clone
// fails or there is no collator).
struct OwnCollator {
  UCollator* c = nullptr;
  explicit OwnCollator(const UCollator* from) {
    if (from == nullptr) return;
    UErrorCode err = U_ZERO_ERROR;
    c = ucol_clone(from, &err);
    if (U_FAILURE(err)) {
      if (c != nullptr) ucol_close(c);
      c = nullptr;
    }
  }
  ~OwnCollator() {
    if (c != nullptr) ucol_close(c);
  }
  OwnCollator(const OwnCollator&) = delete;
  OwnCollator& operator=(const OwnCollator&) = delete;
};

}  // namespace

void TWordTypeTable::MakeMissingKeys(int32_t threads) {
  FinishKeysAhead();
  const size_t n = unkeyed_.size();
  if (n == 0) return;
  const size_t parts = EndPartsFor(n, threads, kLeastKeysPerPart);
  const size_t first_block = key_blocks_.size();
  key_blocks_.resize(first_block + parts);
  RunEndParts(n, parts, threads, [&](size_t k, size_t, size_t) {
    // A collator of its own for each part on several threads.
    const OwnCollator own(parts > 1 ? collator_ : nullptr);
    const UCollator* c = own.c != nullptr ? own.c : collator_;
    MakeKeysOfPart(c, unkeyed_, parts, k, key_blocks_[first_block + k]);
  });
  unkeyed_.clear();
  unkeyed_.shrink_to_fit();
}

struct TWordTypeTable::KeysAhead {
  std::vector<Wordlist_tree_rec*> types;
  size_t parts = 0;
  std::vector<std::vector<uint8_t>> blocks;  // one per part
  std::atomic<size_t> next{0};               // the next part to take
  std::atomic<bool> failed{false};
  std::vector<std::unique_ptr<OwnCollator>> collators;  // one per thread, cloned here
  std::vector<std::thread> threads;
};

void TWordTypeTable::TakeKeysAheadParts(const TWordTypeTable& table, KeysAhead& ahead, const UCollator* c) {
  for (;;) {
    const size_t k = ahead.next.fetch_add(1);
    if (k >= ahead.parts) return;
    try {
      table.MakeKeysOfPart(c, ahead.types, ahead.parts, k, ahead.blocks[k]);
    } catch (...) {
      ahead.failed = true;  // its types are left without keys
    }
  }
}

void TWordTypeTable::StartKeysAhead(int32_t threads) {
  if (threads < 1 || keys_ahead_ || collator_ == nullptr || unkeyed_.size() < 2 * kLeastKeysPerPart) return;
  auto ahead = std::make_unique<KeysAhead>();
  ahead->parts = EndPartsFor(unkeyed_.size(), threads + 1, kLeastKeysPerPart);
  ahead->blocks.resize(ahead->parts);
  // Room for the blocks, so that keeping them cannot fail.
  key_blocks_.reserve(key_blocks_.size() + ahead->parts);
  ahead->types.swap(unkeyed_);
  KeysAhead& a = *ahead;
  keys_ahead_ = std::move(ahead);
  try {
    for (int32_t i = 0; i < threads; ++i) {
      a.collators.push_back(std::make_unique<OwnCollator>(collator_));
      const UCollator* c = a.collators.back()->c;
      if (c == nullptr) break;
      a.threads.emplace_back([this, &a, c] { TakeKeysAheadParts(*this, a, c); });
    }
  } catch (...) {
    // Fewer threads (or none): what they leave is made when they are finished.
  }
}

void TWordTypeTable::FinishKeysAhead() {
  if (!keys_ahead_) return;
  KeysAhead& a = *keys_ahead_;
  // The calling thread takes what is left, with the table's own collator.
  TakeKeysAheadParts(*this, a, collator_);
  for (std::thread& t : a.threads) t.join();
  a.threads.clear();
  for (std::vector<uint8_t>& block : a.blocks) key_blocks_.push_back(std::move(block));  // room reserved
  if (a.failed) {
    try {
      for (Wordlist_tree_rec* t : a.types)
        if (t->w_key_len == kSortKeysNotMade) unkeyed_.push_back(t);
    } catch (...) {
      // A type left without keys still compares by keys made for the comparison.
    }
  }
  keys_ahead_.reset();
}

template <class C>
Wordlist_tree_rec* TWordTypeTable::Create(const C* w, uint32_t w_units, const C* prefix,
                                          uint32_t prefix_units, uint16_t tag, bool seed, uint32_t key_hash,
                                          uint32_t word_hash) {
  // One block, on cache lines of its own: the record, the word, the prefix
  // and the division frequencies.
  const size_t rec_bytes = sizeof(Wordlist_tree_rec);
  const size_t w_bytes = (static_cast<size_t>(w_units) + 1) * sizeof(C);
  const size_t p_bytes = prefix_units > 0 ? (static_cast<size_t>(prefix_units) + 1) * sizeof(C) : 0;
  const size_t div_at = (rec_bytes + w_bytes + p_bytes + alignof(int32_t) - 1) & ~(alignof(int32_t) - 1);
  const size_t div_bytes = static_cast<size_t>(divisions_) * sizeof(int32_t);
  auto* block = static_cast<uint8_t*>(arena_.Allocate(div_at + div_bytes, alignof(Wordlist_tree_rec)));
  auto* t = new (block) Wordlist_tree_rec{};
  C* wc = reinterpret_cast<C*>(block + rec_bytes);
  if (w_units > 0) std::memcpy(wc, w, w_units * sizeof(C));
  wc[w_units] = C(0);
  t->w = wc;
  t->w_units = w_units;
  std::memcpy(t->w_head, w, std::min<size_t>(w_units * sizeof(C), kWordHeadBytes));
  if (prefix_units > 0) {
    C* pc = reinterpret_cast<C*>(block + rec_bytes + w_bytes);
    std::memcpy(pc, prefix, prefix_units * sizeof(C));
    pc[prefix_units] = C(0);
    t->prefixo_or_tag = pc;
  } else {
    t->prefixo_or_tag = const_cast<void*>(empty_);
  }
  t->division_freqs = reinterpret_cast<int32_t*>(block + div_at);
  std::memset(t->division_freqs, 0, div_bytes);
  t->prefix_units = prefix_units;
  t->tag_number_1Based = tag;
  t->seed = seed;
  t->sequence = static_cast<uint32_t>(types_.size());
  if (types_.size() == types_.capacity() && memory_ahead_) GrowTypeLists();
  types_.push_back(t);
  if (seed || !defer_keys_) {
    MakeKeysNow(*t);
  } else {
    t->w_key_len = kSortKeysNotMade;
    unkeyed_.push_back(t);
  }
  if (seed) {
    ++seeds_;
    return t;
  }
  if (!any_tag_) {
    any_tag_ = true;
    shared_tag_ = tag;
  } else if (tag != shared_tag_) {
    mixed_tags_ = true;
  }
  AddToWordIndex(t, word_hash);
  AddCacheKey(t, false, key_hash);
  return t;
}

int TWordTypeTable::Compare(const Wordlist_tree_rec& a, const Wordlist_tree_rec& b) const {
  if (&a == &b) return 0;
  if (a.w_key_len == kSortKeysNotMade || b.w_key_len == kSortKeysNotMade) [[unlikely]] {
    // Copies of the two with their keys, for this comparison only.
    Wordlist_tree_rec x = a, y = b;
    std::vector<uint8_t> x_keys, y_keys;
    if (x.w_key_len == kSortKeysNotMade) {
      const KeySpans at = AppendKeys(collator_, x, x_keys);
      SetKeys(x, x_keys.data(), at);
    }
    if (y.w_key_len == kSortKeysNotMade) {
      const KeySpans at = AppendKeys(collator_, y, y_keys);
      SetKeys(y, y_keys.data(), at);
    }
    return Compare(x, y);
  }
  if (a.w_key_head != b.w_key_head) return a.w_key_head < b.w_key_head ? -1 : 1;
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

void TWordTypeTable::TypesInOrder(std::vector<void*>& out, int32_t threads) {
  MakeMissingKeys(threads);
  // A type with the first 16 bytes of its word key as two big-endian
  // numbers (zero-padded), so that most comparisons read no type: two
  // types whose heads differ order as their keys do; Compare decides ties.
  struct Keyed {
    uint64_t head;
    uint64_t head2;
    Wordlist_tree_rec* type;
  };
  auto keyed_of = [](Wordlist_tree_rec* t) {
    uint64_t head2 = 0;
    if (t->w_key_len != kSortKeysNotMade && t->w_key_len > 8)
      head2 = __builtin_bswap64(LoadPartial(t->w_key + 8, std::min<uint32_t>(t->w_key_len - 8, 8)));
    return Keyed{t->w_key_head, head2, t};
  };
  auto less = [this](const Keyed& a, const Keyed& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.head2 != b.head2) return a.head2 < b.head2;
    return Compare(*a.type, *b.type) < 0;
  };
  const size_t n = types_.size();
  out.resize(n);
  const size_t buckets = std::min<size_t>(EndPartsFor(n, threads, kLeastTypesPerBucket), UINT16_MAX);
  if (buckets <= 1) {
    std::unique_ptr<Keyed[]> keyed(new Keyed[n]);
    for (size_t i = 0; i < n; ++i) keyed[i] = keyed_of(types_[i]);
    std::sort(keyed.get(), keyed.get() + n, less);
    for (size_t i = 0; i < n; ++i) out[i] = keyed[i].type;
    return;
  }
  // On several threads, a sort by buckets of the final order: splitters
  // taken from an even sample of the types cut the order into buckets,
  // each type is placed in its bucket (in parts), and each bucket is sorted
  // on its own, straight into its place in out. The order is total, so the
  // result is the one order a single sort gives; there is no merge.
  constexpr size_t kSamplesPerBucket = 32;
  const size_t samples = std::min(n, buckets * kSamplesPerBucket);
  std::vector<Keyed> sample(samples);
  for (size_t s = 0; s < samples; ++s) sample[s] = keyed_of(types_[(2 * s + 1) * n / (2 * samples)]);
  std::sort(sample.begin(), sample.end(), less);
  std::vector<Keyed> splitters(buckets - 1);
  for (size_t j = 1; j < buckets; ++j) splitters[j - 1] = sample[j * samples / buckets];
  // Each type's bucket (the splitters at or before it), in parts; then
  // per part and bucket the count, for the places of the scatter below.
  // The scratch is written whole before it is read: left uninitialised, so
  // that its fresh pages are first touched by the parts that fill them.
  const size_t parts = buckets;
  std::unique_ptr<Keyed[]> keyed(new Keyed[n]);
  std::unique_ptr<uint16_t[]> bucket_of(new uint16_t[n]);
  std::vector<size_t> at(parts * buckets, 0);  // counts, then the next place
  RunEndParts(n, parts, threads, [&](size_t part, size_t first, size_t last) {
    size_t* count = at.data() + part * buckets;
    for (size_t i = first; i < last; ++i) {
      keyed[i] = keyed_of(types_[i]);
      const auto b = static_cast<size_t>(std::upper_bound(splitters.begin(), splitters.end(), keyed[i], less) -
                                         splitters.begin());
      bucket_of[i] = static_cast<uint16_t>(b);
      ++count[b];
    }
  });
  std::vector<size_t> bucket_at(buckets + 1, 0);
  size_t place = 0;
  for (size_t b = 0; b < buckets; ++b) {
    bucket_at[b] = place;
    for (size_t part = 0; part < parts; ++part) {
      const size_t c = at[part * buckets + b];
      at[part * buckets + b] = place;
      place += c;
    }
  }
  bucket_at[buckets] = place;
  std::unique_ptr<Keyed[]> placed(new Keyed[n]);
  RunEndParts(n, parts, threads, [&](size_t part, size_t first, size_t last) {
    size_t* next = at.data() + part * buckets;
    for (size_t i = first; i < last; ++i) placed[next[bucket_of[i]]++] = keyed[i];
  });
  RunEndParts(buckets, buckets, threads, [&](size_t b, size_t, size_t) {
    Keyed* from = placed.get() + bucket_at[b];
    Keyed* to = placed.get() + bucket_at[b + 1];
    std::sort(from, to, less);
    for (Keyed* k = from; k != to; ++k) out[static_cast<size_t>(k - placed.get())] = k->type;
  });
}

void TWordTypeTable::ConvertToUnicode() {
  if (unicode_) return;
  FinishKeysAhead();
  unicode_ = true;
  const void* empty = arena_.CopyString<char16_t>(u"", 0);
  empty_ = empty;
  for (Wordlist_tree_rec* t : types_) {
    const std::u16string w = Widened(static_cast<const char*>(t->w), t->w_units);
    t->w = arena_.CopyString(w.data(), w.size());
    t->w_units = static_cast<uint32_t>(w.size());
    std::memset(t->w_head, 0, kWordHeadBytes);
    std::memcpy(t->w_head, w.data(), std::min<size_t>(w.size() * 2, kWordHeadBytes));
    if (t->prefix_units > 0) {
      const std::u16string p = Widened(static_cast<const char*>(t->prefixo_or_tag), t->prefix_units);
      t->prefixo_or_tag = arena_.CopyString(p.data(), p.size());
      t->prefix_units = static_cast<uint32_t>(p.size());
    } else {
      t->prefixo_or_tag = const_cast<void*>(empty);
    }
  }
  RebuildIndexes();
}

void TWordTypeTable::RebuildIndexes() {
  cache_.Zero();
  cache_used_ = 0;
  ClearFront();
  word_index_.Zero();
  word_index_used_ = 0;
  for (Wordlist_tree_rec* t : types_) {
    t->next_same_word = nullptr;
    t->last_same_word = t->sequence;
  }
  for (Wordlist_tree_rec* t : types_) {
    if (t->seed) continue;
    AddToWordIndex(t, unicode_ ? HashUnits(static_cast<const char16_t*>(t->w), t->w_units, 0)
                               : HashUnits(static_cast<const char*>(t->w), t->w_units, 0));
    // The own spellings in the new encoding, so that the cache stays
    // complete.
    AddCacheKey(t, false,
                unicode_ ? KeyHash(static_cast<const char16_t*>(t->w), t->w_units,
                                   static_cast<const char16_t*>(t->prefixo_or_tag), t->prefix_units,
                                   t->tag_number_1Based)
                         : KeyHash(static_cast<const char*>(t->w), t->w_units,
                                   static_cast<const char*>(t->prefixo_or_tag), t->prefix_units,
                                   t->tag_number_1Based));
  }
}

template Wordlist_tree_rec* TWordTypeTable::AliasMatch<char>(const void*, const char*, uint32_t, const char*,
                                                             uint32_t, uint16_t);
template Wordlist_tree_rec* TWordTypeTable::AliasMatch<char16_t>(const void*, const char16_t*, uint32_t,
                                                                 const char16_t*, uint32_t, uint16_t);
template Wordlist_tree_rec* TWordTypeTable::FindMiss<char>(const char*, uint32_t, const char*, uint32_t, uint16_t,
                                                           uint32_t);
template Wordlist_tree_rec* TWordTypeTable::FindMiss<char16_t>(const char16_t*, uint32_t, const char16_t*, uint32_t,
                                                               uint16_t, uint32_t);
template Wordlist_tree_rec* TWordTypeTable::Create<char>(const char*, uint32_t, const char*, uint32_t, uint16_t,
                                                         bool, uint32_t, uint32_t);
template Wordlist_tree_rec* TWordTypeTable::Create<char16_t>(const char16_t*, uint32_t, const char16_t*, uint32_t,
                                                             uint16_t, bool, uint32_t, uint32_t);

}  // namespace qs
