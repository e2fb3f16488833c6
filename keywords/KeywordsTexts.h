// The texts the keywords computation shows, logs and stores as failure
// messages.
#pragma once

#include <string>

#include "engine/UserNotice.h"

namespace qs::kwtexts {

// Supplies the wording for keywords notices, notes, log lines and failure messages, so that the
// code using it holds conditions and not phrases. Constants serve as fixed labels, while small
// functions build sentences around names and numbers that the caller has worked out. Everything is
// inline, so the header can be included in several source files without duplicate definitions.
inline constexpr char16_t kKeyWordList[] = u"key word list";
inline constexpr char16_t kFirstPass[] = u"first pass";
inline constexpr char16_t kSecondPass[] = u"second pass";
inline constexpr char16_t kEtc[] = u" etc.";
inline constexpr char16_t kSettings[] = u"Settings";
inline constexpr char16_t kLanguage[] = u"Language";
inline constexpr char16_t kReferenceCorpus[] = u"Reference corpus";
inline constexpr char16_t kSourceText[] = u"Source text";
inline constexpr char16_t kMinimalProcessing[] = u"minimal processing";
inline constexpr char16_t kStopListItems[] = u"stop list items";
inline constexpr char16_t kKeywordLinks[] = u"key word links";
inline constexpr char16_t kClusters[] = u"clusters";
inline constexpr char16_t kPlots[] = u"plots";

inline std::u16string CannotComputeIfLanguagesDiffer() {
  return u"cannot compute keywords if the languages of the study and reference word lists differ";
}
// Takes the number as text, so the caller decides how a count kept as a double is shown.
inline std::u16string BasedOnNTexts(const std::u16string& n) { return u"based on " + n + u" text file(s)"; }
inline std::u16string FailedToRead(const std::u16string& name) { return u"failed to read " + name; }
inline std::u16string FailedToFind(const std::u16string& name) { return u"could not find " + name; }
inline std::u16string NotAValidFile(const std::u16string& name) {
  return name + u" is not a valid word list file";
}
inline std::u16string NoStudyListComputed() {
  return u"no key words were computed: no study word list could be read and compared";
}
inline std::u16string WordsNotInEnoughTexts(int n, int texts, float percent) {
  // The cast drops the fraction of the percentage: 66.7 is shown as 66.
  return u"words not present in at least " + IntToU16(n) + u" of the " + IntToU16(texts) +
         u" text files (" + IntToU16(static_cast<long long>(percent)) + u"%) will be ignored";
}
inline std::u16string NotFullLemmaProcessing() {
  return u"some lemmatised forms were left out: full lemma processing is off";
}
inline std::u16string FoundLessThanNPercent(int percent) {
  // Worded as a question because a low share suggests a wrong corpus but does not prove it.
  return u"only " + IntToU16(percent) +
         u"% of the study list's words were found in the reference corpus: is it the right reference corpus?";
}
inline std::u16string ReferenceCorpusMismatch(const std::u16string& file, int found, int rows) {
  // The text ends in a question about stopping, so it suits a prompt with an answer, not a plain
  // notice.
  return file + u": " + IntToU16(found) + u" of " + IntToU16(rows) +
         u" words found in the reference corpus; stop the keywords computation?";
}
inline std::u16string FunctionNFound(const std::u16string& name, const std::u16string& count) {
  return name + u": " + count;
}
inline std::u16string PercentIgnoredForConsistency(const std::u16string& percent, const std::u16string& min) {
  // Both values arrive as finished text. AddTextSettingsNotes rounds them to whole numbers before
  // calling.
  return percent + u"% of key words ignored: not found in " + min + u"% of the texts";
}

}  // namespace qs::kwtexts
