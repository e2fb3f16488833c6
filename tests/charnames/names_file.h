// Reads the Unicode 5.0.0 names file that the name tables are generated from,
// so that tests can compare the library with every line of it.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace charnames_test {

struct NameLine {
  uint32_t code_point;
  std::u16string name;
};

inline const std::vector<NameLine>& NamesFileLines() {
  static const std::vector<NameLine> lines = [] {
    std::ifstream in(QS_SOURCE_DIR "/charnames/data/unicode-5.0.0-names.txt");
    if (!in) throw std::runtime_error("names file missing");
    std::vector<NameLine> result;
    std::string text;
    while (std::getline(in, text)) {
      const size_t semi = text.find(';');
      result.push_back({static_cast<uint32_t>(std::stoul(text.substr(0, semi), nullptr, 16)),
                        std::u16string(text.begin() + static_cast<std::ptrdiff_t>(semi) + 1, text.end())});
    }
    return result;
  }();
  return lines;
}

inline std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace charnames_test
