// Web colour names (the CSS named colours) as 32-bit colour values with red
// in the low byte, and the colour names users write in tag files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qs {

// The colour of a web colour name, compared without regard to case and
// without spaces ("Light Blue" = "LightBlue"); nullopt for an unknown name.
std::optional<int32_t> NameToWebColour(std::u16string_view name);

// A colour name of a user tag file: the web names plus "Cream" (Ivory),
// "Dollar Green" (0xC0DCC0), "Grey-Green" (DarkSeaGreen), "Light Purple"
// (Orchid) and "Grey" spelled with an "e". Unknown names give 0 (black).
int32_t TagFileColourFromName(std::u16string_view name);

}  // namespace qs
