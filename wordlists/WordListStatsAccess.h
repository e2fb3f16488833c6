// The few figures the word list and the key-word list read from, or write
// into, a per-text statistics list (TQSStatsList). Every function accepts
// nullptr and then reads 0 or writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qs {

class TQSStatsList;

// Number of texts (rows) of the list.
int32_t StatsTextCount(const TQSStatsList* stats);
// The running words the list's rows count: the tokens used and the numbers
// listed as "#" (which the tokens used leave out); the base of the "%"
// column, so that the shares of the rows never add up to more than 100.
int32_t StatsOverallTokensListed(const TQSStatsList* stats);
// The overall record's running words of the texts (tokens).
int32_t StatsOverallTokens(const TQSStatsList* stats);
// The overall record's sum of running words used in the list.
int32_t StatsOverallSumUsedInList(const TQSStatsList* stats);
void SetStatsOverallSumUsedInList(TQSStatsList* stats, int32_t value);

// Importing words into a list: each word counts its frequency in the word-length class of its length, one more word, and
// its length in the summed length; Finish divides the summed length by the
// total, sets the word and type counts to `rows`, names the overall row and
// completes its derived values.
void StatsImportWord(TQSStatsList* stats, int32_t length, int32_t freq);
void StatsFinishImport(TQSStatsList* stats, uint32_t total, int32_t rows, const std::u16string& name);

// Stop-list figures of a list (types and tokens removed, their word lengths).
void StatsSetStopListInfo(TQSStatsList* stats, int32_t types, int32_t tokens,
                          const std::array<int32_t, 51>& lengths);

}  // namespace qs
