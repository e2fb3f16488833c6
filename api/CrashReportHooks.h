// Log lines for unexpected exceptions. There is no crash reporter on this
// platform: the export wrappers call these hooks where they catch an
// exception, and each step of handling it leaves its line in the log (when
// logging is on). The report folder is the host program's folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qs {

// What the hooks learn of one exception.
struct TExceptionRecord {
  std::vector<std::u16string> modules;  // module names, in the order to log them
  std::u16string module_file;           // file name of the module that raised it
  std::u16string message;
};

// Steps of handling an exception.
enum TCrashAction : int32_t {
  ca_show = 0,
  ca_finished_showing = 1,
  ca_save = 2,
  ca_saved = 3,
  ca_send = 4,
  ca_sent = 5,
  ca_quit = 8,
};

// Library load: the report folder := the host program's folder.
void InstallCrashReportHooks();
const std::u16string& CrashReportFolder();

// The three hooks. They never throw; with logging off they only set the out values.
void ExceptionNotifyHandler(const TExceptionRecord& rec, bool& handled);
void ExceptionActionNotifyHandler(const TExceptionRecord& rec, int32_t action, bool& execute);
void ExceptionActionFailedHandler(const TExceptionRecord& rec, int32_t action);

// Library unload: the closing lines.
void LogCrashHooksClosing();

// For an export wrapper that caught an exception: the exception is noticed,
// "shown" (logged, and stored as the process-wide failure message, since no
// dialog is shown) and finished. export_name names the export in the record.
void ReportCaughtException(const std::u16string& export_name, const std::u16string& what);

}  // namespace qs
