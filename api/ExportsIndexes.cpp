// The word-list index exports and their saved names.
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "api/ApiRecord.h"
#include "api/ApiState.h"
#include "api/ExportGuard.h"
#include "api/OutputLocks.h"
#include "api/WordListSaving.h"
#include "corpusapi.h"
#include "indexes/HolderIndexOperations.h"
#include "indexes/IndexFileBackup.h"
#include "indexes/IndexHandler.h"
#include "platform/encodings.h"
#include "platform/file_iterator.h"
#include "platform/folders.h"
#include "platform/output_lock.h"
#include "results/BatchProcedures.h"
#include "results/Signatures.h"
#include "setstore7.h"
#include "settings/SettingsBlock.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "wordlists/WordlistIndexHandler.h"

using namespace qs;
using namespace qs::api;

namespace {

constexpr int32_t kMinClusterSize = 1;
constexpr int32_t kMaxClusterSize = 102;
constexpr uint8_t kLastUsedIndex = 23;
constexpr uint8_t kFormatOwnList = 4;

bool IsFile(const std::u16string& name) {
  rt::FoundFile f;
  return rt::FileDetails(name, &f);
}

// Creates the folder of an index name and its parents; false with a
// failure text when it cannot be made.
bool MadeFolderOf(const std::u16string& index_file) {
  std::u16string why;
  if (rt::MadeFolderOf(index_file, &why)) return true;
  Fail(u"ComputeWordListIndex: could not make the folder " + index_file.substr(0, index_file.rfind(u'/')) +
       (why.empty() ? std::u16string() : u": " + why));
  return false;
}

// The index is built under a name of its own beside the target and put in
// place only when it is whole: a failure, an exception or a stop leaves the
// old index as it was and nothing of the new one.
int16_t ComputeWordListIndexBody(const std::u16string& index_file) {
  if (!SettingsBlockSetUp(u"ComputeWordListIndex")) return kFalse;
  TQSFileDetails* texts = ChosenTexts();
  if (texts == nullptr || texts->FileCount() == 0) {
    Fail(u"ComputeWordListIndex: no texts chosen for tool " + Num(rt::CurrentTool()));
    return kFalse;
  }
  if (index_file.empty()) {
    Fail(u"ComputeWordListIndex: no index name");
    return kFalse;
  }
  if (const std::u16string problem = IndexNameProblem(index_file); !problem.empty()) {
    Fail(u"ComputeWordListIndex: " + problem);
    return kFalse;
  }
  // The index's files are replaced by renames: a device, a pipe, a socket or
  // a folder of one of their names (or a link to one) is refused, as every
  // other output is.
  for (const std::u16string& f : IndexFileNames(index_file)) {
    struct stat st {};
    if (::stat(rt::PathToUtf8(f).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      Fail(u"ComputeWordListIndex: " + f + u" is not a regular file; it is not replaced");
      return kFalse;
    }
  }
  {
    // An index its reader would refuse is never built (nor put in place of one).
    settings::TWordlist_index_settings_rec wanted{};
    GetWordlistIndexSettings(&wanted);
    if (const std::u16string why = IndexSettingsOutOfReach(wanted); !why.empty()) {
      Fail(u"ComputeWordListIndex: " + why + u"; no index was built");
      return kFalse;
    }
  }
  if (!LoadWantedLists(u"ComputeWordListIndex")) return kFalse;
  if (!MadeFolderOf(index_file)) return kFalse;
  if (!CreateWordlistHolder(true)) return kFalse;
  RefreshGeneralTagHandler();
  T_WholeWordlistHolder& h = *State().wordlist_holder;
  BatchProcedures().mode = 0;
  SetLastUsedFile(kLastUsedIndex, index_file.c_str());
  // One run at a time builds an index of one name; what runs that were
  // killed left in the folder is tidied first.
  std::unique_ptr<rt::OutputLock> lock;
  if (!TakeOutputLock(u"ComputeWordListIndex", index_file, &lock)) return kFalse;
  const IndexBuild build(index_file);
  if (!build.Claimed()) return kFalse;
  const std::u16string& built = build.Name();
  // Whatever way the body ends without the index in place, the holder (which
  // holds the built files open) goes and so do the built files.
  // A failure names the index the caller asked for, not the files it was
  // built under.
  struct BuiltFiles {
    const std::u16string& name;
    const std::u16string& index_file;
    bool in_place = false;
    ~BuiltFiles() {
      if (in_place) return;
      FreeWordlistHolder();
      RemoveIndexFiles(name);
      std::u16string text = rt::FailureMessage();
      const std::u16string built_base = IndexFileNames(name).front().substr(0, name.size() - 7);
      const std::u16string base = IndexFileNames(index_file).front().substr(0, IndexFileNames(index_file).front().size() - 7);
      bool changed = false;
      for (size_t at = text.find(built_base); at != std::u16string::npos; at = text.find(built_base, at + base.size())) {
        text.replace(at, built_base.size(), base);
        changed = true;
      }
      if (changed) rt::SetFailureMessage(text);
    }
  } aside{built, index_file};
  if (!h.StartAnIndexHandler(built, ifom_create) || !h.IndexHandler()->OK() ||
      !h.IndexHandler()->LoadedTheFiles() || rt::StopState() >= 2) {
    FailUnlessSaid(u"ComputeWordListIndex: could not create the index " + index_file);
    return kFalse;
  }
  GetWordlistSettings(&h.WordlistSettings);
  int32_t converted = 0;
  const bool made = h.MakeWordlist(*texts, 0, lt_wordlist_index, converted);
  if (rt::StopState() >= 2) {
    Fail(u"ComputeWordListIndex: stopped; no index was saved");
    return kFalse;
  }
  if (!made) {
    // A write that failed (a full disk) stopped the reading: that is the
    // cause, not the texts.
    if (!h.IndexHandler()->OK() && !h.IndexHandler()->FailureText().empty())
      Fail(u"ComputeWordListIndex: " + h.IndexHandler()->FailureText());
    FailUnlessSaid(u"ComputeWordListIndex: the texts could not be indexed");
    return kFalse;
  }
  h.StartStandardNotes(0, lt_wordlist_index, u"", u"");
  if (!h.IndexHandler()->ProcessAfterWordHandling(static_cast<double>(texts->FileCount()), h.MainNotes())) {
    // The handler's own words end in the system's reason when a write failed.
    const std::u16string said = h.IndexHandler()->FailureText();
    const size_t colon = said.rfind(u": ");
    if (said.rfind(u"failed to save", 0) == 0 && colon != std::u16string::npos)
      Fail(u"ComputeWordListIndex: could not save the index " + index_file + said.substr(colon));
    FailUnlessSaid(u"ComputeWordListIndex: could not save the index " + index_file);
    return kFalse;
  }
  if (rt::StopState() >= 2) {
    Fail(u"ComputeWordListIndex: stopped; no index was saved");
    return kFalse;
  }
  FreeWordlistHolder();
  if (!PutIndexFilesInPlace(built, index_file)) return kFalse;
  aside.in_place = true;
  SetNameField(ApiRec().wordlist_index_filename, index_file);
  return kTrue;
}

// Clusters of one size from an existing index, sorted alphabetically and
// saved as a word-list file; the holder keeps the list.
int16_t ComputeWordListClustersBody(int32_t cluster_size, const std::u16string& index_file,
                                    const std::u16string& out_file) {
  if (!SettingsBlockSetUp(u"ComputeWordListClusters")) return kFalse;
  if (cluster_size < kMinClusterSize || cluster_size > kMaxClusterSize) {
    Fail(u"ComputeWordListClusters: cluster size " + Num(cluster_size) + u" is not 1-102");
    return kFalse;
  }
  // A swap a killed run left half done is finished before the files are looked for.
  if (!index_file.empty()) FinishInterruptedIndexSwapIfFree(index_file);
  if (index_file.empty() || (!IsFile(index_file) && !IsFile(IndexFileNames(index_file).front()))) {
    Fail(u"ComputeWordListClusters: no index " + index_file);
    return kFalse;
  }
  if (out_file.empty()) {
    Fail(u"ComputeWordListClusters: no name to save the clusters under");
    return kFalse;
  }
  if (!LoadWantedLists(u"ComputeWordListClusters")) return kFalse;
  if (!CreateWordlistHolder(true)) return kFalse;
  RefreshGeneralTagHandler();
  T_WholeWordlistHolder& h = *State().wordlist_holder;
  BatchProcedures().mode = 0;
  SetLastUsedFile(kLastUsedIndex, index_file.c_str());
  // Opening an index copies the settings it was built with into the shared
  // block; the host's settings of this call are put back, so clusters follow
  // what the host chose, not what held when the index was built.
  settings::TWordlist_index_settings_rec chosen{};
  GetWordlistIndexSettings(&chosen);
  if (!h.StartAnIndexHandler(index_file, ifom_read) || !h.IndexHandler()->OK() ||
      !h.IndexHandler()->LoadedTheFiles() || rt::StopState() >= 2) {
    SetWordlistIndexSettings(&chosen);
    FailUnlessSaid(u"ComputeWordListClusters: could not open the index " + index_file);
    return kFalse;
  }
  settings::TWordlist_index_settings_rec opened{};
  GetWordlistIndexSettings(&opened);
  opened.index_min_freq = chosen.index_min_freq;
  opened.relation_settings = chosen.relation_settings;
  opened.cluster_settings = chosen.cluster_settings;
  opened.cluster_settings.min_size = cluster_size;
  opened.cluster_settings.max_size = cluster_size;
  SetWordlistIndexSettings(&opened);
  const bool computed = ComputeClusters(h);
  // A stop leaves the clusters counted so far (or none): they are not saved
  // as the list. So does one asked while the list is sorted.
  auto stopped = [] {
    if (rt::StopState() < 2) return false;
    Fail(u"ComputeWordListClusters: stopped; no clusters were saved");
    return true;
  };
  if (stopped()) return kFalse;
  if (!computed) {
    // An index whose statistics file is gone counts no clusters: say that,
    // not that none reached the minimum.
    const std::u16string stats = IndexFileNames(index_file)[2];
    if (!IsFile(stats)) {
      FailUnlessSaid(u"ComputeWordListClusters: the index " + index_file + u" has no statistics file " + stats +
                     u"; build the index again");
      return kFalse;
    }
    FailUnlessSaid(u"ComputeWordListClusters: no clusters of " + Num(cluster_size) + u" words in " + index_file +
                   u" reach the minimum frequency " + Num(opened.cluster_settings.min_freq) + u" and the index minimum " +
                   Num(opened.index_min_freq));
    return kFalse;
  }
  TQSWordList& list = h.WordList();
  list.DoAlphabeticalAscendingSort();
  if (stopped()) return kFalse;
  if (h.Using_Stoplist) list.CheckStops();
  if (h.Using_Lemmalist) list.CheckLemmas(true);
  h.StartStandardNotes(0, lt_wordlist, u"", u"");
  list.EnsureFrequencyOrder();
  return SaveWordListBody(out_file, kFormatOwnList);
}

// The moving window of an existing index, its report and plot data saved
// beside it; the report's name is recorded. False when nothing was saved.
int16_t MovingWindowBody(const std::u16string& index_file) {
  SetNameField(ApiRec().wordlist_index_moving_window_filename, u"");
  if (!SettingsBlockSetUp(u"ComputeAndSaveIndexMovingWindow")) return kFalse;
  if (!CreateWordlistHolder(true)) return kFalse;
  T_WholeWordlistHolder& h = *State().wordlist_holder;
  if (index_file.empty() || !h.OpenAnIndexAndLoadWords(index_file).first) {
    FailUnlessSaid(u"ComputeAndSaveIndexMovingWindow: could not open the index " + index_file);
    return kFalse;
  }
  settings::TMovingWindowSettingsRec settings{};
  GetMovingWindowSettings(&settings);
  const TMovingWindowFNamesRec names = MakeAndSaveMovingWindow(h, settings.value0, settings.value16);
  if (names.TXTFName.empty()) {
    FailUnlessSaid(u"ComputeAndSaveIndexMovingWindow: nothing was saved (" + Num(settings.value16) +
                   u" planned runs of " + Num(settings.value0) + u" words)");
    return kFalse;
  }
  SetNameField(ApiRec().wordlist_index_moving_window_filename, names.TXTFName);
  return kTrue;
}

}  // namespace

extern "C" {

CORPUSAPI_API int16_t ComputeWordListIndex(const char16_t* index_file) {
  return RunExport(
      u"ComputeWordListIndex", ExportKind::kJob, kFalse, [&] { return ComputeWordListIndexBody(Arg(index_file)); },
      [] { FreeWordlistHolder(); });
}

CORPUSAPI_API int16_t ComputeWordListClusters(int32_t cluster_size, const char16_t* index_file,
                                              const char16_t* out_file) {
  return RunExport(
      u"ComputeWordListClusters", ExportKind::kJob, kFalse,
      [&] { return ComputeWordListClustersBody(cluster_size, Arg(index_file), Arg(out_file)); },
      [] { FreeWordlistHolder(); });
}

CORPUSAPI_API int16_t ComputeAndSaveIndexMovingWindow(const char16_t* index_file) {
  return RunExport(u"ComputeAndSaveIndexMovingWindow", ExportKind::kJob, kFalse,
                   [&] { return MovingWindowBody(Arg(index_file)); });
}

CORPUSAPI_API const char16_t* GetSavedWordlistIndexFilename(void) {
  return RunExport(u"GetSavedWordlistIndexFilename", ExportKind::kQuery, static_cast<const char16_t*>(u""),
                   [] { return WholeName(ApiRec().wordlist_index_filename); });
}

CORPUSAPI_API const char16_t* GetSavedWordlistIndexMovingWindowFilename(void) {
  return RunExport(u"GetSavedWordlistIndexMovingWindowFilename", ExportKind::kQuery, static_cast<const char16_t*>(u""),
                   [] { return WholeName(ApiRec().wordlist_index_moving_window_filename); });
}

}  // extern "C"
