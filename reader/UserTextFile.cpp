/*
 * Loads a user's small text file, turns it into UTF-16 and cuts it into trimmed items.
 * ReadUserTextFile collects the bytes under a size limit and hands them to DecodeUserText, which
 * chooses between UTF-16 and a code page by the first bytes. SplitUserItems works on text already
 * decoded and needs the unicode flag found there, since it switches on further separators. No
 * state is kept between calls.
 */
#include "reader/UserTextFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/locale.h"
#include "platform/trimmed.h"

namespace qs {

TUserFileRead DecodeUserText(std::string_view bytes, uint32_t code_page, TUserFileText& out) {
  out = TUserFileText{};
  out.file_bytes = static_cast<int64_t>(bytes.size());
  if (bytes.size() <= 1) return TUserFileRead::kTooSmall;
  if (rt::UnicodeSigned(bytes.data(), bytes.size())) {
    const bool reversed = rt::UnicodeByteReversed(bytes.data(), bytes.size());
    // The mark takes 2 bytes: a file of 7 bytes gives (7 - 2) / 2 = 2 units.
    const size_t units = (bytes.size() - 2) / 2;  // an odd last byte is dropped
    out.text.resize(units);
    for (size_t i = 0; i < units; ++i) {
      const auto lo = static_cast<unsigned char>(bytes[2 + 2 * i]);
      const auto hi = static_cast<unsigned char>(bytes[3 + 2 * i]);
      out.text[i] = reversed ? static_cast<char16_t>((lo << 8) | hi)
                             : static_cast<char16_t>(lo | (hi << 8));
    }
    out.unicode = true;
    return TUserFileRead::kOk;
  }
  const size_t nul = bytes.find('\0');
  // Noted before the conversion, because positions in the converted text can differ from byte
  // offsets in a multi-byte code page.
  if (nul != std::string_view::npos) out.first_nul = nul;
  if (code_page == 0) code_page = rt::SystemAnsiCodePage();
  // Code page 1252 is the second try; the text counts as unreadable only when both conversions
  // fail.
  if (!rt::CodePageToUtf16(static_cast<uint16_t>(code_page), bytes, out.text) &&
      !rt::CodePageToUtf16(1252, bytes, out.text))
    return TUserFileRead::kUnreadable;
  return TUserFileRead::kOk;
}

TUserFileRead ReadUserTextFile(const std::u16string& path, uint32_t code_page, TUserFileText& out) {
  out = TUserFileText{};
  if (path.empty()) return TUserFileRead::kMissing;
  int64_t size = 0;
  const int fd = rt::OpenInputFile(rt::PathToUtf8(path), &size);
  if (fd < 0) return TUserFileRead::kMissing;
  if (size > kMaxUserTextFileBytes) {
    ::close(fd);
    return TUserFileRead::kTooLarge;
  }
  // From here the stream owns fd: fclose closes it too, so only the failure branch closes fd
  // itself.
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return TUserFileRead::kUnreadable;
  }
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    bytes.append(buf, n);
    // Tested again while reading, since the file can grow after its size was taken.
    if (static_cast<int64_t>(bytes.size()) > kMaxUserTextFileBytes) {
      std::fclose(f);
      return TUserFileRead::kTooLarge;
    }
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return TUserFileRead::kUnreadable;
  return DecodeUserText(bytes, code_page, out);
}

std::u16string_view TrimmedView(std::u16string_view s) { return rt::TrimmedBlanks(s); }

void SplitUserItems(std::u16string_view text, bool unicode, const TItemSplitRules& rules,
                    const std::function<void(std::u16string_view)>& on_item) {
  auto is_in = [](std::u16string_view set, char16_t c) {
    return set.find(c) != std::u16string_view::npos;
  };
  auto ends_item = [&](char16_t c) {
    return is_in(rules.enders, c) || (unicode && is_in(rules.unicode_enders, c));
  };
  auto ends_comment = [&](char16_t c) {
    return is_in(rules.comment_enders, c) || (unicode && is_in(rules.unicode_comment_enders, c));
  };
  // Counted over the whole text, not per item. With commas_respect_quotes, "a,b",c splits only at
  // the second comma, where the count is 2.
  size_t quotes = 0;
  size_t start = 0;
  const size_t n = text.size();
  size_t i = 0;
  // The pass with i == n closes the last item, which needs no separator after it.
  while (i <= n) {
    bool end = i == n;
    bool at_comma = false;
    if (!end) {
      const char16_t c = text[i];
      if (c == u'"') ++quotes;
      if (ends_item(c)) {
        end = true;
      } else if (c == u',' && rules.comma_ends_item &&
                 (!rules.commas_respect_quotes || quotes % 2 == 0)) {
        end = true;
        at_comma = true;
      }
    }
    if (!end) {
      ++i;
      continue;
    }
    const std::u16string_view item = TrimmedView(text.substr(start, i - start));
    if (!item.empty()) {
      if (item[0] == u';') {
        // With line feed as both kinds of ender, ";a,b" and "c" on two lines: the comma ends ";a",
        // the skip passes "b", and "c" is the next item.
        if (at_comma) {  // skip the rest of the comment's line
          while (i < n && !ends_comment(text[i])) ++i;
        }
      } else {
        on_item(item);
      }
    }
    ++i;
    start = i;
  }
}

}  // namespace qs
