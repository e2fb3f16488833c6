// FNV-1a of a file's bytes, to compare the files two builds write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline uint64_t FileDigest(const std::string& path) {
  uint64_t h = 0xCBF29CE484222325ull;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  std::vector<unsigned char> buf(size_t{1} << 20);
  for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;)
    for (size_t i = 0; i < n; ++i) h = (h ^ buf[i]) * 0x100000001B3ull;
  std::fclose(f);
  return h;
}

}  // namespace bench
