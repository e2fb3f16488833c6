// Merging another vedivarance into this one, and the check of the two file
// lists against the lines that follows it.
#include "vedivarance/VedivaranceMerge.h"

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/process_state.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/TagPositions.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {

// Joins another holder's lines, texts and search words to this one, then makes the file lists
// agree with the lines. MergeWith stamps a merge number on the other's lines and records under it
// the text name and typed search word, because a line's own indices fit only the lists it came
// from. Once the lists are joined, the added lines find their records by that number and get new
// indices. CheckBothTextFileListsUptoDate then recounts hits from the lines and moves unused texts
// out.
int32_t TConcEntryMergeRecList::Add(const TConcEntryMergeRec& rec) {
  const int32_t index = Count();
  items_.push_back(std::make_unique<TConcEntryMergeRecHolder>(rec));
  first_of_.emplace(rec.merge_num, index);  // keeps the first of a number
  return index;
}

// The map holds indices into the items, so the two are emptied together.
void TConcEntryMergeRecList::Clear() {
  items_.clear();
  first_of_.clear();
}

int32_t TConcEntryMergeRecList::IndexOfN(int32_t n) const {
  const auto it = first_of_.find(n);
  return it == first_of_.end() ? -1 : it->second;
}

void T_WholeHitlinerHolder::CheckBothTextFileListsUptoDate() {
  THitlinerFilenamelist& files = *fTextFilesWithSearchWord;
  TVedivaranceList& lines = *fVedivaranceList;
  // Held at 1 until the method's last statement puts the old value back; an early return added
  // between must restore it too.
  const uint8_t full_path_was = fSettings.ShowFullFilenamePath;
  fSettings.ShowFullFilenamePath = 1;
  const int32_t n_files = files.Count();
  std::vector<int32_t> counts(static_cast<size_t>(n_files), 0);
  for (int32_t i = 0; i < n_files; ++i) {
    files.SetStillInVedivarance(i, false, false);
    files.SetHits(i, false, 0);
  }
  for (int32_t r = 0; r < lines.Count(); ++r) {
    rt::MaybeYield();
    THitlinerEntryRec* d = lines.MutableHitlinerData(r);
    if (!d) continue;
    const std::u16string name = files.GetAFullFilename(FileIndexOfNumber(d->base.filename_num_original), false);
    const int32_t n = name.empty() ? -1 : files.IndexOfAFilename(name, false);
    if (n < 0 || n >= n_files) continue;
    // A line of a text listed twice goes with the first entry of its name.
    d->base.filename_num_original = n + 1;
    files.SetStillInVedivarance(n, false, true);
    ++counts[static_cast<size_t>(n)];
  }
  // Texts no line uses leave the file list for the unused files; the lines
  // after a text that left count one text less.
  for (int32_t i = n_files - 1; i >= 0; --i) {
    // Rows are visited from the last down, so a removal shifts only rows already handled and i
    // still fits counts, which was filled before any removal.
    if (files.GetStillInVedivarance(i, false)) {
      files.SetHits(i, false, counts[static_cast<size_t>(i)]);
      continue;
    }
    // The name is taken before Remove, while row i is still this text.
    TUnusedFileRec unused{};
    unused.filename = files.GetAFullFilename(i, false);
    fTextFilesWithoutSearchWord->Add(unused);
    files.Remove(i);
    for (int32_t r = 0; r < lines.Count(); ++r)
      if (THitlinerEntryRec* d = lines.MutableHitlinerData(r); d && d->base.filename_num_original > i + 1)
        --d->base.filename_num_original;
  }
  // Lines name their texts by original numbers: the rows as they now stand.
  for (int32_t i = 0; i < files.Count(); ++i) files.SetOriginalFilenumber(i);
  files.OriginalFilenumbersKnown = true;
  // Sorted only after the numbering: rows may move, but a text keeps the number its lines hold.
  files.Set1Sort(0, 1);
  files.DoASort(1, 0, files.Count() - 1);
  fSettings.ShowFullFilenamePath = full_path_was;
}

bool T_WholeHitlinerHolder::MergeWith(TTextoriumholder& Another, const std::u16string& AnothersFilename) {
  auto* other = dynamic_cast<T_WholeHitlinerHolder*>(&Another);
  if (!other || other == this) {
    rt::Fail(u"only another vedivarance can be merged into a vedivarance");
    return false;
  }
  TVedivaranceList& mine = *fVedivaranceList;
  TVedivaranceList& theirs = *other->fVedivaranceList;
  // Taken before the lists are joined: rows from K on are treated below as the lines taken over.
  const int32_t K = mine.Count();
  TConcEntryMergeRecList records;
  for (int32_t i = 0; i < theirs.Count(); ++i) {
    THitlinerEntryRec* d = theirs.MutableHitlinerData(i);
    if (!d) continue;
    // Numbers start at 1, so their row 4 gets 5 and 0 can mean no merge number. They must be set
    // before the lines are merged, and they stay on the other holder's lines.
    d->base.merge_num = i + 1;
    records.Add({i + 1,
                 other->fTextFilesWithSearchWord->GetAFullFilename(FileIndexOfNumber(d->base.filename_num_original), true),
                 other->fSWs->GetSWR(d->base.sw_number).typed});
  }
  if (!mine.MergeWith(theirs)) return false;
  THitlinerFilenamelist& files = *fTextFilesWithSearchWord;
  // A failure here is only remembered: the remaining steps still run, but the base class merge is
  // left out.
  bool result = files.MergeWith(*other->fTextFilesWithSearchWord);
  for (int32_t r = K; r < mine.Count(); ++r) {
    THitlinerEntryRec* d = mine.MutableHitlinerData(r);
    if (!d || d->base.merge_num <= 0) continue;
    const int32_t k = records.IndexOfN(d->base.merge_num);
    if (k < 0) continue;
    const int32_t n = files.IndexOfAFilename(records.Items(k).full_filename, false);
    // Numbers are rows plus one: a text found at row 6 gives 7.
    if (n >= 0) d->base.filename_num_original = n + 1;
  }
  // Added before the next loop, which looks the typed words up in the joined list.
  for (int32_t i = 0; i < other->fSWs->Count(); ++i) fSWs->AddedSearchWords(other->fSWs->TypedInWord(i));
  for (int32_t r = K; r < mine.Count(); ++r) {
    THitlinerEntryRec* d = mine.MutableHitlinerData(r);
    if (!d) continue;
    const int32_t k = records.IndexOfN(d->base.merge_num);
    // A line without a record gets -1 here, whereas its text number above is left as it was.
    d->base.sw_number = k < 0 ? -1 : fSWs->TypeInIndexOf(records.Items(k).search_word);
  }
  fSettings.RunningWordsSearched += other->fSettings.RunningWordsSearched;
  fSettings.MergedSummedValue += other->fSettings.MergedSummedValue;
  fSettings.MergedLineCount = mine.Count();
  mine.RebuildFilenameFilenumbersFromConcLines(files);
  // The lines now name their texts by row.
  for (int32_t i = 0; i < files.Count(); ++i) files.SetOriginalFilenumber(i);
  files.EnsureOrderTableAllocated();
  // Needs the new text numbers in place, since texts that no line names are dropped from the list.
  CheckBothTextFileListsUptoDate();
  if (result) result = TTextoriumholder::MergeWith(Another, AnothersFilename);
  records.Clear();
  return result;
}

}  // namespace qs
