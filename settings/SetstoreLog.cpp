// The settings library's log state and failure text (see SetstoreLog.h).
#include "settings/SetstoreLog.h"

namespace qs::settings {
namespace {

constexpr uint8_t kSetstoreTool = 17;

std::u16string& FailureText() {
  static std::u16string* const text = new std::u16string();
  return *text;
}

}  // namespace

qs::rt::LogWriter& SetstoreLog() {
  // Never destroyed: the unload sequence logs after other statics are gone.
  static qs::rt::LogWriter* const writer = [] {
    auto* w = new qs::rt::LogWriter();
    w->SetToolIndex(kSetstoreTool);
    return w;
  }();
  return *writer;
}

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
