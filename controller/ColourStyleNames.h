// The names of the thirteen colour styles (index = colour-style number), as
// the ini reader looks them up.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qs {

inline constexpr int kColourStyleNames = 13;
inline constexpr std::array<std::u16string_view, kColourStyleNames> ColourStyleNames = {
    u"Blue",
    u"Pink",
    u"Olive",
    u"Very light blue",
    u"Light blue",
    u"Blue and grey",
    u"Blue and yellow",
    u"Silver and yellow",
    u"Dark grey and yellow",
    u"Mid grey and yellow",
    u"Light grey and yellow",
    u"Grey and green",
    u"Grey",
};

}  // namespace qs
