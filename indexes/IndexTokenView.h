// The token records of an index in memory as columns, read from the token
// file in large blocks (one read per 8 MiB, not one per record), for the
// computations that visit every occurrence of many words and the records
// around each (clusters, relationships): the type numbers (with their
// markers), the text numbers and, when asked, the byte positions. The
// places of each wanted type are grouped as well, so that a word's
// occurrences are visited from a list that can be read ahead instead of a
// chain where each step waits for the last; a type's list is used only when
// its chain in the file leads through exactly those places (it does in
// every index this system writes), else the chain is walked as stored. The
// view is a copy: it does not follow later writes to the file.
#pragma once

#include <cstdint>
#include <vector>

#include "indexes/IndexFiles.h"
#include "platform/large_memory.h"

namespace qs {

class TIndexTokenView {
 public:
  // Reads all the stream's records (buffered records are written first),
  // grouping the places of the type numbers below group_types; False,
  // leaving the view empty, when they cannot be read.
  bool Load(TTokenFileStream& stream, bool byte_positions, uint32_t group_types);
  int64_t Count() const { return count_; }
  const uint32_t* Types() const { return types_.data(); }
  const int32_t* Texts() const { return texts_.data(); }
  const int32_t* BytePositions() const { return byte_positions_.data(); }
  // The places of a grouped type in ascending order when its chain (from
  // first_token_place, freq steps along next_known_token) visits exactly
  // them; nullptr (and n 0) otherwise.
  const int32_t* PlacesOf(uint32_t type, int32_t first_token_place, int32_t freq, int32_t& n) const;

 private:
  rt::LargeArray<uint32_t> types_;
  rt::LargeArray<int32_t> texts_;
  rt::LargeArray<int32_t> byte_positions_;
  rt::LargeArray<int32_t> places_;
  std::vector<int64_t> group_at_;  // group_types + 1 offsets into places_
  std::vector<int32_t> first_;     // first place of each grouped type
  std::vector<uint8_t> broken_;    // its chain skips or leaves its places
  int64_t count_ = 0;
};

}  // namespace qs
