/*
 * Writes and reads the stored forms of strings, string lists, the engine prefix and grid headings
 * on a TQSStream. Variable data carries its length or count in front, and the readers check it
 * against what the stream still holds before they allocate, so a damaged count fails early. Each
 * reader must take the fields in the order its writer put them. Results are built in a temporary
 * and handed over only on success; after a failure the caller's object is unchanged, though the
 * stream may have moved on.
 */
#include "engine/StreamForms.h"

#include <cstring>

namespace qs {
namespace {

// Reads a length or count and checks that `unit` bytes per item fit in what
// remains of the stream.
bool ReadCount(TQSStream& s, int64_t unit, int32_t& n) {
  int32_t v = 0;
  if (!s.ReadInt32(v) || v < 0) return false;
  // The product is formed in 64 bits, so a count near the 32-bit limit cannot wrap and slip
  // through: 0x7FFFFFFF items of 2 bytes are compared as 4294967294.
  if (unit > 0 && static_cast<int64_t>(v) * unit > s.Remaining()) return false;
  n = v;
  return true;
}

template <class CharT>
bool WriteUnits(TQSStream& s, const CharT* p, size_t n) {
  // The stored length is a signed 32-bit number of units, not bytes: two char16_t units are
  // written as the count 2 and then 4 bytes.
  if (n > 0x7FFFFFFF) return false;
  if (!s.WriteInt32(static_cast<int32_t>(n))) return false;
  return s.WriteBuffer(p, n * sizeof(CharT));
}

// Needs a non-null, zero-terminated word; the callers below deal with null first.
template <class CharT>
size_t ZLength(const CharT* p) {
  size_t n = 0;
  while (p[n]) ++n;
  return n;
}

}  // namespace

bool WriteAString(TQSStream& s, std::u16string_view text) {
  return WriteUnits(s, text.data(), text.size());
}

bool ReadAString(TQSStream& s, std::u16string& out) {
  int32_t n = 0;
  if (!ReadCount(s, 2, n)) return false;
  std::u16string tmp(static_cast<size_t>(n), u'\0');
  if (!s.ReadBuffer(tmp.data(), static_cast<size_t>(n) * 2)) return false;
  out = std::move(tmp);
  return true;
}

bool ReadShortAnsiString(TQSStream& s, std::string& out) {
  uint8_t n = 0;
  // The length is a single byte, so such a string has at most 255 characters.
  if (!s.ReadByte(n) || n > s.Remaining()) return false;
  std::string tmp(n, '\0');
  if (!s.ReadBuffer(tmp.data(), n)) return false;
  out = std::move(tmp);
  return true;
}

bool WriteUnknownLengthWordA(TQSStream& s, const char* word_or_null) {
  // The length -1 stands for null and keeps it apart from an empty word, which is stored with
  // length 0.
  if (!word_or_null) return s.WriteInt32(-1);
  return WriteUnits(s, word_or_null, ZLength(word_or_null));
}

bool WriteUnknownLengthWordW(TQSStream& s, const char16_t* word_or_null) {
  if (!word_or_null) return s.WriteInt32(-1);
  return WriteUnits(s, word_or_null, ZLength(word_or_null));
}

namespace {

template <class Str>
bool ReadUnknownLength(TQSStream& s, Str& out, bool* is_nil) {
  using CharT = typename Str::value_type;
  int32_t n = 0;
  if (!s.ReadInt32(n)) return false;
  // A null word reads as an empty string; only is_nil, when given, tells it from a word of length
  // 0.
  if (n == -1) {
    out.clear();
    if (is_nil) *is_nil = true;
    return true;
  }
  // Negative lengths other than -1 are invalid. The size is worked out in 64 bits before anything
  // is allocated.
  if (n < 0 || !s.Holds(static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(CharT))))
    return false;
  Str tmp(static_cast<size_t>(n), CharT{});
  if (!s.ReadBuffer(tmp.data(), static_cast<size_t>(n) * sizeof(CharT))) return false;
  // A stored word ends at its first zero unit, as the zero-terminated word did.
  size_t z = tmp.find(CharT{});
  // All n units have been read by now, so cutting the word does not disturb the stream position
  // for the next field.
  if (z != Str::npos) tmp.resize(z);
  out = std::move(tmp);
  if (is_nil) *is_nil = false;
  return true;
}

}  // namespace

bool ReadUnknownLengthWordA(TQSStream& s, std::string& out, bool* is_nil) {
  return ReadUnknownLength(s, out, is_nil);
}

bool ReadUnknownLengthWordW(TQSStream& s, std::u16string& out, bool* is_nil) {
  return ReadUnknownLength(s, out, is_nil);
}

bool WriteStringList(TQSStream& s, const std::vector<std::u16string>& items) {
  if (items.size() > 0x7FFFFFFF) return false;
  if (!s.WriteInt32(static_cast<int32_t>(items.size()))) return false;
  for (const auto& t : items)
    if (!WriteAString(s, t)) return false;
  return true;
}

bool ReadStringList(TQSStream& s, std::vector<std::u16string>& out) {
  int32_t n = 0;
  if (!ReadCount(s, 4, n)) return false;  // each string takes at least its length
  std::vector<std::u16string> tmp;
  // The count was checked against the remaining bytes, so this reservation is bounded by the size
  // of the stream.
  tmp.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    std::u16string t;
    if (!ReadAString(s, t)) return false;
    tmp.push_back(std::move(t));
  }
  out = std::move(tmp);
  return true;
}

bool WriteEnginePrefix(TQSStream& s, const TEnginePrefix& p, int64_t* count_position) {
  // Fields are copied to fixed offsets, so padding in TEnginePrefix does not reach the stream, and
  // bytes not filled below are zero. ReadEnginePrefix uses the same offsets, and the two must
  // change together.
  uint8_t b[kEnginePrefixSize] = {};
  std::memcpy(b, kEnginePrefixMagic, 4);
  std::memcpy(b + 4, &kEnginePrefixLayoutVersion, 2);
  b[6] = p.list_type;
  b[7] = p.grid_kind;
  std::memcpy(b + 8, &p.signature, 4);
  std::memcpy(b + 12, &p.stored_entry_count, 4);
  std::memcpy(b + 16, &p.subtracted_count, 4);
  std::memcpy(b + 20, &p.node_sw_count, 4);
  std::memcpy(b + 24, &p.flags, 4);
  int64_t start = s.Position();
  if (!s.WriteBuffer(b, sizeof b)) return false;
  // Gives the caller the place to pass to RewriteEnginePrefixCounts once the final counts are
  // known.
  if (count_position) *count_position = start + kEnginePrefixCountOffset;
  return true;
}

bool ReadEnginePrefix(TQSStream& s, TEnginePrefix& out) {
  uint8_t b[kEnginePrefixSize];
  if (!s.ReadBuffer(b, sizeof b)) return false;
  if (std::memcmp(b, kEnginePrefixMagic, 4) != 0) return false;
  uint16_t layout = 0;
  std::memcpy(&layout, b + 4, 2);
  // Layout 0 is invalid, and a layout newer than this code's own is refused; older ones are read
  // with the same offsets.
  if (layout == 0 || layout > kEnginePrefixLayoutVersion) return false;
  TEnginePrefix p;
  p.list_type = b[6];
  p.grid_kind = b[7];
  std::memcpy(&p.signature, b + 8, 4);
  std::memcpy(&p.stored_entry_count, b + 12, 4);
  std::memcpy(&p.subtracted_count, b + 16, 4);
  std::memcpy(&p.node_sw_count, b + 20, 4);
  std::memcpy(&p.flags, b + 24, 4);
  // Subtracted entries are part of the stored ones: 10 stored with 3 subtracted passes, 3 stored
  // with 10 subtracted is refused.
  if (p.stored_entry_count < 0 || p.subtracted_count < 0 ||
      p.subtracted_count > p.stored_entry_count)
    return false;
  out = p;
  return true;
}

bool RewriteEnginePrefixCounts(TQSStream& s, int64_t count_position, int32_t stored_count,
                               int32_t subtracted_count) {
  int64_t back = s.Position();
  if (!s.Seek(count_position)) return false;
  // The two counts are written back to back because they are neighbours in the prefix, at bytes 12
  // and 16.
  bool ok = s.WriteInt32(stored_count) && s.WriteInt32(subtracted_count);
  // The seek stands first so that the old position is restored even when a write failed.
  return s.Seek(back) && ok;
}

// ---- grid headings --------------------------------------------------------

bool WriteGridHeadings(TQSStream& s, const TGridHeaderList& headings) {
  if (!s.WriteByte(headings.fixed ? 1 : 0) || !s.WriteInt32(headings.Count())) return false;
  for (const TGridHeading& h : headings.Items()) {
    // The single-byte fields go out in two groups of four with the width between them; the reader
    // unpacks them by the same indexes.
    const uint8_t flags[4] = {static_cast<uint8_t>(h.visible ? 1 : 0), h.kind, h.data_kind, h.decimals};
    const uint8_t more[4] = {static_cast<uint8_t>(h.carries_totals ? 1 : 0),
                             static_cast<uint8_t>(h.is_set_column ? 1 : 0), h.output_case,
                             static_cast<uint8_t>(h.colours_valid ? 1 : 0)};
    if (!s.WriteInt32(h.true_col) || !s.WriteInt32(h.heading_id) || !WriteAString(s, h.text) ||
        !s.WriteBuffer(flags, 4) || !s.WriteInt32(h.width) || !s.WriteBuffer(more, 4) ||
        !s.WriteValue(h.font_colour) || !s.WriteValue(h.background_colour))
      return false;
  }
  return true;
}

bool ReadGridHeadings(TQSStream& s, TGridHeaderList& out) {
  constexpr int64_t kLeastHeadingBytes = 36;
  uint8_t fixed = 0;
  int32_t n = 0;
  if (!s.ReadByte(fixed) || !ReadCount(s, kLeastHeadingBytes, n)) return false;
  TGridHeaderList tmp;
  tmp.fixed = fixed != 0;
  for (int32_t i = 0; i < n; ++i) {
    TGridHeading h;
    uint8_t flags[4], more[4];
    if (!s.ReadInt32(h.true_col) || !s.ReadInt32(h.heading_id) || !ReadAString(s, h.text) ||
        !s.ReadBuffer(flags, 4) || !s.ReadInt32(h.width) || !s.ReadBuffer(more, 4) ||
        !s.ReadValue(h.font_colour) || !s.ReadValue(h.background_colour))
      return false;
    // Any non-zero byte reads as true, though the writer stores just 0 or 1.
    h.visible = flags[0] != 0;
    h.kind = flags[1];
    h.data_kind = flags[2];
    h.decimals = flags[3];
    h.carries_totals = more[0] != 0;
    h.is_set_column = more[1] != 0;
    h.output_case = more[2];
    h.colours_valid = more[3] != 0;
    tmp.Add(std::move(h));
  }
  // Reached only when every heading was read, so a list cut short does not replace the caller's
  // headings.
  out = std::move(tmp);
  return true;
}

}  // namespace qs
