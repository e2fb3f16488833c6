// The dispatcher: routes a code point to the one name table whose stretch
// holds it. Table n takes the values from its first listed code point up to
// the one before table n+1's first; table 1 starts at 0 and table 18 takes
// everything from U+E003C up to 0xFFFFFFFF.
#pragma once

#include <cstdint>
#include <string>

namespace qs::charnames {

// Replaces the content of Name with the name of CodePoint, or "unknown".
// std::bad_alloc from the table passes through.
void FindUnicodeName(uint32_t CodePoint, std::u16string& Name);

}  // namespace qs::charnames
