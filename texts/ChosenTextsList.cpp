// The chosen texts of one tool; see ChosenTextsList.h.
#include "texts/ChosenTextsList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <unordered_set>

#include "texts/ChosenTextsDates.h"
#include "texts/ChosenTextsFileIO.h"
#include "engine/MathsRoutines.h"
#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/file_iterator.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"

namespace qs {
namespace {

// The root "/" keeps its delimiter because the last remaining character is never removed; "/a//"
// becomes "/a".
std::u16string WithoutTrailingDelimiter(std::u16string s) {
  while (s.size() > 1 && (s.back() == u'/' || s.back() == u'\\')) s.pop_back();
  return s;
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  if (!folder.empty() && folder.back() == u'/') return folder + name;
  return folder + u"/" + name;
}

// The extension of a short name, dot included ("" when none).
std::u16string ExtensionOf(const std::u16string& name) {
  // A dot in the folder part is not an extension: "/a.b/c" gives "", "a.tar.gz" gives ".gz".
  size_t dot = name.rfind(u'.');
  size_t slash = name.find_last_of(u"/\\");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return name.substr(dot);
}

int CompareNoCase(const std::u16string& a, const std::u16string& b) {
  UErrorCode err = U_ZERO_ERROR;
  return u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                          U_FOLD_CASE_DEFAULT, &err);
}

// Comparing rather than subtracting keeps large 64-bit sizes from overflowing the int result.
template <class T>
int Cmp(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The contents kind of a text's first bytes (or all of them when whole):
// byte-order marks first, then our UTF-16 test, then strict UTF-8 with at
// least one non-ASCII byte, else 8-bit text.
TFileContentsSet ContentsKind(std::string_view bytes, bool whole) {
  const void* p = bytes.data();
  if (rt::UnicodeByteReversed(p, bytes.size())) return fc_UTF16Reversed;
  if (rt::UnicodeSigned(p, bytes.size())) return fc_UTF16;
  if (rt::IsUTF8Signature(p, bytes.size())) return fc_UTF8;
  if (rt::IsTextUnicode(p, bytes.size())) return fc_UTF16;
  // Pure ASCII is also valid UTF-8, so decoding alone would call every plain text fc_UTF8; only a
  // byte of 0x80 or more makes the test worthwhile.
  bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (high) {
    std::u16string tmp;
    size_t tail = 0;
    // A start cut off at a fixed length may end inside a multi-byte character, so it is decoded
    // with a tail rather than as a complete text.
    if (whole ? rt::DecodeUtf8(bytes, tmp) : rt::DecodeUtf8(bytes, tmp, &tail)) return fc_UTF8;
  }
  return fc_ANSI;
}

constexpr size_t kQuickCheckBytes = 65536;

bool ReadStart(const std::u16string& path, bool whole, std::string* out) {
  // The thorough check takes the whole file, up to 4 * 256 MiB = 1 GiB; otherwise at most 65536
  // bytes are read.
  if (whole) return ReadFileBytes(path, out, kMaxListFileBytes * 4);
  out->clear();
  int64_t size = 0;
  const int fd = rt::OpenInputFile(rt::PathToUtf8(path), &size);
  if (fd < 0) return false;
  out->resize(static_cast<size_t>(std::min<int64_t>(size, kQuickCheckBytes)));
  size_t got = 0;
  while (got < out->size()) {
    const ssize_t r = ::read(fd, out->data() + got, out->size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  out->resize(got);
  return true;
}

// Splits "<archive>/<entry>" into its two parts; false for a plain name.
bool SplitZipName(const std::u16string& full, std::u16string* archive, std::u16string* entry) {
  *archive = rt::ZipFileFullFileName(full);
  // The entry must have at least one character after the slash. For "/a/b.zip/c.txt" the archive
  // has 8 characters and the entry starts at 9.
  if (archive->empty() || full.size() <= archive->size() + 1) return false;
  *entry = full.substr(archive->size() + 1);
  return true;
}

// Keeps the original beside the file as "<name>.bak" (or "<name>.<n>.bak"
// when that exists): a hard link, so no byte of the source is rewritten.
bool KeepBackup(const std::string& file) {
  for (int n = 0; n < 1000; ++n) {
    std::string bak = n == 0 ? file + ".bak" : file + "." + std::to_string(n) + ".bak";
    // link refuses an existing name by itself, so there is no gap between a check and the making
    // of the backup. Only EEXIST is worth another number; other errors, such as a file system
    // without hard links, would repeat.
    if (::link(file.c_str(), bak.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// The archive of the last ZIP text looked at, kept open while the texts of
// one archive follow each other, with its entry names for existence checks
// (so checking n entries of one archive costs one opening, not n).
class ArchiveCache {
 public:
  // The pointer is to the one archive held here, so it is good only until Get is called for
  // another. nullptr means the archive did not open.
  rt::ZipArchive* Get(const std::u16string& archive) {
    if (archive != path_ || !zip_.IsOpen()) {
      // The names go before the opening is tried, so a failed one cannot leave the former
      // archive's names under the new path.
      path_ = archive;
      names_.clear();
      names_read_ = false;
      if (!zip_.Open(archive)) return nullptr;
    }
    return &zip_;
  }
  bool HasEntry(const std::u16string& archive, const std::u16string& entry) {
    rt::ZipArchive* z = Get(archive);
    if (!z) return false;
    if (!names_read_) {
      rt::ZipEntryDetails d;
      for (int64_t i = 0; i < z->EntryCount(); ++i)
        if (z->EntryDetails(i, &d)) names_.insert(d.name);
      names_read_ = true;
    }
    std::u16string e = entry;
    std::replace(e.begin(), e.end(), u'\\', u'/');
    return names_.count(e) > 0;
  }

 private:
  std::u16string path_;
  rt::ZipArchive zip_;
  std::unordered_set<std::u16string> names_;
  bool names_read_ = false;
};

}  // namespace

// Signature 7 gives "TEXTORIUM_CHOSEN_TEXTS_(7)". The fixed part takes 25 characters and an
// int32_t at most 11, so the text always fits the 40 that SaveToStream allows.
std::string ChosenTextsSignatureText(int32_t signature) {
  return "TEXTORIUM_CHOSEN_TEXTS_(" + std::to_string(signature) + ")";
}

// Every holder gets a jump list, so a record with none is completed here; a record that has one
// shares it with whoever else holds the pointer.
TChosenFileHolder::TChosenFileHolder(const TChosenFile_BaseRec& d) : data(d) {
  if (!data.jumps) data.jumps = std::make_shared<T1LongintList>();
}

size_t TSharedChosenFilesClass::TextKeyHash::operator()(const TextKey& k) const {
  return std::hash<std::u16string_view>()(k.short_name) * 31u + static_cast<size_t>(k.canonical_folder);
}

TSharedChosenFilesClass::TSharedChosenFilesClass(bool ARestrictTo3LetterExtensions, TNotifyEvent AOnError,
                                                 uint8_t ATool)
    : OnError(std::move(AOnError)), RestrictTo3LetterExtensions(ARestrictTo3LetterExtensions), fTool(ATool) {}

TSharedChosenFilesClass::~TSharedChosenFilesClass() { ClearThem(); }

void TSharedChosenFilesClass::ClearThem() {
  fNotes.clear();
  fFiles.clear();
  fFolders.clear();
  folder_index_.clear();
  text_index_.clear();
  // An empty index is right for an empty list, so new texts can be indexed as they are added
  // without a rebuild.
  text_index_valid_ = true;
}

// ---- folders and look-ups ---------------------------------------------------

void TSharedChosenFilesClass::RebuildFolderIndex() {
  folder_index_.clear();
  // emplace keeps the first position when a name occurs twice; CanonicalFolder relies on this to
  // give equal names one key.
  for (size_t i = 0; i < fFolders.size(); ++i) folder_index_.emplace(fFolders[i], static_cast<int32_t>(i));
}

void TSharedChosenFilesClass::AppendFolder(const std::u16string& name) {
  fFolders.push_back(name);
  folder_index_.emplace(name, static_cast<int32_t>(fFolders.size() - 1));
  // Texts whose folder index lies outside the list have the name "": a new
  // "" entry changes their key.
  if (name.empty()) InvalidateTextIndex();
}

int32_t TSharedChosenFilesClass::FolderIndex(const std::u16string& aPath) const {
  auto it = folder_index_.find(aPath);
  return it == folder_index_.end() ? -1 : it->second;
}

TChosenDirRec TSharedChosenFilesClass::GetFolderInfo(const std::u16string& adir) {
  TChosenDirRec r;
  r.index = FolderIndex(adir);
  if (r.index < 0) {
    AppendFolder(adir);
    r.index = FolderCount() - 1;
    r.brand_new = true;
  }
  return r;
}

std::u16string TSharedChosenFilesClass::FolderName(int32_t file_index) const {
  if (file_index < 0 || file_index >= FileCount()) return {};
  int32_t f = fFiles[file_index]->data.folder_num;
  return f >= 0 && f < FolderCount() ? fFolders[f] : std::u16string();
}

std::u16string TSharedChosenFilesClass::FullFilename(int32_t index) const {
  if (index >= FileCount()) return u"/";
  if (index < 0) return (fFolders.empty() ? std::u16string() : fFolders[0]) + u"/";
  return JoinPath(FolderName(index), fFiles[index]->data.short_name);
}

// Texts are keyed by the first folder-list position of their folder's name
// (-1 for a folder index outside the list, whose name is "").
int32_t TSharedChosenFilesClass::CanonicalFolder(int32_t folder_num) const {
  // With folders "/a", "/b", "/a", numbers 0 and 2 both give 0, so texts of the same folder meet
  // under one key whichever entry they refer to.
  if (folder_num < 0 || folder_num >= FolderCount()) return FolderIndex(u"");
  return FolderIndex(fFolders[folder_num]);
}

// The position must exist in fFiles. Callers go upwards, so each list of positions is ascending
// and FileIndex finds the earliest text first.
void TSharedChosenFilesClass::IndexText(int32_t position) {
  const TChosenFile_BaseRec& d = fFiles[position]->data;
  text_index_[TextKey{CanonicalFolder(d.folder_num), d.short_name}].push_back(position);
}

int32_t TSharedChosenFilesClass::FileIndex(int64_t ASize, const std::u16string& aPath,
                                           const std::u16string& AShortname) {
  // Changes that move texts only mark the index as out of date; the cost of a rebuild falls on the
  // next look-up, once for many changes.
  if (!text_index_valid_) {
    text_index_.clear();
    for (int32_t i = 0; i < FileCount(); ++i) IndexText(i);
    text_index_valid_ = true;
  }
  int32_t folder = FolderIndex(aPath);
  // An unknown folder has no texts, except "": -1 is then the key of texts whose folder number
  // lies outside the list.
  if (folder < 0 && !aPath.empty()) return -1;
  auto it = text_index_.find(TextKey{folder, AShortname});
  if (it == text_index_.end()) return -1;
  // Size is not part of the key, so texts of the same folder and name are told apart here.
  for (int32_t pos : it->second)
    if (fFiles[pos]->data.size == ASize) return pos;
  return -1;
}

// ---- adding -------------------------------------------------------------------

bool TSharedChosenFilesClass::AddedAFile(TChosenFile_BaseRec D, const std::u16string& aPath, bool mask_matched) {
  rt::MaybeYield();
  std::u16string ext = ExtensionOf(D.short_name);
  // Extensions of up to three letters, the dot being the fourth character, skip these tests.
  // Longer ones are refused for ".QSpreparsed", and under RestrictTo3LetterExtensions unless the
  // mask chose them or they are ".html".
  if (ext.size() > 4) {
    const std::u16string_view pre = u".QSpreparsed";
    if (D.short_name.size() >= pre.size() && D.short_name.compare(D.short_name.size() - pre.size(), pre.size(), pre) == 0)
      return false;
    for (auto& c : ext) c = static_cast<char16_t>(u_tolower(c));
    // ext starts with a dot and has over four characters, so the only piece of ".html" it can
    // match is the whole.
    if (RestrictTo3LetterExtensions && !mask_matched &&
        std::u16string_view(u".html").find(ext) == std::u16string_view::npos)
      return false;
  }
  // The folder is listed only once the text has passed the tests, so a refused text leaves no
  // empty folder.
  if (D.folder_num < 0) D.folder_num = GetFolderInfo(aPath).index;
  fFiles.push_back(std::make_unique<TChosenFileHolder>(D));
  if (text_index_valid_) IndexText(FileCount() - 1);
  fExtraStats.total_bytes += D.size;
  return true;
}

bool TSharedChosenFilesClass::AddIfNotInAlready(const TChosenFile_BaseRec& D, const std::u16string& aPath,
                                                bool mask_matched) {
  // Dates are not compared: a file with a new time but the same size, folder and name is still the
  // same text here.
  if (FileIndex(D.size, aPath, D.short_name) >= 0) return false;
  return AddedAFile(D, aPath, mask_matched);
}

bool TSharedChosenFilesClass::ToolAddAFile(const std::u16string& LongFilename) {
  rt::MaybeYield();
  rt::FoundFile f;
  if (!rt::FileDetails(LongFilename, &f) || f.size == 0) return false;
  TChosenFile_BaseRec r;
  r.folder_num = -1;
  r.zip_entry = 0;
  r.file_date = f.date_time;
  r.julian_date = DateTimeToJulianAddingConst(f.date_time);
  r.size = f.size;
  r.words = -1;
  r.short_name = f.name;
  size_t slash = LongFilename.find_last_of(u"/\\");
  // The slash is kept at first so that "/a.txt" gives "/", which WithoutTrailingDelimiter leaves
  // alone, while "/x/a.txt" gives "/x".
  std::u16string folder = slash == std::u16string::npos ? std::u16string() : LongFilename.substr(0, slash + 1);
  return AddIfNotInAlready(r, WithoutTrailingDelimiter(folder));
}

void TSharedChosenFilesClass::CopyFrom(const TSharedChosenFilesClass& Another) {
  // Another must be a different list, as its count is read anew at each turn.
  for (int32_t i = 0; i < Another.FileCount(); ++i) {
    TChosenFile_BaseRec d = Another.fFiles[i]->data;
    // Folder numbers belong to the other list, so -1 makes AddedAFile find the folder by name.
    // Dropping jumps gives the copy its own empty list; the shared pointer would tie both texts
    // together.
    d.folder_num = -1;
    d.jumps.reset();
    AddedAFile(d, Another.FolderName(i));
  }
}

void TSharedChosenFilesClass::Delete(int32_t index) {
  if (index < 0 || index >= FileCount()) return;
  LowerTotalBytes(fFiles[index]->data.size);
  fFiles.erase(fFiles.begin() + index);
  InvalidateTextIndex();
}

// ---- walking folders ------------------------------------------------------------

void TSharedChosenFilesClass::HandleZipArchive(const std::u16string& archive, const std::u16string& mask) {
  if (OnZipRead) OnZipRead(archive);
  rt::YieldNow();
  rt::ZipArchive z;
  if (!z.Open(archive)) {
    rt::AddToLogFile(z.LastError());
    return;
  }
  const int64_t n = z.EntryCount();
  // The stop state is tested at each entry, so StopCollecting ends a large archive early; entries
  // already added stay.
  for (int64_t i = 0; i < n && rt::StopState() == 0; ++i) {
    rt::ZipEntryDetails e;
    if (!z.EntryDetails(i, &e) || e.is_folder) continue;
    if (!e.name_safe) {
      rt::AddToLogFile(u"unsafe ZIP entry name refused: " + e.name);
      continue;
    }
    // An entry declaring more than any entry is expanded to is never read,
    // so it is not a text and its size is not counted.
    if (e.size > rt::kZipDefaultExtractCap) {
      rt::AddToLogFile(u"ZIP entry too large to expand: " + archive + u"/" + e.name);
      continue;
    }
    size_t slash = e.name.rfind(u'/');
    std::u16string short_name = slash == std::u16string::npos ? e.name : e.name.substr(slash + 1);
    if (!rt::MatchesFileMask(short_name, mask)) continue;
    // The archive acts as a folder: entry "c/d.txt" of "/a/b.zip" gets folder "/a/b.zip/c" and
    // name "d.txt". FullFilename joins them again and SplitZipName takes them apart.
    std::u16string folder = slash == std::u16string::npos ? archive : archive + u"/" + e.name.substr(0, slash);
    TChosenFile_BaseRec r;
    r.folder_num = GetFolderInfo(folder).index;
    // Stored from 1, because 0 marks a plain file: the archive's first entry, i = 0, becomes 1.
    r.zip_entry = static_cast<int32_t>(i + 1);
    r.short_name = short_name;
    r.size = static_cast<int64_t>(e.size);
    r.file_date = rt::UnixTimeToDateTime(e.modified);
    r.julian_date = DateTimeToJulianAddingConst(r.file_date);
    r.words = -1;
    if (AddedAFile(r, folder)) ++fExtraStats.zips_added;
    rt::MaybeYield();
  }
}

void TSharedChosenFilesClass::HandleFolder(const std::u16string& dir, const std::u16string& mask, bool within_zips) {
  TChosenDirRec info = GetFolderInfo(dir);
  tempfolderPos = info.index;
  // Texts are added below without a look-up, so a folder listed before may now hold some twice;
  // the flag has AddedFolderContents sort that out once at the end.
  if (!info.brand_new) check_duplicates_needed = true;
  if (OnFolder) OnFolder(dir);
  // Archives are looked into rather than added when within_zips is set; the
  // mask then applies to the entries.
  for (const rt::FoundFile& f : rt::ListFolderFiles(dir, u"*")) {
    if (rt::StopState() != 0) break;
    const bool is_zip = within_zips && CompareNoCase(ExtensionOf(f.name), u".zip") == 0;
    if (is_zip) {
      HandleZipArchive(JoinPath(dir, f.name), mask);
      continue;
    }
    if (!rt::MatchesFileMask(f.name, mask)) continue;
    TChosenFile_BaseRec r;
    r.folder_num = tempfolderPos;
    r.short_name = f.name;
    r.size = f.size;  // the full 64-bit size
    r.file_date = f.date_time;
    r.julian_date = DateTimeToJulianAddingConst(f.date_time);
    r.words = -1;
    AddedAFile(r, dir);
    rt::MaybeYield();
  }
  rt::YieldNow();
}

void TSharedChosenFilesClass::WalkSubfolders(const std::u16string& dir, const std::u16string& mask,
                                             bool within_zips) {
  for (const std::u16string& sub : rt::ListSubfolders(dir)) {
    // Each level tests the state, so one stop request unwinds the whole recursion. A folder's own
    // texts come before those of its subfolders.
    if (rt::StopState() != 0) return;
    std::u16string path = JoinPath(dir, sub);
    HandleFolder(path, mask, within_zips);
    WalkSubfolders(path, mask, within_zips);
  }
}

int32_t TSharedChosenFilesClass::AddedFolderContents(const std::u16string& aPath, const std::u16string& AMask,
                                                     bool WithSubDirs, bool WithinZips) {
  const int32_t before = FileCount();
  check_duplicates_needed = false;
  // A stop request left from an earlier run would end this walk before its first file.
  rt::SetStopState(0);
  const std::u16string dir = WithoutTrailingDelimiter(aPath);
  // If the walk throws, the texts added so far stay, so duplicates are removed before the
  // exception goes on.
  try {
    HandleFolder(dir, AMask, WithinZips);
    if (WithSubDirs) WalkSubfolders(dir, AMask, WithinZips);
  } catch (...) {
    if (check_duplicates_needed) CheckDuplicates();
    throw;
  }
  if (check_duplicates_needed) CheckDuplicates();
  // Taken after the duplicate check, so it is the net growth: 10 texts added, 4 of them already
  // listed, give 6.
  return FileCount() - before;
}

// ---- duplicates, existence, contents --------------------------------------------

void TSharedChosenFilesClass::LowerTotalBytes(int64_t size) {
  // The total never goes below 0, whatever a caller set it to.
  if (size <= 0) return;
  fExtraStats.total_bytes = size < fExtraStats.total_bytes ? fExtraStats.total_bytes - size : 0;
}

// remove needs one flag for each text. Kept holders move down in order: flags 0, 1, 0 move the
// third into the second slot and leave a length of 2.
void TSharedChosenFilesClass::EraseWhere(const std::vector<bool>& remove) {
  size_t out = 0;
  for (size_t i = 0; i < fFiles.size(); ++i) {
    if (!remove[i]) {
      // out never passes i, so no unread holder is overwritten. Where both are equal the move is
      // onto itself, which a unique_ptr survives.
      fFiles[out++] = std::move(fFiles[i]);
    } else {
      LowerTotalBytes(fFiles[i]->data.size);
    }
  }
  fFiles.resize(out);
  InvalidateTextIndex();
}

void TSharedChosenFilesClass::CheckDuplicates() {
  // Stable sorting keeps equal texts in their former order, so the one that stood first is kept.
  const bool resort = MainSort() != chosen_tamanho;
  const TChosenFileStage remembered = CurrentSort;
  if (resort) SortAscendingBy(chosen_tamanho);
  // Every later text equal to an earlier one in size, date-time, ZIP entry,
  // folder index and short name goes; a hash set keeps this linear.
  struct Key {
    int64_t size;
    // Texts that differ only in date are kept here, unlike in RemoveDuplicates, which leaves date
    // and ZIP entry out.
    double date;
    int32_t zip, folder;
    // name views the text kept in the holder, so no holder may go while seen is in use; removals
    // wait for EraseWhere.
    std::u16string_view name;
    bool operator==(const Key& o) const {
      return size == o.size && date == o.date && zip == o.zip && folder == o.folder && name == o.name;
    }
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      return std::hash<std::u16string_view>()(k.name) ^ (std::hash<int64_t>()(k.size) * 31u) ^
             (static_cast<size_t>(k.folder) << 7) ^ static_cast<size_t>(k.zip);
    }
  };
  std::unordered_set<Key, Hash> seen;
  std::vector<bool> remove(fFiles.size(), false);
  bool any = false;
  for (size_t i = 0; i < fFiles.size(); ++i) {
    const auto& d = fFiles[i]->data;
    if (!seen.insert(Key{d.size, d.file_date, d.zip_entry, d.folder_num, d.short_name}).second) remove[i] = any = true;
  }
  if (any) EraseWhere(remove);
  if (resort) {
    CurrentSort = remembered;
    SortAscendingBy(MainSort());
  }
}

void TSharedChosenFilesClass::RemoveDuplicates() {
  // Unlike CheckDuplicates, this makes size the main sort for good and leaves the list in that
  // order.
  SetMainSort(chosen_tamanho);
  SortAscendingBy(chosen_tamanho);
  // Equal to any earlier text of the same size, folder index and short name.
  struct Key {
    int64_t size;
    int32_t folder;
    std::u16string_view name;
    bool operator==(const Key& o) const { return size == o.size && folder == o.folder && name == o.name; }
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      return std::hash<std::u16string_view>()(k.name) ^ (std::hash<int64_t>()(k.size) * 31u) ^
             static_cast<size_t>(k.folder);
    }
  };
  std::unordered_set<Key, Hash> seen;
  std::vector<bool> remove(fFiles.size(), false);
  bool any = false;
  for (size_t i = 0; i < fFiles.size(); ++i) {
    const auto& d = fFiles[i]->data;
    if (!seen.insert(Key{d.size, d.folder_num, d.short_name}).second) remove[i] = any = true;
  }
  if (any) EraseWhere(remove);
}

void TSharedChosenFilesClass::Percent(int32_t* last, int64_t i, int64_t n) {
  if (!OnFilesPercent || n <= 0) return;
  // The callback runs only when the rounded value changes: 1000 texts cause at most 101 calls.
  // Callers start last at -1 so that 0 is reported too.
  int32_t p = static_cast<int32_t>(std::nearbyint(static_cast<double>(i) * 100.0 / static_cast<double>(n)));
  if (p != *last) {
    *last = p;
    OnFilesPercent(p);
  }
}

int32_t TSharedChosenFilesClass::CheckFilesExist() {
  rt::SetStopState(0);
  const int64_t start_count = FileCount();
  int32_t last = -1;
  int32_t i = 0;
  ArchiveCache archives;
  while (i < FileCount() && rt::StopState() == 0) {
    rt::MaybeYield();
    Percent(&last, i, start_count);
    if (OnFilesPercent)
      OnFilesPercent(static_cast<int32_t>(std::nearbyint(i * 100.0 / (static_cast<double>(FileCount()) + 1))));
    // d refers into the holder, so its size must be used before the erase below.
    const TChosenFile_BaseRec& d = fFiles[i]->data;
    const std::u16string full = FullFilename(i);
    bool exists;
    if (d.zip_entry > 0) {
      std::u16string archive, entry;
      exists = SplitZipName(full, &archive, &entry) && archives.HasEntry(archive, entry);
    } else {
      rt::FoundFile f;
      exists = rt::FileDetails(full, &f);
    }
    if (exists) {
      // i moves on only for a text that exists; after an erase the next text already stands at i.
      ++i;
    } else {
      LowerTotalBytes(d.size);
      fFiles.erase(fFiles.begin() + i);
      InvalidateTextIndex();
    }
  }
  return FileCount();
}

void TSharedChosenFilesClass::CheckForUnicode(bool thorough, bool& mixed_formats, bool& someUTF8) {
  rt::SetStopState(0);
  mixed_formats = false;
  someUTF8 = false;
  int32_t last = -1;
  const int32_t n = FileCount();
  ArchiveCache archives;
  for (int32_t i = 0; i < n && rt::StopState() == 0; ++i) {
    rt::MaybeYield();
    TChosenFile_BaseRec& d = fFiles[i]->data;
    const std::u16string full = FullFilename(i);
    Percent(&last, i, n);
    std::string bytes;
    TFileContentsSet kind = 0;
    // zip_entry counts from 1, the archive from 0. An entry giving less than kQuickCheckBytes was
    // read whole, so its last character cannot be cut off.
    if (d.zip_entry > 0) {
      std::u16string archive, entry;
      rt::ZipArchive* z = nullptr;
      // Only the entry's start decides, as for files: the whole entry is
      // never expanded for this check.
      if (SplitZipName(full, &archive, &entry) && (z = archives.Get(archive)) != nullptr &&
          z->ExtractStart(d.zip_entry - 1, &bytes, kQuickCheckBytes))
        kind = static_cast<TFileContentsSet>(ContentsKind(bytes, bytes.size() < kQuickCheckBytes) | fc_InArchive);
    } else if (ReadStart(full, thorough, &bytes)) {
      kind = ContentsKind(bytes, thorough);
    }
    // Stays 0 when nothing could be read, which also replaces an older value.
    d.contents = kind;
    // Comparing neighbours is enough: if all neighbours are equal, so are all texts. An archive
    // text and a plain one of the same kind differ by fc_InArchive and count as mixed.
    if (i > 0 && kind != fFiles[i - 1]->data.contents) mixed_formats = true;
    if (kind & fc_UTF8) someUTF8 = true;
  }
  if (rt::StopState() == 0 && OnFilesPercent) OnFilesPercent(100);
}

void TSharedChosenFilesClass::ConvertUTF8sToUnicode() {
  rt::SetStopState(0);
  int32_t last = -1;
  const int32_t n = FileCount();
  for (int32_t i = 0; i < n && rt::StopState() == 0; ++i) {
    TChosenFile_BaseRec& d = fFiles[i]->data;
    // The test is for the exact values, so texts in archives, which carry fc_InArchive, and texts
    // of unknown kind are passed over; CheckForUnicode or SetFileContents must have set the kind
    // first.
    if (d.contents != fc_ANSI && d.contents != fc_UTF8) continue;
    rt::MaybeYield();
    Percent(&last, i, n);
    const std::u16string full = FullFilename(i);
    std::string bytes;
    if (!ReadFileBytes(full, &bytes, kMaxListFileBytes * 4)) continue;
    std::u16string text;
    bool was_utf8 = false;
    if (!rt::Utf8OrCodePageToUtf16(bytes, static_cast<uint16_t>(rt::SystemAnsiCodePage()), text, &was_utf8))
      continue;
    std::string out = "\xFF\xFE";
    out.reserve(2 + text.size() * 2);
    for (char16_t c : text) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    // The source is kept as a backup and replaced through a new file and a
    // rename, so a failure never leaves it half written.
    const std::string path = rt::PathToUtf8(full);
    // The order matters: the backup is a second name for the old file, and the rename gives the
    // first name to a new one. Without a backup nothing is written.
    if (!KeepBackup(path) || !WriteFileReplacing(full, out)) {
      rt::AddToLogFile(u"could not convert to UTF-16: " + full);
      continue;
    }
    d.contents = fc_UTF16;
  }
}

// ---- sorting ----------------------------------------------------------------------

int TSharedChosenFilesClass::CompareAtLevel(const TChosenFile_BaseRec& a, const TChosenFile_BaseRec& b,
                                            TChosenFileSort_type key) const {
  switch (key) {
    // Folders sort by their place in the folder list, not by name.
    case chosen_caminho: return Cmp<int64_t>(a.folder_num, b.folder_num);
    case chosen_nome_arquivo: return CompareNoCase(a.short_name, b.short_name);
    case chosen_tamanho: return Cmp<int64_t>(a.size, b.size);
    case chosen_palavras: return Cmp<int64_t>(a.words, b.words);
    case chosen_tipo_de_arquivo: return Cmp<int>(a.contents, b.contents);
    case chosen_data_textual: return Cmp<double>(a.julian_date, b.julian_date);
    case chosen_whether_unwanted: return Cmp<int>(a.wanted, b.wanted);
    default: return 0;  // random as a second key: every pair equal
  }
}

void TSharedChosenFilesClass::SortAscendingBy(TChosenFileSort_type key) {
  // Ties keep their present order, so sorting by one key and then another nests the two.
  std::stable_sort(fFiles.begin(), fFiles.end(), [&](const auto& x, const auto& y) {
    return CompareAtLevel(x->data, y->data, key) < 0;
  });
  InvalidateTextIndex();
}

void TSharedChosenFilesClass::DoASort(bool main_sort_ascending) {
  Sorting = true;
  SortsAscending[0] = main_sort_ascending;
  SortsAscending[1] = SortsAscending[2] = true;
  SortsWanted[0] = SortsWanted[1] = true;
  SortsWanted[2] = false;
  if (FileCount() >= 2) {
    Has_Sorted = true;
    // Random order cannot come from the comparator, which needs consistent answers; holders are
    // swapped instead, with a seed from the clock so that runs differ.
    if (MainSort() == chosen_randomico) {
      std::mt19937_64 gen(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
      const size_t n = fFiles.size();
      for (size_t i = 0; i < n; ++i) {
        rt::MaybeYield();
        size_t j = static_cast<size_t>(gen() % n);
        if (i != j) std::swap(fFiles[i], fFiles[j]);
      }
    } else {
      const TChosenFileSort_type k0 = MainSort(), k1 = Sort2();
      std::stable_sort(fFiles.begin(), fFiles.end(), [&](const auto& x, const auto& y) {
        int c = CompareAtLevel(x->data, y->data, k0);
        // Only the first key is turned round. Descending by size with name second, 5 "b", 5 "a", 9
        // "c" become 9 "c", 5 "a", 5 "b".
        if (!main_sort_ascending) c = -c;
        if (c != 0) return c < 0;
        return CompareAtLevel(x->data, y->data, k1) < 0;
      });
    }
    InvalidateTextIndex();
  }
  Sorting = false;
}

void TSharedChosenFilesClass::StopCollecting() {
  // A non-zero state ends the loops that test it; the next walk or check sets it back to 0.
  rt::SetStopState(rt::StopState() + 1);
  rt::YieldNow();
}

// ---- details ----------------------------------------------------------------------

TChosenFileDetailsFullRec TSharedChosenFilesClass::GetFullFileDetails(int32_t index) {
  TChosenFileDetailsFullRec r;
  if (index >= FileCount()) {
    if (OnError) OnError(this);
    return r;
  }
  if (index >= 0) {
    // Only the base part is copied, and jumps with it as a shared pointer, so the record and the
    // list hold the same jump list.
    static_cast<TChosenFile_BaseRec&>(r) = fFiles[index]->data;
    r.folder = FolderName(index);
  }
  // These members describe the latest call only. A folder counts as starting or finishing when the
  // neighbour's number differs, so it can start several times if its texts do not stand together.
  starting_a_folder = index == 0 || (index > 0 && fFiles[index - 1]->data.folder_num != r.folder_num);
  finishing_a_folder = index == FileCount() - 1 ||
                       (index >= 0 && index + 1 < FileCount() && fFiles[index + 1]->data.folder_num != r.folder_num);
  return r;
}

std::u16string TSharedChosenFilesClass::TempFilewithZipOpened(int32_t index) const {
  // A plain file has nothing to unpack, so "" comes back without a failure; "" after a failed
  // unpacking is reported through rt::Fail.
  if (index < 0 || index >= FileCount() || fFiles[index]->data.zip_entry <= 0) return {};
  std::u16string archive, entry;
  if (!SplitZipName(FullFilename(index), &archive, &entry)) return {};
  std::u16string error;
  std::u16string name = rt::OpenedAZipFileToTempDir(archive, fFiles[index]->data.zip_entry, &error);
  if (name.empty()) {
    rt::Fail(error);
  }
  return name;
}

std::vector<int64_t> TSharedChosenFilesClass::ComputedByteDivisions(int32_t divs) const {
  return ByteDivisions(TotalBytes(), divs);
}

std::u16string TSharedChosenFilesClass::SuggestedFilename() const {
  if (FileCount() == 1) {
    // "a.b.txt" gives "a.b": only the last extension goes.
    const std::u16string& n = fFiles[0]->data.short_name;
    std::u16string ext = ExtensionOf(n);
    return n.substr(0, n.size() - ext.size());
  }
  // Up to four folders by their last name part.
  std::u16string names;
  for (int32_t i = 0; i < FolderCount() && i < 4; ++i) {
    std::u16string f = WithoutTrailingDelimiter(fFolders[i]);
    size_t slash = f.find_last_of(u"/\\");
    if (!names.empty()) names += u", ";
    names += slash == std::u16string::npos ? f : f.substr(slash + 1);
  }
  if (names.size() > 60) names.resize(60);
  names = WithoutTrailingDelimiter(names);
  return u"texts in " + names;
}

// ---- per-text fields --------------------------------------------------------------

double TSharedChosenFilesClass::FileJulianDate(int32_t i) const {
  // An index outside the list gives a neutral value here and is ignored by the setters below.
  return i >= 0 && i < FileCount() ? fFiles[i]->data.julian_date : 0;
}
TFileContentsSet TSharedChosenFilesClass::FileContents(int32_t i) const {
  return i >= 0 && i < FileCount() ? fFiles[i]->data.contents : 0;
}
void TSharedChosenFilesClass::SetFileHits(int32_t i, int32_t value) {
  if (i >= 0 && i < FileCount()) fFiles[i]->data.hits = value;
}
void TSharedChosenFilesClass::SetFileContents(int32_t i, TFileContentsSet value) {
  if (i >= 0 && i < FileCount()) fFiles[i]->data.contents = value;
}
void TSharedChosenFilesClass::SetFileWanted(int32_t i, TFileWantedType value) {
  if (i >= 0 && i < FileCount()) fFiles[i]->data.wanted = value;
}
void TSharedChosenFilesClass::SetFileWords(int32_t i, int32_t value) {
  if (i >= 0 && i < FileCount()) fFiles[i]->data.words = value;
}

// ---- the binary chosen-texts form -------------------------------------------------

namespace {

std::u16string JoinLines(const std::vector<std::u16string>& items) {
  std::u16string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += u"\r\n";
    out += items[i];
  }
  return out;
}

bool WriteTextBlock(TQSStream& s, const std::vector<std::u16string>& items) {
  std::u16string text = JoinLines(items);
  // The length is in UTF-16 units, not items or bytes: "a" and "b" join to 4 units, followed by 8
  // bytes.
  if (!s.WriteInt32(static_cast<int32_t>(text.size()))) return false;
  return s.WriteBuffer(text.data(), text.size() * 2);
}

bool ReadTextBlock(TQSStream& s, bool eight_bit, std::vector<std::u16string>& out) {
  int32_t n = 0;
  const int64_t unit = eight_bit ? 1 : 2;
  // unit is 64-bit, so n * unit cannot overflow, and a length beyond the remaining bytes is
  // refused before memory is taken for it.
  if (!s.ReadInt32(n) || n < 0 || n * unit > s.Remaining()) return false;
  std::u16string text;
  if (eight_bit) {
    std::string bytes(static_cast<size_t>(n), '\0');
    if (n > 0 && !s.ReadBuffer(bytes.data(), bytes.size())) return false;
    text = rt::CodePageToUtf16(rt::SystemAnsiCodePage(), bytes);
  } else {
    text.resize(static_cast<size_t>(n));
    if (n > 0 && !s.ReadBuffer(text.data(), text.size() * 2)) return false;
  }
  out.clear();
  // Lines split like a string list's text; each trimmed; a final empty line
  // after a closing line break is not an item.
  size_t start = 0;
  // i runs to text.size() so that a last line without a break is stored too. "a\r\n" gives one
  // item, while "a\r\n\r\n" gives "a" and an empty one.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
      if (i == text.size() && start == i) break;
      std::u16string item = text.substr(start, i - start);
      size_t a = 0, b = item.size();
      while (a < b && item[a] <= u' ') ++a;
      while (b > a && item[b - 1] <= u' ') --b;
      out.push_back(item.substr(a, b - a));
      if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  return true;
}

// Whether a folder name would not read back from the joined block: a name
// with a line break, with a blank or control character at an edge (the
// reader trims), or an empty last name (a final empty line is no item).
bool FoldersNeedCountedBlock(const std::vector<std::u16string>& items) {
  for (const auto& item : items) {
    if (item.find_first_of(u"\r\n") != std::u16string::npos) return true;
    if (!item.empty() && (item.front() <= u' ' || item.back() <= u' ')) return true;
  }
  // A folder list of "/a" and "" would join to "/a\r\n" and read back as "/a" alone.
  return !items.empty() && items.back().empty();
}

// Folders from totals version 3 on: Int32 count, then each name in the
// string form, so that any name (empty, with blanks or line breaks) reads
// back exactly.
bool WriteFolderBlock(TQSStream& s, const std::vector<std::u16string>& items) {
  if (items.size() > static_cast<size_t>(INT32_MAX) || !s.WriteInt32(static_cast<int32_t>(items.size())))
    return false;
  for (const auto& item : items)
    if (!WriteAString(s, item)) return false;
  return true;
}

bool ReadFolderBlock(TQSStream& s, std::vector<std::u16string>& out) {
  int32_t n = 0;
  // Each name takes at least its 4-byte length.
  if (!s.ReadInt32(n) || n < 0 || int64_t{n} * 4 > s.Remaining()) return false;
  out.clear();
  out.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    std::u16string item;
    if (!ReadAString(s, item)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

}  // namespace

bool TSharedChosenFilesClass::SaveToStream(TQSStream& s) {
  try {
    // Zeroing first keeps old bytes out of the unused places. The layout is signature at 0,
    // version at 8, text length at 16 and text from 17, as ReadFromStream expects.
    std::memset(fCheck, 0, sizeof fCheck);
    const int32_t sig = kControllerToolSignature;
    std::memcpy(fCheck + 0, &sig, 4);
    std::memcpy(fCheck + 8, &version, 4);
    const std::string text = ChosenTextsSignatureText(sig);
    fCheck[16] = static_cast<uint8_t>(std::min<size_t>(text.size(), 40));
    std::memcpy(fCheck + 17, text.data(), fCheck[16]);
    if (!s.WriteBuffer(fCheck, sizeof fCheck)) return false;
    // The joined folder block unless a name would not read back from it.
    const bool own_layout = FoldersNeedCountedBlock(fFolders);
    // The version tells the reader which folder block follows, so it must be set before the totals
    // are written.
    fExtraStats.version = own_layout ? kChosenListsVersion : kChosenJoinedListsVersion;
    if (!WriteExtraStats(s, fExtraStats)) return false;
    if (!s.WriteInt32(FileCount())) return false;
    for (const auto& h : fFiles) {
      if (h->data.version < kChosenRecordVersion) h->data.version = kChosenRecordVersion;
      // Folder 4 goes out as -5; ReadFromStream turns -5 back into 4 and leaves a value that is
      // not negative as it is.
      if (!WriteChosenFileRec(s, h->data, -h->data.folder_num - 1)) return false;
    }
    const bool folders_written = own_layout ? WriteFolderBlock(s, fFolders) : WriteTextBlock(s, fFolders);
    return folders_written && WriteTextBlock(s, fNotes);
  } catch (...) {
    rt::FailUnlessSaid(u"could not write the chosen texts: " + rt::CaughtExceptionText());
    return false;
  }
}

void TSharedChosenFilesClass::SortTheJumps() {
  for (const auto& f : fFiles) {
    if (f->data.jumps) std::sort(f->data.jumps->begin(), f->data.jumps->end());
    rt::MaybeYield();
  }
}

bool TSharedChosenFilesClass::ReadFromStream(TQSStream& s) {
  try {
    // A local buffer, so a stream with the wrong signature leaves fCheck, version and the list
    // unchanged.
    uint8_t check[kCheckSignatureSize];
    if (!s.ReadBuffer(check, sizeof check)) return false;
    int32_t sig = 0;
    std::memcpy(&sig, check, 4);
    const std::string want = ChosenTextsSignatureText(kControllerToolSignature);
    if (sig != kControllerToolSignature || check[16] != want.size() ||
        std::memcmp(check + 17, want.data(), want.size()) != 0)
      return false;
    std::memcpy(fCheck, check, sizeof check);
    std::memcpy(&version, check + 8, 4);
    if (!ReadExtraStats(s, fExtraStats)) return false;
    int32_t count = 0;
    // Nothing is allocated from the count: texts are read one by one, each
    // checked against the bytes that remain, so a count larger than the file
    // ends at the first record that is not there (the texts before it stay).
    if (!s.ReadInt32(count) || count < 0) return false;
    // Holders are pushed below without IndexText, so the index must be marked out of date first.
    // AddedAFile is not used, as it would test extensions and add each size to the totals just
    // read.
    InvalidateTextIndex();
    bool ok = true;
    for (int32_t i = 0; i < count; ++i) {
      TChosenFile_BaseRec r;
      if (!ReadChosenFileRec(s, r)) {
        ok = false;
        break;
      }
      // Adding 1 before the sign change keeps INT32_MIN from overflowing. After this the number is
      // never negative, so only the upper bound is tested at the end.
      if (r.folder_num < 0) r.folder_num = -(r.folder_num + 1);
      fFiles.push_back(std::make_unique<TChosenFileHolder>(r));
    }
    std::vector<std::u16string> folders, notes;
    if (ok) {
      // Version 0 holds folders as 8-bit text, later ones as UTF-16, and from kChosenListsVersion
      // on as counted names.
      ok = fExtraStats.version >= kChosenListsVersion ? ReadFolderBlock(s, folders)
                                                      : ReadTextBlock(s, fExtraStats.version == 0, folders);
    }
    if (ok) {
      fFolders = std::move(folders);
      RebuildFolderIndex();
      // The notes are read only after a good folder block, since otherwise the stream's position
      // is not known to be at them.
      ok = ReadTextBlock(s, false, notes);
      if (ok) fNotes = std::move(notes);
    }
    // A folder index outside the folder list is refused: such texts are
    // dropped and the read fails. (When the folders could not be read, the
    // texts read so far stay; every folder look-up is bounds-checked.)
    if (ok) {
      std::vector<bool> bad(fFiles.size(), false);
      bool any_bad = false;
      for (size_t i = 0; i < fFiles.size(); ++i)
        if (fFiles[i]->data.folder_num >= FolderCount()) bad[i] = any_bad = true;
      if (any_bad) {
        EraseWhere(bad);
        ok = false;
      }
    }
    // Jump lists stored by another program may come in any order.
    SortTheJumps();
    return ok;
  } catch (...) {
    rt::FailUnlessSaid(u"could not read the chosen texts: " + rt::CaughtExceptionText());
    return false;
  }
}

}  // namespace qs
