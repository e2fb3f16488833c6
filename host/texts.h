// Choosing the texts of a run: the PATHs given, the files of folders that
// match the masks, and the warnings for those left out.
#pragma once

#include <sys/stat.h>

#include <string>

#include "options.h"

namespace corpus {

// Why a PATH cannot be read ("" when it can): the system's reason, or that
// it is neither a regular file nor a folder (a FIFO or a device would hang
// the reader, so it is not opened).
std::string WhyUnreadable(const std::string& path, const struct stat& st);

// Chooses the texts of the PATHs (a failure or no text ends the run); a text
// found in a folder that this run would overwrite is a usage error.
void ChooseTexts(const Options& o);

}  // namespace corpus
