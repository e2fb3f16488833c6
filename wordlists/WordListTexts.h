// Message texts of the word list and the key-word list: progress messages,
// notes and the lines of their settings summaries. "%s" takes the arguments
// of QSFormat (TextoriumholderTexts.h) in order.
#pragma once

namespace qs::wltexts {

// Progress.
inline constexpr char16_t kSort[] = u"sorting";
// The three messages share one prefix and differ in the phase they name: reading, sorting,
// writing.
inline constexpr char16_t kFrequencyInput[] = u"frequency order: reading";
inline constexpr char16_t kFrequencySort[] = u"frequency order: sorting";
inline constexpr char16_t kFrequencyOutput[] = u"frequency order: writing";

// Importing words.
inline constexpr char16_t kImported[] = u"imported";
// Arguments go in by position: first what was imported, then who imported it.
inline constexpr char16_t kImportedByUser[] = u"%s imported by %s";

// Settings summaries.
inline constexpr char16_t kMinimumXIs[] = u"minimum %s: %s";
// The name goes first and the limit second: kFrequency with 500 reads "maximum frequency: 500".
inline constexpr char16_t kMaximumXIs[] = u"maximum %s: %s";
// Same wording as kMinimumXIs, so a change to one has to be repeated in the other to keep the
// summaries alike.
inline constexpr char16_t kMinimumFloatIs[] = u"minimum %s: %s";
inline constexpr char16_t kFrequency[] = u"frequency";
inline constexpr char16_t kTexts[] = u"texts";
inline constexpr char16_t kWordLength[] = u"word length";
inline constexpr char16_t kCaseSensitive[] = u"case sensitive";
inline constexpr char16_t kSourceFilename[] = u"source text: %s";
inline constexpr char16_t kStudyWordlist[] = u"study word list";
inline constexpr char16_t kReferenceCorpus[] = u"reference corpus";
inline constexpr char16_t kProcedureEquals[] = u"procedure: %s";
inline constexpr char16_t kBIC_Score[] = u"BIC score";
inline constexpr char16_t kLogRatio[] = u"log ratio";
inline constexpr char16_t kPValueIs[] = u"p value: %s";
inline constexpr char16_t kTextDispersion[] = u"text dispersion";
inline constexpr char16_t kMaxWantedIs[] = u"maximum wanted: %s";
inline constexpr char16_t kNegativeKWsExcludedIs[] = u"negative key words excluded: %s";
// Takes one argument, the figure; the doubled percent sign takes none.
inline constexpr char16_t kPercentWordsFoundInRefCorpus[] =
    u"words found in the reference corpus: %s%%";
inline constexpr char16_t kMarkedLow[] = u"***!";
// The label comes first and the figure second, the reverse of kNmanyEntriesFound, which starts
// with its number.
inline constexpr char16_t kFunctionNFound[] = u"%s found: %s";
inline constexpr char16_t kKeywords[] = u"key words";
// The subject comes before the limit: kEntries with 500 reads "entries reached your preset limit:
// 500".
inline constexpr char16_t kXReachedYourPresetLimitsY[] = u"%s reached your preset limit: %s";
inline constexpr char16_t kEntries[] = u"entries";
inline constexpr char16_t kNmanyEntriesFound[] = u"%s entries found";
// The number removed comes before the score: 12 and 2 read "12 removed below the BIC score 2".
// Swapped arguments would still format, but state something false.
inline constexpr char16_t kNmanyRemovedBelowBIC[] = u"%s removed below the BIC score %s";
inline constexpr char16_t kNmanyRemoved[] = u"%s removed";

// Labels of shares.
inline constexpr char16_t kTokens[] = u"tokens";
inline constexpr char16_t kTextFiles[] = u"text files";

}  // namespace qs::wltexts
