// Setting the files of an index aside and putting a new index in their
// place: an index is built under a name of its own beside the target and
// moved over the old one only when it is whole.
//
// The files a build makes beside the index "DIR/STEM.tokens" are named
//   DIR/<STEM, cut to 200 bytes>~index-build.<8 hex digits>.<process id><SUFFIX>
// the hex digits a hash of the whole STEM, SUFFIX one of ".tokens", ".types",
// ".stats", ".markup" (the built index), ".swap" (the marker of a swap under
// way) or ".old.tokens" ... ".old.markup" (the old files kept while the new
// ones go in). Only names of exactly this form, of the index being built and
// of a process that is gone, are ever removed as leftovers; the names stay
// within NAME_MAX for any index name whose own files do.
#pragma once

#include <string>
#include <vector>

namespace qs {

// The four files of an index (".tokens", ".types", ".stats", ".markup"),
// named after `name` with the extension of its last part replaced (a "\" is
// part of a name, as it is on this system).
std::vector<std::u16string> IndexFileNames(const std::u16string& name);

// Why `name` cannot name an index, or empty: its files would have no base
// name (".hidden" gives ".tokens") or a name longer than the system allows.
std::u16string IndexNameProblem(const std::u16string& name);

// Renames each existing file of the four to its name + ".bak", replacing an
// older backup. False with a failure text when a rename fails (the files
// renamed so far stay renamed, nothing is deleted).
bool TryToBackupIndexFiles(const std::u16string& name);

// Removes every file of the four that still exists; False with a failure
// text when one could not be removed.
bool TryToDeleteIndexFiles(const std::u16string& name);

// The name an index of `name` is built under (see above, with ".tokens"):
// its four files, as IndexFileNames names them, sit beside the target's and
// a rename puts them in place. Two runs never share one.
std::u16string IndexBuildName(const std::u16string& name);

// Puts the index built under `built` in the place of the index `name`. A
// marker naming the built files is written first; then each old file gets a
// second name (".old.*", or is renamed to it where the file system has no
// links), each new file is renamed over the old one (so a reader always finds
// a file of each name), the old files the new index has no counterpart of are
// removed, the marker goes (from here the new index stands) and so do the
// old names. When a step fails the old files are put back and the result is
// False with a failure text (the built files stay). A run killed part way
// leaves the marker: FinishInterruptedIndexSwap completes the swap.
// `stop_after` (tests only) stops after that many steps, as a kill would.
bool PutIndexFilesInPlace(const std::u16string& built, const std::u16string& name, int stop_after = -1);

// Tidies what killed runs left of the index `name`; the caller holds the
// index's output lock. A swap that was under way is finished (its marker says
// the built files were whole), then the files of the index's builds whose
// process is gone are removed. Nothing else in the folder is touched.
void FinishInterruptedIndexSwap(const std::u16string& name);

// The same for an index that is opened: done only when a swap marker of a
// process that is gone is there and no run holds the index's output lock
// (so a reader takes the lock only after a kill, never while builds run).
void FinishInterruptedIndexSwapIfFree(const std::u16string& name);

// True when a run that is alive is putting a new index in place of `name`
// (its marker is there): a reader that found the files disagreeing may try
// again when it has finished.
bool IndexSwapUnderWay(const std::u16string& name);

// What a build does before it starts: FinishInterruptedIndexSwap(name).
void RemoveDeadIndexBuilds(const std::u16string& name);

// Removes whatever files of the index `name` exist, saying nothing.
void RemoveIndexFiles(const std::u16string& name);

}  // namespace qs
