#include "wordlists/WordlistChunkWorkers.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/encodings.h"
#include "platform/locale.h"
#include "wordlists/WordlistIndexHandOver.h"

namespace qs {

namespace {

using rt::ReserveOnLargePages;

// The same, and n elements.
template <class V>
void SizeOnLargePages(V& v, size_t n) {
  if (n == 0 || v.size() >= n) return;
  ReserveOnLargePages(v, n);
  v.resize(n);
}

// The distinct spellings of one chunk, numbered in order of first
// occurrence. Its table and list are the job's, so that a recycled job
// brings its memory along instead of asking for fresh pages every chunk.
//
// A slot holds a spelling's hash, its length (up to 254 units; 255: that
// or more) and its number plus one, so that a probe compares a spelling
// without reading its record unless hash and length match; a spelling of
// at most 16 bytes is then compared by the key's head, longer ones in the
// text. The table is sized from the distinct spellings of the job's last
// chunk (most chunks of a text have about as many), so that it stays small
// enough to be read from the cache.
template <class C>
class TLocalSpellings {
 public:
  // Spelling numbers a slot holds (one more than the largest): a chunk has
  // far fewer tokens; a spelling beyond it is left to the tree.
  static constexpr uint32_t kMostSpellings = (uint32_t{1} << 24) - 2;

  TLocalSpellings(TChunkJob& job, const C* buf, size_t expected)
      : keys_(job.keys),
        spellings_(job.spellings),
        slots_(job.spelling_slots),
        types_(job.slots),
        word_hashes_(job.word_hashes),
        cache_(job.types_cache.get()),
        unresolved_(job.unresolved),
        buf_(buf) {
    // The last chunk's count when there was one: its table at a quarter
    // full, grown when this chunk has more.
    const size_t distinct = job.last_distinct > 0 ? job.last_distinct * 2 : expected;
    size_t cap = 1024;
    while (cap < distinct * 2) cap *= 2;
    spellings_.clear();
    ReserveOnLargePages(slots_, cap);
    slots_.assign(cap, 0);
    ReserveOnLargePages(spellings_, distinct + 64);
    ReserveOnLargePages(keys_, distinct + 64);
    types_.clear();
    ReserveOnLargePages(types_, distinct + 64);
    word_hashes_.clear();
    ReserveOnLargePages(word_hashes_, distinct + 64);
  }

  // The slot a key's probe starts at, for a prefetch ahead of Intern.
  const void* SlotOf(const TSpellingKey& key) const { return &slots_[key.hash & (slots_.size() - 1)]; }
  // Once that slot is near: the record Intern compares with when the slot
  // holds a spelling of the same hash and length.
  void PrefetchRecord(const TSpellingKey& key, uint32_t units) const {
    const uint64_t v = slots_[key.hash & (slots_.size() - 1)];
    if (v == 0 || (v & ~kIdMask) != SlotTag(key.hash, units)) {
      // Most likely new to the chunk: it is looked for in the shared cache.
      if (cache_ != nullptr) cache_->Prefetch(key.hash);
      return;
    }
    const size_t id = (v & kIdMask) - 1;
    if (size_t{units} * sizeof(C) <= 16) {
      __builtin_prefetch(keys_.data() + id);
    } else {
      __builtin_prefetch(spellings_.data() + id);
    }
  }

  // The number of the spelling w of `units` units whose key is `key`;
  // -1 when the chunk has too many spellings to number.
  int32_t Intern(const C* w, uint32_t units, const TSpellingKey& key) {
    const size_t mask = slots_.size() - 1;
    const uint64_t tag = SlotTag(key.hash, units);
    size_t i = key.hash & mask;
    for (uint64_t v; (v = slots_[i]) != 0; i = (i + 1) & mask) {
      if ((v & ~kIdMask) != tag) continue;
      const auto id = static_cast<int32_t>((v & kIdMask) - 1);
      if (Same(static_cast<size_t>(id), w, units, key)) return id;
    }
    if (spellings_.size() >= kMostSpellings) return -1;
    const auto id = static_cast<int32_t>(spellings_.size());
    spellings_.emplace_back(static_cast<uint32_t>(w - buf_), units);
    keys_.push_back(key);
    slots_[i] = tag | static_cast<uint64_t>(id + 1);
    // Its type, when an earlier chunk resolved it; else kept to learn it.
    Wordlist_tree_rec* rec = nullptr;
    if (cache_ != nullptr) {
      const auto nbytes = static_cast<uint32_t>(units * sizeof(C));
      rec = cache_->Find(key.hash, w, nbytes);
      if (rec == nullptr) {
        unresolved_.locals.push_back(id);
        unresolved_.hashes.push_back(key.hash);
        const auto* b = reinterpret_cast<const uint8_t*>(w);
        unresolved_.bytes.insert(unresolved_.bytes.end(), b, b + nbytes);
        unresolved_.at.push_back(static_cast<uint32_t>(unresolved_.bytes.size()));
      }
    }
    types_.push_back(rec);
    word_hashes_.push_back(rec == nullptr ? TWordTypeTable::WordHash<C>(w, units) : 0);
    if (spellings_.size() * 2 > slots_.size()) Grow();
    return id;
  }

 private:
  static constexpr uint64_t kIdMask = (uint64_t{1} << 24) - 1;
  static uint64_t SlotTag(uint32_t hash, uint32_t units) {
    return (static_cast<uint64_t>(hash) << 32) | (static_cast<uint64_t>(std::min<uint32_t>(units, 255)) << 24);
  }
  bool Same(size_t id, const C* w, uint32_t units, const TSpellingKey& key) const {
    const size_t nbytes = size_t{units} * sizeof(C);
    if (nbytes <= 16) {
      // Equal lengths: the heads hold the whole spellings, zero-filled.
      const TSpellingKey& k = keys_[id];
      return k.head[0] == key.head[0] && k.head[1] == key.head[1];
    }
    const auto& s = spellings_[id];
    return s.second == units && std::memcmp(buf_ + s.first, w, nbytes) == 0;
  }
  void Grow() {
    slots_.assign(slots_.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (size_t id = 0; id < spellings_.size(); ++id) {
      size_t i = keys_[id].hash & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = SlotTag(keys_[id].hash, spellings_[id].second) | static_cast<uint64_t>(id + 1);
    }
  }
  std::vector<TSpellingKey>& keys_;
  std::vector<std::pair<uint32_t, uint32_t>>& spellings_;
  std::vector<uint64_t>& slots_;
  std::vector<Wordlist_tree_rec*>& types_;
  std::vector<uint32_t>& word_hashes_;
  const TSharedTypeCache* cache_;
  TUnresolvedSpellings& unresolved_;
  const C* buf_;
};

// Adds to the shared cache the types the counting thread resolved for the
// job's last chunk, when it counted it in the cache's shape; then keeps the
// spellings of this chunk that the cache lacks.
void LearnTypes(TChunkJob& job) {
  TUnresolvedSpellings& u = job.unresolved;
  if (u.cache != nullptr && job.counted_epoch == u.cache->Epoch()) {
    std::lock_guard<std::mutex> lock(u.cache->Lock());
    uint32_t from = 0;
    for (size_t k = 0; k < u.locals.size(); ++k) {
      const auto l = static_cast<size_t>(u.locals[k]);
      if (l < job.slots.size() && job.slots[l] != nullptr) {
        u.cache->Add(u.hashes[k], u.bytes.data() + from, u.at[k] - from, job.slots[l]);
      }
      from = u.at[k];
    }
  }
  u.Clear();
  u.cache = job.types_cache;
  job.counted_epoch = 0;
}


// Cuts the job's text of units C and shapes the tokens the tree counts by
// their own spelling (those without a kept tag).
template <class C>
void CutAll(TChunkJob& job, C* buf) {
  const TCutRules& r = job.rules;
  job.cut_text = buf;
  uint16_t* kinds = job.kinds_in;
  const int32_t len = job.len;
  job.cuts.clear();
  // About one cut in six characters of real text.
  ReserveOnLargePages(job.cuts, static_cast<size_t>(len) / 4 + 64);
  job.extras.clear();
  job.keys.clear();
  // A job's first chunk guesses its spellings (the table grows when it has
  // more); later ones go by the job's last chunk.
  TLocalSpellings<C> spellings(job, buf, static_cast<size_t>(len) / 32);
  const bool by_spelling = r.tag_treatment != wltt_tag_as_word;
  const uint16_t plain_tag = r.tag_treatment == wltt_ignore_tags ? 0xFFFF : 0;
  // The order-free figures of a chunk of plain words (see
  // TChunkJob::plain_words), made while it is cut; dropped at the first cut
  // that is not a plain word.
  const bool ignore_tags = r.tag_treatment == wltt_ignore_tags;
  bool plain = r.tag_treatment == wltt_ignore_tags || r.tag_treatment == wltt_tag_as_prefix;
  job.earlier.clear();
  job.first_at.clear();
  job.last_at.clear();
  job.occurrences.clear();
  job.lengths.fill(0);
  job.numbers = 0;
  job.markers.clear();
  job.word_cuts.clear();
  if (plain) ReserveOnLargePages(job.earlier, static_cast<size_t>(len) / 4 + 64);
  int32_t ordinal = 0;
  bool markers_alone = false;  // a cut was a marker alone (job.word_cuts)
  // A cut waits in a short ring between the cutting and the look-up of its
  // spelling, so that the table slot its key names is fetched meanwhile;
  // cuts are looked up and recorded in their order.
  struct TPending {
    TCutRecord rec;
    C* word;  // nullptr: nothing to look up
    uint32_t units;
    int32_t length;  // the word's length as counted (blanked tag characters left out)
    bool kept;       // it holds kept tag characters
    TSpellingKey key;
  };
  constexpr size_t kAhead = 16;
  std::array<TPending, kAhead> ring;
  size_t oldest = 0, waiting = 0;
  const auto record = [&](const TPending& p) {
    TCutRecord rec = p.rec;
    if (p.word != nullptr) rec.local = spellings.Intern(p.word, p.units, p.key);
    job.cuts.push_back(rec);
    if (!plain) return;
    const uint16_t slot = rec.MarkerSlot();
    if (rec.at < 0) {
      // A marker alone: the words before it are known, the cut is not one.
      if (slot != 0) job.markers.push_back({ordinal, job.numbers, slot});
      if (!markers_alone) {
        markers_alone = true;
        for (int32_t k = 0; k < ordinal; ++k) job.word_cuts.push_back(k);
      }
      return;
    }
    if (rec.local < 0 || p.kept || p.length < r.min_len || (!ignore_tags && rec.tag_number != 0)) {
      plain = false;
      return;
    }
    ++ordinal;
    if (slot != 0) job.markers.push_back({ordinal, job.numbers, slot});
    if (markers_alone) job.word_cuts.push_back(static_cast<int32_t>(job.cuts.size() - 1));
    const auto l = static_cast<size_t>(rec.local);
    if (l == job.last_at.size()) {
      job.first_at.push_back(ordinal);
      job.last_at.push_back(0);
      job.occurrences.push_back(0);
    }
    job.earlier.push_back(job.last_at[l]);
    job.last_at[l] = ordinal;
    ++job.occurrences[l];
    if (p.length < kWordLengthSlots) ++job.lengths[static_cast<size_t>(p.length)];
    job.numbers += rec.Number() ? 1 : 0;
  };
  int32_t i = 0;
  TCutToken<C> t;
  // Plain words are found 64 kinds at a time; tags and markers go to
  // NextCut's rules (the same cuts as NextCut alone).
  TBlockCutter<C> cutter(buf, kinds, len);
  while (cutter.Next(&i, t)) {
    if (waiting == kAhead) {
      // Half way through the ring, the slot has come: its record is fetched.
      if (const TPending& half = ring[(oldest + kAhead / 2) % kAhead]; half.word != nullptr) {
        spellings.PrefetchRecord(half.key, half.units);
      }
      record(ring[oldest]);
      oldest = (oldest + 1) % kAhead;
      --waiting;
    }
    TPending& p = ring[(oldest + waiting) % kAhead];
    ++waiting;
    TCutRecord& rec = p.rec;
    rec = TCutRecord{};
    rec.at = t.word != nullptr ? static_cast<int32_t>(t.word - buf) : -1;
    rec.taken = t.taken;
    rec.tag_number = t.tag_number;
    static_assert((kTokenPunctuationFollows | kTokenSentenceEnd | kTokenUnitEnd) <= 7);
    rec.bits = static_cast<uint16_t>((t.marker_slot & TCutRecord::kSlotMask) | ((t.flags & 7) << TCutRecord::kFlagsShift) |
                                     (t.number ? TCutRecord::kNumber : 0));
    if (t.blanked != 0 || t.kept != 0) {
      rec.bits |= TCutRecord::kExtras;
      job.extras.push_back(TCutExtras{t.blanked, t.kept});
    }
    p.word = nullptr;
    p.length = t.taken;
    p.kept = t.kept != 0;
    if (t.word != nullptr && t.kept == 0 && by_spelling) {
      int32_t w_len, live;
      UnblankToken(buf, kinds, t, &w_len, &live);
      RewriteToken(t.word, t.number && !r.numbers_included, w_len, r.max_len, r.exact_word_length, &live);
      p.length = w_len;
      if (w_len >= r.min_len) {
        p.word = t.word;
        p.units = static_cast<uint32_t>(std::max(std::min(w_len, live), 0));
        p.key = TWordTypeTable::KeyOf<C>(t.word, p.units, nullptr, 0, plain_tag);
        __builtin_prefetch(spellings.SlotOf(p.key));
      }
    }
  }
  for (; waiting > 0; --waiting) {
    record(ring[oldest]);
    oldest = (oldest + 1) % kAhead;
  }
  job.last_distinct = job.keys.size();
  job.plain_words = plain && job.last_at.size() == job.keys.size();
  // The index looks each word up by its hint: made once a spelling here
  // rather than once a token on the thread that hands the words over.
  job.index_hints.clear();
  if (job.index != nullptr) {
    job.index_hints.resize(job.spellings.size());
    for (size_t l = 0; l < job.spellings.size(); ++l) {
      const auto [at, units] = job.spellings[l];
      job.index_hints[l] = job.index->WordHintOfBytes(buf + at, size_t{units} * sizeof(C));
    }
  }
}

}  // namespace

TSharedTypeCache::TSharedTypeCache(uint64_t epoch) : epoch_(epoch), slots_(kSlots) {}

TSharedTypeCache::~TSharedTypeCache() = default;

namespace {

// A cache slot: the entry's address in the low 48 bits, the high 16 bits of
// its hash above, so that a probe passes other spellings without reading
// their entries.
constexpr int kSlotTagShift = 48;
constexpr uint64_t kSlotAddressMask = (uint64_t{1} << kSlotTagShift) - 1;
uint64_t SlotTagOf(uint32_t hash) { return static_cast<uint64_t>(hash >> 16) << kSlotTagShift; }

}  // namespace

size_t TSharedTypeCache::Probe(uint32_t hash, const void* w, uint32_t nbytes, const Entry** found) const {
  constexpr size_t mask = kSlots - 1;
  const uint64_t tag = SlotTagOf(hash);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t v = std::atomic_ref<uint64_t>(slots_[i]).load(std::memory_order_acquire);
    *found = nullptr;
    if (v == 0) return i;
    if ((v & ~kSlotAddressMask) != tag) continue;
    const auto* e = reinterpret_cast<const Entry*>(v & kSlotAddressMask);
    if (e->hash == hash && e->nbytes == nbytes && std::memcmp(e->Bytes(), w, nbytes) == 0) {
      *found = e;
      return i;
    }
  }
}

Wordlist_tree_rec* TSharedTypeCache::Find(uint32_t hash, const void* w, uint32_t nbytes) const {
  const Entry* e = nullptr;
  Probe(hash, w, nbytes, &e);
  return e != nullptr ? e->rec : nullptr;
}

void TSharedTypeCache::Add(uint32_t hash, const void* w, uint32_t nbytes, Wordlist_tree_rec* rec) {
  if (entries_.size() >= kMostCachedSpellings) return;
  const Entry* there = nullptr;
  const size_t i = Probe(hash, w, nbytes, &there);
  if (there != nullptr) return;
  const uint64_t tag = SlotTagOf(hash);
  Entry e{hash, nbytes, rec, {}};
  if (nbytes <= sizeof e.held) {
    std::memcpy(e.held, w, nbytes);
  } else {
    if (left_ < nbytes) {
      const size_t block = std::max<size_t>(size_t{1} << 20, nbytes);
      blocks_.emplace_back(new uint8_t[block]);
      cur_ = blocks_.back().get();
      left_ = block;
    }
    std::memcpy(cur_, w, nbytes);
    const uint8_t* at = cur_;
    std::memcpy(e.held, &at, sizeof at);
    cur_ += nbytes;
    left_ -= nbytes;
  }
  entries_.push_back(e);
  const auto address = reinterpret_cast<uintptr_t>(&entries_.back());
  // An address the slot cannot hold is not cached (the cache only saves
  // look-ups).
  if ((address & ~kSlotAddressMask) != 0) return;
  // Published whole: a reader that sees the entry sees its fields.
  std::atomic_ref<uint64_t>(slots_[i]).store(tag | address, std::memory_order_release);
}

// The three buffers of a whole chunk of 8-bit text read as UTF-16.
constexpr size_t kWholeChunkBufferBytes = size_t{3} * 2 * kChunkBytes;

TChunkWorkers::TChunkWorkers(int32_t workers, int32_t max_queued)
    : max_queued_(std::max(max_queued, 1)),
      bytes_budget_(static_cast<size_t>(max_queued_) * kWholeChunkBufferBytes / 2) {
  for (int32_t k = 0; k < std::max(workers, 1); ++k) threads_.emplace_back([this] { Work(); });
}

TChunkWorkers::~TChunkWorkers() {
  DropAll();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutting_down_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

namespace {

size_t BufferBytes(const TChunkJob& job) {
  return job.buffers.raw.capacity() * 2 + job.buffers.wide.capacity() * 2 + job.buffers.kinds.capacity() * 2;
}

// The memory a job keeps from chunk to chunk: its buffers, the copies of a
// chunk, and its cuts with the earlier occurrences (the largest of the
// tables it fills).
size_t JobBytes(const TChunkJob& job) {
  return BufferBytes(job) + job.text_a.capacity() + job.text_w.capacity() * 2 + job.kinds.capacity() * 2 +
         job.cuts.capacity() * sizeof(TCutRecord) + job.earlier.capacity() * sizeof(int32_t);
}

// What a job keeps when it has only cut short chunks (a quarter of a whole
// one at most): its three buffers and its cuts.
constexpr size_t kSmallJobBytes = size_t{3} * 2 * (kChunkBytes / 4) + (kChunkBytes / 16) * sizeof(TCutRecord);

}  // namespace

TChunkBuffers SizedChunkBuffers(const TChunkBuffers& like) {
  TChunkBuffers b;
  SizeOnLargePages(b.raw, like.raw.size());
  SizeOnLargePages(b.wide, like.wide.size());
  SizeOnLargePages(b.kinds, like.kinds.size());
  return b;
}

namespace {

// Sized buffers whose pages are there (the raw text is zero-filled by its
// sizing; the others are written a zero a page).
TChunkBuffers TouchedChunkBuffers(size_t raw, size_t wide, size_t kinds) {
  TChunkBuffers b;
  SizeOnLargePages(b.raw, raw);
  SizeOnLargePages(b.wide, wide);
  SizeOnLargePages(b.kinds, kinds);
  rt::TouchLarge(b.wide.data(), b.wide.size() * sizeof(char16_t));
  rt::TouchLarge(b.kinds.data(), b.kinds.size() * sizeof(uint16_t));
  return b;
}

bool BuffersFit(const TChunkBuffers& b, const TChunkBuffers& like) {
  return b.raw.size() >= like.raw.size() && b.wide.size() >= like.wide.size() && b.kinds.size() >= like.kinds.size();
}

}  // namespace

TChunkBuffers TChunkWorkers::NewJobBuffers(const TChunkBuffers& like) {
  TChunkBuffers b;
  // A job beyond those whole chunks need is made for short chunks queued
  // deeper: the reader sizes its empty buffers for the text it reads next,
  // rather than holding more buffers of the size of a long text.
  if (jobs_made_ > max_queued_ + 1) return b;
  bool made_ready = false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (buffers_asked_ > 0) {
    done_cv_.wait(lock, [this] { return !buffers_ready_.empty() || buffers_running_ == 0; });
    if (!buffers_ready_.empty()) {
      b = std::move(buffers_ready_.back());
      buffers_ready_.pop_back();
      made_ready = BuffersFit(b, like);
    } else if (buffers_queued_ > 0) {
      --buffers_queued_;  // one not begun is made here instead
    }
  }
  // One more on its way, so that the next new job finds it ready (no more:
  // a set made and never used is memory held for nothing), up to as many as
  // the jobs the queue may hold, one being filled and the spare one (each
  // job is new once).
  const size_t raw = like.raw.size(), wide = like.wide.size(), kinds = like.kinds.size();
  bool asked = false;
  while (buffers_queued_ + buffers_running_ + static_cast<int32_t>(buffers_ready_.size()) < 1 &&
         buffers_asked_ < max_queued_ + 1) {
    ++buffers_asked_;
    ++buffers_queued_;
    asked = true;
    aside_.push_back([this, raw, wide, kinds] {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (buffers_queued_ == 0) return;  // called off
        --buffers_queued_;
        ++buffers_running_;
      }
      TChunkBuffers made;
      try {
        made = TouchedChunkBuffers(raw, wide, kinds);
      } catch (...) {
        made = TChunkBuffers{};  // the job makes its own (and fails there)
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --buffers_running_;
        buffers_ready_.push_back(std::move(made));
      }
      done_cv_.notify_all();
    });
  }
  lock.unlock();
  if (asked) work_cv_.notify_all();
  return made_ready ? std::move(b) : SizedChunkBuffers(like);
}

std::unique_ptr<TChunkJob> TChunkWorkers::TakeSpare(bool largest) {
  last_job_new_ = spare_.empty();
  if (spare_.empty()) {
    ++jobs_made_;
    return std::make_unique<TChunkJob>();
  }
  size_t pick = spare_.size() - 1;
  for (size_t k = 0; k < spare_.size(); ++k) {
    const size_t a = BufferBytes(*spare_[k]), b = BufferBytes(*spare_[pick]);
    if (largest ? a > b : a < b) pick = k;
  }
  std::unique_ptr<TChunkJob> job = std::move(spare_[pick]);
  spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(pick));
  return job;
}

std::unique_ptr<TChunkJob> TChunkWorkers::FreeJob() {
  // The job with the largest buffers: a reader handing its chunk over gets
  // them for its next chunk.
  std::unique_ptr<TChunkJob> job = TakeSpare(true);
  job->done.store(false, std::memory_order_relaxed);
  job->cancelled.store(false, std::memory_order_relaxed);
  job->error = nullptr;
  job->step = nullptr;
  job->text = 0;
  job->text_end = false;
  return job;
}

void TChunkWorkers::Submit(std::unique_ptr<TChunkJob> job) {
  TChunkJob* p = job.get();
  if (job->step) {
    job->done.store(true, std::memory_order_relaxed);
    queue_.push_back(std::move(job));
    return;
  }
  ++chunks_queued_;
  if (job->len > kChunkBytes / 4) long_chunk_seen_ = true;
  // The reader's buffers handed over, or the copies of the chunk.
  job->queued_bytes = BufferBytes(*job) + job->text_a.capacity() + job->text_w.capacity() * 2 + job->kinds.capacity() * 2;
  queued_bytes_ += job->queued_bytes;
  queue_.push_back(std::move(job));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(p);
  }
  work_cv_.notify_one();
}

bool TChunkWorkers::WaitFront() {
  if (queue_.empty()) return true;
  TChunkJob* front = queue_.front().get();
  std::unique_lock<std::mutex> lock(mutex_);
  return done_cv_.wait_for(lock, std::chrono::milliseconds(5),
                           [front] { return front->done.load(std::memory_order_acquire); });
}

std::unique_ptr<TChunkJob> TChunkWorkers::PopFront() {
  std::unique_ptr<TChunkJob> job = std::move(queue_.front());
  queue_.pop_front();
  if (!job->step) {
    --chunks_queued_;
    queued_bytes_ -= job->queued_bytes;
  }
  return job;
}

void TChunkWorkers::Recycle(std::unique_ptr<TChunkJob> job) {
  // A step holds no buffers worth keeping (and what it holds goes now).
  if (job->step) return;
  // Jobs beyond those of whole chunks are kept while what they hold is
  // small: the short chunks queued beyond them come back as often. One that
  // cut a long chunk goes with its memory.
  if (spare_.size() < static_cast<size_t>(max_queued_) + 1 ||
      (spare_.size() < static_cast<size_t>(kMostQueuedChunks) + 1 && JobBytes(*job) <= kSmallJobBytes)) {
    spare_.push_back(std::move(job));
  }
}

void TChunkWorkers::CancelAll() {
  for (auto& job : queue_) job->cancelled.store(true, std::memory_order_relaxed);
}

void TChunkWorkers::CancelText(int32_t text) {
  for (auto& job : queue_) {
    if (!job->step && job->text == text) job->cancelled.store(true, std::memory_order_relaxed);
  }
}

void TChunkWorkers::CancelTextsAfter(int32_t text) {
  for (auto& job : queue_) {
    if (!job->step && job->text > text) job->cancelled.store(true, std::memory_order_relaxed);
  }
}

void TChunkWorkers::DropAll() {
  CancelAll();
  while (!queue_.empty()) {
    while (!WaitFront()) {
    }
    Recycle(PopFront());
  }
}

bool TChunkWorkers::AnyQueuedUnicode() const {
  for (const auto& job : queue_) {
    if (job->unicode_in) return true;
  }
  return false;
}

void TChunkWorkers::RunAside(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutting_down_) return;
    aside_.push_back(std::move(task));
  }
  work_cv_.notify_one();
}

void TChunkWorkers::TakeParts(TParts& p) {
  for (size_t j; (j = p.next.fetch_add(1, std::memory_order_relaxed)) < p.n;) {
    try {
      (*p.part)(j);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!p.failure) p.failure = std::current_exception();
    }
  }
}

void TChunkWorkers::RunParts(size_t n, const std::function<void(size_t)>& part) {
  TParts p;
  p.part = &part;
  p.n = n;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    parts_ = &p;
  }
  // Only the workers waiting for a chunk are asleep here.
  work_cv_.notify_all();
  TakeParts(p);
  {
    // No worker joins once the parts are withdrawn; those that joined
    // finish the part they took.
    std::unique_lock<std::mutex> lock(mutex_);
    parts_ = nullptr;
    parts_cv_.wait(lock, [&p] { return p.helpers == 0; });
  }
  if (p.failure) std::rethrow_exception(p.failure);
}

void TChunkWorkers::Work() {
  for (;;) {
    TChunkJob* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Parts go first. Their next number moves without the lock (the
      // calling thread takes parts too), so a worker woken for parts may
      // find none left: it looks again at everything before it waits.
      for (;;) {
        if (PartsWaiting()) {
          TParts& p = *parts_;
          ++p.helpers;
          lock.unlock();
          TakeParts(p);
          lock.lock();
          if (--p.helpers == 0) parts_cv_.notify_all();
          continue;
        }
        if (shutting_down_ || !pending_.empty() || !aside_.empty()) break;
        work_cv_.wait(lock);
      }
      if (shutting_down_ && pending_.empty()) return;
      if (!aside_.empty()) {
        std::function<void()> task = std::move(aside_.front());
        aside_.pop_front();
        lock.unlock();
        task();
        continue;
      }
      job = pending_.front();
      pending_.pop_front();
    }
    if (!job->cancelled.load(std::memory_order_relaxed)) {
      try {
        Cut(*job);
      } catch (...) {
        job->error = std::current_exception();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->done.store(true, std::memory_order_release);
    }
    done_cv_.notify_all();
  }
}

void TChunkWorkers::Cut(TChunkJob& job) {
  if (chunk_worker_test_hook != nullptr) chunk_worker_test_hook(job.start_of_buffer);
  LearnTypes(job);
  job.keys.clear();
  job.slots.clear();
  job.index_hints.clear();
  job.plain_words = false;
  if (!job.has_kinds) return;
  const TCutRules& r = job.rules;
  const auto len = static_cast<size_t>(job.len);
  // The reader's last kinds passes, as it would have run them (before the
  // text is upper-cased): on a UTF-16 chunk together with the upper-casing,
  // in stripes that stay in the cache.
  const TWordCharacterPass& p = job.word_characters;
  const size_t sentence_end_slot = static_cast<size_t>(kSentenceEndSlot - kFirstMarkerSlot);
  if (job.unicode_in) {
    auto* w = static_cast<char16_t*>(job.text_in);
    if (p.wanted) {
      const int32_t ends = RunChunkPassesInStripes(p.tags.wanted ? &p.tags : nullptr, &p.settings, r.upper, r.lcid,
                                                   w, job.kinds_in, len);
      if (p.tags.wanted && p.tags.sentence_ends) job.markers_found[sentence_end_slot] = ends;
    } else if (r.upper) {
      rt::UpperCaseInPlace(r.lcid, w, len);
    }
    CutAll(job, w);
    return;
  }
  if (p.wanted) {
    if (p.tags.wanted) {
      const int32_t ends = RunDeferredTagPasses(p.tags, false, job.text_in, job.kinds_in, len);
      if (p.tags.sentence_ends) job.markers_found[sentence_end_slot] = ends;
    }
    PrepareWordCharacters(false, job.text_in, job.kinds_in, len, p.settings);
  }
  auto* a = static_cast<char*>(job.text_in);
  if (r.upper) rt::UpperCaseAnsiInPlace(r.lcid, r.code_page, a, len);
  if (!job.unicode_out) {
    CutAll(job, a);
    return;
  }
  // An 8-bit chunk for a tree that will hold UTF-16 words: widened byte by
  // byte, as the tree widens it.
  const rt::CodePageMap* map = rt::GetCodePageMap(r.table_code_page);
  job.text_w.resize(len + 2);
  for (size_t i = 0; i < len; ++i) {
    const auto b = static_cast<uint8_t>(a[i]);
    job.text_w[i] = map != nullptr ? map->to_utf16[b] : static_cast<char16_t>(b);
  }
  job.text_w[len] = job.text_w[len + 1] = u'\0';
  CutAll(job, job.text_w.data());
}

void TChunkWorkers::SwapSpareBuffers(const TChunkMemorySwap& swap, bool sized) {
  std::unique_ptr<TChunkJob> job = TakeSpare(sized);
  swap(job->buffers);
  Recycle(std::move(job));
}

}  // namespace qs
