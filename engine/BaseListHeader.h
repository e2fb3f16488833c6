// The list engine's stored bookkeeping: the 104-byte header block that every
// list stream carries after the engine prefix, and TStoredListInfoHolder, the
// stored-list information written in the engine prefix (StreamForms.h).
//
// Header block (104 bytes):
//   0   4  Int32 list signature
//   4   1  list type
//   5   1  grid kind
//   6   2  reserved, 0
//   8   4  Int32 rows of the list when it was written
//   12  4  Int32 version of the list's stream layout
//   16 88  reserved, 0 (kept as read)
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/BaseStream.h"
#include "engine/StreamForms.h"

namespace qs {

inline constexpr int kListHeaderBlockSize = 104;
inline constexpr int kListHeaderVersionOffset = 12;

class TQSListHeaderBlock {
 public:
  std::array<uint8_t, kListHeaderBlockSize>& Bytes() { return bytes_; }
  const std::array<uint8_t, kListHeaderBlockSize>& Bytes() const { return bytes_; }

  int32_t Version() const { return GetInt(kListHeaderVersionOffset); }
  void SetVersion(int32_t v) { SetInt(kListHeaderVersionOffset, v); }
  int32_t Signature() const { return GetInt(0); }
  void SetSignature(int32_t v) { SetInt(0, v); }
  uint8_t ListType() const { return bytes_[4]; }
  uint8_t GridKind() const { return bytes_[5]; }
  int32_t RowCount() const { return GetInt(8); }
  void SetIdentity(int32_t signature, uint8_t list_type, uint8_t grid_kind, int32_t rows) {
    SetInt(0, signature);
    bytes_[4] = list_type;
    bytes_[5] = grid_kind;
    SetInt(8, rows);
  }
  void Clear() { bytes_.fill(0); }

  bool Write(TQSStream& s) const { return s.WriteBuffer(bytes_.data(), bytes_.size()); }
  // All 104 bytes or nothing: a short read leaves the block unchanged.
  bool Read(TQSStream& s);

 private:
  int32_t GetInt(int off) const {
    int32_t v;
    std::memcpy(&v, bytes_.data() + off, 4);
    return v;
  }
  void SetInt(int off, int32_t v) { std::memcpy(bytes_.data() + off, &v, 4); }
  std::array<uint8_t, kListHeaderBlockSize> bytes_{};
};

// What a list stream records about its rows (stored in the engine prefix).
class TStoredListInfoHolder {
 public:
  int32_t stored_entry_count = 0;  // rows of the list when written
  int32_t subtracted_count = 0;    // rows not written; the reader subtracts them
  int32_t node_sw_count = 0;
  uint32_t flags = 0;              // TStoredListFlags

  // Entry records that follow in the stream.
  int32_t EntriesToRead() const { return stored_entry_count - subtracted_count; }

  bool Flag(TStoredListFlags f) const { return (flags & f) != 0; }
  void SetFlag(TStoredListFlags f, bool on) { flags = on ? (flags | f) : (flags & ~uint32_t(f)); }
  bool HasDispersionData() const { return Flag(slf_has_dispersion_data); }
  void SetHasDispersionData(bool v) { SetFlag(slf_has_dispersion_data, v); }
  bool SomeDataFieldsMissing() const { return Flag(slf_some_data_fields_missing); }
  void SetSomeDataFieldsMissing(bool v) { SetFlag(slf_some_data_fields_missing, v); }
  bool BasedOnClusters() const { return Flag(slf_based_on_clusters); }
  void SetBasedOnClusters(bool v) { SetFlag(slf_based_on_clusters, v); }
  bool HasWords() const { return Flag(slf_has_words); }
  void SetHasWords(bool v) { SetFlag(slf_has_words, v); }
  bool HasAffixes() const { return Flag(slf_has_affixes); }
  void SetHasAffixes(bool v) { SetFlag(slf_has_affixes, v); }
  bool TextsChecked() const { return Flag(slf_texts_checked); }
  void SetTextsChecked(bool v) { SetFlag(slf_texts_checked, v); }
  bool LemmasChecked() const { return Flag(slf_lemmas_checked); }
  void SetLemmasChecked(bool v) { SetFlag(slf_lemmas_checked, v); }
  void SetNodeSWCount(int32_t n) { node_sw_count = n; }

  // Stream position of the stored count in the last prefix written (-1: none).
  int64_t count_position = -1;
  // Rewrites the counts of the prefix last written so that the reader reads
  // `written` entries: stored count := written, subtracted count := 0.
  bool ResaveEntries(TQSStream& s, int32_t written);
};

}  // namespace qs
