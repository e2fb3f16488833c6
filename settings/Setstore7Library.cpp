// Load and unload of the settings library (see Setstore7Library.h), and the
// set-up export, which maps the block (or falls back to the defaults).
#include "settings/Setstore7Library.h"

#include "setstore7.h"
#include "settings/Defaults.h"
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

extern "C" SETSTORE7_API void SetupSetstoreSharing(void) {
  using namespace qs::settings;
  try {
    CloseSetstoreSharing();
    SharedSettings = new TSetstoreShared();
    const TFixedMap* map = SharedSettings->fixedmap.get();
    if (SharedSettings->pfixed_rec && map->Private()) {
      // Refused, not failed: this process keeps working with the defaults,
      // and says that its settings reach no other process.
      WriteAllDefaults();
      const std::u16string text =
          u"SetupSetstoreSharing: the settings block's name is held by another user or open to others; "
          u"this process uses settings of its own (defaults), not shared with other processes";
      SetSetstoreFailure(text);  // kept and logged
    } else if (!SharedSettings->pfixed_rec) {
      SetSetstoreFailure(map && map->LastFailure() == qs::rt::SharedMemory::Failure::kBadName
                             ? u"SetupSetstoreSharing: SETSTORE_SHM_SUFFIX keeps no usable character "
                               u"(letters, digits, '_', '-', '.'): no settings block"
                             : u"SetupSetstoreSharing: the settings block could not be mapped");
    }
  } catch (...) {
    SharedSettings = nullptr;
    SetSetstoreFailure(u"SetupSetstoreSharing: the settings block could not be mapped");
  }
}
