// File helpers; see ChosenTextsFileIO.h.
#include "texts/ChosenTextsFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/safe_file.h"

namespace qs {

bool ReadFileBytes(const std::u16string& path, std::string* out, uint64_t cap) {
  out->clear();
  int64_t size = 0;
  std::u16string why;
  const int fd = rt::OpenInputFile(rt::PathToUtf8(path), &size, &why);
  if (fd < 0) {
    rt::AddToLogFile(why);
    return false;
  }
  // The cap is tested before resize, so an oversized file costs no memory; it gives false and an
  // empty out.
  bool ok = static_cast<uint64_t>(size) <= cap;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    size_t got = 0;
    // read may return fewer bytes than asked for, so it is repeated until the size is reached;
    // EINTR is a signal's interruption, not an error, and 0 means the end came early.
    while (got < out->size()) {
      ssize_t r = ::read(fd, out->data() + got, out->size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out->resize(got);  // a file that shrank while read gives what was there
  }
  ::close(fd);
  if (!ok) out->clear();
  return ok;
}

std::vector<std::u16string> TextToLines(std::string_view bytes) {
  std::u16string text;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    const bool big = b[0] == 0xFE;
    text.reserve((n - 2) / 2);
    // Stopping at i + 1 < n drops an odd last byte: 5 bytes hold the mark and one unit, and the
    // fifth is ignored.
    for (size_t i = 2; i + 1 < n; i += 2)
      text.push_back(big ? static_cast<char16_t>((b[i] << 8) | b[i + 1])
                         : static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
  } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    text = rt::Utf8ToUtf16(bytes.substr(3));
  } else {
    text = rt::CodePageToUtf16(rt::SystemAnsiCodePage(), bytes);
  }
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // CR LF counts as one break. "a\r\nb" stores "a" at index 1, skips the LF, sets start to 3 and
    // leaves "b" for the line after the loop; a closing break adds no empty line.
    if (text[i] == u'\r' || text[i] == u'\n') {
      lines.emplace_back(text, start, i - start);
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
  return lines;
}

bool ReadTextFileLines(const std::u16string& path, std::vector<std::u16string>* lines) {
  std::string bytes;
  lines->clear();
  if (!ReadFileBytes(path, &bytes)) return false;
  *lines = TextToLines(bytes);
  return true;
}

std::string Utf16LinesWithBom(const std::vector<std::u16string>& lines) {
  // The mark FF FE tells TextToLines to read the low byte first, which is the order put writes:
  // U+20AC becomes AC 20.
  std::string out = "\xFF\xFE";
  auto put = [&out](char16_t c) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  };
  for (const auto& l : lines) {
    for (char16_t c : l) put(c);
    put(u'\r');
    put(u'\n');
  }
  return out;
}

bool WriteFileReplacing(const std::u16string& path, std::string_view bytes) {
  rt::SafeFileOptions options;
  options.sync = false;
  return rt::WriteFileReplacing(rt::PathToUtf8(path), bytes, options);
}

}  // namespace qs
