// The vedivarance file: T_WholeHitlinerHolder's SaveToStream,
// ReadWholeFromStream and saved-tags section. Layout in VedivaranceFile.h.
#include "vedivarance/VedivaranceFile.h"

#include <algorithm>
#include <cstring>

#include "engine/Progress.h"
#include "engine/StreamForms.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "reader/TagSwapLists.h"
#include "results/ResultFileHeader.h"
#include "results/TextoriumholderTexts.h"
#include "search/SearchItems.h"
#include "setstore7.h"
#include "vedivarance/CollocSpan.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/LineDisplayEngine.h"
#include "vedivarance/Patterns.h"
#include "vedivarance/PlotList.h"
#include "vedivarance/Timeline.h"
#include "vedivarance/VedivaranceClusters.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "vedivarance/VedivaranceStreams.h"
#include "vedivarance/StreamFailure.h"

namespace qs {

// Writes a finished vedivarance to a stream and reads it back section by section, so the saving
// and the reading code have to change together. The settings come early because their layout level
// and work-done bytes decide which later sections are present. Reading fills the holder's own
// lists in place, creates the derived lists it lacks, and passes process-wide search-word values
// to the line reader through a context. Both directions take no further section after one has
// failed, and return false. The settings record is stored as raw memory, so its size must equal
// the byte count of the file format.
static_assert(sizeof(settings::TConcSettingsRec32) == kConcSettingsBytes);

// The reference lets callers assign through the call. The value outlasts a read and stays until a
// later read gets as far as the search words.
bool& LinesCarrySearchWordTagFlag() {
  static bool flag = false;
  return flag;
}

// Indexed like the search words and refilled only when the lines carry no flag, so its content has
// a meaning only while LinesCarrySearchWordTagFlag() is false.
std::vector<bool>& SearchWordContainsPairedTags() {
  static std::vector<bool> table;
  return table;
}

// The last unit is overwritten even when it held text, so a text that fills its whole array loses
// its final unit.
void TerminateConcSettingsTexts(settings::TConcSettingsRec32& rec) {
  rec.Searchword[settings::layout::kConcWordUnits - 1] = 0;
  rec.Exclusionword[settings::layout::kConcWordUnits - 1] = 0;
  rec.Contextword[settings::layout::kConcWordUnits - 1] = 0;
}

namespace {

// Stops at the first zero, or takes all N units when there is none, so an array without a
// terminator is not read past its end.
template <size_t N>
std::u16string FixedText(const char16_t (&a)[N]) {
  return std::u16string(a, std::find(a, a + N, u'\0'));
}

// Clears the process-wide busy flag on every path out of the reader.
struct BusyCleared {
  ~BusyCleared() { GlobalBusyDontShowData() = false; }
};

}  // namespace

// ---- saved tags ------------------------------------------------------------------------------

bool T_WholeHitlinerHolder::SavedTagArray(TQSStream& s) {
  return StreamBody(u"could not write the tag list", [&] {
    // The tags below are written in the long form, which the reader chooses by a version above 0.
    // A holder still at version 0 is therefore raised first, and keeps the raised version after
    // the save.
    fTagFileTagsVersion = std::max(kMinSavedTagsVersion, fTagFileTagsVersion);
    // The marker stands where the other form has its count. As the largest Int32 it lets the
    // reader tell the two forms apart by the first integer alone.
    bool ok = s.WriteInt32(kSavedTagsMarker) && s.WriteInt32(static_cast<int32_t>(fArrayOfSavedTags.size())) &&
              s.WriteInt32(fTagFileTagsVersion);
    for (size_t i = 0; ok && i < fArrayOfSavedTags.size(); ++i) {
      const TVisibleTagRec& t = fArrayOfSavedTags[i];
      uint8_t b[kStoredTagFixedBytes];
      StoredTagFixedToBytes(t.tag, b);
      ok = s.WriteBuffer(b, sizeof b) && WriteAString(s, t.tag.tag) && WriteAString(s, t.tag.description) &&
           s.WriteByte(t.sem_colorir ? 1 : 0);
    }
    return ok;
  });
}

// Collects the tags in a local list and hands them over only after the last one, so a section that
// breaks off leaves the holder's tags and tag version as they were.
bool T_WholeHitlinerHolder::ReadTagArray(TQSStream& s) {
  return StreamBody(u"could not read the tag list", [&] {
    DataHasColourTags = false;
    int32_t first = 0, count = 0;
    // Kept when the section has no marker, because that form stores no version of its own.
    int32_t version = fTagFileTagsVersion;
    if (!s.ReadInt32(first)) {
      rt::Fail(u"saved tags: cut short");
      return false;
    }
    if (first == kSavedTagsMarker) {
      if (!s.ReadInt32(count) || !s.ReadInt32(version)) {
        rt::Fail(u"saved tags: cut short");
        return false;
      }
    } else {
      count = first;
    }
    const size_t fixed = version > 0 ? kStoredTagFixedBytes : kStoredTagFixedBytesV0;
    // A tag takes its fixed bytes, two string lengths and a byte at least.
    const int64_t least = static_cast<int64_t>(fixed) + 9;
    // The product is taken in 64 bits so that a huge count cannot wrap round. In the long form a
    // tag needs at least 84 + 9 = 93 bytes, so a count of 1000 is refused unless 93000 bytes are
    // left.
    if (version < 0 || count < 0 || static_cast<int64_t>(count) * least > s.Remaining()) {
      rt::Fail(u"saved tags: count or version beyond the data");
      return false;
    }
    const TTagColourStyle style = CurrentTagColourStyle();
    TarrayOfSavedTags tags;
    bool colours = false;
    for (int32_t i = 0; i < count; ++i) {
      TVisibleTagRec t{};
      // Sized for the long form. The short form fills only its beginning, and fixed tells the
      // conversion how many bytes are valid.
      uint8_t b[kStoredTagFixedBytes];
      uint8_t sem = 0;
      if (!s.ReadBuffer(b, fixed)) {
        rt::Fail(u"saved tags: a tag is cut short");
        return false;
      }
      StoredTagFixedFromBytes(b, fixed, t.tag);
      // Text in the colour of its background could not be seen, so such a tag takes the pair of
      // the current style. This has to precede the next test, which would otherwise count the tag
      // as coloured.
      if (t.tag.foreground_colour == t.tag.background_colour) {
        t.tag.foreground_colour = style.tag_text;
        t.tag.background_colour = style.tag_background;
      }
      if (t.tag.foreground_colour != style.tag_text || t.tag.background_colour != style.tag_background)
        colours = true;
      if (!ReadAString(s, t.tag.tag) || !ReadAString(s, t.tag.description) || !s.ReadByte(sem)) {
        rt::Fail(u"saved tags: a tag is cut short");
        return false;
      }
      t.sem_colorir = sem != 0;
      // A tag without its text is consumed and dropped.
      if (!t.tag.tag.empty()) tags.push_back(std::move(t));
    }
    fTagFileTagsVersion = version;
    fArrayOfSavedTags = std::move(tags);
    DataHasColourTags = colours;
    // Needs the new tags in place, since it scans fArrayOfSavedTags.
    SetTagStringOnlyTags();
    return true;
  });
}

// ---- work done -------------------------------------------------------------------------------

void T_WholeHitlinerHolder::WorkDoneFromSettings() {
  // Any byte other than zero counts as computed. These flags later decide which derived lists
  // ReadWholeFromStream expects in the stream; SaveToStream does the reverse and writes only 0 or
  // 1.
  work_done.Association_computed = fSettings.AssociationComputed != 0;
  work_done.Clusters_computed = fSettings.ClustersComputed != 0;
  work_done.Collocates_computed = fSettings.CollocatesComputed != 0;
  work_done.Patterns_computed = fSettings.PatternsComputed != 0;
  work_done.Plot_computed = fSettings.PlotComputed != 0;
  work_done.Timeline_computed = fSettings.TimelineComputed != 0;
}

// ---- saving ----------------------------------------------------------------------------------

bool T_WholeHitlinerHolder::SaveToStream(TQSStream& s) {
  // The count belongs to the holder data that the base class writes, so it must be set before the
  // call below.
  SetTextoriumHolderMainListCount(fVedivaranceList->Count());
  if (!TTextoriumholder::SaveToStream(s)) return false;
  try {
    // The version is only ever raised: a list at version 5 goes to 13, one at 20 stays at 20.
    if (fCollocateList)
      fCollocateList->SetVersionNumber(std::max(kMinCollocateFileVersion, fCollocateList->GetVersionNumber()));
    // From here the holder's own settings are changed, not a copy, so they agree with the file
    // afterwards. A level above 0 announces the search-word section.
    fSettings.LayoutLevel = kCurrentConcLayoutLevel;
    OldCollocateLayoutLevel() = kCurrentConcLayoutLevel;
    fSettings.LinesCarrySWTagFlag = 1;
    // Association has no section of its own, so its byte follows the flag alone, while the five
    // below also need their list to exist.
    fSettings.AssociationComputed = work_done.Association_computed ? 1 : 0;
    // The reader expects a section for each byte that is set. A list flagged as computed but
    // absent is stored as 0, or the sections after it would be read from the wrong place.
    fSettings.CollocatesComputed = work_done.Collocates_computed && fCollocateList ? 1 : 0;
    fSettings.PatternsComputed = work_done.Patterns_computed && fPatternsList ? 1 : 0;
    fSettings.PlotComputed = work_done.Plot_computed && fConcPlotList ? 1 : 0;
    fSettings.TimelineComputed = work_done.Timeline_computed && fTimeLineList ? 1 : 0;
    fSettings.ClustersComputed = work_done.Clusters_computed && fClusterList ? 1 : 0;

    // Written as one block of memory, which makes the order and padding of the record's fields
    // part of the file format.
    bool ok = s.WriteBuffer(&fSettings, kConcSettingsBytes);
    ok = ok && fTextFilesWithSearchWord->SaveToStream(s);
    ok = ok && WriteStringList(s, fNotes);
    ok = ok && SavedTextSettings(s);
    ok = ok && SavedTagArray(s);
    ok = ok && fSWs->SaveToStream(s);
    ok = ok && SaveVedivaranceList(s, *fVedivaranceList);
    ok = ok && SaveUnusedFileList(s, *fTextFilesWithoutSearchWord);
    // The tests use the bytes just stored, not work_done, so the sections written match what the
    // settings announce. The order of these five must stay that of the reader.
    if (ok && fSettings.ClustersComputed) ok = fClusterList->SaveToStream(s);
    if (ok && fSettings.CollocatesComputed) ok = fCollocateList->SaveToStream(s);
    if (ok && fSettings.PlotComputed) ok = fConcPlotList->SaveToStream(s);
    if (ok && fSettings.PatternsComputed) {
      fPatternsList->SetVersionNumber(std::max(kMinPatternsFileVersion, fPatternsList->GetVersionNumber()));
      ok = fPatternsList->SaveToStream(s);
    }
    if (ok && fSettings.TimelineComputed) ok = fTimeLineList->SaveToStream(s);
    return ok;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write the vedivarance: " + rt::CaughtExceptionText());
    return false;
  }
}

// ---- reading ---------------------------------------------------------------------------------

bool T_WholeHitlinerHolder::ReadWholeFromStream(TQSStream& s) {
  BusyCleared busy_cleared;
  bool ok = false;
  try {
    // The list type and the holder version tested next come from what the base class reads here.
    if (!TTextoriumholder::ReadWholeFromStream(s)) return false;
    if (ListType() != lt_vedivarance) {
      rt::Fail(u"the file holds no vedivarance");
      return false;
    }
    fQS4data = false;
    // Only the current settings layout is known: older holder versions are refused.
    if (TextoriumHolderVersionNumber() < kMinWrittenHolderVersion) {
      rt::Fail(u"vedivarance file: holder version " + QSNum(TextoriumHolderVersionNumber()) +
                    u" is older than this system reads");
      return false;
    }
    // Read into a local record first, so a short read leaves fSettings unchanged.
    settings::TConcSettingsRec32 read{};
    ok = s.ReadBuffer(&read, kConcSettingsBytes);
    if (!ok) {
      rt::Fail(u"vedivarance file: the settings are cut short");
    } else {
      TerminateConcSettingsTexts(read);
      fSettings = read;
      WorkDoneFromSettings();
      // Only this one field is borrowed from the shared settings. It is filled in before the whole
      // record is handed to SetConcSaveRec below.
      if (fSettings.tag_display_distance == 0) {
        settings::TConcSettingsRec32 shared{};
        GetConcSaveRec(&shared);
        fSettings.tag_display_distance = shared.tag_display_distance;
      }
    }
    if (ok) {
      ok = fTextFilesWithSearchWord->ReadFromStream(s);
      SetAtLeastOneTextFileInPlace(fTextFilesWithSearchWord->TextFilesStillInPlace());
      if (!ok) rt::Fail(u"vedivarance file: bad file list");
    }
    rt::MaybeYield();
    if (ok && !(ok = ReadStringList(s, fNotes))) rt::Fail(u"vedivarance file: bad notes");
    rt::MaybeYield();
    ok = ok && ReadTextSettings(s);
    rt::MaybeYield();
    ok = ok && ReadTagArray(s);
    rt::MaybeYield();
    if (ok) {
      SetConcSaveRec(&fSettings);
      const int32_t left = fSettings.CollocHorizons[0], right = fSettings.CollocHorizons[1];
      // A collocate list that exists already gets the file's horizons here even if the file has no
      // collocate section. Without a list the cast gives null and nothing is done.
      if (auto* colloc = dynamic_cast<TCollocateList*>(fCollocateList.get())) {
        SetupCollocHorizons(colloc->GridHeadings(), TCollocateList::StandardHeadingCount(), left, right);
        colloc->CollocateSettings.setting_of_spans = CollocSpan(left, right);
      }
      OldCollocateLayoutLevel() = fSettings.LayoutLevel;
      SetQSBaseListsLCIDToTextSettingsLCID();
      LibraryProgress().ProgressShortMessage(FixedText(TextSettings().lang.language_name));

      // At level 0 a read here would consume the start of the vedivarance list, so the words come
      // from the settings text and the lines count as carrying no flag.
      if (fSettings.LayoutLevel > 0) {
        ok = fSWs->ReadFromStream(s);
        if (!ok) rt::Fail(u"vedivarance file: bad search words");
        LinesCarrySearchWordTagFlag() = fSettings.LinesCarrySWTagFlag != 0;
      } else {
        LinesCarrySearchWordTagFlag() = false;
        fSWs->Clear();
        fSWs->AddedSearchWords(FixedText(fSettings.Searchword));
      }
      std::vector<bool>& paired = SearchWordContainsPairedTags();
      // Words beyond the end of the plain list stay false: with three search words and two plain
      // forms, the third entry is false.
      if (!LinesCarrySearchWordTagFlag()) {
        settings::TTextsett_rec32 shared{};
        GetTextSettings(&shared);
        const std::vector<std::u16string>& plain = fSWs->ComputePlainSearchWords();
        paired.assign(static_cast<size_t>(fSWs->Count()), false);
        for (size_t i = 0; i < paired.size() && i < plain.size(); ++i)
          paired[i] = ContainsPairedTagMarkup(shared.ignore_tags, plain[i]);
      }

      TVedivaranceListReadContext ctx;
      ctx.files = fTextFilesWithSearchWord.get();
      ctx.texts_in_place = GetAtLeastOneTextFileInPlace() == tb_true;
      ctx.lines_carry_sw_tag_flag = LinesCarrySearchWordTagFlag();
      ctx.sw_contains_paired_tags = &paired;
      // After bad search words the list is not touched, and list_read stays false.
      const bool list_read = ok && ReadVedivaranceList(s, *fVedivaranceList, ctx);
      ok = list_read;
      if (ctx.old_entry_layout || ctx.old_layout_met) fQS4data = true;
      // With the old layout no further section is read, so the work-done flags are cleared and
      // claim no list that was not loaded.
      if (fQS4data) {
        HasAllDataFields = false;
        work_done = TVedivaranceWorkDoneRec{};
      } else if (list_read) {
        HasAllDataFields = !fVedivaranceList->StoredListInfo().SomeDataFieldsMissing();
        // At list version 14 the next bytes belong to the first derived list, if there is one, and
        // not to an unused-file list.
        if (fVedivaranceList->GetVersionNumber() >= kFirstVersionWithUnusedFiles) {
          ok = ReadUnusedFileList(s, *fTextFilesWithoutSearchWord);
          if (!ok) rt::Fail(u"vedivarance file: bad unused-file list");
        }
        const int32_t signature = fVedivaranceList->Signature();
        bool made = false;
        if (ok && work_done.Clusters_computed) {
          // A missing list or one of another class is replaced, which the static_cast after the
          // read relies on.
          if (!dynamic_cast<TVedivaranceClusterList*>(fClusterList.get())) {
            fClusterList = std::make_unique<TVedivaranceClusterList>(this, signature);
            made = true;
          }
          ok = fClusterList->ReadFromStream(s);
          if (!ok) rt::Fail(u"vedivarance file: bad cluster list");
          auto* clusters = static_cast<TVedivaranceClusterList*>(fClusterList.get());
          // A list of version 10 has its lengths worked out here, one of version 11 keeps them as
          // read.
          if (ok && clusters->GetVersionNumber() <= kLastClusterVersionWithoutLengths) clusters->SetClusterLengths();
        }
        if (ok && work_done.Collocates_computed) {
          // Tested before CollocateListOf is called, while it can still be seen that the holder
          // had no such list.
          made = made || !dynamic_cast<TCollocateList*>(fCollocateList.get());
          TCollocateList& colloc = CollocateListOf(*this);
          colloc.vholder = this;
          SetupCollocHorizons(colloc.GridHeadings(), TCollocateList::StandardHeadingCount(), left, right);
          colloc.CollocateSettings.setting_of_spans = CollocSpan(left, right);
          ok = colloc.ReadFromStream(s);
          if (!ok) rt::Fail(u"vedivarance file: bad collocate list");
        }
        if (ok && work_done.Plot_computed) {
          // Made and registered when the holder has none.
          TConcPlotList& plot = ConcPlotList();
          ok = plot.ReadFromStream(s);
          if (!ok) rt::Fail(u"vedivarance file: bad plot list");
          if (ok && plot.Count() > 0) plot.RebuildOverallEntry();
        }
        if (ok && work_done.Patterns_computed) {
          if (!dynamic_cast<TPatternsList*>(fPatternsList.get())) {
            fPatternsList = std::make_unique<TPatternsList>(this, signature);
            made = true;
          }
          ok = fPatternsList->ReadFromStream(s);
          if (!ok) rt::Fail(u"vedivarance file: bad patterns list");
        }
        if (ok && work_done.Timeline_computed) {
          if (!dynamic_cast<TTimelineList*>(fTimeLineList.get())) {
            fTimeLineList = std::make_unique<TTimelineList>(this, signature);
            made = true;
          }
          ok = fTimeLineList->ReadFromStream(s);
          if (!ok) rt::Fail(u"vedivarance file: bad timeline list");
        }
        // A list object made above has to be registered, even when a later section failed, since
        // the holder's pointer has already changed.
        if (made) ClearBaseLists();
      }
    }
    // A failed read that got past the version check also comes through here, so ok is passed on
    // instead of being taken as true.
    SetUnicode(fVedivaranceList->text_format_unicode);
    ResetListsModified(ok);
    LibraryProgress().ProgressShortMessage(u"");
    if (rt::RuntimeLog().Keeping()) WriteSettingsToLog(ok, u"ReadWholeFromStream");
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read the vedivarance file: " + rt::CaughtExceptionText());
    ok = false;
  }
  if (!ok && rt::FailureMessage().empty()) rt::Fail(u"the vedivarance file is damaged");
  return ok;
}

}  // namespace qs
