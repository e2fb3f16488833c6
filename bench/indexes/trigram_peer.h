// The peer of the index cluster benchmark: a plain word-trigram counter over
// the raw text, with nothing but the standard library. A word is a run of
// letters, digits and non-ASCII bytes (an apostrophe inside it kept),
// upper-cased in ASCII; a trigram is three words in a row within one text,
// counted in a std::unordered_map keyed by the words joined with spaces.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace bench {

struct TrigramCounts {
  size_t distinct = 0;  // trigrams seen
  size_t reaching = 0;  // of them, those seen at least min_freq times
  size_t running = 0;   // trigrams counted
};

inline TrigramCounts CountTrigrams(const std::vector<std::string>& paths, unsigned min_freq) {
  std::unordered_map<std::string, unsigned> counts;
  counts.reserve(size_t{1} << 22);
  TrigramCounts out;
  std::string text, key;
  std::vector<std::string> words(3);
  for (const std::string& path : paths) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) continue;
    text.clear();
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    size_t held = 0;  // words of the text so far, up to 3
    std::string word;
    auto is_word = [](unsigned char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
    };
    for (size_t i = 0; i <= text.size(); ++i) {
      const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
      if (is_word(c) || (c == '\'' && !word.empty() && i + 1 < text.size() &&
                         is_word(static_cast<unsigned char>(text[i + 1])))) {
        word += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        continue;
      }
      if (word.empty()) continue;
      words[0].swap(words[1]);
      words[1].swap(words[2]);
      words[2].swap(word);
      word.clear();
      if (++held < 3) continue;
      held = 3;
      key.assign(words[0]).append(1, ' ').append(words[1]).append(1, ' ').append(words[2]);
      ++counts[key];
      ++out.running;
    }
  }
  out.distinct = counts.size();
  for (const auto& [k, n] : counts)
    if (n >= min_freq) ++out.reaching;
  return out;
}

}  // namespace bench
