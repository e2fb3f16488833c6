#include "charnames/FindUnicodeName.h"

#include <algorithm>
#include <array>

#include "charnames/UnicodeNameChunks.h"

namespace qs::charnames {
namespace {

// The first code point listed by tables 2 to 18; each bound belongs to the
// table that it opens.
constexpr std::array<uint32_t, 17> kBounds = {
    0x0411, 0x09A6, 0x0FBE, 0x148B, 0x1956, 0x2030, 0x24C3, 0x292E, 0x2EE9,
    0x3356, 0xA312, 0xFACA, 0xFF7F, 0x12077, 0x1D0A1, 0x1D639, 0xE003C,
};

constexpr std::array<NameTableFunction, 18> kTables = {
    UnicodeNameChunk01, UnicodeNameChunk02, UnicodeNameChunk03, UnicodeNameChunk04,
    UnicodeNameChunk05, UnicodeNameChunk06, UnicodeNameChunk07, UnicodeNameChunk08,
    UnicodeNameChunk09, UnicodeNameChunk10, UnicodeNameChunk11, UnicodeNameChunk12,
    UnicodeNameChunk13, UnicodeNameChunk14, UnicodeNameChunk15, UnicodeNameChunk16,
    UnicodeNameChunk17, UnicodeNameChunk18,
};

static_assert(std::is_sorted(kBounds.begin(), kBounds.end()));

}  // namespace

void FindUnicodeName(uint32_t CodePoint, std::u16string& Name) {
  // The number of bounds at or below the code point is the table's index.
  const auto table = std::upper_bound(kBounds.begin(), kBounds.end(), CodePoint) - kBounds.begin();
  kTables[static_cast<size_t>(table)](CodePoint, Name);
}

}  // namespace qs::charnames
