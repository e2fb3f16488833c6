// corpus: the script API from a terminal. It loads libCorpusapi.so (which
// loads libSetstore7.so and maps the settings block) with dlopen, takes the
// declared functions with dlsym and runs one job: a word list, or one per
// text, or a word-list index, or the key words of a word list against a
// reference word list, or the lines where search words occur. Exit codes: 0 done, 1 the job failed, 2 a
// usage error, 128 + the signal when stopped by SIGINT, SIGTERM, SIGHUP or SIGPIPE.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "corpusapi.h"
#include "setstore7.h"
#include "utf.h"

namespace {

const char kUsage[] =
    "Usage:\n"
    "  corpus wordlist (-o FILE | --per-text DIR) [--export FMT[,FMT...]] [--top N]\n"
    "                  [--mask MASKS] [-r] [--exclude DIRS] [-q] PATH...\n"
    "  corpus index -o NAME [--mask MASKS] [-r] [--exclude DIRS] [-q] PATH...\n"
    "  corpus keywords -o FILE [--export FMT[,FMT...]] [--top N] [-q] STUDY.lst REFERENCE.lst\n"
    "  corpus vedivarance -w WORDS [-o FILE] [--save FILE [--export FMT[,FMT...]]]\n"
    "                  [--top N] [--width N] [--collocates N] [--mask MASKS] [-r]\n"
    "                  [--exclude DIRS] [-q] PATH...\n"
    "  corpus settings [--write FILE]\n"
    "  corpus --help        corpus COMMAND --help\n"
    "\n"
    "  wordlist -o FILE     one word list over all texts, saved as FILE (\".lst\" added\n"
    "                       to a name without extension; a name with the extension\n"
    "                       of another file the suite writes, such as \".txt\", is\n"
    "                       refused)\n"
    "  wordlist --per-text DIR   one word list per text, written into DIR\n"
    "  index -o NAME        a word-list index of the texts (NAME.tokens, .types, ...)\n"
    "  keywords -o FILE     the key words of the word list STUDY.lst against the word\n"
    "                       list REFERENCE.lst, saved as FILE (\".kws\" added to a\n"
    "                       name without extension; as with wordlist, a name with\n"
    "                       another file's extension is refused)\n"
    "  vedivarance -w WORDS the lines where the search words WORDS occur (several\n"
    "                       separated by \"/\"; \"*\" and \"?\" are wildcards), printed\n"
    "                       as left context, search word, right context: TAB\n"
    "                       separated, 40 characters a side; on a terminal lined up\n"
    "                       on the search word (marked), as much as fits a line.\n"
    "                       The lines come in the order of the setting\n"
    "                       \"vedivarance sort\" of the settings file's section\n"
    "                       [VEDIVARANCES] (default L1,R1: by the word just left of\n"
    "                       the search word, then by the word just right of it).\n"
    "                       The number of lines is printed last, on stderr.\n"
    "                       -o FILE writes a summary of the hits per search word\n"
    "                       (UTF-16 text); --save FILE saves the vedivarance\n"
    "                       (\".cnc\" added to a name without extension; as with\n"
    "                       wordlist, a name with another file's extension is\n"
    "                       refused) with the lists its settings compute beside\n"
    "                       it. The names of the files written go to stderr.\n"
    "\n"
    "  settings             prints the settings file a run reads and whether it exists\n"
    "  settings --write FILE  writes the settings in force (factory defaults and what\n"
    "                       the settings file changes) as a complete settings file\n"
    "\n"
    "  PATH                 a text file, or a folder whose files matching MASKS are read\n"
    "  --mask MASKS         file masks for folders, separated by \";\" (default \"*.txt\")\n"
    "  -r                   also read the folders below a folder\n"
    "  --exclude DIRS       folders to leave out, separated by \";\": a name alone\n"
    "                       wherever it is, a path (a relative one from the current\n"
    "                       folder) that folder only\n"
    "  --export FMT,...     also export as txt, xml, xlsx or rtf (beside FILE; for a\n"
    "                       vedivarance, beside the --save FILE)\n"
    "  --top N              print the N most frequent words: word, frequency, texts\n"
    "                       (keywords: the N first key words: word, frequency,\n"
    "                       reference frequency, keyness; vedivarance: the N first\n"
    "                       lines, all when not given)\n"
    "  --width N            vedivarance: N characters of context a side (0-10000)\n"
    "  --collocates N       vedivarance: print the first N collocate rows instead of\n"
    "                       the lines: search word, word, total, left, right, then\n"
    "                       the counts by position from the leftmost (TAB\n"
    "                       separated; on a terminal under a heading line)\n"
    "  -q                   no progress line\n"
    "  --settings FILE      read the settings file FILE instead of the user's (any\n"
    "                       command; see 'corpus settings')\n"
    "  -q and --settings FILE may also come before the command.\n";

// ---- the library's functions ----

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
Api api{};

// ---- signals, the progress line and output ----

// The first stopping signal caught (0: none). The run stops at its next
// progress step, saves nothing and exits with 128 + the signal.
volatile sig_atomic_t interrupted = 0;

void OnStopSignal(int signal_number) {
  if (interrupted == 0) interrupted = signal_number;
}

struct Progress {
  bool show = false;
  bool drawn = false;
  std::chrono::steady_clock::time_point last{};
};
Progress progress;

void ClearProgress() {
  if (progress.drawn) std::fputs("\r\033[K", stderr);
  progress.drawn = false;
}

// Everything printed on stderr goes through here: the progress line is
// cleared first, so a message never shares its line.
void Say(const std::string& text) {
  ClearProgress();
  std::fprintf(stderr, "corpus: %s\n", text.c_str());
}

// Lower case for messages: "Permission denied" as "permission denied".
std::string Lowered(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "SIGINT";
  }
}

void RemoveOutputsAside();
void RemoveOwnTemporaryFiles();
void NoteTemporaryFilesWritten();
void RemoveOwnBlock();

// The run made its own settings block (the caller chose none), so that
// nothing outside the process holds what it keeps.
bool own_block = false;
// A library call that writes no output is running (a computation): a stop
// may end the process from within it.
std::atomic<bool> stop_ends_call{false};
// A list's save has begun: it holds the lock of its name, which the
// library's clean-up gives back, until the run ends.
bool saving = false;

// Ends a stopped run. Nothing was saved. With its own settings block and no
// save begun, the run ends at once, as a killed one would but with the
// clean-up of a run that ends (its outputs aside, its temporary files and
// its block go): the libraries' teardown of lists never used again
// (millions of lines freed one by one) would keep the process for seconds.
// Otherwise exit runs the libraries' own clean-up, which removes the
// settings block when no other process holds it and gives back the locks of
// the saves. A closed stdout (SIGPIPE) ends the run quietly.
[[noreturn]] void ExitStopped() {
  // One thread ends the run; another that comes meanwhile waits for it.
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  if (ending.test_and_set())
    for (;;) ::pause();
  const int signal_number = interrupted;
  if (signal_number == SIGINT) Say("interrupted");
  else if (signal_number != SIGPIPE) Say(std::string("stopped by ") + SignalName(signal_number));
  // What is still buffered for a closed stdout must not raise SIGPIPE again.
  ::signal(SIGPIPE, SIG_IGN);
  if (own_block && !saving) {
    std::fflush(nullptr);
    RemoveOutputsAside();
    NoteTemporaryFilesWritten();
    RemoveOwnTemporaryFiles();
    RemoveOwnBlock();
    ::_exit(128 + signal_number);
  }
  std::exit(128 + signal_number);
}

void ExitIfStopped() {
  if (interrupted) ExitStopped();
}

// SIGINT, SIGTERM and SIGHUP stop the run as Ctrl-C does (a second one ends
// the process at once); SIGPIPE too, but stays caught, so that a write to a
// closed stdout fails instead of ending the process. A signal the caller
// chose to ignore (nohup, a background job) stays ignored.
void CatchStopSignals() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction old {};
    ::sigaction(signal_number, nullptr, &old);
    if (old.sa_handler == SIG_IGN && signal_number != SIGPIPE) continue;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = signal_number == SIGPIPE ? 0 : SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    ::sigaction(signal_number, &sa, nullptr);
  }
}

// After each line printed: a stop, or a stdout that is gone (EPIPE also when
// the caller left SIGPIPE ignored), ends the run.
void CheckOutput() {
  if (!interrupted && std::ferror(stdout) && errno == EPIPE) interrupted = SIGPIPE;
  ExitIfStopped();
}

void PrintText(const std::string& line) {
  ClearProgress();
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  CheckOutput();
}

[[noreturn]] void Die(const std::string& step, const std::string& message, int code = 1) {
  // A job that failed because it was stopped ends as stopped.
  ExitIfStopped();
  Say(step + ": " + message);
  std::exit(code);
}

// Sends what stdout holds; a stdout that cannot take it (a full disk) is a
// failure, a closed one a stop.
void FlushOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
  const int error = errno;
  CheckOutput();
  Die("output", Lowered(std::strerror(error)));
}

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "corpus: %s\nTry 'corpus --help'.\n", message.c_str());
  std::exit(2);
}

std::string LastFailure() {
  char16_t buf[1024];
  api.last_failure(buf, 1024);
  std::string s = corpus::ToUtf8(buf);
  return s.empty() ? "failed" : s;
}

// The folder of this program ("" when unknown).
std::string ProgramFolder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

// ../lib beside the program first, then the system's loader.
void* OpenLibrary(const char* name) {
  const std::string folder = ProgramFolder();
  if (!folder.empty()) {
    const std::string path = folder + "/../lib/" + name;
    if (void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) return h;
  }
  void* h = ::dlopen(name, RTLD_NOW | RTLD_GLOBAL);
  if (h == nullptr) Die("load", ::dlerror());
  return h;
}

template <class F>
void Take(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(::dlsym(lib, name));
  if (out == nullptr) Die("load", std::string("missing function ") + name);
}

template <class F>
void TakeIfThere(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(::dlsym(lib, name));
}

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
  api.compute_key_words = reinterpret_cast<decltype(api.compute_key_words)>(::dlsym(corpusapi, "ComputeKeyWords"));
  api.key_word_count = reinterpret_cast<decltype(api.key_word_count)>(::dlsym(corpusapi, "GetKeyWordlistCount"));
  api.key_word_details = reinterpret_cast<decltype(api.key_word_details)>(::dlsym(corpusapi, "GetKeyWordDetails"));
  api.save_key_word_list = reinterpret_cast<decltype(api.save_key_word_list)>(::dlsym(corpusapi, "SaveKeyWordList"));
  api.saved_key_word_list =
      reinterpret_cast<decltype(api.saved_key_word_list)>(::dlsym(corpusapi, "GetSavedKeyWordlistFilename"));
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

// ---- progress and cancelling ----

// "1234567" as "1,234,567".
std::string Grouped(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return value < 0 ? "-" + digits : digits;
}

std::string Counted(int64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

// The columns of the terminal on fd (0 when it is none).
int TerminalColumns(int fd) {
  struct winsize ws {};
  if (!::isatty(fd) || ::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

// Keeps the first `columns` code points of a UTF-8 text.
std::string FirstCodePoints(const std::string& text, size_t columns) {
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (kept++ == columns) return text.substr(0, i);
  }
  return text;
}

// The progress line, from the progress record: text i of n (when the run
// counts texts), how much of the current text is read (or of a later step:
// sorting, saving), the running words and the record's message.
std::string ProgressLine() {
  unsigned char params[832];
  api.progress_params(params);
  int32_t this_percent = 0, words = 0, i_of_n[2] = {0, 0};
  std::memcpy(&this_percent, params + 4, 4);
  std::memcpy(&words, params + 24, 4);
  char16_t message[201];
  std::memcpy(message, params + 28, sizeof message);
  message[200] = 0;
  api.temp2(i_of_n);
  std::string line;
  if (i_of_n[1] > 0 && i_of_n[0] >= 0 && i_of_n[0] < i_of_n[1])
    line = "text " + Grouped(i_of_n[0] + 1) + " of " + Grouped(i_of_n[1]) + ", ";
  line += std::to_string(std::clamp(this_percent, 0, 100)) + "%";
  if (words > 0) line += ", " + Grouped(words) + " words";
  const std::string text = corpus::ToUtf8(message);
  if (!text.empty()) line += " " + text;
  return line;
}

void Yield(void*) {
  if (interrupted) {
    api.stop();
    // The computation's rest (the lists derived from its lines, their sort)
    // would be thrown away: it is not waited for.
    if (stop_ends_call) ExitStopped();
  }
  if (!progress.show) return;
  const auto now = std::chrono::steady_clock::now();
  if (progress.drawn && now - progress.last < std::chrono::milliseconds(100)) return;
  progress.last = now;
  const int columns = TerminalColumns(2);
  // One column short of the width: a full line would wrap on some terminals.
  const std::string line = FirstCodePoints(ProgressLine(), static_cast<size_t>(std::max(columns, 20) - 1));
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  progress.drawn = true;
}

// ---- arguments ----

struct Options {
  std::string command;
  std::optional<std::string> out;
  std::optional<std::string> per_text;
  std::vector<int> exports;
  std::optional<int> top;
  std::optional<int> width;
  std::optional<int> collocates;
  std::optional<std::string> words;
  std::optional<std::string> save;
  std::string masks = "*.txt";
  bool recursive = false;
  std::string exclude;
  bool quiet = false;
  std::vector<std::string> paths;
  std::optional<std::string> settings;        // --settings FILE
  std::optional<std::string> write_settings;  // settings --write FILE
};

std::u16string Wide(const std::string& arg) {
  std::u16string w;
  if (!corpus::FromUtf8(arg, &w)) UsageError("argument is not valid UTF-8: " + arg);
  return w;
}

int ExportFormat(const std::string& name) {
  if (name == "txt") return 0;
  if (name == "xml") return 1;
  if (name == "xlsx") return 2;
  if (name == "rtf") return 3;
  UsageError("unknown export format '" + name + "' (txt, xml, xlsx, rtf)");
}

// A number 0..most given to option `option`.
int Count(const std::string& option, const std::string& n, long most) {
  char* end = nullptr;
  const long v = std::strtol(n.c_str(), &end, 10);
  if (n.empty() || *end != 0 || v < 0 || v > most)
    UsageError(option + " needs a number from 0 to " + std::to_string(most) + ", not '" + n + "'");
  return static_cast<int>(v);
}

// --help: the usage on stdout; a stdout that cannot take it is a failure.
[[noreturn]] void PrintUsage() {
  std::fputs(kUsage, stdout);
  FlushOutput();
  std::exit(0);
}

// The extension of a file name, lower-cased ("" when it has none).
std::string ExtensionOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == name.size()) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// A result file keeps the name it is given when that has an extension: a
// name ending in the extension of another file the suite writes (an
// export's, another tool's, an index's) would make a file that its
// extension misnames, so it is refused.
void RefuseOtherExtension(const std::string& option, const std::string& name, const std::string& own,
                          const char* what) {
  static const char* const kWritten[] = {"lst", "kws", "cnc", "txt", "xml", "xlsx", "rtf",
                                         "tokens", "types", "stats", "markup"};
  const std::string ext = ExtensionOf(name);
  if (ext == own || std::find(std::begin(kWritten), std::end(kWritten), ext) == std::end(kWritten)) return;
  const std::string stem = name.substr(0, name.size() - ext.size() - 1);
  UsageError(option + " " + name + ": " + what + " is saved as a \"." + own + "\" file, not \"." + ext +
             "\" (give " + stem + " or " + stem + "." + own + ")");
}

// The index's files take the name without the extension of its last part,
// as the library names them and their lock: only "/" separates the parts
// ("\\" is a unit of a name on this system).
std::string IndexBase(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(0, dot) : name;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::u16string w;
    if (!corpus::FromUtf8(argv[i], &w)) UsageError("argument " + std::to_string(i) + " is not valid UTF-8");
  }
  // The options of every command may also come before the command.
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; ++at) {
    const std::string a = argv[at];
    if (a == "--help" || a == "-h") PrintUsage();
    if (a == "-q") {
      o.quiet = true;
    } else if (a == "--settings") {
      if (at + 1 >= argc) UsageError("option '" + a + "' needs a settings file");
      o.settings = argv[++at];
    } else {
      UsageError("unknown option '" + a + "' before the command");
    }
  }
  if (at >= argc) UsageError("no command");
  const std::string first = argv[at];
  if (first != "wordlist" && first != "index" && first != "keywords" && first != "vedivarance" &&
      first != "settings")
    UsageError("unknown command '" + first + "'");
  o.command = first;
  for (int i = at + 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) UsageError("option '" + a + "' needs " + what);
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      PrintUsage();
    } else if (a == "-o") {
      o.out = value("a file name");
    } else if (a == "--per-text" && o.command == "wordlist") {
      o.per_text = value("a folder");
    } else if (a == "-w" && o.command == "vedivarance") {
      o.words = value("search words");
    } else if (a == "--save" && o.command == "vedivarance") {
      o.save = value("a file name");
    } else if (a == "--export" && o.command != "index") {
      const std::string list = value("formats");
      size_t start = 0;
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        o.exports.push_back(ExportFormat(list.substr(start, comma - start)));
        start = comma + 1;
      }
    } else if (a == "--top" && o.command != "index") {
      o.top = Count(a, value("a number"), 100000000);
    } else if (a == "--width" && o.command == "vedivarance") {
      o.width = Count(a, value("a number"), 10000);
    } else if (a == "--collocates" && o.command == "vedivarance") {
      o.collocates = Count(a, value("a number"), 100000000);
    } else if (a == "--mask" && o.command != "keywords") {
      o.masks = value("masks");
    } else if (a == "-r" && o.command != "keywords") {
      o.recursive = true;
    } else if (a == "--exclude" && o.command != "keywords") {
      o.exclude = value("folders");
    } else if (a == "-q") {
      o.quiet = true;
    } else if (a == "--settings") {
      o.settings = value("a settings file");
    } else if (a == "--write" && o.command == "settings") {
      o.write_settings = value("a file name");
    } else if (!a.empty() && a[0] == '-') {
      UsageError("unknown option '" + a + "'");
    } else {
      o.paths.push_back(a);
    }
  }
  if (o.command == "settings") {
    if (!o.paths.empty()) UsageError("settings takes no PATH");
    return o;
  }
  if (o.command == "keywords") {
    if (o.paths.size() != 2) UsageError("keywords needs STUDY.lst and REFERENCE.lst");
    if (!o.out) UsageError("keywords needs -o FILE");
    RefuseOtherExtension("-o", *o.out, "kws", "the key-word list");
    return o;
  }
  if (o.paths.empty()) UsageError("no PATH given");
  if (o.command == "vedivarance") {
    if (!o.words || o.words->empty()) UsageError("vedivarance needs -w WORDS");
    if (!o.exports.empty() && !o.save) UsageError("--export needs --save FILE");
    if (o.save) RefuseOtherExtension("--save", *o.save, "cnc", "a vedivarance");
  } else if (o.command == "index") {
    if (!o.out) UsageError("index needs -o NAME");
  } else {
    if (o.out && o.per_text) UsageError("-o and --per-text cannot be used together");
    if (!o.out && !o.per_text) UsageError("wordlist needs -o FILE or --per-text DIR");
    if (o.per_text && (!o.exports.empty() || o.top)) UsageError("--export and --top need -o FILE");
    if (o.out) RefuseOtherExtension("-o", *o.out, "lst", "a word list");
  }
  return o;
}

// ---- the job ----

// The absolute form of a path, made lexically as the library makes the
// names of texts: the current folder in front of a relative one, "." and
// empty steps dropped, ".." taking the step before it away.
std::string AbsolutePath(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char buf[4096];
    if (::getcwd(buf, sizeof buf) != nullptr) full = std::string(buf) + "/" + full;
  }
  std::vector<std::string> steps;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    const std::string step = full.substr(i, j - i);
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& step : steps) out += "/" + step;
  return out.empty() ? "/" : out;
}

// ---- the names a run writes ----

// The library's naming of saved files: its own format adds the list's
// extension to a name without one; an export replaces the extension. An
// extension is what follows the last dot of the name's last part ("/" or
// "\\" delimited), a dot that is not the part's first unit.
size_t ExtensionDot(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > start ? dot : std::string::npos;
}

bool HasExtension(const std::string& name) {
  const size_t dot = ExtensionDot(name);
  return dot != std::string::npos && dot + 1 < name.size();
}

// The name without its extension.
std::string StemOf(const std::string& name) { return name.substr(0, ExtensionDot(name)); }

std::string OwnFileName(const std::string& name, const char* extension) {
  return HasExtension(name) ? name : name + extension;
}

const char* const kExportNames[] = {"txt", "xml", "xlsx", "rtf"};

std::string ExportFileName(const std::string& name, int format) { return StemOf(name) + "." + kExportNames[format]; }

struct Output {
  std::string name;  // as it will be printed
  std::string what;  // the option that makes it
};

std::vector<Output> OutputsOf(const Options& o) {
  std::vector<Output> outs;
  auto list_and_exports = [&](const std::string& name, const char* extension, const std::string& option) {
    outs.push_back({OwnFileName(name, extension), option});
    for (int format : o.exports)
      outs.push_back({ExportFileName(name, format), std::string("--export ") + kExportNames[format]});
  };
  if (o.command == "wordlist" && o.out) list_and_exports(*o.out, ".lst", "-o");
  if (o.command == "keywords" && o.out) list_and_exports(*o.out, ".kws", "-o");
  if (o.command == "vedivarance") {
    if (o.out) outs.push_back({*o.out, "-o"});
    if (o.save) list_and_exports(*o.save, ".cnc", "--save");
  }
  if (o.command == "index" && o.out) {
    const std::string base = IndexBase(*o.out);
    for (const char* extension : {".tokens", ".types", ".stats", ".markup"}) outs.push_back({base + extension, "-o"});
  }
  return outs;
}

// A file as the system knows it, whatever link or path names it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The files this run writes, as the system knows those that exist already,
// so that each text costs one look-up.
struct WrittenFiles {
  std::vector<std::pair<FileId, Output>> files;
  std::optional<FileId> per_text_folder;  // a per-text word list writes ".lst" files there

  explicit WrittenFiles(const Options& o) {
    for (const Output& out : OutputsOf(o))
      if (const std::optional<FileId> id = IdOf(out.name)) files.emplace_back(*id, out);
    if (o.per_text) per_text_folder = IdOf(*o.per_text);
  }

  // The output of this run that is the file `path` (nullptr: none).
  const Output* OutputThatIs(const std::string& path) const {
    static const Output per_text{"", "--per-text"};
    const std::optional<FileId> id = IdOf(path);
    if (!id) return nullptr;
    for (const auto& [file, out] : files)
      if (file == *id) return &out;
    if (per_text_folder && path.size() > 4 && path.compare(path.size() - 4, 4, ".lst") == 0) {
      const size_t slash = path.rfind('/');
      if (IdOf(slash == std::string::npos ? "." : path.substr(0, slash + 1)) == per_text_folder) return &per_text;
    }
    return nullptr;
  }
};

// A text that this run would overwrite (the same file by any name: a
// symbolic or hard link too) is a usage error, before anything is read or
// written; the message says how to go on.
[[noreturn]] void RefuseOutputThatIsText(const Output& out, const std::string& text, bool found_in_folder) {
  UsageError("the output " + (out.name.empty() ? text : out.name) + " (" + out.what + ") is the text " + text +
             ": it would be overwritten; give another output name" +
             (found_in_folder ? ", or leave the text out (--mask, --exclude)" : ""));
}

// The texts named on the command line; those found in folders are checked
// when they are chosen (SiftTextsOfFolders).
void RefuseOutputsThatAreTexts(const Options& o) {
  if (o.command == "settings") return;
  const WrittenFiles written(o);
  for (const std::string& path : o.paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (const Output* out = written.OutputThatIs(path)) RefuseOutputThatIsText(*out, path, false);
  }
}

// ---- names that cannot take a result ----

// The last part of a name (after its last "/").
std::string LastPart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The folder part of a name, with its "/" ("" for a name without one).
std::string FolderPart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// True when `path` would lie in /dev: by its absolute name, or by where its
// folder leads (a link).
bool InDevices(const std::string& path) {
  const auto under = [](const std::string& p) { return p == "/dev" || p.rfind("/dev/", 0) == 0; };
  const std::string full = AbsolutePath(path);
  if (under(full)) return true;
  char real[PATH_MAX];
  const std::string folder = FolderPart(full);
  return ::realpath(folder.c_str(), real) != nullptr && under(real);
}

// A result needs a file name: one that is empty or names a folder ("o/",
// ".", an existing folder) is a usage error before anything runs. So is an
// output that would replace a folder, a socket or a block device, which are
// never written (a terminal or a pipe is written through, and the library
// refuses another character device), or that would be made in /dev.
void RefuseUnfitOutputNames(const Options& o) {
  std::vector<std::pair<std::string, std::string>> named;  // option, name
  if (o.out) named.emplace_back("-o", *o.out);
  if (o.save) named.emplace_back("--save", *o.save);
  if (o.write_settings) named.emplace_back("--write", *o.write_settings);
  for (const auto& [option, name] : named) {
    if (name.empty()) UsageError(option + " needs a file name, not \"\"");
    const std::string last = LastPart(name);
    struct stat st {};
    if (last.empty() || last == "." || last == ".." || (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      UsageError(option + " " + name + ": a folder, not a file name (give one such as " + name +
                 (last.empty() ? "" : "/") + "NAME)");
  }
  if (o.command == "index" && o.out) {
    const std::string base = IndexBase(*o.out);
    const std::string stem = base.substr(base.rfind('/') + 1);
    if (stem.empty())
      UsageError("-o " + *o.out +
                 ": an index name needs a base name before its extension (its files would be "
                 "hidden files named only \".tokens\", ...)");
    if (stem.size() + std::string_view(".markup").size() > NAME_MAX)
      UsageError("-o " + *o.out + ": the name is too long: its files' names would be longer than " +
                 std::to_string(NAME_MAX) + " bytes");
  }
  if (o.per_text) {
    if (o.per_text->empty()) UsageError("--per-text needs a folder, not \"\"");
    if (InDevices(*o.per_text + "/NAME")) UsageError("--per-text " + *o.per_text + ": no result is made in /dev");
  }
  std::vector<Output> outs = OutputsOf(o);
  if (o.write_settings) outs.push_back({*o.write_settings, "--write"});
  for (const Output& out : outs) {
    struct stat st {};
    if (::stat(out.name.c_str(), &st) == 0) {
      const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                         : S_ISSOCK(st.st_mode) ? "a socket"
                         : S_ISBLK(st.st_mode)  ? "a block device"
                                                : nullptr;
      if (kind != nullptr)
        UsageError("the output " + out.name + " (" + out.what + ") is " + kind +
                   ", not a regular file: it is not replaced");
    } else if (InDevices(out.name)) {
      UsageError("the output " + out.name + " (" + out.what + ") would be made in /dev: give a file name elsewhere");
    }
  }
}

// Two outputs of one run with one name would overwrite each other: a usage
// error, before anything is read or written.
void RefuseClashingOutputs(const Options& o) {
  const std::vector<Output> outs = OutputsOf(o);
  for (size_t i = 0; i < outs.size(); ++i)
    for (size_t j = i + 1; j < outs.size(); ++j)
      if (AbsolutePath(outs[i].name) == AbsolutePath(outs[j].name))
        UsageError("two outputs would be the same file: " + outs[i].name + " (" + outs[i].what + ") and " +
                   outs[j].name + " (" + outs[j].what + ")");
}

// ---- failed writes ----

// A write that failed: the library's reason, naming the file the user named
// when the reason does not; a file written aside (`aside`) is named as the
// file it was to become.
// (An index's files have names of their own: the index is always named.)
[[noreturn]] void DieWriting(const std::string& step, const std::string& name, bool always_named = false,
                             const std::string& aside = "") {
  std::string why = LastFailure();
  if (!aside.empty() && aside != name)
    for (const std::string& written : {AbsolutePath(aside), aside})
      for (size_t at = why.find(written); at != std::string::npos; at = why.find(written, at + name.size()))
        why.replace(at, written.size(), name);
  if (always_named || (why.find(name) == std::string::npos && why.find(AbsolutePath(name)) == std::string::npos))
    why = name + ": " + why;
  Die(step, why);
}

// Makes the missing folders of the folder of `file`, as the saves of results
// do: one rule for every file the command writes.
void MakeFoldersFor(const std::string& step, const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string folder = file.substr(0, slash);
  for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? folder : folder.substr(0, at);
    if (::mkdir(part.c_str(), 0777) != 0) {
      int error = errno;
      struct stat st {};
      if (error == EEXIST) error = ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
      if (error != 0) Die(step, file + ": could not make the folder " + part + ": " + Lowered(std::strerror(error)));
    }
    if (at == std::string::npos) break;
  }
}

// ---- writing the outputs aside ----

// The outputs of a run are written under names of their own beside their
// targets and put in place together once every one is whole, so that a stop
// or a failure before then leaves every previous file as it was. A name
// aside carries this program's mark and its process id (kAsideMark + pid),
// so that what a killed run left is known as such and removed by the next
// run that writes the same output.
constexpr char kAsideMark[] = ".corpus-new-";

struct AsideFile {
  std::string aside;   // the name written
  std::string target;  // the name it takes at the end
};
std::vector<AsideFile> aside_files;
std::string staging_folder;  // the per-text lists' folder aside ("" when none)

// A name aside is prefix + pid + suffix.
struct AsideName {
  std::string prefix, suffix;
  std::string For(pid_t pid) const { return prefix + std::to_string(pid) + suffix; }
};

// A list's own file keeps its stem, so that the library's lock on the result
// (named after the stem) is the target's; another file is hidden and keeps
// its extension, which the library's export gives its file.
AsideName AsideNameOf(const std::string& target, bool keep_stem) {
  if (keep_stem) return {StemOf(target) + kAsideMark, ""};
  const std::string stem = StemOf(target);
  return {FolderPart(stem) + "." + LastPart(stem) + kAsideMark, target.substr(stem.size())};
}

// True when `digits` is the id of a process that is gone (not this one).
bool ProcessIsGone(const std::string& digits) {
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const pid_t pid = static_cast<pid_t>(std::stol(digits));
  return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the per-text lists of a folder aside, then the folder.
void RemoveStagingFolder(const std::string& folder) {
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string path = folder + "/" + e->d_name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path.c_str());
    }
    ::closedir(d);
  }
  ::rmdir(folder.c_str());
}

// What killed runs left aside for this output: only names of this form whose
// process is gone, and only regular files (or a folder aside of per-text
// lists) of this user.
void RemoveAsideLeftovers(const AsideName& name) {
  const std::string folder = FolderPart(name.prefix);
  const std::string start = LastPart(name.prefix);
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry.size() <= start.size() + name.suffix.size() || entry.compare(0, start.size(), start) != 0 ||
        entry.compare(entry.size() - name.suffix.size(), name.suffix.size(), name.suffix) != 0 ||
        !ProcessIsGone(entry.substr(start.size(), entry.size() - start.size() - name.suffix.size())))
      continue;
    const std::string path = folder + entry;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    if (S_ISREG(st.st_mode))
      ::unlink(path.c_str());
    else if (S_ISDIR(st.st_mode))
      RemoveStagingFolder(path);
  }
  ::closedir(d);
}

// The name the library is to write `target` under: a name aside, kept to be
// put in place at the end; the target itself when it is a terminal or a pipe,
// which is written through.
std::string AsideFor(const std::string& step, const std::string& target, bool keep_stem) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return target;
  const AsideName name = AsideNameOf(target, keep_stem);
  RemoveAsideLeftovers(name);
  const std::string aside = name.For(::getpid());
  // Never a file this run did not make.
  if (::lstat(aside.c_str(), &st) == 0) Die(step, target + ": " + aside + " is in the way of writing it");
  aside_files.push_back({aside, target});
  return aside;
}

// Forgets an output that was not written after all (a summary without hits).
void DropAside(const std::string& aside) {
  std::erase_if(aside_files, [&aside](const AsideFile& f) { return f.aside == aside; });
}

// The per-text lists are made in a folder aside inside DIR (made here when
// missing, with its parents) and moved into DIR at the end.
std::string StagingFolderIn(const std::string& dir) {
  MakeFoldersFor("wordlist", dir + "/NAME");
  const AsideName name{dir + "/" + kAsideMark, ""};
  RemoveAsideLeftovers(name);
  staging_folder = name.For(::getpid());
  if (::mkdir(staging_folder.c_str(), 0700) != 0) {
    const std::string why = Lowered(std::strerror(errno));
    staging_folder.clear();
    Die("wordlist", dir + ": could not make a folder in it: " + why);
  }
  return staging_folder;
}

// At exit: what was written aside and not put in place goes.
void RemoveOutputsAside() {
  for (const AsideFile& f : aside_files) ::unlink(f.aside.c_str());
  aside_files.clear();
  if (!staging_folder.empty()) RemoveStagingFolder(staging_folder);
  staging_folder.clear();
}

// Puts every output written aside in place, the stopping signals held back
// meanwhile: a stop that came before leaves every previous file.
void PutOutputsInPlace() {
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stops, signal_number);
  ::sigprocmask(SIG_BLOCK, &stops, &previous);
  std::string failed;
  if (!interrupted) {
    std::vector<AsideFile> moves = aside_files;
    if (!staging_folder.empty()) {
      const std::string dir = staging_folder.substr(0, staging_folder.rfind('/'));
      if (DIR* d = ::opendir(staging_folder.c_str())) {
        while (const dirent* e = ::readdir(d))
          if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            moves.push_back({staging_folder + "/" + e->d_name, dir + "/" + e->d_name});
        ::closedir(d);
      }
    }
    for (const AsideFile& f : moves) {
      if (::rename(f.aside.c_str(), f.target.c_str()) != 0) {
        failed = f.target + ": " + Lowered(std::strerror(errno));
        break;
      }
      DropAside(f.aside);
    }
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ExitIfStopped();
  if (!failed.empty()) Die("save", failed);
  RemoveOutputsAside();
}

// ---- the chosen texts left for a controller ----

// A computation leaves the texts it read in the temporary folder
// ("Word lists.chosen_texts", "Vedivarances.chosen_texts") for the suite's
// controller, which a command run has not: those this run wrote go when it
// ends, unless another run has written them since.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t modified = 0;  // ns: a file rewritten in place is another state
  bool operator==(const FileState&) const = default;
};

std::optional<FileState> StateOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileState{st.st_dev, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

struct TemporaryFile {
  std::string name;
  std::optional<FileState> before, written;
};
std::vector<TemporaryFile> temporary_files;

void RemoveOwnTemporaryFiles() {
  for (const TemporaryFile& f : temporary_files)
    if (f.written && StateOf(f.name) == f.written) ::unlink(f.name.c_str());
  temporary_files.clear();
}

// Notes the files as they are before any computation.
void NoteTemporaryFiles() {
  const char16_t* folder = api.temp_folder ? api.temp_folder() : nullptr;
  if (folder == nullptr || *folder == 0) return;
  for (const char* name : {"Word lists.chosen_texts", "Vedivarances.chosen_texts"}) {
    const std::string path = corpus::ToUtf8(folder) + "/" + name;
    temporary_files.push_back({path, StateOf(path), std::nullopt});
  }
  std::atexit(RemoveOwnTemporaryFiles);
}

// After a computation: the files it changed are this run's.
void NoteTemporaryFilesWritten() {
  for (TemporaryFile& f : temporary_files)
    if (const std::optional<FileState> now = StateOf(f.name); now && now != f.before) f.written = now;
}

using SaveList = int16_t (*)(const char16_t* file_name, uint8_t format, void* unused);

// Saves a list as `name` in its own format (`extension` added to a name
// without one) and its exports, all aside: the exports first, then the
// list's own file, whose save takes the lock of the result's name and keeps
// it until the run ends, so that no other run puts its files in place
// meanwhile. Gives the names the files take, the list's own first.
std::vector<std::string> SaveListAside(const Options& o, SaveList save, const std::string& name,
                                       const char* extension) {
  saving = true;
  std::vector<std::string> targets;
  for (int format : o.exports) {
    const std::string target = ExportFileName(name, format);
    const std::string aside = AsideFor("export", target, false);
    if (!save(Wide(aside).c_str(), static_cast<uint8_t>(format), nullptr)) DieWriting("export", target, false, aside);
    ExitIfStopped();
    targets.push_back(target);
  }
  const std::string own = OwnFileName(name, extension);
  const std::string aside = AsideFor("save", own, true);
  if (!save(Wide(aside).c_str(), 4, nullptr)) DieWriting("save", own, false, aside);
  ExitIfStopped();
  targets.insert(targets.begin(), own);
  return targets;
}

// ---- the texts ----

// Relative folders of --exclude are taken from the current folder, as the
// PATHs are; a name without "/" is left out wherever it is.
std::string ExcludedFolders(const std::string& list) {
  std::string out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t stop = list.find_first_of(";,", start);
    if (stop == std::string::npos) stop = list.size();
    std::string item = list.substr(start, stop - start);
    if (item.find('/') != std::string::npos) item = AbsolutePath(item);
    if (!item.empty()) out += (out.empty() ? "" : ";") + item;
    start = stop + 1;
  }
  return out;
}

// Why a PATH cannot be read ("" when it can): the system's reason, or that
// it is neither a regular file nor a folder (a FIFO or a device would hang
// the reader, so it is not opened).
std::string WhyUnreadable(const std::string& path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return std::strerror(errno);
    ::closedir(d);
    return "";
  }
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "";
}

// Why a name found in a folder is not read as a text (it is no regular file).
std::string WhyNotAText(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return "not a regular file";
  const int error = errno;
  if ((error == ENOENT || error == ELOOP) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return "a symbolic link that leads nowhere";
  return Lowered(std::strerror(error));
}

// A text found in a folder that this run would overwrite is a usage error.
// The texts found in folders that cannot be read, and the names matching the
// masks that are no regular file (`left_out`), are left out, each named on
// stderr, and counted. Texts named on the command line were checked before.
void SiftTextsOfFolders(const Options& o, const std::vector<std::string>& left_out) {
  std::vector<FileId> named;
  for (const std::string& path : o.paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) named.push_back({st.st_dev, st.st_ino});
  }
  const WrittenFiles written(o);
  std::vector<std::u16string> kept;
  int64_t unreadable = 0;
  const int32_t n = api.files_count();
  for (int32_t i = 0; i < n; ++i) {
    const char16_t* text = api.file_to_process(i);
    if (text == nullptr) break;
    kept.emplace_back(text);
    const std::string name = corpus::ToUtf8(text);
    const std::optional<FileId> id = IdOf(name);
    if (id && std::find(named.begin(), named.end(), *id) != named.end()) continue;
    if (const Output* out = written.OutputThatIs(name)) RefuseOutputThatIsText(*out, name, true);
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    Say("warning: " + name + ": " + Lowered(std::strerror(errno)) + "; left out");
    ++unreadable;
    kept.pop_back();
  }
  for (const std::string& name : left_out) Say("warning: " + name + ": " + WhyNotAText(name) + "; left out");
  if (unreadable > 0) {
    // The texts are chosen again without them, in their order.
    api.free_files();
    for (const std::u16string& text : kept) api.add_file(text.c_str());
  }
  unreadable += static_cast<int64_t>(left_out.size());
  if (unreadable > 0)
    Say(Grouped(unreadable) + " of " + Counted(n + static_cast<int64_t>(left_out.size()), "text", "texts") +
        " could not be read and " + (unreadable == 1 ? "was" : "were") + " left out");
}

void ChooseTexts(const Options& o) {
  std::string first_refusal;
  const std::string excluded = ExcludedFolders(o.exclude);
  std::vector<std::string> left_out;
  for (const std::string& path : o.paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Die(path, Lowered(std::strerror(errno)));
    if (const std::string why = WhyUnreadable(path, st); !why.empty()) Die(path, Lowered(why));
    const int32_t before = api.files_count();
    if (S_ISDIR(st.st_mode)) {
      api.add_all(Wide(path + "/" + o.masks).c_str(), Wide(excluded).c_str(), o.recursive ? -1 : 0);
      const int32_t skipped = api.files_left_out ? api.files_left_out() : 0;
      for (int32_t i = 0; i < skipped; ++i) left_out.push_back(corpus::ToUtf8(api.file_left_out(i)));
      if (api.files_count() == before && skipped == 0)
        Say(path + ": no file matches the masks \"" + o.masks + "\"" + (o.recursive ? " here or below" : "") +
            " (--mask)");
    } else if (!api.add_file(Wide(path).c_str())) {
      const std::string why = LastFailure();
      if (first_refusal.empty()) first_refusal = why;
      Say(path + ": " + why);
    }
  }
  SiftTextsOfFolders(o, left_out);
  if (api.files_count() == 0) Die("texts", first_refusal.empty() ? "no texts" : first_refusal);
}

// ---- the word settings stored in a word-list file ----

// What makes the words of a word list, as its ".lst" file stores them (the
// layout is wordlists/WordlistFile.h's): the word-list settings record and
// the text settings after the notes.
struct WordSettings {
  uint8_t case_sensitive = 0, min_length = 0, max_length = 0, numbers = 0;
  std::string tags, language;
};

std::optional<WordSettings> WordSettingsOf(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string bytes(1 << 16, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  auto int32_at = [&](size_t at, int64_t& out) {
    if (at + 4 > bytes.size()) return false;
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    out = v;
    return true;
  };
  int64_t holder_version = 0, n = 0;
  if (bytes.size() < 57 || bytes[56] != 9 || !int32_at(57, holder_version)) return std::nullopt;
  size_t at = 521;
  if (holder_version > 17) {
    if (!int32_at(at, n) || n < 0 || n > 32768) return std::nullopt;
    at += 4 + 2 * static_cast<size_t>(n);
  } else {
    at += 20;
  }
  const size_t record = at;
  at += 24;
  int64_t notes = 0;
  if (!int32_at(at, notes) || notes < 0 || notes > 4096) return std::nullopt;
  at += 4;
  for (int64_t i = 0; i < notes; ++i) {
    if (!int32_at(at, n) || n < 0 || n > 32768) return std::nullopt;
    at += 4 + 2 * static_cast<size_t>(n);
  }
  const size_t text = at;
  if (text + 3028 > bytes.size()) return std::nullopt;
  WordSettings w;
  w.case_sensitive = static_cast<uint8_t>(bytes[record + 20]);
  w.min_length = static_cast<uint8_t>(bytes[record + 22]);
  w.max_length = static_cast<uint8_t>(bytes[record + 23]);
  w.language = bytes.substr(text, 1040);
  w.numbers = static_cast<uint8_t>(bytes[text + 1047]);
  w.tags = bytes.substr(text + 1048, 24);
  return w;
}

// Key words of two lists whose words were made differently (one kept in its
// case, the other upper-cased) compare words that cannot match: a warning
// names the settings that differ.
void WarnOfDifferentWordSettings(const std::string& study, const std::string& reference) {
  const std::optional<WordSettings> a = WordSettingsOf(study), b = WordSettingsOf(reference);
  if (!a || !b) return;
  std::vector<std::string> differ;
  auto number = [&](const char* what, int x, int y) {
    if (x != y) differ.push_back(std::string(what) + " " + std::to_string(x) + " and " + std::to_string(y));
  };
  number("case sensitive", a->case_sensitive != 0, b->case_sensitive != 0);
  number("numbers included", a->numbers != 0, b->numbers != 0);
  number("min. word length", a->min_length, b->min_length);
  number("max. word length", a->max_length, b->max_length);
  if (a->tags != b->tags) differ.push_back("tags to ignore");
  if (a->language != b->language) differ.push_back("language");
  if (differ.empty()) return;
  std::string list;
  for (const std::string& d : differ) list += (list.empty() ? "" : "; ") + d;
  Say("keywords: warning: " + study + " and " + reference + " were made with different word settings (" + list +
      "): their words may not match");
}

int RunKeyWords(const Options& o) {
  if (api.compute_key_words == nullptr || api.key_word_count == nullptr || api.key_word_details == nullptr ||
      api.save_key_word_list == nullptr || api.saved_key_word_list == nullptr)
    Die("load", "this library has no key words");
  for (const std::string& path : o.paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Die(path, Lowered(std::strerror(errno)));
    if (S_ISDIR(st.st_mode)) Die(path, "a folder, not a word list");
    if (const std::string why = WhyUnreadable(path, st); !why.empty()) Die(path, Lowered(why));
  }
  WarnOfDifferentWordSettings(o.paths[0], o.paths[1]);
  const int16_t ok = api.compute_key_words(nullptr, nullptr, Wide(o.paths[0]).c_str(), Wide(o.paths[1]).c_str());
  ClearProgress();
  NoteTemporaryFilesWritten();
  ExitIfStopped();
  if (!ok) Die("keywords", LastFailure());
  const std::vector<std::string> written = SaveListAside(o, api.save_key_word_list, *o.out, ".kws");
  PutOutputsInPlace();
  for (const std::string& name : written) PrintText(name);
  if (o.top) {
    const int32_t n = std::min<int32_t>(*o.top, api.key_word_count());
    TAPIKeyWordEntryRec rec;
    for (int32_t i = 0; i < n; ++i) {
      api.key_word_details(&rec, i);
      char keyness[64];
      std::snprintf(keyness, sizeof keyness, "%.2f", rec.keyness);
      PrintText(corpus::ToUtf8(rec.word) + "\t" + std::to_string(rec.frequency) + "\t" +
                std::to_string(rec.reference_frequency) + "\t" + keyness);
    }
  }
  return 0;
}

// ---- vedivarance lines ----

// How the lines are printed: on a terminal lined up on the search word
// (marked in bold), the left context `left` characters wide and the line
// as wide as the terminal; elsewhere "left<TAB>hit<TAB>right" with `left`
// and `right` characters of context at most.
struct LineLayout {
  bool terminal = false;
  bool mark = false;
  int columns = 0;           // the terminal's (0: not a terminal)
  std::optional<int> width;  // --width
  size_t left = 40, right = 40;
  bool left_fixed = false;
};

LineLayout LayoutFor(const Options& o) {
  LineLayout l;
  l.columns = TerminalColumns(1);
  l.terminal = l.columns > 0;
  const char* term = std::getenv("TERM");
  l.mark = l.terminal && !(term != nullptr && std::string(term) == "dumb");
  l.width = o.width;
  if (o.width) l.left = l.right = static_cast<size_t>(*o.width);
  return l;
}

// Control characters (tabs, line breaks) as spaces, each run of spaces as one.
std::u32string Cleaned(std::u16string_view part) {
  std::u32string out;
  for (char32_t c : corpus::CodePoints(part)) {
    if (c < 32 || c == 0x7F) c = U' ';
    if (c == U' ' && !out.empty() && out.back() == U' ') continue;
    out.push_back(c);
  }
  return out;
}

std::u32string Trimmed(const std::u32string& s) {
  const size_t a = s.find_first_not_of(U' ');
  if (a == std::u32string::npos) return {};
  return s.substr(a, s.find_last_not_of(U' ') - a + 1);
}

void PrintLine(const TAPIHitlinerEntryRec& rec, LineLayout& layout) {
  const std::u16string line = rec.conc_line;
  const size_t mid = std::min(line.size(), static_cast<size_t>(std::max(0, rec.midpoint)));
  const size_t end = std::min(line.size(), mid + static_cast<size_t>(std::max(0, rec.hit_characters)));
  const std::u32string left_as_is = Cleaned(std::u16string_view(line).substr(0, mid));
  const std::u32string right_as_is = Cleaned(std::u16string_view(line).substr(end));
  std::u32string left = Trimmed(left_as_is);
  const std::u32string hit = Trimmed(Cleaned(std::u16string_view(line).substr(mid, end - mid)));
  std::u32string right = Trimmed(right_as_is);
  if (layout.terminal && !layout.width) {
    // As much context as fits: the left side is fixed by the first line (so
    // that the search words line up), the right side takes what is left.
    const size_t usable = static_cast<size_t>(std::max(layout.columns - 1, 0));
    if (!layout.left_fixed) layout.left = usable > hit.size() + 2 ? (usable - hit.size() - 2) / 2 : 0;
    layout.left_fixed = true;
    const size_t used = layout.left + hit.size() + 2;
    layout.right = usable > used ? usable - used : 0;
  }
  if (left.size() > layout.left) left = Trimmed(left.substr(left.size() - layout.left));
  if (right.size() > layout.right) right = Trimmed(right.substr(0, layout.right));
  if (!layout.terminal) {
    PrintText(corpus::ToUtf8(left) + "\t" + corpus::ToUtf8(hit) + "\t" + corpus::ToUtf8(right));
    return;
  }
  // The hit keeps the text's spacing ("man, take", not "man , take"); the
  // left side takes the column of a missing space, so the hits line up.
  const bool space_before = left.empty() || left_as_is.back() == U' ';
  const bool space_after = !right_as_is.empty() && right_as_is.front() == U' ';
  const size_t left_columns = layout.left + (space_before ? 0 : 1);
  const std::string pad(left_columns > left.size() ? left_columns - left.size() : 0, ' ');
  const std::string marked = layout.mark ? "\033[1m" + corpus::ToUtf8(hit) + "\033[0m" : corpus::ToUtf8(hit);
  PrintText(pad + corpus::ToUtf8(left) + (space_before ? " " : "") + marked + (space_after ? " " : "") +
            corpus::ToUtf8(right));
}

// The search words as typed, in the library's order and numbering: "cat/dog"
// as "cat", "dog". A "/" inside quotes, "{...}" or a tag "<...>" does not
// separate; blanks and controls at an item's ends go, and empty items too.
std::vector<std::string> TypedSearchWords(const std::string& words) {
  std::vector<std::string> out;
  size_t start = 0, i = 0;
  const auto cut = [&](size_t end) {
    while (start < end && static_cast<unsigned char>(words[start]) <= ' ') ++start;
    while (end > start && static_cast<unsigned char>(words[end - 1]) <= ' ') --end;
    if (end > start) out.push_back(words.substr(start, end - start));
  };
  while (i < words.size()) {
    const char c = words[i];
    if (c == '"' || c == '{') {
      const size_t close = words.find(c == '"' ? '"' : '}', i + 1);
      i = close == std::string::npos ? words.size() : close + 1;
    } else if (c == '<') {
      // A bracket counts only when its closing one follows.
      const size_t close = words.find('>', i + 1);
      i = close == std::string::npos ? i + 1 : close + 1;
    } else if (c == '/') {
      cut(i);
      start = ++i;
    } else {
      ++i;
    }
  }
  cut(words.size());
  return out;
}

// The first n collocate rows: search word, word, total, left, right, then the
// counts by position from the leftmost; on a terminal under a heading line.
void PrintCollocates(int32_t n, const std::vector<std::string>& search_words) {
  TAPICollocateEntryRec rec;
  for (int32_t i = 0; i < n; ++i) {
    api.collocate_details(&rec, i);
    const int32_t used = std::clamp(rec.freqs_used, 0, 51);
    if (i == 0 && ::isatty(1)) {
      // Positions from the leftmost: L5 .. L1, the search word's own (*), R1 .. R5.
      std::string heading = "search word\tword\ttotal\tleft\tright";
      for (int32_t k = 0; k < used; ++k)
        heading += k < used / 2 ? "\tL" + std::to_string(used / 2 - k) : k == used / 2 ? std::string("\t*")
                                                                                   : "\tR" + std::to_string(k - used / 2);
      PrintText(heading);
    }
    const std::string search_word =
        rec.sw_number >= 0 && static_cast<size_t>(rec.sw_number) < search_words.size() ? search_words[rec.sw_number] : "";
    std::string row = search_word + "\t" + corpus::ToUtf8(rec.w) + "\t" + std::to_string(rec.total) + "\t" +
                      std::to_string(rec.total_left) + "\t" + std::to_string(rec.total_right);
    for (int32_t k = 0; k < used; ++k) row += "\t" + std::to_string(rec.freqs[k]);
    PrintText(row);
  }
}

// The name of a file written beside the lines: on stderr, so that stdout
// holds the lines alone.
void SayWritten(const std::string& name) {
  ClearProgress();
  std::fprintf(stderr, "%s\n", name.c_str());
}

// Runs a computation that writes no output; a stop meanwhile ends the run
// at once (ExitStopped), within about 10 ms when the run has its own block,
// without waiting for the library to call back.
template <class Compute>
int16_t ComputeEndedByAStop(Compute compute) {
  if (!own_block) return compute();
  std::atomic<bool> done{false};
  stop_ends_call = true;
  std::thread watch([&done] {
    while (!done.load()) {
      if (interrupted && stop_ends_call.load()) ExitStopped();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const int16_t ok = compute();
  stop_ends_call = false;
  done = true;
  watch.join();
  return ok;
}

int RunVedivarance(const Options& o) {
  if (api.setup_search_words == nullptr || api.add_search_word == nullptr || api.compute_vedivarance == nullptr ||
      api.compute_vedivarance_hits == nullptr || api.vedivarance_count == nullptr || api.vedivarance_line == nullptr)
    Die("load", "this library has no vedivarances");
  api.set_tool(1);
  ChooseTexts(o);
  api.setup_search_words(0);
  if (!api.add_search_word(Wide(*o.words).c_str(), 0)) Die("search words", LastFailure());
  const int32_t zero[2] = {0, 0};
  // Every file of the run is written aside and put in place at the end.
  std::vector<std::string> written;
  if (o.out) {
    api.set_temp2(zero);
    const std::string aside = AsideFor("summary", *o.out, false);
    const int32_t hits = api.compute_vedivarance_hits(Wide(aside).c_str(), 2147483647, 10, 0);
    ClearProgress();
    NoteTemporaryFilesWritten();
    ExitIfStopped();
    if (hits > 0 && api.last_failure(nullptr, 0) > 0) DieWriting("summary", *o.out, false, aside);
    if (hits > 0) {
      written.push_back(*o.out);
    } else {
      DropAside(aside);
      Say("summary: no hits; " + *o.out + " not written");
    }
  }
  api.set_temp2(zero);
  const int16_t ok = ComputeEndedByAStop([] { return api.compute_vedivarance(nullptr, nullptr); });
  ClearProgress();
  NoteTemporaryFilesWritten();
  ExitIfStopped();
  if (!ok) Die("vedivarance", LastFailure());
  // A run that succeeded says what it could not write beside its lines (the
  // report of its texts) in a warning.
  if (api.last_failure(nullptr, 0) > 0) Say("vedivarance: " + LastFailure());
  const int32_t count = api.vedivarance_count();
  // As with the summary: no lines, no file.
  if (o.save && count == 0) Say("save: no lines; " + *o.save + " not written");
  if (o.save && count > 0) {
    if (api.save_vedivarance == nullptr || api.saved_vedivarance == nullptr)
      Die("load", "this library cannot save vedivarances");
    for (const std::string& name : SaveListAside(o, api.save_vedivarance, *o.save, ".cnc")) written.push_back(name);
  }
  PutOutputsInPlace();
  for (const std::string& name : written) SayWritten(name);
  std::string summary = Counted(count, "line", "lines");
  if (o.collocates) {
    if (api.collocate_count == nullptr || api.collocate_details == nullptr)
      Die("load", "this library has no collocate rows");
    const int32_t rows = api.collocate_count();
    const int32_t n = std::min<int32_t>(*o.collocates, rows);
    PrintCollocates(n, TypedSearchWords(*o.words));
    summary += ", " + Counted(rows, "collocate", "collocates") + (n < rows ? ", " + Grouped(n) + " shown" : "");
  } else {
    const int32_t n = o.top ? std::min<int32_t>(*o.top, count) : count;
    LineLayout layout = LayoutFor(o);
    // The record is large: one, on the heap.
    auto rec = std::make_unique<TAPIHitlinerEntryRec>();
    for (int32_t i = 0; i < n; ++i) {
      api.vedivarance_line(rec.get(), i);
      PrintLine(*rec, layout);
    }
    if (n < count) summary += ", " + Grouped(n) + " shown";
  }
  // Last, after the lines have reached stdout, so that it comes last on a
  // terminal too.
  FlushOutput();
  ClearProgress();
  std::fprintf(stderr, "%s\n", summary.c_str());
  return 0;
}

// ---- the settings file ----

std::string SettingsFileName() {
  char16_t buf[4096];
  api.settings_file_name(buf, 4096);
  return corpus::ToUtf8(buf);
}

// --settings FILE: the set-up reads FILE instead of the user's file; a FILE
// that is missing or not a settings file ends the run before any work.
void ChooseSettingsFile(const Options& o) {
  if (!o.settings) return;
  if (api.use_settings_file == nullptr) Die("settings", "this library cannot read another settings file");
  if (!api.use_settings_file(Wide(*o.settings).c_str())) Die("settings", LastFailure());
}

// Values of the settings file that the library refused or changed.
void PrintSettingsWarnings() {
  if (api.settings_warnings == nullptr) return;
  const int32_t n = api.settings_warnings(nullptr, 0);
  if (n <= 0) return;
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  api.settings_warnings(text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    const std::string line = corpus::ToUtf8(text.substr(start, end - start).c_str());
    std::fprintf(stderr, "corpus: settings: warning: %s\n", line.c_str());
    start = end + 1;
  }
}

// corpus settings: the file a run reads and whether it exists; with --write
// FILE the settings in force written as a complete settings file.
int RunSettings(const Options& o) {
  if (api.settings_file_name == nullptr || api.write_settings_file == nullptr)
    Die("load", "this library has no settings-file functions");
  if (o.write_settings) {
    MakeFoldersFor("settings", *o.write_settings);
    if (!api.write_settings_file(Wide(*o.write_settings).c_str())) DieWriting("settings", *o.write_settings);
    std::printf("%s\n", o.write_settings->c_str());
    return 0;
  }
  const std::string name = SettingsFileName();
  if (name.empty()) {
    std::printf("(no settings file: no documents folder; the factory defaults are used)\n");
    return 0;
  }
  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  std::printf("%s\t%s\n", name.c_str(), exists ? "exists" : "does not exist (the factory defaults are used)");
  return 0;
}

// ---- settings blocks left by killed runs ----

// The suffix of this command's own settings block: its name ends in
// "." + user id + "cli." + process id (the library adds the suffix).
constexpr const char* kRunBlockMark = "cli.";
std::string OwnBlockSuffix(pid_t pid) { return kRunBlockMark + std::to_string(pid); }

// Calls take("/NAME", pid) for each settings block in /dev/shm that a
// command run of this user made, with the process id its name ends with.
template <class Take>
void ForEachRunBlock(Take take) {
  const std::string tail = "." + std::to_string(::getuid()) + kRunBlockMark;
  DIR* folder = ::opendir("/dev/shm");
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    const size_t at = name.rfind(tail);
    if (at != std::string::npos) take("/" + name, name.substr(at + tail.size()));
  }
  ::closedir(folder);
}

// Removes the settings blocks of earlier runs that were killed (a run that
// ends in any other way removes its own): those of this user whose process
// is gone and that no process holds (a holder keeps a shared lock).
void RemoveBlocksOfDeadRuns() {
  ForEachRunBlock([](const std::string& object, const std::string& pid) {
    if (!ProcessIsGone(pid)) return;
    const int fd = ::shm_open(object.c_str(), O_RDONLY | O_NOFOLLOW, 0);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::shm_unlink(object.c_str());
    ::close(fd);
  });
}

// Removes this run's own settings block, for a run that ends without the
// libraries' clean-up.
void RemoveOwnBlock() {
  const std::string own = std::to_string(::getpid());
  ForEachRunBlock([&own](const std::string& object, const std::string& pid) {
    if (pid == own) ::shm_unlink(object.c_str());
  });
}

int Run(const Options& o) {
  RefuseUnfitOutputNames(o);
  RefuseClashingOutputs(o);
  RefuseOutputsThatAreTexts(o);
  std::atexit(RemoveOutputsAside);
  // The stopping signals are caught before anything is loaded, so an early
  // one is not lost: the run stops at its next progress step.
  CatchStopSignals();
  RemoveBlocksOfDeadRuns();
  // Each run has its own settings block unless the caller chose one.
  if (std::getenv("SETSTORE_SHM_SUFFIX") == nullptr) {
    ::setenv("SETSTORE_SHM_SUFFIX", OwnBlockSuffix(::getpid()).c_str(), 1);
    own_block = true;
  }
  LoadApi();
  progress.show = !o.quiet && ::isatty(2);
  if (api.shell_wnd() == 0) api.set_all_defaults();
  ChooseSettingsFile(o);
  api.setup(0, Yield, nullptr);
  PrintSettingsWarnings();
  api.set_tool(0);
  NoteTemporaryFiles();
  ExitIfStopped();
  if (o.command == "settings") return RunSettings(o);

  const int32_t zero[2] = {0, 0};
  if (o.command == "keywords") {
    api.set_temp2(zero);
    return RunKeyWords(o);
  }
  if (o.command == "vedivarance") return RunVedivarance(o);
  ChooseTexts(o);
  api.set_temp2(zero);
  if (o.command == "index") {
    const int16_t ok = api.compute_index(Wide(*o.out).c_str());
    ClearProgress();
    NoteTemporaryFilesWritten();
    ExitIfStopped();
    if (!ok) DieWriting("index", *o.out, true);
    // The names of the index's files, as they were written.
    for (const Output& out : OutputsOf(o)) {
      struct stat st {};
      if (::stat(out.name.c_str(), &st) == 0) PrintText(out.name);
    }
    return 0;
  }
  if (o.per_text) {
    // The lists are made aside and moved in together when all are made.
    const std::string staging = StagingFolderIn(*o.per_text);
    const int16_t ok = api.compute_word_list(-1, nullptr, Wide(staging).c_str());
    ClearProgress();
    NoteTemporaryFilesWritten();
    ExitIfStopped();
    if (!ok) DieWriting("wordlist", *o.per_text, false, staging);
    PutOutputsInPlace();
    PrintText(std::to_string(api.word_list_count()) + " word lists in " + *o.per_text);
    return 0;
  }
  const int16_t ok = api.compute_word_list(0, nullptr, u"");
  ClearProgress();
  NoteTemporaryFilesWritten();
  ExitIfStopped();
  if (!ok) Die("wordlist", LastFailure());
  const std::vector<std::string> written = SaveListAside(o, api.save_word_list, *o.out, ".lst");
  PutOutputsInPlace();
  for (const std::string& name : written) PrintText(name);
  if (o.top) {
    const int32_t n = std::min<int32_t>(*o.top, api.word_list_count());
    TAPIWordlistEntryRec rec;
    for (int32_t i = 0; i < n; ++i) {
      api.word_list_details(&rec, i, 1);
      PrintText(corpus::ToUtf8(rec.word) + "\t" + std::to_string(rec.frequency) + "\t" +
                std::to_string(rec.number_of_texts));
    }
  }
  return 0;
}

// The C library's allocator takes huge pages for its heaps when its tunable
// asks for them: a run of a frequent word or a large list makes hundreds of
// megabytes of small blocks, and each fresh 4 KiB page costs a fault. The
// tunable is read only when a process starts, so the host starts itself
// again with it, once; a value the caller gave it stays, and a host that
// cannot start again runs on as it is.
void StartWithHugePagesForTheHeap(char** argv) {
  const char* old = std::getenv("GLIBC_TUNABLES");
  if (old && std::strstr(old, "glibc.malloc.hugetlb")) return;
  const std::string before = old ? old : "";
  const std::string value = before.empty() ? "glibc.malloc.hugetlb=1" : before + ":glibc.malloc.hugetlb=1";
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof self - 1) return;
  self[n] = '\0';
  if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  ::execv(self, argv);
  if (old) ::setenv("GLIBC_TUNABLES", before.c_str(), 1);
  else ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace

int main(int argc, char** argv) {
  StartWithHugePagesForTheHeap(argv);
  const Options o = Parse(argc, argv);
  const int code = Run(o);
  FlushOutput();
  return code;
}
