// Crash-report log lines; see CrashReportHooks.h.
#include "api/CrashReportHooks.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace qs {
namespace {

// Turns an exception caught by an export into log lines and a failure message.
// ReportCaughtException builds the record and leads it through the steps in order: noticed,
// showing, message stored, finished showing. The report folder is one shared string, set at load
// and again whenever an exception is noticed, and the line for saving reads it. Lines are written
// only while the runtime log is kept, but the failure message is stored either way. The handlers
// swallow exceptions of their own, because they run while another one is being dealt with.
std::u16string& Folder() {
  static std::u16string folder;
  return folder;
}

std::u16string HostProgramFolder() { return rt::ProgramFolder(); }

// The file name of the library holding this code ("libCorpusapi.so").
std::u16string OwnModuleFile() {
  Dl_info info{};
  // dladdr names the loaded file that contains the given address. The function used is local to
  // this source file, so the address lies in the module this code was linked into; in a statically
  // linked program that is the program itself.
  if (::dladdr(reinterpret_cast<void*>(&HostProgramFolder), &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return rt::PathFromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Replaces what follows the last dot: "libCorpusapi.so" becomes "libCorpusapi.elf", and "a.so.1"
// would become "a.so.elf". A name without a dot just gets the extension added.
std::u16string WithExtension(const std::u16string& name, const std::u16string& ext) {
  size_t dot = name.rfind(u'.');
  return (dot == std::u16string::npos ? name : name.substr(0, dot)) + ext;
}

bool Logging() { return rt::RuntimeLog().Keeping(); }

void Line(const std::u16string& text) { rt::AddToLogFile(text, true); }

}  // namespace

void InstallCrashReportHooks() { Folder() = HostProgramFolder(); }

const std::u16string& CrashReportFolder() { return Folder(); }

void ExceptionNotifyHandler(const TExceptionRecord&, bool& handled) {
  try {
    Folder() = HostProgramFolder();
    if (Logging()) {
      Line(u"Textorium Error noticed");
      Line(u"Outputpath = " + Folder());
    }
  } catch (...) {
  }
  // Set outside the try, so the caller gets true even when logging failed.
  handled = true;
}

void ExceptionActionNotifyHandler(const TExceptionRecord& rec, int32_t action, bool& execute) {
  // Set before anything can return or throw, so it holds with logging off too.
  execute = true;
  try {
    if (!Logging()) return;
    switch (action) {
      case ca_show: {
        int n = 0;
        for (const auto& m : rec.modules) {
          std::string num = std::to_string(++n);
          Line(u"Module " + std::u16string(num.begin(), num.end()) + u": " + m);
        }
        Line(u"Showing error");
        break;
      }
      case ca_finished_showing: Line(u"finished showing"); break;
      case ca_save: Line(u"Saving error in " + Folder() + u"/" + WithExtension(rec.module_file, u".elf")); break;
      case ca_saved: Line(u"Saved"); break;
      case ca_send: Line(u"Sending email"); break;
      case ca_sent: Line(u"Sent email"); break;
      case ca_quit: Line(u"Quitting"); break;
      default: break;
    }
  } catch (...) {
  }
}

void ExceptionActionFailedHandler(const TExceptionRecord&, int32_t action) {
  try {
    if (!Logging()) return;
    rt::AddToLogFile(u"***", false);
    const char16_t* text = nullptr;
    switch (action) {
      case ca_show: text = u"Failed to show"; break;
      case ca_finished_showing: text = u"Failed to complete showing"; break;
      case ca_save: text = u"Failed to save"; break;
      case ca_saved: text = u"Failed to complete save"; break;
      case ca_send: text = u"Failed to send"; break;
      case ca_sent: text = u"Failed to complete send"; break;
      case ca_quit: text = u"Failed to quit"; break;
      default: break;
    }
    if (text) Line(text);
  } catch (...) {
  }
}

void LogCrashHooksClosing() {
  if (!Logging()) return;
  Line(u"quitting exception_handling_unit\r\n" + std::u16string(50, u'*'));
}

void ReportCaughtException(const std::u16string& export_name, const std::u16string& what) {
  try {
    TExceptionRecord rec;
    rec.module_file = OwnModuleFile();
    rec.modules.push_back(rec.module_file);
    rec.message = export_name + u": " + what;
    bool handled = false, execute = false;
    ExceptionNotifyHandler(rec, handled);
    ExceptionActionNotifyHandler(rec, ca_show, execute);
    // The handlers return early with logging off and let no exception out, so this line is reached
    // in both cases and the caller can still read the message.
    rt::Fail(rec.message);
    ExceptionActionNotifyHandler(rec, ca_finished_showing, execute);
  } catch (...) {
  }
}

}  // namespace qs
