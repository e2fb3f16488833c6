// The texts exports: the chosen texts of the current tool.
#include <string>
#include <vector>

#include "api/ApiRecord.h"
#include "api/ApiState.h"
#include "api/ExportGuard.h"
#include "corpusapi.h"
#include "platform/file_iterator.h"
#include "platform/folders.h"
#include "texts/ChosenTextsDates.h"

using namespace qs;
using namespace qs::api;

namespace {

// The absolute form of a name, made lexically: the working folder in front
// of a relative name, "." and empty steps dropped, ".." taking the step
// before it away (never above "/").
std::u16string AbsoluteName(const std::u16string& name) {
  std::u16string path = name;
  // Both kinds of slash separate steps, so a backslash cannot be part of a file name here, and a
  // name such as "C:\a" counts as relative.
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  if (path.empty() || path[0] != u'/') {
    // If the working folder is unknown the name is resolved from the root: "a.txt" becomes
    // "/a.txt".
    const std::u16string cwd = rt::WorkingFolder();
    if (!cwd.empty()) path = cwd + u"/" + path;
  }
  std::vector<std::u16string> steps;
  size_t i = 0;
  // The bound includes path.size(), where substr still gives an empty step, which is dropped.
  // "/a/./b/../c" pushes a, skips ".", pushes b, removes it at "..", then pushes c, giving "/a/c".
  while (i <= path.size()) {
    size_t j = path.find(u'/', i);
    if (j == std::u16string::npos) j = path.size();
    std::u16string step = path.substr(i, j - i);
    if (step == u"..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != u".") {
      steps.push_back(std::move(step));
    }
    i = j + 1;
  }
  std::u16string out;
  for (const auto& s : steps) out += u"/" + s;
  return out.empty() ? u"/" : out;
}

// Adds one text; `mask_matched`: the user's mask chose it, so an extension
// of any length is taken.
bool AddAFile(const std::u16string& file_name, bool mask_matched = false) {
  // The name is made absolute first, so different spellings of one path reach the list's duplicate
  // check as the same folder and short name.
  const std::u16string full = AbsoluteName(file_name);
  rt::FoundFile f;
  // Regular files only: a FIFO or a device would hang the reader.
  if (!rt::FileDetails(full, &f)) {
    Fail(u"AddAFileToProcess: not a readable regular file: " + full);
    return false;
  }
  const uint8_t tool = rt::CurrentTool();
  if (tool >= kToolCount) return false;
  std::unique_ptr<TQSFileDetails>& list = State().chosen_texts[tool];
  // The list is made when the tool's first readable file arrives; until then the pointer is null,
  // which the reading exports have to allow for.
  if (!list) list = std::make_unique<TQSFileDetails>(true, tool);
  TChosenFile_BaseRec r;
  r.folder_num = -1;  // the folder is looked up (or added) by its name
  r.zip_entry = -1;
  r.size = f.size;
  r.words = -1;
  r.contents = 0;
  r.file_date = f.date_time;
  r.julian_date = DateTimeToJulianAddingConst(f.date_time);
  r.short_name = full.substr(full.rfind(u'/') + 1);
  // A full name starts with "/", so a slash is always found. "/a/b.txt" gives folder "/a" and
  // short name "b.txt"; "/b.txt" has its slash at 0 and needs the folder "/" instead of an empty
  // one.
  const size_t slash = full.rfind(u'/');
  const std::u16string folder = slash == 0 ? u"/" : full.substr(0, slash);
  // Whether the text was taken is judged by the count growing, so a duplicate and a refused
  // extension look alike and share one message.
  const int32_t before = list->FileCount();
  list->AddIfNotInAlready(r, folder, mask_matched);
  if (list->FileCount() > before) return true;
  Fail(u"AddAFileToProcess: already chosen, or its extension is not taken: " + full);
  return false;
}

// The names the last AddAllFiles left out (full names), for the host to say so.
std::vector<std::u16string>& FilesLeftOut() {
  // One list for the whole process, not one per tool: it stays until the next AddAllFiles, even if
  // the current tool changes.
  static std::vector<std::u16string> names;
  return names;
}

}  // namespace

extern "C" {

CORPUSAPI_API int16_t AddAFileToProcess(const char16_t* file_name) {
  return RunExport(u"AddAFileToProcess", ExportKind::kAction, kFalse,
                   [&] { return AddAFile(Arg(file_name)) ? kTrue : kFalse; });
}

CORPUSAPI_API void AddAllFiles(const char16_t* path_and_mask, const char16_t* excluded_folders,
                               int16_t with_subfolders) {
  RunExport(u"AddAllFiles", ExportKind::kAction, 0, [&] {
    // Cleared before anything can fail, so a wrong folder does not leave the names of an earlier
    // call behind.
    FilesLeftOut().clear();
    const std::u16string pm = Arg(path_and_mask);
    const size_t slash = pm.find_last_of(u"/\\");
    const std::u16string folder = slash == std::u16string::npos ? u"." : pm.substr(0, slash == 0 ? 1 : slash);
    const std::u16string mask = slash == std::u16string::npos ? pm : pm.substr(slash + 1);
    rt::FileIterator it;
    it.SetSubfolders(with_subfolders != 0);
    it.SetExcludedDirs(Arg(excluded_folders));
    it.SetFolder(AbsoluteName(folder));
    it.SetMask(mask.empty() ? u"*" : mask);
    if (!it.IterateFindingFiles()) {
      Fail(u"AddAllFiles: no such folder: " + folder);
      return 0;
    }
    for (const auto& ff : it.Results()) {
      for (const auto& file : ff.files) {
        rt::MaybeYield();
        // A refused text does not end the loop, but its failure text is recorded although other
        // texts were added. A doubled slash after the root folder is harmless, since AbsoluteName
        // drops empty steps.
        AddAFile(ff.folder + u"/" + file.name, true);
      }
      for (const std::u16string& name : ff.left_out) FilesLeftOut().push_back(ff.folder + u"/" + name);
    }
    return 0;
  });
}

CORPUSAPI_API int32_t GetFilesToProcessCount(void) {
  return RunExport(u"GetFilesToProcessCount", ExportKind::kQuery, int32_t{0}, [] {
    const TQSFileDetails* t = ChosenTexts();
    return t ? t->FileCount() : 0;
  });
}

CORPUSAPI_API const char16_t* GetAFileToProcess(int32_t index) {
  return RunExport(u"GetAFileToProcess", ExportKind::kQuery, static_cast<const char16_t*>(nullptr),
                   [&]() -> const char16_t* {
                     const TQSFileDetails* t = ChosenTexts();
                     // Null means the tool has no list yet, while a bad index in an existing list
                     // gives an empty name.
                     if (t == nullptr) return nullptr;
                     // GetAFileLeftOut fills the same temp_filename field, so a call of either
                     // replaces what the other stored.
                     TAPI_rec& rec = ApiRec();
                     // An index out of range gives "" (never a folder's name).
                     SetNameField(rec.temp_filename,
                                  index >= 0 && index < t->FileCount() ? t->FullFilename(index) : std::u16string());
                     return WholeName(rec.temp_filename);
                   });
}

CORPUSAPI_API int32_t GetFilesLeftOutCount(void) {
  return RunExport(u"GetFilesLeftOutCount", ExportKind::kQuery, int32_t{0},
                   [] { return static_cast<int32_t>(FilesLeftOut().size()); });
}

CORPUSAPI_API const char16_t* GetAFileLeftOut(int32_t index) {
  return RunExport(u"GetAFileLeftOut", ExportKind::kQuery, static_cast<const char16_t*>(nullptr),
                   [&]() -> const char16_t* {
                     const std::vector<std::u16string>& names = FilesLeftOut();
                     TAPI_rec& rec = ApiRec();
                     // The sign is tested before the cast, because a negative index would turn
                     // into a huge size_t. With no names left out, index 0 already gives an empty
                     // name, not null.
                     SetNameField(rec.temp_filename, index >= 0 && static_cast<size_t>(index) < names.size()
                                                         ? names[static_cast<size_t>(index)]
                                                         : std::u16string());
                     return WholeName(rec.temp_filename);
                   });
}

}  // extern "C"
