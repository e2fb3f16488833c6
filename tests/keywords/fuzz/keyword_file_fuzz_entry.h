// One input of the keyword-file fuzzing: the bytes are read as a keyword
// file by a fresh keywords holder (the header's tool check left out, so that
// every input reaches the sections after it). Every input must end in a
// clean true or false: no crash, no hang, no huge allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/StreamForms.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/process_state.h"
#include "results/ResultFileHeader.h"

namespace qs::fuzz {

inline bool ReadKeywordFileBytes(const uint8_t* data, size_t size) {
  rt::SetStopState(0);
  rt::SetCurrentTool(2);
  TQSMemoryStream s(data, size);
  TCheckSignature check{};
  if (!ReadCheckSignature(s, check)) return false;
  T_WholeKeywordsHolder holder(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr, nullptr);
  holder.SetCheck(check);
  return holder.ReadWholeFromStream(s);
}

}  // namespace qs::fuzz
