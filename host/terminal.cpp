// Messages, output lines and the progress line; see terminal.h.
#include "terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library.h"
#include "stop.h"
#include "utf.h"

namespace corpus {

namespace {

struct Progress {
  bool show = false;
  bool drawn = false;
  std::chrono::steady_clock::time_point last{};
};
Progress progress;

}  // namespace

void ClearProgress() {
  if (progress.drawn) std::fputs("\r\033[K", stderr);
  progress.drawn = false;
}

// Everything printed on stderr goes through here: the progress line is
// cleared first.
void Say(const std::string& text) {
  ClearProgress();
  std::fprintf(stderr, "corpus: %s\n", text.c_str());
}

std::string Lowered(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

void CheckOutput() {
  if (!interrupted && std::ferror(stdout) && errno == EPIPE) interrupted = SIGPIPE;
  ExitIfStopped();
}

void PrintText(const std::string& line) {
  ClearProgress();
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  CheckOutput();
}

[[noreturn]] void Die(const std::string& step, const std::string& message, int code) {
  // A job that failed because it was stopped ends as stopped.
  ExitIfStopped();
  Say(step + ": " + message);
  std::exit(code);
}

void FlushOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
  const int error = errno;
  CheckOutput();
  Die("output", Lowered(std::strerror(error)));
}

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "corpus: %s\nTry 'corpus --help'.\n", message.c_str());
  std::exit(2);
}

// ---- the progress line ----

std::string Grouped(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return value < 0 ? "-" + digits : digits;
}

std::string Counted(int64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

int TerminalColumns(int fd) {
  struct winsize ws {};
  if (!::isatty(fd) || ::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

namespace {

// Keeps the first `columns` code points of a UTF-8 text.
std::string FirstCodePoints(const std::string& text, size_t columns) {
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (kept++ == columns) return text.substr(0, i);
  }
  return text;
}

// The progress line, from the progress record: text i of n (when the run
// counts texts), how much of the current text is read (or of a later step:
// sorting, saving), the running words and the record's message.
std::string ProgressLine() {
  unsigned char params[832];
  api.progress_params(params);
  int32_t this_percent = 0, words = 0, i_of_n[2] = {0, 0};
  std::memcpy(&this_percent, params + 4, 4);
  std::memcpy(&words, params + 24, 4);
  char16_t message[201];
  std::memcpy(message, params + 28, sizeof message);
  message[200] = 0;
  api.temp2(i_of_n);
  std::string line;
  if (i_of_n[1] > 0 && i_of_n[0] >= 0 && i_of_n[0] < i_of_n[1])
    line = "text " + Grouped(i_of_n[0] + 1) + " of " + Grouped(i_of_n[1]) + ", ";
  line += std::to_string(std::clamp(this_percent, 0, 100)) + "%";
  if (words > 0) line += ", " + Grouped(words) + " words";
  const std::string text = ToUtf8(message);
  if (!text.empty()) line += " " + text;
  return line;
}

}  // namespace

void ShowProgress(bool show) { progress.show = show; }

void DrawProgress() {
  if (!progress.show) return;
  const auto now = std::chrono::steady_clock::now();
  if (progress.drawn && now - progress.last < std::chrono::milliseconds(100)) return;
  progress.last = now;
  const int columns = TerminalColumns(2);
  // One column short of the width: a full line would wrap on some terminals.
  const std::string line = FirstCodePoints(ProgressLine(), static_cast<size_t>(std::max(columns, 20) - 1));
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  progress.drawn = true;
}

}  // namespace corpus
