// The message texts of the word-list holder: notes, progress and log lines.
// "%s" and "%d" take the arguments of QSFormat (results/TextoriumholderTexts.h).
#pragma once

namespace qs::wltexts {

// Fixed UTF-16 texts, defined as inline constants so that the source files including them share
// one definition; the number, kind and order of the placeholders in a text must match the
// arguments its caller formats in.
inline constexpr char16_t kCreating[] = u"creating";
inline constexpr char16_t kBasedOnNmanyFiles[] = u"based on %d texts";
inline constexpr char16_t kWordList[] = u"word list";
inline constexpr char16_t kTheseFiles[] = u"texts of %s";
// Ends in a colon and a space, so a list can be appended directly; trimming the space would run
// the two together.
inline constexpr char16_t kFirstNWords[] = u"first %d words: ";
inline constexpr char16_t kWordNIs[] = u"%d: %s";
// Both placeholders are strings, so swapped arguments would still fit the format and only the
// message would read wrongly.
inline constexpr char16_t kProblemMakingX[] = u"problem making the %s (%s)";
inline constexpr char16_t kDone[] = u"done";
inline constexpr char16_t kNStoplistTypesRemov[] = u"%d stop-list types removed";
inline constexpr char16_t kNStoplistTokensRemo[] = u"%d stop-list tokens removed";
inline constexpr char16_t kTagTreatmentIs[] = u"tag treatment: %s";
inline constexpr char16_t kSettings[] = u"Settings";
inline constexpr char16_t kSettingsSuccess[] = u": %s success: %s";
inline constexpr char16_t kDetailedConsistencyList[] = u"detailed consistency";
inline constexpr char16_t kBasedOnStr[] = u"based on %s";
inline constexpr char16_t kConsistency[] = u"consistency";
inline constexpr char16_t kFiles[] = u"texts";
inline constexpr char16_t kCouldNotRead[] = u"could not read %s";
inline constexpr char16_t kCountingFailed[] = u"counting %s failed (%s); no list was made";
// The count comes before the name here, so an integer must be passed first and a string second.
inline constexpr char16_t kNoTextRead[] = u"none of the %d texts could be read; the first was %s";
inline constexpr char16_t kCouldNotSave[] = u"could not save %s";
inline constexpr char16_t kSkippedText[] = u"text skipped, no list written: %s";
// Each row holds 24 units including the terminating zero, so a text may have at most 23; "tagged
// words only" takes 17 plus the zero. A longer text does not compile, and an index must stay
// within 0 to 3.
inline constexpr char16_t kTagTreatments[4][24] = {u"tags ignored", u"tags as prefixes", u"tags only",
                                                   u"tagged words only"};

}  // namespace qs::wltexts
