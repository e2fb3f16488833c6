// Locks, outputs aside and what runs leave; see staging.h.
#include "staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

#include "library.h"
#include "platform/output_lock.h"
#include "output_names.h"
#include "stop.h"
#include "terminal.h"
#include "utf.h"

namespace corpus {
namespace {

// True when `digits` is the id of a process that has ended (not this one):
// none has that id, or it is a zombie that its parent has not yet reaped (a
// run killed a moment ago).
bool ProcessIsGone(const std::string& digits) {
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const pid_t pid = static_cast<pid_t>(std::stol(digits));
  if (pid <= 0 || pid == ::getpid()) return false;
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat_file("/proc/" + digits + "/stat");
  std::string line;
  std::getline(stat_file, line);
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
  const char state = line[name_end + 2];
  return state == 'Z' || state == 'X';
}

// ---- the locks of the results' names ----

// The locks are the libraries' own (platform/output_lock.h, compiled into
// the command too), so both hosts and the libraries name and take them alike.
std::vector<std::unique_ptr<qs::rt::OutputLock>> held_locks;
std::vector<std::string> locks_wanted;  // the bases whose folder did not exist yet

// Takes the lock of `base` and holds it until the run ends.
void TakeLock(const std::string& base) {
  const std::string path = qs::rt::OutputLockPath(base);
  for (const auto& held : held_locks)
    if (held->Holds(path)) return;
  bool busy = false;
  std::string why;
  std::unique_ptr<qs::rt::OutputLock> lock = qs::rt::OutputLock::TryTake(base, &busy, &why);
  if (lock) {
    held_locks.push_back(std::move(lock));
    return;
  }
  if (busy)
    Die(base, "being written by another run (it holds " + path +
                  "); nothing was written (try again when that run has ended)");
  Die(base, why + "; nothing was written");
}

// Takes the locks wanted whose folder exists now.
void TakeLocksWanted() {
  std::vector<std::string> still;
  for (const std::string& base : locks_wanted) {
    struct stat st {};
    const std::string folder = FolderPart(base);
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      TakeLock(base);
    else
      still.push_back(base);
  }
  locks_wanted = std::move(still);
}

void LetGoOfLocks() {
  // Each lock removes its file while still held (platform/output_lock.h).
  held_locks.clear();
}

// ---- the folders aside ----

// A folder aside is the folder of its outputs + kAsideMark + the run's
// process id. The run holds an flock on it while it lives; a folder aside
// that no run holds is a killed run's.
constexpr char kAsideMark[] = ".corpus-new-";

struct FolderAside {
  FileId folder;     // the outputs' folder
  std::string path;  // the folder aside
  int fd = -1;       // holds its lock
  // The folder aside as the library is given it: through the descriptor
  // held ("/proc/self/fd/N"), so that a call that a stop ends at once
  // cannot make the folder again once it is removed (it sees a folder that
  // is gone); its path itself where /proc is missing.
  std::string given;
};
std::vector<FolderAside> folders_aside;

struct AsideFile {
  std::string aside;   // the name written
  std::string target;  // the name it takes at the end
  std::string given;   // the name the library was given for it
};
std::vector<AsideFile> aside_files;
std::string per_text_aside;  // the folder aside of the lists per text ("" when none)
std::vector<std::string> saved;  // the results put in place, as a stop names them

// Removes the regular files of this user in a folder aside, then the folder.
// A save that a stop ends at once may still make a file there meanwhile: the
// folder is emptied again until it goes (a few passes), and once it is gone
// no save can make a file in it.
void RemoveFolderAside(const std::string& path) {
  for (int pass = 0; pass < 100; ++pass) {
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return;
    const int dir_fd = ::dirfd(d);
    bool other = false;  // something that is not ours to remove
    while (const dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      struct stat st {};
      if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlinkat(dir_fd, e->d_name, 0);
      else
        other = true;
    }
    ::closedir(d);
    if (::rmdir(path.c_str()) == 0 || errno == ENOENT || other) return;
    ::sched_yield();
  }
}

// Removes the folders aside in `folder` (with its "/", or "") that killed
// runs left: folders of this user named kAsideMark + digits whose lock no
// run holds. The lock is held while they are emptied, so a run that makes
// its folder aside of that name meanwhile makes it again.
void RemoveFoldersAsideOfEndedRuns(const std::string& folder) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) return;
  const std::string_view mark = kAsideMark;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() <= mark.size() || name.substr(0, mark.size()) != mark ||
        name.find_first_not_of("0123456789", mark.size()) != std::string_view::npos)
      continue;
    const std::string path = folder + std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveFolderAside(path);
    ::close(fd);
  }
  ::closedir(d);
}

// The run's folder aside in `folder` (with its "/", or ""; it exists): made
// once, locked, after the folders aside of killed runs there are removed.
std::string FolderAsideIn(const std::string& step, const std::string& folder) {
  const std::optional<FileId> id = IdOf(folder.empty() ? "." : folder);
  if (!id) Die(step, folder + ": " + Lowered(std::strerror(errno)));
  for (const FolderAside& f : folders_aside)
    if (f.folder == *id) return f.path;
  RemoveFoldersAsideOfEndedRuns(folder);
  const std::string path = folder + kAsideMark + std::to_string(::getpid());
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (::mkdir(path.c_str(), 0700) != 0) {
      const int error = errno;
      // One of an earlier process that had this id and was killed, which
      // another run holds while it removes it.
      if (error == EEXIST && attempt == 0) {
        RemoveFoldersAsideOfEndedRuns(folder);
        continue;
      }
      Die(step, (folder.empty() ? "." : folder) + ": could not make a folder in it: " + Lowered(std::strerror(error)));
    }
    // Held from now on; a run removing it as a killed run's (between the
    // mkdir and the flock) has it until it is gone, and it is made again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat opened {}, named {};
    if (locked == 0 && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      const std::string through = "/proc/self/fd/" + std::to_string(fd);
      struct stat seen {};
      const bool proc = ::stat(through.c_str(), &seen) == 0 && seen.st_ino == opened.st_ino;
      folders_aside.push_back({*id, path, fd, proc ? through : path});
      return path;
    }
    ::close(fd);
  }
  Die(step, (folder.empty() ? "." : folder) + ": could not make a folder in it");
}

// The name the library is given for `path` in a folder aside of this run.
std::string GivenName(const std::string& path) {
  for (const FolderAside& f : folders_aside)
    if (path.compare(0, f.path.size(), f.path) == 0 && (path.size() == f.path.size() || path[f.path.size()] == '/'))
      return f.given + path.substr(f.path.size());
  return path;
}

}  // namespace

void LockOutputNames(const Options& o) {
  std::vector<std::string> named;
  if ((o.command == "wordlist" || o.command == "keywords") && o.out) named.push_back(*o.out);
  if (o.command == "vedivarance") {
    if (o.out) named.push_back(*o.out);
    if (o.save) named.push_back(*o.save);
  }
  for (const std::string& name : named) {
    // A terminal or a pipe is written through and takes no lock.
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) continue;
    const std::string base = WithoutExtension(name);
    if (std::find(locks_wanted.begin(), locks_wanted.end(), base) == locks_wanted.end()) locks_wanted.push_back(base);
  }
  TakeLocksWanted();
}

std::string AsideFor(const std::string& step, const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return target;
  MakeFoldersFor(step, target);
  TakeLocksWanted();
  const std::string aside = FolderAsideIn(step, FolderPart(target)) + "/" + LastPart(target);
  const std::string given = GivenName(aside);
  aside_files.push_back({aside, target, given});
  return given;
}

void DropAside(const std::string& given) {
  std::erase_if(aside_files, [&given](const AsideFile& f) { return f.given == given; });
}

std::string PerTextFolderAside(const std::string& dir) {
  MakeFoldersFor("wordlist", dir + "/NAME");
  per_text_aside = FolderAsideIn("wordlist", dir + "/");
  return GivenName(per_text_aside);
}

std::string AsTheUserNamedIt(std::string text) {
  // Each name `aside` was written under (as given, as made, absolute) as `target`.
  const auto name_as = [&text](const std::string& given, const std::string& aside, const std::string& target) {
    for (const std::string& written : {given, aside, AbsolutePath(aside)})
      for (size_t at = text.find(written); at != std::string::npos; at = text.find(written, at + target.size()))
        text.replace(at, written.size(), target);
  };
  for (const AsideFile& f : aside_files) name_as(f.given, f.aside, f.target);
  if (!per_text_aside.empty())
    name_as(GivenName(per_text_aside), per_text_aside, per_text_aside.substr(0, per_text_aside.rfind('/')));
  return text;
}

void RemoveOutputsAside() {
  aside_files.clear();
  per_text_aside.clear();
  for (const FolderAside& f : folders_aside) {
    RemoveFolderAside(f.path);
    ::close(f.fd);
  }
  folders_aside.clear();
  LetGoOfLocks();
}

[[noreturn]] void DieWriting(const std::string& step, const std::string& name, bool always_named) {
  std::string why = AsTheUserNamedIt(LastFailure());
  if (always_named || (why.find(name) == std::string::npos && why.find(AbsolutePath(name)) == std::string::npos))
    why = name + ": " + why;
  Die(step, why);
}

void PutOutputsInPlace() {
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int signal_number : kStopSignals) sigaddset(&stops, signal_number);
  ::sigprocmask(SIG_BLOCK, &stops, &previous);
  std::string failed;
  if (!interrupted) {
    std::vector<AsideFile> moves = aside_files;
    std::string lists_in;
    if (!per_text_aside.empty()) {
      // The lists the library made there (its lock and temporary files are
      // hidden names of their own).
      lists_in = per_text_aside.substr(0, per_text_aside.rfind('/'));
      if (DIR* d = ::opendir(per_text_aside.c_str())) {
        while (const dirent* e = ::readdir(d)) {
          const std::string_view name = e->d_name;
          if (name.size() > 4 && name.substr(name.size() - 4) == ".lst")
            moves.push_back({per_text_aside + "/" + e->d_name, lists_in + "/" + e->d_name, ""});
        }
        ::closedir(d);
      }
    }
    for (const AsideFile& f : moves) {
      if (::rename(f.aside.c_str(), f.target.c_str()) != 0) {
        failed = f.target + ": " + Lowered(std::strerror(errno));
        break;
      }
      if (per_text_aside.empty() || f.aside.compare(0, per_text_aside.size(), per_text_aside) != 0)
        saved.push_back(f.target);
    }
    if (failed.empty() && !lists_in.empty()) saved.push_back("the word lists in " + lists_in);
  }
  RemoveOutputsAside();
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ExitIfStopped();
  if (!failed.empty()) Die("save", failed);
}

void NoteSaved(const std::string& name) { saved.push_back(name); }

std::string SavedOutputs() {
  std::string out;
  for (const std::string& name : saved) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Saves the exports first, then the list's own file; each save ends at
// once when the run is stopped meanwhile (the files are aside).
std::vector<std::string> SaveListAside(const Options& o, SaveList save, const std::string& name,
                                       const char* extension) {
  std::vector<std::string> targets;
  for (int format : o.exports) {
    const std::string target = ExportFileName(name, format);
    const std::string aside = AsideFor("export", target);
    if (!ComputeEndedByAStop([&] { return save(Wide(aside).c_str(), static_cast<uint8_t>(format), nullptr); }))
      DieWriting("export", target);
    ExitIfStopped();
    SayWarnings();
    targets.push_back(target);
  }
  const std::string own = OwnFileName(name, extension);
  const std::string aside = AsideFor("save", own);
  if (!ComputeEndedByAStop([&] { return save(Wide(aside).c_str(), 4, nullptr); }))
    DieWriting("save", own);
  ExitIfStopped();
  SayWarnings();
  targets.insert(targets.begin(), own);
  return targets;
}

// ---- the chosen texts left for a controller ----

// A computation leaves the texts it read in the temporary folder
// ("Word lists.chosen_texts", "Vedivarances.chosen_texts") for the suite's
// controller, which a command run has not: those this run wrote go when it
// ends, unless another run has written them since.
namespace {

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

}  // namespace

void RemoveOwnTemporaryFiles() {
  for (const TemporaryFile& f : temporary_files)
    if (f.written && StateOf(f.name) == f.written) ::unlink(f.name.c_str());
  temporary_files.clear();
}

void NoteTemporaryFiles() {
  const char16_t* folder = api.temp_folder ? api.temp_folder() : nullptr;
  if (folder == nullptr || *folder == 0) return;
  for (const char* name : {"Word lists.chosen_texts", "Vedivarances.chosen_texts"}) {
    const std::string path = ToUtf8(folder) + "/" + name;
    temporary_files.push_back({path, StateOf(path), std::nullopt});
  }
  std::atexit(RemoveOwnTemporaryFiles);
}

void NoteTemporaryFilesWritten() {
  for (TemporaryFile& f : temporary_files)
    if (const std::optional<FileState> now = StateOf(f.name); now && now != f.before) f.written = now;
}

// ---- settings blocks ----

namespace {

// The suffix of this command's own settings block: its name ends in
// "." + user id + "cli." + process id (the library adds the suffix).
constexpr const char* kRunBlockMark = "cli.";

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

}  // namespace

std::string OwnBlockSuffix(pid_t pid) { return kRunBlockMark + std::to_string(pid); }

// A holder keeps a shared lock on its block while it maps it, so a block
// whose process has ended and that no process holds is a killed run's (a
// run that ends in any other way removes its own).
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

void RemoveOwnBlock() {
  const std::string own = std::to_string(::getpid());
  ForEachRunBlock([&own](const std::string& object, const std::string& pid) {
    if (pid == own) ::shm_unlink(object.c_str());
  });
}

}  // namespace corpus
