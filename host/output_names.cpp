// The names a run writes and those refused; see output_names.h.
#include "output_names.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "library.h"
#include "terminal.h"

namespace corpus {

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

namespace {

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

}  // namespace

// The name without its extension.
std::string StemOf(const std::string& name) { return name.substr(0, ExtensionDot(name)); }

std::string OwnFileName(const std::string& name, const char* extension) {
  return HasExtension(name) ? name : name + extension;
}

const char* const kExportNames[4] = {"txt", "xml", "xlsx", "rtf"};

std::string ExportFileName(const std::string& name, int format) { return StemOf(name) + "." + kExportNames[format]; }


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
    const std::string base = WithoutExtension(*o.out);
    for (const char* extension : {".tokens", ".types", ".stats", ".markup"}) outs.push_back({base + extension, "-o"});
  }
  return outs;
}


std::optional<FileId> IdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

WrittenFiles::WrittenFiles(const Options& o) {
  for (const Output& out : OutputsOf(o))
    if (const std::optional<FileId> id = IdOf(out.name)) files.emplace_back(*id, out);
  if (o.per_text) per_text_folder = IdOf(*o.per_text);
}

const Output* WrittenFiles::OutputThatIs(const std::string& path) const {
  static const Output per_text{"", "--per-text"};
  const std::optional<FileId> id = IdOf(path);
  if (!id) return nullptr;
  for (const auto& [file, out] : files)
    if (file == *id) return &out;
  if (per_text_folder && path.size() > 4 && path.compare(path.size() - 4, 4, ".lst") == 0) {
    const std::string folder = FolderPart(path);
    if (IdOf(folder.empty() ? "." : folder) == per_text_folder) return &per_text;
  }
  return nullptr;
}

[[noreturn]] void RefuseOutputThatIsText(const Output& out, const std::string& text, bool found_in_folder) {
  UsageError("the output " + (out.name.empty() ? text : out.name) + " (" + out.what + ") is the text " + text +
             ": it would be overwritten; give another output name" +
             (found_in_folder ? ", or leave the text out (--mask, --exclude)" : ""));
}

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

std::string LastPart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string FolderPart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

namespace {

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

// Terminals: the console and virtual terminals (4), /dev/tty and the
// console (5), pseudo-terminals (136-143), as the library tells them from
// the devices it never writes.
bool IsTerminal(const struct stat& st) {
  const unsigned m = major(st.st_rdev);
  return m == 4 || m == 5 || (m >= 136 && m <= 143);
}

}  // namespace

// A result needs a file name: one that is empty or names a folder ("o/",
// ".", an existing folder) is a usage error before anything runs. So is an
// output that would replace a folder, a socket or a device other than a
// terminal, which are never written (a terminal or a pipe is written
// through), one that would be made in /dev, and a name too long to make.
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
    const std::string base = WithoutExtension(*o.out);
    const std::string stem = LastPart(base);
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
    // A name the system cannot take (its folder aside and lock fit beside
    // any name it can take) would fail after all the reading.
    if (LastPart(out.name).size() > NAME_MAX || AbsolutePath(out.name).size() + 32 >= PATH_MAX)
      UsageError("the output " + out.name + " (" + out.what + "): the name is too long: a file's name has at most " +
                 std::to_string(NAME_MAX) + " bytes, a path " + std::to_string(PATH_MAX - 32));
    struct stat st {};
    if (::stat(out.name.c_str(), &st) == 0) {
      const char* kind = S_ISDIR(st.st_mode)                          ? "a folder"
                         : S_ISSOCK(st.st_mode)                       ? "a socket"
                         : S_ISBLK(st.st_mode)                        ? "a block device"
                         : S_ISCHR(st.st_mode) && !IsTerminal(st)     ? "a character device"
                                                                      : nullptr;
      if (kind != nullptr)
        UsageError("the output " + out.name + " (" + out.what + ") is " + kind +
                   ", not a regular file: it is not replaced");
    } else if (InDevices(out.name)) {
      UsageError("the output " + out.name + " (" + out.what + ") would be made in /dev: give a file name elsewhere");
    }
  }
}

void RefuseClashingOutputs(const Options& o) {
  const std::vector<Output> outs = OutputsOf(o);
  for (size_t i = 0; i < outs.size(); ++i)
    for (size_t j = i + 1; j < outs.size(); ++j)
      if (AbsolutePath(outs[i].name) == AbsolutePath(outs[j].name))
        UsageError("two outputs would be the same file: " + outs[i].name + " (" + outs[i].what + ") and " +
                   outs[j].name + " (" + outs[j].what + ")");
}

// ---- folders of outputs ----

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

}  // namespace corpus
