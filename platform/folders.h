// Where the suite keeps its files on this system: the user's documents
// folder and settings folder (XDG base and user directories) and a private
// per-user temporary folder. Every folder is returned as an absolute path
// with "/" delimiters and without a trailing delimiter (except "/" itself);
// std::nullopt means the folder cannot be found or made safely.
#pragma once

#include <optional>
#include <string>

#include "platform/rt_export.h"

namespace qs::rt {

// The longest temporary folder the suite accepts (in UTF-16 units).
constexpr size_t kMaxTempFolderLength = 255;

// The user's documents folder: $XDG_DOCUMENTS_DIR when it is absolute, else
// the XDG_DOCUMENTS_DIR entry of user-dirs.dirs in the XDG configuration
// folder ("$HOME/..." or absolute), else $HOME (the XDG fallback). Without
// any of these (no HOME and no absolute XDG entry) there is none.
RT_API std::optional<std::u16string> DocumentsFolder();

// Why user-dirs.dirs was not read at the last look-up of the documents
// folder: it is checked as a settings file is (a regular file of at most
// kMaxIniFileBytes, never a FIFO or a device that would block or never end);
// "" when it was read or there is none.
RT_API std::u16string UserDirsWarning();

// The user's configuration folder: $XDG_CONFIG_HOME when absolute, else
// $HOME/.config.
RT_API std::optional<std::u16string> ConfigHomeFolder();

// The suite's settings folder inside the configuration folder
// (ConfigHomeFolder() + "/quillo7"); not created here.
RT_API std::optional<std::u16string> SettingsFolder();

// The suite's private temporary folder of this user: "quillo7-<uid>" under
// $TMPDIR (when absolute) or else /tmp. It is created with mode 0700 when
// missing; an existing one is used only when it is a real directory (not a
// symbolic link) owned by this user, and its mode is then narrowed to 0700.
// None when no candidate can be made safe or the path is longer than
// kMaxTempFolderLength units.
RT_API std::optional<std::u16string> PrivateTempFolder();

// The full path of the running program ("/proc/self/exe"); empty when it
// cannot be read.
RT_API std::u16string ProgramPath();
// The folder of the running program, without a trailing delimiter; empty
// when it cannot be read or the program lies in "/". Read once.
RT_API const std::u16string& ProgramFolder();

// The process's working folder, whole however long it is; empty when it
// cannot be found (removed, or not reachable).
RT_API std::u16string WorkingFolder();

// Makes a folder and its parents; true when the folder exists afterwards.
// On failure *why (when given) gets the system's reason, if it gave one.
RT_API bool MadeFolder(const std::u16string& folder, std::u16string* why = nullptr);
// Makes the folder of a file name (the part before its last "/"); true when
// it exists afterwards or the name has no folder part (none, or only "/").
RT_API bool MadeFolderOf(const std::u16string& file_name, std::u16string* why = nullptr);

// True when the last part of a name ("/" or "\\" delimited) has an
// extension: a dot that is neither its first nor its last unit.
RT_API bool HasExtension(const std::u16string& name);

// UTF-16 <-> UTF-8 for POSIX calls (ill-formed input is replaced by U+FFFD).
RT_API std::string PathToUtf8(const std::u16string& path);
RT_API std::u16string PathFromUtf8(const std::string& path);

}  // namespace qs::rt
