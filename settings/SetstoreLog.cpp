// The settings library's log state and failure text (see SetstoreLog.h).
#include "settings/SetstoreLog.h"

namespace qs::settings {
namespace {

constexpr uint8_t kSetstoreTool = 17;

// The log writer and the failure text, made together on first use. The load
// sequence is their first user, so they are destroyed only after the unload
// sequence has logged; being destroyed at all, they leave nothing behind when
// the library is unloaded and loaded again.
struct LogState {
  LogState() { writer.SetToolIndex(kSetstoreTool); }
  qs::rt::LogWriter writer;
  std::u16string failure;
};

LogState& State() {
  static LogState state;
  return state;
}

std::u16string& FailureText() { return State().failure; }

}  // namespace

qs::rt::LogWriter& SetstoreLog() { return State().writer; }

void SetstoreLogText(const std::u16string& text, bool add_line_break) {
  SetstoreLog().AddToLogFile(text, add_line_break);
}

void SetSetstoreFailure(const std::u16string& text) {
  FailureText() = text;
  SetstoreLogText(text);
}

const std::u16string& SetstoreFailure() { return FailureText(); }

void ReportNoBlock(const char* export_name) {
  std::u16string text;
  for (const char* p = export_name; p && *p; ++p) text += static_cast<char16_t>(static_cast<unsigned char>(*p));
  text += u": no settings block mapped (SetupSetstoreSharing not called or failed)";
  SetSetstoreFailure(text);
}

}  // namespace qs::settings
