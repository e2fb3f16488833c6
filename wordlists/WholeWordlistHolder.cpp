// The word-list holder: its lists, settings, notes and merging.
#include "wordlists/WholeWordlistHolder.h"

#include <algorithm>

#include "results/StatsList.h"
#include "results/TextoriumholderTexts.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "wordlists/DetailedConsistency.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/WholeWordlistHolderTexts.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

// Gives the constructor the shared text settings as a single expression, which the base-class
// initialiser needs. The record is value-initialised first, so no member is indeterminate before
// GetTextSettings fills it.
settings::TTextsett_rec32 SharedTextSettings() {
  settings::TTextsett_rec32 t{};
  GetTextSettings(&t);
  return t;
}

// The key-word list takes its signature from this tool number, whatever tool is current when the
// holder is made; the other lists use the current tool's.
constexpr uint8_t kKeywordsTool = 2;

}  // namespace

// Each list is handed this holder, and the lists are made in the body, after the base is complete.
// Registering and loading settings come last because both use the lists.
T_WholeWordlistHolder::T_WholeWordlistHolder(TGetCentreOfMainFormEvent AOnCentreOfMainForm,
                                             TOnMainListEntriesKnown AOnMainEntriesKnown,
                                             TOnFileInformation AOnDudFile, TTextoriumList aListType,
                                             bool AUsingStoplist, bool AUsingLemmaList,
                                             TTextTagHandler* ATextTagHandler,
                                             TTagsToTranslateList* TagsToTranslateList)
    : TTextoriumholder(std::move(AOnCentreOfMainForm), std::move(AOnMainEntriesKnown), std::move(AOnDudFile),
                       SharedTextSettings(), AUsingStoplist, AUsingLemmaList, ATextTagHandler,
                       TagsToTranslateList) {
  rt::SetStopState(0);
  SetListType(aListType);
  const int32_t signature = CurrentSignature(rt::CurrentTool());
  fKeywordsList = std::make_unique<TKeyWordList>(this, &MakeEntryOf<TKeyWordEntry>, CurrentSignature(kKeywordsTool),
                                                 lt_keywords);
  fDetailedConsistencyList = std::make_unique<TDetailedConsistencyList>(
      this, &MakeEntryOf<TDetailedConsistencyEntry>, signature, lt_detailed_consistency);
  fIndexWords = std::make_unique<TQSWordList>(this, &MakeEntryOf<TWordlistEntry>, signature, lt_wordlist_index);
  fWLWords = std::make_unique<TQSWordList>(this, &MakeEntryOf<TWordlistEntry>, signature, lt_wordlist);
  fStats = std::make_unique<TQSStatsList>(this, &MakeEntryOf<TStatsEntry>, signature);
  // Registers the lists just made. Called any earlier, it would pass over the ones still null.
  ClearBaseLists();
  // The settings tag also makes the override load WordlistSettings, which until here holds only
  // its initial values.
  UpdateSettingsFromTextbuf(kTagSettingsCommand, fWLWords.get(), lt_wordlist);
}

namespace {
// One slot serves all holders. Being a function-local static, it is ready on first use, even from
// another file's static initialiser, and the returned reference serves both reading and setting.
T_WholeWordlistHolder::TWordlistComparer& Comparer() {
  static T_WholeWordlistHolder::TWordlistComparer comparer = nullptr;
  return comparer;
}
}  // namespace

// Affects every holder at once; passing null puts ComparedWordlists back on its failure path.
void T_WholeWordlistHolder::SetWordlistComparer(TWordlistComparer comparer) { Comparer() = comparer; }

TQSComputeResultRec T_WholeWordlistHolder::ComparedWordlists(const std::u16string& Wordlist1Filename,
                                                             const std::u16string& WordList2Filename,
                                                             TKWHandlingAmount Ahandle_amount) {
  if (Comparer() == nullptr) {
    rt::Fail(u"word lists cannot be compared: no keywords computation");
    return {};
  }
  return Comparer()(*this, Wordlist1Filename, WordList2Filename, Ahandle_amount);
}

T_WholeWordlistHolder::~T_WholeWordlistHolder() {
  // The handler was made with a pointer to fStats, so it goes while the statistics list still
  // exists.
  fIndexHandler.reset();
  // The registry points at the lists: empty it before they go.
  fQSBaseLists.Clear();
  fStats.reset();
  fKeywordsList.reset();
  fDetailedConsistencyList.reset();
  // A slot may hold the very pointer fWLWords owns. The loop takes slots by reference so that
  // release() empties the slot itself and clear() then has nothing to delete there.
  for (auto& l : temp_cluster_wordlists)
    if (l && l.get() == fWLWords.get()) (void)l.release();  // the word list is freed once, below
  temp_cluster_wordlists.clear();
  fIndexWords.reset();
  fWLWords.reset();
}

// ---- lists ------------------------------------------------------------------------------

TQSWordList* T_WholeWordlistHolder::GetWordList(TTextoriumList list_type) const {
  // The list stays owned by the holder, so the pointer is good only until SetWordList replaces
  // that list or the holder goes.
  return list_type == lt_wordlist_index ? fIndexWords.get() : fWLWords.get();
}

// Takes ownership of the list. A null list is ignored, so neither member can become null this way.
void T_WholeWordlistHolder::SetWordList(TTextoriumList list_type, std::unique_ptr<TQSWordList> list) {
  if (!list) return;
  (list_type == lt_wordlist_index ? fIndexWords : fWLWords) = std::move(list);
  // The assignment freed the previous list, whose address the registry held, so the registry is
  // rebuilt from the current members.
  ClearBaseLists();
}

TQSWordList* T_WholeWordlistHolder::TempClusterWordList(int32_t i) const {
  // With three lists, 0 to 2 reach a slot while -1 and 3 give nullptr. The sign is tested before
  // the cast to an unsigned type.
  if (i < 0 || static_cast<size_t>(i) >= temp_cluster_wordlists.size()) return nullptr;
  return temp_cluster_wordlists[static_cast<size_t>(i)].get();
}

void T_WholeWordlistHolder::DeleteAllTaggedWords(bool deleting_marked_words) {
  fWLWords->DeleteAllTaggedWords(deleting_marked_words);
}

// Leaves the registry filled, not empty: after the base's part, every list that exists is added
// again. The destructor therefore clears fQSBaseLists directly.
void T_WholeWordlistHolder::ClearBaseLists() {
  TTextoriumholder::ClearBaseLists();
  const TGetCentreOfMainFormEvent& e = fOnGetCentreOfMainForm;
  if (fWLWords) fQSBaseLists.Add(fWLWords.get(), e);
  if (fIndexWords) fQSBaseLists.Add(fIndexWords.get(), e);
  if (fKeywordsList) fQSBaseLists.Add(fKeywordsList.get(), e);
  if (fStats) fQSBaseLists.Add(fStats.get(), e);
  if (fDetailedConsistencyList) {
    fQSBaseLists.Add(fDetailedConsistencyList.get(), e);
    // The relations list is reached through the detailed consistency list, so it is registered
    // under the same null test.
    fQSBaseLists.Add(&fDetailedConsistencyList->DetailedConsistencyRelationsList(), e);
  }
  RefreshListHeadings();
}

void T_WholeWordlistHolder::RefreshListHeadings() {
  TTextoriumholder::RefreshListHeadings();
  // An open index shows the headings its type file keeps.
  if (ListType() == lt_wordlist_index && fIndexHandler && fIndexWords) {
    TGridHeaderList headings = fIndexHandler->TypeFileHeadings();
    // A type file without headings leaves the ones already in the list.
    if (!headings.Empty()) fIndexWords->SetGridHeadings(std::move(headings));
  }
}

// Sets one bit for each checked list whose GetModified is not zero. Relationships belong to the
// index handler, so they can be reported only while an index is open; fKeywordsList is not
// consulted.
TTextoriumList_set T_WholeWordlistHolder::GetModifiedLists() {
  TTextoriumList_set set;
  if (fWLWords && fWLWords->GetModified() != 0) set.set(lt_wordlist);
  if (fIndexWords && fIndexWords->GetModified() != 0) set.set(lt_wordlist_index);
  if (fDetailedConsistencyList && fDetailedConsistencyList->GetModified() != 0) set.set(lt_detailed_consistency);
  if (fStats && fStats->GetModified() != 0) set.set(lt_statistics);
  if (fIndexHandler && fIndexHandler->Relationships().GetModified() != 0) set.set(lt_relationships);
  return set;
}

void T_WholeWordlistHolder::ChangeAllToUnicode() {
  TTextoriumholder::ChangeAllToUnicode();
  // An open index has a Unicode setting of its own, which has to follow the lists'.
  if (fIndexHandler) fIndexHandler->SetIndexHandlerUnicode(true);
}

// ---- settings and notes -----------------------------------------------------------------

void T_WholeWordlistHolder::UpdateSettingsFromTextbuf(int32_t Atag, TQSBaseDataClass* aList,
                                                      TTextoriumList aListType) {
  TTextoriumholder::UpdateSettingsFromTextbuf(Atag, aList, aListType);
  // Other tags leave WordlistSettings as it was.
  if (Atag == kTagSettingsCommand) GetWordlistSettings(&WordlistSettings);
}

void T_WholeWordlistHolder::WriteSettingsToLog(bool AResult, const std::u16string& aProcedure) {
  rt::AddToLogFile(std::u16string(wltexts::kSettings) +
                   QSFormat(wltexts::kSettingsSuccess, {aProcedure, AResult ? u"True" : u"False"}));
}

void T_WholeWordlistHolder::AddTextSettingsNotes() {
  TTextoriumholder::AddTextSettingsNotes();
  AddNoteDetails(fWLWords->DetailsOfCurrentSettings(), 1);
  const std::u16string tab(1, u'\t');
  // These figures are read from fStats, which CompleteWordlist gives the stop-list counts after
  // CheckStops, so they describe the last completed list.
  if (Using_Stoplist) {
    fNotes.push_back(tab + QSFormat(wltexts::kNStoplistTypesRemov, {QSNum(fStats->Overall_stats.stoplist_types_removed)}));
    fNotes.push_back(tab + QSFormat(wltexts::kNStoplistTokensRemo, {QSNum(fStats->Overall_stats.stoplist_tokens_removed)}));
  }
  if (fWLWords->StoredListInfo().HasAffixes()) {
    const uint8_t t = TextSettings_TagTreatment();
    // The test bounds the table lookup: 3 prints kTagTreatments[3], 4 or more prints "?".
    fNotes.push_back(tab + QSFormat(wltexts::kTagTreatmentIs, {t < 4 ? wltexts::kTagTreatments[t] : u"?"}));
  }
  if (fIndexHandler) AddNoteDetails(fIndexHandler->DetailsOfCurrentSettings(true), 1);
}

// ---- merging ----------------------------------------------------------------------------

bool T_WholeWordlistHolder::MergeWith(TTextoriumholder& Another, const std::u16string& AnothersFilename) {
  // The cast gives null for any other kind of holder. Merging with itself is refused too, as rows
  // are moved out of the other holder.
  auto* other = dynamic_cast<T_WholeWordlistHolder*>(&Another);
  if (!other || other == this) return false;
  if (ListType() == lt_relationships) {
    // The relationships lists of the two open indexes merge, re-sorted.
    if (!fIndexHandler || !other->fIndexHandler) return false;
    TQSBaseLemmaMatchCapableList& mine = fIndexHandler->Relationships();
    if (!mine.MergeWith(other->fIndexHandler->Relationships())) return false;
    // Sorts the whole merged list: with 5 rows the range is 0 to 4.
    mine.DoASort(0, 0, mine.Count() - 1);
    return TTextoriumholder::MergeWith(Another, AnothersFilename);
  }
  // The other list's rows are moved: its row count is taken first.
  bool ok = fWLWords->MergeWith(*other->fWLWords);
  // Skipped when the word lists did not merge.
  if (ok) ok = fDetailedConsistencyList->MergeWith(*other->fDetailedConsistencyList);
  // Runs whatever happened before, and its result does not count towards ok.
  fKeywordsList->MergeWith(*other->fKeywordsList);
  // The call stands before "&& ok" so that the statistics merge even after an earlier failure. It
  // must follow the word-list merge, because the count passed is that of the combined rows.
  ok = fStats->MergeWith(*other->fStats, fWLWords->Count(), TypeTokenBasis(WordlistSettings),
                         TypeTokenBasis(other->WordlistSettings)) && ok;
  WordlistCounts.running_words += other->WordlistCounts.running_words;
  // The two type counts part here: types adds up both holders' figures, while types2 is the merged
  // row count. With types of 100 and 80 merging into 150 rows, types becomes 180 and types2 150.
  WordlistCounts.types += other->WordlistCounts.types;
  WordlistCounts.types2 = fWLWords->Count();
  // A false result does not mean nothing changed: rows may have moved and the counts are already
  // added. Only the base's part is left out.
  if (!ok) return false;
  return TTextoriumholder::MergeWith(Another, AnothersFilename);
}

}  // namespace qs
