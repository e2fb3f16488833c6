// Text for the tests that call the C exports: ASCII widened to and narrowed
// from the UTF-16 the exports take, and the calling thread's failure message.
#pragma once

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

}  // namespace qs::test
