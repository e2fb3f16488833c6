// What a collocate association run gives back, and how it asks the caller
// for a missing frequency: shared by the holder's entry point and the
// association code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qs {

// The outcome of an association run: code 0, or 4700 when the only search
// word is missing from the word list; found is true when a row was scored.
struct TIntegerAndBoolean {
  int32_t code = 0;
  bool found = false;
};
inline constexpr int32_t kSearchWordNotInWordList = 4700;

// Asks the caller for the reference frequency of a search phrase the word
// list lacks; 0 or less leaves it unfound.
using TGetUserSpecifiedFrequencyEvent = std::function<int32_t(const std::u16string& asearch_phrase)>;

}  // namespace qs
