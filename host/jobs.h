// The commands' jobs, each run once the libraries are loaded and set up:
// word lists (one, or one per text), an index, key words, a vedivarance and
// the settings file. Each returns the exit code; a failure ends the run.
#pragma once

#include <cstdint>
#include <functional>

#include "options.h"

namespace corpus {

int RunWordList(const Options& o);
int RunIndex(const Options& o);
int RunKeyWords(const Options& o);
int RunVedivarance(const Options& o);
int RunSettings(const Options& o);

// Runs a job's computation (a stop meanwhile ends the run, see
// ComputeEndedByAStop), the texts' count of the progress line at none
// first; afterwards the progress line goes, the chosen-text files it wrote
// are noted and a stopped run ends. Gives the call's result.
int16_t RunComputation(const std::function<int16_t()>& compute);

// --settings FILE: the set-up reads FILE instead of the user's file; a FILE
// that is missing or not a settings file ends the run before any work.
void ChooseSettingsFile(const Options& o);
// Values of the settings file that the library refused or changed.
void PrintSettingsWarnings();

}  // namespace corpus
