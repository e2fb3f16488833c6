// Saving the holder's word list as SaveWordList does, for exports that end
// by saving a list they made.
#pragma once

#include <cstdint>
#include <string>

namespace qs::api {

// Saves the holder's current list in format 0-4 (4: the list file, ".lst"
// added when the name has no extension) and records the name written.
// kTrue, or kFalse with a failure text.
int16_t SaveWordListBody(const std::u16string& file_name, uint8_t format);

}  // namespace qs::api
