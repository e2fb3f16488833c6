// Writing a run's outputs aside and putting them in place together, and the
// clean-up of what a run leaves: its outputs aside, the chosen-text files
// it wrote for a controller, its settings block, and those of killed runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace corpus {

// The name the library is to write `target` under: a name aside, kept to be
// put in place at the end; the target itself when it is a terminal or a pipe,
// which is written through.
std::string AsideFor(const std::string& step, const std::string& target, bool keep_stem);
// Forgets an output that was not written after all (a summary without hits).
void DropAside(const std::string& aside);
// The per-text lists are made in a folder aside inside DIR (made here when
// missing, with its parents) and moved into DIR at the end.
std::string StagingFolderIn(const std::string& dir);
// At exit: what was written aside and not put in place goes.
void RemoveOutputsAside();
// Puts every output written aside in place, the stopping signals held back
// meanwhile: a stop that came before leaves every previous file.
void PutOutputsInPlace();

using SaveList = int16_t (*)(const char16_t* file_name, uint8_t format, void* unused);
// Saves a list as `name` in its own format (`extension` added to a name
// without one) and its exports, all aside; gives the names the files take,
// the list's own first.
std::vector<std::string> SaveListAside(const Options& o, SaveList save, const std::string& name,
                                       const char* extension);

// The chosen texts a computation leaves in the temporary folder for the
// controller: noted before any computation, and after each, so that those
// this run wrote go when it ends.
void NoteTemporaryFiles();
void NoteTemporaryFilesWritten();
void RemoveOwnTemporaryFiles();

// The suffix of this command's own settings block.
std::string OwnBlockSuffix(pid_t pid);
// Removes the settings blocks of earlier runs that were killed.
void RemoveBlocksOfDeadRuns();
// Removes this run's own settings block, for a run that ends without the
// libraries' clean-up.
void RemoveOwnBlock();

}  // namespace corpus
