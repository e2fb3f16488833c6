/*
 * Reads the fixed-size header block and patches the row counts of a prefix already written; the
 * counts in memory change only after the stream rewrite succeeds.
 */
#include "engine/BaseListHeader.h"

namespace qs {

bool TQSListHeaderBlock::Read(TQSStream& s) {
  std::array<uint8_t, kListHeaderBlockSize> tmp;
  if (!s.ReadBuffer(tmp.data(), tmp.size())) return false;
  bytes_ = tmp;
  return true;
}

bool TStoredListInfoHolder::ResaveEntries(TQSStream& s, int32_t written) {
  if (count_position < 0 || written < 0) return false;
  if (!RewriteEnginePrefixCounts(s, count_position, written, 0)) return false;
  stored_entry_count = written;
  subtracted_count = 0;
  return true;
}

}  // namespace qs
