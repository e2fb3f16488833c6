// The frame every export runs in: no C++ exception leaves it, and a call
// made while another export is running (from inside a callback) is refused
// with the failure message "busy" unless it is one of the calls allowed
// there (StopProcessing, GetLastFailureMessage, the count and name queries).
#pragma once

#include <exception>
#include <string>

#include "api/CrashReportHooks.h"
#include "engine/Progress.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace qs::api {

// Exports running now (more than one only when a callback called in).
int& ExportDepth();

// Failures are recorded by the runtime's calls (platform/failure.h).
using rt::Fail;
using rt::FailUnlessSaid;

enum class ExportKind {
  // Can fail: clears the failure message, refused when busy.
  kAction,
  // A computation or a save: an action whose progress starts at 0 of its
  // own work and, when it ends whole (not stopped, no failure), at 100.
  kJob,
  // A row query: refused when busy, leaves the failure message.
  kRow,
  // A count or name query allowed inside callbacks; leaves the failure message.
  kQuery,
};

struct DepthScope {
  DepthScope() { ++ExportDepth(); }
  ~DepthScope() { --ExportDepth(); }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

// The warnings an action or job collected become lines of its failure
// message when it ends, however it ends (platform/failure.h).
class WarningsScope {
 public:
  WarningsScope(const char16_t* name, ExportKind kind)
      : name_(name), reports_(kind == ExportKind::kAction || kind == ExportKind::kJob) {
    if (reports_) rt::ForgetWarnings();
  }
  ~WarningsScope() {
    try {
      if (reports_) rt::ReportWarnings(name_);
    } catch (...) {}
  }
  WarningsScope(const WarningsScope&) = delete;
  WarningsScope& operator=(const WarningsScope&) = delete;

 private:
  const char16_t* name_;
  bool reports_;
};

// Runs body; on an exception the crash hooks log it and set the failure
// message, on_exception releases what the export made, and failure is
// returned.
template <class R, class F, class G>
R RunExport(const char16_t* name, ExportKind kind, R failure, F&& body, G&& on_exception) noexcept {
  try {
    if (kind != ExportKind::kQuery && ExportDepth() > 0) {
      rt::AddToLogFile(std::u16string(name) + u": busy");
      rt::SetFailureMessage(u"busy");
      return failure;
    }
    if (kind == ExportKind::kAction || kind == ExportKind::kJob) rt::ClearFailureMessage();
    const WarningsScope warnings(name, kind);
    DepthScope depth;
    try {
      if (kind != ExportKind::kJob) return body();
      LibraryProgress().StartJob();
      R result = body();
      if (rt::StopState() < 2 && rt::FailureMessage().empty()) LibraryProgress().EndJob();
      return result;
    } catch (...) {
      // The failure names the export and the cause, also for an exception
      // that carries no text.
      ReportCaughtException(name, rt::CaughtExceptionText());
    }
    try {
      on_exception();
    } catch (...) {
    }
  } catch (...) {
  }
  return failure;
}

template <class R, class F>
R RunExport(const char16_t* name, ExportKind kind, R failure, F&& body) noexcept {
  return RunExport(name, kind, failure, std::forward<F>(body), [] {});
}

inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

inline std::u16string Num(long long v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// A UTF-16 argument (NULL is "").
inline std::u16string Arg(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace qs::api
