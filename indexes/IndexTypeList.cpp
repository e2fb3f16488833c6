// The sorted type list and its stream (layout in IndexTypeList.h).
#include "indexes/IndexTypeList.h"

#include <cstring>

#include "platform/process_state.h"

namespace qs {

void TIndexTypeList::Clear() {
  // Swapping with an empty vector gives the memory back, which clear() need not do. The pointers
  // go before owned_, whose records they may point to.
  std::vector<const TIndexTypeRec*>().swap(items);
  owned_.clear();
  status = 0;
}

bool TIndexTypeList::SaveToStream(TQSStream& s) const {
  const int32_t n = static_cast<int32_t>(items.size());
  if (static_cast<size_t>(n) != items.size() || !s.WriteValue(n) || !s.WriteValue(status)) return false;
  uint8_t rec[kIndexTypeListRecBytes];
  for (const TIndexTypeRec* t : items) {
    rt::MaybeYield();
    std::memset(rec, 0, sizeof rec);
    // A null item is still written, as 40 zero bytes, so that the count stays true.
    if (t) std::memcpy(rec, t, kTypeRecBytes);
    if (!s.WriteBuffer(rec, sizeof rec)) return false;
  }
  return true;
}

bool TIndexTypeList::ReadFromStream(TQSStream& s) {
  Clear();
  int32_t n = 0;
  uint8_t st = 0;
  // The count is checked against the bytes left before memory is reserved, and in 64 bits:
  // 100,000,000 records need 4,000,000,000 bytes, more than an int32_t holds.
  if (!s.ReadValue(n) || !s.ReadValue(st) || n < 0 || !s.Holds(int64_t{n} * kIndexTypeListRecBytes)) return false;
  owned_.reserve(static_cast<size_t>(n));
  uint8_t rec[kIndexTypeListRecBytes];
  for (int32_t i = 0; i < n; ++i) {
    rt::MaybeYield();
    if (!s.ReadBuffer(rec, sizeof rec)) {
      Clear();
      return false;
    }
    auto t = std::make_unique<TIndexTypeRec>();
    std::memcpy(t.get(), rec, kTypeRecBytes);
    t->w = nullptr;
    t->in_arena = false;
    t->word_in_arena = false;
    owned_.push_back(std::move(t));
  }
  for (const auto& t : owned_) items.push_back(t.get());
  status = st;
  return true;
}

}  // namespace qs
