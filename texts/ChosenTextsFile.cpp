// TQSFileDetails; see ChosenTextsFile.h.
#include "texts/ChosenTextsFile.h"

#include "engine/ExportText.h"

#include <unicode/uchar.h>

#include "texts/ChosenTextsDates.h"
#include "texts/ChosenTextsFileIO.h"
#include "platform/file_iterator.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/tool_names.h"
#include "platform/trimmed.h"

namespace qs {
namespace {

bool HasTxtExtension(const std::u16string& name) {
  if (name.size() < 4) return false;
  // Only the last four characters are folded and compared, so "LIST.TXT" counts and "a.txt.bak"
  // does not.
  std::u16string ext = name.substr(name.size() - 4);
  for (auto& c : ext) c = static_cast<char16_t>(u_tolower(c));
  return ext == u".txt";
}

}  // namespace

TQSFileDetails::TQSFileDetails(bool ARestrictTo3LetterExtensions, uint8_t ATool, TNotifyEvent AOnError)
    : TSharedChosenFilesClass(ARestrictTo3LetterExtensions, std::move(AOnError), ATool) {}

TVLFileReadMode TQSFileDetails::ReadChosenFromFile(const std::u16string& AFilename) {
  // Both readers below add to the list, so the old texts must go first; a failed read then leaves
  // no earlier texts behind.
  ClearThem();
  if (HasTxtExtension(AFilename)) return ReadChosenFromPlainTextFile(AFilename);
  std::string bytes;
  if (!ReadFileBytes(AFilename, &bytes, kMaxListFileBytes)) return tvl_failed;
  TQSMemoryStream s(bytes.data(), bytes.size());
  return ReadFromStream(s) ? tvl_QS_Format : tvl_failed;
}

TVLFileReadMode TQSFileDetails::ReadChosenFromPlainTextFile(const std::u16string& AFilename) {
  // Nothing is cleared here: called directly, this adds to the texts already held.
  std::vector<std::u16string> lines;
  if (!ReadTextFileLines(AFilename, &lines)) return tvl_failed;
  // A relative name in the list is taken from the list file's folder, not
  // from the process's working folder; a list named by a relative name lies
  // in the working folder, so that every text gets a whole path.
  std::u16string list_path = AFilename;
  if (!list_path.empty() && list_path[0] != u'/') {
    std::u16string base = rt::WorkingFolder();
    if (!base.empty()) {
      if (base.back() != u'/') base += u'/';
      list_path = base + list_path;
    }
  }
  const size_t list_slash = list_path.find_last_of(u"/\\");
  const std::u16string list_folder =
      list_slash == std::u16string::npos ? std::u16string() : list_path.substr(0, list_slash + 1);
  // Absolute names pass unchanged. With the list at "/a/list.txt", list_folder is "/a/" and
  // "b.txt" becomes "/a/b.txt".
  auto resolved = [&list_folder](const std::u16string& part) {
    if (part.empty() || part[0] == u'/' || list_folder.empty()) return part;
    return list_folder + part;
  };
  std::u16string date_text;
  for (const auto& raw : lines) {
    std::u16string line = std::u16string(rt::TrimmedBlanks(raw));
    if (line.empty()) continue;
    std::u16string file_name;
    size_t start = 0;
    // A part is taken as a file name when such a file exists and as a date otherwise. The last
    // part ends at line.size(), which sets start one past it and ends the loop; if several parts
    // name files, the last one wins.
    while (start <= line.size()) {
      size_t tab = line.find(u'\t', start);
      if (tab == std::u16string::npos) tab = line.size();
      std::u16string part = std::u16string(rt::TrimmedBlanks(line.substr(start, tab - start)));
      rt::FoundFile probe;
      if (!part.empty() && rt::FileDetails(resolved(part), &probe))
        file_name = resolved(part);
      else if (!part.empty())
        date_text = part;  // stays in force for the following lines
      start = tab + 1;
    }
    rt::FoundFile f;
    // A line holding just a date has no file name; it sets date_text for the lines below and adds
    // no text.
    if (file_name.empty() || !rt::FileDetails(file_name, &f)) continue;
    size_t slash = file_name.find_last_of(u"/\\");
    std::u16string folder = slash == std::u16string::npos ? std::u16string() : file_name.substr(0, slash);
    // "/a.txt" has its slash at 0, which cuts the folder to an empty string; the root must be kept
    // as "/" so that the full name can be rebuilt.
    if (folder.empty() && slash == 0) folder = u"/";
    TChosenFile_BaseRec r;
    // This is -1 for a folder not yet listed. AddedAFile then appends it, so a duplicate that is
    // refused brings in no new folder.
    r.folder_num = FolderIndex(folder);
    r.file_date = f.date_time;
    double typed = 0;
    r.julian_date = DateTimeToJulianAddingConst(
        !date_text.empty() && UserStrDateAndTimeParsed(date_text, &typed) ? typed : f.date_time);
    r.size = f.size;
    r.words = -1;
    r.short_name = f.name;
    rt::MaybeYield();
    AddIfNotInAlready(r, folder);
  }
  std::u16string note = kQSNManyTextFilesLoadedFrom;
  // Each replace needs a "%s" still in the text, since replace at npos throws. The count goes in
  // first, so a "%s" inside the file name is never taken for the placeholder.
  note.replace(note.find(u"%s"), 2, GroupedDigits(FileCount()));
  note.replace(note.find(u"%s"), 2, AFilename);
  Notes().push_back(note);
  return FileCount() > 0 ? tvl_txt : tvl_failed;
}

std::u16string TQSFileDetails::TempFilename() const {
  std::u16string folder = rt::TempFolder();
  if (folder.empty()) {
    auto priv = rt::PrivateTempFolder();
    if (!priv) return {};
    folder = *priv;
  }
  return folder + u"/" + rt::ToolName(Tool()) + u".chosen_texts";
}

bool TQSFileDetails::LoadedChosenFromTempFile() {
  std::u16string name = TempFilename();
  // Without a temporary folder the list is emptied too, so the caller is not left with earlier
  // texts.
  if (name.empty()) {
    ClearThem();
    return false;
  }
  return ReadChosenFromFile(name) == tvl_QS_Format;
}

bool TQSFileDetails::SaveAllChosenToFile(const std::u16string& AFilename) {
  if (AFilename.empty()) return false;
  // The whole form is built in memory first, so a failure while building it leaves the file on
  // disk untouched.
  TQSMemoryStream s;
  if (!SaveToStream(s)) return false;
  const auto& b = s.Bytes();
  return WriteFileReplacing(AFilename, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

bool TQSFileDetails::SavedToTempFile() {
  const std::u16string name = TempFilename();
  const bool ok = SaveAllChosenToFile(name);
  if (ok && rt::RuntimeLog().Keeping()) rt::AddToLogFile(name + u" saved YES");
  return ok;
}

bool TQSFileDetails::WriteAllChosenToFileAsPlainText(const std::u16string& AFilename) {
  // FullFilename gives texts inside archives as "<archive>/<entry>". Only names are written, so
  // typed dates do not survive this form.
  std::vector<std::u16string> lines;
  lines.reserve(static_cast<size_t>(FileCount()));
  for (int32_t i = 0; i < FileCount(); ++i) lines.push_back(FullFilename(i));
  WriteFileReplacing(AFilename, Utf16LinesWithBom(lines));
  return true;
}

void TQSFileDetails::Print(const std::u16string&, int32_t, uint8_t) {}

std::u16string TQSFileDetails::KindAsString(TFileContentsSet aKind) {
  // No bit set means the kind is not known. Letters add up in this order: a UTF-8 text in an
  // archive gives "8Z".
  if (aKind == 0) return u"?";
  std::u16string s;
  if (aKind & fc_ANSI) s += u"A";
  if (aKind & fc_UTF8) s += u"8";
  if (aKind & fc_UTF16Reversed) s += u"UB";
  if (aKind & fc_UTF16) s += u"U";
  if (aKind & (fc_Other3 | fc_Other4)) s += u"D";
  if (aKind & fc_InArchive) s += u"Z";
  return s;
}

std::u16string TQSFileDetails::SizeAsString(int64_t ASize) { return GroupedDigits(ASize); }

std::u16string TQSFileDetails::WordsAsString(int32_t aWords) { return aWords <= 0 ? u"??" : GroupedDigits(aWords); }

std::u16string TQSFileDetails::WantedAsString(uint8_t aWanted) {
  switch (aWanted) {
    case fw_found: return u"OK";
    case fw_not_found: return u"not found";
    default: return u"??";
  }
}

std::u16string TQSFileDetails::FormatJulianDateAsString(double aDate, int Plotbasis) {
  return JulianToStringRemovingConst(aDate, Plotbasis);
}

void LogChosenTextsClosing() {
  if (rt::RuntimeLog().Keeping()) rt::AddToLogFile(u"quit chosenfilesBaseU, ", false);
}

}  // namespace qs
