// Loading the libraries; see library.h.
#include "library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "staging.h"
#include "terminal.h"
#include "utf.h"

namespace corpus {

// Fills one table of function pointers from two shared libraries and turns the text they report
// into UTF-8 lines for the terminal. LoadApi has to run before anything here that reads a message,
// because the pointers in the table are null until then. Failures and warnings arrive in one
// message; it is split into lines, and the wording of each line decides which of the two it is.
Api api{};

// Calls the copy function twice: with no buffer it gives the length in UTF-16 units, then it fills
// a buffer of that size. Zero or a negative length gives no lines. Empty lines inside the text are
// kept, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> TextLines(int32_t (*copy)(char16_t* buf, int32_t capacity)) {
  const int32_t n = copy(nullptr, 0);
  std::vector<std::string> lines;
  if (n <= 0) return lines;
  // One unit more than the length, for the terminator; the resize below cuts it off again so that
  // it does not end up in the last line.
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  copy(text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    lines.push_back(ToUtf8(text.substr(start, end - start).c_str()));
    start = end + 1;
  }
  return lines;
}

namespace {

// The whole failure message, split into its lines (empty ones left out).
std::vector<std::string> FailureLines() {
  std::vector<std::string> lines = TextLines(api.last_failure);
  std::erase_if(lines, [](const std::string& line) { return line.empty(); });
  return lines;
}

// The marker may stand anywhere in the line, but the colons and spaces around it must match
// exactly.
bool IsWarning(const std::string& line) { return line.find(": warning: ") != std::string::npos; }

}  // namespace

// Joins warning lines as well as failures, and gives "failed" for an empty message, so a caller
// always has something to print.
std::string LastFailure() {
  std::string s;
  for (const std::string& line : FailureLines()) s += (s.empty() ? "" : "\n") + line;
  return s.empty() ? "failed" : s;
}

void SayWarnings() {
  for (const std::string& line : FailureLines())
    if (IsWarning(line)) Say(AsTheUserNamedIt(line));
}

// False for an empty message and for one made up of warnings alone; a single line without the
// marker makes it true.
bool FailedBeyondWarnings() {
  const std::vector<std::string> lines = FailureLines();
  return std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return !IsWarning(line); });
}

namespace {

// The folder of this program ("" when unknown).
std::string ProgramFolder() {
  char buf[4096];
  // readlink writes no terminator, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string p(buf, static_cast<size_t>(n));
  // "/opt/x/bin/corpus" gives "/opt/x/bin", and OpenLibrary then looks in "/opt/x/bin/../lib/".
  return p.substr(0, p.rfind('/'));
}

// ../lib beside the program first, then the system's loader.
void* OpenLibrary(const char* name) {
  const std::string folder = ProgramFolder();
  if (!folder.empty()) {
    const std::string path = folder + "/../lib/" + name;
    // RTLD_NOW makes an unresolved function fail here and not in the middle of a job; RTLD_GLOBAL
    // offers the symbols to libraries loaded later.
    if (void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) return h;
  }
  void* h = ::dlopen(name, RTLD_NOW | RTLD_GLOBAL);
  // dlerror tells of the latest attempt, the loader's own search, not of the one beside the
  // program.
  if (h == nullptr) Die("load", ::dlerror());
  return h;
}

// For functions no run can do without: a missing one ends the run at load. The cast takes its type
// from the table's field, and dlsym cannot check that the library's function really has that
// signature.
template <class F>
void Take(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(::dlsym(lib, name));
  if (out == nullptr) Die("load", std::string("missing function ") + name);
}

// Leaves the field null when the library lacks the function, so callers must test it before the
// call, as RunKeyWords does.
template <class F>
void TakeIfThere(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(::dlsym(lib, name));
}

}  // namespace

void LoadApi() {
  void* corpusapi = OpenLibrary("libCorpusapi.so");
  void* setstore = OpenLibrary("libSetstore7.so");
  Take(corpusapi, "GetLastFailureMessage", api.last_failure);
  Take(corpusapi, "ReadSettingsAndSetupWindowMessaging", api.setup);
  Take(corpusapi, "SetCurrentTool", api.set_tool);
  Take(corpusapi, "StopProcessing", api.stop);
  Take(corpusapi, "AddAFileToProcess", api.add_file);
  Take(corpusapi, "AddAllFiles", api.add_all);
  Take(corpusapi, "GetFilesToProcessCount", api.files_count);
  Take(corpusapi, "GetAFileToProcess", api.file_to_process);
  TakeIfThere(corpusapi, "GetFilesLeftOutCount", api.files_left_out);
  TakeIfThere(corpusapi, "GetAFileLeftOut", api.file_left_out);
  Take(corpusapi, "FreeFilesToProcess", api.free_files);
  Take(corpusapi, "ComputeWordList", api.compute_word_list);
  Take(corpusapi, "GetWordlistCount", api.word_list_count);
  Take(corpusapi, "GetWordListDetails", api.word_list_details);
  Take(corpusapi, "SaveWordList", api.save_word_list);
  Take(corpusapi, "GetSavedWordlistFilename", api.saved_word_list);
  Take(corpusapi, "ComputeWordListIndex", api.compute_index);
  Take(corpusapi, "GetSavedWordlistIndexFilename", api.saved_index);
  // Without these, only the keywords command is refused; the other jobs still run.
  TakeIfThere(corpusapi, "ComputeKeyWords", api.compute_key_words);
  TakeIfThere(corpusapi, "GetKeyWordlistCount", api.key_word_count);
  TakeIfThere(corpusapi, "GetKeyWordDetails", api.key_word_details);
  TakeIfThere(corpusapi, "SaveKeyWordList", api.save_key_word_list);
  TakeIfThere(corpusapi, "GetSavedKeyWordlistFilename", api.saved_key_word_list);
  TakeIfThere(corpusapi, "SetupSearchWords", api.setup_search_words);
  TakeIfThere(corpusapi, "AddASearchWord", api.add_search_word);
  TakeIfThere(corpusapi, "ComputeVedivarance", api.compute_vedivarance);
  TakeIfThere(corpusapi, "ComputeVedivaranceHits", api.compute_vedivarance_hits);
  TakeIfThere(corpusapi, "GetVedivaranceCount", api.vedivarance_count);
  TakeIfThere(corpusapi, "GetCollocateCount", api.collocate_count);
  TakeIfThere(corpusapi, "GetCollocateDetails", api.collocate_details);
  TakeIfThere(corpusapi, "VedivaranceLine", api.vedivarance_line);
  TakeIfThere(corpusapi, "SaveVedivarance", api.save_vedivarance);
  TakeIfThere(corpusapi, "GetSavedVedivaranceFilename", api.saved_vedivarance);
  TakeIfThere(corpusapi, "UseSettingsFile", api.use_settings_file);
  TakeIfThere(corpusapi, "GetSettingsFileName", api.settings_file_name);
  TakeIfThere(corpusapi, "WriteSettingsFile", api.write_settings_file);
  TakeIfThere(corpusapi, "GetSettingsWarnings", api.settings_warnings);
  Take(setstore, "GetShellWnd", api.shell_wnd);
  Take(setstore, "SetAllDefaults", api.set_all_defaults);
  Take(setstore, "GetProgressParams", api.progress_params);
  Take(setstore, "GetTemp2Longint", api.temp2);
  Take(setstore, "SetTemp2Longint", api.set_temp2);
  TakeIfThere(setstore, "GetTempPathFolder", api.temp_folder);
}

}  // namespace corpus
