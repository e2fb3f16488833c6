// The factory defaults of the settings block: the whole block
// (SetAllDefaults), the default folders (SetAllFoldersToDefault) and the
// colours of the thirteen colour styles (ResetToDefaultColours). The exports
// are declared in include/setstore7.h; these are the steps behind them, for
// the library's own callers and its tests.
#pragma once

#include <stdexcept>
#include <string>

#include "settings/SettingsBlock.h"

namespace qs::settings {

// Raised when the user's documents folder cannot be found; what() is the
// system's message "Couldn't find My Documents folder location.".
using DefaultsError = std::runtime_error;

// Writes the percentage colours (and ShouldColourPercentages := 1), every
// style's one-colour entries and four-colour records (typeface bytes and
// colours; bytes 18-19 of each record are left alone) and the plot values.
void WriteDefaultColours(TSettingsBlockRec& block);

// The default folders under the documents root "<documents>/quillo7". Throws
// when the documents folder cannot be found, before writing anything.
void WriteDefaultFolders();

// The whole factory state, in the order the defaults are defined. Throws as
// WriteDefaultFolders does, leaving every later setting at 0.
void WriteAllDefaults();

}  // namespace qs::settings
