// Messages and questions meant for a user. Nothing here blocks or prints to
// a terminal: a message is written to the log and becomes the process-wide
// failure message; a question takes the answer "no" (the answer that changes
// no file and skips the doubtful item), sets no failure, and leaves a
// warning of the job naming the question and that answer (platform/failure.h),
// so that the user learns what was decided.
#pragma once

#include <string>

namespace qs {

void NoticeToUser(const std::u16string& text);
bool AskUserYesNo(const std::u16string& question);
// Follows a question answered "no" for the user in the warning that tells it.
inline constexpr char16_t kAnsweredNo[] = u" (answered: no)";

// Decimal text of an integer.
std::u16string IntToU16(long long value);

}  // namespace qs
