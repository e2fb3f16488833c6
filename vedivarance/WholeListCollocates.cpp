// Collocates for every word of a word list: each word that meets the
// script thresholds is searched in the list's texts by a vedivarance of its
// own; its collocates, scored against the same word list, are saved as one
// tab-separated UTF-16 text file per word in the save folder.
//
// A file: the title line, the requirements line (only when association
// thresholds are set), the heading line (the shown columns but the search
// word, then the eleven statistic names) and one line per collocate kept
// (its shown cells, then its eleven scores with three decimals; the score
// columns of the grid stand only there). A file is
// saved only when it has more than two lines. File names are the words made
// acceptable (AcceptableFilename), made unique within the run ("x.txt",
// "x_2.txt", ...).
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "engine/ExportText.h"
#include "engine/SmallRoutines.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "reader/TagHandler.h"
#include "results/StatsList.h"
#include "results/TextoriumholderTexts.h"
#include "search/SearchItems.h"
#include "setstore7.h"
#include "texts/ChosenTextsFile.h"
#include "vedivarance/CollocateAssociation.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "vedivarance/WholeListCollocates.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

constexpr char16_t kCollocatesOfX[] = u"collocates of %s";
constexpr char16_t kRequirementsEqX[] = u"requirements = %s";
constexpr char16_t kXSavedOK[] = u"%s saved OK";
constexpr int32_t kListLemmas = 0;
constexpr int32_t kListStops = 2;
constexpr int32_t kJointColumnTotal = kColTotal;
// Sort key of the association score of statistic 4 (log-likelihood).
constexpr int32_t kSortKeyLogLikelihood = 7;
// Room left in a file name for "_<count>.txt".
constexpr size_t kNameSuffixRoom = 16;
constexpr size_t kMaxProgressMessage = 100;

std::u16string Num(long long v) { return rt::Utf8ToUtf16(std::to_string(v)); }


// The text of one grid cell as the file shows it.
std::u16string CellText(TCollocateList& list, const TGrid_data_rec& cell) {
  if (cell.cell_kind == gdk_text) return RelevantAffixesOfStringData(cell);
  if (cell.cell_kind == gdk_number && cell.is_numeric)
    return FormattedWithDecimals(cell.numbers.value, list.ExportDecimals(cell));
  return u"";
}

// The heading line (grid row 0) or a collocate's line (grid row row + 1):
// the shown columns, tab-separated, but the search word and the scores
// (which the line ends with, at three decimals).
std::u16string GridLine(TCollocateList& list, int32_t grid_row) {
  std::u16string line;
  bool first = true;
  const int32_t columns = list.GridHeadings().Count();
  for (int32_t c = 1; c < columns; ++c) {
    const TGridHeading* h = list.GridHeadings().Get(c);
    if (!h || !h->visible || h->true_col == kColSearchWord ||
        (h->true_col >= kColFirstStatistic && h->true_col <= kColLastStatistic))
      continue;
    TGrid_data_rec cell;
    if (grid_row == 0) {
      cell = list.TopRowDataRec(c);
    } else {
      int32_t r = grid_row - 1;
      cell = list.DrawgridDataRec(c, r, kCollocateGridKind);
    }
    if (!first) line += u'\t';
    first = false;
    line += CellText(list, cell);
  }
  return line;
}

}  // namespace

std::u16string CollocateFileNameInRun(const std::u16string& word, std::set<std::u16string>& used) {
  const std::u16string base = filenames::AcceptableFilename(word, 255 - kNameSuffixRoom);
  std::u16string name = base;
  for (int32_t n = 2; used.count(name); ++n) name = base + u"_" + Num(n);
  used.insert(name);
  return name + u".txt";
}

int32_t T_WholeHitlinerHolder::ComputeAndSaveCollocatesForWholeWordList(const std::u16string& SaveFolder,
                                                                        TQSWordList& aWordList,
                                                                        TQSStatsList& aStatsList) {
  int32_t saved = 0;
  std::error_code ec;
  if (SaveFolder.empty()) return 0;
  const std::filesystem::path folder(rt::PathToUtf8(SaveFolder));
  if (!rt::MadeFolder(SaveFolder)) return 0;
  if (TextTagHandler) TextTagHandler->RefreshFromSettings(TextTranslateTagHandler);

  TQSFileDetails texts(false, static_cast<uint8_t>(rt::CurrentTool()));
  const settings::TTextsett_rec32& ts = TextSettings();
  TSearchWordItems search_words(&ts.ignore_tags, true, static_cast<uint32_t>(ts.lang.lcid));
  search_words.Options().literal = true;
  TContextWordItems context_words(&ts.ignore_tags, true, static_cast<uint32_t>(ts.lang.lcid));
  TExclusionWordItems exclusion_words(&ts.ignore_tags, true, static_cast<uint32_t>(ts.lang.lcid));
  TTagContextWordItems tag_context_words(&ts.ignore_tags, true, static_cast<uint32_t>(ts.lang.lcid));
  settings::TCollocateScriptSettingsRec script{};
  GetCollocateScriptSettings(&script);
  settings::TConcgramMutualChecks checks{};
  GetConcgramMutualChecks(&checks);
  const std::u16string requirements = RelationshipRequirements(checks);
  if (!aStatsList.BuildQSFileDetails(&texts) || texts.FileCount() < 1) return 0;

  // Every association run sorts the word list alphabetically; sorted once
  // here, every row is visited once.
  aWordList.SetSortSettingsToDefault(false);
  aWordList.DoAlphabeticalAscendingSort();
  std::set<std::u16string> names_used;
  const uint32_t lcid = static_cast<uint32_t>(ts.lang.lcid);
  const int32_t rows = aWordList.Count();
  for (int32_t i = 0; i < rows; ++i) {
    rt::MaybeYield();
    int32_t row = i;
    const TWordlist_entry_rec rec = aWordList.WordlistData(false, row);
    const std::u16string word = aWordList.GetSomeWordAsString(i, 1);
    if (!WordMeetsScriptThresholds(script, word, rec.n_texts, rec.freq)) continue;
    if (script_flag) HandleScriptProgress(i, rows);

    std::vector<std::u16string> lines;
    lines.push_back(QSFormat(kCollocatesOfX, {word}));
    if (!requirements.empty()) lines.push_back(QSFormat(kRequirementsEqX, {requirements}));
    search_words.Clear();
    search_words.AddedSearchWords(word);

    auto h = std::make_unique<T_WholeHitlinerHolder>(nullptr, nullptr, nullptr, lt_vedivarance,
                                                     rt::ListLoaded(kListStops), rt::ListLoaded(kListLemmas),
                                                     TextTagHandler, TextTranslateTagHandler);
    h->SetUnicode(Unicode());
    TVedivaranceRunRec run{.texts = texts,
                           .search_words = search_words,
                           .context_words = &context_words,
                           .exclusion_words = &exclusion_words,
                           .tag_context_words = &tag_context_words};
    if (!h->MakeVedivarance(run)) continue;
    if (!h->CollocatesComputed()) ComputeCollocateList(*h);
    TCollocateList& colls = CollocateListOf(*h);
    const int32_t n = colls.Count();
    if (n < script.min_collocates || n > script.max_collocates) continue;
    settings::TConcSettingsRec32 conc{};
    GetConcSaveRec(&conc);
    const Tdouble_smallint_type horizons{conc.CollocHorizons[0], conc.CollocHorizons[1]};
    std::u16string no_details;
    const TIntegerAndBoolean scored = ComputeCollocateAssociation(
        aWordList, aStatsList, colls, h->SearchWords(), horizons, kJointColumnTotal, 0, true, nullptr, no_details);
    if (!scored.found) continue;

    colls.Set1Sort(0, kSortKeyLogLikelihood);
    colls.Set1Sort(1, 0);
    colls.SetSortLevelsInUse(2);
    colls.DoASort(kColTotal, 0, n - 1);

    std::u16string heading = GridLine(colls, 0);
    for (int32_t k = 0; k < kRelationshipStatsCount; ++k)
      heading += u"\t" + RelationshipAsString(static_cast<uint8_t>(k));
    lines.push_back(heading);
    const std::u16string upper_word = rt::UpperCased(lcid, word);
    for (int32_t r = 0; r < n; ++r) {
      const TCollocateEntryRec32 d = colls.CollocateData(r);
      if (rt::UpperCased(lcid, d.wd) == upper_word) continue;
      if (d.total < script.min_collocate_total || d.total > script.max_collocate_total) continue;
      if (!PassesRelationshipThresholdTests(checks, d.relationships)) continue;
      std::u16string line = GridLine(colls, r + 1);
      for (float v : d.relationships) line += u"\t" + FormattedWithDecimals(v, 3);
      lines.push_back(line);
    }
    if (lines.size() <= 2) continue;
    const std::u16string name = CollocateFileNameInRun(word, names_used);
    const std::u16string path = SaveFolder + (SaveFolder.back() == u'/' ? u"" : u"/") + name;
    if (!SavedAsUtf16Text(path, lines)) {
      rt::AddToLogFile(u"could not save " + path);
      continue;
    }
    ++saved;
    const TShowProgressNOutOfandMessageProc& show = ProgressShowProc();
    if (show.proc) {
      std::u16string message = QSFormat(kXSavedOK, {word});
      if (message.size() > kMaxProgressMessage) {
        // Never half of a surrogate pair at the end.
        const char16_t last = message[kMaxProgressMessage - 1];
        message.resize(last >= 0xD800 && last <= 0xDBFF ? kMaxProgressMessage - 1 : kMaxProgressMessage);
      }
      show.proc(show.context, saved, rows, message.c_str());
    }
  }
  return saved;
}

}  // namespace qs
