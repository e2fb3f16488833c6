// The statistics of one text, TOne_text_stats_rec: 360 bytes stored as they
// lie in memory (TOne_text_stats_data), then the text's file name, which is
// stored apart as a string. All integers Int32 and all reals Single unless
// said, little-endian:
//
//   0   count, mean, sd  running words used in the list (the two Singles
//                        go along with the count when merged; not shown)
//   12  count, mean, sd  sentences (length in words)
//   24  count, mean, sd  paragraphs
//   36  count, mean, sd  headings
//   48  count, mean, sd  sections
//   60  running words of the text (tokens)
//   64  stop-list tokens removed       68  stop-list types removed
//   72  numbers removed                76  types
//   80  standardised type/token basis (words per chunk)
//   84  sum of running words used in the list
//   88  Double: textual date (Julian date of the text)
//   96  UInt8: the text's file still exists; 97-99 not used
//   100 UInt32: text size in bytes
//   104 count, mean, sd  chunks of the standardised type/token ratio: their
//                        number, the mean types per chunk, its deviation
//   116 51 x Int32: word-length counts for lengths 0..50 (1 at 120, 50 at 316)
//   320 4 bytes not used
//   324 index of the text's folder in the list's folder list
//   328 Single, Single: centrality (mean and standard deviation of the
//                        text's key-word importance)
//   336 the sentinel 0x53545351 ("QSTS"), written on saving
//   340 20 bytes not used
//
// While a computation runs, each standard deviation (20, 32, 44, 56, 112)
// holds the sum of squared deviations; FinishStandardDeviations completes
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/MathsRoutines.h"

namespace qs {

inline constexpr int kStatsRecordStoredBytes = 360;
inline constexpr int32_t kStatsRecordSentinel = 0x53545351;
inline constexpr int kWordLengthSlots = 51;

#pragma pack(push, 1)
struct TOne_text_stats_data {
  TText_stats_rec running_words_used;      // 0
  TText_stats_rec sentences;               // 12
  TText_stats_rec paragraphs;              // 24
  TText_stats_rec headings;                // 36
  TText_stats_rec sections;                // 48
  int32_t tokens = 0;                      // 60
  int32_t stoplist_tokens_removed = 0;     // 64
  int32_t stoplist_types_removed = 0;      // 68
  int32_t numbers_removed = 0;             // 72
  int32_t types = 0;                       // 76
  int32_t sttr_basis = 0;                  // 80
  int32_t sum_of_running_words_used = 0;   // 84
  double textual_date = 0;                 // 88
  uint8_t file_still_exists = 0;           // 96
  uint8_t reserved97[3] = {};
  uint32_t text_size = 0;                  // 100
  TText_stats_rec sttr;                    // 104
  int32_t word_lengths[kWordLengthSlots] = {};  // 116
  uint8_t reserved320[4] = {};
  int32_t folder_index = 0;                // 324
  float centrality[2] = {};                // 328
  int32_t sentinel = 0;                    // 336
  uint8_t reserved340[20] = {};
};
#pragma pack(pop)

static_assert(sizeof(TOne_text_stats_data) == kStatsRecordStoredBytes);
static_assert(offsetof(TOne_text_stats_data, sentences) == 12);
static_assert(offsetof(TOne_text_stats_data, sections) == 48);
static_assert(offsetof(TOne_text_stats_data, tokens) == 60);
static_assert(offsetof(TOne_text_stats_data, types) == 76);
static_assert(offsetof(TOne_text_stats_data, sttr_basis) == 80);
static_assert(offsetof(TOne_text_stats_data, textual_date) == 88);
static_assert(offsetof(TOne_text_stats_data, file_still_exists) == 96);
static_assert(offsetof(TOne_text_stats_data, text_size) == 100);
static_assert(offsetof(TOne_text_stats_data, sttr) == 104);
static_assert(offsetof(TOne_text_stats_data, word_lengths) == 116);
static_assert(offsetof(TOne_text_stats_data, folder_index) == 324);
static_assert(offsetof(TOne_text_stats_data, centrality) == 328);
static_assert(offsetof(TOne_text_stats_data, sentinel) == 336);

struct TOne_text_stats_rec : TOne_text_stats_data {
  std::u16string filename;  // memory only
};

// Word-length counts 0..50 (of removed stop words, say).
using TStatsWordLengths = std::array<int32_t, kWordLengthSlots>;

// Turns the stored sums of squared deviations into sample standard
// deviations: sqrt(sum / (count - 1)), 0 when the count is below 2; for the
// four units and the type/token chunks (not the triplet at 0).
void FinishStandardDeviations(TOne_text_stats_data& rec);

// Mean and sample standard deviation of the word lengths 1..50 (length 0
// is ignored); 0 and 0 when there are no words; the deviation 0 for one word.
struct TMeanAndSD {
  float mean = 0;
  float sd = 0;
};
TMeanAndSD MeanAndSDWordLength(const TOne_text_stats_data& rec);

}  // namespace qs
