// What the command prints: messages on stderr (never sharing a line with
// the progress line), output lines on stdout, the progress line on a
// terminal, and the exits of a failed job or a usage error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corpus {

// Whether the progress line is drawn (a terminal on stderr, no -q).
void ShowProgress(bool show);
// Draws the progress line from the progress record, at most every 100 ms.
void DrawProgress();
void ClearProgress();

// "corpus: TEXT" on stderr.
void Say(const std::string& text);
// Lower case for messages: "Permission denied" as "permission denied".
std::string Lowered(std::string text);

// A line on stdout; a stop, or a stdout that is gone, ends the run.
void PrintText(const std::string& line);
// After each line printed: a stop, or a stdout that is gone (EPIPE also when
// the caller left SIGPIPE ignored), ends the run.
void CheckOutput();
// Sends what stdout holds; a stdout that cannot take it (a full disk) is a
// failure, a closed one a stop.
void FlushOutput();

// Ends a job that failed: "corpus: STEP: MESSAGE", exit `code` (a stopped
// run ends as stopped instead).
[[noreturn]] void Die(const std::string& step, const std::string& message, int code = 1);
// Ends a run whose arguments cannot be used: exit 2.
[[noreturn]] void UsageError(const std::string& message);

// "1234567" as "1,234,567".
std::string Grouped(int64_t value);
// "1 text", "2 texts".
std::string Counted(int64_t n, const char* one, const char* many);
// The columns of the terminal on fd (0 when it is none).
int TerminalColumns(int fd);

}  // namespace corpus
