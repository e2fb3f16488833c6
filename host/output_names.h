// The names a run writes: the files each command makes of the names given,
// the names refused before anything runs (a folder, a device, /dev, two
// outputs with one name, an output that is one of the texts).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "options.h"

namespace corpus {

// The absolute form of a path, made lexically as the library makes the
// names of texts: the current folder in front of a relative one, "." and
// empty steps dropped, ".." taking the step before it away.
std::string AbsolutePath(const std::string& path);

// The last part of a name (after its last "/").
std::string LastPart(const std::string& name);
// The folder part of a name, with its "/" ("" for a name without one).
std::string FolderPart(const std::string& name);

// The library's naming of saved files: its own format adds the list's
// extension to a name without one; an export replaces the extension.
std::string StemOf(const std::string& name);
std::string OwnFileName(const std::string& name, const char* extension);
extern const char* const kExportNames[4];  // txt, xml, xlsx, rtf
std::string ExportFileName(const std::string& name, int format);

struct Output {
  std::string name;  // as it will be printed
  std::string what;  // the option that makes it
};
// The files a run of `o` writes (the index's four; the lists per text are
// not known before).
std::vector<Output> OutputsOf(const Options& o);

// A file as the system knows it, whatever link or path names it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> IdOf(const std::string& path);

// The files this run writes, as the system knows those that exist already,
// so that each text costs one look-up.
struct WrittenFiles {
  std::vector<std::pair<FileId, Output>> files;
  std::optional<FileId> per_text_folder;  // a per-text word list writes ".lst" files there

  explicit WrittenFiles(const Options& o);
  // The output of this run that is the file `path` (nullptr: none).
  const Output* OutputThatIs(const std::string& path) const;
};

// A text that this run would overwrite (the same file by any name: a
// symbolic or hard link too) is a usage error, before anything is read or
// written; the message says how to go on.
[[noreturn]] void RefuseOutputThatIsText(const Output& out, const std::string& text, bool found_in_folder);
// The texts named on the command line; those found in folders are checked
// when they are chosen.
void RefuseOutputsThatAreTexts(const Options& o);
// A name that cannot take a result (see output_names.cpp) is a usage error.
void RefuseUnfitOutputNames(const Options& o);
// Two outputs of one run with one name would overwrite each other: a usage
// error, before anything is read or written.
void RefuseClashingOutputs(const Options& o);

// Makes the missing folders of the folder of `file`, as the saves of results
// do: one rule for every file the command writes.
void MakeFoldersFor(const std::string& step, const std::string& file);

}  // namespace corpus
