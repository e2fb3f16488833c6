// A line of joined-form data: one entry joined under a row, as the entry
// gives it (JoinedWordDatum) and the engine lists it for the row
// (JoinedWordData; the word lists' AddJoinedWordDataToStringlist).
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
