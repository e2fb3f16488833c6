#include "indexes/IndexTokenView.h"

#include <algorithm>
#include <vector>

#include "engine/ParallelLoop.h"
#include "platform/process_state.h"

namespace qs {

bool TIndexTokenView::Load(TTokenFileStream& stream, bool byte_positions, uint32_t group_types) {
  *this = TIndexTokenView();
  // A write begun in the background ends here, before the threads read.
  if (!stream.IsOpen() || !stream.Flush() || !stream.WaitForWrites()) return false;
  const int64_t n = stream.RecordsNow();
  if (n < 0 || n > kMaxIndexTokens || kIndexHeaderBytes + kTokenRecBytes * n > stream.Size()) return false;
  rt::LargeArray<uint32_t> types(static_cast<size_t>(n));
  rt::LargeArray<int32_t> texts(static_cast<size_t>(n));
  rt::LargeArray<int32_t> positions(byte_positions ? static_cast<size_t>(n) : 0);
  const size_t g = group_types;
  // The records are read in ranges, one a thread, each in blocks of 8 MiB.
  // A range notes for each grouped type how often it holds it, its first
  // place there, where its last one there leads, and whether the chain
  // leaves its places within the range; the ranges are then joined in order.
  constexpr int64_t kBlockRecords = (int64_t{8} << 20) / kTokenRecBytes;
  struct Range {
    int64_t from = 0, to = 0;
    std::vector<int64_t> count;  // then: where its places of each type go
    std::vector<int32_t> first, last_next;
    std::vector<uint8_t> broken;
    bool ok = false;
  };
  // Each range holds 17 bytes a grouped type: the ranges are few, whatever
  // the thread budget.
  constexpr int64_t kMostRanges = 8;
  const int64_t blocks = (n + kBlockRecords - 1) / kBlockRecords;
  const auto n_ranges =
      static_cast<size_t>(std::max<int64_t>(1, std::min<int64_t>({CorpusThreads(), blocks, kMostRanges})));
  std::vector<Range> ranges(n_ranges);
  for (size_t r = 0; r < n_ranges; ++r) {
    ranges[r].from = blocks * static_cast<int64_t>(r) / static_cast<int64_t>(n_ranges) * kBlockRecords;
    ranges[r].to = std::min(n, blocks * static_cast<int64_t>(r + 1) / static_cast<int64_t>(n_ranges) * kBlockRecords);
    ranges[r].count.assign(g, 0);
    ranges[r].first.assign(g, -1);
    ranges[r].last_next.assign(g, -1);
    ranges[r].broken.assign(g, 0);
  }
  ParallelFor(
      n_ranges, n_ranges,
      [&](size_t r) {
        Range& range = ranges[r];
        std::vector<TTokensFileRec> block(static_cast<size_t>(std::min(kBlockRecords, std::max<int64_t>(range.to - range.from, 1))));
        for (int64_t start = range.from; start < range.to; start += kBlockRecords) {
          const int64_t k = std::min(kBlockRecords, range.to - start);
          if (!stream.ReadAt(kIndexHeaderBytes + kTokenRecBytes * start, block.data(), static_cast<size_t>(k) * kTokenRecBytes))
            return;
          for (int64_t j = 0; j < k; ++j) {
            const TTokensFileRec& rec = block[static_cast<size_t>(j)];
            const int64_t s = start + j;
            types[static_cast<size_t>(s)] = rec.word_type_number;
            texts[static_cast<size_t>(s)] = rec.file_number;
            if (byte_positions) positions[static_cast<size_t>(s)] = rec.file_byte_position;
            const uint32_t t = rec.word_type_number & kTypeNumberMask;
            if (t >= g) continue;
            if (range.count[t]++ == 0) range.first[t] = static_cast<int32_t>(s);
            else if (range.last_next[t] != s) range.broken[t] = 1;
            range.last_next[t] = rec.next_known_token;
          }
        }
        range.ok = true;
      },
      [] { rt::MaybeYield(); });
  for (const Range& range : ranges)
    if (!range.ok) return false;
  std::vector<int64_t> at(g + 1, 0);
  std::vector<int32_t> first(g, -1);
  std::vector<uint8_t> broken(g, 0);
  for (size_t t = 0; t < g; ++t) {
    int64_t place = 0;
    int32_t leads_to = -1;  // where the type's last place so far leads
    bool any = false;
    for (Range& range : ranges) {
      const int64_t here = range.count[t];
      if (here == 0) continue;
      if (!any) first[t] = range.first[t];
      else if (leads_to != range.first[t]) broken[t] = 1;
      broken[t] |= range.broken[t];
      leads_to = range.last_next[t];
      any = true;
      range.count[t] = place;  // the range's first place of the type, from the type's start
      place += here;
    }
    at[t + 1] = at[t] + place;
  }
  rt::LargeArray<int32_t> places(static_cast<size_t>(at[g]));
  if (g > 0) {
    ParallelFor(
        n_ranges, n_ranges,
        [&](size_t r) {
          std::vector<int64_t>& fill = ranges[r].count;
          for (size_t t = 0; t < g; ++t) fill[t] += at[t];
          for (int64_t s = ranges[r].from; s < ranges[r].to; ++s) {
            const uint32_t t = types[static_cast<size_t>(s)] & kTypeNumberMask;
            if (t < g) places[static_cast<size_t>(fill[t]++)] = static_cast<int32_t>(s);
          }
        },
        [] { rt::MaybeYield(); });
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
