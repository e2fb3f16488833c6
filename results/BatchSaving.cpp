// Batch saving and zipping of results; see BatchSaving.h.
#include "results/BatchSaving.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "results/BatchProcedures.h"
#include "engine/Progress.h"
#include "results/Textoriumholder.h"
#include "results/TextoriumholderTexts.h"
#include "engine/UserNotice.h"
#include "platform/failure.h"
#include "platform/file_iterator.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Saves each result as its own file and later packs the files into ZIP archives.
// BatchSaveToTempDir picks the root or a group folder and, for groups, notes the file names and
// the number of groups in the shared batch record. BatchZipFromTempDir reads those notes, so the
// saves must come first. With groups it zips one folder after another and deletes results only on
// request; without them it moves the matching files of the root folder into a single archive.
fs::path PathOf(const std::u16string& p) { return fs::path(rt::PathToUtf8(p)); }

bool Exists(const std::u16string& p) {
  std::error_code ec;
  return !p.empty() && fs::exists(PathOf(p), ec);
}

bool MakeFolders(const std::u16string& p) {
  return rt::MadeFolder(p);
}

// A failure that the batch goes on after (copying, deleting).
void InternalFault(const std::u16string& text) { rt::AddToLogFile(u"batch: " + text, true); }

void RemoveFile(const std::u16string& p) {
  std::error_code ec;
  // A file that was not there is logged as a fault too, since remove then returns false without an
  // error.
  if (!fs::remove(PathOf(p), ec) || ec) InternalFault(u"could not delete " + p);
}

void RemoveFolderIfEmpty(const std::u16string& p) {
  std::error_code ec;
  if (fs::is_directory(PathOf(p), ec) && fs::is_empty(PathOf(p), ec)) fs::remove(PathOf(p), ec);
}

// Sets a file's last-write time from a date-time (days since 1899-12-30 UTC).
bool SetFileDate(const std::u16string& p, double date_time) {
  // 25569 is the day number of 1 January 1970, so 25569.5 gives 43200 seconds, noon of that day.
  const double seconds = (date_time - 25569.0) * 86400.0;
  if (!std::isfinite(seconds)) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(std::floor(seconds));
  // Flooring keeps the nanoseconds non-negative before 1970: -0.25 seconds becomes -1 second plus
  // 750,000,000 nanoseconds.
  times[1].tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
  return ::utimensat(AT_FDCWD, rt::PathToUtf8(p).c_str(), times, 0) == 0;
}

std::u16string ExtensionOf(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"/\\");
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind(u'.');
  // The dot is sought in the whole path, so this test rejects one in a folder name and one that
  // opens the file name: "a.b/c" and ".cfg" have no extension.
  return dot != std::u16string::npos && dot > start ? name.substr(dot) : std::u16string();
}

}  // namespace

bool BatchUsesExtraFolders(int32_t out_of, uint8_t mode) {
  return out_of >= kBatchFilesPerFolder && (mode == 0 || mode == 1);
}

std::u16string BatchGroupFolderName(int32_t n) {
  // As n starts at 1, group 0 holds texts 1 to 511 and text 512 opens group 1.
  return QSNum(n / kBatchFilesPerFolder) + kBatchGroupSuffix;
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return name;
  if (folder.back() == u'/') return folder + name;
  return folder + u"/" + name;
}

std::u16string BareNameWithExtension(const std::u16string& source, const std::u16string& ext) {
  const size_t slash = source.find_last_of(u"/\\");
  std::u16string bare = slash == std::u16string::npos ? source : source.substr(slash + 1);
  const size_t dot = bare.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) bare.resize(dot);
  return bare + ext;
}

std::u16string ForcedToBeNewFile(const std::u16string& path) {
  if (!Exists(path)) return path;
  const std::u16string ext = ExtensionOf(path);
  const std::u16string stem = path.substr(0, path.size() - ext.size());
  // For "a.txt" the tries are "a_2.txt", "a_3.txt" and so on; if all up to 999999 exist, the
  // original path is returned.
  for (int32_t k = 2; k < 1000000; ++k) {
    std::u16string candidate = stem + u"_" + QSNum(k) + ext;
    if (!Exists(candidate)) return candidate;
  }
  return path;
}

// ---- saving one result ----------------------------------------------------------------

bool TTextoriumholder::BatchSaveToTempDir(const std::u16string& source, int32_t n, int32_t out_of,
                                          double aFileDate) {
  TBatchProceduresRec& b = BatchProcedures();
  // Recomputed at every save and read again when zipping, so out_of must be the same for the whole
  // batch.
  b.UseExtraFolders = BatchUsesExtraFolders(out_of, b.mode);
  std::u16string folder = b.BatchRootFolder;
  if (b.UseExtraFolders) folder = JoinPath(folder, BatchGroupFolderName(n));
  if (!rt::FolderExists(folder) && !MakeFolders(folder)) {
    rt::Fail(u"could not make the folder " + folder);
    return false;
  }
  const std::u16string name =
      ForcedToBeNewFile(JoinPath(folder, BareNameWithExtension(source, DefaultExtFromListType(ListType()))));
  if (!SaveToFile(name, 0, 0, 0)) return false;
  if (b.Preserve_FileDates) SetFileDate(name, aFileDate);  // a failure is not an error
  if (b.UseExtraFolders) {
    // Groups count from 0, hence the + 1: text 1024 is in group 2 and makes the count 3. The
    // maximum keeps the count right if texts are saved out of order.
    b.ExtraFoldersUsed = std::max(b.ExtraFoldersUsed, n / kBatchFilesPerFolder + 1);
    b.BatchTempFileNames.push_back(name);
  }
  OneBatchFname = name;
  if (b.OnProgressing) b.OnProgressing(n);
  return true;
}

// ---- zipping ------------------------------------------------------------------------------

bool TTextoriumholder::BatchZipFromTempDir(const std::u16string& TheseDataFileExts,
                                           const std::u16string& SuggestedShortZipname, int32_t NumberofFiles) {
  TBatchProceduresRec& b = BatchProcedures();
  LibraryProgress().Hide();
  fzips_added = 0;
  if (b.OnBatchFileNameAndMaxN) b.OnBatchFileNameAndMaxN(SuggestedShortZipname, texts::kZipping, NumberofFiles);
  // Sets both archive names, so it must run before first_archive is built.
  SetBatchZipName(SuggestedShortZipname, TheseDataFileExts);

  const std::u16string first_archive = JoinPath(b.BatchRootFolder, b.ZipShortFilename);
  if (Exists(first_archive)) {
    // A refusal counts as success: nothing is zipped and the results stay where they are.
    if (!AskUserYesNo(u"replace the archive " + first_archive + u"?")) return true;
    std::error_code ec;
    fs::copy_file(PathOf(first_archive), PathOf(first_archive + u".bak"), fs::copy_options::overwrite_existing, ec);
    if (ec) InternalFault(u"could not copy " + first_archive);
    RemoveFile(first_archive);
  }

  const std::u16string mask = u"*" + TheseDataFileExts;
  const std::string comment = std::string(kBatchZipComment) + rt::PathToUtf8(DefaultExtFromListType(ListType()));
  // Adds the matching files of `folder` to the archive; moved ones are
  // deleted once the archive is written.
  auto zip_folder = [&](const std::u16string& archive_name, const std::u16string& folder, bool move) {
    rt::ZipArchive zip;
    if (b.OnAddingToZip) zip.SetOnAdding(b.OnAddingToZip);
    if (!zip.Open(archive_name, rt::ZipArchive::Mode::kCreateOrOpen)) {
      rt::Fail(u"could not open the archive " + archive_name + u": " + zip.LastError());
      return false;
    }
    zip.SetComment(comment);
    int32_t added = 0;
    for (const rt::FoundFile& f : rt::ListFolderFiles(folder, mask)) {
      rt::MaybeYield();
      if (zip.AddFile(JoinPath(folder, f.name), f.name, move)) ++added;
    }
    if (!zip.Close()) {
      rt::Fail(u"could not write the archive " + archive_name + u": " + zip.LastError());
      return false;
    }
    // Counted only after Close succeeds, so files of an archive that could not be written are left
    // out.
    fzips_added += added;
    last_batch_zip_Fullname = archive_name;
    return true;
  };

  bool ok = true;
  if (b.UseExtraFolders && b.ExtraFoldersUsed > 0) {
    for (int32_t k = 0; k < b.ExtraFoldersUsed; ++k) {
      rt::YieldNow();
      // Up to kMaxFilesInOneZip files the name stays the same, and the groups go to that one
      // archive name in turn.
      if (NumberofFiles > kMaxFilesInOneZip) b.ZipShortFilename = b.ZipShortFilenameBase + QSNum(k);
      const std::u16string group = JoinPath(b.BatchRootFolder, QSNum(k) + kBatchGroupSuffix);
      // The slashes on both sides keep group 1 from also matching the folder of group 11.
      const std::u16string marker = u"/" + QSNum(k) + kBatchGroupSuffix + u"/";
      std::vector<std::u16string> listed;
      for (const std::u16string& name : b.BatchTempFileNames)
        if (name.find(marker) != std::u16string::npos) listed.push_back(name);
      // Without a copy folder the group folder itself holds exactly the
      // group's results.
      const bool copying = !b.BatchRootCopyTo.empty();
      if (copying) {
        MakeFolders(b.BatchRootCopyTo);
        for (const std::u16string& name : listed) {
          rt::MaybeYield();
          std::error_code ec;
          const std::u16string short_name = name.substr(name.find_last_of(u'/') + 1);
          fs::copy_file(PathOf(name), PathOf(JoinPath(b.BatchRootCopyTo, short_name)),
                        fs::copy_options::overwrite_existing, ec);
          if (ec) InternalFault(u"could not copy " + name);
        }
      }
      if (b.OnZippingASection) b.OnZippingASection(k + 1, b.ExtraFoldersUsed, true, k + 1 == b.ExtraFoldersUsed);
      // The call stands left of the && so that a failed group does not stop later ones from being
      // zipped, while the failure stays in the result.
      ok = zip_folder(JoinPath(b.BatchRootFolder, b.ZipShortFilename), copying ? b.BatchRootCopyTo : group, false) &&
           ok;
      // The copies go before the next group starts; otherwise the next archive would take them in
      // too, as it is filled from the same folder.
      if (copying)
        for (const std::u16string& name : listed)
          RemoveFile(JoinPath(b.BatchRootCopyTo, name.substr(name.find_last_of(u'/') + 1)));
      if (b.Delete_Results_After_Zipping)
        for (const std::u16string& name : listed) RemoveFile(name);
    }
    // Folders still holding results are kept; only emptied ones go.
    for (int32_t k = 0; k < b.ExtraFoldersUsed; ++k)
      RemoveFolderIfEmpty(JoinPath(b.BatchRootFolder, QSNum(k) + kBatchGroupSuffix));
  } else {
    if (b.OnZippingASection) b.OnZippingASection(fzips_added + 1, NumberofFiles, false, true);
    // Takes the files in the root folder that match the mask, whether or not this batch saved
    // them.
    ok = zip_folder(first_archive, b.BatchRootFolder, true);
  }
  if (!b.BatchRootCopyTo.empty()) RemoveFolderIfEmpty(b.BatchRootCopyTo);
  return ok;
}

void TTextoriumholder::WarnTooManyFilesInZipfile(int32_t n) {
  if (rt::RunWithoutErrorMessages()) return;
  NoticeToUser(std::u16string(texts::kZipping) + u": " + QSFormat(texts::kNTotalFilesToProcess, {QSNum(n)}) +
               u": " + texts::kZipFileWillBeInSections);
}

}  // namespace qs
