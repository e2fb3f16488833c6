// Opening a file a user named, for reading, and reading a settings file
// whole. The name may point at a FIFO, a device or a folder: opening never
// blocks (O_NONBLOCK), the open descriptor is checked with fstat and anything
// but a regular file is refused before a byte is read. The descriptor handed
// back is blocking again and close-on-exec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rt_export.h"

namespace qs::rt {

inline constexpr size_t kMaxIniFileBytes = 16u << 20;  // 16 MiB: a settings file at most

// Reads a whole settings file: a regular file of at most kMaxIniFileBytes
// (anything else is opened without blocking and never read). False with
// `why` set otherwise; *missing (when given) tells a name that does not exist.
RT_API bool ReadSettingsFileBytes(const std::u16string& name, std::string& bytes, std::u16string& why, bool* missing);

// Opens path (UTF-8) read-only. Gives the descriptor (the caller closes it)
// and the file's size; -1 with *why set ("cannot open ...", "not a regular
// file: ...") when it cannot be opened (errno as open left it) or is not a
// regular file (errno EINVAL).
RT_API int OpenInputFile(const std::string& utf8_path, int64_t* size, std::u16string* why = nullptr);

}  // namespace qs::rt
