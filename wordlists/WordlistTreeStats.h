// What the word tree measures for one text and for the whole run: unit
// lengths (sentences, paragraphs, headings, sections) and types per
// standardised type/token window as running count, mean and sum of squared
// deviations; word-length counts; running words, types, numbers removed.
// The holder copies these figures into the per-text statistics records at
// the end of each text (the standard deviations are finished there).
//
// Also here: the division finder of dispersion (which byte division of the
// run a position falls in).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qs {

// Unit kinds of the statistics (index = kind - 1 into TWordTreeStats::units).
inline constexpr int kUnitSentence = 1;
inline constexpr int kUnitParagraph = 2;
inline constexpr int kUnitHeading = 3;
inline constexpr int kUnitSection = 4;
// Word lengths counted: 0 to 50 characters.
inline constexpr int kCountedWordLengths = 51;

// Count, running mean and running sum of squared deviations of a measure.
struct TRunningStat {
  int32_t n = 0;
  float mean = 0;
  float m2 = 0;  // sum of squared deviations until the statistics are finished
  // n' := n + 1; M += (x - mean)^2 * n / n' (in double); mean := (n * mean + x) / n'.
  void Add(double x);
  // sqrt(M / (n - 1)), or 0 when n < 2.
  float StandardDeviation() const;
};

struct TWordTreeStats {
  int32_t tokens = 0;       // running words (the holder's count grown over the chunks)
  int32_t tokens_used = 0;  // the same; a stop list later lowers it
  int32_t types = 0;        // word types (the tree's types, seeds left out)
  int32_t text_number = 0;  // 1-based number of the text (run: the last one)
  int32_t numbers_removed = 0;
  int32_t sttr_basis = 0;   // tokens per standardised type/token window
  uint32_t text_size = 0;   // bytes
  std::array<TRunningStat, 4> units{};  // sentences, paragraphs, headings, sections
  TRunningStat sttr{};                  // types per window
  std::array<int32_t, kCountedWordLengths> word_lengths{};  // counts by length 0..50
  std::u16string file_name;

  TRunningStat& Unit(int kind) { return units[static_cast<size_t>(kind - 1)]; }
  const TRunningStat& Unit(int kind) const { return units[static_cast<size_t>(kind - 1)]; }
  void Clear() { *this = TWordTreeStats{}; }
};

// The byte division of the run that a position falls in: the first k with
// position < byte_divisions[k] (the divisions' upper limits, ascending);
// -1 when the position lies in none (negative, or at or beyond the last).
int32_t CorrectDivision(const std::vector<int64_t>& byte_divisions, int64_t position);

}  // namespace qs
