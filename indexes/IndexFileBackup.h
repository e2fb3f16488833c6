// Setting the files of an index aside and putting a new index in their
// place: an index is built under a name of its own beside the target and
// moved over the old one only when it is whole.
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

// The name an index of `name` is built under: in the same folder, the base
// name followed by "~building" and the extension ".tokens" (its four files,
// as IndexFileNames names them, sit beside the target's, and a rename puts
// them in place).
std::u16string IndexBuildName(const std::u16string& name);

// Puts the index built under `built` in the place of the index `name`: the
// old files are set aside as ".bak", the new ones renamed over them, then
// the backups removed. When a rename fails, the old files are put back and
// the result is False with a failure text (the built files stay).
bool PutIndexFilesInPlace(const std::u16string& built, const std::u16string& name);

// Removes whatever files of the index `name` exist, saying nothing.
void RemoveIndexFiles(const std::u16string& name);

}  // namespace qs
