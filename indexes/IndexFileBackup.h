// Setting the files of an index aside and putting a new index in their
// place: an index is built under a name of its own beside the target and
// moved over the old one only when it is whole.
//
// The files a build makes beside the index "DIR/STEM.tokens" are named
//   DIR/<STEM, cut to 200 bytes>~index-build.<8 hex digits>.<process id><SUFFIX>
// the hex digits a hash of the whole STEM, SUFFIX one of ".tokens", ".types",
// ".stats", ".markup" (the built index), ".swap.new" (the build's owner
// file), ".swap" (the owner file once it marks a swap under way) or
// ".old.tokens" ... ".old.markup" (the old files kept while the new ones go
// in); and the temporary files of the built files' safe saves,
// "." + <the built file's name, as cut for them> + ".<the same process id>.
// <salt>.<n>.tmp". The names stay within NAME_MAX for any index name whose
// own files do.
//
// A build holds an flock on its owner file from before its first file until
// its index is in place; a killed build's lock is gone with it. Whether a
// build lives is told by that lock, never by its process id (which another
// process may have taken since, or which may be of another machine's or
// container's processes sharing the folder).
//
// The owner file holds "index build 2\n" and "name " + the whole STEM in hex
// + "\n". At the swap it is rewritten as the swap marker and renamed:
//   index swap 2
//   name <the whole STEM in hex>
//   identity <the build identity of the built ".tokens", decimal>
//   tokens <old file> <new file>     (and lines "types", "stats", "markup")
// each file "-" when there is none, else "device:inode:size:mtime in ns", so
// that a swap is finished only into the index it was made for and never
// over files written after it began.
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

// The name an index of `name` is built under by this process (see above,
// with ".tokens"): its four files, as IndexFileNames names them, sit beside
// the target's and a rename puts them in place.
std::u16string IndexBuildName(const std::u16string& name);

// A build of the index `name` by this process, from its start to its end;
// the caller holds the index's output lock. Made, it tidies what killed
// builds of the index left (RemoveDeadIndexBuilds), then makes the build's
// owner file and holds its lock. Destroyed, it lets go of the lock and
// removes the owner file (the built files are the caller's).
class IndexBuild {
 public:
  explicit IndexBuild(const std::u16string& name);
  ~IndexBuild();
  IndexBuild(const IndexBuild&) = delete;
  IndexBuild& operator=(const IndexBuild&) = delete;
  // False (with a failure text) when the owner file could not be made.
  bool Claimed() const { return claimed_; }
  // IndexBuildName(name).
  const std::u16string& Name() const { return built_; }

 private:
  std::u16string built_;
  bool claimed_ = false;
};

// Puts the index built under `built` in the place of the index `name`. The
// build's owner file becomes the swap marker (made for the swap when no
// IndexBuild of `built` is under way in this process); then each old file
// gets a second name (".old.*", or is renamed to it where the file system
// has no links), each new file is renamed over the old one (so a reader
// always finds a file of each name), the old files the new index has no
// counterpart of are removed, so are the old names, and the marker goes last.
// When a step fails the old files are put back and the result is False with
// a failure text (the built files stay). A run killed part way leaves the
// marker: FinishInterruptedIndexSwap completes the swap.
// `stop_after` (tests only) stops after that many steps and lets go of the
// lock (at once, or when the IndexBuild ends), leaving the files as a kill would.
bool PutIndexFilesInPlace(const std::u16string& built, const std::u16string& name, int stop_after = -1);

// Tidies what killed runs left of the index `name`; the caller holds the
// index's output lock. A swap of a build that is gone is finished (its marker
// says the built files were whole) when the index's files are still those
// it noted; then every file a build of the index that is gone can leave is
// removed, its owner file last. Nothing else in the folder is touched.
void FinishInterruptedIndexSwap(const std::u16string& name);

// The same for an index that is opened: done only when a swap marker of a
// build that is gone is there and no run holds the index's output lock
// (so a reader takes the lock only after a kill, never while builds run).
void FinishInterruptedIndexSwapIfFree(const std::u16string& name);

// True when a build that is alive is putting a new index in place of `name`
// (its marker is there and locked): a reader that found the files
// disagreeing may try again when it has finished.
bool IndexSwapUnderWay(const std::u16string& name);

// What a build does before it starts: FinishInterruptedIndexSwap(name).
void RemoveDeadIndexBuilds(const std::u16string& name);

// Removes whatever files of the index `name` exist, saying nothing.
void RemoveIndexFiles(const std::u16string& name);

}  // namespace qs
