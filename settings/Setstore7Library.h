// What the settings library does when it is loaded and unloaded. Both run
// once by themselves (a static object of the library); they are declared here
// so that tests of the static library can run them and read the log.
#pragma once

#include <string>

namespace qs::settings {

// Load: the log writer's pending list empty, its name cleared, its switch
// off, its tool 17; SharedSettings nullptr.
void LoadSetstore7();

// Unload. When logging is on and a log file is named, writes in this order:
//   "unloading setstoreShareUnit1" + line break,
//   "closing setstore share, " (only when SharedSettings exists),
//   "quit qdef, ", "quit wingenok, ", "quit myKpSmall" + line break,
//   the crash-report hooks' closing line,
// each behind the tag "(??)"; frees SharedSettings; then the log writer
// writes its pending texts and clears its state.
void UnloadSetstore7();

// The crash-report hooks' closing text: "quitting exception_handling_unit",
// CR LF and 50 "*" (written with a line break).
std::u16string CrashHooksClosingText();

}  // namespace qs::settings
