// One generated name table and the rule that joins a name from it. A table
// lists code points in ascending order; the words of entry i are
// Words[WordStart[i]] up to Words[WordStart[i + 1]] (exclusive), ids of
// UnicodeNameWords in reading order. A name is its words joined by one space.
#pragma once

#include <cstdint>
#include <string>

namespace qs::charnames {

struct NameTable {
  const uint32_t* CodePoints;  // Count code points, ascending
  const uint16_t* WordStart;   // Count + 1 offsets into Words
  const uint16_t* Words;       // word ids of all entries, entry after entry
  uint16_t Count;
};

// Replaces the content of Name with the name of CodePoint when Table lists
// it, else with "unknown"; never appends. If memory runs out, Name keeps its
// earlier content and std::bad_alloc passes to the caller.
void AssignNameFromTable(const NameTable& Table, uint32_t CodePoint, std::u16string& Name);

}  // namespace qs::charnames
