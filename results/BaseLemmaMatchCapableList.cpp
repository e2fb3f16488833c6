// The result-list base; see BaseLemmaMatchCapableList.h.
#include "results/BaseLemmaMatchCapableList.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/Progress.h"
#include "platform/failure.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "setstore7.h"

namespace qs {
namespace {

constexpr char16_t kQSCurrentXSettings[] = u"Current %s settings";

// Zap action recorded when stop-listed rows are removed.
constexpr int32_t kStopZapAction = 11;
// Busy action while duplicates are marked.
constexpr int32_t kBusyRemovingDuplicates = 15;
// Busy action while a list is written.
constexpr int32_t kBusySaving = 1;

// The traversals take a plain function and a context pointer. The context must be the list itself,
// as CheckLemmas, CheckMatches and CheckStops pass it; the 16-bit flags become bool here.
void LemmaTrampoline(void* ctx, const TLemmaEntryRec* t, TCaseSensitivity cs, int16_t in_unicode,
                     int16_t affixes, int32_t this_one, int32_t out_of) {
  static_cast<TQSBaseLemmaMatchCapableList*>(ctx)->HandleALemma(t, cs, in_unicode != 0, affixes != 0,
                                                                this_one, out_of);
}
void MatchTrampoline(void* ctx, const TMatchEntryRec* t, TCaseSensitivity cs, int16_t in_unicode,
                     int16_t affixes, int32_t this_one, int32_t out_of) {
  static_cast<TQSBaseLemmaMatchCapableList*>(ctx)->HandleAMatch(t, cs, in_unicode != 0, affixes != 0,
                                                                this_one, out_of);
}
void StopTrampoline(void* ctx, const TMatchEntryRec* t, TCaseSensitivity cs, int16_t in_unicode,
                    int16_t affixes, int32_t this_one, int32_t out_of) {
  static_cast<TQSBaseLemmaMatchCapableList*>(ctx)->HandleAStop(t, cs, in_unicode != 0, affixes != 0,
                                                               this_one, out_of);
}

std::u16string Formatted(std::u16string_view format, const std::u16string& arg) {
  std::u16string out(format);
  // Only the first %s is replaced, and the argument goes in as it stands, so a %s inside it is not
  // expanded.
  size_t p = out.find(u"%s");
  if (p != std::u16string::npos) out.replace(p, 2, arg);
  return out;
}

// Each word's first letter upper-cased, the rest lower-cased.
std::u16string TitleCase(const std::u16string& s) {
  std::u16string out(s);
  bool start = true;
  for (char16_t& c : out) {
    // Only a space starts a new word: "text-type list" becomes "Text-type List". Case is changed
    // one UTF-16 unit at a time, so characters stored as surrogate pairs stay as they are.
    if (c == u' ') {
      start = true;
      continue;
    }
    c = static_cast<char16_t>(start ? u_toupper(c) : u_tolower(c));
    start = false;
  }
  return out;
}

}  // namespace

TMatchAction TagToMatchAction(int32_t tag) {
  switch (tag) {
    case kTagDeleteMatched: return ma_delete;
    case kTagDeleteUnmatched: return ma_keep_only;
    case kTagClearAllMatches: return ma_clear;
    // Any tag not named above means marking, the one action that deletes and clears nothing.
    default: return ma_mark;
  }
}

// Cuts a leading and a trailing <...> off a word, brackets included: "<un>do<ing>" gives "<un>",
// "do" and "<ing>". A bracket without its partner stays in the word. The three parts joined again
// always give the text. The text must not be one of the output strings, since prefix is written
// before the word is taken from it.
void SplitAffixes(const std::u16string& text, std::u16string& prefix, std::u16string& word,
                  std::u16string& suffix) {
  size_t begin = 0, end = text.size();
  if (!text.empty() && text[0] == u'<') {
    size_t close = text.find(u'>');
    if (close != std::u16string::npos) begin = close + 1;
  }
  if (end > begin && text[end - 1] == u'>') {
    size_t open = text.rfind(u'<', end - 1);
    // The opening bracket must lie after the prefix. In "<a>b>" the last "<" is at 0 and begin is
    // 3; taking it would put end before begin and make the length end - begin wrap round.
    if (open != std::u16string::npos && open >= begin) end = open;
  }
  prefix = text.substr(0, begin);
  word = text.substr(begin, end - begin);
  suffix = text.substr(end);
}

TQSBaseLemmaMatchCapableList::TQSBaseLemmaMatchCapableList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass,
                                                           int32_t ASignature, TTextoriumList AlistType,
                                                           uint8_t AbaseGridKind)
    : TQSBaseDataClass(APatrao, TheEntriesClass, AbaseGridKind, AlistType, ASignature) {
  ChangeListType(AlistType);
}

TQSBaseLemmaMatchCapableList::~TQSBaseLemmaMatchCapableList() {
  TempLemmaAddList.clear();
  items_matched.clear();
  Clear();
  excel_column_formats.clear();
}

// ---- progress ------------------------------------------------------------------

bool TQSBaseLemmaMatchCapableList::ProgressThisPercent(int32_t Value) {
  LibraryProgress().ThisPercent(Value);
  return true;
}

void TQSBaseLemmaMatchCapableList::ProgressShortMessage(const std::u16string& text) {
  LibraryProgress().ProgressShortMessage(text);
}

void TQSBaseLemmaMatchCapableList::ShowTraversalPercent(int32_t this_one, int32_t out_of) {
  ProgressThisPercent(PercentOf(this_one, out_of));
}

void TQSBaseLemmaMatchCapableList::DoASort(int32_t ATrueCol, int32_t start, int32_t finish) {
  ProgressThisPercent(0);
  TQSBaseDataClass::DoASort(ATrueCol, start, finish);
}

// ---- look-ups ------------------------------------------------------------------

std::u16string TQSBaseLemmaMatchCapableList::ListWordAsString(const void* word, bool in_unicode) const {
  if (!word) return {};
  // The word must end with a zero unit in either encoding, because no length comes with it.
  if (in_unicode) return std::u16string(static_cast<const char16_t*>(word));
  const uint16_t cp = Holder() ? Holder()->CodePage() : 0;
  return rt::CodePageToUtf16(cp, std::string_view(static_cast<const char*>(word)));
}

int32_t TQSBaseLemmaMatchCapableList::FindRowOfListWord(const std::u16string& text, TCaseSensitivity cs,
                                                        bool consider_affixes) {
  // A negative row means not found. The case setting goes only to the plain look-up; the look-up
  // with affixes gets the three parts instead.
  if (!consider_affixes) return Find_WordStr(text, cs != 0);
  std::u16string prefix, word, suffix;
  SplitAffixes(text, prefix, word, suffix);
  return Find_Word(word, prefix, suffix);
}

// ---- lemmas ----------------------------------------------------------------------

void TQSBaseLemmaMatchCapableList::CheckLemmas(bool adjusting_frequencies_and_zapping) {
  ProgressThisPercent(0);
  // Both are emptied together, since the index holds positions in the list.
  TempLemmaAddList.clear();
  temp_lemma_index_.clear();
  SortAlphabeticallyAscending();
  join_counter = 0;
  // HandleALemma joins a variant at once when its headword is in the list, and otherwise only
  // notes the headword. New rows are added after the traversal, so the list does not grow while it
  // is being looked up.
  TraverseLemmasDoing(rt::CurrentTool(), &LemmaTrampoline, this);
  for (const PendingHeadword& p : TempLemmaAddList) {
    rt::MaybeYield();
    const int32_t head = AddABlankEntryWithMainWord(p.headword);
    if (head < 0) continue;
    // The variant rows are numbers noted during the traversal. They stay valid because the list is
    // not sorted again until every join is done.
    for (int32_t v : p.variant_rows) Join(head, v, false);
  }
  TempLemmaAddList.clear();
  temp_lemma_index_.clear();
  // join_counter was set to 0 before the traversal, so a run that joined nothing skips the second
  // sort.
  if (join_counter > 0) {
    ProgressThisPercent(0);
    SortAlphabeticallyAscending();
  }
}

void TQSBaseLemmaMatchCapableList::HandleALemma(const TLemmaEntryRec* t, TCaseSensitivity case_sensitivity,
                                                bool in_unicode, bool consider_affixes, int32_t this_one,
                                                int32_t out_of) {
  if (!t || !t->variant || !t->headword) return;
  ShowTraversalPercent(this_one, out_of);
  const std::u16string variant = ListWordAsString(t->variant, in_unicode);
  const int32_t variant_row = FindRowOfListWord(variant, case_sensitivity, consider_affixes);
  // A variant that is not in the list is dropped before its headword is looked at, so no headword
  // is added without a variant to join.
  if (variant_row < 0) return;
  std::u16string headword(t->headword);
  const int32_t head_row = FindRowOfListWord(headword, case_sensitivity, consider_affixes);
  if (head_row >= 0) {
    Join(head_row, variant_row, false);
    return;
  }
  if (consider_affixes) {
    std::u16string prefix, word, suffix;
    SplitAffixes(headword, prefix, word, suffix);
    // The new entry gets the bare word, and variants are gathered under it: "<b>go" and "go" share
    // one pending headword.
    headword = word;
  }
  // Maps a headword to its position in TempLemmaAddList; a pointer would break when the vector
  // grows. If "go" is missing, "went" adds the record {go, {row of went}}, and "gone" then finds
  // it and adds its own row.
  auto it = temp_lemma_index_.find(headword);
  if (it == temp_lemma_index_.end()) {
    // Must come before the push_back: the size at this moment is the position the new record will
    // get.
    temp_lemma_index_.emplace(headword, TempLemmaAddList.size());
    TempLemmaAddList.push_back({headword, {variant_row}});
  } else {
    TempLemmaAddList[it->second].variant_rows.push_back(variant_row);
  }
}

// ---- matches ----------------------------------------------------------------------

int32_t TQSBaseLemmaMatchCapableList::CheckMatches(int32_t ATag) {
  ProgressThisPercent(0);
  SortAlphabeticallyAscending();
  fmatch_words_found = 0;
  const TMatchAction action = TagToMatchAction(ATag);
  // The settings record is read and written as bytes at fixed offsets, here and in
  // HandleMatchedRow.
  uint8_t* settings_bytes = reinterpret_cast<uint8_t*>(&fmatch_settings);
  // The list's copy of the settings, as the current tool has them.
  GetMatchListSettings(rt::CurrentTool(), settings_bytes);
  // Written after the settings have been fetched, which would otherwise overwrite it.
  // HandleMatchedRow reads the action back from this byte for each row found.
  settings_bytes[kMatchActionOffset] = action;
  if (action == ma_clear) {
    UnmatchAll();
    return 0;
  }
  // Keep-only works in reverse: all rows are marked deleted first, and each row that matches then
  // has the mark taken off.
  if (action == ma_keep_only) {
    for (int32_t r = 0; r < Count(); ++r) {
      rt::MaybeYield();
      SetDeleted(r, true);
    }
  }
  // Basis 0 goes through the tool's match list, entry by entry, with HandleAMatch. Any other basis
  // takes the words held in the settings record as search words and tests each row's main word
  // against them.
  if (settings_bytes[kMatchBasisOffset] == 0) {
    // HandleMatchedRow fills this during the traversal, and it goes to the undo list afterwards,
    // so rows of an earlier run must be gone.
    items_matched.clear();
    TraverseMatchesDoing(rt::CurrentTool(), &MatchTrampoline, this);
    AddItemsToUndoList(items_matched, 2);
  } else {
    char16_t units[kMatchWordsUnits];
    // Copied out rather than read in place, since the offset in the byte view need not be aligned
    // for char16_t. The field may be full with no closing zero, so the length count below also
    // stops at kMatchWordsUnits.
    std::memcpy(units, settings_bytes + kMatchWordsOffset, sizeof units);
    size_t n = 0;
    while (n < kMatchWordsUnits && units[n] != 0) ++n;
    const uint32_t lcid = Holder() ? Holder()->LCID() : 0;
    TSearchWordItems sw(lcid);
    sw.AddedSearchWords(std::u16string_view(units, n));
    // Keep-only has just marked every row deleted: the matching rows are
    // found among them.
    T1LongintList rows = ItemsWhichMatch(sw, lcid, MainWordColumn(), action == ma_keep_only);
    // Here the count is the number of rows; with the match list it is the number of hits passed to
    // HandleMatchedRow.
    fmatch_words_found = static_cast<int32_t>(rows.size());
    if (!rows.empty()) {
      if (action == ma_mark)
        MatchARange(rows, true, true);
      else if (action == ma_delete)
        DeleteARange(rows, true, true);
      else
        DeleteARange(rows, true, false);
    }
  }
  return fmatch_words_found;
}

// Applies the action chosen in CheckMatches to one row. A row out of range, such as the negative
// result of a failed look-up, is ignored, so callers need not test it. Nothing checks for repeats:
// a row passed twice is listed and counted twice.
void TQSBaseLemmaMatchCapableList::HandleMatchedRow(int32_t row) {
  if (row < 0 || row >= Count()) return;
  items_matched.push_back(row);
  ++fmatch_words_found;
  const uint8_t action = reinterpret_cast<const uint8_t*>(&fmatch_settings)[kMatchActionOffset];
  switch (action) {
    case ma_mark: SetMatched(row, true); break;
    case ma_delete: DeleteOne(row, true); break;
    case ma_keep_only: SetDeleted(row, false); break;
    case ma_clear: SetMatched(row, false); break;
    default: break;
  }
}

// Handles one entry of the match list. A plain word is looked up once and gives at most one row.
// An entry with a star at either end, or with # in front, is searched for repeatedly and can give
// many rows. The case and affix settings apply only to the plain look-up.
void TQSBaseLemmaMatchCapableList::HandleAMatch(const TMatchEntryRec* t, TCaseSensitivity case_sensitivity,
                                                bool in_unicode, bool consider_affixes, int32_t this_one,
                                                int32_t out_of) {
  if (!t || !t->word) return;
  ShowTraversalPercent(this_one, out_of);
  std::u16string word = ListWordAsString(t->word, in_unicode);
  if (word.empty()) return;
  const bool leading = word.front() == u'*';
  const bool trailing = word.back() == u'*';
  const bool number = word.front() == u'#';
  if (!leading && !trailing && !number) {
    HandleMatchedRow(FindRowOfListWord(word, case_sensitivity, consider_affixes));
    return;
  }
  if (leading) word.erase(0, 1);
  // A lone "*" is both leading and trailing, and the erase above has already emptied it; back()
  // must not be called on an empty string.
  if (trailing && !word.empty() && word.back() == u'*') word.pop_back();
  int32_t from = 0;
  while (from < Count()) {
    // The negated flags say which ends of the word had no star: "*ing" searches for "ing" with
    // false for the start and true for the end.
    const int32_t row = Find_PosWordStr(word, true, !leading, !trailing, number, from);
    rt::MaybeYield();
    // A row before `from` also ends the search. Each pass therefore moves on by at least one row,
    // and the loop cannot hang.
    if (row < 0 || row < from) break;
    HandleMatchedRow(row);
    from = row + 1;
  }
}

// ---- stops --------------------------------------------------------------------------

void TQSBaseLemmaMatchCapableList::CheckStops() {
  ProgressThisPercent(0);
  SortAlphabeticallyAscending();
  // HandleAStop adds to these three, so they start from zero in each run.
  stoplist_types = 0;
  stoplist_tokens = 0;
  stoplist_wordlengths.fill(0);
  TraverseStopsDoing(rt::CurrentTool(), &StopTrampoline, this);
  // Comes after the whole traversal, so that HandleAStop works on a list whose rows have not yet
  // been packed together.
  Zap(kStopZapAction);
}

void TQSBaseLemmaMatchCapableList::HandleAStop(const TMatchEntryRec* t, TCaseSensitivity case_sensitivity,
                                               bool in_unicode, bool consider_affixes, int32_t this_one,
                                               int32_t out_of) {
  if (!t || !t->word) return;
  ShowTraversalPercent(this_one, out_of);
  const std::u16string word = ListWordAsString(t->word, in_unicode);
  const int32_t row = FindRowOfListWord(word, case_sensitivity, consider_affixes);
  TQSBaseListObject* e = Get(row);
  // Without an entry nothing has been counted yet, so a stop word missing from the list leaves the
  // totals alone.
  if (!e) return;
  ++stoplist_types;
  AdjustStopListWordLengths(*e);
  // Added in 64 bits and then held within the 32-bit range: 2,147,483,000 + 1,000 would overflow,
  // so the total stays at 2,147,483,647.
  const int64_t tokens = int64_t{stoplist_tokens} + e->MainWordFrequency();
  stoplist_tokens = tokens > INT32_MAX ? INT32_MAX : tokens < INT32_MIN ? INT32_MIN : static_cast<int32_t>(tokens);
  // Last, because the word length and the frequency are read from the entry first.
  DeleteOne(row, true);
}

// ---- selection -------------------------------------------------------------------------

namespace {
// Called by the engine at a find: sets the caller's flag and tells the engine, which arrives as
// sender, to look no further.
bool StopAtFirstFind(void* found, void* sender, const TSearchFound_Rec&) {
  *static_cast<bool*>(found) = true;
  static_cast<TSearchAndDoEngine*>(sender)->FoundEnough();
  return true;
}

// True when one of the search words occurs in a row's text.
bool AnySearchWordIn(TSearchAndDoEngine& engine, const TSearchWordItems& sw, const std::u16string& text) {
  bool found = false;
  engine.PrepareFirst(text.data(), static_cast<int32_t>(text.size()), 0, 0, {&StopAtFirstFind, &found}, -1);
  // `found` is changed by the callback through the pointer given to PrepareFirst, so the first
  // word that occurs ends the loop. With no search words the answer is false.
  for (int32_t i = 0; i < sw.Count() && !found; ++i) engine.SearchAndDo(sw.GetPtr(i), i);
  return found;
}
}  // namespace

// Returns the matching row numbers in ascending order. One engine serves every row, prepared
// afresh for each text. Deleted rows are passed over unless asked for, which keep-only needs,
// since it has just marked them all.
T1LongintList TQSBaseLemmaMatchCapableList::ItemsWhichMatch(const TSearchWordItems& sw, uint32_t fLCID,
                                                            int32_t Column, bool including_deleted) {
  T1LongintList rows;
  TSearchAndDoEngine engine(true, true, fLCID);
  const int32_t n = Count();
  std::u16string text;
  for (int32_t r = 0; r < n; ++r) {
    rt::MaybeYield();
    if (!including_deleted && GetDeleted(r)) continue;
    const TQSBaseListObject* e = Get(r);
    if (!e) continue;
    text = e->GetAWordAsString(r, Column);
    if (r % 1024 == 0) ProgressThisPercent(PercentOf(r, n));
    if (AnySearchWordIn(engine, sw, text)) rows.push_back(r);
  }
  return rows;
}

T1LongintList TQSBaseLemmaMatchCapableList::ItemsWhichMatchBreakdown(const TSearchWordItems& sw,
                                                                     uint32_t fLCID, int32_t MainColumn,
                                                                     int32_t BreakdownColumn,
                                                                     const std::u16string& BreakdownMustMatch) {
  T1LongintList rows;
  TSearchAndDoEngine engine(true, true, fLCID);
  const int32_t n = Count();
  std::u16string text;
  for (int32_t r = 0; r < n; ++r) {
    rt::MaybeYield();
    const TQSBaseListObject* e = Get(r);
    // The breakdown text must be equal in full, case included. This comparison comes first and
    // spares the search on other rows. The deleted mark is not looked at, so deleted rows can be
    // returned too.
    if (!e || e->GetAWordAsString(r, BreakdownColumn) != BreakdownMustMatch) continue;
    text = e->GetAWordAsString(r, MainColumn);
    if (r % 1024 == 0) ProgressThisPercent(PercentOf(r, n));
    if (AnySearchWordIn(engine, sw, text)) rows.push_back(r);
  }
  return rows;
}

// ---- duplicates and merging ---------------------------------------------------------------

TNumberAndTotalRec TQSBaseLemmaMatchCapableList::RemoveDuplicates(const TProgressPercent& AProgress) {
  TNumberAndTotalRec result;
  SetListBusy(0);
  // Duplicates are looked for only in the rows directly after an entry, so the sort has to bring
  // them together first.
  SortAlphabeticallyAscending();
  SetListBusy(kBusyRemovingDuplicates);
  const int32_t n = Count();
  // Below 100 rows the step is 0; the test further down then skips the progress report and with it
  // a division by zero.
  const int32_t step = n / 100;
  int32_t i = 0;
  while (i < n - 1) {
    rt::MaybeYield();
    const TQSBaseListObject* e = Get(i);
    // A deleted row never serves as the copy to keep. After a stop request the remaining rows are
    // merely stepped over, so the busy state is still reset at the end.
    if (!e || e->deleted || rt::StopState() != 0) {
      ++i;
      continue;
    }
    if (step > 0 && AProgress && i % step == 0) AProgress(PercentOf(i, n), true);
    // Every follower is compared with the first row of its run, which is kept. For a, a, a, b:
    // rows 1 and 2 are marked, j stops at 3, and the result is marked = 2 with first_row = 0, the
    // kept row.
    int32_t j = i + 1;
    while (j < n) {
      TQSBaseListObject* d = Get(j);
      if (!d || !d->IsDuplicateOf(*e)) break;
      d->deleted = true;
      ++result.marked;
      if (result.first_row < 0) result.first_row = i;
      ++j;
    }
    i = j;
  }
  SetListBusy(0);
  return result;
}

// Moves the rows of the other list into this one without copying them. Rows are only added: equal
// words are not combined here. When the checks fail, it returns before any row is moved.
bool TQSBaseLemmaMatchCapableList::MergeWith(TQSBaseLemmaMatchCapableList& Another) {
  if (!DonePreMergeChecks(Another)) return false;
  const int32_t n = Another.Count();
  for (int32_t r = 0; r < n; ++r) {
    rt::MaybeYield();
    std::unique_ptr<TQSBaseListObject> e = Another.Extract(r);
    if (!e) continue;
    // Before Add, since the entry still refers to the list and holder it came from.
    MakeEntryOurs(*e);
    Add(std::move(e));
  }
  // The loop relies on row numbers staying put while entries are taken out, so the gaps are closed
  // only now.
  Another.Pack();
  return true;
}

void TQSBaseLemmaMatchCapableList::MakeEntryOurs(TQSBaseListObject& entry) {
  entry.SetParentAs(this);
  entry.SetHolderAs(Holder());
  // Joined entries carry their own parent and holder, so the change goes down through every level
  // of owned joins.
  for (const std::unique_ptr<TQSBaseListObject>& j : entry.OwnedJoinedEntries())
    if (j) MakeEntryOurs(*j);
}

// ---- descriptions -------------------------------------------------------------------------

std::vector<std::u16string> TQSBaseLemmaMatchCapableList::DetailsOfCurrentSettings() {
  return {Formatted(kQSCurrentXSettings, ListName())};
}

std::u16string TQSBaseLemmaMatchCapableList::HeadingWithNumberType(const std::u16string& heading,
                                                                   uint8_t number_type) {
  const size_t pct = heading.find(u'%');
  const size_t per = heading.find(u"per ");
  // npos is the largest size_t, so the smaller value is the earlier hit even when one of the two
  // is missing. "FREQ. %" is cut at 6, and the text for the number type follows "FREQ. ".
  const size_t at = pct < per ? pct : per;
  if (at == std::u16string::npos) return TitleCase(heading);
  return TitleCase(heading.substr(0, at) + HeadingFromNumberType(number_type));
}

// ---- stream ---------------------------------------------------------------------------------

bool TQSBaseLemmaMatchCapableList::SaveToStream(TQSStream& s) {
  const int32_t was_busy = ListBusy();
  bool ok = false;
  try {
    SetListBusy(kBusySaving);
    // ReadFromStream gives a list of version 0 the default sort settings; a saved list has at
    // least version 1 and keeps its own.
    if (GetVersionNumber() < 1) SetVersionNumber(1);
    ok = SaveStreamFront(s);
    int32_t written = 0;
    // The front goes out before the number of saved rows is known, so the count is checked and put
    // right last. A failure at any step skips those after it.
    ok = ok && SaveRows(s, written) && SaveStreamRowCount(s, written);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write the list: " + rt::CaughtExceptionText());
    ok = false;
  }
  ProgressThisPercent(0);
  SetListBusy(was_busy);
  // After a failed save the list still counts as modified.
  if (ok) SetModified(0);
  return ok;
}

bool TQSBaseLemmaMatchCapableList::SaveStreamFront(TQSStream& s) {
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  // The last byte is reserved. Both readers of the front consume it, so it has to be written to
  // leave them at the first row.
  return SaveEnginePrefix(s) && SaveHeaderBlock(s) && s.WriteByte(unicode ? 1 : 0) && s.WriteByte(0);
}

bool TQSBaseLemmaMatchCapableList::SaveStreamRowCount(TQSStream& s, int32_t written) {
  TStoredListInfoHolder& info = StoredListInfo();
  // Rows not for saving make the two differ: with 10 announced and 7 written, the stored count
  // becomes 7, nothing is subtracted, and the entry information is saved again.
  if (info.EntriesToRead() == written) return true;
  info.stored_entry_count = written;
  info.subtracted_count = 0;
  return info.ResaveEntries(s, written);
}

bool TQSBaseLemmaMatchCapableList::ReadStreamFront(TQSStream& s, uint8_t& unicode) {
  uint8_t reserved = 0;
  // The class name matters in the first call: without it, this would start the whole list's
  // reading, rows included.
  return TQSBaseDataClass::ReadFromStream(s) && ReadHeaderBlock(s) && s.ReadByte(unicode) && s.ReadByte(reserved);
}

// Writes the entry, a flag and the private part if there is one, then a flag and, if there are
// joined entries, their number and records. A joined entry is written without flags of its own, so
// its private part and joins are not saved. ReadEntry must follow the same order.
bool TQSBaseLemmaMatchCapableList::SaveRow(TQSStream& s, const TQSBaseListObject& e) {
  bool ok = e.SaveToStream(s);
  const auto& joined = e.JoinedEntries();
  if (!e.PrivateObjExists() && joined.empty()) {  // most rows: both flags 0 in one write
    static constexpr uint8_t kNoPrivateNoJoins[2] = {0, 0};
    return ok && s.WriteBuffer(kNoPrivateNoJoins, 2);
  }
  ok = ok && s.WriteByte(e.PrivateObjExists() ? 1 : 0);
  if (ok && e.PrivateObjExists()) ok = e.SavePrivateToStream(s);
  ok = ok && s.WriteByte(joined.empty() ? 0 : 1);
  if (ok && !joined.empty()) {
    ok = s.WriteInt32(static_cast<int32_t>(joined.size()));
    for (const TQSBaseListObject* j : joined) {
      if (!ok) break;
      ok = j->SaveToStream(s);
    }
  }
  return ok;
}

bool TQSBaseLemmaMatchCapableList::SaveRows(TQSStream& s, int32_t& written) {
  const int32_t n = Count();
  for (int32_t r = 0; r < n; ++r) {
    if (GetNotForSaving(r)) continue;
    const TQSBaseListObject* e = Get(r);
    if (!e) continue;
    rt::MaybeYield();
    if (r % 1024 == 0) ProgressThisPercent(PercentOf(r, n));
    // This is the row's number in the list, which runs ahead of `written` once a row has been
    // skipped.
    current_entry_saving = r;
    if (!SaveRow(s, *e)) return false;
    ++written;
  }
  return true;
}

bool TQSBaseLemmaMatchCapableList::ReadEntry(TQSStream& s, std::unique_ptr<TQSBaseListObject>& entry) {
  entry = NewEntry();
  if (!entry || !entry->ReadFromStream(s)) return false;
  uint8_t flag = 0;
  // Only 0 and 1 are ever written, so anything else means the stream is damaged or out of step.
  if (!s.ReadByte(flag) || flag > 1) return false;
  if (flag == 1 && !entry->ReadPrivateFromStream(s)) return false;
  if (!s.ReadByte(flag) || flag > 1) return false;
  if (flag == 0) return true;
  int32_t joined = 0;
  // A joined entry takes at least one byte, so more than the bytes left
  // cannot be right.
  if (!s.ReadInt32(joined) || joined < 0 || joined > s.Remaining()) return false;
  for (int32_t k = 0; k < joined; ++k) {
    std::unique_ptr<TQSBaseListObject> j = NewEntry();
    if (!j) return false;
    const int64_t before = s.Position();
    // The count was checked against the bytes left on the footing that each record uses some. A
    // record that reads nothing would break that, so it fails the entry.
    if (!j->ReadFromStream(s) || s.Position() == before) return false;
    entry->AddPrivateJoinInstance(std::move(j));
  }
  return true;
}

bool TQSBaseLemmaMatchCapableList::ReadFromStream(TQSStream& s) {
  bool ok = false;
  try {
    ok = TQSBaseDataClass::ReadFromStream(s) && ReadHeaderBlock(s);
    if (ok && GetVersionNumber() == 0) SetSortSettingsToDefault(false);
    uint8_t unicode = 0, reserved = 0;
    ok = ok && s.ReadByte(unicode) && s.ReadByte(reserved);
    if (ok && Holder()) Holder()->SetUnicode(unicode != 0);
    if (ok) {
      const int32_t to_read = StoredListInfo().EntriesToRead();
      // A row takes at least its two flag bytes, so a count above the bytes left is refused. With
      // 100,000 rows announced and 160,000 bytes left the count passes, but room is made for only
      // 160,000 / 16 = 10,000.
      if (to_read < 0 || to_read > s.Remaining()) ok = false;
      // Room for the rows, judged by the bytes left too, so that a bad count
      // does not reserve much.
      if (ok) SetCapacity(Count() + static_cast<int32_t>(std::min<int64_t>(to_read, s.Remaining() / 16)));
      for (int32_t r = 0; ok && r < to_read; ++r) {
        // A stop state of 1 lets the reading finish and only prevents the sort below; a higher one
        // ends it as a failure. Rows already added stay in the list.
        if (rt::StopState() > 1) {
          ok = false;
          break;
        }
        rt::MaybeYield();
        std::unique_ptr<TQSBaseListObject> e;
        if (!ReadEntry(s, e)) {
          ok = false;
          break;
        }
        current_entry_loading = Add(std::move(e));
        if (r % 1024 == 0 && to_read > 1023) ProgressThisPercent(PercentOf(r, to_read));
      }
    }
    // The rows stay in stored order when a stop was asked for, when the list is busy, or for the
    // two list types named here.
    if (ok && rt::StopState() == 0 && ListBusy() == 0 && ListType() != lt_keywords_database &&
        ListType() != lt_statistics)
      SortAlphabeticallyAscending();
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read the list: " + rt::CaughtExceptionText());
    ok = false;
  }
  // Filling the list from a stream does not count as a change, so the mark is cleared last, after
  // a failure too.
  SetModified(0);
  return ok;
}

// ---- unit function ---------------------------------------------------------------------------

bool AnyWordFoundInList(const std::u16string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u' ', start);
    if (end == std::u16string::npos) end = text.size();
    // Only spaces separate words, and two in a row give an empty piece, skipped here. "a  b" looks
    // up "a", passes over the gap at 2 and looks up "b"; the first word found ends the search.
    if (end > start) {
      const std::u16string piece = text.substr(start, end - start);
      if (FoundInTheList(rt::CurrentTool(), piece.c_str(), -1, 2) != nullptr) return true;
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return false;
}

}  // namespace qs
