// Outputs aside and what runs leave; see staging.h.
#include "staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "library.h"
#include "output_names.h"
#include "stop.h"
#include "terminal.h"
#include "utf.h"

namespace corpus {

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
    const std::string path = ToUtf8(folder) + "/" + name;
    temporary_files.push_back({path, StateOf(path), std::nullopt});
  }
  std::atexit(RemoveOwnTemporaryFiles);
}

// After a computation: the files it changed are this run's.
void NoteTemporaryFilesWritten() {
  for (TemporaryFile& f : temporary_files)
    if (const std::optional<FileState> now = StateOf(f.name); now && now != f.before) f.written = now;
}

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

}  // namespace corpus
