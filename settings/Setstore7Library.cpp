// Load and unload of the settings library (see Setstore7Library.h).
#include "settings/Setstore7Library.h"

#include "settings/SetstoreLog.h"
#include "settings/SetstoreShared.h"

namespace qs::settings {

std::u16string CrashHooksClosingText() {
  return u"quitting exception_handling_unit\r\n" + std::u16string(50, u'*');
}

void LoadSetstore7() {
  qs::rt::LogWriter& log = SetstoreLog();
  log.SetKeeping(false);
  log.SetLogFilename(std::u16string());
  log.SetToolIndex(17);
  CloseSetstoreSharing();  // leaves SharedSettings nullptr
}

void UnloadSetstore7() {
  // AddToLogFile writes only while logging is on and a file is named.
  SetstoreLogText(u"unloading setstoreShareUnit1", true);
  if (SharedSettings) SetstoreLogText(u"closing setstore share, ", false);
  CloseSetstoreSharing();
  SetstoreLogText(u"quit qdef, ", false);
  SetstoreLogText(u"quit wingenok, ", false);
  SetstoreLogText(u"quit myKpSmall", true);
  SetstoreLogText(CrashHooksClosingText(), true);
  SetstoreLog().FlushAndClose();
}

namespace {

// The library's life: constructed when the library is loaded, destroyed when
// it is unloaded (or the process ends). Never lets an exception out.
struct LibraryLife {
  LibraryLife() noexcept {
    try {
      LoadSetstore7();
    } catch (...) {
    }
  }
  ~LibraryLife() {
    try {
      UnloadSetstore7();
    } catch (...) {
    }
  }
} library_life;

}  // namespace

}  // namespace qs::settings
