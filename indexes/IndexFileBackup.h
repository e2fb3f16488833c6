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
// name followed by "~building.", this process's id and the extension
// ".tokens" (its four files, as IndexFileNames names them, sit beside the
// target's, and a rename puts them in place). Two runs never share one.
std::u16string IndexBuildName(const std::u16string& name);

// Puts the index built under `built` in the place of the index `name`. A
// marker file `built` base + ".swap" naming the built files is written
// first; then the old files are set aside as ".bak", the new ones renamed
// over them, the marker removed (from here the new index stands) and the
// backups removed. When a rename fails, the old files are put back and the
// result is False with a failure text (the built files stay). A run killed
// part way leaves the marker: FinishInterruptedIndexSwap completes the swap.
// `stop_after` (tests only) stops after that many steps, as a kill would.
bool PutIndexFilesInPlace(const std::u16string& built, const std::u16string& name, int stop_after = -1);

// Tidies what runs that were killed left of the index `name`; the caller
// holds the index's output lock. A swap that was under way is finished (its
// marker says the built files were whole); the ".bak" files of an earlier
// swap go (restored over the new files when that swap had not ended); every
// "~building" file of the name is removed.
void FinishInterruptedIndexSwap(const std::u16string& name);

// The same for an index that is opened: done only when no run holds the
// index's output lock (a run that holds it is building or swapping it).
void FinishInterruptedIndexSwapIfFree(const std::u16string& name);

// Tidies every index in the folder of `name` that has "~building" files and
// whose output lock is free (the run that left them is gone), and the index
// `name` itself, whose lock the caller holds.
void RemoveDeadIndexBuilds(const std::u16string& name);

// Removes whatever files of the index `name` exist, saying nothing.
void RemoveIndexFiles(const std::u16string& name);

}  // namespace qs
