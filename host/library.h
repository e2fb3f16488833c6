// The libraries' functions, as the command takes them: libCorpusapi.so and
// libSetstore7.so loaded with dlopen, each declared function taken with
// dlsym (those of later groups only when the library has them).
#pragma once

#include <string>
#include <vector>

#include "corpusapi.h"
#include "setstore7.h"

namespace corpus {

struct Api {
  decltype(&GetLastFailureMessage) last_failure;
  decltype(&ReadSettingsAndSetupWindowMessaging) setup;
  decltype(&SetCurrentTool) set_tool;
  decltype(&StopProcessing) stop;
  decltype(&AddAFileToProcess) add_file;
  decltype(&AddAllFiles) add_all;
  decltype(&GetFilesToProcessCount) files_count;
  decltype(&GetAFileToProcess) file_to_process;
  decltype(&GetFilesLeftOutCount) files_left_out;  // taken when the library has them
  decltype(&GetAFileLeftOut) file_left_out;
  decltype(&FreeFilesToProcess) free_files;
  decltype(&ComputeWordList) compute_word_list;
  decltype(&GetWordlistCount) word_list_count;
  decltype(&GetWordListDetails) word_list_details;
  decltype(&SaveWordList) save_word_list;
  decltype(&GetSavedWordlistFilename) saved_word_list;
  decltype(&ComputeWordListIndex) compute_index;
  decltype(&GetSavedWordlistIndexFilename) saved_index;
  // Key words (taken when the library has them).
  decltype(&ComputeKeyWords) compute_key_words;
  decltype(&GetKeyWordlistCount) key_word_count;
  decltype(&GetKeyWordDetails) key_word_details;
  decltype(&SaveKeyWordList) save_key_word_list;
  decltype(&GetSavedKeyWordlistFilename) saved_key_word_list;
  // Vedivarances (taken when the library has them).
  decltype(&SetupSearchWords) setup_search_words;
  decltype(&AddASearchWord) add_search_word;
  decltype(&ComputeVedivarance) compute_vedivarance;
  decltype(&ComputeVedivaranceHits) compute_vedivarance_hits;
  decltype(&GetVedivaranceCount) vedivarance_count;
  decltype(&GetCollocateCount) collocate_count;
  decltype(&GetCollocateDetails) collocate_details;
  decltype(&VedivaranceLine) vedivarance_line;
  decltype(&SaveVedivarance) save_vedivarance;
  decltype(&GetSavedVedivaranceFilename) saved_vedivarance;
  decltype(&GetShellWnd) shell_wnd;
  decltype(&SetAllDefaults) set_all_defaults;
  decltype(&GetProgressParams) progress_params;
  decltype(&GetTemp2Longint) temp2;
  decltype(&SetTemp2Longint) set_temp2;
  decltype(&GetTempPathFolder) temp_folder;  // taken when the library has it
  // The settings file (taken when the library has them).
  decltype(&UseSettingsFile) use_settings_file;
  decltype(&GetSettingsFileName) settings_file_name;
  decltype(&WriteSettingsFile) write_settings_file;
  decltype(&GetSettingsWarnings) settings_warnings;
};
extern Api api;

// Loads the libraries (../lib beside the program first, then the system's
// loader) and takes their functions; a missing one ends the run.
void LoadApi();

// A text that `copy` gives as GetLastFailureMessage gives its message (its
// length asked with no buffer, then copied), split into its lines: empty
// ones kept, none after a last line break.
std::vector<std::string> TextLines(int32_t (*copy)(char16_t* buf, int32_t capacity));

// The library's failure message ("failed" when it is empty).
std::string LastFailure();
// After a call that succeeded: each line of the failure message of the form
// "<ExportName>: warning: <text>" (the library's warnings to the user), on
// stderr as "corpus: <line>" (a name written aside named as its target).
void SayWarnings();
// True when the failure message holds more than warnings (a call whose
// result alone cannot tell failed).
bool FailedBeyondWarnings();

}  // namespace corpus
