// The command line: the usage text and the options of the five commands,
// checked as far as they can be before anything runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corpus {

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

// The options of argv; a usage error (exit 2) or --help (exit 0) ends the run.
Options Parse(int argc, char** argv);

// An argument as UTF-16 (it was checked to be UTF-8).
std::u16string Wide(const std::string& arg);

// `name` without the extension of its last part, as the library names an
// index's files and the lock of a result: only "/" separates the parts
// ("\\" is a unit of a name on this system); "a/b.c.lst" -> "a/b.c".
std::string WithoutExtension(const std::string& name);

}  // namespace corpus
