// The vedivarance holder: lists, notes and services; the runs are in
// VedivaranceRun.cpp.
#include "vedivarance/VedivaranceHolder.h"

#include <algorithm>
#include <unordered_map>

#include "engine/SmallRoutines.h"
#include "lemmatix.h"
#include "platform/encodings.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/user_filter_library.h"
#include "reader/TagHandler.h"
#include "reader/TagSwapLists.h"
#include "results/Signatures.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"
#include "vedivarance/CollocSpan.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/HitlinerUnitState.h"
#include "vedivarance/TagPositions.h"
#include "vedivarance/VedivaranceList.h"
#include "vedivarance/VedivaranceTexts.h"
#include "wordlists/WholeWordlistHolder.h"

namespace qs {
namespace {

// Builds and takes down the holder of a vedivarance and provides what its lists share:
// registration, saved tags, search words, stop list, user filter, duplicate marking and notes. The
// main list works through pointers to the holder's settings, file list, saved tags and search
// words, so it sees later changes to them. ClearBaseLists has to run again whenever a list object
// is made or replaced. CopySearchWordItemsToFSWSEtc prepares the hit counter that
// AddNotesOnSWResults later turns into hits per search word. The stop state is process-wide and
// cuts short both the duplicate pass and the threshold test.
settings::TTextsett_rec32 SharedTextSettings() {
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  return ts;
}

constexpr char16_t kTab = u'\t';

// The bound is tested before the element, so a text that fills its array without a zero is taken
// whole and nothing beyond it is read.
template <size_t N>
std::u16string FixedText(const char16_t (&a)[N]) {
  size_t n = 0;
  while (n < N && a[n] != 0) ++n;
  return std::u16string(a, n);
}

std::u16string Tabs(int n) { return std::u16string(static_cast<size_t>(n), kTab); }

// Level 0 and levels above 5 alike give "none", so an unexpected byte in the settings still yields
// a text for the notes.
const char16_t* StopLevelName(uint8_t level) {
  switch (level) {
    case 1: return u"punctuation";
    case 2: return u"end of sentence";
    case 3: return u"end of paragraph";
    case 4: return u"end of heading";
    case 5: return u"end of section";
    default: return u"none";
  }
}

}  // namespace

// With exclusion on, the window follows the context horizons; otherwise it is 50 on both sides,
// not empty. The result goes into the shared unit state, so it replaces whatever an earlier holder
// left there.
void SetDefaultExclusionWindow(const settings::TConcSettingsRec32& s) {
  THitlinerUnitState& st = HitlinerUnitState();
  if (s.WithExclusion) {
    const TSpanPositions span = CollocSpan(s.ContextHorizons[0], s.ContextHorizons[1]);
    st.exclusion_left = span.left;
    st.exclusion_right = span.right;
  } else {
    st.exclusion_left = 50;
    st.exclusion_right = 50;
  }
}

// ---- construction ----------------------------------------------------------------------------

T_WholeHitlinerHolder::T_WholeHitlinerHolder(TGetCentreOfMainFormEvent AOnCentreOfMainForm,
                                             TOnMainListEntriesKnown AOnMainEntriesKnown, TOnFileInformation AOnDudFile,
                                             TTextoriumList AlistType, bool AUsingStoplist, bool AUsingLemmaList,
                                             TTextTagHandler* aTextTagHandler,
                                             TTagsToTranslateList* TagsToTranslateList)
    : TTextoriumholder(std::move(AOnCentreOfMainForm), std::move(AOnMainEntriesKnown), std::move(AOnDudFile),
                       SharedTextSettings(), AUsingStoplist, AUsingLemmaList, aTextTagHandler, TagsToTranslateList) {
  // At 0 a tag section without a marker is read with the short fixed part. ReadTagArray and
  // SavedTagArray replace the value.
  fTagFileTagsVersion = 0;
  preferred_column_for_joint = -1;
  const int32_t signature = CurrentSignature(rt::CurrentTool());
  fTextFilesWithSearchWord =
      std::make_unique<THitlinerFilenamelist>(this, &MakeEntryOf<THitlinerFilenameEntry>, signature);
  SetQSBaseFilenames(fTextFilesWithSearchWord.get());
  // A stop left over from earlier work would make RemoveDuplicateLines end at once and
  // WordMeetsScriptThresholds refuse every word.
  rt::SetStopState(0);
  SetListType(AlistType);
  // Has to be filled before SetDefaultExclusionWindow derives the window from it below.
  GetConcSaveRec(&fSettings);
  fVedivaranceList = std::make_unique<TVedivaranceList>(this, &MakeEntryOf<TVedivaranceEntry>, signature, AlistType);
  // This and the next two are addresses, not copies: when ReadWholeFromStream replaces fSettings
  // or the saved tags, the list works with the new content without being told.
  fVedivaranceList->conc_settings = &fSettings;
  fVedivaranceList->file_list = fTextFilesWithSearchWord.get();
  fVedivaranceList->saved_tags = &fArrayOfSavedTags;
  // Until the collocate list sets it, the exclusion window comes from the settings.
  SetDefaultExclusionWindow(fSettings);
  fTextFilesWithoutSearchWord = std::make_unique<TUnusedFileList>();
  // The derived lists are still null here, so just the main list and the file list are registered.
  // Each list made later needs another call.
  ClearBaseLists();
  // The saved tags are still empty, so this copies the tag file's tags. It must come after the
  // main list is made, because SetTagStringOnlyTags stores its two texts there.
  CopyTagFileTagsToArrayOfSavedTagsDifferent();
  fSWs = std::make_unique<TSearchWordItems>(static_cast<uint32_t>(TextSettings().lang.lcid));
  fVedivaranceList->search_items = fSWs.get();
}

T_WholeHitlinerHolder::~T_WholeHitlinerHolder() {
  ReleaseUserFilter();
  fArrayOfSavedTags.clear();
  NotFoundFilesForNotesList.clear();
  fTextFilesWithoutSearchWord.reset();
  // Cleared before the file list is destroyed, so that no pointer to it is left behind.
  SetQSBaseFilenames(nullptr);
  // The registry refers to the lists that are reset below, so it is emptied first.
  fQSBaseLists.Clear();
  fTextFilesWithSearchWord.reset();
  fVedivaranceList.reset();
  fCollocateList.reset();
  fClusterList.reset();
  fConcPlotList.reset();
  fPatternsList.reset();
  fSWs.reset();
  fReferenceCorpusWordlist.reset();
  fTimeLineList.reset();
}

// A const method that gives a writable reference: the counter belongs to the main list, which is
// reached through a pointer, so the holder's constness does not extend to it.
std::vector<int32_t>& T_WholeHitlinerHolder::SWSFoundCounter() const { return fVedivaranceList->sws_found_counter; }

// ---- registering the lists -------------------------------------------------------------------

void T_WholeHitlinerHolder::ClearBaseLists() {
  if (fTextFilesWithSearchWord) fTextFilesWithSearchWord->GridHeadings().Clear();
  TTextoriumholder::ClearBaseLists();
  // The order fixes each list's index among the holder's lists.
  TQSBaseLemmaMatchCapableList* lists[] = {fVedivaranceList.get(), fCollocateList.get(), fConcPlotList.get(),
                                           fPatternsList.get(),     fClusterList.get(),   fTimeLineList.get(),
                                           fTextFilesWithSearchWord.get()};
  // Lists not made yet are skipped, so later ones move up. With only the main and file lists
  // present the file list is second; once a plot list exists it is third. An index kept from
  // before a call may therefore name another list.
  for (TQSBaseLemmaMatchCapableList* l : lists)
    if (l) fQSBaseLists.Add(l, OnGetCentreOfMainForm());
  RefreshListHeadings();
}

TTextoriumList_set T_WholeHitlinerHolder::GetModifiedLists() {
  TTextoriumList_set set;
  const TQSBaseLemmaMatchCapableList* lists[] = {fVedivaranceList.get(), fClusterList.get(), fConcPlotList.get(),
                                                 fPatternsList.get(),     fCollocateList.get(), fTimeLineList.get()};
  // A type at or beyond kListTypeCount has no place in the set and is passed over. The file list
  // is not looked at, so changes to it do not show in the result.
  for (const TQSBaseLemmaMatchCapableList* l : lists)
    if (l && l->GetModified() != 0 && l->ListType() < kListTypeCount) set.set(l->ListType());
  return set;
}

// ---- saved tags ------------------------------------------------------------------------------

void T_WholeHitlinerHolder::SetTagStringOnlyTags() {
  // Everything is reset first and worked out again from the whole array, so a tag that has gone
  // leaves nothing behind. It must be called again after the array is replaced.
  HasMediaTags = false;
  fVedivaranceList->tag_string_only_on.clear();
  fVedivaranceList->tag_string_only_off.clear();
  for (const TVisibleTagRec& t : fArrayOfSavedTags) {
    if (t.tag.isMediaTag) HasMediaTags = true;
    // When several tags of the same type are marked for this display, the last one in the array
    // wins, because each overwrites the text before it.
    if (t.tag.added.isTagForTagStringOnlyDisplay) {
      if (t.tag.tag_type == on_tag) fVedivaranceList->tag_string_only_on = t.tag.tag;
      if (t.tag.tag_type == off_tag) fVedivaranceList->tag_string_only_off = t.tag.tag;
    }
  }
}

// Returns true when an empty array was filled from the tag file, false when tags already there
// were only refreshed.
bool T_WholeHitlinerHolder::CopyTagFileTagsToArrayOfSavedTagsDifferent() {
  // Used when there is no tag handler, so the loops below run over an empty list. It is static so
  // that the reference bound to it stays valid.
  static const std::vector<TextTagRec> kNone;
  const std::vector<TextTagRec>& tags = TextTagHandler ? TextTagHandler->ArrayOfTagfileTags() : kNone;
  if (fArrayOfSavedTags.empty()) {
    DataHasColourTags = false;
    const TTagColourStyle style = CurrentTagColourStyle();
    for (const TextTagRec& t : tags) {
      fArrayOfSavedTags.push_back(TVisibleTagRec{t.FromSwapFile, false});
      if (t.FromSwapFile.foreground_colour != style.tag_text ||
          t.FromSwapFile.background_colour != style.tag_background)
        DataHasColourTags = true;
    }
    SetTagStringOnlyTags();
    return true;
  }
  // Tags already saved keep their number, order and type. One whose text is also in the tag file
  // takes over its colours, description and added data; tag-file tags that are not among the saved
  // ones are not added.
  for (TVisibleTagRec& saved : fArrayOfSavedTags) {
    for (const TextTagRec& t : tags) {
      if (t.FromSwapFile.tag != saved.tag.tag) continue;
      saved.tag.foreground_colour = t.FromSwapFile.foreground_colour;
      saved.tag.background_colour = t.FromSwapFile.background_colour;
      saved.tag.description = t.FromSwapFile.description;
      saved.tag.added = t.FromSwapFile.added;
      // The first tag-file entry with the same text is the one used.
      break;
    }
  }
  return false;
}

// ---- search words ----------------------------------------------------------------------------

void T_WholeHitlinerHolder::CopySearchWordItemsToFSWSEtc(const TSearchWordItems& items) {
  // The argument must not be fSWs itself, since this would empty it before anything is copied.
  fSWs->Clear();
  fSWs->Options() = items.Options();
  for (int32_t i = 0; i < items.Count(); ++i) {
    const std::u16string typed = items.TypedInWord(i);
    // A typed form that is already present is skipped, so one that several items share goes in
    // once.
    if (fSWs->TypeInIndexOf(typed) < 0) fSWs->AddedSearchWords(typed);
  }
  fVedivaranceList->fsearch_words_to_seek = items.SearchesPlannedCount();
  std::vector<int32_t>& counter = fVedivaranceList->sws_found_counter;
  // The larger number counts: 3 planned searches and 5 items need 5 counters. The counter only
  // grows here, and the counts it holds are kept.
  const size_t planned = static_cast<size_t>(std::max(items.SearchesPlannedCount(), items.Count()));
  if (counter.size() < planned) counter.resize(planned, 0);
}

// ---- stop list and thresholds ----------------------------------------------------------------

void T_WholeHitlinerHolder::LoadStopListIfWanted() {
  const uint8_t tool = static_cast<uint8_t>(rt::CurrentTool());
  // The tool's setting replaces the holder's copy before anything is decided, so fSettings is up
  // to date even when no list gets loaded.
  fSettings.StopListWanted = GetLemmaMatchStopWanted(tool, 2);
  // A list already loaded is not loaded again, even if the file name in the settings has changed
  // since.
  if (!fSettings.StopListWanted || rt::ListLoaded(2)) return;
  const char16_t* name = GetLemmaMatchStopFilename(tool, 2);
  if (!name || !*name) return;
  const int16_t loaded = LoadedOne(tool, name, 2, nullptr, nullptr, nullptr, nullptr,
                                   static_cast<uint32_t>(TextSettings().lang.lcid),
                                   LemmaMatchStopCaseSensitivity(2, tool), 0);
  // Any result but 0 counts as loaded. After a 0 the next call tries again.
  rt::SetListLoaded(2, loaded != 0);
}

bool T_WholeHitlinerHolder::StopListTakesOutLines() const {
  constexpr uint8_t kVedivaranceTool = 1;
  // Asks for the settings of tool 1 whatever the current tool is, and looks at the low byte alone:
  // 0x0100 gives false, 0x0101 gives true.
  return Using_Stoplist && (GetStopListSettings(kVedivaranceTool) & 0xFF) != 0;
}

bool T_WholeHitlinerHolder::WordMeetsScriptThresholds(const settings::TCollocateScriptSettingsRec& t,
                                                      const std::u16string& word, int32_t n_texts,
                                                      int32_t freq) const {
  // Each range includes both ends, so a minimum of 2 and a maximum of 5 accept lengths 2 to 5. The
  // length is counted in UTF-16 units. Once a stop has been asked for, no word passes.
  const int64_t len = static_cast<int64_t>(word.size());
  return rt::StopState() == 0 && t.min_word_length <= len && len <= t.max_word_length && t.min_word_freq <= freq &&
         freq <= t.max_word_freq && t.min_texts <= n_texts && n_texts <= t.max_texts;
}

// ---- the user filter -------------------------------------------------------------------------

void T_WholeHitlinerHolder::BindUserFilter() {
  // The tried flag is set before the checks, so a missing name or function is looked up and logged
  // once, not on every call. ReleaseUserFilter clears it and allows another attempt.
  if (user_filter_bound_ || user_filter_tried_) return;
  user_filter_tried_ = true;
  if (GetUseUserFilter(1) == 0) return;
  const char16_t* name = GetUserDLLFileName();
  if (!name || !*name) {
    rt::AddToLogFile(u"User filter wanted but no library named");
    return;
  }
  // The last argument is the number that ReleaseUserFilter closes, so the two must stay the same.
  user_filter_bound_ = rt::FindLibraryFunction(name, QS_VEDIVARANCE_FILTER_FUNCTION_NAME, 1);
}

void T_WholeHitlinerHolder::ReleaseUserFilter() {
  // Closes only what was bound, so a second call in a row closes nothing.
  if (user_filter_bound_) rt::CloseLibraryFunction(1);
  user_filter_bound_ = false;
  user_filter_tried_ = false;
}

// A hash of what the duplicate test compares: the midpoint, and the 500
// characters from max(0, midpoint - 250) when the line has them, else the
// whole line (lines of different lengths are never equal whole).
uint64_t T_WholeHitlinerHolder::DuplicateKeyHash(const TVedivaranceEntry& e) const {
  const THitlinerEntryRec& d = e.data();
  THolderWord keep;
  const void* line = e.WholeLine(keep);
  const size_t len = WordLength(line);
  const size_t p = static_cast<size_t>(std::max(0, d.base.midpoint - 250));
  // A midpoint of 1000 starts the window at 750, which needs a line of at least 1250 characters; a
  // midpoint of 100 starts it at 0 and needs 500. With fewer characters the whole line is hashed.
  const bool windowed = len >= p + 500;
  const size_t from = windowed ? p : 0;
  const size_t count = windowed ? 500 : len;
  // Positions are in characters but the view is in bytes. In Unicode text a window from character
  // 750 starts at byte 1500 and is 1000 bytes long.
  const size_t unit = Unicode() ? 2 : 1;
  const std::string_view bytes =
      line ? std::string_view(static_cast<const char*>(line) + from * unit, count * unit) : std::string_view();
  // Equal hashes only bring lines into one group; IsDuplicateOf makes the decision, so a chance
  // match costs one comparison and loses no line.
  uint64_t h = std::hash<std::string_view>{}(bytes);
  // The shift leaves the lowest bit free for the window flag: midpoint 1000 with a full window
  // gives 2001. The 16-bit cast keeps a negative midpoint from filling all the upper bits.
  h ^= (static_cast<uint64_t>(static_cast<uint16_t>(d.base.midpoint)) << 1 | (windowed ? 1u : 0u)) *
       0x9E3779B97F4A7C15ull;
  return h;
}

// ---- duplicates ------------------------------------------------------------------------------

int32_t T_WholeHitlinerHolder::RemoveDuplicateLines(const TProgressPercent& AProgress) {
  // Marks duplicates as deleted but leaves them in the list, and returns how many this pass
  // marked. Of several equal lines the earliest stays.
  TVedivaranceList& list = *fVedivaranceList;
  const int32_t n = list.Count();
  // The test compares whole lines: each short line is read back once.
  const TWholeLinesForAPass whole_lines(list);
  // Lines are grouped by a hash of their midpoint and the text the
  // duplicate test compares; within a group each line is compared with the
  // earlier lines kept.
  std::unordered_map<uint64_t, std::vector<int32_t>> groups;
  groups.reserve(static_cast<size_t>(n));
  int32_t marked = 0;
  // Gives about a hundred progress reports: 2500 lines make a step of 25. The lower limit of 1
  // keeps the remainder below from dividing by zero in short lists.
  const int32_t step = std::max(1, n / 100);
  for (int32_t r = 0; r < n; ++r) {
    if (r % step == 0) {
      rt::MaybeYield();
      // The product is taken in 64 bits because r * 100 passes the Int32 range at about 21 million
      // lines.
      if (AProgress) AProgress(static_cast<int32_t>(int64_t{r} * 100 / std::max(1, n)), true);
    }
    // Stopping early does not undo anything: lines marked so far stay marked and are counted in
    // the result.
    if (rt::StopState() != 0) break;
    TVedivaranceEntry* e = list.VedivaranceEntry(r);
    // Lines deleted earlier join no group, so they cannot turn a later line into a duplicate, and
    // they are not counted again.
    if (!e || e->deleted) continue;
    // Duplicates are found only within a group. DuplicateKeyHash must therefore give the same
    // value for any two lines that IsDuplicateOf calls equal, and the two have to change together.
    std::vector<int32_t>& group = groups[DuplicateKeyHash(*e)];
    bool duplicate = false;
    for (int32_t q : group) {
      const TVedivaranceEntry* earlier = list.VedivaranceEntry(q);
      if (earlier && e->IsDuplicateOf(*earlier)) {
        duplicate = true;
        break;
      }
    }
    if (duplicate) {
      e->deleted = true;
      ++marked;
    } else {
      // Only lines that stay are kept for comparison, so a line repeated a thousand times leaves
      // one entry in its group.
      group.push_back(r);
    }
  }
  return marked;
}

// ---- notes -----------------------------------------------------------------------------------

void T_WholeHitlinerHolder::AddTextSettingsNotes() {
  TTextoriumholder::AddTextSettingsNotes();
  const settings::TConcSettingsRec32& s = fSettings;
  AddNoteDetails(fVedivaranceList->DetailsOfCurrentSettings(), 1);
  if (!NotFoundFilesForNotesList.empty()) {
    // The number of the last pair is reported as the total, so whoever fills the list must store a
    // running count.
    const int32_t unused = NotFoundFilesForNotesList.back().second;
    AddOneDuringMainComputationNote(
        QSFormat(vtexts::kTotalXEquals, {QSFormat(vtexts::kXNotFound, {vtexts::kSearchWord}), QSNum(unused)}));
    for (const auto& name : NotFoundFilesForNotesList)
      fNotes.push_back(Tabs(2) + QSFormat(vtexts::kNotFoundIn, {name.first}));
    fNotes.push_back(Tabs(2) + vtexts::kSaveTextFileDataCanList);
  }
  AddOneDuringMainComputationNote(QSFormat(vtexts::kNmanyCharactersSavedPerEntry, {QSNum(s.CharactersToSaveOnDisk)}));
  AddOneDuringMainComputationNote(std::u16string(vtexts::kContextPlain) + u":" +
                                  FixedText(s.Contextword));
  AddOneDuringMainComputationNote(std::u16string(vtexts::kExcluding) + u":" +
                                  FixedText(s.Exclusionword));
  AddOneDuringMainComputationNote(QSFormat(vtexts::kCollocateHorizonsXToY,
                                           {u"L" + QSNum(s.CollocHorizons[0]), u"R" + QSNum(s.CollocHorizons[1])}));
  AddOneDuringMainComputationNote(QSFormat(vtexts::kContextWordHorizonsXToY,
                                           {u"L" + QSNum(s.ContextHorizons[0]), u"R" + QSNum(s.ContextHorizons[1])}));
  // The words to the left and right of the search word that clusters are
  // taken from (the cluster sizes are not these).
  AddOneDuringMainComputationNote(QSFormat(
      vtexts::kXWordClusters, {u"L" + QSNum(s.ClusterSettingsToLeft), u"R" + QSNum(s.ClusterSettingsToRight)}));
  AddOneDuringMainComputationNote(Unicode() ? vtexts::kUnicode : vtexts::kSingleByteFormat);
  // With minimal processing the notes end here, without the collocate settings and the counts of
  // the derived lists.
  if (GetFastMinimalProcessing(static_cast<uint8_t>(rt::CurrentTool()))) {
    AddOneDuringMainComputationNote(vtexts::kMinimalProcessing);
    return;
  }
  // A list that was never made is reported with 0 rows.
  auto rows = [](const TQSBaseLemmaMatchCapableList* l) { return QSNum(l ? l->Count() : 0); };
  AddOneDuringMainComputationNote(QSFormat(vtexts::kCurrentXSettings, {vtexts::kCollocate}));
  // Goes straight into fNotes with two tabs, as do the next four, so that they stand indented
  // below the heading just added.
  fNotes.push_back(Tabs(2) + StopLevelName(s.CollocatesStopAt));
  fNotes.push_back(Tabs(2) + QSFormat(vtexts::kMinimumLengthLetters, {QSNum(s.CollocMinLength)}));
  fNotes.push_back(Tabs(2) + QSFormat(vtexts::kMinimumXIs, {vtexts::kFrequency, QSNum(s.CollocMinFreq)}));
  fNotes.push_back(Tabs(2) + QSFormat(vtexts::kMinimumXIs, {vtexts::kTexts, QSNum(s.CollocMinTexts)}));
  fNotes.push_back(Tabs(2) + QSFormat(vtexts::kFunctionNFound, {vtexts::kCollocates, rows(fCollocateList.get())}));
  if (Using_Stoplist)
    AddOneDuringMainComputationNote(QSFormat(
        vtexts::kFunctionNFound, {vtexts::kStopListItems, QSNum(fCollocateList ? fCollocateList->stoplist_types : 0)}));
  AddOneDuringMainComputationNote(QSFormat(vtexts::kFunctionNFound, {vtexts::kPatterns, rows(fPatternsList.get())}));
  AddOneDuringMainComputationNote(QSFormat(vtexts::kFunctionNFound, {vtexts::kClusters, rows(fClusterList.get())}));
  AddOneDuringMainComputationNote(QSFormat(vtexts::kFunctionNFound, {vtexts::kPlots, rows(fConcPlotList.get())}));
  AddOneDuringMainComputationNote(QSFormat(vtexts::kFunctionNFound, {vtexts::kTimelines, rows(fTimeLineList.get())}));
}

void T_WholeHitlinerHolder::AddNotesOnSWResults() {
  const std::vector<int32_t>& counter = fVedivaranceList->sws_found_counter;
  // Counter and search words are matched by index, and a word beyond the end of the counter gets 0
  // hits. This comes first because the percentages below read the hits back.
  for (int32_t i = 0; i < fSWs->Count(); ++i)
    fSWs->SetHits(i, i < static_cast<int32_t>(counter.size()) ? counter[static_cast<size_t>(i)] : 0);
  if (StopListTakesOutLines())
    AddOneDuringMainComputationNote(
        QSFormat(vtexts::kFunctionNFound, {vtexts::kStopListItems, QSNum(fVedivaranceList->stoplist_tokens)}));
  const int32_t lines = fVedivaranceList->Count();
  AddOneDuringMainComputationNote(QSFormat(vtexts::kFunctionNFound, {vtexts::kVedivarance, QSNum(lines)}));
  // Also keeps the percentage below from dividing by zero.
  if (lines <= 0) return;
  // Reaching the limit exactly is reported too. The comparison uses the total of all lines, not
  // the lines of one search word.
  if (lines >= fSettings.EntriesWantedPerSW)
    AddOneDuringMainComputationNote(QSFormat(vtexts::kXReachedYourPresetLimitsY, {vtexts::kEntries, QSNum(lines)}));
  if (fSWs->Count() > 1) {
    for (int32_t i = 0; i < fSWs->Count(); ++i) {
      const int32_t hits = fSWs->GetHitsFound(i);
      // The percentage is cut to a whole number: 1 hit in 3 lines gives 33. Widening hits before
      // the multiplication keeps large counts from overflowing.
      AddOneDuringMainComputationNote(QSFormat(
          vtexts::kNmanyXFoundForXPercent,
          {QSNum(hits), vtexts::kEntries, fSWs->TypedInWord(i), QSNum(static_cast<long long>(hits) * 100 / lines)}));
    }
  }
}

void T_WholeHitlinerHolder::WriteSettingsToLog(bool AResult, const std::u16string& aProcedure) {
  // The entry holds the procedure's name and its result, not the values of the settings.
  rt::AddToLogFile(std::u16string(vtexts::kSettings) + u": " + aProcedure + u" success: " +
                   (AResult ? u"True" : u"False"));
}

}  // namespace qs
