// Message and label texts of the index layer. "%s" and "%d" take the
// arguments of QSFormat in order.
#pragma once

namespace qs::idxtexts {

inline constexpr char16_t kError[] = u"error";
// Both names stand before a single verdict, so the message says that at least one of the two is at
// fault, not which.
inline constexpr char16_t kXOrYNotFoundOrFaulty[] = u"%s or %s not found or faulty";
inline constexpr char16_t kFailedToReadX[] = u"failed to read %s";
// Covers files whose counts disagree; the message after it covers files whose build identities
// disagree. The adjacent literals join into one string, so the space that ends the first piece
// must stay.
inline constexpr char16_t kFilesOfOtherBuilds[] =
    u"the files of the index %s do not belong together (their counts of running words and types differ: "
    u"files of different builds); build the index again";
inline constexpr char16_t kFilesOfOtherBuildIdentities[] =
    u"the files of the index %s do not belong together (they carry the identities of different builds: "
    u"a file of another build was copied over one of its own); build the index again";
inline constexpr char16_t kFailedToSaveX[] = u"failed to save %s";
inline constexpr char16_t kIndex[] = u"index";
inline constexpr char16_t kAddingToIndex[] = u"adding to index";
inline constexpr char16_t kSaving[] = u"saving";
inline constexpr char16_t kDone[] = u"done";
inline constexpr char16_t kStatistics[] = u"statistics";
inline constexpr char16_t kReadingIndex[] = u"reading index";
inline constexpr char16_t kComputingX[] = u"computing %s";
inline constexpr char16_t kRelationships[] = u"relationships";
// 268,435,455 is 2^28 - 1, the largest number 28 bits hold. The figure is spelled out in the text,
// so a changed limit has to be changed here as well.
inline constexpr char16_t kTooManyTypes[] = u"the index would hold more than 268,435,455 word types";
// 2,147,483,647 is 2^31 - 1, the largest int32_t; TIndexTokenView keeps the places of running
// words in that type.
inline constexpr char16_t kTooManyTokens[] = u"the index would hold more than 2,147,483,647 running words";
inline constexpr char16_t kTypeFileTooLarge[] = u"the index's type file would pass 2 GiB";
// The offset counts from the start of the word's own text, so the length of a single text matters
// here, not that of the whole index.
inline constexpr char16_t kPositionTooLarge[] = u"a word lies more than 2 GiB into its text";
inline constexpr char16_t kOlderLayout[] = u"the settings of this index have an older layout that cannot be read";
inline constexpr char16_t kBadSettings[] = u"the settings of this index are damaged";
inline constexpr char16_t kNotSavedUnderOtherName[] =
    u"an index opened for reading cannot be saved under another name";
inline constexpr char16_t kNotWritable[] = u"the index files cannot be written";

// Selections.
inline constexpr char16_t kAll[] = u"all";
inline constexpr char16_t kSelected[] = u"selected";
inline constexpr char16_t kTextFile[] = u"text file";
inline constexpr char16_t kOther[] = u"other";

// Export.
inline constexpr char16_t kNmanyTexts[] = u"%d texts";
inline constexpr char16_t kWordLengths[] = u"word lengths";
inline constexpr char16_t kNmanyEntriesFound[] = u"%d entries found";
// The number comes first and the noun second: 12 and kSentences give "12 sentences".
inline constexpr char16_t kNManyX[] = u"%d %s";
inline constexpr char16_t kSentences[] = u"sentences";
inline constexpr char16_t kBytePositions[] = u"byte positions";

// Settings lines.
inline constexpr char16_t kMinimumXIs[] = u"minimum %s: %s";
inline constexpr char16_t kMaximumXIs[] = u"maximum %s: %s";
// The value is a %s here too, so the caller turns the number into text and settles its decimals
// before formatting.
inline constexpr char16_t kMaximumFloatIs[] = u"maximum %s: %s";
inline constexpr char16_t kIncludingXY[] = u"including %s: %s";
inline constexpr char16_t kXContainingYWillBeExcluded[] = u"%s containing %s will be excluded";
// Takes a finished phrase: kStopAtEndOfText gives "stop at: end of text". kStopAtXBreak has a
// place of its own, which must be filled before it is put in here.
inline constexpr char16_t kStopAt[] = u"stop at: %s";
inline constexpr char16_t kIndexFrequency[] = u"index frequency";
inline constexpr char16_t kStopList[] = u"stop list";
inline constexpr char16_t kClusters[] = u"clusters";
// The number of texts goes in as text (%s), not as an integer.
inline constexpr char16_t kClustersPerTextNeedSaving[] =
    u"the index counts clusters per text (a list for each of its %s texts), and this computation keeps one "
    u"list: switch clusters per text off to count the clusters over all texts";
inline constexpr char16_t kDispersionNeedsAnIndex[] = u"the dispersion of the index's words needs an open index";
inline constexpr char16_t kComputed[] = u"computed";
inline constexpr char16_t kStopListWords[] = u"stop list words";
inline constexpr char16_t kNumbers[] = u"numbers";
inline constexpr char16_t kDispersion[] = u"dispersion";
inline constexpr char16_t kPhraseFrames[] = u"phrase frames";
inline constexpr char16_t kSecondsPerWord[] = u"seconds per word";
inline constexpr char16_t kClusterSize[] = u"cluster size";
inline constexpr char16_t kWorkingPercent[] = u"working percentage";
inline constexpr char16_t kFrequency[] = u"frequency";
inline constexpr char16_t kNoLimits[] = u"no limits";
inline constexpr char16_t kStopAtXBreak[] = u"break of kind %s";
inline constexpr char16_t kStopAtEndOfText[] = u"end of text";
inline constexpr char16_t kYes[] = u"yes";
inline constexpr char16_t kNo[] = u"no";

}  // namespace qs::idxtexts
