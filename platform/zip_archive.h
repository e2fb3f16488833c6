// ZIP archives through libzip: open and close, count and find entries, read
// an entry into memory, a sink or a new file in the temporary folder (always
// with a size cap), add files or in-memory data, set the archive comment,
// per-entry details and the sorted short names. Paths and entry names are
// UTF-16 here and UTF-8 at libzip. Entry names never reach the file system:
// names with a ".." part, an absolute path or a drive letter are refused, and
// extracted entries are written under names this layer generates.
//
// A text inside an archive is named "<archive path>/<entry name>" (the entry's
// own "/" or "\" separators kept as "/"); ZipFileFullFileName gives back the
// archive part of such a name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt_export.h"

namespace qs::rt {

// Largest entry that is ever expanded (declared or actual size): 1 GiB. An
// entry declaring more is not a text: it is neither read nor counted.
constexpr uint64_t kZipDefaultExtractCap = uint64_t{1} << 30;

struct ZipEntryDetails {
  int64_t index = -1;           // 0-based position in the archive
  std::u16string name;          // stored name, "\" turned into "/"
  uint64_t size = 0;            // uncompressed size as declared
  uint64_t compressed_size = 0;
  int64_t modified = 0;         // last-write time, seconds since 1970 (UTC)
  uint32_t crc = 0;
  bool encrypted = false;
  bool is_folder = false;       // the stored name ends in "/"
  bool name_safe = false;       // IsSafeZipEntryName(name)
};

// True when the name has no empty, "." or ".." part, no leading "/" or "\",
// no drive letter and no control characters.
RT_API bool IsSafeZipEntryName(std::u16string_view name);

// The archive part of "<archive>/<entry>": the shortest prefix ending in
// ".zip" (any case) followed by "/" that names an existing regular file.
// Gives "" when there is none.
RT_API std::u16string ZipFileFullFileName(std::u16string_view full_name);

// True when the file exists and reads as a ZIP archive.
RT_API bool IsZipArchive(const std::u16string& path);

class ZipArchive;

// One entry read from its start in pieces (ZipArchive::OpenEntry), so that a
// reader keeps only what it works on. The archive must stay open meanwhile.
class RT_API ZipEntryReader {
 public:
  ~ZipEntryReader();
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;

  // Reads up to n bytes: the count, 0 at the end, -1 (and LastError) when
  // the data is corrupt, runs past the declared size or the cap, or ends
  // short of the declared size.
  int64_t Read(char* dst, size_t n);
  uint64_t DeclaredSize() const;
  uint64_t BytesRead() const;
  const std::u16string& LastError() const;

 private:
  friend class ZipArchive;
  ZipEntryReader();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class RT_API ZipArchive {
 public:
  enum class Mode { kRead, kCreateOrOpen, kTruncate };

  ZipArchive();
  ~ZipArchive();  // discards unsaved changes
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens path. kRead refuses a missing or inconsistent archive; the write
  // modes create a new one when missing (kTruncate always starts empty).
  bool Open(const std::u16string& path, Mode mode = Mode::kRead);
  // Writes pending changes (libzip writes a temporary file beside the archive
  // and renames it), then deletes the files added with move_source. Returns
  // false when the archive could not be written.
  bool Close();
  // Drops pending changes.
  void Discard();
  bool IsOpen() const;
  const std::u16string& Path() const { return path_; }

  int64_t EntryCount() const;
  // Index of the entry of that stored name ("/" and "\" are equal), -1 if none.
  int64_t FindEntry(std::u16string_view name, bool ignore_case = false) const;
  bool EntryDetails(int64_t index, ZipEntryDetails* out) const;
  // Short names (no folder part) of every file entry, sorted by code unit.
  std::vector<std::u16string> SortedShortNames() const;

  // Reads entry `index` whole. Refuses unsafe names, encrypted entries and
  // entries (declared or actual) larger than cap; a CRC or data error fails.
  // Memory grows with the bytes read, never with the declared size.
  bool ExtractToMemory(int64_t index, std::string* out, uint64_t cap = kZipDefaultExtractCap);
  // Reads at most the first max_bytes of entry `index` (same refusals).
  bool ExtractStart(int64_t index, std::string* out, size_t max_bytes);
  // The entry for reading in pieces (same refusals); nullptr and LastError
  // when it cannot be read.
  std::unique_ptr<ZipEntryReader> OpenEntry(int64_t index, uint64_t cap = kZipDefaultExtractCap);
  // Same, handing the bytes to sink in pieces; sink returns false to stop.
  bool ExtractToSink(int64_t index, const std::function<bool(const char*, size_t)>& sink,
                     uint64_t cap = kZipDefaultExtractCap);
  // Writes entry `index` into folder under a generated name (created
  // exclusively, never through a symbolic link, then renamed into place) and
  // gives that name. The name keeps the entry's extension when it is plain.
  bool ExtractToFolder(int64_t index, const std::u16string& folder, std::u16string* written,
                       uint64_t cap = kZipDefaultExtractCap);

  // Adds a file (replacing an entry of the same name). With move_source the
  // file is deleted after a successful Close.
  bool AddFile(const std::u16string& file, const std::u16string& entry_name,
               bool move_source = false);
  bool AddData(const std::u16string& entry_name, std::string data);
  bool SetComment(const std::string& comment);
  std::string Comment() const;

  // Called with each entry name as it is added.
  void SetOnAdding(std::function<void(const std::u16string&)> f) { on_adding_ = std::move(f); }

  // The reason of the last failure, for the failure message and the log.
  const std::u16string& LastError() const { return error_; }

 private:
  bool Fail(const std::u16string& text);
  bool CheckReadable(int64_t index, uint64_t cap, uint64_t* size);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::u16string path_;
  std::u16string error_;
  std::vector<std::u16string> to_delete_;
  std::function<void(const std::u16string&)> on_adding_;
};

// Opens archive, extracts entry number `entry_number` (counted from 1) into
// the process-wide temporary folder (the private one when none is set) and
// gives the new file's name; "" on
// failure (the failure message is set and logged by the caller).
RT_API std::u16string OpenedAZipFileToTempDir(const std::u16string& archive, int32_t entry_number,
                                              std::u16string* error = nullptr);

// Whether archive holds an entry of that name (any attributes).
RT_API bool ZipEntryExists(const std::u16string& archive, std::u16string_view entry_name);

}  // namespace qs::rt
