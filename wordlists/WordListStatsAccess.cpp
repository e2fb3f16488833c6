// The statistics figures of the word lists; see WordListStatsAccess.h.
#include "wordlists/WordListStatsAccess.h"

#include <algorithm>

#include "results/StatsList.h"

namespace qs {

int32_t StatsTextCount(const TQSStatsList* stats) { return stats ? stats->Count() : 0; }

// Null gives 0, so a caller that divides by this figure has to handle a base of 0 itself.
int32_t StatsOverallTokensListed(const TQSStatsList* stats) {
  if (!stats) return 0;
  // The sum is made in 64 bits and then clamped, so two large counts end at INT32_MAX instead of
  // overflowing.
  const int64_t listed = int64_t{stats->Overall_stats.running_words_used.count} + stats->Overall_stats.numbers_removed;
  return static_cast<int32_t>(std::clamp<int64_t>(listed, INT32_MIN, INT32_MAX));
}

int32_t StatsOverallTokens(const TQSStatsList* stats) { return stats ? stats->Overall_stats.tokens : 0; }

int32_t StatsOverallSumUsedInList(const TQSStatsList* stats) {
  return stats ? stats->Overall_stats.sum_of_running_words_used : 0;
}

void SetStatsOverallSumUsedInList(TQSStatsList* stats, int32_t value) {
  if (stats) stats->Overall_stats.sum_of_running_words_used = value;
}

void StatsImportWord(TQSStatsList* stats, int32_t length, int32_t freq) {
  if (!stats) return;
  TOne_text_stats_rec& o = stats->Overall_stats;
  // A length outside the slots is left out of the length classes, but the word still enters the
  // count and the summed length below.
  if (length >= 0 && length < kWordLengthSlots) o.word_lengths[length] += freq;
  o.running_words_used.count += 1;
  // The summed length waits in the mean until the import finishes.
  o.running_words_used.mean += static_cast<float>(length);
}

void StatsFinishImport(TQSStatsList* stats, uint32_t total, int32_t rows, const std::u16string& name) {
  if (!stats) return;
  TOne_text_stats_rec& o = stats->Overall_stats;
  // Words of length 3 and 5 leave a sum of 8, and a total of 2 makes the mean 4. A second call
  // would divide again; a total of 0 leaves the sum undivided.
  if (total != 0) o.running_words_used.mean /= static_cast<float>(total);
  o.running_words_used.count = rows;
  o.types = rows;
  o.filename = name;
  // Comes last, when the record's mean, count and types have their final values.
  FinishStandardDeviations(o);
}

void StatsSetStopListInfo(TQSStatsList* stats, int32_t types, int32_t tokens,
                          const std::array<int32_t, 51>& lengths) {
  if (stats) stats->SetStopListInfo(types, tokens, lengths);
}

}  // namespace qs
