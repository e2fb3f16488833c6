// For the tests that call the C exports: ASCII widened to and narrowed from
// the UTF-16 the exports take, the calling thread's failure message, and the
// results and chosen texts a test leaves freed.
#pragma once

#include <cstdint>
#include <string>

#include "corpusapi.h"

namespace qs::test {

inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
inline std::string U8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The whole failure message (with its warning lines) in UTF-16.
inline std::u16string Failure() {
  char16_t buf[4096];
  GetLastFailureMessage(buf, 4096);
  return buf;
}

// The same, narrowed for a test's own messages.
inline std::string FailureText() { return U8(Failure()); }

// Frees the word list, the vedivarance and the chosen texts of both tools;
// tool 0 is left current.
inline void FreeResultsAndTexts() {
  FreeUpWordlist();
  FreeUpConc();
  for (uint8_t tool : {1, 0}) {
    SetCurrentTool(tool);
    FreeFilesToProcess();
  }
}

}  // namespace qs::test
