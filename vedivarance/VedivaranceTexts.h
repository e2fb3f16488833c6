// The texts of the vedivarance run's progress messages, notes and logs.
// "%s" takes the arguments of QSFormat in order.
#pragma once

namespace qs::vtexts {

// The arrays are inline constexpr, so several sources can include the header and still share one
// definition of each text. Arguments are matched by position: moving or dropping a %s silently
// changes which argument lands where.
inline constexpr char16_t kProcessingNmanyFiles[] = u"processing %s texts";
inline constexpr char16_t kVedivarancingX[] = u"vedivarancing %s";
inline constexpr char16_t kSeekingX[] = u"seeking %s";
inline constexpr char16_t kHits[] = u"hits";
inline constexpr char16_t kCreating[] = u"creating";
inline constexpr char16_t kFolder[] = u"folder";
inline constexpr char16_t kFilename[] = u"file name";
inline constexpr char16_t kDone[] = u"done";
inline constexpr char16_t kVedivaranceList[] = u"vedivarance";
inline constexpr char16_t kVedivarance[] = u"vedivarance lines";
inline constexpr char16_t kBasedOnNmanyFiles[] = u"based on %s texts";
inline constexpr char16_t kDTagsHandled[] = u"%s tags handled";
inline constexpr char16_t kStoppedWhenProcessingX[] = u"stopped when processing %s";
// Two arguments: the number of texts, then the name of the first of them.
inline constexpr char16_t kNoTextRead[] = u"none of the %s texts could be read; the first was %s";
inline constexpr char16_t kTotalXEquals[] = u"total %s = %s";
inline constexpr char16_t kXNotFound[] = u"%s not found";
inline constexpr char16_t kSearchWord[] = u"search word";
inline constexpr char16_t kNotFoundIn[] = u"not found in %s";
inline constexpr char16_t kSaveTextFileDataCanList[] = u"(save the text file data to list them all)";
inline constexpr char16_t kNmanyCharactersSavedPerEntry[] = u"%s characters saved per entry";
inline constexpr char16_t kContextPlain[] = u"context";
inline constexpr char16_t kExcluding[] = u"excluding";
inline constexpr char16_t kCollocateHorizonsXToY[] = u"collocate horizons %s to %s";
inline constexpr char16_t kContextWordHorizonsXToY[] = u"context word horizons %s to %s";
// Takes two arguments, the ends of a range, though the name suggests a single X.
inline constexpr char16_t kXWordClusters[] = u"cluster horizons %s to %s";
inline constexpr char16_t kUnicode[] = u"Unicode";
inline constexpr char16_t kAnsi[] = u"ANSI";
// Reading a vedivarance whose lines are of the oldest layout.
inline constexpr char16_t kANoLongerCurrentLayout[] =
    u"This vedivarance's lines are in a layout that is no longer current; they are read as well as they can be.";
// A question for the user. The answer sets the encoding in which the oldest lines are read, so a
// rewording must keep yes meaning Unicode.
inline constexpr char16_t kAssumeTextFileXIsInUnicodeQ[] = u"Assume the text file %s is in Unicode?";
inline constexpr char16_t kTryingX[] = u"trying %s";
inline constexpr char16_t kSingleByteFormat[] = u"single-byte format";
inline constexpr char16_t kMinimalProcessing[] = u"minimal processing";
inline constexpr char16_t kCurrentXSettings[] = u"current %s settings";
inline constexpr char16_t kCollocate[] = u"collocate";
inline constexpr char16_t kMinimumLengthLetters[] = u"minimum length %s letters";
// Two arguments, the thing limited and then its value: frequency and 5 give "minimum frequency is
// 5".
inline constexpr char16_t kMinimumXIs[] = u"minimum %s is %s";
inline constexpr char16_t kFrequency[] = u"frequency";
inline constexpr char16_t kTexts[] = u"texts";
inline constexpr char16_t kFunctionNFound[] = u"%s: %s found";
inline constexpr char16_t kCollocates[] = u"collocates";
inline constexpr char16_t kStopListItems[] = u"stop list items";
inline constexpr char16_t kPatterns[] = u"patterns";
inline constexpr char16_t kClusters[] = u"clusters";
// Three arguments: how many clusters, then the shortest and the longest length in words.
inline constexpr char16_t kProcessingNRelatedClusters[] =
    u"finding the related clusters of %s clusters of %s to %s words";
inline constexpr char16_t kPlots[] = u"plots";
inline constexpr char16_t kTimelines[] = u"timelines";
inline constexpr char16_t kXReachedYourPresetLimitsY[] = u"%s reached your preset limits: %s";
inline constexpr char16_t kEntries[] = u"entries";
// Four arguments; the last is a bare number, since the text supplies the percent sign itself. The
// doubled sign is no placeholder.
inline constexpr char16_t kNmanyXFoundForXPercent[] = u"%s %s found for %s (%s%%)";
inline constexpr char16_t kSettings[] = u"settings";
// Has no placeholder; the closing colon and space are there so that a word can follow directly.
inline constexpr char16_t kFirstSearchWord[] = u"First search-word: ";
inline constexpr char16_t kHitsOfWanted[] = u"hits: %s of %s wanted per search-word";

}  // namespace qs::vtexts
