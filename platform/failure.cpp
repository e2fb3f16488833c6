/*
 * Sets the process failure message and logs it, and gathers warnings in one mutex-guarded list
 * shared by the whole process. Warn fills that list while a job runs, and ReportWarnings moves it
 * into the failure message when the job ends.
 */
#include "platform/failure.h"

#include <algorithm>
#include <exception>
#include <mutex>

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

namespace {

constexpr size_t kMaxWarnings = 100;

struct PendingWarnings {
  std::mutex lock;
  std::vector<std::u16string> texts;
};

PendingWarnings& Pending() {
  static PendingWarnings pending;
  return pending;
}

}  // namespace

void Warn(const std::u16string& text) {
  AddToLogFile(u"warning: " + text);
  PendingWarnings& p = Pending();
  const std::lock_guard<std::mutex> hold(p.lock);
  if (p.texts.size() >= kMaxWarnings || std::find(p.texts.begin(), p.texts.end(), text) != p.texts.end()) return;
  p.texts.push_back(text);
}

std::vector<std::u16string> Warnings() {
  PendingWarnings& p = Pending();
  const std::lock_guard<std::mutex> hold(p.lock);
  return p.texts;
}

void ForgetWarnings() {
  PendingWarnings& p = Pending();
  const std::lock_guard<std::mutex> hold(p.lock);
  p.texts.clear();
}

void ReportWarnings(const std::u16string& job) {
  std::vector<std::u16string> texts;
  {
    PendingWarnings& p = Pending();
    const std::lock_guard<std::mutex> hold(p.lock);
    // The swap takes the list and empties it in one step under the lock, so the message is built
    // unlocked and a warning recorded meanwhile waits for the next report.
    texts.swap(p.texts);
  }
  if (texts.empty()) return;
  std::u16string message = FailureMessage();
  for (const std::u16string& text : texts) {
    // The newline goes only between lines, so an empty stored message leaves no blank first line.
    if (!message.empty()) message += u'\n';
    message += job + u": warning: " + text;
  }
  SetFailureMessage(message);
}

std::u16string CaughtExceptionText() {
  // A bare throw with no exception in flight calls std::terminate, so that case returns first.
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
