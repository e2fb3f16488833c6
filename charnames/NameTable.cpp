// Looking a code point up in one name table and joining its name.
#include "charnames/NameTable.h"

#include <algorithm>
#include <string_view>

#include "charnames/UnicodeNameWords.h"

namespace qs::charnames {

void AssignNameFromTable(const NameTable& Table, uint32_t CodePoint, std::u16string& Name) {
  const uint32_t* end = Table.CodePoints + Table.Count;
  const uint32_t* found = std::lower_bound(Table.CodePoints, end, CodePoint);
  if (found == end || *found != CodePoint) {
    const std::u16string_view unknown = UnicodeNameWords[kUnknownWord];
    Name.assign(unknown.data(), unknown.size());
    return;
  }
  const size_t entry = static_cast<size_t>(found - Table.CodePoints);
  const uint16_t* first = Table.Words + Table.WordStart[entry];
  const uint16_t* last = Table.Words + Table.WordStart[entry + 1];

  size_t length = static_cast<size_t>(last - first) - 1;  // the spaces
  for (const uint16_t* w = first; w != last; ++w) length += UnicodeNameWords[*w].size();

  // Reserving first is the only step that can fail; after it the old content
  // is replaced without further allocation.
  Name.reserve(length);
  Name.clear();
  for (const uint16_t* w = first; w != last; ++w) {
    if (w != first) Name.push_back(u' ');
    Name.append(UnicodeNameWords[*w]);
  }
}

}  // namespace qs::charnames
