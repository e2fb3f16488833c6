#include "platform/failure.h"

#include <exception>

#include "platform/encodings.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace qs::rt {

void Fail(const std::u16string& text) {
  SetFailureMessage(text);
  AddToLogFile(text);
}

void FailUnlessSaid(const std::u16string& text) {
  if (FailureMessage().empty()) Fail(text);
}

std::u16string CaughtExceptionText() {
  if (!std::current_exception()) return u"unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    std::u16string what = Utf8ToUtf16(e.what());
    if (what.empty()) what = u"an exception without a message";
    return what;
  } catch (...) {
    return u"unknown exception";
  }
}

}  // namespace qs::rt
