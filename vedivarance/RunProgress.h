// The progress report of a vedivarance run, shared by the holder (which
// takes it for a run) and the text reader (which calls it per text).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qs {

// Progress of one text: lines so far and a timer text.
using THitlinerShowIndividualProgress = std::function<void(int32_t count, const std::u16string& timer_text)>;

}  // namespace qs
