// The keywords holder's lists, settings, notes and log; see WholeKeywordsHolder.h.
#include "keywords/WholeKeywordsHolder.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/StreamForms.h"
#include "engine/UserNotice.h"
#include "keywords/KWDatabase.h"
#include "keywords/KWLinks.h"
#include "keywords/KWPlot.h"
#include "keywords/KeywordsTexts.h"
#include "platform/failure.h"
#include "platform/file_iterator.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "results/Signatures.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"
#include "wordlists/WholeWordlistHolder.h"

namespace qs {

namespace {

// Keeps the lists of a keywords result together with their settings, and turns them into notes,
// log lines and a saved stream. The key-word list is either owned through owned_list_ or borrowed,
// and fKWList points at the one in use. ClearBaseLists rebuilds the registry of lists from the
// current pointers, so it has to follow any exchange of a list. Shared settings are copied into
// the list's own record at construction and, in part, again when the user changes them.
constexpr size_t kMaxSourceName = 260;
constexpr uint8_t kKeywordsTool = 2;
constexpr size_t kLanguageNameUnits = 51;
// Bytes 1060 to 1083 of the keywords settings record, which UpdateSettingsFromTextbuf copies as
// one block. A change in the layout of that record must be followed here.
constexpr size_t kLinkBlockOffset = 1060;
constexpr size_t kLinkBlockBytes = 24;

settings::TTextsett_rec32 SharedTextSettings() {
  settings::TTextsett_rec32 t{};
  GetTextSettings(&t);
  return t;
}

settings::QS_keywords_settings_type32 SharedKeywordsSettings() {
  settings::QS_keywords_settings_type32 k{};
  GetKeywordsSettings(&k);
  return k;
}

template <size_t N>
std::u16string FixedText(const char16_t (&field)[N], size_t max = N) {
  // Stops at the first zero or at the end of the field, so a completely filled field without a
  // closing zero is read correctly.
  size_t n = 0;
  while (n < N && n < max && field[n] != 0) ++n;
  return std::u16string(field, n);
}

bool FileExists(const std::u16string& name) {
  rt::FoundFile f;
  return !name.empty() && rt::FileDetails(name, &f);
}

}  // namespace

double KeywordsClockMs() {
  using namespace std::chrono;
  // A steady clock does not jump when the system time is changed. Its value has no meaning as a
  // time of day; only differences between two calls count.
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

T_WholeKeywordsHolder::T_WholeKeywordsHolder(TGetCentreOfMainFormEvent AOnCentreOfMainForm,
                                             TOnMainListEntriesKnown AOnMainEntriesKnown,
                                             TOnFileInformation AOnDudFile, TTextoriumList AListType,
                                             bool AUsingStoplist, bool AUsingLemmaList,
                                             TTextTagHandler* aTextTagHandler,
                                             TTagsToTranslateList* TagsToTranslateList)
    : TTextoriumholder(std::move(AOnCentreOfMainForm), std::move(AOnMainEntriesKnown), std::move(AOnDudFile),
                       SharedTextSettings(), AUsingStoplist, AUsingLemmaList, aTextTagHandler,
                       TagsToTranslateList) {
  const settings::QS_keywords_settings_type32 shared = SharedKeywordsSettings();
  fmax_link_span = shared.max_link_distance;
  rt::SetStopState(0);
  SetListType(AListType);
  // The order matters: the link list is given the plot list's address, so the plots must exist
  // first.
  fPlots = std::make_unique<TKWPlotList>(this);
  fKWLinks = std::make_unique<TKWLinkList>(this, fPlots.get());
  fClusterList = std::make_unique<TKWClusterList>(this);
  owned_list_ = std::make_unique<TKeyWordList>(this, &MakeEntryOf<TKeyWordEntry>,
                                               CurrentSignature(rt::CurrentTool()), AListType);
  fKWList = owned_list_.get();
  fKWList->KWSettings = shared;
  fmax_link_span = shared.max_link_distance;
  fmin_link_span = shared.min_link_distance;
  // Replaces the language copied from the shared keywords settings with the one of this holder's
  // text settings.
  fKWList->KWSettings.lang = TextSettings_Language();
  // Takes the statistics of the key-word list, which must therefore have been made and assigned to
  // fKWList before.
  fKWDBList = std::make_unique<TKWDBList>(this, fKWList->KWStats());
  // Comes last, because it registers whichever lists exist at that moment.
  ClearBaseLists();
}

T_WholeKeywordsHolder::~T_WholeKeywordsHolder() {
  // The registry points at the lists: empty it before they go.
  fQSBaseLists.Clear();
  fClusterList.reset();
  // The links go before the plots whose address they were given. In the same way the database list
  // goes before the key-word list that supplied its statistics.
  fKWLinks.reset();
  fPlots.reset();
  fKWDBList.reset();
  fKWList = nullptr;
  owned_list_.reset();
}

settings::QS_keywords_settings_type32 T_WholeKeywordsHolder::KWSettings() const {
  // Without a list the shared settings are returned, so callers such as WriteSettingsToLog need no
  // test of their own.
  if (fKWList == nullptr) return SharedKeywordsSettings();
  return fKWList->KWSettings;
}

TOne_text_stats_rec T_WholeKeywordsHolder::Overall_stats() const {
  // Zeroed first, so a holder without a list or statistics reports all zeros.
  TOne_text_stats_rec r{};
  if (fKWList != nullptr && fKWList->KWStats() != nullptr) r = fKWList->KWStats()->Overall_stats;
  return r;
}

std::unique_ptr<TKeyWordList> T_WholeKeywordsHolder::SetKWsToNil() {
  std::unique_ptr<TKeyWordList> handed;
  // Ownership passes to the caller only if the list in use is the holder's own. For a borrowed
  // list the result is null, and its owner remains responsible for it.
  if (owned_list_ && owned_list_.get() == fKWList) handed = std::move(owned_list_);
  fKWList = nullptr;
  // The database list must let go of the statistics too, since they belong to the list that is
  // leaving.
  if (fKWDBList) fKWDBList->fStatsFileList = nullptr;
  ClearBaseLists();
  return handed;
}

void T_WholeKeywordsHolder::SetKWsToThis(TKeyWordList* aKWList) {
  // The pointer is only borrowed: the caller must keep the list alive until it is replaced or the
  // holder ends. A list in owned_list_ is not released by this.
  fKWList = aKWList;
  if (fKWDBList) fKWDBList->fStatsFileList = fKWList ? fKWList->KWStats() : nullptr;
  ClearBaseLists();
}

// ---- holder slots ------------------------------------------------------------------------------

void T_WholeKeywordsHolder::ClearBaseLists() {
  TTextoriumholder::ClearBaseLists();
  // Absent lists are left out, so the registry holds no null pointers. The database list adds two
  // entries, itself and its list of associates.
  if (fKWList != nullptr) fQSBaseLists.Add(fKWList, fOnGetCentreOfMainForm);
  if (fPlots) fQSBaseLists.Add(fPlots.get(), fOnGetCentreOfMainForm);
  if (fKWLinks) fQSBaseLists.Add(fKWLinks.get(), fOnGetCentreOfMainForm);
  if (fClusterList) fQSBaseLists.Add(fClusterList.get(), fOnGetCentreOfMainForm);
  if (fKWList != nullptr && fKWList->KWStats() != nullptr)
    fQSBaseLists.Add(fKWList->KWStats(), fOnGetCentreOfMainForm);
  if (fKWDBList) {
    fQSBaseLists.Add(fKWDBList.get(), fOnGetCentreOfMainForm);
    fQSBaseLists.Add(fKWDBList->ShowingAssociatesList(), fOnGetCentreOfMainForm);
  }
  RefreshListHeadings();
}

TTextoriumList_set T_WholeKeywordsHolder::GetModifiedLists() {
  TTextoriumList_set set;
  auto note = [&](TQSBaseLemmaMatchCapableList* l) {
    // The null test lets the calls below pass lists that may not exist. The comparison with
    // kListTypeCount keeps the index within the set.
    if (l != nullptr && l->GetModified() != 0 && l->ListType() < kListTypeCount) set.set(l->ListType());
  };
  if (fKWList != nullptr) {
    note(fKWList);
    note(fKWList->KWStats());
  }
  note(fKWDBList.get());
  note(fKWLinks.get());
  note(fClusterList.get());
  return set;
}

void T_WholeKeywordsHolder::AddTextSettingsNotes() {
  // Set before the base notes are made, so that they work with the language of this list.
  if (fKWList != nullptr) SetTextSettings_Language(fKWList->KWSettings.lang);
  TTextoriumholder::AddTextSettingsNotes();
  if (ListType() == lt_keywords_database) {
    AddKWDatabaseNotes();
    return;
  }
  if (ListType() != lt_keywords || fKWList == nullptr) return;
  const settings::QS_keywords_settings_type32& set = fKWList->KWSettings;
  AddNoteDetails(fKWList->DetailsOfCurrentSettings(), 1);
  const std::u16string tab(1, u'\t');
  if (set.first_study_multi_text != 0 && last_counters_.rows_skipped_too_few_texts > 0) {
    // Guards the division when no rows were considered. With 25 of 200 rows skipped the share is
    // 12.5, which whole() rounds to 13.
    const double pct = last_counters_.rows_considered > 0
                           ? last_counters_.rows_skipped_too_few_texts * 100.0 / last_counters_.rows_considered
                           : 0.0;
    const auto whole = [](double v) { return IntToU16(static_cast<long long>(std::llround(v))); };
    fNotes.push_back(tab + kwtexts::PercentIgnoredForConsistency(whole(pct), whole(set.min_text_percent)));
  }
  // Under minimal processing the stop list count is not noted, even when a stop list is in use.
  if (GetFastMinimalProcessing(rt::CurrentTool()) != 0) {
    fNotes.push_back(tab + kwtexts::kMinimalProcessing);
  } else if (Using_Stoplist) {
    fNotes.push_back(tab + kwtexts::FunctionNFound(kwtexts::kStopListItems, IntToU16(fKWList->stoplist_types)));
  }
  // Counts of links, clusters and plots are noted only when the study list is not marked as made
  // from several texts.
  if (set.first_study_multi_text == 0) {
    // A list that does not exist is reported as 0.
    const auto count = [](const TQSBaseDataClass* l) { return IntToU16(l ? l->Count() : 0); };
    fNotes.push_back(tab + kwtexts::FunctionNFound(kwtexts::kKeywordLinks, count(fKWLinks.get())));
    fNotes.push_back(tab + kwtexts::FunctionNFound(kwtexts::kClusters, count(fClusterList.get())));
    fNotes.push_back(tab + kwtexts::FunctionNFound(kwtexts::kPlots, count(fPlots.get())));
  }
}

void T_WholeKeywordsHolder::WriteSettingsToLog(bool AResult, const std::u16string& aProcedure) {
  const settings::QS_keywords_settings_type32 set = KWSettings();
  rt::AddToLogFile(std::u16string(kwtexts::kSettings) + u":");
  rt::AddToLogFile(std::u16string(kwtexts::kLanguage) + u": " + FixedText(set.lang.language_name, kLanguageNameUnits));
  rt::AddToLogFile(std::u16string(kwtexts::kReferenceCorpus) + u": " + FixedText(set.ReferenceCorpus));
  rt::AddToLogFile(std::u16string(kwtexts::kSourceText) + u": " + FixedText(set.source_text_name));
}

void T_WholeKeywordsHolder::UpdateSettingsFromTextbuf(int32_t Atag, TQSBaseDataClass* aList,
                                                      TTextoriumList AListType) {
  TTextoriumholder::UpdateSettingsFromTextbuf(Atag, aList, AListType);
  if (fKWDBList) fKWDBList->GetSettingsFromTEXTBUF();
  // Other tags stop here, so only the settings command changes the list's own record.
  if (Atag != kTagSettingsCommand || fKWList == nullptr) return;
  const settings::QS_keywords_settings_type32 shared = SharedKeywordsSettings();
  settings::QS_keywords_settings_type32& set = fKWList->KWSettings;
  std::memcpy(reinterpret_cast<uint8_t*>(&set) + kLinkBlockOffset,
              reinterpret_cast<const uint8_t*>(&shared) + kLinkBlockOffset, kLinkBlockBytes);
  // Refreshed after the block copy, so the holder's spans agree with the list's record.
  fmax_link_span = set.max_link_distance;
  fmin_link_span = set.min_link_distance;
  set.lang = SharedTextSettings().lang;
  // Fields are taken over one by one, because copying the whole shared record would overwrite what
  // describes the computed list, such as source_text_name.
  set.max_p = shared.max_p;
  set.min_freq = shared.min_freq;
  set.MaxWanted = shared.MaxWanted;
  set.exclude_negative = shared.exclude_negative;
  set.min_bic = shared.min_bic;
  set.min_log_ratio = shared.min_log_ratio;
}

void T_WholeKeywordsHolder::UpdateSearchReplaceFilenames(const std::u16string& original,
                                                         const std::u16string& replacement) {
  TTextoriumholder::UpdateSearchReplaceFilenames(original, replacement);
  if (fKWList == nullptr) return;
  settings::QS_keywords_settings_type32& set = fKWList->KWSettings;
  TQSStatsList* stats = fKWList->KWStats();
  // A source text that still exists is kept. Only a missing one is replaced, and then by the first
  // file in the statistics, provided that file can be found.
  if (FileExists(FixedText(set.source_text_name)) || stats == nullptr || stats->Count() == 0) return;
  const std::u16string first = stats->EntryFullFilename(0);
  if (!FileExists(first)) return;
  // Cleared first, so a shorter new name is not followed by the end of the old one.
  std::memset(set.source_text_name, 0, sizeof set.source_text_name);
  std::memcpy(set.source_text_name, first.data(), std::min(first.size(), kMaxSourceName) * sizeof(char16_t));
}

// The key-word kind of the keyword file as far as this holder has lists:
// the base part, the keyword settings, the colours, the notes, the text
// settings and the key-word list.
bool T_WholeKeywordsHolder::SaveToStream(TQSStream& s) {
  if (fKWList == nullptr) return false;
  try {
    const bool database = ListType() == lt_keywords_database;
    // A database holder without its database list has nothing to write, so it fails before the
    // stream is touched.
    if (database && !fKWDBList) return false;
    // The main count must be set before the base part is written, and it comes from the database
    // list or the key-word list, depending on the kind.
    SetTextoriumHolderMainListCount(database ? fKWDBList->Count() : fKWList->Count());
    // A keyword file carries the keywords tool's signature whichever tool
    // is current (key words may be computed while the word-list tool is).
    fCheck.signature = CurrentSignature(kKeywordsTool);
    if (!TTextoriumholder::SaveToStream(s)) return false;
    // A copy is handed to the writer, so the list's own record stays as it is.
    settings::QS_keywords_settings_type32 set = fKWList->KWSettings;
    bool ok = KWSettingsSaved(s, set);
    // Each part is written only if the one before it succeeded, and the sequence is the layout of
    // the file: a reader has to take the parts in the same order.
    ok = ok && SavedColours(s);
    ok = ok && WriteStringList(s, fNotes);
    ok = ok && SavedTextSettings(s);
    ok = ok && (database ? fKWDBList->SaveToStream(s) : fKWList->SaveToStream(s));
    // The further lists belong only to the key-word kind; a database ends with its own list.
    ok = ok && (database || SavedKeyWordKindLists(s));
    return ok;
  } catch (const std::exception&) {
    // An exception becomes a failure text and a false result, so callers have one way of failing
    // to handle. Parts already written stay in the stream.
    rt::FailUnlessSaid(u"could not write the key words: " + rt::CaughtExceptionText());
    return false;
  }
}

}  // namespace qs
