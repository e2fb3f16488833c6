// Hand-made hostile archives: one entry written with libzip, then fields of
// its local header and its central directory entry overwritten alike, so
// that the archive stays consistent but lies about the entry.
#pragma once

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace qs::test {

// Writes path: an archive holding entry `name` with `data` (deflated), whose
// CRC and declared uncompressed size are then replaced when given.
inline bool WriteLyingZip(const std::string& path, const std::string& name, const std::string& data,
                          std::optional<uint32_t> crc, std::optional<uint32_t> declared_size) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
  const zip_int64_t i = zip_file_add(z, name.c_str(), s, 0);
  if (i < 0 || zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9) != 0 ||
      zip_close(z) != 0)
    return false;
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t central = bytes.find(std::string("PK\x01\x02", 4));
  if (bytes.compare(0, 4, std::string("PK\x03\x04", 4)) != 0 || central == std::string::npos) return false;
  auto put = [&bytes](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (8 * k));
  };
  if (crc) {
    put(14, *crc);
    put(central + 16, *crc);
  }
  if (declared_size) {
    put(22, *declared_size);
    put(central + 24, *declared_size);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return true;
}

}  // namespace qs::test
