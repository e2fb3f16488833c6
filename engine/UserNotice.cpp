#include "engine/UserNotice.h"

#include <string>

#include "platform/failure.h"
#include "platform/process_state.h"

namespace qs {

void NoticeToUser(const std::u16string& text) {
  rt::Fail(text);
}

bool AskUserYesNo(const std::u16string& question) {
  // The answer "no" changes nothing and skips the doubtful item: the run
  // goes on, so the question is a warning and not a failure.
  rt::Warn(question + kAnsweredNo);
  return false;
}

std::u16string IntToU16(long long value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

}  // namespace qs
