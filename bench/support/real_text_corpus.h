// A benchmark corpus of real text found on this machine: the package
// documentation under /usr/share/doc (".gz" files decompressed with zlib),
// the manual pages under /usr/share/man (their roff source, in every
// language installed) and the licence texts under /usr/share/common-licenses.
// Nothing is fetched. The files are taken in path order, so the same machine
// gives the same corpus; files that look binary (a NUL byte, or many control
// bytes, in their first 4 KiB) and other compressed forms are left out.
// Real text brings what generated text lacks: numbers, versions, hyphens,
// markup, code, several scripts and encodings.
//
// WriteOneText writes one text of about the bytes asked for (the machine's
// texts one after another, from the start again when the machine has fewer
// bytes); WriteTextFolder writes n texts holding together about the bytes
// asked for. Both write into a folder the caller owns.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

namespace real_text_detail {

inline bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Other compressed or binary forms, by name.
inline bool SkippedByName(const std::string& p) {
  for (const char* tail : {".bz2", ".xz", ".zst", ".zip", ".png", ".gif", ".jpg", ".jpeg", ".ico", ".svgz",
                           ".pdf", ".woff", ".woff2", ".ttf", ".otf", ".db", ".so", ".a", ".o"}) {
    if (EndsWith(p, tail)) return true;
  }
  return false;
}

inline bool LooksLikeText(const std::string& data) {
  const size_t n = std::min<size_t>(data.size(), 4096);
  size_t control = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == 0) return false;
    if (c < 32 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 27) ++control;
  }
  return control * 50 <= n;  // at most 2 % control bytes
}

// The whole file, decompressed when its name ends in ".gz"; empty when it
// cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::string out;
  if (EndsWith(path, ".gz")) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    if (n < 0) out.clear();
    gzclose(f);
    return out;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace real_text_detail

// The machine's texts, in path order, until about max_bytes are held.
class RealTexts {
 public:
  explicit RealTexts(size_t max_bytes = size_t{512} << 20) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    for (const char* root : {"/usr/share/common-licenses", "/usr/share/doc", "/usr/share/man"}) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
           !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2) || it->is_symlink(ec2)) continue;
        const std::string p = it->path().string();
        if (!real_text_detail::SkippedByName(p)) paths.push_back(p);
      }
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& p : paths) {
      if (bytes_ >= max_bytes) break;
      std::string text = real_text_detail::ReadFile(p);
      if (text.empty() || !real_text_detail::LooksLikeText(text)) continue;
      bytes_ += text.size();
      texts_.push_back(std::move(text));
    }
  }

  const std::vector<std::string>& Texts() const { return texts_; }
  size_t Bytes() const { return bytes_; }

  // Writes one text of about `bytes` bytes at path (a blank line after each
  // of the machine's texts). False when it cannot be written.
  bool WriteOneText(const std::string& path, size_t bytes) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || texts_.empty()) {
      if (f != nullptr) std::fclose(f);
      return false;
    }
    size_t written = 0;
    bool ok = true;
    for (size_t i = 0; ok && written < bytes; i = (i + 1) % texts_.size()) {
      const std::string& t = texts_[i];
      const size_t take = std::min(t.size(), bytes - written);
      ok = std::fwrite(t.data(), 1, take, f) == take && std::fwrite("\n\n", 1, 2, f) == 2;
      written += take + 2;
    }
    return std::fclose(f) == 0 && ok;
  }

  // Writes n texts "text0001.txt" ... into folder, together about `bytes`
  // bytes, the machine's texts dealt out in turn. Their paths; empty when
  // one cannot be written.
  std::vector<std::string> WriteTextFolder(const std::string& folder, int n, size_t bytes) const {
    std::vector<std::string> paths;
    if (texts_.empty() || n <= 0) return paths;
    const size_t each = std::max<size_t>(bytes / static_cast<size_t>(n), 1);
    size_t next = 0;
    for (int k = 1; k <= n; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "/text%04d.txt", k);
      const std::string path = folder + name;
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) return {};
      size_t written = 0;
      bool ok = true;
      while (ok && written < each) {
        const std::string& t = texts_[next];
        next = (next + 1) % texts_.size();
        const size_t take = std::min(t.size(), each - written);
        ok = std::fwrite(t.data(), 1, take, f) == take && std::fwrite("\n\n", 1, 2, f) == 2;
        written += take + 2;
      }
      if (std::fclose(f) != 0 || !ok) return {};
      paths.push_back(path);
    }
    return paths;
  }

  // Share of the blank-separated tokens of the texts that hold a digit (a
  // quick look at what the corpus is like).
  double DigitTokenShare() const {
    uint64_t tokens = 0, with_digit = 0;
    for (const std::string& t : texts_) {
      bool in = false, digit = false;
      for (const char c : t) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (blank) {
          if (in) {
            ++tokens;
            with_digit += digit;
          }
          in = digit = false;
        } else {
          in = true;
          digit |= c >= '0' && c <= '9';
        }
      }
      if (in) {
        ++tokens;
        with_digit += digit;
      }
    }
    return tokens == 0 ? 0 : static_cast<double>(with_digit) / static_cast<double>(tokens);
  }

  // The first `wanted` words of the texts: runs of letters, with apostrophes
  // and hyphens inside them.
  std::vector<std::string> Words(size_t wanted) const {
    std::vector<std::string> out;
    out.reserve(wanted);
    for (const std::string& text : texts_) {
      std::string w;
      for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalpha(c) || ((c == '\'' || c == '-') && !w.empty())) {
          w += ch;
        } else if (!w.empty()) {
          out.push_back(w);
          w.clear();
          if (out.size() >= wanted) return out;
        }
      }
    }
    return out;
  }

 private:
  std::vector<std::string> texts_;
  size_t bytes_ = 0;
};

}  // namespace bench
