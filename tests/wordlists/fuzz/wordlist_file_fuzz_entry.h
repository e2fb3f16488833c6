// One input of the word-list file fuzzing: the bytes are read as a word-list
// file by a fresh word-list holder (the header's tool check left out, so that
// every input reaches the sections after it). Every input must end in a clean
// true or false: no crash, no hang, no huge allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "results/ResultFileHeader.h"
#include "engine/StreamForms.h"
#include "platform/process_state.h"
#include "wordlists/WholeWordlistHolder.h"

namespace qs::fuzz {

inline bool ReadWordlistFileBytes(const uint8_t* data, size_t size) {
  rt::SetStopState(0);
  rt::SetCurrentTool(0);
  TQSMemoryStream s(data, size);
  TCheckSignature check{};
  if (!ReadCheckSignature(s, check)) return false;
  T_WholeWordlistHolder holder(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
  holder.SetCheck(check);
  return holder.ReadWholeFromStream(s);
}

}  // namespace qs::fuzz
