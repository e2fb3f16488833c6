// corpus: the script API from a terminal. It loads libCorpusapi.so (which
// loads libSetstore7.so and maps the settings block) with dlopen, takes the
// declared functions with dlsym and runs one job: a word list, or one per
// text, or a word-list index, or the key words of a word list against a
// reference word list, or the lines where search words occur. Exit codes: 0 done, 1 the job failed, 2 a
// usage error, 130 interrupted.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>
#include <optional>
#include <string>
#include <sys/stat.h>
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
    "                  [--top N] [--mask MASKS] [-r] [--exclude DIRS] [-q] PATH...\n"
    "  corpus settings [--write FILE]\n"
    "  corpus --help        corpus COMMAND --help\n"
    "\n"
    "  wordlist -o FILE     one word list over all texts, saved as FILE (\".lst\" added\n"
    "                       to a name without extension)\n"
    "  wordlist --per-text DIR   one word list per text, written into DIR\n"
    "  index -o NAME        a word-list index of the texts (NAME.tokens, .types, ...)\n"
    "  keywords -o FILE     the key words of the word list STUDY.lst against the word\n"
    "                       list REFERENCE.lst, saved as FILE (\".kws\" added to a\n"
    "                       name without extension)\n"
    "  vedivarance -w WORDS the lines where the search words WORDS occur (several\n"
    "                       separated by \"/\"; \"*\" and \"?\" are wildcards), printed\n"
    "                       as left context, search word, right context (TAB\n"
    "                       separated); -o FILE writes a summary of the hits per\n"
    "                       search word (UTF-16 text); --save FILE saves the\n"
    "                       vedivarance (\".cnc\" added to a name without extension)\n"
    "                       with the lists its settings compute beside it\n"
    "\n"
    "  settings             prints the settings file a run reads and whether it exists\n"
    "  settings --write FILE  writes the settings in force (factory defaults and what\n"
    "                       the settings file changes) as a complete settings file\n"
    "\n"
    "  PATH                 a text file, or a folder whose files matching MASKS are read\n"
    "  --mask MASKS         file masks for folders, separated by \";\" (default \"*.txt\")\n"
    "  -r                   also read the folders below a folder\n"
    "  --exclude DIRS       folders to leave out, separated by \";\"\n"
    "  --export FMT,...     also export as txt, xml, xlsx or rtf (beside FILE; for a\n"
    "                       vedivarance, beside the --save FILE)\n"
    "  --top N              print the N most frequent words: word, frequency, texts\n"
    "                       (keywords: the N first key words: word, frequency,\n"
    "                       reference frequency, keyness; vedivarance: the N first\n"
    "                       lines, all when not given)\n"
    "  -q                   no progress line\n"
    "  --settings FILE      read the settings file FILE instead of the user's (any\n"
    "                       command; see 'corpus settings')\n";

// ---- the library's functions ----

struct Api {
  decltype(&GetLastFailureMessage) last_failure;
  decltype(&ReadSettingsAndSetupWindowMessaging) setup;
  decltype(&SetCurrentTool) set_tool;
  decltype(&StopProcessing) stop;
  decltype(&AddAFileToProcess) add_file;
  decltype(&AddAllFiles) add_all;
  decltype(&GetFilesToProcessCount) files_count;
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
  decltype(&VedivaranceLine) vedivarance_line;
  decltype(&SaveVedivarance) save_vedivarance;
  decltype(&GetSavedVedivaranceFilename) saved_vedivarance;
  decltype(&GetShellWnd) shell_wnd;
  decltype(&SetAllDefaults) set_all_defaults;
  decltype(&GetProgressParams) progress_params;
  decltype(&GetTemp2Longint) temp2;
  decltype(&SetTemp2Longint) set_temp2;
  // The settings file (taken when the library has them).
  decltype(&UseSettingsFile) use_settings_file;
  decltype(&GetSettingsFileName) settings_file_name;
  decltype(&WriteSettingsFile) write_settings_file;
  decltype(&GetSettingsWarnings) settings_warnings;
};
Api api{};

volatile sig_atomic_t interrupted = 0;

void OnSigint(int) { interrupted = 1; }

[[noreturn]] void Die(const std::string& step, const std::string& message, int code = 1) {
  std::fprintf(stderr, "corpus: %s: %s\n", step.c_str(), message.c_str());
  std::exit(code);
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
}

// ---- progress and cancelling ----

struct Progress {
  bool show = false;
  bool drawn = false;
  std::chrono::steady_clock::time_point last{};
};

void Yield(void* context) {
  if (interrupted) api.stop();
  auto* p = static_cast<Progress*>(context);
  if (!p->show) return;
  const auto now = std::chrono::steady_clock::now();
  if (p->drawn && now - p->last < std::chrono::milliseconds(100)) return;
  p->last = now;
  unsigned char params[832];
  api.progress_params(params);
  int32_t percent = 0, words = 0, i_of_n[2] = {0, 0};
  std::memcpy(&percent, params + 8, 4);
  std::memcpy(&words, params + 24, 4);
  char16_t message[201];
  std::memcpy(message, params + 28, sizeof message);
  message[200] = 0;
  api.temp2(i_of_n);
  std::string line = "text " + std::to_string(i_of_n[0] + 1) + " of " + std::to_string(i_of_n[1]) + ", " +
                     std::to_string(percent) + "%, " + std::to_string(words) + " words " + corpus::ToUtf8(message);
  if (line.size() > 78) line.resize(78);
  std::fprintf(stderr, "\r%-78s", line.c_str());
  p->drawn = true;
}

void ClearProgress(Progress& p) {
  if (p.drawn) std::fprintf(stderr, "\r%78s\r", "");
  p.drawn = false;
}

// ---- arguments ----

struct Options {
  std::string command;
  std::optional<std::string> out;
  std::optional<std::string> per_text;
  std::vector<int> exports;
  std::optional<int> top;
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

Options Parse(int argc, char** argv) {
  Options o;
  if (argc < 2) UsageError("no command");
  std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    std::exit(0);
  }
  if (first != "wordlist" && first != "index" && first != "keywords" && first != "vedivarance" &&
      first != "settings")
    UsageError("unknown command '" + first + "'");
  o.command = first;
  for (int i = 2; i < argc; ++i) {
    std::u16string w;
    if (!corpus::FromUtf8(argv[i], &w)) UsageError("argument " + std::to_string(i) + " is not valid UTF-8");
  }
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) UsageError("option '" + a + "' needs " + what);
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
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
      const std::string n = value("a number");
      char* end = nullptr;
      const long v = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != 0 || v < 0 || v > 100000000) UsageError("--top needs a number, not '" + n + "'");
      o.top = static_cast<int>(v);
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
    return o;
  }
  if (o.paths.empty()) UsageError("no PATH given");
  if (o.command == "vedivarance") {
    if (!o.words || o.words->empty()) UsageError("vedivarance needs -w WORDS");
    if (!o.exports.empty() && !o.save) UsageError("--export needs --save FILE");
  } else if (o.command == "index") {
    if (!o.out) UsageError("index needs -o NAME");
  } else {
    if (o.out && o.per_text) UsageError("-o and --per-text cannot be used together");
    if (!o.out && !o.per_text) UsageError("wordlist needs -o FILE or --per-text DIR");
    if (o.per_text && (!o.exports.empty() || o.top)) UsageError("--export and --top need -o FILE");
  }
  return o;
}

// ---- the job ----

void ChooseTexts(const Options& o) {
  for (const std::string& path : o.paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Die(path, "no such file or folder");
    if (S_ISDIR(st.st_mode)) {
      api.add_all(Wide(path + "/" + o.masks).c_str(), Wide(o.exclude).c_str(), o.recursive ? -1 : 0);
    } else {
      api.add_file(Wide(path).c_str());
    }
  }
  if (api.files_count() == 0) Die("texts", "no texts");
}

void CheckInterrupted(Progress& p) {
  if (!interrupted) return;
  ClearProgress(p);
  std::fprintf(stderr, "corpus: interrupted\n");
  std::exit(130);
}

void PrintName(const char16_t* name) { std::printf("%s\n", corpus::ToUtf8(name).c_str()); }

int RunKeyWords(const Options& o, Progress& progress) {
  if (api.compute_key_words == nullptr || api.key_word_count == nullptr || api.key_word_details == nullptr ||
      api.save_key_word_list == nullptr || api.saved_key_word_list == nullptr)
    Die("load", "this library has no key words");
  for (const std::string& path : o.paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Die(path, "no such word list");
  }
  const int16_t ok = api.compute_key_words(nullptr, nullptr, Wide(o.paths[0]).c_str(), Wide(o.paths[1]).c_str());
  ClearProgress(progress);
  CheckInterrupted(progress);
  if (!ok) Die("keywords", LastFailure());
  const std::u16string out = Wide(*o.out);
  if (!api.save_key_word_list(out.c_str(), 4, nullptr)) Die("save", LastFailure());
  PrintName(api.saved_key_word_list());
  for (int format : o.exports) {
    if (!api.save_key_word_list(out.c_str(), static_cast<uint8_t>(format), nullptr)) Die("export", LastFailure());
    PrintName(api.saved_key_word_list());
  }
  if (o.top) {
    const int32_t n = std::min<int32_t>(*o.top, api.key_word_count());
    TAPIKeyWordEntryRec rec;
    for (int32_t i = 0; i < n; ++i) {
      api.key_word_details(&rec, i);
      std::printf("%s\t%d\t%d\t%.2f\n", corpus::ToUtf8(rec.word).c_str(), rec.frequency, rec.reference_frequency,
                  rec.keyness);
    }
  }
  return 0;
}

// One line printed as "left<TAB>hit<TAB>right", the contexts trimmed and
// their tabs and line breaks shown as spaces.
void PrintLine(const TAPIHitlinerEntryRec& rec) {
  const std::u16string line = rec.conc_line;
  const size_t mid = std::min(line.size(), static_cast<size_t>(std::max(0, rec.midpoint)));
  const size_t end = std::min(line.size(), mid + static_cast<size_t>(std::max(0, rec.hit_characters)));
  auto clean = [](std::u16string s) {
    for (char16_t& c : s)
      if (c < 32) c = u' ';
    const size_t a = s.find_first_not_of(u' ');
    if (a == std::u16string::npos) return std::u16string();
    return s.substr(a, s.find_last_not_of(u' ') - a + 1);
  };
  const std::u16string left = clean(line.substr(0, mid)), hit = clean(line.substr(mid, end - mid)),
                       right = clean(line.substr(end));
  std::printf("%s\t%s\t%s\n", corpus::ToUtf8(left.c_str()).c_str(), corpus::ToUtf8(hit.c_str()).c_str(),
              corpus::ToUtf8(right.c_str()).c_str());
}

int RunVedivarance(const Options& o, Progress& progress) {
  if (api.setup_search_words == nullptr || api.add_search_word == nullptr || api.compute_vedivarance == nullptr ||
      api.compute_vedivarance_hits == nullptr || api.vedivarance_count == nullptr || api.vedivarance_line == nullptr)
    Die("load", "this library has no vedivarances");
  api.set_tool(1);
  ChooseTexts(o);
  api.setup_search_words(0);
  if (!api.add_search_word(Wide(*o.words).c_str(), 0)) Die("search words", LastFailure());
  const int32_t zero[2] = {0, 0};
  if (o.out) {
    api.set_temp2(zero);
    const int32_t hits = api.compute_vedivarance_hits(Wide(*o.out).c_str(), 2147483647, 10, 0);
    ClearProgress(progress);
    CheckInterrupted(progress);
    if (hits > 0 && api.last_failure(nullptr, 0) > 0) Die("summary", LastFailure());
    if (hits > 0) std::printf("%s\n", o.out->c_str());
    else std::fprintf(stderr, "corpus: summary: no hits; %s not written\n", o.out->c_str());
  }
  api.set_temp2(zero);
  const int16_t ok = api.compute_vedivarance(nullptr, nullptr);
  ClearProgress(progress);
  CheckInterrupted(progress);
  if (!ok) Die("vedivarance", LastFailure());
  const int32_t count = api.vedivarance_count();
  // As with the summary: no lines, no file.
  if (o.save && count == 0) std::fprintf(stderr, "corpus: save: no lines; %s not written\n", o.save->c_str());
  if (o.save && count > 0) {
    if (api.save_vedivarance == nullptr || api.saved_vedivarance == nullptr)
      Die("load", "this library cannot save vedivarances");
    const std::u16string name = Wide(*o.save);
    if (!api.save_vedivarance(name.c_str(), 4, nullptr)) Die("save", LastFailure());
    PrintName(api.saved_vedivarance());
    for (int format : o.exports) {
      if (!api.save_vedivarance(name.c_str(), static_cast<uint8_t>(format), nullptr)) Die("export", LastFailure());
      PrintName(api.saved_vedivarance());
    }
  }
  const int32_t n = o.top ? std::min<int32_t>(*o.top, count) : count;
  // The record is large: one, on the heap.
  auto rec = std::make_unique<TAPIHitlinerEntryRec>();
  for (int32_t i = 0; i < n; ++i) {
    api.vedivarance_line(rec.get(), i);
    PrintLine(*rec);
  }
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
    if (!api.write_settings_file(Wide(*o.write_settings).c_str())) Die("settings", LastFailure());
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

int Run(const Options& o) {
  // Ctrl-C is caught before anything is loaded, so an early one is not lost:
  // the run stops at its next progress step and saves nothing.
  struct sigaction sa {};
  sa.sa_handler = OnSigint;
  sa.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the process
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);

  // Each run has its own settings block unless the caller chose one.
  if (std::getenv("SETSTORE_SHM_SUFFIX") == nullptr) {
    const std::string suffix = "cli." + std::to_string(::getpid());
    ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
  }
  LoadApi();
  Progress progress;
  progress.show = !o.quiet && ::isatty(2);
  if (api.shell_wnd() == 0) api.set_all_defaults();
  ChooseSettingsFile(o);
  api.setup(0, Yield, &progress);
  PrintSettingsWarnings();
  api.set_tool(0);
  if (o.command == "settings") return RunSettings(o);

  const int32_t zero[2] = {0, 0};
  if (o.command == "keywords") {
    api.set_temp2(zero);
    return RunKeyWords(o, progress);
  }
  if (o.command == "vedivarance") return RunVedivarance(o, progress);
  ChooseTexts(o);
  api.set_temp2(zero);
  if (o.command == "index") {
    const int16_t ok = api.compute_index(Wide(*o.out).c_str());
    ClearProgress(progress);
    CheckInterrupted(progress);
    if (!ok) Die("index", LastFailure());
    PrintName(api.saved_index());
    return 0;
  }
  if (o.per_text) {
    const int16_t ok = api.compute_word_list(-1, nullptr, Wide(*o.per_text).c_str());
    ClearProgress(progress);
    CheckInterrupted(progress);
    if (!ok) Die("wordlist", LastFailure());
    std::printf("%d word lists in %s\n", api.word_list_count(), o.per_text->c_str());
    return 0;
  }
  const int16_t ok = api.compute_word_list(0, nullptr, u"");
  ClearProgress(progress);
  CheckInterrupted(progress);
  if (!ok) Die("wordlist", LastFailure());
  const std::u16string out = Wide(*o.out);
  if (!api.save_word_list(out.c_str(), 4, nullptr)) Die("save", LastFailure());
  PrintName(api.saved_word_list());
  for (int format : o.exports) {
    if (!api.save_word_list(out.c_str(), static_cast<uint8_t>(format), nullptr)) Die("export", LastFailure());
    PrintName(api.saved_word_list());
  }
  if (o.top) {
    const int32_t n = std::min<int32_t>(*o.top, api.word_list_count());
    TAPIWordlistEntryRec rec;
    for (int32_t i = 0; i < n; ++i) {
      api.word_list_details(&rec, i, 1);
      std::printf("%s\t%d\t%d\n", corpus::ToUtf8(rec.word).c_str(), rec.frequency, rec.number_of_texts);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  return Run(o);
}
