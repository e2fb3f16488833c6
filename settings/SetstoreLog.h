// The settings library's own log state and last failure text. Setstore7 keeps
// a copy of the log writer apart from the runtime's: its own switch (set by
// SetLogging), its own file name (set by SetTheLogFileName when the name in
// the block changes) and the tag of tool 17, "(??)".
#pragma once

#include <string>

#include "platform/log_writer.h"

namespace qs::settings {

// This library's log writer (tool 17). Created at load, destroyed after the
// unload sequence.
qs::rt::LogWriter& SetstoreLog();

// Shorthand for SetstoreLog().AddToLogFile.
void SetstoreLogText(const std::u16string& text, bool add_line_break = true);

// The last failure of this library: kept and written to its log.
void SetSetstoreFailure(const std::u16string& text);
const std::u16string& SetstoreFailure();

// What an accessor does when no block is mapped: records the failure (the
// export's name and "no settings block mapped") and logs it when logging is
// on. Callers then return their neutral value.
void ReportNoBlock(const char* export_name);

}  // namespace qs::settings
