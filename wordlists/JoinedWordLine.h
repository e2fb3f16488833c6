// A line of joined-form data, as the word list and the key-word list give
// it for a row's joined forms (AddJoinedWordDataToStringlist).
#pragma once

#include <cstdint>
#include <string>

namespace qs {

class TQSBaseListObject;

// The text, the frequency of the joined form and the joined entry itself.
struct TJoinedWordLine {
  std::u16string text;
  int32_t freq = 0;
  const TQSBaseListObject* entry = nullptr;
};

}  // namespace qs
