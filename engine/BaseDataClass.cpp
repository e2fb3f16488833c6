/*
 * Keeps a list's entries as owned rows, where a null row is a hole, and provides marking, joining,
 * undo, sorting, searching, stream prefixes and grid cells on top of them. Sorting works through
 * one comparison function per level: CompareRows makes the second entry the level's pivot, then
 * the function judges the first entry against it. Undo steps hold plain pointers to entries, so
 * the methods that remove, replace or hand out rows clear the undo list first. Deleting and
 * joining merely mark rows until Zap takes them out, and the binary search depends on an earlier
 * sort.
 */
#include "engine/BaseDataClass.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "engine/StreamForms.h"
#include "platform/large_memory.h"
#include "platform/process_state.h"

namespace qs {

TQSBaseDataClass::TQSBaseDataClass(TQSBaseHolder* holder, TEntryClass entry_class,
                                   uint8_t grid_kind, uint8_t list_type, int32_t signature)
    : current_grid_kind(grid_kind),
      holder_(holder),
      entry_class_(entry_class),
      base_grid_kind_(grid_kind),
      list_type_(list_type),
      signature_(signature) {
  Set1Sort(0, 0);  // the base's own word comparison until a list installs its own
}

TQSBaseDataClass::~TQSBaseDataClass() = default;

// The new entry is not yet a row; the caller owns it until it is passed to Add or Put.
std::unique_ptr<TQSBaseListObject> TQSBaseDataClass::NewEntry() {
  if (entry_class_) return entry_class_(this, holder_);
  return std::make_unique<TQSBaseListObject>(this, holder_);
}

// ---- rows ---------------------------------------------------------------------

TQSBaseListObject* TQSBaseDataClass::Get(int32_t row) const {
  // Null stands both for a row out of range and for a hole, so callers need a single test.
  return (row >= 0 && row < Count()) ? rows_[static_cast<size_t>(row)].get() : nullptr;
}

// A null entry makes a hole. If the row is out of range, the entry passed in is destroyed when the
// call returns, because ownership came with the argument.
void TQSBaseDataClass::Put(int32_t row, std::unique_ptr<TQSBaseListObject> entry) {
  if (row < 0 || row >= Count()) return;
  undo_.clear();
  if (entry) entry->SetParentAs(this);
  rows_[static_cast<size_t>(row)] = std::move(entry);
}

// Leaves a hole, so the rows after it keep their numbers until Pack closes the gap.
std::unique_ptr<TQSBaseListObject> TQSBaseDataClass::Extract(int32_t row) {
  if (row < 0 || row >= Count()) return nullptr;
  undo_.clear();
  return std::move(rows_[static_cast<size_t>(row)]);
}

// Row numbers are int32_t, hence the limit; a refused entry is destroyed and -1 comes back.
// AdjustEntryCount runs after the push, when the row can be reached by its number.
int32_t TQSBaseDataClass::Add(std::unique_ptr<TQSBaseListObject> entry) {
  if (rows_.size() >= 0x7FFFFFFF) return -1;
  if (entry) entry->SetParentAs(this);
  // A list of hundreds of thousands of lines grows on huge pages.
  rt::GrowOnLargePages(rows_);
  rows_.push_back(std::move(entry));
  int32_t row = Count() - 1;
  AdjustEntryCount(row);
  return row;
}

// Takes over the raw pointers once the reserve has succeeded; if that throws, the caller still
// owns them. Entries beyond the row limit are deleted: with 0x7FFFFFFE rows present and n of 3,
// one is added and two are deleted. Returns the first new row, or -1 if none was added.
int32_t TQSBaseDataClass::AddRows(TQSBaseListObject* const* entries, size_t n) {
  constexpr size_t kMostRows = 0x7FFFFFFF;
  const size_t first = rows_.size();
  const size_t fit = first < kMostRows ? std::min(n, kMostRows - first) : 0;
  rows_.reserve(first + fit);  // the only step that can fail: nothing is taken yet
  for (size_t i = 0; i < fit; ++i) rows_.emplace_back(entries[i]);
  for (size_t i = fit; i < n; ++i) delete entries[i];
  if (fit == 0) return -1;
  AdjustEntryCounts(static_cast<int32_t>(first));
  return static_cast<int32_t>(first);
}

void TQSBaseDataClass::AdjustEntryCounts(int32_t first_row) {
  for (int32_t row = first_row; row < Count(); ++row) AdjustEntryCount(row);
}

// Rows after the removed one move up by one, so row numbers held by a caller go stale.
void TQSBaseDataClass::Remove(int32_t row) {
  if (row < 0 || row >= Count()) return;
  undo_.clear();
  rows_.erase(rows_.begin() + row);
}

void TQSBaseDataClass::Clear() {
  ClearButNotGridHeadings();
  headings_.Clear();
  column_totals_.clear();
}

namespace {

// Sorts addresses in ascending order: a radix sort on their 48 bits above
// the lowest four (entries are 16-aligned), three passes of 16 bits; bits
// that are the same in every address are passed over.
void SortByAddress(std::vector<uintptr_t>& a) {
  // Collects the bits in which some address differs from the first. A 16-bit group that is zero
  // here cannot change the order, so its pass is skipped.
  uintptr_t differ = 0;
  for (uintptr_t x : a) differ |= x ^ a.front();
  // Both buffers are allocated before an address is moved. If either allocation throws, the input
  // is still complete, which the caller needs because it must delete the entries from it.
  std::vector<uintptr_t> other(a.size());
  std::vector<size_t> count(size_t{1} << 16);
  // The shifts are 4, 20 and 36, lowest group first. The order made by one pass survives the next
  // because the scatter below keeps equal groups in their incoming order.
  for (int shift = 4; shift < 52; shift += 16) {
    if (((differ >> shift) & 0xFFFF) == 0) continue;
    std::fill(count.begin(), count.end(), 0);
    for (uintptr_t x : a) ++count[(x >> shift) & 0xFFFF];
    size_t at = 0;
    // Turns the counts into start positions: counts 2, 0, 3 become 0, 2, 2, and the scatter then
    // advances each position as it places an address.
    for (size_t& c : count) at += std::exchange(c, at);
    for (uintptr_t x : a) other[count[(x >> shift) & 0xFFFF]++] = x;
    a.swap(other);
  }
  // Bits beyond those (not met in user space) order the rest.
  if ((differ >> 52) != 0 || (differ & 0xF) != 0) std::sort(a.begin(), a.end());
}

}  // namespace

void TQSBaseDataClass::ClearButNotGridHeadings() {
  undo_.clear();
  // A long list goes in the order of its entries in memory, not in its
  // sorted order: each entry's memory is then met in turn, not at random.
  // Without room for the addresses, the entries go in the order they have.
  std::vector<uintptr_t> at;
  if (rows_.size() > 4096) {
    try {
      at.resize(rows_.size());
    } catch (const std::bad_alloc&) {
      at.clear();
    }
  }
  if (!at.empty()) {
    // After release() the addresses in the vector are the sole hold on the entries, so nothing
    // from here to the deleting loop may leave the function early. That is why the sort's
    // bad_alloc is caught.
    for (size_t i = 0; i < rows_.size(); ++i) at[i] = reinterpret_cast<uintptr_t>(rows_[i].release());
    rows_.clear();
    try {
      SortByAddress(at);
    } catch (const std::bad_alloc&) {
      // no room to sort: the entries go in the order they had
    }
    // A hole was stored as address 0, and deleting a null pointer does nothing.
    for (uintptr_t p : at) delete reinterpret_cast<TQSBaseListObject*>(p);
  }
  rows_.clear();
  join_counter = 0;
  frequency_order_valid = false;
  // The pivots may point at entries just deleted; clearing them keeps a later comparison from
  // matching a new entry at an old address.
  for (auto& b : base_of_level_) b = nullptr;
}

// Drops the holes and keeps the other rows in order; rows after a hole get lower numbers.
void TQSBaseDataClass::Pack() {
  undo_.clear();
  rows_.erase(std::remove(rows_.begin(), rows_.end(), nullptr), rows_.end());
}

void TQSBaseDataClass::SetCapacity(int32_t n) {
  if (n > 0) rows_.reserve(static_cast<size_t>(n));
}

// Cuts rows from the end and destroys their entries. An n equal to or above the count changes
// nothing, so this cannot lengthen the list with holes.
void TQSBaseDataClass::ReduceTo(int32_t n) {
  if (n < 0 || n >= Count()) return;
  undo_.clear();
  rows_.resize(static_cast<size_t>(n));
}

int32_t TQSBaseDataClass::AddABlankEntryWithMainWord(const std::u16string& word) {
  std::unique_ptr<TQSBaseListObject> e = NewEntry();
  TQSBaseListObject* p = e.get();
  int32_t row = Add(std::move(e));
  // p is valid only if Add took the entry; on -1 the entry has already been destroyed, so the row
  // is tested before p is used.
  if (row >= 0) p->SetAWordAsString(row, MainWordColumn(), word);
  return row;
}

std::u16string TQSBaseDataClass::GetSomeWordAsString(int32_t row, int32_t column) const {
  const TQSBaseListObject* e = Get(row);
  return e ? e->GetAWordAsString(row, column) : std::u16string();
}

std::u16string TQSBaseDataClass::PointerToString(const void* word) const {
  if (holder_) return holder_->WordAsString(word);
  return TQSBaseHolder::DataPointerToString(word, 1252, true);
}

// ---- marks ----------------------------------------------------------------------

bool TQSBaseDataClass::GetDeleted(int32_t row) const {
  const TQSBaseListObject* e = Get(row);
  return e && e->deleted;
}

void TQSBaseDataClass::SetDeleted(int32_t row, bool value) {
  if (TQSBaseListObject* e = Get(row)) e->deleted = value;
}

bool TQSBaseDataClass::GetMatched(int32_t row) const {
  const TQSBaseListObject* e = Get(row);
  return e && e->matched;
}

void TQSBaseDataClass::SetMatched(int32_t row, bool value) {
  if (TQSBaseListObject* e = Get(row)) e->matched = value;
}

void TQSBaseDataClass::UnmatchAll() {
  for (auto& e : rows_)
    if (e) e->matched = false;
}

// A hole counts as not for saving, as does an entry that is deleted, flagged or joined to another.
// Reading the mark back can therefore give true after SetNotForSaving(row, false).
bool TQSBaseDataClass::GetNotForSaving(int32_t row) const {
  const TQSBaseListObject* e = Get(row);
  return !e || e->deleted || e->not_for_saving || e->JoinedTo() != nullptr;
}

void TQSBaseDataClass::SetNotForSaving(int32_t row, bool value) {
  if (TQSBaseListObject* e = Get(row)) e->not_for_saving = value;
}

// SaveToStream writes this number beside the full row count, so it must follow the same rule as
// GetNotForSaving, which it does by asking it for each row.
int32_t TQSBaseDataClass::NotForSavingCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (GetNotForSaving(i)) ++n;
  return n;
}

bool TQSBaseDataClass::GetHasJoined(int32_t row) const {
  const TQSBaseListObject* e = Get(row);
  return e && e->HasJoined();
}

bool TQSBaseDataClass::GetJoinedElsewhere(int32_t row) const {
  const TQSBaseListObject* e = Get(row);
  return e && e->JoinedTo() != nullptr;
}

// The pointer leads into the entry itself, so it must not be kept past the entry's removal. Null
// means that there is no entry or nothing is joined to it.
const std::vector<TQSBaseListObject*>* TQSBaseDataClass::GetJoinListAndDetails(int32_t row) const {
  const TQSBaseListObject* e = Get(row);
  return (e && e->HasJoined()) ? &e->JoinedEntries() : nullptr;
}

std::vector<TJoinedWordLine> TQSBaseDataClass::JoinedWordData(int32_t row) const {
  std::vector<TJoinedWordLine> lines;
  const TQSBaseListObject* e = Get(row);
  if (!e) return lines;
  for (const TQSBaseListObject* j : e->JoinedEntries())
    if (j) lines.push_back(j->JoinedWordDatum());
  return lines;
}

int64_t TQSBaseDataClass::GetTotalJoinedFreq(int32_t row) const {
  const TQSBaseListObject* e = Get(row);
  return e ? e->TotalJoinedFrequency() : 0;
}

// Sets the mark and leaves the row in place until Zap. The former value is recorded, so undoing
// the delete of a row that was already deleted leaves it deleted.
void TQSBaseDataClass::DeleteOne(int32_t row, bool undoable) {
  TQSBaseListObject* e = Get(row);
  if (!e) return;
  if (undoable) {
    TUndoStep st;
    st.kind = TUndoStep::kDeleted;
    st.entries.push_back(e);
    st.old_values.push_back(e->deleted);
    undo_.push_back(std::move(st));
  }
  e->deleted = true;
}

namespace {

// Sets one flag on many rows and records the former values as a single undo step, so one UndoLast
// takes back the whole range. get_field picks the flag, which lets deleting and matching share the
// loop.
template <class Setter>
void MarkRange(TQSBaseDataClass& list, std::vector<TUndoStep>& undo, const std::vector<int32_t>& rows,
               bool undoable, bool value, TUndoStep::Kind kind, Setter get_field) {
  TUndoStep st;
  st.kind = kind;
  for (int32_t r : rows) {
    TQSBaseListObject* e = list.Get(r);
    if (!e) continue;
    bool& field = get_field(*e);
    if (undoable) {
      st.entries.push_back(e);
      st.old_values.push_back(field);
    }
    field = value;
  }
  // A step without entries is not pushed, so an undo is not spent on a range that held no entries.
  if (undoable && !st.entries.empty()) undo.push_back(std::move(st));
}

}  // namespace

void TQSBaseDataClass::DeleteARange(const std::vector<int32_t>& rows, bool undoable, bool value) {
  MarkRange(*this, undo_, rows, undoable, value, TUndoStep::kDeleted,
            [](TQSBaseListObject& e) -> bool& { return e.deleted; });
}

void TQSBaseDataClass::MatchARange(const std::vector<int32_t>& rows, bool undoable, bool value) {
  MarkRange(*this, undo_, rows, undoable, value, TUndoStep::kMatched,
            [](TQSBaseListObject& e) -> bool& { return e.matched; });
}

// Puts the variant under the topmost head and marks it deleted, though it remains a row until Zap.
// Joining a pair that is already joined returns true without a new undo step or a higher counter.
bool TQSBaseDataClass::Join(int32_t head_row, int32_t variant_row, bool undoable) {
  TQSBaseListObject* h = Get(head_row);
  TQSBaseListObject* v = Get(variant_row);
  if (!h || !v || h == v) return false;
  while (h->JoinedTo()) h = h->JoinedTo();  // a joined head passes the variant on
  // Tested again after the climb, because the head may itself be joined under the variant. If A is
  // under B, joining B to A climbs from A to B and stops here; otherwise B would be linked to
  // itself.
  if (h == v) return false;
  if (v->JoinedTo() == h) return true;
  // Entries joined under the variant move under the head.
  std::vector<TQSBaseListObject*> sub = v->JoinedEntries();
  // sub is a copy of the variant's list, so relinking an entry cannot disturb the vector this loop
  // walks.
  for (TQSBaseListObject* j : sub) h->LinkJoined(j);
  bool old_deleted = v->deleted;
  h->LinkJoined(v);
  v->deleted = true;
  ++join_counter;
  if (undoable) {
    TUndoStep st;
    st.kind = TUndoStep::kJoin;
    st.entries.push_back(v);
    st.old_values.push_back(old_deleted);
    undo_.push_back(std::move(st));
  }
  return true;
}

// Removes the rows marked deleted. A joined one passes to its head, which becomes its owner, and
// the others are destroyed. With rows A, B joined to A, and C deleted, the result is 2: A remains
// as the single row and owns B. A nonzero action leaves a record as the one undo step.
int32_t TQSBaseDataClass::Zap(int32_t action) {
  undo_.clear();
  for (auto& b : base_of_level_) b = nullptr;
  int32_t removed = 0;
  std::vector<std::unique_ptr<TQSBaseListObject>> kept;
  kept.reserve(rows_.size());
  for (auto& e : rows_) {
    if (e && e->deleted) {
      ++removed;
      if (TQSBaseListObject* head = e->JoinedTo())
        head->AdoptJoined(std::move(e));
      else
        e.reset();
      continue;
    }
    // Holes reach this line too, so they survive a Zap; Pack is what removes them.
    kept.push_back(std::move(e));
  }
  rows_ = std::move(kept);
  if (action != 0) {
    TUndoStep st;
    st.kind = TUndoStep::kZap;
    st.action = action;
    st.removed = removed;
    undo_.push_back(std::move(st));
  }
  return removed;
}

// Stores no former values: UndoLast just takes the step off and returns true, which leaves the
// entries as they are.
void TQSBaseDataClass::AddItemsToUndoList(const std::vector<int32_t>& rows, int32_t action) {
  TUndoStep st;
  st.kind = TUndoStep::kItems;
  st.action = action;
  for (int32_t r : rows)
    if (TQSBaseListObject* e = Get(r)) st.entries.push_back(e);
  undo_.push_back(std::move(st));
}

// Takes steps back newest first. The step leaves the list before it is applied, and true means
// that a step was there, even one that was merely a record.
bool TQSBaseDataClass::UndoLast() {
  if (undo_.empty()) return false;
  TUndoStep st = std::move(undo_.back());
  undo_.pop_back();
  switch (st.kind) {
    case TUndoStep::kDeleted:
      for (size_t i = 0; i < st.entries.size(); ++i) st.entries[i]->deleted = st.old_values[i];
      return true;
    case TUndoStep::kMatched:
      for (size_t i = 0; i < st.entries.size(); ++i) st.entries[i]->matched = st.old_values[i];
      return true;
    case TUndoStep::kJoin: {
      // The variant is still a row of this list here, because Zap, which hands joined entries to
      // their heads, clears the undo list before it does so.
      TQSBaseListObject* v = st.entries[0];
      if (TQSBaseListObject* h = v->JoinedTo()) {
        std::unique_ptr<TQSBaseListObject> owned = h->UnlinkJoined(v);
        (void)owned.release();  // a joined row stays owned by its list
      }
      v->deleted = st.old_values[0];
      if (join_counter > 0) --join_counter;
      return true;
    }
    case TUndoStep::kItems:
    case TUndoStep::kZap:
      return true;  // records only
  }
  return false;
}

// ---- sorting ------------------------------------------------------------------------

void TQSBaseDataClass::Set1Sort(int32_t level, int32_t key) {
  if (level < 0 || level >= kSortLevels) return;
  // Keeps the low seven bits of the key, so 0x85 is stored as 5, and 0x80 becomes 0 and selects
  // the main word sort.
  keys_[static_cast<size_t>(level)] = key & 0x7F;
  // Setting a key can raise the number of levels in use but not lower it; SetSortLevelsInUse does
  // that.
  if (level + 1 > levels_in_use_) levels_in_use_ = level + 1;
  base_of_level_[static_cast<size_t>(level)] = nullptr;
  // For a key other than 0 the level's comparison stays as it was; SetLevelComparison is the way
  // to install another.
  if ((key & 0x7F) == 0) {
    // The main word of the entry against the pivot's, with the holder's locale.
    compare_[static_cast<size_t>(level)] = [this, level](const TQSBaseListObject& e) {
      // The pivot is looked up at each call, not captured, so one installed function serves the
      // whole sort while CompareRows changes the pivot.
      const TQSBaseListObject* pivot = base_of_level_[static_cast<size_t>(level)];
      if (!pivot) return 0;
      if (holder_) return holder_->CompareWords(e.MainWordAsPointer(), pivot->MainWordAsPointer());
      return e.MainWordOnly().compare(pivot->MainWordOnly());
    };
    if (level == 0) alphabetical_main_sort = true;
  }
}

// Leaves the key and the number of levels in use alone. An empty function makes CompareRows pass
// over the level.
void TQSBaseDataClass::SetLevelComparison(int32_t level, TLevelCompare compare) {
  if (level < 0 || level >= kSortLevels) return;
  compare_[static_cast<size_t>(level)] = std::move(compare);
  base_of_level_[static_cast<size_t>(level)] = nullptr;
}

void TQSBaseDataClass::SetSortAscending(int32_t level, bool ascending) {
  if (level >= 0 && level < kSortLevels) ascending_[static_cast<size_t>(level)] = ascending;
}

void TQSBaseDataClass::SetSortAlphabetical(int32_t level, bool ascending) {
  Set1Sort(level, 0);
  SetSortAscending(level, ascending);
}

int32_t TQSBaseDataClass::SortKey(int32_t level) const {
  return (level >= 0 && level < kSortLevels) ? keys_[static_cast<size_t>(level)] : -1;
}

bool TQSBaseDataClass::SortAscending(int32_t level) const {
  return (level >= 0 && level < kSortLevels) ? ascending_[static_cast<size_t>(level)] : true;
}

void TQSBaseDataClass::SetSortLevelsInUse(int32_t n) {
  levels_in_use_ = std::clamp(n, 1, kSortLevels);
}

// Without clearing, the functions of the higher levels stay installed but rest, since one level is
// in use. With clearing they go, and level 0 gets the main word comparison back just below.
void TQSBaseDataClass::SetSortSettingsToDefault(bool clearing) {
  if (clearing)
    for (auto& c : compare_) c = nullptr;
  keys_.fill(0);
  ascending_.fill(true);
  levels_in_use_ = 1;
  // The qualified name runs this class's version even in a list that overrides Set1Sort.
  TQSBaseDataClass::Set1Sort(0, 0);
  levels_in_use_ = 1;
  alphabetical_main_sort = true;
}

// Goes through the levels until one tells the entries apart. The sign is turned for a descending
// level, and the result is brought to -1, 0 or 1.
int TQSBaseDataClass::CompareRows(const TQSBaseListObject& a, const TQSBaseListObject& b) {
  for (int32_t level = 0; level < levels_in_use_; ++level) {
    auto& cmp = compare_[static_cast<size_t>(level)];
    if (!cmp) continue;
    // Must be set before the comparison runs, because functions such as CompareWordsReverse use it
    // to find their level's stored pivot values.
    comparing_level_ = level;
    // SetBase runs again only when the pivot's address changes, which spares work while a sort
    // compares several entries with the same one.
    if (base_of_level_[static_cast<size_t>(level)] != &b) {
      base_of_level_[static_cast<size_t>(level)] = &b;
      SetBase(b, level);
    }
    int c = cmp(a);
    if (!ascending_[static_cast<size_t>(level)]) c = -c;
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

// Limits the range to existing rows: with 5 rows, a first of -2 and a last of 9 become 0 and 4.
// Fewer than two rows, or no comparison on the levels in use, leaves the order as it is.
void TQSBaseDataClass::DoASort(int32_t column, int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  if (last - first < 1) return;
  bool any = false;
  for (int32_t level = 0; level < levels_in_use_; ++level)
    if (compare_[static_cast<size_t>(level)]) any = true;
  if (!any) return;
  // Pivots are recognised by address, so one left from earlier could hide that the entry's word
  // has changed since. Clearing them makes SetBase run afresh.
  for (auto& b : base_of_level_) b = nullptr;
  // A merge sort (stable, O(n log n) whatever the input order); holes go last.
  std::stable_sort(rows_.begin() + first, rows_.begin() + last + 1,
                   [this](const std::unique_ptr<TQSBaseListObject>& a,
                          const std::unique_ptr<TQSBaseListObject>& b) {
                     qs::rt::MaybeYield();
                     // This test has to come first: for two holes it answers false both ways, as
                     // the sort requires. With the tests swapped, each hole would claim to precede
                     // the other.
                     if (!a) return false;
                     if (!b) return true;
                     return CompareRows(*a, *b) < 0;
                   });
  // No pivot stays behind to point at an entry that may be deleted after the sort.
  for (auto& b : base_of_level_) b = nullptr;
}

// Only prepares the settings; the rows stay where they are until DoASort runs, as in
// DoAlphabeticalAscendingSort.
void TQSBaseDataClass::EnsureAlphabeticalAscendingSort() {
  SetSortSettingsToDefault(false);
  Set1Sort(0, 0);
  ToggleMainSortAscendsUntilAscending();
  alphabetical_main_sort = true;
}

void TQSBaseDataClass::DoAlphabeticalAscendingSort() {
  EnsureAlphabeticalAscendingSort();
  DoASort(MainWordColumn(), 0, Count() - 1);
}

int TQSBaseDataClass::BaseStringComparison(std::u16string_view a, std::u16string_view b) const {
  if (holder_) return holder_->CompareStrings(a, b);
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// An empty category ranks after a filled one, so rows without a category end up last in an
// ascending sort. CompareRows turns the sign for a descending level, which brings them to the
// front.
int TQSBaseDataClass::CompareCategories(const std::u16string& a, const std::u16string& b) const {
  if (a.empty() != b.empty()) return a.empty() ? 1 : -1;
  return BaseStringComparison(a, b);
}

// Passes over ASCII characters that are not letters, so "'Tis" gives true and "3rd" gives false by
// its r. The first character above 0x7F settles the answer: true for capitals in the Latin-1,
// Greek and Cyrillic ranges below, with the multiplication sign 0xD7 left out.
bool TQSBaseDataClass::FirstLetterIsCaps(std::u16string_view word) {
  for (char16_t c : word) {
    if (c >= u'A' && c <= u'Z') return true;
    if (c >= u'a' && c <= u'z') return false;
    if (c > 0x7F) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9) ||
                         (c >= 0x410 && c <= 0x42F);
  }
  return false;
}

// Reversal lets an ordinary comparison order words by their endings: "walking" becomes "gniklaw"
// and falls near other words in -ing.
std::u16string TQSBaseDataClass::ReversedWord(std::u16string_view word) {
  std::u16string r(word.rbegin(), word.rend());
  // Keep surrogate pairs in order after reversing.
  for (size_t i = 0; i + 1 < r.size(); ++i)
    if (r[i] >= 0xDC00 && r[i] <= 0xDFFF && r[i + 1] >= 0xD800 && r[i + 1] <= 0xDBFF) {
      // Reversing the units D83D DE00 gives DE00 D83D, which is not valid UTF-16; the swap
      // restores the pair. The extra step then moves past it, so its second half is not tested
      // with the next unit.
      std::swap(r[i], r[i + 1]);
      ++i;
    }
  return r;
}

// Stores the pivot's values for one level, so that they are not worked out again for each entry
// compared. The reverse, length and dispersion comparisons read them and need this call first for
// the current pivot.
void TQSBaseDataClass::SetEngineBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level < 0 || level >= kSortLevels) return;
  base_reversed_[static_cast<size_t>(level)] = ReversedWord(pivot.MainWordOnly());
  base_length_[static_cast<size_t>(level)] = pivot.MainWordLength();
  base_dispersion_[static_cast<size_t>(level)] = pivot.GetDispersion();
}

int TQSBaseDataClass::CompareWordsReverse(const TQSBaseListObject& entry) const {
  return BaseStringComparison(ReversedWord(entry.MainWordOnly()),
                              base_reversed_[static_cast<size_t>(comparing_level_)]);
}

int TQSBaseDataClass::CompareWordsByLength(const TQSBaseListObject& entry) const {
  return IntegerComparison(entry.MainWordLength(), base_length_[static_cast<size_t>(comparing_level_)]);
}

int TQSBaseDataClass::CompareDispersions(const TQSBaseListObject& entry) const {
  return FloatComparison(entry.GetDispersion(), base_dispersion_[static_cast<size_t>(comparing_level_)]);
}

// Reads the pivot entry itself rather than the values stored by SetEngineBase, and treats a
// missing pivot as equal.
int TQSBaseDataClass::SortOnCategory(const TQSBaseListObject& entry) const {
  const TQSBaseListObject* pivot = base_of_level_[static_cast<size_t>(comparing_level_)];
  return pivot ? CompareCategories(entry.GetCategory(), pivot->GetCategory()) : 0;
}

// ---- finding ----------------------------------------------------------------------------

int32_t TQSBaseDataClass::BinarySearch(
    const std::function<int(const TQSBaseListObject&)>& cmp) const {
  // The rows must already ascend by the same comparison. The search closes in on the first row
  // that is not below the target, so duplicates give the lowest row. For c in a, c, c, d the
  // middle rows are 2, 1 and 0, hi falls to 1, lo rises to 1, and row 1 is returned.
  int32_t lo = 0, hi = Count();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const TQSBaseListObject* e = Get(mid);
    int c = e ? cmp(*e) : -1;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  // lo may merely be the place where a missing word would go, or one past the last row, so the
  // match is checked once more.
  if (lo < Count()) {
    const TQSBaseListObject* e = Get(lo);
    if (e && cmp(*e) == 0) return lo;
  }
  return -1;
}

// Relies on the rows being in ascending order of the main word, as DoAlphabeticalAscendingSort
// leaves them.
int32_t TQSBaseDataClass::Find_WordStr(const std::u16string& word, bool case_sensitive) const {
  return BinarySearch([&](const TQSBaseListObject& e) {
    if (holder_) return holder_->CompareWordWithString(e.MainWordAsPointer(), word, case_sensitive);
    int c = e.MainWordOnly().compare(word);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  });
}

bool TQSBaseDataClass::DoAComparePosOfWord(const TQSBaseListObject& entry,
                                           const TPosWordQuery& q) const {
  TQSBaseHolder fallback;
  const TQSBaseHolder& h = holder_ ? *holder_ : fallback;
  const void* w = entry.MainWordAsPointer();
  if (w) return h.WordMatchesPosition(w, q);
  return h.StringMatchesPosition(entry.MainWordOnly(), q);
}

// Tries the rows one by one, because a match within or at the end of a word does not follow the
// sorted order. To find the next match, call again with the returned row plus one; a negative
// from_row starts at 0.
int32_t TQSBaseDataClass::Find_PosWordStr(const std::u16string& word, bool case_sensitive,
                                          bool at_start, bool at_end, bool is_number,
                                          int32_t from_row) const {
  TPosWordQuery q{word, case_sensitive, at_start, at_end, is_number};
  for (int32_t r = std::max(from_row, 0); r < Count(); ++r) {
    qs::rt::MaybeYield();
    const TQSBaseListObject* e = Get(r);
    if (e && DoAComparePosOfWord(*e, q)) return r;
  }
  return -1;
}

// ---- stream ------------------------------------------------------------------------------

bool TQSBaseDataClass::SaveToStream(TQSStream& s) {
  // Both counts are taken anew at each save, so the prefix agrees with the rows and marks of the
  // moment.
  stored_info_.stored_entry_count = Count();
  stored_info_.subtracted_count = NotForSavingCount();
  TEnginePrefix p;
  p.list_type = list_type_;
  p.grid_kind = base_grid_kind_;
  p.signature = signature_;
  p.stored_entry_count = stored_info_.stored_entry_count;
  p.subtracted_count = stored_info_.subtracted_count;
  p.node_sw_count = stored_info_.node_sw_count;
  p.flags = stored_info_.flags;
  return WriteEnginePrefix(s, p, &stored_info_.count_position);
}

bool TQSBaseDataClass::ReadFromStream(TQSStream& s) {
  // The prefix goes into a local first, and stored_info_ changes after both checks have passed, so
  // a refused stream leaves the earlier values in place.
  TEnginePrefix p;
  if (!ReadEnginePrefix(s, p)) return false;
  // The header block and two bytes follow; every entry takes at least its
  // two flag bytes.
  int64_t need = kListHeaderBlockSize + 2 + static_cast<int64_t>(p.stored_entry_count -
                                                                 p.subtracted_count) * 2;
  // With 100 stored and 10 subtracted entries, 180 bytes must follow the header block and its two
  // bytes. A count too large for the stream is refused before an entry is read.
  if (need > s.Remaining()) return false;
  stored_info_.stored_entry_count = p.stored_entry_count;
  stored_info_.subtracted_count = p.subtracted_count;
  stored_info_.node_sw_count = p.node_sw_count;
  stored_info_.flags = p.flags;
  stored_info_.count_position = -1;
  return true;
}

bool TQSBaseDataClass::SaveHeaderBlock(TQSStream& s) {
  header_.SetIdentity(signature_, list_type_, base_grid_kind_, Count());
  return header_.Write(s);
}

void TQSBaseDataClass::ConvertEntriesToUnicode(uint16_t cp) {
  for (auto& e : rows_) {
    if (!e) continue;
    qs::rt::MaybeYield();
    e->ConvertEntryToUnicode(cp);
    // Joined entries that are rows are converted as rows; the head's own ones here.
    for (const auto& j : e->OwnedJoinedEntries()) j->ConvertEntryToUnicode(cp);
  }
  text_format_unicode = true;
}

// ---- grid ----------------------------------------------------------------------------------

void TQSBaseDataClass::SetHeaderColumnVisible(int32_t grid_col, bool visible) {
  if (TGridHeading* h = headings_.Get(grid_col)) h->visible = visible;
}

// Expects the true column number, not the position in the grid; the two can differ, which is why
// DrawgridDataRec asks the headings for TrueColumn first.
bool TQSBaseDataClass::IsASetColumnColumn(int32_t true_col) const {
  if (true_col < 0) return false;
  if (true_col == PredefinedSetColumnNumber()) return true;
  for (const TGridHeading& h : headings_.Items())
    if (h.true_col == true_col && h.is_set_column) return true;
  return false;
}

TGrid_data_rec TQSBaseDataClass::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c;
  c.grid_col = column;
  const TGridHeading* h = headings_.Get(column);
  c.true_col = headings_.TrueColumn(column);
  if (h) {
    c.heading_text = h->text;
    c.include = h->visible;
  }
  c.is_main_column = c.true_col == MainWordColumn();
  // A return here or at the missing entry below still carries the column's heading text and
  // visibility, so a caller can use the cell for layout.
  if (column < 0 || row < 0 || row >= TotalRowCount()) return c;
  int32_t e = ConvertedForOverallCount(row);
  c.data_row = e;
  const TQSBaseListObject* entry = Get(e);
  if (!entry) return c;  // an overall row or a hole: the list fills it
  c.cell_in_data = true;
  bool text = c.is_main_column || IsASetColumnColumn(c.true_col) ||
              (h && h->data_kind == gdk_text);
  if (text) {
    c.cell_kind = gdk_text;
    c.text = entry->GetAWordAsString(e, c.true_col);
  } else {
    c.cell_kind = gdk_number;
    c.is_numeric = true;
    // Uses e, the row of the entry, and not the grid row, since ConvertedForOverallCount may have
    // moved it.
    c.numbers = NumericalData(c.true_col, e);
  }
  return c;
}

// Column 0 is the row number counted from 1, so row 4 shows 5. Other columns give kNoNumber, which
// ComputeColumnTotals leaves out of its sums.
TNumberDisplayAndSinglesRec TQSBaseDataClass::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r;
  r.value = column == 0 ? static_cast<float>(row) + 1.0f : kNoNumber;
  return r;
}

TNumberDisplayAndSinglesRec TQSBaseDataClass::GetParsedValue(int32_t index, int32_t row) const {
  TNumberDisplayAndSinglesRec r;
  r.value = kNoNumber;
  return r;
}

// An entry's cells as its list's columns make them (the list decides which
// column is the word and which are set columns).
float TQSBaseListObject::GetAValueAsSingle(int32_t row, int32_t column) const {
  // The arguments change places here: NumericalData takes the column first.
  return list_ ? list_->NumericalData(column, row).value : 0.0f;
}

int32_t TQSBaseListObject::ThisListsMainWordColumn() const { return list_ ? list_->MainWordColumn() : -1; }

// A column that is neither the main word nor a set column gives an empty string; its value comes
// through GetAValueAsSingle.
std::u16string TQSBaseListObject::GetAWordAsString(int32_t row, int32_t column) const {
  if (list_ && column == ThisListsMainWordColumn()) return MainWordOnly();
  if (list_ && list_->IsASetColumnColumn(column)) return GetCategory();
  return {};
}

std::u16string TQSBaseListObject::GetAWordPlusAffixesAsString(int32_t row, int32_t column) const {
  if (list_ && column == ThisListsMainWordColumn())
    return MainWordPrefix() + MainWordOnly() + MainWordSuffix();
  return GetAWordAsString(row, column);
}

TGrid_data_rec TQSBaseDataClass::TopRowDataRec(int32_t column) {
  TGrid_data_rec c;
  c.grid_col = column;
  c.true_col = headings_.TrueColumn(column);
  c.is_main_column = c.true_col == MainWordColumn();
  if (const TGridHeading* h = headings_.Get(column)) {
    c.heading_text = h->text;
    c.text = h->text;
    c.include = h->visible;
  }
  return c;
}

// list_row 0 is the heading row and data rows count from 1, so list_row 3 shows row 2 and a
// list_row equal to TotalRowCount() is still valid.
std::vector<TGrid_data_rec> TQSBaseDataClass::EntryDetailsAsGridDataRecs(int32_t list_row) {
  std::vector<TGrid_data_rec> cells;
  if (list_row < 0 || list_row > TotalRowCount()) return cells;
  const int32_t columns = headings_.Count();
  cells.reserve(static_cast<size_t>(columns));
  for (int32_t c = 0; c < columns; ++c) {
    if (list_row == 0) {
      cells.push_back(TopRowDataRec(c));
    } else {
      // A fresh local for each cell, because DrawgridDataRec takes the row by reference.
      int32_t r = list_row - 1;
      cells.push_back(DrawgridDataRec(c, r, current_grid_kind));
    }
  }
  return cells;
}

std::u16string TQSBaseDataClass::GetACategoryString(int32_t row, int32_t column) const {
  const TQSBaseListObject* e = Get(row);
  return e ? e->GetCategory() : std::u16string();
}

void TQSBaseDataClass::SetACategoryString(int32_t row, int32_t column, const std::u16string& text) {
  if (TQSBaseListObject* e = Get(row)) e->SetCategoryString(text);
}

void TQSBaseDataClass::SetACategoryAndColourAndTagnumber(int32_t row, int32_t tag_number,
                                                         const TQSEntryPrivate& category) {
  if (TQSBaseListObject* e = Get(row)) {
    TQSEntryPrivate& p = e->EnsurePrivateObjExists();
    // The whole record is copied first and the tag number set after it, so the argument wins over
    // the tag number inside category.
    p = category;
    p.tag_number = tag_number;
  }
}

// A colour other than 0 is appended as U+0001 and eight hexadecimal digits: category "noun" with
// colour 255 gives "noun", the separator, then "000000FF". Colour 0 gives the category alone.
std::u16string TQSBaseDataClass::CategoryWithColourAsString(int32_t row) const {
  const TQSBaseListObject* e = Get(row);
  if (!e || !e->Private()) return {};
  const TQSEntryPrivate& p = *e->Private();
  if (p.colour == 0) return p.category;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(p.colour));
  std::u16string r = p.category + u'\x01';
  for (const char* q = buf; *q; ++q) r += static_cast<char16_t>(*q);
  return r;
}

void TQSBaseDataClass::ComputeColumnTotals() {
  column_totals_.clear();
  std::vector<int32_t> cols;
  int32_t max_col = -1;
  for (const TGridHeading& h : headings_.Items())
    if (h.carries_totals && h.true_col >= 0) {
      cols.push_back(h.true_col);
      max_col = std::max(max_col, h.true_col);
    }
  if (cols.empty()) return;
  TColumnTotalsRow t;
  t.label = u"Total";
  // Values are indexed by true column number: totals for columns 2 and 5 need six places, and the
  // unused ones stay 0.
  t.values.assign(static_cast<size_t>(max_col) + 1, 0.0);
  for (int32_t r = 0; r < Count(); ++r) {
    if (!Get(r) || GetDeleted(r)) continue;
    qs::rt::MaybeYield();
    for (int32_t c : cols) {
      float v = NumericalData(c, r).value;
      // kNoNumber marks a cell without a value; adding it would spoil the sum.
      if (v != kNoNumber) t.values[static_cast<size_t>(c)] += v;
    }
  }
  column_totals_.push_back(std::move(t));
}

const TColumnTotalsRow* TQSBaseDataClass::ColumnTotals(int32_t t) const {
  return (t >= 0 && t < ColumnTotalRows()) ? &column_totals_[static_cast<size_t>(t)] : nullptr;
}

bool TQSBaseDataClass::GetStatusbarDataAsString(int32_t column, int32_t row) {
  status_text.clear();
  return false;
}

// Refuses a merge of the list with itself or with another list type. Encodings are compared only
// when both lists have a holder.
bool TQSBaseDataClass::DonePreMergeChecks(const TQSBaseDataClass& another) const {
  if (&another == this || another.list_type_ != list_type_) return false;
  // Words of two encodings cannot share one list.
  if (holder_ && another.holder_ && holder_->Unicode() != another.holder_->Unicode()) return false;
  return true;
}

TWordFreqAndSourceNum TQSBaseDataClass::GetOneCloudDatum(int32_t row) {
  TWordFreqAndSourceNum d;
  if (const TQSBaseListObject* e = Get(row)) {
    d.word = e->MainWordOnly();
    d.freq = e->MainWordFrequency();
    d.source_num = row + 1;
  }
  return d;
}

// The cursor moves on even past the last row, where the datum comes back with its default values.
// The caller has to stop by the row count and set cloud_cursor back before a new round.
TWordFreqAndSourceNum TQSBaseDataClass::GetNextCloudDatum() {
  TWordFreqAndSourceNum d = GetOneCloudDatum(cloud_cursor);
  ++cloud_cursor;
  return d;
}

// Prefix and suffix are filled in whatever tag_display says; it decides only whether they are
// flagged for showing.
void TQSBaseDataClass::FormatDrawGridDataRecPrefixEtcForTagTreatment(TGrid_data_rec& cell,
                                                                     int32_t row,
                                                                     uint8_t tag_display) const {
  const TQSBaseListObject* e = Get(row);
  if (!e) return;
  cell.cell_kind = gdk_text;
  cell.text = e->MainWordOnly();
  cell.prefix = e->MainWordPrefix();
  cell.suffix = e->MainWordSuffix();
  cell.show_affixes = tag_display != 0;
}

// order[k] names the old row that goes to place k: rows A, B, C with order 2, 0, 1 become C, A, B.
// Undo steps stay valid, since the entries themselves do not move in memory.
void TQSBaseDataClass::ApplyOrder(const std::vector<int32_t>& order) {
  if (order.size() != rows_.size()) return;
  std::vector<std::unique_ptr<TQSBaseListObject>> next(rows_.size());
  std::vector<bool> used(rows_.size(), false);
  for (size_t k = 0; k < order.size(); ++k) {
    int32_t o = order[k];
    // The whole order is checked before a row is moved, so a number out of range or used twice
    // leaves the list untouched. With the sizes equal, passing this test proves that each row is
    // used once.
    if (o < 0 || static_cast<size_t>(o) >= rows_.size() || used[static_cast<size_t>(o)]) return;
    used[static_cast<size_t>(o)] = true;
  }
  for (size_t k = 0; k < order.size(); ++k) next[k] = std::move(rows_[static_cast<size_t>(order[k])]);
  rows_ = std::move(next);
}

// ---- unit routines ------------------------------------------------------------------------

int32_t NFilesCorrected(int32_t n_texts, bool based_on_one_text) {
  if (based_on_one_text) return n_texts > 0 ? 1 : 0;
  return n_texts;
}

// Turns a number cell holding one of two marker values into an empty text cell, so that the marker
// is not shown as a number.
void CheckForDontShowConstAndDecimals(TGrid_data_rec& cell) {
  if (!cell.is_numeric) return;
  if (cell.numbers.value == kNoNumber || cell.numbers.value == -999998.0f) {
    cell.is_numeric = false;
    cell.cell_kind = gdk_text;
    cell.text.clear();
  }
}

std::u16string HeadingFromNumberType(uint8_t number_type) {
  switch (number_type) {
    case nd_percent:
      return u"%";
    case nd_per_thousand:
      return u"per thousand";
    case nd_per_million:
      return u"per million";
    default:
      return u"";
  }
}

// Replaces the last extension, or appends one where there is none: "a/list.old" with format 2
// gives "a/list.xlsx". A dot in a folder name or at the start of the file name does not count, so
// "dir.v2/list" with format 1 gives "dir.v2/list.xml" and ".config" with format 0 gives
// ".config.txt". A format outside 0 to 3 returns the name unchanged.
std::u16string ChangedFileNameForSaveASFormat(const std::u16string& name, int32_t format,
                                              const TQSBaseDataClass* list) {
  static const char16_t* const kExt[] = {u".txt", u".xml", u".xlsx", u".rtf"};
  if (format < 0 || format > 3) return name;
  size_t sep = name.find_last_of(u"/\\");
  size_t start = sep == std::u16string::npos ? 0 : sep + 1;
  size_t dot = name.rfind(u'.');
  std::u16string stem = (dot != std::u16string::npos && dot >= start && dot > start)
                            ? name.substr(0, dot)
                            : name;
  return stem + kExt[format];
}

}  // namespace qs
