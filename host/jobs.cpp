// The jobs of word lists, indexes, key words and the settings file; see
// jobs.h (vedivarances: vedivarance_job.cpp).
#include "jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "library.h"
#include "output_names.h"
#include "staging.h"
#include "stop.h"
#include "terminal.h"
#include "texts.h"
#include "utf.h"

namespace corpus {
namespace {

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

// ---- the settings file ----

std::string SettingsFileName() {
  char16_t buf[4096];
  api.settings_file_name(buf, 4096);
  return ToUtf8(buf);
}

// Saves the list aside as -o names it (with its exports), puts every output
// in place and prints the names written.
void SaveAndPrintList(const Options& o, SaveList save, const char* extension) {
  const std::vector<std::string> written = SaveListAside(o, save, *o.out, extension);
  PutOutputsInPlace();
  for (const std::string& name : written) PrintText(name);
}

}  // namespace

int16_t RunComputation(const std::function<int16_t()>& compute) {
  const int32_t zero[2] = {0, 0};
  api.set_temp2(zero);
  const int16_t ok = ComputeEndedByAStop(compute);
  ClearProgress();
  NoteTemporaryFilesWritten();
  ExitIfStopped();
  return ok;
}

int RunIndex(const Options& o) {
  ChooseTexts(o);
  const int32_t zero[2] = {0, 0};
  api.set_temp2(zero);
  // The library builds the index aside and puts it in place itself, under
  // its own lock of the name.
  const int16_t ok = api.compute_index(Wide(*o.out).c_str());
  ClearProgress();
  NoteTemporaryFilesWritten();
  // The names of the index's files, as they were written.
  std::vector<std::string> written;
  for (const Output& out : OutputsOf(o)) {
    struct stat st {};
    if (ok && ::stat(out.name.c_str(), &st) == 0) written.push_back(out.name);
  }
  for (const std::string& name : written) NoteSaved(name);
  ExitIfStopped();
  if (!ok) DieWriting("index", *o.out, true);
  SayWarnings();
  for (const std::string& name : written) PrintText(name);
  return 0;
}

int RunWordList(const Options& o) {
  ChooseTexts(o);
  if (o.per_text) {
    // The lists are made aside and moved in together when all are made.
    const std::string aside = PerTextFolderAside(*o.per_text);
    const int16_t ok = RunComputation([&] { return api.compute_word_list(-1, nullptr, Wide(aside).c_str()); });
    if (!ok) DieWriting("wordlist", *o.per_text);
    SayWarnings();
    PutOutputsInPlace();
    PrintText(std::to_string(api.word_list_count()) + " word lists in " + *o.per_text);
    return 0;
  }
  if (!RunComputation([] { return api.compute_word_list(0, nullptr, u""); })) Die("wordlist", LastFailure());
  SayWarnings();
  SaveAndPrintList(o, api.save_word_list, ".lst");
  if (o.top) {
    const int32_t n = std::min<int32_t>(*o.top, api.word_list_count());
    TAPIWordlistEntryRec rec;
    for (int32_t i = 0; i < n; ++i) {
      api.word_list_details(&rec, i, 1);
      PrintText(ToUtf8(rec.word) + "\t" + std::to_string(rec.frequency) + "\t" +
                std::to_string(rec.number_of_texts));
    }
  }
  return 0;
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
  const int16_t ok = RunComputation(
      [&] { return api.compute_key_words(nullptr, nullptr, Wide(o.paths[0]).c_str(), Wide(o.paths[1]).c_str()); });
  if (!ok) Die("keywords", LastFailure());
  SayWarnings();
  SaveAndPrintList(o, api.save_key_word_list, ".kws");
  if (o.top) {
    const int32_t n = std::min<int32_t>(*o.top, api.key_word_count());
    TAPIKeyWordEntryRec rec;
    for (int32_t i = 0; i < n; ++i) {
      api.key_word_details(&rec, i);
      char keyness[64];
      std::snprintf(keyness, sizeof keyness, "%.2f", rec.keyness);
      PrintText(ToUtf8(rec.word) + "\t" + std::to_string(rec.frequency) + "\t" +
                std::to_string(rec.reference_frequency) + "\t" + keyness);
    }
  }
  return 0;
}

void ChooseSettingsFile(const Options& o) {
  if (!o.settings) return;
  if (api.use_settings_file == nullptr) Die("settings", "this library cannot read another settings file");
  if (!api.use_settings_file(Wide(*o.settings).c_str())) Die("settings", LastFailure());
}

void PrintSettingsWarnings() {
  if (api.settings_warnings == nullptr) return;
  for (const std::string& line : TextLines(api.settings_warnings))
    std::fprintf(stderr, "corpus: settings: warning: %s\n", line.c_str());
}

// corpus settings: the file a run reads and whether it exists; with --write
// FILE the settings in force written as a complete settings file.
int RunSettings(const Options& o) {
  if (api.settings_file_name == nullptr || api.write_settings_file == nullptr)
    Die("load", "this library has no settings-file functions");
  if (o.write_settings) {
    MakeFoldersFor("settings", *o.write_settings);
    if (!api.write_settings_file(Wide(*o.write_settings).c_str())) DieWriting("settings", *o.write_settings);
    NoteSaved(*o.write_settings);
    SayWarnings();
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

}  // namespace corpus
