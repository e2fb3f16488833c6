// Collocate association with a reference word list (layout of the details
// file and of the thresholds in CollocateAssociation.h).
#include "vedivarance/CollocateAssociation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/ExportText.h"
#include "engine/Progress.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/safe_file.h"
#include "results/StandardHeadings.h"
#include "results/StatsList.h"
#include "results/Textoriumholder.h"
#include "results/TextoriumholderTexts.h"
#include "search/SearchItems.h"
#include "setstore7.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/VedivaranceHolder.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListStatsAccess.h"

namespace qs {
namespace {

constexpr char16_t kCollocateRelationship[] = u"collocate relationship";
constexpr char16_t kDetails[] = u"details";
constexpr char16_t kCollocateHorizonsXToY[] = u"collocate horizons %s to %s";
constexpr char16_t kJoint[] = u"joint";
constexpr char16_t kFrequency[] = u"frequency";
constexpr char16_t kTotal[] = u"total";
constexpr char16_t kNManyXedOutOfN[] = u"%s %s out of %s";
constexpr char16_t kFound[] = u"found";
constexpr char16_t kDetailsExtension[] = u".details.txt";

std::u16string Num(long long v) { return rt::Utf8ToUtf16(std::to_string(v)); }

// The capitals follow the fixed US English locale 0x0409, so the headings of the details file do
// not vary with the user's language.
std::u16string Upper(const std::u16string& s) { return rt::UpperCased(0x0409, s); }

std::u16string Score4(float v) { return FormattedWithDecimals(v, 4); }

// The name with its extension (the part from the last "." of the last path
// component) replaced.
std::u16string ChangedExtension(const std::u16string& name, const std::u16string& ext) {
  // Without the slash test a dot in a folder name would count as the extension: "data.v2/run"
  // becomes "data.v2/run.details.txt", while "out/run.txt" becomes "out/run.details.txt".
  const size_t slash = name.find_last_of(u"/\\");
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return name + ext;
  return name.substr(0, dot) + ext;
}

// The folder a file name lies in exists (a bare name: the current folder).
bool FolderOfNameExists(const std::u16string& name) {
  const std::filesystem::path p(rt::PathToUtf8(name));
  const std::filesystem::path parent = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  // The overload with an error code returns false on trouble, so a folder that cannot be examined
  // counts as missing instead of throwing.
  return std::filesystem::is_directory(parent, ec);
}

// The plain count of a list column: a share shown as a percentage counts as
// what it counts.
int32_t JointFrequency(TCollocateList& list, int32_t column, int32_t row, const TCollocateEntryRec32& d) {
  // Passing false for lemma gives the row's own count, without the rows joined to it. The call
  // also rewrites the list's current_most_frequent mark.
  const TNumberDisplayAndSinglesRec v = list.CollocateColumnValue(column, row, false, d);
  const float plain = v.number_type == nd_plain ? v.value : v.count;
  if (!std::isfinite(plain)) return 0;
  // Clamping comes before the cast, because converting a float beyond the int32_t range is
  // undefined; 3e9 comes out as 2000000000.
  return static_cast<int32_t>(std::nearbyint(std::clamp(plain, -2.0e9f, 2.0e9f)));
}

}  // namespace

// ---- files ------------------------------------------------------------------------------------

bool SavedAsUtf16Text(const std::u16string& fname, const std::vector<std::u16string>& lines) {
  std::string bytes = "\xFF\xFE";
  // The bytes are split by hand, low byte first, so the file is little-endian whatever the
  // machine: u'A' (0x0041) gives 41 00.
  auto put = [&bytes](char16_t c) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  };
  for (const std::u16string& line : lines) {
    for (char16_t c : line) put(c);
    put(u'\r');
    put(u'\n');
  }
  return rt::WriteFileReplacing(rt::PathToUtf8(fname), bytes);
}

// ---- thresholds -------------------------------------------------------------------------------

bool RelationshipWanted(const settings::TConcgramMutualChecks& checks, int32_t k) {
  if (k < 0 || k >= kRelationshipStatsCount) return false;
  // The record is read by byte offset: k = 2 looks at byte 20, and the last statistic, k = 10, at
  // byte 84.
  return reinterpret_cast<const uint8_t*>(&checks)[4 + 8 * k] != 0;
}

float RelationshipThreshold(const settings::TConcgramMutualChecks& checks, int32_t k) {
  if (k < 0 || k >= kRelationshipStatsCount) return 0;
  float v = 0;
  // memcpy lifts the four bytes out whatever their alignment; for k = 2 they are bytes 24 to 27.
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&checks) + 8 + 8 * k, sizeof v);
  return v;
}

// A wanted score that is NaN fails, because the test is written as not (score >= threshold);
// written as score < threshold it would let NaN pass.
bool PassesRelationshipThresholdTests(const settings::TConcgramMutualChecks& checks,
                                      const std::array<float, kRelationshipStatsCount>& scores) {
  for (int32_t k = 0; k < kRelationshipStatsCount; ++k)
    if (RelationshipWanted(checks, k) && !(scores[static_cast<size_t>(k)] >= RelationshipThreshold(checks, k)))
      return false;
  return true;
}

std::u16string RelationshipRequirements(const settings::TConcgramMutualChecks& checks) {
  std::u16string out;
  for (int32_t k = 0; k < kRelationshipStatsCount; ++k) {
    if (!RelationshipWanted(checks, k)) continue;
    std::u16string t = FormattedWithDecimals(RelationshipThreshold(checks, k), 3);
    // Trailing zeros go only when there is a decimal point, so 2.500 becomes "2.5" and 3.000
    // becomes "3", but a text such as "100" keeps its zeros.
    if (t.find(u'.') != std::u16string::npos) {
      while (!t.empty() && t.back() == u'0') t.pop_back();
      if (!t.empty() && t.back() == u'.') t.pop_back();
    }
    if (!out.empty()) out += u", ";
    out += RelationshipAsString(static_cast<uint8_t>(k)) + u" >= " + t;
  }
  return out;
}

// ---- headings ---------------------------------------------------------------------------------

void EnsureMIHeadingsIncludeWith(TCollocateList& list) {
  TGridHeaderList& h = list.GridHeadings();
  bool missing = false;
  for (int32_t c = kColFirstStatistic; c <= kColLastStatistic; ++c)
    if (h.GridColumnOf(c) < 0) missing = true;
  if (missing) {
    // The standard layout, keeping what the old headings showed.
    TGridHeaderList fresh = list.CopyOfBaseHeadings();
    for (TGridHeading& g : fresh.Items())
      if (const TGridHeading* old = h.Get(h.GridColumnOf(g.true_col))) g.visible = old->visible;
    list.SetGridHeadings(std::move(fresh));
  }
  // This runs with or without a rebuild, since headings that were kept or copied over may hold
  // statistic columns hidden while there were no scores.
  for (TGridHeading& g : list.GridHeadings().Items())
    if (g.true_col >= kColFirstStatistic && g.true_col <= kColLastStatistic) g.visible = true;
}

// ---- scoring ----------------------------------------------------------------------------------

int32_t ReferenceRunningWords(TQSWordList& aWordList, TQSStatsList& aStatsList) {
  settings::TWordlist_index_settings_rec wis{};
  GetWordlistIndexSettings(&wis);
  if (wis.relation_settings.running_word_total_choice != 0) {
    // The recount has to come before ComputedCurrentTokens is read. A sum of 0 in the statistics
    // list is filled from it, capped at the int32_t maximum, so 3000000000 becomes 2147483647; a
    // sum already there is kept.
    aWordList.RecomputeTokens();
    // The word list's holder keeps the sum; a statistics list of another
    // holder gets it too.
    if (StatsOverallSumUsedInList(&aStatsList) == 0)
      SetStatsOverallSumUsedInList(
          &aStatsList, static_cast<int32_t>(std::clamp<int64_t>(aWordList.ComputedCurrentTokens(), 0, INT32_MAX)));
    return StatsOverallSumUsedInList(&aStatsList);
  }
  return StatsOverallTokens(&aStatsList);
}

// Goes through the rows once. For a row with a joint frequency it finds the search word, then the
// collocate, in the word list, feeds the counts to RelationshipComputation and stores the results
// in the row itself. The lookup of the search word is kept for following rows with the same word;
// the details lines are collected and written after the loop.
TIntegerAndBoolean ComputeCollocateAssociation(TQSWordList& aWordList, TQSStatsList& aStatsList,
                                               TCollocateList& aCollocateList, const TSearchWordItems& aSearchWords,
                                               Tdouble_smallint_type aHorizons, int32_t aColumn,
                                               uint8_t aCaseSensitivity, bool aFullLemmaProcessing,
                                               const TGetUserSpecifiedFrequencyEvent& aGetUserSpecifiedFrequency,
                                               std::u16string& aExportDetailsFilename) {
  TIntegerAndBoolean result;
  const int32_t total = ReferenceRunningWords(aWordList, aStatsList);
  aWordList.SetSortSettingsToDefault(false);
  aWordList.DoAlphabeticalAscendingSort();
  const bool case_sensitive = aCaseSensitivity != 0;
  const int32_t rows = aCollocateList.Count();
  rt::AddToLogFile(u"Case sensitive: " + std::u16string(case_sensitive ? u"True" : u"False") + u". " +
                   Num(aSearchWords.Count()) + u" search-words, WList has " + Num(aWordList.Count()) +
                   u" words, Collocates = " + Num(rows) + u", column=" + Num(aColumn));

  // A missing folder merely turns the details off: the scores are still computed and the caller's
  // file name comes back unchanged.
  const bool details = !aExportDetailsFilename.empty() && FolderOfNameExists(aExportDetailsFilename);
  std::vector<std::u16string> lines;
  if (details) {
    lines.push_back(Upper(std::u16string(kCollocateRelationship) + u": " + kDetails));
    lines.push_back(QSFormat(kCollocateHorizonsXToY, {u"L" + Num(aHorizons.left), u"R" + Num(aHorizons.right)}));
    lines.emplace_back();
    std::u16string head = std::u16string(kJoint) + u"\t" + kFrequency + u" 1\t" + kFrequency + u" 2\t" + kTotal;
    for (int32_t k = 0; k < kRelationshipStatsCount; ++k) head += u"\t" + RelationshipAsString(static_cast<uint8_t>(k));
    lines.push_back(Upper(head));
  }

  // The search word looked up last, its word-list row and frequency.
  bool have_current = false;
  std::u16string current_sw;
  int32_t sw_row = -1;
  int32_t sw_freq = 0;
  bool user_supplied = false;
  int32_t found = 0;
  for (int32_t r = 0; r < rows; ++r) {
    rt::MaybeYield();
    // The product is taken in 64 bits, as row 30000000 times 100 would not fit an int32_t.
    LibraryProgress().ThisPercent(static_cast<int32_t>(int64_t{r} * 100 / rows));
    TCollocateEntry* e = aCollocateList.Entry(r);
    if (!e) continue;
    TCollocateEntryRec32& d = e->data;
    const int32_t joint = JointFrequency(aCollocateList, aColumn, r, d);
    // Skipping here, before the lookup, keeps rows without joint occurrences from raising the
    // missing-word code or a question to the caller.
    if (joint <= 0) continue;
    std::u16string sw = d.search_w;
    if (sw.empty() && d.sw_number >= 0 && d.sw_number < aSearchWords.Count())
      sw = aSearchWords.TypedInWord(d.sw_number);
    // The lookup is repeated when the word differs from the last one looked up, so in a list
    // ordered A, B, A the word A is looked up twice.
    if (!have_current || sw != current_sw) {
      have_current = true;
      current_sw = sw;
      sw_row = aWordList.Find_WordStr(sw, case_sensitive);
      user_supplied = false;
      sw_freq = 0;
      // The caller is asked about phrases, that is, search words with a space in them, and only
      // when a callback was given.
      if (sw_row < 0 && sw.find(u' ') != std::u16string::npos && aGetUserSpecifiedFrequency) {
        sw_freq = aGetUserSpecifiedFrequency(sw);
        user_supplied = sw_freq > 0;
      }
    }
    if (sw_row < 0 && !user_supplied) {
      // With fewer than two search words the run stops here with the code; with several, the row
      // is passed over and the loop goes on. The break still leads to the details file and the log
      // line below.
      if (aSearchWords.Count() < 2) {
        result.code = kSearchWordNotInWordList;
        break;
      }
      // Forgetting the word forces a fresh lookup at the next row, even for the same word, so a
      // phrase the caller left unfound is asked for again.
      have_current = false;
      continue;
    }
    ++found;
    if (!user_supplied) sw_freq = aWordList.CorrectFreq(sw_row, aFullLemmaProcessing);
    // A row whose search word is found counts as scored, also when its
    // collocate is not in the word list (that row keeps its scores).
    aCollocateList.CollocateSettings.saved_relationships_computed = true;
    result.found = true;
    const int32_t coll_row = aWordList.Find_WordStr(d.wd, case_sensitive);
    if (coll_row < 0) continue;
    const int32_t coll_freq = aWordList.CorrectFreq(coll_row, aFullLemmaProcessing);
    std::u16string line = d.wd + u" & " + sw + u":\t" + Num(joint) + u"\t" + Num(sw_freq) + u"\t" + Num(coll_freq) +
                          u"\t" + Num(total);
    for (int32_t k = 0; k < kRelationshipStatsCount; ++k) {
      // The counts go in the order joint, search word, collocate, total; swapping the middle two
      // would change any statistic that treats the two words differently.
      const float v = RelationshipComputation(static_cast<uint8_t>(k), joint, sw_freq, coll_freq, total, aHorizons);
      d.relationships[static_cast<size_t>(k)] = v;
      line += u"\t" + Score4(v);
    }
    if (details) lines.push_back(std::move(line));
  }

  if (details) {
    // The name is changed even if the save then fails, and such a failure goes to the log without
    // touching the result.
    aExportDetailsFilename = ChangedExtension(aExportDetailsFilename, kDetailsExtension);
    if (!SavedAsUtf16Text(aExportDetailsFilename, lines))
      rt::AddToLogFile(u"could not save " + aExportDetailsFilename);
  }
  rt::AddToLogFile(QSFormat(kNManyXedOutOfN, {Num(found), kFound, Num(rows)}));
  return result;
}

// ---- the holder's association run ---------------------------------------------------------------

TIntegerAndBoolean T_WholeHitlinerHolder::REComputeCollocateAssociation(
    const std::u16string& aReferenceCorpusWLName, std::u16string& aExportDetailsFilename, int32_t Acolumn_for_joint,
    uint8_t case_sensitivity, bool Full_lemma_processing,
    const TGetUserSpecifiedFrequencyEvent& AGetUserSpecifiedFrequency) {
  TIntegerAndBoolean result;
  // Stored before the checks, so the choice of column is remembered even when the run goes no
  // further.
  preferred_column_for_joint = Acolumn_for_joint;
  TCollocateList* list = dynamic_cast<TCollocateList*>(fCollocateList.get());
  std::error_code ec;
  // A run without rows or without a word-list file ends here with code 0 and found false, leaving
  // earlier scores, flags and headings as they were.
  if (!list || list->Count() == 0 ||
      !std::filesystem::is_regular_file(rt::PathToUtf8(aReferenceCorpusWLName), ec))
    return result;
  if (list->GridHeadings().Count() < TCollocateList::StandardHeadingCount())
    list->SetGridHeadings(list->CopyOfBaseHeadings());
  // However the run ends, the process is no longer busy with it.
  struct TBusyClearer {
    ~TBusyClearer() { GlobalBusyDontShowData() = false; }
  } busy_clearer;
  rt::AddToLogFile(u"using " + aReferenceCorpusWLName + u" to compute relationships");
  LibraryProgress().ClearBarsOnly();
  LibraryProgress().ProgressLongMessage(kCollocateRelationship);

  auto wl = std::make_unique<T_WholeWordlistHolder>(OnGetCentreOfMainForm(), nullptr, nullptr, lt_wordlist,
                                                    Using_Stoplist, Using_Lemmalist, TextTagHandler,
                                                    TextTranslateTagHandler);
  // A word list that cannot be read scores nothing, but the association
  // counts as computed (without scores) as after any read of the file.
  if (wl->ReadWholeFromFile(aReferenceCorpusWLName, 0).first) {
    const Tdouble_smallint_type horizons{static_cast<int16_t>(fSettings.CollocHorizons[0]),
                                         static_cast<int16_t>(fSettings.CollocHorizons[1])};
    result = ComputeCollocateAssociation(wl->WordList(), wl->StatsList(), *list, SearchWords(), horizons,
                                         preferred_column_for_joint, case_sensitivity, Full_lemma_processing,
                                         AGetUserSpecifiedFrequency, aExportDetailsFilename);
    WriteSettingsToLog(result.found, u"ComputeQSsCollocateAssociation");
    if (result.found) EnsureMIHeadingsIncludeWith(*list);
  }
  // This overrides what the row loop set: the flag becomes false when nothing was found or the
  // file could not be read.
  list->CollocateSettings.saved_relationships_computed = result.found;
  rt::AddToLogFile(std::u16string(u"result: ") + (result.found ? u"True" : u"False"));
  if (result.found) list->MarkModified(1);
  // TCollocateList::HeaderColumnToSortNeeded reads this flag: until it is set, sorting by a
  // statistic column ends in a failure message.
  work_done.Association_computed = true;
  // The outcome is plain values and the scores live in the collocate rows, so the reference list
  // can be freed here.
  wl.reset();
  return result;
}

}  // namespace qs
