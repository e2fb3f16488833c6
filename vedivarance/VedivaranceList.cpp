/*
 * Stores the lines of one vedivarance and does the work that goes through them row by row: stop
 * words, finding a line, tag colours, file names and merging. New lines pass through Add, which
 * keeps the widest hit and tells the calling thread's observer, while Remove tells it beforehand.
 * Rows are reached through VedivaranceEntry, and a row without such an entry is skipped. Settings,
 * file list and search words are links the list does not own and tests for null before use. Asking
 * for a record with rereading may first rebuild the line from its source text.
 */
#include "vedivarance/VedivaranceList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/MathsRoutines.h"
#include "engine/ParallelLoop.h"
#include "platform/locale.h"
#include "vedivarance/LineShownText.h"
#include "reader/TagSwapLists.h"
#include "results/StandardHeadings.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "search/SearchItems.h"
#include "platform/process_state.h"
#include "engine/ExportText.h"
#include "platform/char_kinds.h"
#include "platform/file_iterator.h"
#include "reader/TagDisplay.h"
#include "reader/TagHandler.h"
#include "vedivarance/LineText.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

#include "vedivarance/LineWordLength.h"
#include "results/Textoriumholder.h"

namespace qs {

namespace {

// Changes only a to z, by taking 32 away ('a', 97, becomes 'A', 65). Accented letters are left
// alone, so they match only in the same case, whatever the locale.
char16_t FoldAsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
char FoldAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Compares lengths first, so the text at a needs no ending zero and is never read past n.
template <class Ch>
bool EqualIgnoringAsciiCase(const Ch* a, size_t n, const std::basic_string<Ch>& b) {
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (FoldAsciiUpper(a[i]) != FoldAsciiUpper(b[i])) return false;
  return true;
}

constexpr char16_t kSearchWordDetail[] = u"Search word";
}  // namespace

TVedivaranceList::TVedivaranceList(TQSBaseHolder* holder, TEntryClass entry_class, int32_t signature,
                                   TTextoriumList list_type, uint8_t grid_kind)
    : TQSBaseLemmaMatchCapableList(holder, entry_class, signature, list_type, grid_kind) {
  ClearHighlightRec();
  // One counter exists before any search is set up, so element 0 can be used from the start.
  sws_found_counter.assign(1, 0);
  // In a constructor a virtual call runs this class's version, not that of a class derived from
  // it.
  SetSortSettingsToDefault(true);
}

TVedivaranceList::~TVedivaranceList() {
  sws_found_counter.clear();
}

// ---- rows ----

TLineObserver*& ThreadLineObserver() {
  // Each thread has its own pointer, handed out by reference so that the caller can set it. An
  // observer set on one thread hears nothing of lines added on another.
  thread_local TLineObserver* observer = nullptr;
  return observer;
}

int32_t TVedivaranceList::Add(std::unique_ptr<TQSBaseListObject> entry) {
  int32_t hit = 0;
  // A hit is never wider than its line's text (a stored width beyond it is damage).
  const auto* e = dynamic_cast<const TVedivaranceEntry*>(entry.get());
  // Only a hit wider than the widest so far can change it: the line is
  // measured then alone.
  if (e && e->data().base.hit_characters > fFattest_hit) {
    // The stored width is held to the text that is there: with 12 as the widest so far, a stored
    // 40 in a line of 25 units counts as 25. A line without text counts as 0.
    const int64_t chars =
        e->data().conc_line ? static_cast<int64_t>(WholeLineUnits(e->data(), text_format_unicode)) : 0;
    hit = static_cast<int32_t>(std::min<int64_t>(int32_t{e->data().base.hit_characters}, chars));
  }
  // The entry is given away here, so its hit had to be measured before.
  const int32_t row = TQSBaseLemmaMatchCapableList::Add(std::move(entry));
  if (hit > fFattest_hit) fFattest_hit = hit;
  // Told last, when the row is in place and the widest hit is up to date.
  if (TLineObserver* o = ThreadLineObserver()) o->LineAdded(*this, row);
  return row;
}

int32_t TVedivaranceList::AddLine(THitlinerEntryRec&& rec) {
  return Add(std::make_unique<TVedivaranceEntry>(this, std::move(rec)));
}

// The widest hit is not lowered here, so it may be wider than the hits of the rows that remain.
void TVedivaranceList::Remove(int32_t row) {
  // Comes before the removal, while the observer can still read the line.
  if (TLineObserver* o = ThreadLineObserver()) o->LineRemoving(*this);
  TQSBaseLemmaMatchCapableList::Remove(row);
}

const THitlinerEntryRec* TVedivaranceList::HitlinerData(int32_t row) {
  TVedivaranceEntry* e = VedivaranceEntry(row);
  return e ? &e->data() : nullptr;
}

THitlinerEntryRec* TVedivaranceList::MutableHitlinerData(int32_t row) {
  TVedivaranceEntry* e = VedivaranceEntry(row);
  return e ? &e->MutableData() : nullptr;
}

bool TVedivaranceList::VedivaranceLimitReached(int32_t entries_wanted) const {
  // Single precision as the count of wanted lines always was: exact up to 2^24.
  const float product = static_cast<float>(static_cast<double>(fsearch_words_to_seek) * entries_wanted);
  const double limit = std::nearbyint(static_cast<double>(product));
  // With 3 search words and 100 entries wanted the limit is 300 and the 300th line reaches it.
  // When 0 entries are wanted it is reached at once.
  return static_cast<double>(LinesFound()) >= limit;
}

void TVedivaranceList::ResetSearchWordCounters(int32_t search_words) {
  fsearch_words_to_seek = search_words;
  // Keeps at least one counter, and stops a negative count from turning into a huge size.
  sws_found_counter.assign(static_cast<size_t>(std::max(search_words, 1)), 0);
  sw_limit_reached = false;
}

// ---- stop list and encoding ----

std::u16string TVedivaranceList::SearchWordInLine(const THitlinerEntryRec& rec) const {
  std::u16string buffer;
  // The word may be a view into the local buffer, so it is copied into a string before the buffer
  // goes. Position 50 is entry 5 of the table, which starts at position 45.
  return std::u16string(WordOfLine(rec, rec.base.fixed_sort_positions[kSpanCentre - 45], buffer));
}

void TVedivaranceList::HandleAStop(const TMatchEntryRec* t, TCaseSensitivity case_sensitivity, bool in_unicode,
                                   bool consider_affixes, int32_t this_one, int32_t out_of) {
  if (!t || !t->word) return;
  ShowTraversalPercent(this_one, out_of);
  const std::u16string stop = ListWordAsString(t->word, in_unicode);
  if (stop.empty()) return;
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  std::string stop_bytes;
  // For 8-bit lines the stop word is turned into the holder's encoding once, ahead of the loop, so
  // lines are compared byte by byte without converting each of them. The holder's word is freed
  // after copying.
  if (!unicode && Holder()) {
    void* w = Holder()->NewWordFromString(stop);
    stop_bytes = static_cast<const char*>(w);
    DisposeWord(w);
  }
  const int32_t rows = Count();
  std::u16string wide;
  for (int32_t row = 0; row < rows; ++row) {
    TVedivaranceEntry* e = VedivaranceEntry(row);
    // A line already deleted (by an earlier stop word) is neither deleted nor counted again.
    if (!e || e->deleted) continue;
    const THitlinerEntryRec& rec = e->data();
    if (!rec.conc_line) continue;
    const TSortInfoRec& w = rec.base.fixed_sort_positions[kSpanCentre - 45];
    // Added in 64 bits, so damaged numbers cannot overflow; a midpoint of 200 and a start of -6
    // give 194. A negative sum is turned away before it becomes an unsigned offset.
    const int64_t start = int64_t{rec.base.midpoint} + w.start_position;
    if (w.coll_length <= 0 || start < 0) continue;
    const void* word = LineUnitsAt(rec, static_cast<size_t>(start), static_cast<size_t>(w.coll_length), unicode, wide);
    if (!word) continue;
    const bool equal =
        unicode ? EqualIgnoringAsciiCase(static_cast<const char16_t*>(word), static_cast<size_t>(w.coll_length), stop)
                : EqualIgnoringAsciiCase(static_cast<const char*>(word), static_cast<size_t>(w.coll_length),
                                         stop_bytes);
    if (!equal) continue;
    DeleteOne(row, true);
    // The count stays at the largest 32-bit number instead of wrapping.
    if (stoplist_tokens < INT32_MAX) ++stoplist_tokens;
  }
}

void TVedivaranceList::ConvertEntriesToUnicode(uint16_t cp) {
  TQSBaseLemmaMatchCapableList::ConvertEntriesToUnicode(cp);
}

void TVedivaranceList::ClearHighlightCollocFreqs() {
  // Every sort clears them: a list none of whose lines holds one is not walked.
  if (!highlights_held_) return;
  for (int32_t row = 0; row < Count(); ++row)
    if (TVedivaranceEntry* e = VedivaranceEntry(row)) e->ClearHighlightNumAndPos();
  // Cleared only after the whole walk, so the next sort can skip it until a count is stored again.
  highlights_held_ = false;
}

std::u16string TVedivaranceList::ShownFileNameOf(const TVedivaranceEntry& e) const {
  if (!file_list) return {};
  std::u16string name = file_list->GetAFullFilename(FileIndexOfNumber(e.data().base.filename_num_original), true);
  const bool full = status_bar_display || (conc_settings && conc_settings->ShowFullFilenamePath != 0);
  if (!full) {
    // Looks for the last slash of either kind, so "texts\old/a.txt" gives "a.txt"; a name without
    // one stays whole.
    const size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos) name.erase(0, slash + 1);
  }
  return name;
}

// ---- finding, details, colours, merging ----

int32_t TVedivaranceList::Find_Word(const std::u16string& word) {
  // The lines are in no order of their whole text: every row is looked at.
  for (int32_t row = 0; row < Count(); ++row) {
    if ((row & 1023) == 0) rt::MaybeYield();
    const TVedivaranceEntry* e = VedivaranceEntry(row);
    if (!e) continue;
    const std::u16string line = e->LineAsString();
    // Without a holder there is no locale to compare with, and the texts must be equal unit for
    // unit. The first match in the present row order is returned.
    const bool equal = Holder() ? Holder()->CompareStrings(line, word, true) == 0 : line == word;
    if (equal) return row;
  }
  return -1;
}

std::vector<std::u16string> TVedivaranceList::DetailsOfCurrentSettings() {
  std::vector<std::u16string> lines = TQSBaseLemmaMatchCapableList::DetailsOfCurrentSettings();
  std::u16string words = search_items ? search_items->AllTypedSearchWordsAsOne(true) : std::u16string();
  // Added even without a list of search words, with nothing after the colon.
  lines.push_back(std::u16string(kSearchWordDetail) + u": " + words);
  return lines;
}

std::vector<std::u16string> TVedivaranceList::SearchWordsAsStringlist() const {
  return search_items ? search_items->TypedInWordsAsStringlist() : std::vector<std::u16string>{};
}

bool TVedivaranceList::AnyUnknownAverageWordFrequency() const {
  for (int32_t row = 0; row < Count(); ++row)
    if (const TVedivaranceEntry* e = VedivaranceEntry(row); e && e->data().other_context_words().Count() == 0)
      return true;
  return false;
}

bool TVedivaranceList::SentenceOnlyExport() const {
  // The value 8 is element 3 of the set, the one ToggleConcDisplay flips for menu tag 101.
  return conc_settings && (conc_settings->DisplayOptions & 0x08) != 0;  // "Sentence only"
}

void TVedivaranceList::ChangeTagColours(const std::vector<TStoredTagRec>& tags) {
  MarkModified(1);
  for (int32_t row = 0; row < Count(); ++row)
    if (TVedivaranceEntry* e = VedivaranceEntry(row)) e->MutableData().tag_positions_in_line.ChangeColoursTo(tags);
}

bool TVedivaranceList::MergeWith(TQSBaseLemmaMatchCapableList& Another) {
  MarkModified(0x10);
  // Merging a list with itself must not come in here, or its own numbers would be moved.
  if (auto* other = dynamic_cast<TVedivaranceList*>(&Another); other && other != this) {
    // Its short lines are read again as this list's: with the characters they were made with.
    if (short_line_characters == 0) short_line_characters = other->short_line_characters;
    for (int32_t row = 0; row < other->Count(); ++row) {
      TVedivaranceEntry* e = other->VedivaranceEntry(row);
      if (!e) continue;
      THitlinerEntryRecBase& b = e->MutableData().base;
      // Wrapping arithmetic: a damaged number must not overflow.
      b.filename_num_original = static_cast<int32_t>(static_cast<uint32_t>(b.filename_num_original) +
                                                     static_cast<uint32_t>(kMergeNumberOffset));
      // The other list's entries are changed in place before the base merges them. Number 2
      // becomes 536870913, which keeps it apart from this list's small numbers until the holder
      // maps it.
      b.sw_number = static_cast<int32_t>(static_cast<uint32_t>(b.sw_number) + static_cast<uint32_t>(kMergeNumberOffset));
    }
  }
  return TQSBaseLemmaMatchCapableList::MergeWith(Another);
}

int32_t TVedivaranceList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  if (level >= 0 && level <= 2 && IsASetColumnColumn(column)) return 12;
  // Indexed by column, with sort keys as values. The later levels swap each pair of unit number
  // and position: column 5 sorts by key 19 (sentence number) at level 0 but by key 20 (place in
  // the sentence) at levels 1 and 2.
  static constexpr int32_t kLevel0[16] = {-1, 0, 12, 15, 18, 19, 20, 21, 22, 23, 24, 25, 26, 13, 0, 17};
  static constexpr int32_t kLevel12[16] = {-1, 0, 12, 17, 18, 20, 19, 22, 21, 24, 23, 26, 25, 18, 0, 17};
  // Only the low seven bits name the column, so 133 is read as 5. The base is given the column
  // unmasked.
  const int32_t c = column & 0x7F;
  if (level < 0 || level > 2 || c < 1 || c > 15)
    return TQSBaseLemmaMatchCapableList::HeaderColumnToSortNeeded(level, column);
  return level == 0 ? kLevel0[c] : kLevel12[c];
}

void TVedivaranceList::RebuildFilenameFilenumbersFromConcLines(THitlinerFilenamelist& files) {
  if (files.OriginalFilenumbersKnown) return;
  for (int32_t row = 0; row < Count(); ++row) {
    const TVedivaranceEntry* e = VedivaranceEntry(row);
    if (!e) continue;
    const int32_t n = FileIndexOfNumber(e->data().base.filename_num_original);
    // Reached only for a place inside the file list, so a damaged number in a line marks nothing.
    if (n >= 0 && n < files.Count()) files.SetOriginalFilenumber(n);
  }
}


// ---- re-reading a line from its source ----

const THitlinerEntryRec* TVedivaranceList::HitlinerData(int32_t row, bool rereading) {
  TVedivaranceEntry* e = VedivaranceEntry(row);
  if (!e) return nullptr;
  // A line of 4999 characters is read again and one of 5000 is not, which ends the growth of a
  // line asked for repeatedly.
  if (rereading && e->data().base.conc_line_chars < kReReadBelowCharacters) ReReadLineFromSource(*e);
  // The rebuilt record: a copy taken before the re-read would name the text it freed.
  return &e->data();
}

}  // namespace qs
