/*
 * Keeps the full file names of texts as rows of a list and lets callers reach a row directly or by
 * a number that survives sorting. Access by number goes through RowOf, which looks in
 * OriginalFilenumbers when mapped; for a number without an entry the getters give an empty value
 * and the setters do nothing. That table is a snapshot of the numbers stored in the entries:
 * DoASort rebuilds it once the rows have moved, while Add and Remove leave it as it was. Sorting
 * compares an entry with a base name kept per level, so SetBase has to store that name before the
 * comparison installed by Set1Sort is used.
 */
#include "vedivarance/HitlinerFilenames.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstring>

#include "results/TextoriumholderTexts.h"
#include "platform/file_iterator.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "vedivarance/TagPositions.h"

namespace qs {

namespace {
// Folder and short name of a full name (split on "/" and "\").
void SplitFullName(const std::u16string& full, std::u16string& folder, std::u16string& name) {
  // The last delimiter of either kind decides, and it goes into neither part: "C:\a/b.txt" gives
  // "C:\a" and "b.txt".
  const size_t slash = full.find_last_of(u"/\\");
  if (slash == std::u16string::npos) {
    folder.clear();
    name = full;
    return;
  }
  folder = full.substr(0, slash);
  name = full.substr(slash + 1);
}

int CompareNamesIgnoringCase(const std::u16string& a, const std::u16string& b) {
  UErrorCode err = U_ZERO_ERROR;
  const int32_t c = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                     static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &err);
  // If ICU reports an error, plain code unit order is used, so the sort still gets a consistent
  // -1, 0 or 1.
  if (U_FAILURE(err)) return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}
}  // namespace

// ---- entry ----

THitlinerFilenameEntry::THitlinerFilenameEntry(TQSBaseDataClass* list, TQSBaseHolder* holder)
    : TQSBaseListObject(list, holder) {}

THitlinerFilenameEntry::THitlinerFilenameEntry(TQSBaseDataClass* list, const TChosenFileDetailsFullRec& d,
                                               int32_t order)
    : TQSBaseListObject(list, list ? list->Holder() : nullptr) {
  fData.other_data.zero_based_filename_num = order;
  fData.other_data.file_size = d.size;
  std::u16string folder = d.folder;
  // A delimiter is added only to a non-empty folder that lacks one: "C:\a" and "b.txt" give
  // "C:\a/b.txt", and an empty folder leaves the bare name.
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder.push_back(u'/');
  fData.base.full_filename = folder + d.short_name;
  fData.other_data.TextualDateAndTime = d.julian_date;
  // Set without looking at the disk; DrawgridDataRec does its own lookup when it draws.
  fData.base.filestatus = fs_present;
  fData.base.words_in_source_file = -1;
  fData.other_data.version = d.version;
  fData.other_data.KindOfFile[0] = d.contents;
}

THitlinerFilenameEntry::THitlinerFilenameEntry(TQSBaseDataClass* list, const THitlinerFilenameEntryRecPlus& rec)
    : TQSBaseListObject(list, list ? list->Holder() : nullptr), fData(rec) {}

TChosenFileDetailsFullRec THitlinerFilenameEntry::DataAsChosenFileRec() const {
  TChosenFileDetailsFullRec d;
  std::u16string folder, name;
  SplitFullName(fData.base.full_filename, folder, name);
  d.short_name = name;
  d.size = fData.other_data.file_size;
  d.julian_date = fData.other_data.TextualDateAndTime;
  d.wanted = fw_found;
  // A fresh list for each record, so jumps added to one result do not show up in another.
  d.jumps = std::make_shared<T1LongintList>();
  d.folder_num = -1;
  d.folder = folder;
  return d;
}

void THitlinerFilenameEntry::ZeroTheDataRec() {
  TQSBaseListObject::ZeroTheDataRec();
  fData = THitlinerFilenameEntryRecPlus{};
  // A default record holds -1 (not known) here, so the zero has to be set after the reset above.
  fData.base.words_in_source_file = 0;
}

void THitlinerFilenameEntry::SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) {
  fData.base.full_filename = value;
}

std::u16string THitlinerFilenameEntry::GetAWordAsString(int32_t row, int32_t column) const {
  // Only the low byte of the column is compared, so 0x101 counts as column 1 too.
  if ((column & 0xFF) == 1) return fData.base.full_filename;
  return TQSBaseListObject::GetAWordAsString(row, column);
}

// ---- list ----

THitlinerFilenamelist::THitlinerFilenamelist(TQSBaseHolder* holder, TEntryClass entry_class, int32_t signature,
                                             TTextoriumList list_type)
    : TQSBaseLemmaMatchCapableList(holder, entry_class, signature, list_type, kHitlinerFilenamesGridKind) {
  // Called from a constructor, this runs the version of this class, not an override in a derived
  // class, and the Set1Sort inside it likewise.
  SetSortSettingsToDefault(true);
  fTextFilesStillInPlace = 0;
}

THitlinerFilenamelist::~THitlinerFilenamelist() = default;

int32_t THitlinerFilenamelist::Add(std::unique_ptr<TQSBaseListObject> entry) {
  return TQSBaseLemmaMatchCapableList::Add(std::move(entry));
}

void THitlinerFilenamelist::Remove(int32_t row) { TQSBaseLemmaMatchCapableList::Remove(row); }

THitlinerFilenameEntry* THitlinerFilenamelist::Entry(int32_t row) const {
  return dynamic_cast<THitlinerFilenameEntry*>(Get(row));
}

// With the table {2, 0, 1}, number 2 gives row 0, while 3 lies past the table and is returned
// unchanged. With an empty table, number and row are therefore the same. The search is linear,
// which matters to callers that map inside a loop.
int32_t THitlinerFilenamelist::IndexOfOriginalFilenumber(int32_t n) const {
  if (n < static_cast<int32_t>(OriginalFilenumbers.size())) {
    for (size_t i = 0; i < OriginalFilenumbers.size(); ++i)
      if (OriginalFilenumbers[i] == n) return static_cast<int32_t>(i);
    return -1;
  }
  return n;
}

int32_t THitlinerFilenamelist::RowOf(int32_t n, bool mapped) const {
  const int32_t row = mapped ? IndexOfOriginalFilenumber(n) : n;
  // The callers hand the -1 straight back to Entry, so Entry has to give null for it.
  return Entry(row) ? row : -1;
}

TQSFilestatus THitlinerFilenamelist::GetAFileStatus(int32_t n, bool mapped) const {
  const THitlinerFilenameEntry* e = Entry(RowOf(n, mapped));
  return e ? e->filestatus() : fs_not_checked;
}

void THitlinerFilenamelist::SetAFileStatus(int32_t n, bool mapped, TQSFilestatus status) {
  if (THitlinerFilenameEntry* e = Entry(RowOf(n, mapped))) e->SetFilestatus(status);
}

bool THitlinerFilenamelist::GetStillInVedivarance(int32_t n, bool mapped) const {
  const THitlinerFilenameEntry* e = Entry(RowOf(n, mapped));
  return e && e->EntryRec().other_data.StillInVedivarance != 0;
}

std::u16string THitlinerFilenamelist::GetAFullFilename(int32_t n, bool mapped) const {
  const THitlinerFilenameEntry* e = Entry(RowOf(n, mapped));
  return e ? e->FullFilename() : std::u16string();
}

THitlinerFilenameEntryRecPlus THitlinerFilenamelist::GetAnEntryRec(int32_t n, bool mapped) const {
  const THitlinerFilenameEntry* e = Entry(RowOf(n, mapped));
  if (e) return e->EntryRec();
  THitlinerFilenameEntryRecPlus zero;
  // An absent entry reports 0 words, not the -1 that a default record carries.
  zero.base.words_in_source_file = 0;
  return zero;
}

void THitlinerFilenamelist::SetStillInVedivarance(int32_t n, bool mapped, bool value) {
  if (THitlinerFilenameEntry* e = Entry(RowOf(n, mapped))) e->SetStillInVedivarance(value);
}

void THitlinerFilenamelist::SetWordsInSourceFile(int32_t n, bool mapped, int32_t words) {
  if (THitlinerFilenameEntry* e = Entry(RowOf(n, mapped))) e->SetWordsInSourceFile(words);
}

void THitlinerFilenamelist::SetHits(int32_t n, bool mapped, int32_t hits) {
  if (THitlinerFilenameEntry* e = Entry(RowOf(n, mapped))) e->SetHits(hits);
}

// The result is a number of the kind that mapped selects, so it must be passed on with the same
// flag. The exact pass covers the whole list first; otherwise a name differing only in case in an
// early row would hide the exact one further down.
int32_t THitlinerFilenamelist::IndexOfAFilename(const std::u16string& name, bool mapped) const {
  // Names differing in case are different texts here: an exact match wins.
  for (int32_t n = 0; n < Count(); ++n)
    if (GetAFullFilename(n, mapped) == name) return n;
  for (int32_t n = 0; n < Count(); ++n)
    if (SameFilename(GetAFullFilename(n, mapped), name)) return n;
  return -1;
}

int32_t THitlinerFilenamelist::DoAFilenameSearchAndReplace(const std::u16string& search, const std::u16string& replace,
                                                           bool within_path_only) {
  // An empty search text would be found at position 0 of each name and put the replacement in
  // front of it.
  if (search.empty()) return 0;
  const uint32_t lcid = Holder() ? Holder()->LCID() : 0x0409;
  const std::u16string up = rt::UpperCased(lcid, search);
  int32_t changed = 0;
  for (int32_t r = 0; r < Count(); ++r) {
    rt::MaybeYield();
    THitlinerFilenameEntry* e = Entry(r);
    if (!e) continue;
    // The folder keeps its trailing delimiter.
    const std::u16string& full = e->FullFilename();
    const size_t slash = full.find_last_of(u"/\\");
    std::u16string folder = slash == std::u16string::npos ? std::u16string() : full.substr(0, slash + 1);
    std::u16string name = slash == std::u16string::npos ? full : full.substr(slash + 1);
    std::u16string& target = within_path_only ? folder : name;
    // Upper-casing is 1:1, so a place in the upper-cased text is the text's.
    const size_t at = rt::UpperCased(lcid, target).find(up);
    if (at == std::u16string::npos) continue;
    // For "C:\Old\old.txt", replacing "old" by "new" gives "C:\new\old.txt" within the path and
    // "C:\Old\new.txt" otherwise.
    target.replace(at, search.size(), replace);
    // The replacement may have swallowed the closing delimiter: "Old\" replaced by "New" leaves
    // "C:\New", and without this the folder and the short name would run together.
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder.push_back(u'/');
    e->SetFullFilename(folder + name);
    ++changed;
  }
  return changed;
}

TGrid_data_rec THitlinerFilenamelist::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!c.cell_in_data || c.cell_filled) return c;
  const THitlinerFilenameEntry* e = Entry(c.data_row);
  if (!e) return c;
  c.cell_kind = gdk_text;
  c.is_numeric = false;
  if ((c.true_col & 0xFF) == 1) {
    c.text = e->FullFilename();
    const std::u16string& f = c.text;
    // A name starting with two delimiters is looked up only when network checking is on; otherwise
    // file_status stays as the base call left it.
    const bool network = f.rfind(u"//", 0) == 0 || f.rfind(u"\\\\", 0) == 0;
    if (!network || GetUNCNetworkFilesChecking()) {
      rt::FoundFile found;
      // The status goes into the cell alone; the one stored in the entry is not changed.
      c.file_status = rt::FileDetails(f, &found) ? fs_present : fs_missing;
    }
  } else {
    c.text = QSNum(int64_t{c.data_row} + 1);
  }
  c.cell_filled = true;
  return c;
}

void THitlinerFilenamelist::SetOriginalFilenumber(int32_t n) {
  // Takes the current row as the number, so it must run before the rows are reordered. The table
  // does not see the new number until EnsureOrderTableAllocated runs.
  if (THitlinerFilenameEntry* e = Entry(n)) e->SetZeroBasedFilenameNum(n);
}

void THitlinerFilenamelist::EnsureOrderTableAllocated() {
  OriginalFilenumbers.assign(static_cast<size_t>(Count()), 0);
  for (int32_t i = 0; i < Count(); ++i)
    if (const THitlinerFilenameEntry* e = Entry(i))
      OriginalFilenumbers[static_cast<size_t>(i)] = e->EntryRec().other_data.zero_based_filename_num;
}

// ---- sorting ----

int THitlinerFilenamelist::CompareFilenames(const TQSBaseListObject& entry, int32_t level) const {
  const auto* e = dynamic_cast<const THitlinerFilenameEntry*>(&entry);
  // One branch is a temporary, so the whole expression yields a copy, and binding it to the
  // reference keeps it alive to the end of the function.
  const std::u16string& name = e ? e->FullFilename() : std::u16string();
  // The entry against the level's base value.
  return CompareNamesIgnoringCase(name, base_names_[level]);
}

void THitlinerFilenamelist::Set1Sort(int32_t level, int32_t key) {
  if (level < 0 || level >= kSortLevels) return;
  TQSBaseLemmaMatchCapableList::Set1Sort(level, key);
  // Installed after the base's call, so this comparison is the one that stays for the level,
  // whatever the key. It holds this, so the list must stay at its address while the comparison is
  // in use.
  SetLevelComparison(level, [this, level](const TQSBaseListObject& e) { return CompareFilenames(e, level); });
  if (level == 0) alphabetical_main_sort = true;
}

void THitlinerFilenamelist::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level < 0 || level >= kSortLevels) return;
  const auto* e = dynamic_cast<const THitlinerFilenameEntry*>(&pivot);
  // A copy, so the base name stays the same when rows change places during the sort.
  base_names_[level] = e ? e->FullFilename() : std::u16string();
}

void THitlinerFilenamelist::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 0);
  SetSortLevelsInUse(1);
}

void THitlinerFilenamelist::DoASort(int32_t column, int32_t first, int32_t last) {
  TQSBaseLemmaMatchCapableList::DoASort(column, first, last);
  // The whole table is rebuilt even for a partial range; otherwise a mapped number would still
  // lead to the row its text had before the sort.
  EnsureOrderTableAllocated();
}

}  // namespace qs
