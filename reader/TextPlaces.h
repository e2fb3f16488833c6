// TTextPlaces: where each unit of a chunk's text starts in its file, in
// bytes from the file's first byte (a signature included). The word list,
// the index and the section starts count a word's place with it, the same
// way the vedivarance counts its hit places:
//   UTF-16 text     two bytes a unit;
//   8-bit text      one byte a character, whether it is read as bytes or
//                   decoded by its code page into UTF-16;
//   UTF-8 text      decoded into UTF-16: the UTF-8 length of the units
//                   before (Utf8UnitBytes: a surrogate half 2, a pair 4;
//                   U+FFFD, the reader's mark of a damaged byte, 1).
// That base count holds while each unit stands for the bytes it counts.
// Where decoding made units of more or fewer bytes (an HTML entity, a
// precomposed sequence, a double-byte character, a U+FFFD that stood in
// the text as three bytes), the chunk's place shifts (TPlaceShifts) add the
// difference from the unit after on.
// The UTF-8 table must be made from the chunk as decoded, before anything
// rewrites its units (upper-casing may change a character's UTF-8 length,
// the word cutter writes terminators).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qs {

// UTF-8 length of one UTF-16 unit as the places count it.
inline uint32_t Utf8UnitBytes(char16_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c >= 0xD800 && c <= 0xDFFF) return 2;
  if (c == 0xFFFD) return 1;
  return 3;
}

// One compaction of a chunk's units (entities replaced, marks composed):
// in the units as compacted, those from `from` on stood `removed` units
// further on before, and lie `bytes` further on in the file than the base
// count of the compacted units says (the bytes of the units taken out and
// of those replaced, less the base count of what replaced them).
struct TUnitEdit {
  int32_t from = 0;
  int32_t removed = 0;
  int64_t bytes = 0;
};

// The shifts of a chunk's places: from unit `from` on, every unit lies
// `bytes` further on in the file than the base count says (shifts add up).
class TPlaceShifts {
 public:
  void Clear() {
    from_.clear();
    sum_.clear();
  }
  bool Empty() const { return from_.empty(); }
  size_t Count() const { return from_.size(); }
  // Shifts are added in the order of their units.
  void Add(int32_t from, int64_t bytes);
  // Another chunk part's shifts, its unit 0 being unit `offset` here.
  void Append(const TPlaceShifts& part, int32_t offset);
  // The bytes of every shift from unit `unit` or before.
  int64_t At(int32_t unit) const;
  // The units were compacted by `edits` (in the order of their units): each
  // shift moves with its unit (one of a unit taken out to the edit's
  // `from`), and each edit adds its bytes.
  void Compacted(const std::vector<TUnitEdit>& edits);

 private:
  std::vector<int32_t> from_;  // rising
  std::vector<int64_t> sum_;   // the bytes of the shifts up to and with this one
};

class TTextPlaces {
 public:
  // Unit i at chunk_at + i x unit_bytes (1 or 2).
  void SetFixed(int64_t chunk_at, int unit_bytes) {
    at_ = chunk_at;
    unit_bytes_ = unit_bytes == 2 ? 2 : 1;
    utf8_ = false;
    shifts_.Clear();
  }
  // Unit i at chunk_at + the UTF-8 length of text[0, i); units past
  // `units` are counted one byte each after the last.
  void SetUtf8(int64_t chunk_at, const char16_t* text, int32_t units);
  // The shifts of the chunk, on top of the base count set above.
  void SetShifts(const TPlaceShifts& shifts) { shifts_ = shifts; }

  int64_t At(int32_t unit) const {
    const int64_t base = BaseAt(unit);
    return shifts_.Empty() ? base : base + shifts_.At(unit);
  }
  int64_t ChunkAt() const { return at_; }

 private:
  int64_t BaseAt(int32_t unit) const {
    if (unit <= 0) return at_;
    if (!utf8_) return at_ + static_cast<int64_t>(unit) * unit_bytes_;
    if (unit >= units_) return at_ + total_ + (unit - units_);
    const auto b = static_cast<size_t>(unit >> 6);
    const uint64_t before = (uint64_t{1} << (unit & 63)) - 1;
    return at_ + blocks_[b] + (unit & 63) + __builtin_popcountll(more_[b] & before) +
           __builtin_popcountll(most_[b] & before);
  }

  int64_t at_ = 0;
  int unit_bytes_ = 1;
  bool utf8_ = false;
  int32_t units_ = 0;
  int64_t total_ = 0;  // UTF-8 bytes of all the units
  // Per block of 64 units: the bytes before it, and a bit per unit of two
  // bytes or more (more_) and of three (most_).
  std::vector<int64_t> blocks_;
  std::vector<uint64_t> more_, most_;
  TPlaceShifts shifts_;
};

}  // namespace qs
