// Backing up and removing the files of an index before a new one of the
// same name is built.
#pragma once

#include <string>
#include <vector>

namespace qs {

// The four files of an index (".tokens", ".types", ".stats", ".markup"),
// named after `name` with its extension replaced.
std::vector<std::u16string> IndexFileNames(const std::u16string& name);

// Renames each existing file of the four to its name + ".bak", replacing an
// older backup. False with a failure text when a rename fails (the files
// renamed so far stay renamed, nothing is deleted).
bool TryToBackupIndexFiles(const std::u16string& name);

// Removes every file of the four that still exists; False with a failure
// text when one could not be removed.
bool TryToDeleteIndexFiles(const std::u16string& name);

}  // namespace qs
