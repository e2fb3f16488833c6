// The settings summary of a key-word list (DetailsOfCurrentSettings).
#include <cstdio>

#include "results/TextoriumholderTexts.h"
#include "engine/ExportText.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/WordListTexts.h"

namespace qs {

namespace {

// Builds the text lines that describe a keywords run, starting from the base list's lines and
// adding the settings held in KWSettings. After the file names, procedures and thresholds, it
// compares the number of key words obtained with the rows now in the list, and reports either a
// plain total or how many were removed. It reads the list without changing it, so the result
// reflects the rows present at the time of the call.
std::u16string ThreeDecimals(float v) { return FormattedWithDecimals(v, 3); }

template <size_t N>
std::u16string FixedText(const char16_t (&field)[N]) {
  // The scan is bounded by N because a name may fill its whole field and leave no closing zero.
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return std::u16string(field, n);
}

}  // namespace

std::vector<std::u16string> TKeyWordList::DetailsOfCurrentSettings() {
  using namespace wltexts;
  std::vector<std::u16string> lines = TQSBaseLemmaMatchCapableList::DetailsOfCurrentSettings();
  const settings::QS_keywords_settings_type32& k = KWSettings;
  lines.push_back(QSFormat(kSourceFilename, {FixedText(k.source_text_name)}));
  lines.push_back(std::u16string(kStudyWordlist) + u"=" + FixedText(k.study_file_names));
  lines.push_back(std::u16string(kReferenceCorpus) + u"=" + FixedText(k.ReferenceCorpus));
  lines.push_back(QSFormat(kProcedureEquals, {RelationshipAsString(rs_LogLikelihood)}));
  lines.push_back(QSFormat(kProcedureEquals, {kBIC_Score}));
  lines.push_back(QSFormat(kProcedureEquals, {RelationshipAsString(rs_Log_Ratio)}));
  lines.push_back(QSFormat(kMinimumFloatIs, {kLogRatio, ThreeDecimals(k.min_log_ratio)}));
  lines.push_back(QSFormat(kMinimumFloatIs, {kBIC_Score, ThreeDecimals(k.min_bic)}));
  lines.push_back(QSFormat(kPValueIs, {PValueStr(k.max_p)}));
  // The same min_freq is a number of texts in a dispersion run and a number of occurrences
  // otherwise, so the label has to follow this flag.
  if (k.text_dispersion_keyness) {
    lines.push_back(QSFormat(kProcedureEquals, {kTextDispersion}));
    lines.push_back(QSFormat(kMinimumXIs, {kTexts, GroupedDigits(k.min_freq)}));
  } else {
    lines.push_back(QSFormat(kMinimumXIs, {kFrequency, GroupedDigits(k.min_freq)}));
  }
  lines.push_back(QSFormat(kMaxWantedIs, {GroupedDigits(k.MaxWanted)}));
  lines.push_back(QSFormat(kNegativeKWsExcludedIs, {k.exclude_negative ? texts::kTrue : texts::kFalse}));
  if (!k.first_study_multi_text) {
    std::u16string line = QSFormat(kPercentWordsFoundInRefCorpus, {GroupedDigits(k.first_pass_found_percent)});
    // A share of 49 gets the low mark, while 50 does not.
    if (k.first_pass_found_percent < 50) line += kMarkedLow;
    lines.push_back(std::move(line));
  }
  if (n_actually_obtained == Count()) {
    lines.push_back(QSFormat(kFunctionNFound, {kKeywords, GroupedDigits(Count())}));
  } else {
    lines.push_back(QSFormat(kXReachedYourPresetLimitsY, {kEntries, GroupedDigits(Count())}));
    // With 1200 obtained and 500 rows left, 700 is reported as removed. The subtraction is done in
    // 64 bits so it can't overflow.
    const std::u16string removed = GroupedDigits(static_cast<int64_t>(n_actually_obtained) - Count());
    std::u16string line = QSFormat(kNmanyEntriesFound, {GroupedDigits(n_actually_obtained)}) + u", ";
    if (Count() > 0) {
      // Starts at 2 to the power 31, so that the first row with a smaller BIC score replaces it;
      // the loop ends with the lowest score among the rows kept.
      float lowest = 2147483648.0f;
      for (int32_t r = 0; r < Count(); ++r)
        if (const TKeyWordEntry* e = KeyWordRow(r); e && e->data.BIC < lowest) lowest = e->data.BIC;
      line += QSFormat(kNmanyRemovedBelowBIC, {removed, ThreeDecimals(lowest)});
    } else {
      // No row is left to have a lowest score.
      line += QSFormat(kNmanyRemoved, {removed});
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace qs
