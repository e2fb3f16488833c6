// Fuzz targets whose reader takes a file name: the input's bytes are written
// to a file of this process in the temporary folder, replaced at each input.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qs::fuzz {

class InputFile {
 public:
  // name: the file's name inside a folder made for this process (its
  // extension may matter to the reader).
  explicit InputFile(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qs_fuzz_XXXXXX";
    if (::mkdtemp(tmpl.data())) folder_ = tmpl;
    path_ = folder_ + "/" + name;
  }
  ~InputFile() {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  // Writes the bytes; false when the file cannot be written.
  bool Write(const uint8_t* data, size_t size) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
  }
  const std::string& Path() const { return path_; }
  std::u16string Path16() const { return std::u16string(path_.begin(), path_.end()); }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace qs::fuzz
