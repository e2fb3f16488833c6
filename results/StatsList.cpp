// The statistics list's rows and their building: entries and their names,
// finishing and word-length statistics, totals, stop-list figures, merging,
// chosen texts, existence checks, name replacement, sorting and finding.
#include "results/StatsList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <unordered_set>
#include <type_traits>
#include <limits>

#include "texts/ChosenTextsDates.h"
#include "texts/ChosenTextsFile.h"
#include "engine/ExportText.h"
#include "engine/Progress.h"
#include "platform/file_iterator.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "setstore7.h"

namespace qs {
namespace {

// Until this runs, sd holds a sum of squared deviations, not a deviation. It becomes the sample
// deviation with count - 1 as divisor: count 5 and sum 36 give sqrt(36 / 4) = 3. Run it once per
// record, since a second pass would take that 3 as a sum again. A count below 2 gives 0 and avoids
// dividing by zero; a negative sum is raised to 0 before the root.
void FinishOne(TText_stats_rec& t) {
  t.sd = t.count < 2 ? 0.0f : static_cast<float>(std::sqrt(std::max(0.0, double(t.sd) / (t.count - 1))));
}

double NowAsJulian() {
  // Dividing by 86400 turns Unix seconds into days, with the UTC time of day as the fraction. The
  // constant then shifts them from the 1970 start to the day count that the Julian conversion
  // takes.
  const double days = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
  return DateTimeToJulianAddingConst(days);
}

// Both sides of a name comparison must pass through here with the same holder, so that they are
// cased by the same locale. A null holder falls back to a fixed locale.
std::u16string Upper(const TQSBaseHolder* h, const std::u16string& s) {
  return rt::UpperCased(h ? h->LCID() : 0x0409, s);
}

}  // namespace

// ---- record routines ---------------------------------------------------------------

void FinishStandardDeviations(TOne_text_stats_data& rec) {
  FinishOne(rec.sentences);
  FinishOne(rec.paragraphs);
  FinishOne(rec.headings);
  FinishOne(rec.sections);
  FinishOne(rec.sttr);
}

// Works from the length counts alone, in two passes: the mean first, then the squared distances
// from it. One word each of lengths 2, 3 and 4 gives n 3, sum 9, mean 3, s 2 and sd sqrt(2 / 2) =
// 1. Slot 0 is left out of both passes.
TMeanAndSD MeanAndSDWordLength(const TOne_text_stats_data& rec) {
  TMeanAndSD r;
  double n = 0, sum = 0;
  for (int len = 1; len < kWordLengthSlots; ++len) {
    n += rec.word_lengths[len];
    sum += double(len) * rec.word_lengths[len];
  }
  // With no counted words the mean would divide by zero, so the result goes back as constructed.
  if (n <= 0) return r;
  const double mean = sum / n;
  double s = 0;
  for (int len = 1; len < kWordLengthSlots; ++len) s += (mean - len) * (mean - len) * rec.word_lengths[len];
  r.mean = static_cast<float>(mean);
  r.sd = n > 1 && s > 0 ? static_cast<float>(std::sqrt(s / (n - 1))) : 0.0f;
  return r;
}

// ---- entries -----------------------------------------------------------------------

TStatsEntry::TStatsEntry(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}

TStatsEntry::TStatsEntry(const TOne_text_stats_rec& rec, TQSStatsList* owner, bool clear_folderlist)
    : TQSBaseListObject(owner, owner ? owner->Holder() : nullptr) {
  // The clearing must come before SetDataFormatted, which puts this entry's folder in the list.
  // Rows made earlier hold indexes into the cleared list, so ask for it just when starting a new
  // set of entries.
  if (owner && clear_folderlist) owner->ClearFolders();
  SetDataFormatted(rec);
}

// Null when the parent is absent or is not a statistics list; callers have to test for it.
TQSStatsList* TStatsEntry::Owner() const { return dynamic_cast<TQSStatsList*>(Parent()); }

void TStatsEntry::ZeroTheDataRec() { fdata = TOne_text_stats_rec{}; }

// Splits at the last slash of either kind: "C:/texts/a.txt" leaves "a.txt" in the record and the
// index of "C:/texts" in the owner's folder list. A name without a slash is filed under the empty
// folder.
void TStatsEntry::SetDataFormatted(const TOne_text_stats_rec& rec) {
  fdata = rec;
  const size_t slash = rec.filename.find_last_of(u"/\\");
  std::u16string folder;
  if (slash != std::u16string::npos) {
    folder = rec.filename.substr(0, slash);
    fdata.filename = rec.filename.substr(slash + 1);
  }
  // A zero date counts as not given and is replaced by the present time.
  if (fdata.textual_date == 0) fdata.textual_date = NowAsJulian();
  TQSStatsList* owner = Owner();
  // Without an owner there is no folder list to point into; -1 makes Folder() return an empty
  // string.
  fdata.folder_index = owner ? owner->FolderIndexOf(folder) : -1;
}

std::u16string TStatsEntry::Folder() const {
  const TQSStatsList* owner = Owner();
  // The index is checked on each call because folderlist is public and can be cleared or replaced
  // while rows still hold old indexes.
  if (!owner || fdata.folder_index < 0 || fdata.folder_index >= static_cast<int32_t>(owner->folderlist.size()))
    return {};
  return owner->folderlist[static_cast<size_t>(fdata.folder_index)];
}

TOne_text_stats_rec TStatsEntry::DataFormatted() const {
  TOne_text_stats_rec r = fdata;
  const std::u16string folder = Folder();
  // The join uses "/" whichever separator was split off, so "C:\texts\a.txt" comes back as
  // "C:\texts/a.txt". Comparisons of full names have to allow for this form.
  if (!folder.empty()) r.filename = folder + u"/" + fdata.filename;
  return r;
}

// The full name serves as the sort key, so rows are ordered by folder before bare name.
std::u16string TStatsEntry::MainWordOnly() const { return DataFormatted().filename; }

TChosenFileDetailsFullRec TStatsEntry::DataAsChosenFileRec() const {
  TChosenFileDetailsFullRec r;
  r.folder_num = -1;
  r.size = fdata.text_size;
  r.words = 0;
  // Marked as found without looking at the disk; FilesStillExisting is the method that checks.
  r.wanted = fw_found;
  r.julian_date = fdata.textual_date;
  r.jumps = std::make_shared<T1LongintList>();
  r.short_name = fdata.filename;
  r.folder = Folder();
  return r;
}

float TStatsEntry::GetAValueAsSingle(int32_t row, int32_t column) const {
  const TQSStatsList* owner = Owner();
  // StatValue fetches the entry again by row, so row must be this entry's own position in the list
  // or another text's figure is returned.
  return owner ? owner->StatValue(column, row).value : kNoNumber;
}

std::u16string TStatsEntry::GetAWordAsString(int32_t row, int32_t column) const {
  if (column == 1) return fdata.filename;
  const TQSStatsList* owner = Owner();
  if (!owner) return {};
  const TNumberDisplayAndSinglesRec n = owner->StatValue(column, row);
  if (n.value == kNoNumber) return {};
  // Plain numbers get no decimals; every other number type gets two.
  return FormattedWithDecimals(n.value, n.number_type == nd_plain ? 0 : 2);
}

// ---- the list ------------------------------------------------------------------------

TQSStatsList::TQSStatsList(TQSBaseHolder* holder, TEntryClass entry_class, int32_t signature)
    : TQSBaseLemmaMatchCapableList(holder, entry_class, signature, lt_statistics, kStatsGridKind) {
  Overall_stats.filename = kQSOverall;
  SetSort(stats_filename);
}

TQSStatsList::TQSStatsList(TQSBaseHolder* holder)
    : TQSStatsList(holder, MakeEntryOf<TStatsEntry>, CurrentSignature(rt::CurrentTool())) {}

TQSStatsList::~TQSStatsList() = default;

TStatsEntry* TQSStatsList::Entry(int32_t row) const { return dynamic_cast<TStatsEntry*>(Get(row)); }

// The match is exact, case included, so "C:/Texts" and "C:/texts" get separate places. New folders
// go at the end, which keeps the indexes already held by rows valid.
int32_t TQSStatsList::FolderIndexOf(const std::u16string& folder) {
  for (size_t i = 0; i < folderlist.size(); ++i)
    if (folderlist[i] == folder) return static_cast<int32_t>(i);
  folderlist.push_back(folder);
  return static_cast<int32_t>(folderlist.size() - 1);
}

// Replaces just the overall count, leaving the mean and deviation beside it alone. Summing in 64
// bits lets two rows of 1,500,000,000 reach 3,000,000,000 before the clamp to 2,147,483,647.
void TQSStatsList::ComputeTotalWordStats() {
  int64_t sum = 0;
  for (int32_t r = 0; r < Count(); ++r)
    if (const TStatsEntry* e = Entry(r)) sum += e->fdata.running_words_used.count;
  Overall_stats.running_words_used.count = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Run this after the overall figures are complete: ComputeTotalWordStats assigns the running-word
// count and would undo the subtraction. A second call would subtract the stop words again.
void TQSStatsList::SetStopListInfo(int32_t types, int32_t tokens, const TStatsWordLengths& lengths) {
  // Byte 2 of the word-list tool's stop-list settings: subtract the stop words.
  const uint32_t settings = static_cast<uint32_t>(GetStopListSettings(0));
  // A setting of 0x00010000 shifts down to 1 and switches the subtraction on; the other bytes are
  // masked away.
  if ((settings >> 16) & 0xFF) {
    Overall_stats.types -= types;
    Overall_stats.running_words_used.count -= tokens;
    for (int len = 0; len < kWordLengthSlots; ++len) Overall_stats.word_lengths[len] -= lengths[static_cast<size_t>(len)];
  }
  // Recorded whether or not the stop words were subtracted above.
  Overall_stats.stoplist_tokens_removed = tokens;
  Overall_stats.stoplist_types_removed = types;
}

void TQSStatsList::ClearCentralityScores() {
  for (int32_t r = 0; r < Count(); ++r)
    if (TStatsEntry* e = Entry(r)) e->fdata.centrality[0] = e->fdata.centrality[1] = 0;
}

std::u16string TQSStatsList::EntryFullFilename(int32_t row) const {
  const TStatsEntry* e = Entry(row);
  return e ? e->DataFormatted().filename : std::u16string();
}

TCentralityPair TQSStatsList::GetCentrality(int32_t row) const {
  const TStatsEntry* e = Entry(row);
  return e ? TCentralityPair{e->fdata.centrality[0], e->fdata.centrality[1]} : TCentralityPair{};
}

void TQSStatsList::SetCentrality(int32_t row, const TCentralityPair& pair) {
  if (TStatsEntry* e = Entry(row)) {
    e->fdata.centrality[0] = pair.mean;
    e->fdata.centrality[1] = pair.sd;
  }
}

int32_t TQSStatsList::EntryTokensUsed(int32_t row) {
  if (!Entry(row)) return 0;
  const float v = StatValue(stats_tokens + 1, row).value;
  // The no-number mark has to be caught here, or -999999 would be returned as a token count.
  if (v == kNoNumber || !std::isfinite(v)) return 0;
  // Stored counts near 2^31 round to floats beyond the Int32 range: clamp.
  return static_cast<int32_t>(std::clamp<double>(std::nearbyint(double{v}), INT32_MIN, INT32_MAX));
}

bool TQSStatsList::MergeWith(TQSStatsList& Another, int32_t EntriesCount, int16_t tokenlimit,
                             int16_t another_tokenlimit) {
  ProgressShortMessage(kQSStatistics);
  std::unordered_set<std::u16string> names;
  // Names are compared in full and upper-cased, so equal bare names in different folders count as
  // different texts.
  for (int32_t r = 0; r < Count(); ++r) names.insert(Upper(Holder(), EntryFullFilename(r)));
  const int32_t n = Another.Count();
  for (int32_t r = 0; r < n; ++r) {
    ProgressThisPercent(PercentOf(r, n));
    rt::MaybeYield();
    const TStatsEntry* e = Another.Entry(r);
    if (!e) continue;
    // Another's folder index means nothing in this list. The record therefore travels with its
    // full name, and the new entry splits it again and gets an index into this list's folders.
    const TOne_text_stats_rec rec = e->DataFormatted();
    // insert reports false for a name already present, which also catches a text listed twice in
    // Another.
    if (!names.insert(Upper(Holder(), rec.filename)).second) continue;
    Add(std::make_unique<TStatsEntry>(rec, this, false));
  }
  TOne_text_stats_rec& o = Overall_stats;
  const TOne_text_stats_rec& a = Another.Overall_stats;
  // Standardised ratios taken over different token limits cannot be combined, so the mean is set
  // to 0 instead.
  if (tokenlimit == another_tokenlimit) o.sttr = MergedTextStats(o.sttr, a.sttr);
  else o.sttr.mean = 0;
  // The values come from files: the sums are taken in 64 bits and clamped
  // to their fields, so that a merge never overflows.
  auto add = [](auto& field, auto more) {
    using T = std::remove_reference_t<decltype(field)>;
    // T is the field's own type, so one lambda serves fields of different widths. In a 32-bit
    // field 2,000,000,000 + 500,000,000 stops at 2,147,483,647. The braces refuse to compile a
    // type that int64_t cannot hold in full.
    field = static_cast<T>(std::clamp<int64_t>(int64_t{field} + int64_t{more}, std::numeric_limits<T>::min(),
                                               std::numeric_limits<T>::max()));
  };
  add(o.text_size, a.text_size);
  // Types cannot be added, as the two lists may share words: 5000 and 4000 with 1000 in common
  // make 8000. The caller supplies the merged count.
  o.types = EntriesCount;
  add(o.tokens, a.tokens);
  add(o.stoplist_tokens_removed, a.stoplist_tokens_removed);
  add(o.stoplist_types_removed, a.stoplist_types_removed);
  add(o.numbers_removed, a.numbers_removed);
  o.running_words_used = MergedTextStats(o.running_words_used, a.running_words_used);
  o.sentences = MergedTextStats(o.sentences, a.sentences);
  o.paragraphs = MergedTextStats(o.paragraphs, a.paragraphs);
  o.headings = MergedTextStats(o.headings, a.headings);
  o.sections = MergedTextStats(o.sections, a.sections);
  for (int len = 0; len < kWordLengthSlots; ++len) add(o.word_lengths[len], a.word_lengths[len]);
  ProgressThisPercent(0);
  return true;
}

bool TQSStatsList::BuildQSFileDetails(TQSFileDetails* files) {
  if (!files) return false;
  for (int32_t r = 0; r < Count(); ++r) {
    const TStatsEntry* e = Entry(r);
    if (!e) continue;
    const TChosenFileDetailsFullRec d = e->DataAsChosenFileRec();
    // Files already known by size, folder and name are passed over, so the target may hold files
    // beforehand.
    if (files->FileIndex(d.size, d.folder, d.short_name) >= 0) continue;
    // Stops at the first refusal; files added before it stay in the target.
    if (!files->AddedAFile(d, d.folder)) return false;
  }
  return true;
}

int32_t TQSStatsList::FilesStillExisting(bool checkUNC_files) {
  // A folder found missing is not looked at again; a folder is taken as
  // missing only when the folder itself is missing, not when one text is.
  std::set<std::u16string> missing;
  int32_t found = 0;
  for (int32_t r = 0; r < Count(); ++r) {
    rt::MaybeYield();
    TStatsEntry* e = Entry(r);
    if (!e) continue;
    const std::u16string folder = e->Folder();
    const std::u16string full = e->DataFormatted().filename;
    bool exists = false;
    if (!missing.count(folder)) {
      rt::FoundFile f;
      exists = rt::FileDetails(full, &f);
      std::u16string archive;
      if (!exists) {
        archive = rt::ZipFileFullFileName(full);
        // The entry's name is what follows the archive's path and one separator: for
        // "D:/a.zip/b.txt" the archive takes 8 characters and the entry starts at 9.
        if (!archive.empty()) exists = rt::ZipEntryExists(archive, full.substr(archive.size() + 1));
      }
      // Names inside an archive are kept out of this test, since their folder need not exist on
      // disk as a folder.
      if (!exists && archive.empty() && !folder.empty() && !rt::FolderExists(folder)) missing.insert(folder);
    }
    e->fdata.file_still_exists = exists ? 1 : 0;
    if (exists) ++found;
  }
  return found;
}

int32_t TQSStatsList::DoAFilenameSearchAndReplace(const std::u16string& search, const std::u16string& replace,
                                                  bool within_path_only) {
  // An empty search would match at position 0 of every name and put the replacement in front of
  // it.
  if (search.empty()) return 0;
  const std::u16string up = Upper(Holder(), search);
  int32_t changed = 0;
  auto replace_in = [&](std::u16string& name) {
    // Upper-casing is 1:1, so positions in the upper-cased name are the name's.
    const size_t at = Upper(Holder(), name).find(up);
    if (at == std::u16string::npos) return;
    // Changes the first match in a name and no later one: "old" to "new" turns "Old_old.txt" into
    // "new_old.txt".
    name.replace(at, search.size(), replace);
    ++changed;
  };
  if (within_path_only) {
    const size_t n = folderlist.size();
    for (size_t i = 0; i < n; ++i) {
      ProgressThisPercent(PercentOf(static_cast<int64_t>(i), static_cast<int64_t>(n)));
      rt::MaybeYield();
      // One changed folder renames the path of all rows that point to it, yet adds 1 to the
      // result.
      replace_in(folderlist[i]);
    }
  } else {
    for (int32_t r = 0; r < Count(); ++r) {
      ProgressThisPercent(PercentOf(r, Count()));
      rt::MaybeYield();
      if (TStatsEntry* e = Entry(r)) replace_in(e->fdata.filename);
    }
  }
  ProgressThisPercent(0);
  return changed;
}

// ---- sorting and finding ------------------------------------------------------------

void TQSStatsList::SetSort(int32_t column) {
  // column is a stats_sort_system value, not a grid column: the file name is 0 here and 1 in the
  // grid.
  sort_system = static_cast<stats_sort_system>(column);
  SetSortSettingsToDefault(true);
  if (column == stats_filename) {
    SetLevelComparison(0, [this](const TQSBaseListObject& e) {
      // The pivot is read when the comparison runs, so SetBase must have stored it by then.
      return BaseStringComparison(e.MainWordOnly(), sort_pivot_);
    });
  } else {
    // Only the file names have a comparison; other columns leave the order.
    SetLevelComparison(0, [](const TQSBaseListObject&) { return 0; });
    const std::string n = std::to_string(column);
    rt::AddToLogFile(u"statistics list: no comparison for sort column " + std::u16string(n.begin(), n.end()));
  }
}

void TQSStatsList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level == 0) sort_pivot_ = pivot.MainWordOnly();
}

// Takes the full name with its folder, in any case; a bare name does not match a row that has a
// folder.
int32_t TQSStatsList::Find_Word(const std::u16string& word) {
  const std::u16string up = Upper(Holder(), word);
  for (int32_t r = 0; r < Count(); ++r)
    if (Entry(r) && Upper(Holder(), EntryFullFilename(r)) == up) return r;
  return -1;
}

int32_t TQSStatsList::Find_PosWord(const std::u16string& word, bool case_sensitive, bool at_start, bool at_end,
                                   bool is_number, int32_t from_row) {
  TPosWordQuery q{word, case_sensitive, at_start, at_end, is_number};
  // from_row is itself tested, so to find the next match pass the row after the last one. Negative
  // values start at row 0.
  for (int32_t r = std::max(from_row, 0); r < Count(); ++r) {
    rt::MaybeYield();
    if (Entry(r) && Holder() && Holder()->StringMatchesPosition(EntryFullFilename(r), q)) return r;
  }
  return -1;
}

}  // namespace qs
