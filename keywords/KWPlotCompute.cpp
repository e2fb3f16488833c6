// T_WholeKeywordsHolder::ComputePlots: the study text vedivaranced once with
// every positive key word as a search word, and the vedivarance plot's rows
// turned into key-word plot rows. The search keeps each hit's position and
// builds no lines (a batch saves the vedivarance of the text, so there the
// lines are made). See KWPlot.h and WholeKeywordsHolder.h.
#include <algorithm>
#include <memory>

#include "engine/Progress.h"
#include "engine/SmallRoutines.h"
#include "engine/UserNotice.h"
#include "keywords/KWPlot.h"
#include "keywords/KeywordsTexts.h"
#include "keywords/WholeKeywordsHolder.h"
#include "lemmatix.h"
#include "platform/failure.h"
#include "platform/file_iterator.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "reader/TagHandler.h"
#include "results/BatchProcedures.h"
#include "search/SearchEngine.h"
#include "search/SearchItems.h"
#include "setstore7.h"
#include "vedivarance/PlotList.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"

namespace qs {

namespace {

// Searches the study text once for its key words and turns the plot rows that result into the rows
// of fPlots. A key word and its plot row are tied together by caller_data: each search item
// carries its key word's row number, and a plot row finds it again through its search word number.
// While the rows are built, their positions are also gathered for the overall row, which replaces
// the old one last. The search runs under changed global settings and a busy mark, and a local
// object's destructor puts both back on each later way out.
constexpr int32_t kBusyComputing = 16;
constexpr int32_t kAllEntriesWanted = 2147483647;
constexpr int32_t kMainSearchWordNumber = 555;
// The word list counts every token holding a digit (2007, 1,000, 6b, v2,
// x1y) as the one word "#" when numbers are not listed as themselves; the
// search's "#" is a number alone, so the key word "#" searches for words
// holding a number, and its plot finds what its frequency counted.
constexpr char16_t kNumbersKeyWord[] = u"#";
constexpr char16_t kWordsHoldingANumber[] = u"*#*";

// Only a key word that is exactly "#" is exchanged; "#1" would be searched for as it stands.
// ComputePlots later names the row from the key word list, so the pattern does not show in the
// plot.
std::u16string SearchedForKeyWord(const std::u16string& key_word) {
  return key_word == kNumbersKeyWord ? std::u16string(kWordsHoldingANumber) : key_word;
}

// A setting of zero or less gives 8 divisions, so the plots are not built with an empty or
// negative number of them.
int32_t RulerDivisions() {
  settings::TRulerPlotWordCloudColoursRec r{};
  GetRulerPlotWordCloudFeatures(&r);
  return r.ruler_divisions > 0 ? r.ruler_divisions : kKWPlotDefaultDivisions;
}

// The separator stays with the folder, so that folder and name join up to the full path again:
// "a/b/c.txt" gives "a/b/" here and "c.txt" from NameOf. A path with no separator gives an empty
// folder.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string NameOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Returns true only when all rows and the overall row have been built. A return before step 6
// leaves the earlier plots and plots_computed as they were. One after it sets plots_computed to 0,
// and from step 11 on the earlier rows are gone as well.
bool T_WholeKeywordsHolder::ComputePlots() {
  // 1.
  rt::ClearFailureMessage();
  if (!fKWList || !fPlots) return false;
  settings::QS_keywords_settings_type32& set = fKWList->KWSettings;
  // 2. A study list of several texts has no one text to plot.
  if (set.first_study_multi_text != 0) return false;
  const uint8_t tool = static_cast<uint8_t>(rt::CurrentTool());
  // 3.
  Using_Stoplist = GetLemmaMatchStopWanted(tool, 2) != 0;
  // A list that is already loaded is not read again. With no file name the load counts as failed
  // and the list is marked as not loaded, which the search holder below is told through
  // ListLoaded(2).
  if (Using_Stoplist && !rt::ListLoaded(2)) {
    const char16_t* name = GetLemmaMatchStopFilename(tool, 2);
    const int16_t loaded =
        name && *name ? LoadedOne(tool, name, 2, nullptr, nullptr, nullptr, nullptr,
                                  static_cast<uint32_t>(TextSettings().lang.lcid),
                                  LemmaMatchStopCaseSensitivity(2, tool), 0)
                      : 0;
    rt::SetListLoaded(2, loaded != 0);
  }
  // 4.
  size_t n = 0;
  while (n < sizeof set.source_text_name / sizeof set.source_text_name[0] && set.source_text_name[n] != 0) ++n;
  // The scan above stops at the end of the field, so a name that fills it without a closing zero
  // is still taken with the right length.
  const std::u16string source(set.source_text_name, n);
  rt::FoundFile found;
  if (source.empty() || !rt::FileDetails(source, &found)) {
    if (rt::RuntimeLog().Keeping()) rt::AddToLogFile(u"Failed to find " + source);
    if (rt::RunWithoutErrorMessages()) {
      rt::Fail(kwtexts::FailedToFind(source));
    } else if (!FailedToFindAText) {
      // The notice comes once: FailedToFindAText holds back further ones while it stays set,
      // though each call still returns false.
      LibraryProgress().Hide();
      NoticeToUser(kwtexts::FailedToFind(source));
      FailedToFindAText = true;
    }
    return false;
  }
  // 5.
  TKWPlotList& plots = *fPlots;
  // Tested before the mark is set, so a call that finds the list busy leaves the mark to whoever
  // set it.
  if (plots.ListBusy() != 0) {
    if (rt::RuntimeLog().Keeping()) rt::AddToLogFile(u"Quitting ComputePlots because busy");
    return false;
  }
  // 6.
  plots.SetListBusy(kBusyComputing);
  // 7.
  const settings::TTextsett_rec32& ts = TextSettings();
  auto tags = std::make_unique<THitlinerTextTagHandler>(static_cast<uint32_t>(ts.lang.lcid), ts.lang.win_codepage);
  // Read before the next line overwrites it, because Restore needs the earlier value.
  const int32_t entries_wanted = GetConcSaveRecEntriesWantedPerSW();
  SetConcSaveRecEntriesWantedPerSw(kAllEntriesWanted);
  auto hitliner = std::make_unique<T_WholeHitlinerHolder>(
      fOnGetCentreOfMainForm, nullptr, [this](const TChosenFileDetailsFullRec& d) { IgnoreDudFile(d); }, lt_vedivarance,
      rt::ListLoaded(2), rt::ListLoaded(0), tags.get(), TextTranslateTagHandler);
  hitliner->SetUnicode(Unicode());
  settings::TConcSettingsRec32 conc{};
  GetConcSaveRec(&conc);
  const uint8_t skip_punctuation = conc.SkipPunctuation;
  auto engine = std::make_unique<TSearchAndDoEngine>(false, true, LCID());
  bool result = false;
  // 8-18: whatever happens, step 18 runs.
  struct Restore {
    T_WholeKeywordsHolder& h;
    uint8_t skip;
    int32_t entries_wanted;
    bool& result;
    TKWPlotList& plots;
    // Holds result by reference and so sees its value at the moment of leaving: true only after
    // step 17. Being declared after the tag handler, the search holder and the engine, it is
    // destroyed before them.
    ~Restore() {
      SetConcSaveRecSkipPunctuation(skip);
      SetConcSaveRecEntriesWantedPerSw(entries_wanted);
      h.fKWList->KWSettings.plots_computed = result ? 1 : 0;
      plots.SetListBusy(0);
    }
  } restore{*this, skip_punctuation, entries_wanted, result, plots};
  // Changed only once Restore exists, so that no way out can leave the changed value behind.
  SetConcSaveRecSkipPunctuation(1);
  // 9.
  TChosenFileDetailsFullRec d;
  d.folder_num = -1;
  d.size = static_cast<int64_t>(found.size);
  d.words = -1;
  d.short_name = NameOf(source);
  d.folder = FolderOf(source);
  // 10. Every item a key word adds names that key word's row.
  TSearchWordItems& sws = hitliner->SearchWords();
  // Deleted and negative key words are passed over, but r goes on counting them. It therefore
  // stays a valid row number for KeywordData when it is read back in step 16.
  for (int32_t r = 0; r < fKWList->Count(); ++r) {
    if (rt::StopState() >= 2) break;
    if (fKWList->GetDeleted(r)) continue;
    const TKeyword_entry_rec k = fKWList->KeywordData(r);
    rt::MaybeYield();
    if (k.negative != 0) continue;
    const TQSBaseListObject* e = fKWList->Get(r);
    if (!e) continue;
    // One key word can add several items. If the count goes from 4 to 6, items 4 and 5 both
    // receive this r.
    const int32_t before = sws.Count();
    if (sws.AddedSearchWords(SearchedForKeyWord(e->MainWordOnly())) <= 0) continue;
    for (int32_t i = before; i < sws.Count(); ++i) {
      TSearch_word_format_rec swr = sws.GetSWR(i);
      swr.caller_data = r;
      // swr is a local copy, so the changed record has to be written back.
      sws.PutSWR(i, swr);
    }
  }
  // 11.
  plots.ClearButNotGridHeadings();
  TKWPlotEntry& overall = plots.OverallPlotEntry();
  // The overall entry is held apart from the list's rows, so its positions are emptied separately.
  if (overall.data.plot_positions) overall.data.plot_positions->Clear();
  // 12.
  if (sws.Count() == 0) return result;
  // 13.
  TVedivaranceList& lines = hitliner->VedivaranceList();
  // One counter for each search item, so this must follow the loop that adds them.
  lines.sws_found_counter.assign(static_cast<size_t>(sws.Count()), 0);
  lines.hit_positions.active = BatchProcedures().mode != 1;
  const bool precomposed = LanguageHasCombiningCharacters(static_cast<uint32_t>(LCID())) || ts.require_precomposed != 0;
  // 14.
  TOneTextRunRec one{.fnumber = 0,
                     .out_of = 1,
                     .main_search_word_number = kMainSearchWordNumber,
                     .requiring_precomposed = precomposed,
                     .text = d,
                     .engine = *engine,
                     .search_words = sws};
  if (!hitliner->MadeOneFileVedivarance(one)) return result;
  if (!hitliner->ComputePlot(false)) return result;
  // 15.
  const int32_t divisions = RulerDivisions();
  TKWPlot_entry_rec all;
  // The word count is not known yet, hence -1; step 17 fills it in. Until the overall entry takes
  // over this record nothing frees its list and word, so a return added in between would leak
  // them.
  all.plot_positions = new TGeneralPlotDataList(-1, divisions);
  all.w = NewWordFromString(kQSKWPlotOverall);
  all.divisions = divisions;
  all.IsOverallEntry = true;
  plots.sw_limit_reached = lines.sw_limit_reached;
  plots.words_in_file = one.words;
  // 16.
  TConcPlotList& cplots = hitliner->ConcPlotList();
  for (int32_t j = 0; j < cplots.Count(); ++j) {
    TVedivarancePlotEntry* row = cplots.Row(j);
    if (!row) continue;
    TVersion21PlotEntryRec& v = row->data;
    const int32_t sw = v.plot_search_word_number;
    // A search word number outside the items gives -1. The row is still added, with a keyness of 0
    // from the empty record.
    const int32_t kw_row = sw >= 0 && sw < sws.Count() ? sws.GetSWR(sw).caller_data : -1;
    const TKeyword_entry_rec k = kw_row >= 0 ? fKWList->KeywordData(kw_row) : TKeyword_entry_rec{};
    // The rows share one text, so its words are not summed while the hits are: two rows of 5000
    // words with 3 and 4 hits give 5000 words and 7 hits.
    all.words_in_file = std::max(all.words_in_file, v.words_in_file);
    all.hits += v.hits;
    TKWPlot_entry_rec rec;
    // The position list changes owner here and the plot row is left without one. A row that had
    // none gets an empty list, so the loop below can rely on a pointer.
    rec.plot_positions = v.general_PlotEntryList ? v.general_PlotEntryList.release()
                                                 : new TGeneralPlotDataList(v.words_in_file, divisions);
    for (int32_t p = 0; p < rec.plot_positions->Count(); ++p)
      all.plot_positions->Add(rec.plot_positions->PositionAt(p), rec.plot_positions->ContextAt(p));
    rec.dispersion = v.dispersion_value;
    rec.divisions = divisions;
    rec.words_in_file = v.words_in_file;
    rec.hits = v.hits;
    rec.plot_keyness = set.bic_keyness != 0 ? k.BIC : k.keyness;
    rec.wd_entry_number = j + 1;
    // Tested on the key word itself, because the item's typed word would be the pattern that was
    // searched for.
    const bool numbers = kw_row >= 0 && fKWList->KeyWordAsString(kw_row) == kNumbersKeyWord;
    rec.w = NewWordFromString(numbers                       ? std::u16string(kNumbersKeyWord)
                              : sw >= 0 && sw < sws.Count() ? sws.TypedInWord(sw)
                                                            : std::u16string());
    plots.Add(std::make_unique<TKWPlotEntry>(&plots, rec, false));
  }
  // 17. The positions together are plotted against the text's running
  // words (the largest of the rows'), as each row's are; so is their
  // dispersion measured.
  all.plot_positions->words_in_file = all.words_in_file;
  // The positions were added row by row: 10 and 90 from one key word, then 40 from the next,
  // become 10, 40, 90. The word count and this order are both in place before the dispersion is
  // computed.
  all.plot_positions->SortByPosition();
  all.dispersion = all.plot_positions->ComputedDispersion();
  // ClearData empties the position list but keeps the object, so it must run while the list still
  // exists. The list is then deleted separately before the new record overwrites its pointer.
  overall.ClearData();
  delete overall.data.plot_positions;
  overall.data = all;
  plots.reliable_Kwlink_numbers = true;
  result = true;
  return result;
}

}  // namespace qs
