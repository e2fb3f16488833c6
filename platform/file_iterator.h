// Folder walker: the files matching a mask in a folder and, on request, in
// its subfolders, with excluded folders. Symbolic links to folders are never
// followed (a link to a regular file is listed as that file); other names
// that match but are no regular file (a FIFO, a device, a socket, a link
// that leads to none of these or nowhere) are listed apart. Masks use "*"
// and "?", compare letters without regard to ASCII case, and "*.*" matches
// every name, also one without a dot. Folders and names come in code-unit
// order, a folder's own files before its subfolders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt_export.h"

namespace qs::rt {

struct FoundFile {
  std::u16string name;     // short name
  int64_t size = 0;        // bytes
  int64_t modified = 0;    // last write, seconds since 1970 (UTC)
  double date_time = 0;    // the same as a day count from 1899-12-30 (UTC)
};

// Days since 1899-12-30 (the date-time form of stored records) for a POSIX time.
RT_API double UnixTimeToDateTime(int64_t seconds, int64_t nanoseconds = 0);

// Wildcard match; see the file comment.
RT_API bool MatchesFileMask(std::u16string_view name, std::u16string_view mask);

// Details of one regular file (following a link to a file); false when path
// is missing or is not a regular file.
RT_API bool FileDetails(const std::u16string& path, FoundFile* out);
RT_API bool FolderExists(const std::u16string& path);

// The regular files of folder matching mask, sorted by name.
RT_API std::vector<FoundFile> ListFolderFiles(const std::u16string& folder, std::u16string_view mask);
// The real subfolders of folder (links to folders left out), sorted by name.
RT_API std::vector<std::u16string> ListSubfolders(const std::u16string& folder);

class RT_API FileIterator {
 public:
  struct FolderFiles {
    std::u16string folder;          // no trailing "/"
    std::vector<FoundFile> files;
    std::vector<std::u16string> left_out;  // matching short names that are no regular file
  };

  void SetFolder(std::u16string folder);
  // One mask, or several separated by ";".
  void SetMask(std::u16string mask) { mask_ = std::move(mask); }
  void SetSubfolders(bool on) { subfolders_ = on; }
  // Folders to leave out, separated by ";", "," or line breaks: an entry with
  // a "/" is a whole path, any other the name of a folder anywhere below.
  void SetExcludedDirs(std::u16string_view list);
  bool IsExcluded(const std::u16string& folder) const;

  // Walks and calls visit once per folder (also for one without matches);
  // visit returns false to stop. Returns false when the start folder is missing.
  bool Walk(const std::function<bool(const FolderFiles&)>& visit) const;
  // Walks and keeps the folders that hold matching names (files or left out).
  bool IterateFindingFiles();
  const std::vector<FolderFiles>& Results() const { return results_; }
  // Full names of every file found, in the walker's order.
  std::vector<std::u16string> AllFileNames() const;

 private:
  bool WalkFolder(const std::u16string& folder, const std::function<bool(const FolderFiles&)>& visit,
                  bool* stopped) const;

  std::u16string folder_;
  std::u16string mask_ = u"*";
  bool subfolders_ = false;
  std::vector<std::u16string> excluded_paths_;
  std::vector<std::u16string> excluded_names_;
  std::vector<FolderFiles> results_;
};

}  // namespace qs::rt
