// How a run writes its outputs and what it leaves behind, in one place:
// - the lock of each result's name (".NAME.lock" beside it, the rule both
//   hosts and the libraries share), held from before anything is written
//   until every output is in place;
// - the outputs written aside, into a folder of the run's own beside them
//   (".corpus-new-" + process id, locked while the run lives), and put in
//   place together at the end;
// - what a run leaves and who removes it: its folders aside and locks go
//   when it ends however it ends but SIGKILL, and those of killed runs go at
//   the next run that writes into their folder (only folders aside that no
//   run holds); its settings block likewise (the next run removes a killed
//   run's, at its start and again at its end); the chosen-text files it
//   wrote for a controller go when it ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace corpus {

// Takes the lock of the name of each result this run writes aside (a list
// and its exports share one; an index's lock is the library's) whose folder
// exists; the others are taken when their folder is made, before anything
// is written there. A name that another run holds, or a lock file that
// cannot be taken (a folder, a link, a file that is not empty), ends the run
// (exit 1) naming it.
void LockOutputNames(const Options& o);

// The name the library is to write `target` under: the same name in the
// run's folder aside (made here, with the target's missing folders), kept
// to be put in place at the end; the target itself when it is a terminal or
// a pipe, which is written through. The folder aside is given through the
// descriptor that holds it (see staging.cpp).
std::string AsideFor(const std::string& step, const std::string& target);
// Forgets an output that was not written after all (a summary without hits);
// `given` is the name AsideFor gave.
void DropAside(const std::string& given);
// The run's folder aside in DIR (made with DIR when missing), as the library
// is to be given it: the lists per text are made there, and its ".lst"
// files are moved into DIR at the end.
std::string PerTextFolderAside(const std::string& dir);
// `text` (a message of the library) with the names written aside as the
// names they were to take.
std::string AsTheUserNamedIt(std::string text);
// A write that failed: the library's reason, naming the file the user named
// (`name`) when the reason does not, and a file written aside as the file
// it was to become. (An index's files have names of their own: the index is
// always named.)
[[noreturn]] void DieWriting(const std::string& step, const std::string& name, bool always_named = false);
// Puts every output written aside in place, the stopping signals held back
// meanwhile (a stop that came before leaves every previous file), then lets
// go of the locks.
void PutOutputsInPlace();
// Notes a result the library put in place itself (an index, a settings
// file), for a stop that comes afterwards.
void NoteSaved(const std::string& name);
// The results put in place so far ("" when none), as a stop names them.
std::string SavedOutputs();
// Removes the folders aside and lets go of the locks: at exit, and when a
// stopped run ends without the libraries' clean-up.
void RemoveOutputsAside();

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
// Removes the settings blocks of earlier runs that were killed: those of
// this user whose process has ended (a zombie too) and that no process holds.
void RemoveBlocksOfDeadRuns();
// Removes this run's own settings block, for a run that ends without the
// libraries' clean-up.
void RemoveOwnBlock();

}  // namespace corpus
