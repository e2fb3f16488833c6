// Users' small text files (tag files, the entity table): read whole, UTF-16
// after a byte-order mark (FE FF is byte-swapped), otherwise 8-bit text of a
// code page; then split into trimmed items, one call per item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qs {

// Files above this size are refused (they are lists typed by users).
inline constexpr int64_t kMaxUserTextFileBytes = 64ll << 20;

struct TUserFileText {
  std::u16string text;
  bool unicode = false;           // the file began with a UTF-16 byte-order mark
  size_t first_nul = std::u16string::npos;  // 8-bit files: byte offset of the first NUL
  int64_t file_bytes = 0;
};

enum class TUserFileRead { kOk, kMissing, kTooSmall, kTooLarge, kUnreadable };

// Reads the file. kTooSmall: the file holds at most 1 byte (nothing read).
// 8-bit text is converted from code_page (0: the system ANSI code page).
TUserFileRead ReadUserTextFile(const std::u16string& path, uint32_t code_page, TUserFileText& out);
// The same for bytes already in memory.
TUserFileRead DecodeUserText(std::string_view bytes, uint32_t code_page, TUserFileText& out);

// How items of a file are separated.
struct TItemSplitRules {
  // Characters that end an item (besides those of the encoding below).
  std::u16string_view enders;
  // Further enders of UTF-16 files.
  std::u16string_view unicode_enders;
  // Characters that end a comment line (a comment skips to one of them).
  std::u16string_view comment_enders;
  std::u16string_view unicode_comment_enders;
  // "," ends an item only while the number of double quotes met so far is even.
  bool commas_respect_quotes = false;
  // "," ends an item at all.
  bool comma_ends_item = true;
};

// Splits text into items: each item is trimmed (characters up to the space
// removed at both ends), empty items are skipped, an item beginning with ";"
// is a comment (when it ended at a ",", the rest of its line is skipped too),
// every other item goes to on_item.
void SplitUserItems(std::u16string_view text, bool unicode, const TItemSplitRules& rules,
                    const std::function<void(std::u16string_view)>& on_item);

// Characters up to the space removed at both ends.
std::u16string_view TrimmedView(std::u16string_view s);

}  // namespace qs
