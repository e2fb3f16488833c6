// The keyword database of a keywords holder: reading a keyword file of either
// kind and building the database from key-word files and archives of them.
// See WholeKeywordsHolder.h and KWDatabase.h.
#include <algorithm>

#include "engine/Progress.h"
#include "engine/StreamForms.h"
#include "keywords/KWDatabase.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/failure.h"
#include "platform/file_iterator.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/tool_names.h"
#include "platform/zip_archive.h"
#include "results/ResultFileHeader.h"
#include "results/StandardHeadings.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"

namespace qs {

namespace {
// Building a database goes through the given names in order, opening archives entry by entry, and
// reads each key-word file into a temporary holder of its own. Each holder read is handed to one
// routine, which either adds its key words to the database list or records the file as skipped.
// The first holder handed over also supplies the settings, language and encoding for the whole
// database. After the last name the database is finished, and only then does this holder turn into
// a database holder. Reading a stored database and merging two of them use the same link from the
// database list to the key-word list's statistics.
constexpr uint8_t kKeywordsTool = 2;

// Clears the busy flag on every way out.
struct BusyGuard {
  // Setting the flag in the constructor and clearing it in the destructor covers the early returns
  // and exceptions of the long computation. The flag is global and not counted, so an inner
  // guard's end clears it for an outer one as well.
  BusyGuard() { GlobalBusyDontShowData() = true; }
  ~BusyGuard() { GlobalBusyDontShowData() = false; }
};

// Decimal digits and the minus sign are plain ASCII, so widening them one by one gives correct
// UTF-16.
std::u16string Num(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}
}  // namespace

// The database kind of the keyword file after its text settings (the
// reading of the whole file is KeywordFile.cpp's).
bool T_WholeKeywordsHolder::ReadDatabaseKindFromStream(TQSStream& s) {
  if (!fKWDBList || !fKWList) return false;
  fKWDBList->ClearButNotGridHeadings();
  // The database list works with the statistics list owned by the key-word list, so the link is
  // made, and old statistics rows are cleared, before the rows are read.
  fKWDBList->fStatsFileList = fKWList->KWStats();
  if (fKWList->KWStats()) fKWList->KWStats()->ClearButNotGridHeadings();
  const bool ok = fKWDBList->ReadFromStream(s);
  if (ok) SetUnicode(true);
  return ok;
}

void T_WholeKeywordsHolder::AddStudyHolderToDatabase(T_WholeKeywordsHolder& study, const std::u16string& name,
                                                     int32_t& handled,
                                                     settings::QS_keywords_settings_type32& kwsettings) {
  TKeyWordList* kws = study.KWs();
  if (!kws || !fKWDBList) return;
  // The first holder decides settings, language and encoding even when it is then skipped for
  // having too few key words, because the test for that comes later.
  if (handled == 0) {
    kwsettings = kws->KWSettings;
    GetLCIDAndUnicode(study);
    fKWDBList->CheckSeed(Unicode());
  }
  // Skipped holders are counted too, so the percentage follows the files dealt with and not those
  // accepted.
  ++handled;
  rt::MaybeYield();
  const int32_t min_kws = fKWDBList->KWDBSettings().min_kws_per_text;
  TQSStatsList* stats = kws->KWStats();
  // A holder needs at least one statistics row and the minimum number of key words: with a minimum
  // of 10, a list of 9 is skipped and one of 10 is added.
  if (stats && stats->Count() > 0 && kws->Count() >= min_kws) {
    // With 3 of 12 files handled this shows 25. The lower bound of 1 keeps a total of zero from
    // dividing.
    LibraryProgress().OverallPercent(handled * 100 / std::max(1, fTotalFilesToProcess));
    rt::MaybeYield();
    fKWDBList->AddToDatabase(*kws, name);
  } else {
    // The -1 marks the file as skipped; AddKWDatabaseNotes looks for that mark.
    fKWDBList->fComputeKWDBFiles.emplace_back(name, -1);
    rt::AddToLogFile(u"0 valid words and frequencies found in " + name);
  }
}

bool T_WholeKeywordsHolder::MergeDatabaseLists(T_WholeKeywordsHolder& Another) {
  if (!fKWDBList || !Another.fKWDBList || !fKWList || &Another == this) return false;
  // MergeWith in KeywordFile.cpp has joined the statistics lists before it calls this, so the
  // count used below is that of the joined list.
  fKWDBList->fStatsFileList = fKWList->KWStats();
  if (!fKWDBList->MergeWith(*Another.fKWDBList)) return false;
  // Clusters and associates depend on all the rows together, so they are computed again after the
  // join, and the number of texts is renewed before it is passed to the associates.
  fKWDBList->ComputeRelatedClusters();
  const TQSStatsList* stats = fKWList->KWStats();
  fKWDBList->database_total_text_files = stats ? stats->Count() : 0;
  return fKWDBList->ComputeAllAssociates(fKWDBList->database_total_text_files);
}

void T_WholeKeywordsHolder::AddKWDatabaseNotes() {
  if (!fKWDBList) return;
  const auto& skipped = fKWDBList->fComputeKWDBFiles;
  const bool any = std::any_of(skipped.begin(), skipped.end(), [](const auto& e) { return e.second == -1; });
  if (!any) return;
  AddNoteDetails(fKWDBList->DetailsOfCurrentSettings(), 1);
  const std::u16string tab(1, u'\t');
  fNotes.push_back(tab + u"total files not meeting the database settings = " + Num(static_cast<int64_t>(skipped.size())));
  for (size_t k = 0; k < skipped.size(); ++k) {
    // At most four names are written. Four skipped files give four names and no "etc."; six give
    // the first four and then "etc.".
    if (k == 4) {
      fNotes.push_back(tab + tab + u"etc.");
      break;
    }
    fNotes.push_back(tab + tab + skipped[k].first);
  }
  fNotes.push_back(tab + tab + u"(the text-file data can list them all)");
}

bool T_WholeKeywordsHolder::ComputeKWDatabase(const std::vector<std::u16string>& fnames) {
  BusyGuard busy;
  settings::QS_keywords_settings_type32 kwsettings{};
  rt::ClearFailureMessage();
  // A stop asked for during an earlier run would otherwise make the loops below pass over every
  // file.
  rt::SetStopState(0);
  fTotalFilesToProcess = static_cast<int32_t>(fnames.size());
  // BeganTheDatabase stands last so that it is not called when there are no names or a list is
  // missing.
  if (fnames.empty() || !fKWDBList || !fKWList || !fKWDBList->BeganTheDatabase()) return false;
  fKWDBList->ClearButNotGridHeadings();
  fKWDBList->BaseWords.Clear();
  fKWDBList->fComputeKWDBFiles.clear();
  fKWDBList->fStatsFileList = fKWList->KWStats();
  if (fKWList->KWStats()) fKWList->KWStats()->ClearButNotGridHeadings();
  CheckAllFnamesForZippedEntries(fnames);
  // Uses the holder's total as it stands after the names were checked for archives, not the number
  // of names.
  const bool can_succeed = fTotalFilesToProcess > 0;
  int32_t handled = 0;
  // Each file gets a fresh holder, so no rows or settings pass from one study to the next; the tag
  // handlers are the ones this holder uses.
  auto newStudy = [this] {
    return std::make_unique<T_WholeKeywordsHolder>(fOnGetCentreOfMainForm, nullptr, nullptr, lt_keywords, false,
                                                   false, TextTagHandler, TextTranslateTagHandler);
  };
  for (size_t i = 0; i < fnames.size(); ++i) {
    const std::u16string& name = fnames[i];
    LibraryProgress().ProgressShortMessageOutOf(name, static_cast<int64_t>(i), fTotalFilesToProcess);
    if (rt::IsZipArchive(name)) {
      rt::ZipArchive zip;
      LibraryProgress().ProgressShortMessage(u"reading " + name);
      // An archive that cannot be opened is passed over and the run goes on with the next name.
      if (!zip.Open(name, rt::ZipArchive::Mode::kRead)) continue;
      const int64_t n = zip.EntryCount();
      for (int64_t k = 0; k < n; ++k) {
        // After a stop the remaining entries are passed over without being read, the archive is
        // still closed, and the finishing step below works with what was added so far.
        if (rt::StopState() != 0) continue;
        rt::MaybeYield();
        LibraryProgress().ThisPercent(static_cast<int32_t>(k * 100 / std::max<int64_t>(1, n)));
        rt::ZipEntryDetails details;
        if (!zip.EntryDetails(k, &details)) break;
        const std::u16string current = name + u"/" + details.name;
        LibraryProgress().ProgressLongMessage(details.name);
        LibraryProgress().OverallPercent(handled * 100 / std::max(1, fTotalFilesToProcess));
        std::string bytes;
        if (details.is_folder || !zip.ExtractToMemory(k, &bytes) || bytes.empty()) continue;
        TQSMemoryStream stream(bytes.data(), bytes.size());
        std::string().swap(bytes);
        TCheckSignature check;
        // Only a key-word file of the keywords tool is read.
        if (!ReadCheckSignature(stream, check) || !CheckIsForList(check, lt_keywords)) continue;
        auto study = newStudy();
        // The header has already been taken from the stream, and ReadWholeFromStream chooses the
        // file's kind from the holder's check, so it must be set before reading.
        study->SetCheck(check);
        bool read = false;
        try {
          read = study->ReadWholeFromStream(stream);
        } catch (const std::exception&) {
          rt::FailUnlessSaid(u"could not read a key-word list of the archive: " + rt::CaughtExceptionText());
          read = false;
        }
        // An entry with a fitting header that cannot be read ends the work on this archive;
        // entries already added stay in the database and the next name is still tried.
        if (!read) {
          rt::Fail(details.name + u": not a result file of this tool");
          break;
        }
        AddStudyHolderToDatabase(*study, current, handled, kwsettings);
      }
      zip.Close();
    } else {
      if (rt::StopState() != 0) continue;
      auto study = newStudy();
      rt::FoundFile f;
      if (!name.empty() && rt::FileDetails(name, &f) && study->ReadWholeFromFile(name, kKeywordsTool).first)
        AddStudyHolderToDatabase(*study, name, handled, kwsettings);
    }
  }
  LibraryProgress().ProgressShortMessageOutOf(u"computing associates", handled, fTotalFilesToProcess);
  bool result = false;
  if (can_succeed) result = fKWDBList->FinishedTheDatabase(fKWDBList->database_total_text_files);
  if (result) {
    // Settings, headings and list type change only after success, so a failed run leaves the
    // holder's kind as it was. The settings are those copied from the first study holder.
    fKWList->KWSettings = kwsettings;
    fKWDBList->SetGridHeadings(fKWDBList->CopyOfBaseHeadings());
    SetListType(lt_keywords_database);
    // A new database is not saved yet.
    fKWDBList->MarkModified(1);
    StartStandardNotes(0, lt_keywords_database, u"Key word database", u"");
  }
  return result;
}

}  // namespace qs
