// The word-list file: T_WholeWordlistHolder's SaveToFile, SaveToStream and
// ReadWholeFromStream, and the 24-byte settings block. Layout in
// WordlistFile.h.
#include "wordlists/WordlistFile.h"

#include <algorithm>

#include "engine/Progress.h"
#include "results/ResultFileHeader.h"
#include "results/StatsList.h"
#include "engine/StreamForms.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "wordlists/DetailedConsistency.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "wordlists/WordlistIndexHandler.h"

namespace qs {

// Stores a word-list holder in a stream and rebuilds it from one, piece by piece in a fixed order:
// holder data, settings block, notes, text settings, then the lists that the list type calls for.
// Save and read must keep the same order, so a change to one needs the matching change in the
// other. SaveToFile picks the route by list type: through the index handler, the base holder or a
// result file made here. A failed piece stops those after it, and exceptions end as false with a
// failure text.
static_assert(sizeof(TWordlist_settings_rec) == kWordlistSettingsBytes);

// The record goes out as it lies in memory, so its field order is part of the file format. The
// size assertion would not notice two fields of equal size changing places.
bool WriteWordlistSettingsBlock(TQSStream& s, const TWordlist_settings_rec& rec) {
  return s.WriteBuffer(&rec, kWordlistSettingsBytes);
}

bool ReadWordlistSettingsBlock(TQSStream& s, TWordlist_settings_rec& rec) {
  // Filled through a local, so a short read leaves the caller's record as it was.
  TWordlist_settings_rec r{};
  if (!s.ReadBuffer(&r, kWordlistSettingsBytes)) return false;
  rec = r;
  return true;
}

namespace {

// Stops at the first zero, or after `units` characters when there is none, so a completely filled
// field is not read past its end. With units 51 and a zero at position 7, the result has 7
// characters.
std::u16string FixedName(const char16_t* p, size_t units) {
  return std::u16string(p, std::find(p, p + units, u'\0'));
}

}  // namespace

bool T_WholeWordlistHolder::SaveToFile(const std::u16string& fname, int32_t cheight, int32_t cwidth,
                                       int32_t pixels) {
  try {
    const TTextoriumList type = ListType();
    if (fIndexHandler && type == lt_wordlist_index) {
      // The index itself is saved, with the index word list's lemma joins.
      TWordlistIndexHandler* index = fIndexHandler.get();
      // Must run before SaveAs, so that the joins are already in the index when it is written.
      fIndexWords->CopyLemmasToIndex(
          [index](bool u, const void* w, int64_t total) { return index->AddHeadWordToExtras(u, w, total); },
          [index](bool u, const void* w, int32_t f, int32_t head) { index->AddVariantToExtras(u, w, f, head); });
      const bool ok = index->SaveAs(fname, fNotes, fIndexWords->GridHeadings());
      // A failed save leaves the modified mark alone.
      if (ok) fIndexWords->SetModified(0);
      return ok;
    }
    if (type == lt_relationships) {
      // Saved with the name of the index it came from; no list without one.
      if (!fIndexHandler) {
        rt::Fail(u"a relationships list is saved only with its index open");
        return false;
      }
      // The name has to be set before the base save, which writes the holder data that carries it.
      SaveAParentFilenameInExtraStuff(fIndexHandler->FileNameOfIndex());
      return TTextoriumholder::SaveToFile(fname, cheight, cwidth, pixels);
    }
    // Index and relationships lists have returned by now, so with an index open only a plain word
    // list passes. The key-word branch below is therefore reached only without an index.
    if (fIndexHandler && type != lt_wordlist) return false;
    if (type != lt_keywords) return TTextoriumholder::SaveToFile(fname, cheight, cwidth, pixels);
    // A key-word list in a word-list holder is saved under the name given.
    std::unique_ptr<TSafeResultFileStream> file = CreateResultFile(fname);
    if (!file) return false;
    // Commit comes last in the chain, so it runs only when the start and the whole stream were
    // written; a false from any step leads to Abandon.
    bool ok = StartSaveToFile(*file, fname, cheight, cwidth, pixels) && SaveToStream(*file) && file->Commit();
    if (!ok) file->Abandon();
    return ok;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not save the word list: " + rt::CaughtExceptionText());
    return false;
  }
}

bool T_WholeWordlistHolder::SaveToStream(TQSStream& s) {
  try {
    const TTextoriumList type = ListType();
    // The count is part of the holder data, so it is set before the base SaveToStream writes that.
    // Types without a case keep the count they had.
    switch (type) {
      case lt_wordlist: SetTextoriumHolderMainListCount(fWLWords->Count()); break;
      case lt_detailed_consistency: SetTextoriumHolderMainListCount(fDetailedConsistencyList->Count()); break;
      case lt_wordlist_index: SetTextoriumHolderMainListCount(fIndexWords->Count()); break;
      case lt_relationships:
        if (!fIndexHandler) return false;
        SetTextoriumHolderMainListCount(fIndexHandler->Relationships().Count());
        break;
      default: break;
    }
    bool ok = TTextoriumholder::SaveToStream(s);
    ok = ok && WriteWordlistSettingsBlock(s, WordlistSettings);
    ok = ok && WriteStringList(s, fNotes);
    ok = ok && SavedTextSettings(s);
    if (!ok) return false;
    // Only ever raises the version: 7 becomes 11, 24 stays. The reader expects a key-word list
    // only above version 0, and the word-list case below always writes one.
    if (fWLWords->GetVersionNumber() < kMinWordlistFileVersion) fWLWords->SetVersionNumber(kMinWordlistFileVersion);
    switch (type) {
      case lt_wordlist:
        ok = fWLWords->SaveToStream(s) && fStats->SaveToStream(s) && fKeywordsList->SaveToStream(s) &&
             KWSettingsSaved(s, fKeywordsList->KWSettings) && SavedColours(s);
        break;
      case lt_detailed_consistency:
        ok = fDetailedConsistencyList->SaveToStream(s) && fStats->SaveToStream(s);
        break;
      case lt_relationships: ok = fIndexHandler->Relationships().SaveToStream(s); break;
      // An index word list adds nothing after the text settings and still succeeds.
      default: break;
    }
    return ok;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write the word list: " + rt::CaughtExceptionText());
    return false;
  }
}

bool T_WholeWordlistHolder::ReadWholeFromStream(TQSStream& s) {
  bool ok = false;
  try {
    if (DiskFileType(Check()) == lt_relationships && !fIndexHandler) {
      // Nothing is read or changed: the list belongs to an open index.
      rt::Fail(u"a relationships list is read only with an index open");
      // This return bypasses the reset at the end of the method, so the flag is cleared here too.
      GlobalBusyDontShowData() = false;
      return false;
    }
    ok = TTextoriumholder::ReadWholeFromStream(s);
    const TTextoriumList type = ListType();
    if (ok && type == lt_relationships) {
      ok = ReadWordlistSettingsBlock(s, WordlistSettings);
      if (!ok) rt::Fail(u"the word-list settings are cut short");
      ok = ok && ReadStringList(s, fNotes);
      ok = ok && ReadTextSettings(s);
      if (ok) {
        // Needs the text settings just read, and comes before the list is read so that the list
        // has its locale by then.
        SetQSBaseListsLCIDToTextSettingsLCID();
        TQSBaseLemmaMatchCapableList& list = fIndexHandler->Relationships();
        // The index's own list is emptied only once the settings, notes and text settings have
        // been read; a failure in those never gets here.
        list.ClearButNotGridHeadings();
        ok = list.ReadFromStream(s);
        list.SetModified(0);
      }
    } else if (ok && (type == lt_wordlist || type == lt_detailed_consistency)) {
      ok = ReadWordlistSettingsBlock(s, WordlistSettings);
      if (!ok) rt::Fail(u"the word-list settings are cut short");
      ok = ok && ReadStringList(s, fNotes);
      ok = ok && ReadTextSettings(s);
      if (ok) {
        SetQSBaseListsLCIDToTextSettingsLCID();
        LibraryProgress().ProgressShortMessage(FixedName(TextSettings().lang.language_name, 51));
        fStats->ClearButNotGridHeadings();
        if (type == lt_detailed_consistency) {
          ok = fDetailedConsistencyList->ReadFromStream(s);
        } else {
          fWLWords->ClearButNotGridHeadings();
          ok = fWLWords->ReadFromStream(s);
          HasAllDataFields = !fWLWords->StoredListInfo().SomeDataFieldsMissing();
        }
        ok = ok && fStats->ReadFromStream(s);
        if (ok) {
          // Texts are checked as stored, and always for a list of one text.
          TStoredListInfoHolder& info = fWLWords->StoredListInfo();
          info.SetTextsChecked(info.TextsChecked() || fWLWords->BasedOnOneTextFile());
          fStats->SetSortToFNameSort();
          // Both bounds are inclusive: 5 rows sort from 0 to 4, and an empty list passes 0 and -1.
          // The sort order is chosen first, on the line above.
          fStats->DoASort(1, 0, fStats->Count() - 1);
        }
        // Files of word-list version 0 end after the statistics list.
        if (ok && type == lt_wordlist && fWLWords->GetVersionNumber() > 0) {
          fKeywordsList->ClearButNotGridHeadings();
          ok = fKeywordsList->ReadFromStream(s) && KWSettingsRead(s, fKeywordsList->KWSettings) && ReadColours(s);
        }
      }
      if (ok) SetUnicode(type == lt_wordlist ? fWLWords->text_format_unicode
                                             : fDetailedConsistencyList->text_format_unicode);
    } else if (ok) {
      // Other list types are no word lists.
      ok = false;
    }
    // The general text is used only when no earlier step left a more exact one.
    if (!ok && rt::FailureMessage().empty()) rt::Fail(u"the word-list file is damaged");
    ResetListsModified(ok);
    LibraryProgress().ProgressShortMessage(u"");
    if (rt::RuntimeLog().Keeping()) WriteSettingsToLog(ok, u"ReadWholeFromStream");
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read the word-list file: " + rt::CaughtExceptionText());
    // `ok` may already be true when a later step throws, for example the sort, so it is set back
    // here.
    ok = false;
  }
  GlobalBusyDontShowData() = false;
  return ok;
}

}  // namespace qs
