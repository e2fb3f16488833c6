/*
 * Holds the data of one hit's line: its record, its text and the list entry that owns both. The
 * text is kept whole, or cut to a short part around the hit and the words its positions point at,
 * with the whole line's length and hash noted beside it. Readers index units by their place in the
 * whole line, so they work on either form as long as the units they ask for are held. The whole
 * text of a short line comes back from a strip shared by many lines, which may be spilt to a
 * scratch file, or through the entry's parent list. The rest converts records to and from their
 * stored layout and walks the sort positions around the hit.
 */
#include "vedivarance/HitlinerEntry.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "engine/BaseDataClass.h"
#include "platform/cpu_features.h"
#include "vedivarance/LineMemory.h"

namespace qs {

// One constant default set, made on first use and shared, so reading the rare parts of a record
// that has none needs no allocation.
const THitlinerEntryRec::TRareParts& THitlinerEntryRec::NoRareParts() {
  static const TRareParts none{};
  return none;
}

// The flag empty_tag_context_ counts only while the record has no rare parts; once they exist, the
// word held there is the answer.
const THolderWord& THitlinerEntryRec::tag_context() const {
  // The shared empty word serves either encoding; its disposer passes it by.
  static const THolderWord empty(AllocWordW(0));
  return !rare_ && empty_tag_context_ ? empty : Rare().tag_context;
}

namespace {

// The fields a line's record in memory and the stored record share, either way.
template <class From, class To>
void CopyRecordFields(const From& from, To& to) {
  // Runs in both directions, so a field added to both records must be listed here too, or it is
  // lost on the way out and back. The sentinel and the spare bytes are left to the callers.
  to.byte_position = from.byte_position;
  to.hit_characters = from.hit_characters;
  to.word_num = from.word_num;
  to.filename_num_original = from.filename_num_original;
  to.sw_number = from.sw_number;
  to.vedivarance_line_mean_word_rank = from.vedivarance_line_mean_word_rank;
  to.has_percent = from.has_percent;
  to.ExtraHitlinerEntryDatNum = from.ExtraHitlinerEntryDatNum;
  to.tag_context_sort_Ptrpos = from.tag_context_sort_Ptrpos;
  to.sw_contains_a_tag = from.sw_contains_a_tag;
  to.midpoint = from.midpoint;
  to.sw_starts = from.sw_starts;
  to.sw_finishes = from.sw_finishes;
  to.tag_context_distance_from_SW = from.tag_context_distance_from_SW;
  to.merge_num = from.merge_num;
  to.conc_line_chars = from.conc_line_chars;
  to.percent_of_file = from.percent_of_file;
  to.tag_number_1_based = from.tag_number_1_based;
  to.byte_size_of_file = from.byte_size_of_file;
  to.textfile_date = from.textfile_date;
  to.extras = from.extras;
  std::copy(std::begin(from.fixed_sort_positions), std::end(from.fixed_sort_positions), to.fixed_sort_positions);
}

// The spare bytes of the stored record, either way.
template <class From, class To>
void CopySpares(const From& from, To& to) {
  to.spare_percent_of_file = from.spare_percent_of_file;
  to.spare_ColouringTag_at_centre_word = from.spare_ColouringTag_at_centre_word;
  to.spare_showing_empty_tag_by_SW = from.spare_showing_empty_tag_by_SW;
  to.spareB = from.spareB;
  std::copy(std::begin(from.spare), std::end(from.spare), to.spare);
  std::copy(std::begin(from.padding220), std::end(from.padding220), to.padding220);
}

}  // namespace

THitlinerEntryRecStored THitlinerEntryRec::StoredBase() const {
  // Starting from a value-initialised record means that a field neither copy sets holds a fixed
  // default, not leftover memory.
  THitlinerEntryRecStored s{};
  s.sentinel = kHitlinerSentinel;
  CopyRecordFields(base, s);
  CopySpares(Rare().spares.Get(), s);
  return s;
}

void THitlinerEntryRec::SetStoredBase(const THitlinerEntryRecStored& stored) {
  base = THitlinerEntryRecBase{};
  CopyRecordFields(stored, base);
  // The spares go through a local copy so that they can be tested before any rare parts are
  // allocated for them. A record that already has rare parts takes them even when all are zero,
  // which overwrites those of an earlier load.
  THitlinerStoredSpares spares;
  CopySpares(stored, spares);
  // Held only when a byte is set (THeldIfSet), in the rare parts only then.
  if (rare_ || THeldIfSet<THitlinerStoredSpares>::AnySet(spares)) MutableRare().spares.Set(spares);
}

// The first call turns the empty-tag-context flag into a real empty word. Without that step
// tag_context() would change from an empty word to a null one as soon as some other rare part was
// set.
THitlinerEntryRec::TRareParts& THitlinerEntryRec::MutableRare() {
  if (!rare_) {
    rare_ = std::make_unique<TRareParts>();
    if (empty_tag_context_) rare_->tag_context.reset(AllocWordW(0));
    empty_tag_context_ = false;
  }
  return *rare_;
}

// Without rare parts a flag is enough, which spares the record an allocation just to say that its
// tag context is empty.
void THitlinerEntryRec::SetEmptyTagContext() {
  if (rare_)
    rare_->tag_context.reset(AllocWordW(0));
  else
    empty_tag_context_ = true;
}

// A word may have been cut from line memory or allocated on its own. ReleaseLineBlock reports
// whether it took the block; only a block it did not take goes to DisposeWord, so nothing is freed
// twice.
void THolderWordDisposer::operator()(void* word) const {
  if (!ReleaseLineBlock(word)) DisposeWord(word);
}

// Entries come from line memory too, so the matching delete must offer the block there first and
// use the global delete only when it is refused.
void* TVedivaranceEntry::operator new(size_t bytes) { return AllocateLineBlock(bytes); }

void TVedivaranceEntry::operator delete(void* p) {
  if (!ReleaseLineBlock(p)) ::operator delete(p);
}

// ---- lines kept short ----

size_t WholeLineUnits(const THitlinerEntryRec& rec, bool unicode) {
  // A kept_from of 0 or more marks a short line. Its word would give only the length of the kept
  // part, so the noted length of the whole line is used.
  if (rec.kept_from >= 0) return static_cast<size_t>(rec.whole_units);
  const void* w = rec.conc_line.get();
  return unicode ? WordLengthW(static_cast<const char16_t*>(w)) : WordLengthA(static_cast<const char*>(w));
}

size_t HeldLineUnits(const THitlinerEntryRec& rec, bool unicode) {
  const void* w = rec.conc_line.get();
  if (!w) return 0;
  // A narrow kept part has one byte a unit even in a Unicode list, so kept_narrow must be tested
  // before the word is measured as UTF-16.
  if (!unicode || rec.kept_narrow) return WordLengthA(static_cast<const char*>(w));
  return WordLengthW(static_cast<const char16_t*>(w));
}

namespace {
// n units of one byte each as UTF-16.
void WidenUnits(const void* bytes, size_t n, char16_t* out) {
  // Reading through unsigned char matters for bytes from 0x80 up: 0xE9 must become 0x00E9, where a
  // signed char would be extended to 0xFFE9.
  const auto* from = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < n; ++i) out[i] = from[i];
}
// Units [at, at + n) of a narrow kept part, widened into wide.
const char16_t* Widened(const THitlinerEntryRec& rec, size_t at, size_t n, std::u16string& wide) {
  // The pointer returned is into wide and holds only until wide is changed or destroyed.
  wide.resize(n);
  WidenUnits(static_cast<const unsigned char*>(rec.conc_line.get()) + at, n, wide.data());
  return wide.data();
}
}  // namespace

// Here from counts in the whole line, and the result is null when the units asked for are not all
// held. With kept_from 40 and 30 units kept, from 45 and count 10 gives the kept part's unit 5,
// while from 65 and count 10 would end at 75, past 70, and gives null. The pointer is into the
// record's word or, for a narrow part, into wide.
const void* LineUnitsAt(const THitlinerEntryRec& rec, size_t from, size_t count, bool unicode, std::u16string& wide) {
  const void* w = rec.conc_line.get();
  if (!w) return nullptr;
  const size_t unit = unicode ? 2 : 1;
  if (rec.kept_from < 0) {
    if (from + count > WholeLineUnits(rec, unicode)) return nullptr;
    return static_cast<const char*>(w) + from * unit;
  }
  const size_t kept = HeldLineUnits(rec, unicode);
  const size_t first = static_cast<size_t>(rec.kept_from);
  if (from < first || from + count > first + kept) return nullptr;
  if (unicode && rec.kept_narrow) return Widened(rec, from - first, count, wide);
  return static_cast<const char*>(w) + (from - first) * unit;
}

// Gives a base that whole-line indexes can be added to. For a UTF-16 part with kept_from 40 it
// lies 80 bytes before the kept part, so index 40 lands on its first unit. Only indexes inside the
// kept part may be read through it.
const void* LineOrigin(const THitlinerEntryRec& rec, bool unicode, std::u16string& wide) {
  const char* w = static_cast<const char*>(rec.conc_line.get());
  if (!w || rec.kept_from < 0) return w;
  if (unicode && rec.kept_narrow) w = reinterpret_cast<const char*>(Widened(rec, 0, HeldLineUnits(rec, true), wide));
  return w - static_cast<ptrdiff_t>(rec.kept_from) * (unicode ? 2 : 1);
}

// Writes the line at its full length with the kept part in its true place and spaces elsewhere, so
// positions counted in the whole line still fit. The buffer out must have room for WholeLineUnits
// units.
void CopyLineShape(const THitlinerEntryRec& rec, bool unicode, void* out) {
  const size_t units = WholeLineUnits(rec, unicode);
  const size_t unit = unicode ? 2 : 1;
  const void* w = rec.conc_line.get();
  if (!w || units == 0) return;
  if (rec.kept_from < 0) {
    std::memcpy(out, w, units * unit);
    return;
  }
  for (size_t i = 0; i < units; ++i) {
    if (unicode) static_cast<char16_t*>(out)[i] = u' ';
    else static_cast<char*>(out)[i] = ' ';
  }
  const size_t from = static_cast<size_t>(rec.kept_from);
  const size_t kept = HeldLineUnits(rec, unicode);
  // If the record's figures would carry the kept part past the line's length, the copy is skipped
  // and the line stays all spaces, so nothing is written beyond out.
  if (from + kept > units) return;
  if (unicode && rec.kept_narrow)
    WidenUnits(w, kept, static_cast<char16_t*>(out) + from);
  else
    std::memcpy(static_cast<char*>(out) + from * unit, w, kept * unit);
}

THolderWord LineShapeWord(const THitlinerEntryRec& rec, bool unicode) {
  const size_t units = WholeLineUnits(rec, unicode);
  void* w = unicode ? static_cast<void*>(AllocWordW(units)) : static_cast<void*>(AllocWordA(units));
  CopyLineShape(rec, unicode, w);
  return THolderWord(w);
}

namespace {
// The line hash takes 64 bytes a step in eight lanes of 8 bytes: a lane is
// turned, then gets the product of the two halves of its bytes mixed with
// the lane's key, and the bytes themselves. Keys differ by lane; the turn
// makes the order of the steps count.
alignas(64) constexpr uint64_t kLineHashKeys[8] = {
    0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull,
    0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull, 0x27D4EB2F165667C5ull, 0x85EBCA77C2B2AE63ull};
constexpr int kLineHashTurn = 29;

// This and LineHashSteps512 must give identical lanes for the same bytes, or a line's hash would
// depend on the processor. A change to the arithmetic has to be made in both.
void LineHashSteps(uint64_t* lane, const unsigned char* p, size_t steps) {
  for (size_t s = 0; s < steps; ++s, p += 64) {
    for (int i = 0; i < 8; ++i) {
      uint64_t v;
      // The copy lets p have any alignment, as lines and kept parts may start anywhere.
      std::memcpy(&v, p + 8 * i, 8);
      const uint64_t k = v ^ kLineHashKeys[i];
      // Sums wrap modulo 2^64. Adding v itself keeps the bytes in the result when a half of k is
      // zero: with v equal to the lane's key the product is 0, yet the lane still changes by v.
      lane[i] = ((lane[i] << kLineHashTurn) | (lane[i] >> (64 - kLineHashTurn))) + (k & 0xFFFFFFFFu) * (k >> 32) + v;
    }
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The target attribute lets this one function use AVX-512 in a build for plainer processors, so it
// may be called only after the processor has been checked.
__attribute__((target("avx512f"))) void LineHashSteps512(uint64_t* lane, const unsigned char* p, size_t steps) {
  __m512i acc = _mm512_loadu_si512(lane);
  // This is the aligned load, which needs the keys on a 64-byte boundary; the lanes and the text
  // use unaligned loads.
  const __m512i keys = _mm512_load_si512(kLineHashKeys);
  for (size_t s = 0; s < steps; ++s, p += 64) {
    const __m512i v = _mm512_loadu_si512(p);
    const __m512i k = _mm512_xor_si512(v, keys);
    // The zero-masked forms, all lanes kept (the plain ones leave lanes
    // "undefined" to the compiler's warnings).
    const __mmask8 all = 0xFF;
    // The multiplication takes the low 32 bits of each lane, so the shift by 32 brings the high
    // half into place: the same product of halves as in LineHashSteps.
    const __m512i product = _mm512_maskz_mul_epu32(all, k, _mm512_maskz_srli_epi64(all, k, 32));
    acc = _mm512_add_epi64(_mm512_maskz_rol_epi64(all, acc, kLineHashTurn), _mm512_add_epi64(product, v));
  }
  _mm512_storeu_si512(lane, acc);
}
#endif
}  // namespace

uint32_t WholeLineHash(const void* line, size_t units, bool unicode) {
  if (!line) return 0;
  // A line is hashed for every line a search keeps short, on the threads
  // that build them: it must be quick.
  const auto* p = static_cast<const unsigned char*>(line);
  const size_t n = units * (unicode ? 2 : 1);
  uint64_t lane[8];
  // The length in bytes goes into each lane's start value, so a line ending in zero bytes differs
  // from a shorter one that is merely padded with them in the last step.
  for (int i = 0; i < 8; ++i) lane[i] = kLineHashKeys[7 - i] ^ n;
  // A line of 75 UTF-16 units has 150 bytes: two full steps, then 22 bytes left for the padded
  // one.
  const size_t steps = n / 64;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (rt::HasWideVectors())
    LineHashSteps512(lane, p, steps);
  else
#endif
    LineHashSteps(lane, p, steps);
  // The last bytes, fewer than 64, as one step padded with zeros.
  if (n % 64 != 0) {
    unsigned char last[64] = {};
    std::memcpy(last, p + steps * 64, n % 64);
    LineHashSteps(lane, last, 1);
  }
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t h = n;
  for (int i = 0; i < 8; ++i) {
    h ^= lane[i] * k2;
    h = ((h << 31) | (h >> 33)) * k1;
  }
  // Only the low 32 bits are returned, so the upper bits are folded down into them first.
  h ^= h >> 29;
  h *= k1;
  h ^= h >> 32;
  // Never 0, so that 0 can stand for "no hash".
  return static_cast<uint32_t>(h) | 1u;
}

// Returns the unit where the line starts in the strip, storing only what the strip does not yet
// end with. If the last line placed is "abcdef" at 0 and the new one is "defgh", they agree from
// unit 3 on: only "gh" is added, 3 is returned and the tail becomes 5 units at 3.
size_t AddLineToStrip(std::vector<char>& strip, size_t unit, TStripTail& tail, const void* line, size_t units) {
  const char* const text = static_cast<const char*>(line);
  const size_t end = strip.size() / unit;
  // The line agrees with the strip from unit `at` on, as far as the strip goes.
  const auto agrees = [&](size_t at) {
    // Compares no further than the shorter of the two, so a line lying wholly inside the strip's
    // last text is found as well and adds nothing.
    const size_t shared = std::min(end - at, units);
    return std::memcmp(strip.data() + at * unit, text, shared * unit) == 0;
  };
  // Without an overlap the line is appended whole at the end. When one exists, searching from the
  // tail's start upwards finds the longest first, which adds the fewest units.
  size_t at = end;
  // Only the line placed last ends the strip: the new line can overlap its
  // text alone. The first place where all they share agrees is taken.
  if (tail.units > 0 && units > 0 && tail.at + tail.units == end)
    for (size_t a = tail.at; a < end; ++a)
      if (std::memcmp(strip.data() + a * unit, text, unit) == 0 && agrees(a)) {
        at = a;
        break;
      }
  const size_t shared = std::min(end - at, units);
  strip.insert(strip.end(), text + shared * unit, text + units * unit);
  // A line found wholly inside the last one does not reach the strip's end, so the earlier tail
  // stays; replacing it would stop the next line from being matched, as the tail must end where
  // the strip does.
  if (at + units >= end) tail = {at, units};
  return at;
}

bool UnitsAreSpaces(const void* line, size_t from, size_t to, size_t unit) {
  // The range is half-open, and an empty one counts as spaces.
  for (size_t i = from; i < to; ++i)
    if (unit == 2 ? static_cast<const char16_t*>(line)[i] != u' ' : static_cast<const char*>(line)[i] != ' ')
      return false;
  return true;
}

bool SpillLineStrip(TLineStrip& strip, size_t unit, const std::shared_ptr<rt::ScratchFile>& file) {
  // The size written is noted in 32 bits, hence the upper limit. A strip that has a file already
  // is not written again.
  if (!file || strip.file || strip.bytes.size() > UINT32_MAX) return false;
  std::vector<char>& bytes = strip.bytes;
  const size_t count = bytes.size() / unit;
  std::vector<char> narrow;
  // A UTF-16 strip whose units all fit one byte is written at half the size, and strip.narrow then
  // tells readers to count one byte a unit.
  const bool narrowed =
      unit == 2 && !strip.narrow && UnitsFitOneByte(reinterpret_cast<const char16_t*>(bytes.data()), count);
  if (narrowed) {
    narrow.resize(count);
    NarrowUnits(reinterpret_cast<const char16_t*>(bytes.data()), count, narrow.data());
  }
  const std::vector<char>& written = narrowed ? narrow : bytes;
  uint64_t at = 0;
  // Nothing in the strip has changed up to here, so a failed write leaves it usable in memory.
  if (!file->Append(written.data(), written.size(), at)) return false;
  strip.file_at = at;
  strip.file_bytes = static_cast<uint32_t>(written.size());
  strip.narrow = strip.narrow || narrowed;
  strip.file = file;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity, and the
  // spill would save nothing.
  std::vector<char>().swap(bytes);
  return true;
}

// Returns the units written to out, or 0 when the line cannot be had from a strip. The strip holds
// the first text_units units and the rest of the line is spaces: with whole_units 400, text_units
// 380 and most 1000, 380 units are copied, 20 spaces follow and 400 is returned.
size_t CopyLineFromStrip(const THitlinerEntryRec& rec, bool unicode, void* out, size_t most) {
  if (!rec.strip || rec.kept_from < 0 || rec.whole_units <= 0) return 0;
  const TLineStrip& strip = *rec.strip;
  const bool narrow = strip.narrow;
  const size_t held = narrow || !unicode ? 1 : 2;
  const size_t units = std::min(static_cast<size_t>(rec.whole_units), most);
  const size_t text = std::min(static_cast<size_t>(std::max(rec.text_units, 0)), units);
  // Checked in the strip's own unit size before any read, so a record that points beyond the
  // strip's bytes gives 0.
  if ((size_t{rec.strip_at} + text) * held > strip.HeldBytes()) return 0;
  const char* from = nullptr;
  // A spilt strip's units are read where the file is mapped (else into a
  // buffer of the thread's).
  thread_local std::vector<char> read;
  if (strip.file) {
    const uint64_t at = strip.file_at + size_t{rec.strip_at} * held;
    // A null from the mapping is no failure yet: the same bytes are then read into the thread's
    // buffer, which is used up before this call returns.
    from = strip.file->MappedAt(at, text * held);
    if (from == nullptr) {
      read.resize(text * held);
      if (!strip.file->ReadAt(at, read.data(), text * held)) return 0;
      from = read.data();
    }
  } else {
    from = strip.bytes.data() + size_t{rec.strip_at} * held;
  }
  if (unicode) {
    auto* w = static_cast<char16_t*>(out);
    if (narrow) {
      for (size_t i = 0; i < text; ++i) w[i] = static_cast<unsigned char>(from[i]);
    } else {
      std::memcpy(w, from, text * 2);
    }
    std::fill(w + text, w + units, u' ');
  } else {
    auto* w = static_cast<char*>(out);
    std::memcpy(w, from, text);
    std::fill(w + text, w + units, ' ');
  }
  return units;
}

THolderWord WholeLineFromStrip(const THitlinerEntryRec& rec, bool unicode) {
  if (!rec.strip || rec.kept_from < 0 || rec.whole_units <= 0) return {};
  const size_t units = static_cast<size_t>(rec.whole_units);
  void* w = unicode ? static_cast<void*>(AllocWordW(units)) : static_cast<void*>(AllocWordA(units));
  // The word is owned before the copy is tried, so it is released if the copy falls short.
  THolderWord word(w);
  // The strip holds what the search built: it is not checked again.
  if (CopyLineFromStrip(rec, unicode, w, units) != units) return {};
  return word;
}

// Widens [lo, hi) by the margin and clips it to the line; false means that cutting would save
// nothing. For 400 units, 190 to 220 becomes 188 to 222, so from is 188 and count 34. For 10
// units, 1 to 9 becomes the whole line and the result is false.
bool ShortPartRange(size_t units, int64_t lo, int64_t hi, size_t& from, size_t& count) {
  // A reader may look at the unit beside a word (an opening bracket before it).
  constexpr int64_t kKeptMargin = 2;
  const int64_t n = static_cast<int64_t>(units);
  lo = std::clamp<int64_t>(lo - kKeptMargin, 0, n);
  // Using the clipped lo as the lower bound keeps count from going negative when hi lies before
  // lo.
  hi = std::clamp<int64_t>(hi + kKeptMargin, lo, n);
  from = static_cast<size_t>(lo);
  count = static_cast<size_t>(hi - lo);
  return count < units;
}

bool UnitsFitOneByte(const char16_t* units, size_t n) {
  // Collecting all bits with OR shows whether any unit reached 256 without a branch in the loop.
  // No units at all count as fitting.
  char16_t any = 0;
  for (size_t i = 0; i < n; ++i) any |= units[i];
  return any < 256;
}

// Drops the upper byte of each unit, so the caller must have had a yes from UnitsFitOneByte first.
void NarrowUnits(const char16_t* units, size_t n, char* out) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(units[i]);
}

// The word does not show its own unit size, so narrow must be stored with it in the record. Text
// in an 8-bit list is never marked narrow.
THolderWord KeptPartWord(const void* units, size_t count, bool unicode, bool& narrow) {
  // The kept part lives as long as its line: cut from the line slabs, as the line's entry is.
  narrow = unicode && UnitsFitOneByte(static_cast<const char16_t*>(units), count);
  if (narrow) {
    char* kept = AllocLineWordA(count);
    if (count > 0) NarrowUnits(static_cast<const char16_t*>(units), count, kept);
    return THolderWord(kept);
  }
  void* kept = unicode ? static_cast<void*>(AllocLineWordW(count)) : static_cast<void*>(AllocLineWordA(count));
  if (count > 0) std::memcpy(kept, units, count * (unicode ? 2 : 1));
  return THolderWord(kept);
}

// An empty result means that the line stays whole: it is null, longer than 32767 units, or no
// shorter when cut. In that case kept_from, narrow and hash are left untouched. The hash covers
// the whole line, not just the part kept.
THolderWord ShortPartOf(const void* whole, size_t units, int64_t lo, int64_t hi, bool unicode, int32_t& kept_from,
                        bool& narrow, uint32_t& hash) {
  size_t from = 0, count = 0;
  // A line record holds where a short part starts in 16 bits.
  if (!whole || units > static_cast<size_t>(INT16_MAX) || !ShortPartRange(units, lo, hi, from, count)) return {};
  THolderWord kept = KeptPartWord(static_cast<const char*>(whole) + from * (unicode ? 2 : 1), count, unicode, narrow);
  hash = WholeLineHash(whole, units, unicode);
  kept_from = static_cast<int32_t>(from);
  return kept;
}

bool KeepLineShort(THitlinerEntryRec& rec, bool unicode) {
  const void* w = rec.conc_line.get();
  if (!w || rec.kept_from >= 0) return false;
  const int64_t units = static_cast<int64_t>(WholeLineUnits(rec, unicode));
  // The cover gathers every stretch that the record's positions refer to: the sort words, outer
  // collocates, context words and the hit itself. A stretch left out could fall outside the kept
  // part, and LineUnitsAt would then return null for it.
  TShortLineCover cover(units, rec.base.midpoint);
  for (const TSortInfoRec& r : rec.base.fixed_sort_positions) cover.Word(r);
  for (const TSortInfoRec& r : rec.other_left_collocs().Items()) cover.Word(r);
  for (const TSortInfoRec& r : rec.other_right_collocs().Items()) cover.Word(r);
  for (const TSortInfoRec& r : rec.other_context_words().Items()) cover.Word(r);
  cover.Hit(rec.base.hit_characters);
  cover.Span(rec.base.sw_starts, rec.base.sw_finishes);
  int64_t lo = 0, hi = 0;
  cover.Range(lo, hi);
  int32_t kept_from = -1;
  bool narrow = false;
  uint32_t hash = 0;
  THolderWord kept = ShortPartOf(w, static_cast<size_t>(units), lo, hi, unicode, kept_from, narrow, hash);
  if (!kept) return false;
  // The record changes only once the cut has succeeded. The length, start and narrow mark must go
  // in together with the new word, since each reader needs them to interpret it.
  rec.whole_hash = hash;
  rec.whole_units = static_cast<int32_t>(units);
  rec.kept_from = static_cast<int16_t>(kept_from);
  rec.kept_narrow = narrow;
  rec.conc_line = std::move(kept);
  return true;
}

// ---- operations on a line record ----

uint8_t OutermostSortPosition(const THitlinerEntryRec& rec, bool leftwards) {
  // Positions 45 to 55 are the fixed ones and the outer collocates continue from there: three on
  // the left give 42, two on the right give 57.
  if (leftwards) return static_cast<uint8_t>(45 - rec.other_left_collocs().Count());
  return static_cast<uint8_t>(55 + rec.other_right_collocs().Count());
}

TSortInfoRec SortInfoAtPosition(const THitlinerEntryRec& rec, int32_t position) {
  // Both outer lists run away from the hit, so 44 and 56 are index 0 of theirs, and 40 and 60 are
  // index 4. A position outside the span gives an empty record.
  if (position >= 45 && position <= 55) return rec.base.fixed_sort_positions[position - 45];
  if (position >= 0 && position < 45) return rec.other_left_collocs().SortInfoAt(44 - position);
  if (position > 55 && position < kSpanPositions) return rec.other_right_collocs().SortInfoAt(position - 56);
  return {};
}

void SortInfoAtPosition(const THitlinerEntryRec& rec, int32_t position, TSortInfoRec& out) {
  out = SortInfoAtPosition(rec, position);
}

uint8_t SpanLimitFromCentre(bool rightwards, int32_t limit, Tcollocates_stop_at stop_level,
                            const THitlinerEntryRec& rec) {
  // Walks outwards one word at a time and returns the position reached. A barrier counts as
  // standing after its word: going right, one on 52 ends the walk at 52; going left, one on 48
  // ends it at 49. Stop level 0 ignores barriers.
  int32_t pos = kSpanCentre;
  auto blocked = [&](int32_t p) {
    const TSortInfoRec r = SortInfoAtPosition(rec, p);
    return r.coll_length == 0 || (stop_level != 0 && r.barrier >= stop_level);
  };
  if (!rightwards) {
    while (pos > limit && pos > 0) {
      if (blocked(pos - 1)) break;
      --pos;
    }
  } else {
    while (pos < limit && pos < kSpanPositions - 1) {
      if (blocked(pos)) break;
      ++pos;
    }
  }
  return static_cast<uint8_t>(pos);
}

// Gives each fixed position the 1-based number of the tag run that ends exactly where its word
// starts, or 0. With midpoint 200 and start_position -12 the word starts at 188, which a run at
// 180 of used length 8 meets.
void FindTagSortNumbers(THitlinerEntryRec& rec) {
  const auto& runs = rec.tag_positions_in_line.Items();
  size_t next = 0;
  for (int32_t p = 45; p <= 55; ++p) {
    const TSortInfoRec& w = rec.base.fixed_sort_positions[p - 45];
    const int32_t word_start = rec.base.midpoint + w.start_position;
    int16_t number = 0;
    // Words and runs are both taken from left to right, so the search resumes after the last run
    // matched. This relies on the runs being in line order; a word without a match leaves next
    // where it was.
    for (size_t i = next; i < runs.size(); ++i) {
      if (runs[i].tag_position + runs[i].used_length == word_start) {
        number = static_cast<int16_t>(i + 1);
        next = i + 1;
        break;
      }
    }
    rec.tag_positions_in_line.extrainfo.SetTagSortNumber(p - 45, number);
  }
}

// ---- the extra base ----

// ---- the entry ----

TVedivaranceEntry::TVedivaranceEntry(TQSBaseDataClass* list, TQSBaseHolder* holder)
    : TQSBaseListObject(list, holder) {}

// The record is moved from, so the caller must not rely on its text afterwards. The holder is
// taken from the list, and an entry made without a list has none.
TVedivaranceEntry::TVedivaranceEntry(TQSBaseDataClass* list, THitlinerEntryRec&& rec)
    : TQSBaseListObject(list, list ? list->Holder() : nullptr), fData(std::move(rec)) {}

TVedivaranceEntry::~TVedivaranceEntry() = default;

// An entry is made for every hit, and its block of line memory is a
// multiple of 16 bytes: its size is kept there (on 64-bit systems).
static_assert(sizeof(void*) != 8 || sizeof(THitlinerEntryRec) == 280);
static_assert(sizeof(void*) != 8 || sizeof(TVedivaranceEntry) == 320);

// An entry without its own value answers with a shared default, so reading creates nothing; only
// the setter does.
const THighlightNumAndPos& TVedivaranceEntry::HighlightNumAndPos() const {
  static const THighlightNumAndPos none;
  const THighlightNumAndPos* h = SeldomOwn<THighlightNumAndPos>();
  return h ? *h : none;
}

void TVedivaranceEntry::SetHighlightNumAndPos(const THighlightNumAndPos& h) {
  MutableSeldomOwn<THighlightNumAndPos>() = h;
}

void TVedivaranceEntry::ZeroTheDataRec() {
  fData.Clear();
  // The highlight is held outside the record, so clearing fData does not reach it.
  ClearHighlightNumAndPos();
}

// An entry without a holder is read as UTF-16.
bool TVedivaranceEntry::LineIsUnicode() const { return Holder() ? Holder()->Unicode() : true; }

namespace {
std::u16string WordText(const void* word, bool unicode, uint16_t cp) {
  if (!word) return {};
  return TQSBaseHolder::DataPointerToString(word, cp, unicode);
}
}  // namespace

// For a short line the pointer returned belongs to keep, which must outlive its use; for a whole
// line it is the record's own word. The result is null when the parent cannot supply whole lines.
const void* TVedivaranceEntry::WholeLine(THolderWord& keep) const {
  if (fData.kept_from < 0) return fData.conc_line.get();
  const auto* source = dynamic_cast<const TLineTextNamer*>(Parent());
  if (!source) return nullptr;
  keep = source->WholeLineOf(*this);
  return keep.get();
}

std::u16string TVedivaranceEntry::LineAsString() const {
  THolderWord keep;
  return WordText(WholeLine(keep), LineIsUnicode(), Holder() ? Holder()->CodePage() : 0);
}

std::u16string TVedivaranceEntry::TagContextAsString() const {
  return WordText(fData.tag_context().get(), LineIsUnicode(), Holder() ? Holder()->CodePage() : 0);
}

// Takes the words as 8-bit text in code page cp, so it must run once only: a second pass would
// read UTF-16 as bytes. The wide word is made before reset, which frees the old one.
void TVedivaranceEntry::ConvertEntryToUnicode(uint16_t cp) {
  auto convert = [cp](THolderWord& w) {
    if (!w) return;
    char16_t* wide = TQSBaseHolder::BaseConvertedToUnicode(cp, static_cast<const char*>(w.get()));
    w.reset(wide);
  };
  convert(fData.conc_line);
  // The empty word serves either encoding as it is.
  if (fData.tag_context() && !IsSharedEmptyWord(fData.tag_context().get())) convert(fData.MutableRare().tag_context);
  // A short line's whole text is read again as UTF-16 now: its 8-bit hash no longer applies.
  fData.whole_hash = 0;
}

// Compares 500 units starting 250 before the midpoint: for midpoint 1000, units 750 to 1249. Both
// lines are read in this entry's encoding, so the two entries must share it.
bool TVedivaranceEntry::IsDuplicateOf(const TQSBaseListObject& other) const {
  const auto* o = dynamic_cast<const TVedivaranceEntry*>(&other);
  if (!o) return false;
  if (fData.base.midpoint != o->fData.base.midpoint) return false;
  const size_t p = static_cast<size_t>(std::max(0, fData.base.midpoint - 250));
  const bool unicode = LineIsUnicode();
  THolderWord keep_a, keep_b;
  const void* a = WholeLine(keep_a);
  const void* b = o->WholeLine(keep_b);
  const size_t la = unicode ? WordLengthW(static_cast<const char16_t*>(a)) : WordLengthA(static_cast<const char*>(a));
  const size_t lb = unicode ? WordLengthW(static_cast<const char16_t*>(b)) : WordLengthA(static_cast<const char*>(b));
  const size_t unit = unicode ? 2 : 1;
  auto at = [unit](const void* w, size_t i) { return static_cast<const char*>(w) + i * unit; };
  // If either line ends before the window does, both are compared in full instead and must have
  // equal lengths.
  if (la < p + 500 || lb < p + 500) {
    if (la != lb) return false;
    return la == 0 || std::memcmp(at(a, 0), at(b, 0), la * unit) == 0;
  }
  return std::memcmp(at(a, p), at(b, p), 500 * unit) == 0;
}

std::u16string TVedivaranceEntry::GetAWordAsString(int32_t row, int32_t column) const {
  // Only the low byte selects the column here, so 0x101 acts as 1; the base class still gets the
  // full value.
  switch (column & 0xFF) {
    case 1: return LineAsString();
    case 2: return GetCategory();
    case 3: return TagContextAsString();
    case 13: {
      const auto* namer = dynamic_cast<const TLineTextNamer*>(Parent());
      return namer ? namer->ShownFileNameOf(*this) : std::u16string();
    }
    default: return TQSBaseListObject::GetAWordAsString(row, column);
  }
}

void TVedivaranceEntry::SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) {
  if (column == kVedivaranceSetColumn) SetCategoryString(value);
}

std::u16string TVedivaranceEntry::MainWordOnly() const { return LineAsString(); }

int32_t TVedivaranceEntry::MainWordLength() const {
  if (!fData.conc_line) return 0;
  // A short line's length comes from its record, so its whole text need not be fetched.
  return static_cast<int32_t>(WholeLineUnits(fData, LineIsUnicode()));
}

std::u16string TVedivaranceEntry::VedivaranceCharactersAroundMidpoint(int32_t numchars) const {
  if (numchars <= 0) return {};
  const std::u16string line = LineAsString();
  // For midpoint 200 and 40 characters the text starts at 179. Near the line's start it begins at
  // 0 and still takes numchars characters; at the line's end substr returns what is left.
  const int32_t start = std::max(0, fData.base.midpoint - numchars / 2 - 1);
  if (static_cast<size_t>(start) >= line.size()) return {};
  return line.substr(static_cast<size_t>(start), static_cast<size_t>(numchars));
}

}  // namespace qs
