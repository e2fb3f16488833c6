// Association scores of collocates against a reference word list: the
// eleven statistics of each collocate row from the joint frequency (a column
// of the row), the frequencies of the search word and of the collocate in
// the word list, and its running-word total; an optional details file; and
// the association thresholds of the whole-word-list run.
//
// Details file (".details.txt"): UTF-16 LE with a byte-order mark, lines
// ending CR LF, fields separated by TAB:
//   COLLOCATE RELATIONSHIP: DETAILS
//   collocate horizons L<left> to R<right>
//   (empty line)
//   JOINT  FREQUENCY 1  FREQUENCY 2  TOTAL  <the eleven statistic names>
//   then per scored row: "<collocate> & <search word>:", joint, search-word
//   frequency, collocate frequency, running-word total, eleven scores with four decimals.
//
// Association thresholds (the 256-byte threshold record of the settings):
// statistic k (0..10) is wanted when byte 4 + 8k is not 0; its threshold is
// the float at byte 8 + 8k.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/MathsRoutines.h"
#include "settings/SettingsBlock.h"
#include "vedivarance/AssociationOutcome.h"

namespace qs {

class TQSWordList;
class TQSStatsList;
class TCollocateList;
class TSearchWordItems;

// Scores the collocate rows against the word list (sorted alphabetically
// here). aColumn is the list column whose plain count is the joint
// frequency (rows with 0 or less are skipped). A row whose collocate the
// word list lacks keeps its scores. With a non-empty aExportDetailsFilename
// whose folder exists, the details are written to that name with the
// extension ".details.txt", returned through aExportDetailsFilename.
TIntegerAndBoolean ComputeCollocateAssociation(TQSWordList& aWordList, TQSStatsList& aStatsList,
                                               TCollocateList& aCollocateList, const TSearchWordItems& aSearchWords,
                                               Tdouble_smallint_type aHorizons, int32_t aColumn,
                                               uint8_t aCaseSensitivity, bool aFullLemmaProcessing,
                                               const TGetUserSpecifiedFrequencyEvent& aGetUserSpecifiedFrequency,
                                               std::u16string& aExportDetailsFilename);

// The running-word total of a reference word list: the sum of the
// frequencies used in the list (recomputed first) when the word-list index
// settings choose it, else the running words of its texts.
int32_t ReferenceRunningWords(TQSWordList& aWordList, TQSStatsList& aStatsList);

// Writes the lines as UTF-16 LE with a byte-order mark, each ending CR LF,
// through a temporary file renamed over the name; false when that fails
// (the previous file then stays).
bool SavedAsUtf16Text(const std::u16string& fname, const std::vector<std::u16string>& lines);

// Whether statistic k is wanted, and its threshold.
bool RelationshipWanted(const settings::TConcgramMutualChecks& checks, int32_t k);
float RelationshipThreshold(const settings::TConcgramMutualChecks& checks, int32_t k);
// Every wanted score reaches its threshold (true when none is wanted).
bool PassesRelationshipThresholdTests(const settings::TConcgramMutualChecks& checks,
                                      const std::array<float, kRelationshipStatsCount>& scores);
// "name >= threshold" for each wanted statistic, separated by ", "; "" when
// none is wanted.
std::u16string RelationshipRequirements(const settings::TConcgramMutualChecks& checks);

// Makes the association columns (3..13) of the collocate list's headings
// present and visible.
void EnsureMIHeadingsIncludeWith(TCollocateList& list);

}  // namespace qs
