// Stored form of chosen-text records; see ChosenTextsRecords.h.
#include "texts/ChosenTextsRecords.h"

#include <cstdio>
#include <cstring>

#include "engine/StreamForms.h"
#include "platform/log_writer.h"

namespace qs {
namespace {

// Converts chosen-text records and list totals to and from fixed-size byte blocks. A writer fills
// a zeroed block through Put and sends it in one call; its reader takes the same offsets back
// through Get, so an offset must change in both at once. A record's block is followed by its short
// name and jump list, in that order. FirstJumpPosition and NextJumpPosition then use that list as
// a queue, taken from the front.
template <class T>
void Put(uint8_t* b, size_t off, T v) {
  std::memcpy(b + off, &v, sizeof v);
}
// Copies bytes instead of casting the pointer, because a byte array has no promised alignment for
// T.
template <class T>
T Get(const uint8_t* b, size_t off) {
  T v;
  std::memcpy(&v, b + off, sizeof v);
  return v;
}

}  // namespace

bool WriteChosenFileRec(TQSStream& s, const TChosenFile_BaseRec& r, int32_t stored_folder) {
  // Zeroed so that the gaps, such as bytes 28-31 and 52-63, are stored as 0 and not as leftover
  // stack contents.
  uint8_t b[kChosenFileRecStoredSize] = {};
  Put(b, 0, stored_folder);
  Put(b, 4, r.zip_entry);
  Put(b, 8, r.file_date);
  Put(b, 16, r.size);
  Put(b, 24, r.words);
  b[32] = r.wanted;
  b[33] = r.contents;
  Put(b, 36, r.version < kChosenRecordVersion ? kChosenRecordVersion : r.version);
  Put(b, 40, r.julian_date);
  Put(b, 48, r.hits);
  return s.WriteBuffer(b, sizeof b) && WriteAString(s, r.short_name) && WriteJumpList(s, r.jumps.get());
}

bool ReadChosenFileRec(TQSStream& s, TChosenFile_BaseRec& r) {
  uint8_t b[kChosenFileRecStoredSize];
  if (!s.ReadBuffer(b, sizeof b)) return false;
  // Fills a local record first, so r stays unchanged if a later read fails.
  TChosenFile_BaseRec t;
  t.folder_num = Get<int32_t>(b, 0);
  t.zip_entry = Get<int32_t>(b, 4);
  t.file_date = Get<double>(b, 8);
  t.size = Get<int64_t>(b, 16);
  t.words = Get<int32_t>(b, 24);
  t.wanted = b[32];
  t.contents = b[33];
  t.version = Get<int32_t>(b, 36);
  t.julian_date = Get<double>(b, 40);
  t.hits = Get<int32_t>(b, 48);
  auto jumps = std::make_shared<T1LongintList>();
  if (!ReadAString(s, t.short_name) || !ReadJumpList(s, *jumps)) return false;
  t.jumps = std::move(jumps);
  r = std::move(t);
  return true;
}

bool WriteExtraStats(TQSStream& s, const TFileInfoExtraStatsRec& e) {
  uint8_t b[kExtraStatsStoredSize] = {};
  Put(b, 0, e.total_bytes);
  Put(b, 8, e.zips_added);
  Put(b, 12, e.version < kChosenRecordVersion ? kChosenRecordVersion : e.version);
  return s.WriteBuffer(b, sizeof b);
}

bool ReadExtraStats(TQSStream& s, TFileInfoExtraStatsRec& e) {
  uint8_t b[kExtraStatsStoredSize];
  if (!s.ReadBuffer(b, sizeof b)) return false;
  e.total_bytes = Get<int64_t>(b, 0);
  e.zips_added = Get<int32_t>(b, 8);
  e.version = Get<int32_t>(b, 12);
  return true;
}

bool WriteJumpList(TQSStream& s, const T1LongintList* list) {
  // A null list is stored like an empty one, as count 0; it is read back as an empty list.
  const int32_t n = list ? static_cast<int32_t>(list->size()) : 0;
  if (!s.WriteInt32(n)) return false;
  return n == 0 || s.WriteBuffer(list->data(), static_cast<size_t>(n) * sizeof(int32_t));
}

bool ReadJumpList(TQSStream& s, T1LongintList& out) {
  int32_t n = 0;
  // Checked before allocating, in 64 bits: a count of 0x40000000 times 4 would overflow 32 bits.
  if (!s.ReadInt32(n) || n < 0 || static_cast<int64_t>(n) * 4 > s.Remaining()) return false;
  T1LongintList v(static_cast<size_t>(n));
  if (n > 0 && !s.ReadBuffer(v.data(), v.size() * sizeof(int32_t))) return false;
  out = std::move(v);
  return true;
}

int32_t FirstJumpPosition(const TChosenFile_BaseRec& details) {
  if (!details.jumps || details.jumps->empty()) return 0;
  // A stored 0 or -5 becomes 1, which keeps 0 free to mean "no position".
  int32_t pos = std::max<int32_t>(1, details.jumps->front());
  if (rt::RuntimeLog().Keeping()) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Jumping to position %d (hex %08X)", pos, static_cast<unsigned>(pos));
    rt::AddToLogFile(std::u16string(buf, buf + std::strlen(buf)));
  }
  return pos;
}

int32_t NextJumpPosition(TChosenFile_BaseRec& details) {
  if (!details.jumps || details.jumps->empty()) return 0;
  // With 10, 50, 90 this drops 10 and the result is 50. Records sharing the list see the removal
  // too.
  details.jumps->erase(details.jumps->begin());
  return FirstJumpPosition(details);
}

}  // namespace qs
