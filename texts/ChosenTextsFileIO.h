// File helpers of the chosen-texts and language lists: whole files read with
// a size cap, text files read as lines (encoding from the byte-order mark,
// else the system ANSI code page), and files replaced safely: the bytes go to
// a new file beside the target, created exclusively and never through a
// symbolic link, which is then renamed over the target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// Largest list file read whole: 256 MiB.
inline constexpr uint64_t kMaxListFileBytes = uint64_t{256} << 20;

// False when the file is missing, not a regular file, larger than cap or unreadable.
bool ReadFileBytes(const std::u16string& path, std::string* out, uint64_t cap = kMaxListFileBytes);

// Lines of a text: UTF-16 LE or BE, or UTF-8, by byte-order mark; without one,
// 8-bit text of the system ANSI code page. Lines end at CR LF, LF or CR.
std::vector<std::u16string> TextToLines(std::string_view bytes);
bool ReadTextFileLines(const std::u16string& path, std::vector<std::u16string>* lines);

// UTF-16 little-endian with a byte-order mark, each line followed by CR LF.
std::string Utf16LinesWithBom(const std::vector<std::u16string>& lines);

// Writes bytes to path through a new exclusive file beside it and a rename.
// On failure the old file (if any) is untouched and the new one removed.
bool WriteFileReplacing(const std::u16string& path, std::string_view bytes);

}  // namespace qs
