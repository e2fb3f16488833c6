// The keyword file of a keywords holder: reading it, its key-word kind's
// lists, writing a holder into a ZIP archive and merging two holders. See
// KeywordFile.h for the layout and WholeKeywordsHolder.h.
#include "keywords/KeywordFile.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "engine/Progress.h"
#include "engine/StreamForms.h"
#include "keywords/KWDatabase.h"
#include "keywords/KWLinks.h"
#include "keywords/KWPlot.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "results/ResultFileHeader.h"
#include "results/Signatures.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"

namespace qs {

namespace {

// Reading starts from the header already held in the holder: its list type picks the branch, the
// blocks both kinds share come first, then either the key-word list with its three dependent lists
// or the database part. Writing to an archive builds the header and body in memory before the
// archive is touched. Merging joins the key-word lists first, then statistics, links, clusters and
// plots, and moves the other holder's plot numbers on before those rows are joined. Each step runs
// only when the one before it succeeded, because a stream has no way to find its place again after
// a failed block.
constexpr uint8_t kKeywordsTool = 2;

// The low ten bits of a Windows language identifier are the primary language, the bits above them
// the regional variety. 0x0409 and 0x0809 both give 0x009, so two kinds of English count as the
// same.
bool SamePrimaryLanguage(uint32_t a, uint32_t b) { return (a & 0x3FF) == (b & 0x3FF); }

std::u16string LanguageName(const settings::Tfixed_lang_details32& lang) {
  size_t n = 0;
  // The name sits in a fixed array that may be filled to its last element, so the scan is bounded
  // by the array as well as by a terminating zero.
  constexpr size_t kMax = sizeof lang.language_name / sizeof lang.language_name[0];
  while (n < kMax && lang.language_name[n] != 0) ++n;
  return std::u16string(lang.language_name, n);
}

// Brings the 32-bit basis into the 16-bit range by clamping, since a plain cast could wrap to a
// negative number: 40000 becomes 32767. A missing statistics list gives 0.
int16_t TokenLimit(const TQSStatsList* stats) {
  const int32_t v = stats ? stats->Overall_stats.sttr_basis : 0;
  return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

}  // namespace

// The order here must stay that of ReadKeyWordKindLists, as nothing between the lists lets a
// reader skip or reorder them. The key-word list itself is not written here.
bool T_WholeKeywordsHolder::SavedKeyWordKindLists(TQSStream& s) {
  if (!fClusterList || !fPlots || !fKWLinks) return false;
  bool ok = fClusterList->SaveToStream(s);
  ok = ok && fPlots->SaveToStream(s);
  ok = ok && fKWLinks->SaveToStream(s);
  return ok && s.WriteInt32(fPlots->words_in_file);
}

// Needs fKWList to be set, which ReadWholeFromStream has checked before it calls. All three lists
// are emptied before the first read, so a failure part way leaves no rows of an earlier file
// behind.
bool T_WholeKeywordsHolder::ReadKeyWordKindLists(TQSStream& s) {
  if (!fClusterList || !fPlots || !fKWLinks) return false;
  fClusterList->ClearButNotGridHeadings();
  fPlots->ClearButNotGridHeadings();
  fKWLinks->ClearButNotGridHeadings();
  // The link rows' layout follows from the plot list read just before them.
  fPlots->reliable_Kwlink_numbers = false;
  bool ok = fClusterList->ReadFromStream(s);
  ok = ok && fPlots->ReadFromStream(s);
  ok = ok && fKWLinks->ReadFromStream(s);
  if (ok) {
    int32_t words = 0;
    if (s.ReadInt32(words)) fPlots->words_in_file = words;
    // Both flags are worked out from the rows just read, replacing what the settings block said.
    // Links and clusters share one flag: no links but three clusters still gives 1.
    fKWList->KWSettings.plots_computed = fPlots->Count() > 0 ? 1 : 0;
    fKWList->KWSettings.links_present = fKWLinks->Count() > 0 || fClusterList->Count() > 0 ? 1 : 0;
    if (TQSStatsList* stats = fKWList->KWStats()) stats->SetSortToFNameSort();
  }
  return ok;
}

bool T_WholeKeywordsHolder::ReadWholeFromStream(TQSStream& s) {
  bool ok = false;
  // Must be taken before the text settings are read further down, because they replace the
  // holder's language and the comparison needs the old one.
  try {
    // 1.
    const uint32_t previous_lcid = static_cast<uint32_t>(TextSettings_Language().lcid);
    // 2-3.
    ok = TTextoriumholder::ReadWholeFromStream(s) && fKWList != nullptr;
    // The kind comes from the header held by the holder, not from this stream, so the caller must
    // have read the header and set it first.
    const int kind = DiskFileType(Check());
    if (ok && (kind == kKeywordFileKeyWords || kind == kKeywordFileDatabase)) {
      SetListType(static_cast<TTextoriumList>(kind));
      // 4.1-4.2.
      ok = KWSettingsRead(s, fKWList->KWSettings) && ReadColours(s) && ReadStringList(s, fNotes) &&
           ReadTextSettings(s);
      // 4.3.
      SetQSBaseListsLCIDToTextSettingsLCID();
      const uint32_t lcid = static_cast<uint32_t>(TextSettings_Language().lcid);
      // The language is announced only when the primary language changes; moving between two
      // varieties of one language stays silent.
      if (!SamePrimaryLanguage(previous_lcid, lcid))
        LibraryProgress().ProgressShortMessage(LanguageName(TextSettings_Language()));
      if (ok && kind == kKeywordFileKeyWords) {
        // 4.4.
        fKWList->ClearButNotGridHeadings();
        ok = fKWList->ReadFromStream(s);
        // Depends on what the list learned about its stored fields while reading, so it can only
        // be set after a successful read.
        if (ok) HasAllDataFields = !fKWList->StoredListInfo().SomeDataFieldsMissing();
        ok = ok && ReadKeyWordKindLists(s);
        // 6.
        if (ok) SetUnicode(fKWList->text_format_unicode);
      } else if (ok) {
        // 4.5 and 6.
        ok = ReadDatabaseKindFromStream(s);
      }
    } else {
      // 5.
      ok = false;
    }
    // 7-8.
    if (rt::RuntimeLog().Keeping()) WriteSettingsToLog(ok, u"ReadWholeFromStream");
    ResetListsModified(ok);
    LibraryProgress().ProgressShortMessage(u"");
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read the key-word file: " + rt::CaughtExceptionText());
    ok = false;
  }
  // Reached after success, a refused kind and a caught exception alike, so the busy flag does not
  // stay set after a failed read.
  GlobalBusyDontShowData() = false;
  return ok;
}

bool T_WholeKeywordsHolder::AddToZipFile(const std::u16string& archive, const std::u16string& fname) {
  // The entry name comes from outside: no climbing out of the archive's folder.
  if (fname.empty() || !rt::IsSafeZipEntryName(fname)) return false;
  try {
    // The complete file is built in memory first, so a failure while writing the lists returns
    // before the archive is opened or created.
    TQSMemoryStream stream;
    // The holder keeps its kind: a database stays a database.
    fCheck.signature = CurrentSignature(kKeywordsTool);
    SetCheckSignatureText(fCheck, ListSignature(ListType()));
    // The body has to begin right after a header of fixed length; any other position would shift
    // everything a reader expects after it.
    if (!WriteCheckSignature(stream, fCheck) || stream.Position() != kCheckSignatureBytes) return false;
    if (!SaveToStream(stream)) return false;
    rt::ZipArchive zip;
    if (!zip.Open(archive, rt::ZipArchive::Mode::kCreateOrOpen)) return false;
    const std::vector<uint8_t>& bytes = stream.Bytes();
    const bool added = zip.AddData(fname, std::string(bytes.begin(), bytes.end()));
    // The archive is closed even when adding failed, and both results count, since an entry is not
    // reported as stored unless the closing succeeded too.
    const bool closed = zip.Close();
    return added && closed;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not add the key words to the archive: " + rt::CaughtExceptionText());
    return false;
  }
}

bool T_WholeKeywordsHolder::MergeWith(TTextoriumholder& Another, const std::u16string& AnothersFilename) {
  // Only another keywords holder can be merged. The holder itself is refused, as the steps below
  // change the other one's rows while joining them to this one's.
  auto* other = dynamic_cast<T_WholeKeywordsHolder*>(&Another);
  if (!other || other == this || !fKWList || !other->fKWList) return false;
  // The other holder's plot rows go after these: its key-word numbers move on
  // by this holder's plot row count so that its links still name its rows.
  const int32_t plot_offset = fPlots ? fPlots->Count() : 0;
  // 1.
  if (!fKWList->MergeWith(*other->fKWList)) return false;
  // 2.
  TQSStatsList* stats = fKWList->KWStats();
  TQSStatsList* other_stats = other->fKWList->KWStats();
  if (stats && other_stats) {
    // The sum is made in 64 bits and then capped: 2,000,000,000 and 1,000,000,000 types give
    // 2,147,483,647 instead of overflowing.
    const int64_t types = int64_t{stats->Overall_stats.types} + other_stats->Overall_stats.types;
    const int32_t entries = static_cast<int32_t>(std::min<int64_t>(types, std::numeric_limits<int32_t>::max()));
    if (!stats->MergeWith(*other_stats, entries, TokenLimit(stats), TokenLimit(other_stats))) return false;
  }
  // 3.
  if (fKWLinks && other->fKWLinks) {
    // Link numbers are 1-based, so zero and below name no row and stay as they are. With 120 plot
    // rows here, a link to row 5 becomes 125. The upper test keeps the addition within 32 bits.
    // The numbers are changed in the other holder's own rows, before they are joined.
    for (int32_t r = 0; r < other->fKWLinks->Count(); ++r)
      if (TKWLinkEntry* e = other->fKWLinks->Row(r))
        for (TKWLinkEntryLinkedInfoRec& l : e->data.linked_words_info)
          if (l.link_wordtype_nums_1based > 0 && l.link_wordtype_nums_1based <= INT32_MAX - plot_offset)
            l.link_wordtype_nums_1based += plot_offset;
    if (!fKWLinks->MergeWith(*other->fKWLinks)) return false;
  }
  if (fClusterList && other->fClusterList && !fClusterList->MergeWith(*other->fClusterList)) return false;
  // 4: the plot lists.
  if (fPlots && other->fPlots) {
    // The plot rows' own entry numbers get the same offset as the links, so the two still agree.
    // The offset was taken before any joining; counting the rows again after the merge would give
    // a different number.
    for (int32_t r = 0; r < other->fPlots->Count(); ++r)
      if (TKWPlotEntry* e = other->fPlots->Row(r))
        if (e->data.wd_entry_number > 0 && e->data.wd_entry_number <= INT32_MAX - plot_offset)
          e->data.wd_entry_number += plot_offset;
    if (!fPlots->MergeWith(*other->fPlots)) return false;
  }
  // 4 and 5: two databases join their rows, then their clusters and
  // associates are computed again.
  if (ListType() == lt_keywords_database && other->ListType() == lt_keywords_database && !MergeDatabaseLists(*other))
    return false;
  // 6.
  return TTextoriumholder::MergeWith(Another, AnothersFilename);
}

}  // namespace qs
