#include "indexes/IndexTokenView.h"

#include <algorithm>

#include "platform/process_state.h"

namespace qs {

bool TIndexTokenView::Load(TTokenFileStream& stream, bool byte_positions, uint32_t group_types) {
  *this = TIndexTokenView();
  if (!stream.IsOpen() || !stream.Flush()) return false;
  const int64_t n = stream.RecordsNow();
  if (n < 0 || n > kMaxIndexTokens || kIndexHeaderBytes + kTokenRecBytes * n > stream.Size()) return false;
  rt::LargeArray<uint32_t> types(static_cast<size_t>(n));
  rt::LargeArray<int32_t> texts(static_cast<size_t>(n));
  rt::LargeArray<int32_t> positions(byte_positions ? static_cast<size_t>(n) : 0);
  const size_t g = group_types;
  std::vector<int64_t> at(g + 1, 0);
  std::vector<int32_t> first(g, -1);
  std::vector<int32_t> last_next(g, -1);
  std::vector<uint8_t> broken(g, 0);
  constexpr int64_t kBlockRecords = (int64_t{8} << 20) / kTokenRecBytes;
  std::vector<TTokensFileRec> block(static_cast<size_t>(std::min(kBlockRecords, std::max<int64_t>(n, 1))));
  for (int64_t start = 0; start < n; start += kBlockRecords) {
    rt::MaybeYield();
    const int64_t k = std::min(kBlockRecords, n - start);
    if (!stream.ReadAt(kIndexHeaderBytes + kTokenRecBytes * start, block.data(), static_cast<size_t>(k) * kTokenRecBytes))
      return false;
    for (int64_t j = 0; j < k; ++j) {
      const TTokensFileRec& r = block[static_cast<size_t>(j)];
      const int64_t s = start + j;
      types[static_cast<size_t>(s)] = r.word_type_number;
      texts[static_cast<size_t>(s)] = r.file_number;
      if (byte_positions) positions[static_cast<size_t>(s)] = r.file_byte_position;
      const uint32_t t = r.word_type_number & kTypeNumberMask;
      if (t >= g) continue;
      if (at[t + 1]++ == 0) first[t] = static_cast<int32_t>(s);
      else if (last_next[t] != s) broken[t] = 1;
      last_next[t] = r.next_known_token;
    }
  }
  for (size_t t = 0; t < g; ++t) at[t + 1] += at[t];
  rt::LargeArray<int32_t> places(static_cast<size_t>(at[g]));
  if (g > 0) {
    std::vector<int64_t> fill(at.begin(), at.end() - 1);
    for (int64_t s = 0; s < n; ++s) {
      const uint32_t t = types[static_cast<size_t>(s)] & kTypeNumberMask;
      if (t < g) places[static_cast<size_t>(fill[t]++)] = static_cast<int32_t>(s);
    }
  }
  types_ = std::move(types);
  texts_ = std::move(texts);
  byte_positions_ = std::move(positions);
  places_ = std::move(places);
  group_at_ = std::move(at);
  first_ = std::move(first);
  broken_ = std::move(broken);
  count_ = n;
  return true;
}

const int32_t* TIndexTokenView::PlacesOf(uint32_t type, int32_t first_token_place, int32_t freq, int32_t& n) const {
  n = 0;
  if (type >= first_.size() || broken_[type]) return nullptr;
  const int64_t have = group_at_[type + 1] - group_at_[type];
  if (have != freq) return nullptr;
  if (have > 0 && first_[type] != first_token_place) return nullptr;
  n = static_cast<int32_t>(have);
  return places_.data() + group_at_[type];
}

}  // namespace qs
