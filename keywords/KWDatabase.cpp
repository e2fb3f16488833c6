// The keyword database: its rows, associates, gathering tree, build,
// associates and related clusters, merge and streams. See KWDatabase.h.
#include "keywords/KWDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/MathsRoutines.h"
#include "engine/Progress.h"
#include "engine/StreamForms.h"
#include "engine/UserNotice.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"

namespace qs {

namespace {

// Builds a database of key words from many key-word lists, then links words that are key in the
// same texts. AddToDatabase feeds each list into a tree that sums counts per word;
// FinishedTheDatabase walks the tree into rows and computes the associates. Rows and associates
// store numbers into the shared BaseWords, not words, so merging must renumber both. Text numbers
// count from 1 and match rows of the statistics list. The calls run in order: begin, add lists,
// finish; related clusters are computed separately from the finished rows.
TKeyWord_Database_settings SharedDatabaseSettings() {
  TKeyWord_Database_settings s{};
  GetKeywordsDatabaseSettings(&s);
  return s;
}

// Reads n 32-bit integers when the stream holds them all.
bool ReadInts(TQSStream& s, int32_t n, std::vector<int32_t>& out) {
  // A negative count fails and zero succeeds with an empty result. The stream must hold the full
  // size, 4 bytes for each number, before memory is reserved, so a damaged count cannot cause a
  // huge allocation.
  out.clear();
  if (n < 0) return false;
  if (n == 0) return true;
  if (!s.Holds(static_cast<int64_t>(n) * 4)) return false;
  out.resize(static_cast<size_t>(n));
  return s.ReadBuffer(out.data(), static_cast<size_t>(n) * 4);
}

// An empty list writes nothing and counts as success; ReadInts mirrors this for a count of zero.
bool WriteInts(TQSStream& s, const std::vector<int32_t>& v) {
  return v.empty() || s.WriteBuffer(v.data(), v.size() * 4);
}

// Whether w is a related cluster's part of v: v starts with w and a space,
// or holds a space and w after its first occurrence of w at a later place.
bool IsRelatedCluster(const std::u16string& w, const std::u16string& v) {
  // The other word must be longer, so a word is not its own cluster, and an empty word matches
  // nothing.
  if (w.empty() || v.size() <= w.size()) return false;
  const size_t p = v.find(w);
  if (p == std::u16string::npos) return false;
  // For "new york", the longer "new york city" matches here through the trailing space. "in new
  // york" has its first occurrence at 3 and matches below through the leading space. "start" does
  // not match "art", having no space before it.
  if (p == 0) return v.find(w + u" ") != std::u16string::npos;
  return v.find(u" " + w) != std::u16string::npos;
}

}  // namespace

// One two-hundredth of the texts, rounded, but at least 2: 1,000 texts give 5, while 100 give 0.5,
// rounded to 1 and raised to 2.
int32_t KWDBDisplayThreshold(int32_t total_texts) {
  return std::max<int32_t>(2, static_cast<int32_t>(std::lround(total_texts / 200.0)));
}

// Here a and b are the numbers of texts of the two words, J the number they share and N the total.
// Codes 7 and 8, and likewise 9 and 10, are the same measure seen from either word, so for these
// the order of a and b matters. A code without a case gives 0.
float KWDBAssociationStrength(uint8_t statistic, int32_t a, int32_t b, int32_t J, int32_t N) {
  switch (statistic) {
    case 1: return SpecificMutualInformation(a, b, J, N);
    case 2: return MI3(a, b, J, N);
    case 4: return Log_Likelihood(a, b, J, N);
    case 5: return T_Score(a, b, J, N);
    case 6: return Log_Ratio(a, b, J, N);
    case 7: return ConditionalProbability(a, J);
    case 8: return ConditionalProbability(b, J);
    case 9: return DeltaP(J, a, b, N);
    case 10: return DeltaP(J, b, a, N);
    default: return 0;
  }
}

// ---- base words ----------------------------------------------------------------------------------

const std::u16string& TKWDBBaseWords::Get(int32_t i) const {
  // Static, so that the reference returned for a bad number stays valid.
  static const std::u16string empty;
  return Valid(i) ? items_[static_cast<size_t>(i)] : empty;
}

// Appends without looking for duplicates, and emplace leaves an existing key alone. Adding the
// same word twice gives numbers 0 and 1, while IndexOf keeps answering 0. The index copies the
// word before it is moved into the list.
int32_t TKWDBBaseWords::Add(std::u16string w) {
  const int32_t i = Count();
  index_.emplace(w, i);
  items_.push_back(std::move(w));
  return i;
}

void TKWDBBaseWords::Set(int32_t i, std::u16string w) {
  if (!Valid(i)) return;
  items_[static_cast<size_t>(i)] = std::move(w);
  // The whole index is rebuilt, because the old spelling must go and an equal word at another
  // number may have to take over.
  Reindex();
}

int32_t TKWDBBaseWords::IndexOf(const std::u16string& w) const {
  auto it = index_.find(w);
  return it == index_.end() ? -1 : it->second;
}

void TKWDBBaseWords::Clear() {
  items_.clear();
  index_.clear();
}

void TKWDBBaseWords::Reindex() {
  index_.clear();
  // Keeps the rule of Add: of equal words, the lowest number is the one found.
  for (size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i], static_cast<int32_t>(i));
}

bool TKWDBBaseWords::SaveToStream(TQSStream& s) const { return WriteStringList(s, items_); }

bool TKWDBBaseWords::ReadFromStream(TQSStream& s) {
  // Read into a local list first, so a failed read leaves the present words and index untouched.
  std::vector<std::u16string> v;
  if (!ReadStringList(s, v)) return false;
  items_ = std::move(v);
  Reindex();
  return true;
}

// ---- associates ----------------------------------------------------------------------------------

TKWDBAssociateEntry::TKWDBAssociateEntry(TQSBaseDataClass* list, TQSBaseHolder* holder)
    : TQSBaseListObject(list, holder) {}

// The holder is taken from the list; a null list gives an entry without a holder.
TKWDBAssociateEntry::TKWDBAssociateEntry(TKWDBAssociateList* AParent, TKWDBAssociate_rec d)
    : TQSBaseListObject(AParent, AParent ? AParent->Holder() : nullptr), data(std::move(d)) {}

// Goes through the associate list's back pointer. MergeWith redirects that pointer, after which
// the same entries look up their words in the other database.
TKWDBList* TKWDBAssociateEntry::Database() const {
  auto* l = dynamic_cast<TKWDBAssociateList*>(Parent());
  return l ? l->fpatraoList : nullptr;
}

std::u16string TKWDBAssociateEntry::MainWordOnly() const {
  const TKWDBList* db = Database();
  return db ? db->BaseWord(data.parent_base_word_entry_number) : std::u16string();
}

const void* TKWDBAssociateEntry::MainWordAsPointer() const {
  const TKWDBList* db = Database();
  if (!db || !db->BaseWords.Valid(data.parent_base_word_entry_number)) return nullptr;
  // Points into the string held by BaseWords. Adding, renaming or clearing words can make it
  // invalid, so it should not be kept.
  return db->BaseWords.Get(data.parent_base_word_entry_number).c_str();
}

int32_t TKWDBAssociateEntry::MainWordLength() const { return static_cast<int32_t>(MainWordOnly().size()); }

bool TKWDBAssociateEntry::WorthyOfDisplay() const {
  const TKWDBList* db = Database();
  if (!db) return false;
  // The text minimum is inclusive, the strength minimum is not: a strength equal to the limit is
  // not shown.
  return data.n_text_files >= db->fSettings.min_associate_texts &&
         data.association_strength > db->fSettings.min_association_strength;
}

bool TKWDBAssociateEntry::SaveToStream(TQSStream& s) const {
  const int32_t n = static_cast<int32_t>(data.linked_file_numbers.size());
  // The count goes before the text numbers so that the reader knows how many follow.
  return s.WriteInt32(data.parent_base_word_entry_number) && s.WriteInt32(data.n_text_files) &&
         s.WriteValue(data.association_strength) && s.WriteInt32(n) && WriteInts(s, data.linked_file_numbers);
}

bool TKWDBAssociateEntry::ReadFromStream(TQSStream& s) {
  // Starts from an empty record, so nothing of an earlier entry survives a read that stops early.
  data = TKWDBAssociate_rec{};
  int32_t n = 0;
  return s.ReadInt32(data.parent_base_word_entry_number) && s.ReadInt32(data.n_text_files) &&
         s.ReadValue(data.association_strength) && s.ReadInt32(n) && ReadInts(s, n, data.linked_file_numbers);
}

TKWDBAssociateList::TKWDBAssociateList(TQSBaseHolder* APatrao, TKWDBList* patraoList)
    : TQSBaseLemmaMatchCapableList(APatrao, &MakeEntryOf<TKWDBAssociateEntry>,
                                   CurrentSignature(rt::CurrentTool()),
                                   static_cast<TTextoriumList>(kKWDBAssociateListType), kKWDBAssociateGridKind),
      fpatraoList(patraoList) {
  // Called during construction, where this class's own version runs and sets the descending order.
  SetSortSettingsToDefault(true);
}

// Out-of-range numbers are caught here and give null before Get is asked.
TKWDBAssociateEntry* TKWDBAssociateList::Row(int32_t r) const {
  return r >= 0 && r < Count() ? dynamic_cast<TKWDBAssociateEntry*>(Get(r)) : nullptr;
}

void TKWDBAssociateList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 1);
  SetSortAscending(0, false);
}

// ---- database rows -------------------------------------------------------------------------------

TKWDBEntry::TKWDBEntry(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}

TKWDBEntry::TKWDBEntry(TKWDBList* AParent, TKWDB_entry_rec d)
    : TQSBaseListObject(AParent, AParent ? AParent->Holder() : nullptr), data(std::move(d)) {
  // Rows made from data start with an empty associate list. Rows made by the other constructor
  // have none until ReadFromStream or ComputeAllAssociates creates it, and SaveToStream refuses a
  // row without one.
  associates = std::make_unique<TKWDBAssociateList>(Holder(), AParent);
}

TKWDBEntry::~TKWDBEntry() = default;

TKWDBList* TKWDBEntry::Database() const { return dynamic_cast<TKWDBList*>(Parent()); }

// Clears the counts and text numbers but leaves related clusters and associates, which
// ReadFromStream resets itself.
void TKWDBEntry::ZeroTheDataRec() {
  TQSBaseListObject::ZeroTheDataRec();
  data = TKWDB_entry_rec{};
}

std::u16string TKWDBEntry::MainWordOnly() const {
  const TKWDBList* db = Database();
  return db ? db->BaseWord(data.base_word_entry_number) : std::u16string();
}

const void* TKWDBEntry::MainWordAsPointer() const {
  const TKWDBList* db = Database();
  if (!db || !db->BaseWords.Valid(data.base_word_entry_number)) return nullptr;
  // The same short-lived pointer into BaseWords as an associate gives.
  return db->BaseWords.Get(data.base_word_entry_number).c_str();
}

int32_t TKWDBEntry::MainWordLength() const { return static_cast<int32_t>(MainWordOnly().size()); }

float TKWDBEntry::GetAValueAsSingle(int32_t row, int32_t column) const {
  TKWDBList* db = Database();
  return db ? db->NumericalData(column, row).value : 0;
}

// Related words are looked up by the row number passed in, whereas word and category come from
// this object.
std::u16string TKWDBEntry::GetAWordAsString(int32_t row, int32_t column) const {
  if (column == 1) return MainWordOnly();
  if (column == 6) {
    const TKWDBList* db = Database();
    return db ? db->RelatedWordsText(row) : std::u16string();
  }
  if (column == 7) return GetCategory();
  return TQSBaseListObject::GetAWordAsString(row, column);
}

void TKWDBEntry::SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) {
  if (column == 1) {
    // Changes the shared word and not a copy, so associates that refer to the same number show the
    // new spelling too.
    if (TKWDBList* db = Database()) db->BaseWords.Set(data.base_word_entry_number, value);
  } else if (column == 7) {
    SetCategoryString(value);
  }
}

bool TKWDBEntry::SaveToStream(TQSStream& s) const {
  TKWDBList* db = Database();
  const int32_t version = db ? db->GetVersionNumber() : kKWDBListVersion;
  const int32_t n = data.n_files;
  // The two lists must have exactly as many items as the count, because a single count is written
  // for both.
  if (n < 0 || static_cast<size_t>(n) != data.KWDB_file_numbers_1Based.size() ||
      static_cast<size_t>(n) != data.KW_freqs_0Based.size())
    return false;
  if (!(s.WriteInt32(data.base_word_entry_number) && s.WriteInt32(n) && s.WriteInt32(data.overall_tokenfreq)))
    return false;
  if (!WriteInts(s, data.KWDB_file_numbers_1Based)) return false;
  // The version decides which parts are present, and ReadFromStream tests the same limits in the
  // same order. A change on one side has to be made on the other.
  if (version >= kKWDBRelatedClustersFromVersion && !WriteStringList(s, related_clusters)) return false;
  if (version >= kKWDBFrequenciesFromVersion && n > 0 && !WriteInts(s, data.KW_freqs_0Based)) return false;
  if (!associates) return false;
  if (db && db->current_entry_saving % 256 == 0) db->ProgressThisPercent(0);
  return associates->SaveToStream(s);
}

bool TKWDBEntry::ReadFromStream(TQSStream& s) {
  ZeroTheDataRec();
  related_clusters.clear();
  TKWDBList* db = Database();
  // Replaced rather than emptied, so the row has a list tied to the present database even if the
  // read fails later.
  associates = std::make_unique<TKWDBAssociateList>(Holder(), db);
  // Without a database the current version is assumed.
  const int32_t version = db ? db->GetVersionNumber() : kKWDBListVersion;
  int32_t n = 0;
  if (!(s.ReadInt32(data.base_word_entry_number) && s.ReadInt32(n) && s.ReadInt32(data.overall_tokenfreq)))
    return false;
  if (n < 0) return false;
  data.n_files = n;
  if (!ReadInts(s, n, data.KWDB_file_numbers_1Based)) return false;
  if (version >= kKWDBRelatedClustersFromVersion) {
    if (!ReadStringList(s, related_clusters)) return false;
    // Summed over the rows; the list's ReadFromStream sets it to zero beforehand and uses the
    // total afterwards.
    if (db) db->related_clusters_read += static_cast<int32_t>(related_clusters.size());
  }
  if (version >= kKWDBFrequenciesFromVersion && n > 0) {
    if (!ReadInts(s, n, data.KW_freqs_0Based)) return false;
  } else {
    // Files without frequencies get zeros, one per text, which keeps both lists equally long as
    // SaveToStream demands.
    data.KW_freqs_0Based.assign(static_cast<size_t>(n), 0);
  }
  return associates->ReadFromStream(s);
}

// Finds the texts both rows share. The other row's numbers must be ascending for the binary
// search: {1, 3, 5} against {3, 5, 9} skips 1 as below the first and finds 3 and 5. The result
// follows this row's order.
void TKWDBEntry::ComputeAssociateMatchesIn(TKWDBEntry& Another) {
  if (data.n_files == 0 || Another.data.n_files == 0) return;
  const std::vector<int32_t>& mine = data.KWDB_file_numbers_1Based;
  const std::vector<int32_t>& theirs = Another.data.KWDB_file_numbers_1Based;
  rt::MaybeYield();
  std::vector<int32_t> shared;
  for (int32_t t : mine) {
    if (theirs.empty() || t < theirs.front()) continue;
    if (std::binary_search(theirs.begin(), theirs.end(), t)) shared.push_back(t);
  }
  // Rows without a common text are not linked at all.
  if (shared.empty()) return;
  AddAssociatePair(Another, std::move(shared));
}

void TKWDBEntry::AddAssociatePair(TKWDBEntry& Another, std::vector<int32_t> shared) {
  TKWDBList* db = Database();
  if (!db || !associates || !Another.associates) return;
  const int32_t J = static_cast<int32_t>(shared.size());
  // One strength serves both directions and is worked out with this row as a. For the statistics
  // that treat a and b differently, calling with the rows exchanged would give another value.
  const float S = KWDBAssociationStrength(db->fSettings.association_statistic, data.n_files, Another.data.n_files, J,
                                          db->database_total_text_files);
  // Each record names the partner, so this row's record carries the other's word number. The
  // shared texts are copied here and moved in the next line, so the order of the two lines
  // matters.
  TKWDBAssociate_rec mineRec{Another.data.base_word_entry_number, J, S, shared};
  TKWDBAssociate_rec theirRec{data.base_word_entry_number, J, S, std::move(shared)};
  associates->Add(std::make_unique<TKWDBAssociateEntry>(associates.get(), std::move(mineRec)));
  Another.associates->Add(std::make_unique<TKWDBAssociateEntry>(Another.associates.get(), std::move(theirRec)));
}

// ---- gathering tree ------------------------------------------------------------------------------

TKWDBTree::TKWDBTree(TKWDBList* list) : KWDBlist(list) {
  // Follows the holder's encoding; without a holder the tree works in Unicode.
  SetTreeInUnicode(list && list->Holder() ? list->Holder()->Unicode() : true);
}

// Cleared here because in a base destructor this class's Do_Deleting would no longer be reached,
// and the records and their words need it.
TKWDBTree::~TKWDBTree() { Clear(); }

void TKWDBTree::ReleaseWord(void* w) const { DisposeWord(w); }

void TKWDBTree::SetTreeInUnicode(bool value) {
  TGeneral_Tree::SetTreeInUnicode(value);
  const TQSBaseHolder* h = KWDBlist ? KWDBlist->Holder() : nullptr;
  const bool uni = value;
  const uint16_t cp = h ? h->CodePage() : 1252;
  // Words are compared by the holder when tree and holder use the same encoding, and otherwise as
  // decoded strings. The holder and code page are captured at this moment, so a later change of
  // code page needs another call. Nodes already in the tree would keep their old encoding, which
  // is why CheckSeed clears first.
  CompareFunctionOfObject = [h, uni, cp](const void* a, const void* b) -> int32_t {
    const void* wa = static_cast<const TKWDB_tree_rec*>(a)->w;
    const void* wb = static_cast<const TKWDB_tree_rec*>(b)->w;
    if (h && h->Unicode() == uni) return h->CompareWords(wa, wb);
    const std::u16string sa = TQSBaseHolder::DataPointerToString(wa, cp, uni);
    const std::u16string sb = TQSBaseHolder::DataPointerToString(wb, cp, uni);
    return sa.compare(sb);
  };
  general_seedfunct = [this] { Seed_Tree(); };
}

void TKWDBTree::Seed_Tree() {
  // Puts pivot keys into the tree before real words arrive. They are marked as seeds, and
  // Do_In_Order leaves them out unless a real key word has taken them over.
  for (int k = 0; k < kSeedKeyCount; ++k) {
    auto* rec = new TKWDB_tree_rec;
    rec->seed = true;
    rec->zipfile_nums_1Based.push_back(0);
    rec->KW_freqs_0Based.push_back(0);
    // The key must be in the tree's encoding, since the comparison decodes both sides alike.
    if (TreeInUnicode())
      rec->w = NewWordW(SeedKeysW[k]);
    else
      rec->w = NewWordA(SeedKeysA[k]);
    current.this_ = rec;
    // False means the tree did not keep the record, so it is freed here.
    if (!Add_One(current)) {
      ReleaseWord(rec->w);
      delete rec;
    }
  }
}

bool TKWDBTree::IsASeed(const void* a) { return a && static_cast<const TKWDB_tree_rec*>(a)->seed; }

void TKWDBTree::Do_Deleting(anything_ptr& item) {
  if (!item || !item->this_) return;
  auto* rec = static_cast<TKWDB_tree_rec*>(item->this_);
  ReleaseWord(rec->w);
  delete rec;
  // Set to null so that a later pass over the same node finds nothing left to free.
  item->this_ = nullptr;
}

// Adds the waiting word's counts to the record already in the tree. It sees the old record but not
// the new one, so the new numbers come from the fields that AddItem fills beforehand.
void TKWDBTree::Do_Found_Match(anything_ptr& item) {
  auto* rec = static_cast<TKWDB_tree_rec*>(item->this_);
  if (rec->seed) {
    // A key word equal to a pivot key: its counts start from nothing.
    rec->seed = false;
    rec->n_text_files = 0;
    rec->overall_freq = 0;
    rec->zipfile_nums_1Based.clear();
    rec->KW_freqs_0Based.clear();
  }
  // Frequencies read from key-word files: their sums are held at the Int32 range.
  const auto sum = [](int32_t a, int32_t b) {
    // Added in 64 bits and then limited: 2,000,000,000 and 500,000,000 give 2,147,483,647 instead
    // of wrapping round.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
  };
  // Done before the check for a repeated text, so a second occurrence in one list still counts
  // towards the total.
  rec->overall_freq = sum(rec->overall_freq, new_one_freq);
  // The same word twice in one key-word list counts its text once.
  if (!rec->zipfile_nums_1Based.empty() && rec->zipfile_nums_1Based.back() == current_KWDB_filenum) {
    // Added to the entry of the text just seen. Looking at the last entry is enough because one
    // list is handled completely before the next.
    rec->KW_freqs_0Based.back() = sum(rec->KW_freqs_0Based.back(), current_KW_freq);
    return;
  }
  ++rec->n_text_files;
  // Grows by 64 places beyond the present size when full.
  if (rec->zipfile_nums_1Based.size() == rec->zipfile_nums_1Based.capacity())
    rec->zipfile_nums_1Based.reserve(rec->zipfile_nums_1Based.size() + 64);
  // File numbers rise from list to list, so this list stays ascending. The frequency pushed next
  // belongs to the same position.
  rec->zipfile_nums_1Based.push_back(current_KWDB_filenum);
  rec->KW_freqs_0Based.push_back(current_KW_freq);
}

// Takes ownership of the record. A new word keeps it as its node; for a known word Do_Found_Match
// adds the counts and the record is freed here. Callers must not use it afterwards.
bool TKWDBTree::AddItem(TKWDB_tree_rec* rec) {
  current_KWDB_filenum = rec->zipfile_nums_1Based.empty() ? 0 : rec->zipfile_nums_1Based.front();
  new_one_freq = rec->overall_freq;
  current_KW_freq = rec->KW_freqs_0Based.empty() ? 0 : rec->KW_freqs_0Based.front();
  current.this_ = rec;
  if (Add_One(current)) return true;
  // A temporary wrapper, so that the record and its word are freed by the same code as a node.
  anything tmp;
  tmp.this_ = rec;
  anything_ptr p = &tmp;
  Do_Deleting(p);
  return false;
}

void TKWDBTree::Do_In_Order(anything_ptr& item) {
  if (!item || !item->this_) return;
  auto* rec = static_cast<TKWDB_tree_rec*>(item->this_);
  TKWDBList* db = KWDBlist;
  // Seeds and words found in fewer texts than the settings ask for get no row.
  if (db && !rec->seed && rec->n_text_files > 0 && rec->n_text_files >= db->fSettings.min_database_freq) {
    const TQSBaseHolder* h = db->Holder();
    std::u16string w = TQSBaseHolder::DataPointerToString(rec->w, h ? h->CodePage() : 1252, TreeInUnicode());
    TKWDB_entry_rec d;
    // Words are numbered in the order the tree is walked, and the row refers to its word by this
    // number.
    d.base_word_entry_number = db->BaseWords.Add(std::move(w));
    d.n_files = rec->n_text_files;
    d.overall_tokenfreq = rec->overall_freq;
    // Moved out because the record is deleted below.
    d.KWDB_file_numbers_1Based = std::move(rec->zipfile_nums_1Based);
    d.KW_freqs_0Based = std::move(rec->KW_freqs_0Based);
    d.KWDB_file_numbers_1Based.shrink_to_fit();
    db->Add(std::make_unique<TKWDBEntry>(db, std::move(d)));
  }
  // Frees the record whether or not it became a row, so the walk empties the tree and can produce
  // the rows once only.
  Do_Deleting(item);
}

// ---- clumps --------------------------------------------------------------------------------------

TKWDBClumpsList::TKWDBClumpsList(TQSBaseHolder* APatrao, TKWDBList* patraoList)
    : TQSBaseLemmaMatchCapableList(APatrao, &MakeEntryOf<TKWDBClumpEntry>, CurrentSignature(rt::CurrentTool()),
                                   static_cast<TTextoriumList>(kKWDBClumpsListType), kKWDBClumpsGridKind),
      fpatraoList(patraoList) {}

// ---- the database list ---------------------------------------------------------------------------

TKWDBList::TKWDBList(TQSBaseHolder* APatrao, TQSStatsList* AStatsList)
    : TQSBaseLemmaMatchCapableList(APatrao, &MakeEntryOf<TKWDBEntry>, CurrentSignature(rt::CurrentTool()),
                                   lt_keywords_database, kKWDBGridKind),
      fStatsFileList(AStatsList) {
  TreeList = std::make_unique<TKWDBTree>(this);
  fClumpsList = std::make_unique<TKWDBClumpsList>(APatrao, this);
  fShowingAssociatesList = std::make_unique<TKWDBAssociateList>(APatrao, this);
  GetSettingsFromTEXTBUF();
  SetSortSettingsToDefault(true);
}

TKWDBList::~TKWDBList() {
  // The tree points back to this list, so it goes first, while the list is still whole.
  TreeList.reset();
  Clear();
}

void TKWDBList::GetSettingsFromTEXTBUF() {
  // The related-cluster results describe this database and not the user's choices, so they are
  // carried over the fresh copy of the shared settings.
  const uint8_t has = fSettings.has_related_clusters;
  const int32_t found = fSettings.related_clusters_found;
  fSettings = SharedDatabaseSettings();
  fSettings.has_related_clusters = has;
  fSettings.related_clusters_found = found;
}

TKWDBEntry* TKWDBList::Row(int32_t r) const {
  return r >= 0 && r < Count() ? dynamic_cast<TKWDBEntry*>(Get(r)) : nullptr;
}

// A copy of the record, with empty defaults for a row that does not exist.
TKWDB_entry_rec TKWDBList::KWDBData(int32_t ARow) const {
  const TKWDBEntry* e = Row(ARow);
  return e ? e->data : TKWDB_entry_rec{};
}

std::u16string TKWDBList::WordOfRow(int32_t ARow) const {
  const TKWDBEntry* e = Row(ARow);
  return e ? BaseWord(e->data.base_word_entry_number) : std::u16string();
}

std::vector<std::u16string> TKWDBList::WordNumbersToStringList(const std::vector<int32_t>& word_numbers) const {
  std::vector<std::u16string> out;
  out.reserve(word_numbers.size());
  // One item for each number, in the same order, so positions still correspond.
  for (int32_t n : word_numbers) out.push_back(BaseWord(n));
  return out;
}

std::vector<TKWDBFileAndFreqRec> TKWDBList::FileNumbersAndFreqOfARow(int32_t aDataRow) const {
  std::vector<TKWDBFileAndFreqRec> out;
  const TKWDBEntry* e = Row(aDataRow);
  if (!e) return out;
  const auto& nums = e->data.KWDB_file_numbers_1Based;
  const auto& freqs = e->data.KW_freqs_0Based;
  // A text without a stored frequency is reported with 0.
  for (size_t i = 0; i < nums.size(); ++i) out.push_back({nums[i], 0, i < freqs.size() ? freqs[i] : 0});
  return out;
}

// Empties and seeds the tree, returns the text count to zero and takes up the current settings.
// AddToDatabase calls it when there is no tree, as after FinishedTheDatabase.
bool TKWDBList::BeganTheDatabase() {
  if (!TreeList) TreeList = std::make_unique<TKWDBTree>(this);
  TreeList->Clear();
  TreeList->Seed_Tree();
  database_total_text_files = 0;
  GetSettingsFromTEXTBUF();
  return true;
}

void TKWDBList::CheckSeed(bool in_unicode) {
  if (!TreeList) TreeList = std::make_unique<TKWDBTree>(this);
  // Emptied before the encoding changes and seeded after it, so old and new words are never mixed
  // in one tree.
  TreeList->Clear();
  TreeList->SetTreeInUnicode(in_unicode);
  TreeList->Seed_Tree();
}

bool TKWDBList::AddToDatabase(TKeyWordList& aList, const std::u16string& aFullFilename) {
  TQSStatsList* stats = aList.KWStats();
  // Without statistics for the list, or without a statistics list to receive them, the text could
  // not be numbered, so nothing is added.
  if (!stats || stats->Count() == 0 || !fStatsFileList) return false;
  if (!TreeList) BeganTheDatabase();
  const TStatsEntry* first = stats->Entry(0);
  const TOne_text_stats_rec statsRow = first ? first->DataFormatted() : TOne_text_stats_rec{};
  const TQSBaseHolder* mine = Holder();
  const TQSBaseHolder* theirs = aList.Holder();
  const uint16_t cp = theirs ? theirs->CodePage() : 1252;
  bool list_unicode = theirs ? theirs->Unicode() : true;
  // Converts the whole list in place when this database is in Unicode and the list is not. After
  // that its words can usually be handed over without a copy.
  if (mine && mine->Unicode() && !list_unicode) {
    aList.ConvertEntriesToUnicode(cp);
    list_unicode = true;
  }
  const bool tree_unicode = TreeList->TreeInUnicode();
  // The number this text will have if it contributes a word. The counter itself moves on at the
  // end.
  const int32_t filenum = database_total_text_files + 1;
  bool any = false;
  for (int32_t r = 0; r < aList.Count(); ++r) {
    TKeyWordEntry* row = aList.KeyWordRow(r);
    // Rows joined under another entry and negative key words are left out.
    if (!row || aList.GetJoinedElsewhere(r) || row->data.negative != 0) continue;
    auto* rec = new TKWDB_tree_rec;
    rec->n_text_files = 1;
    rec->overall_freq = row->data.frequency;
    rec->zipfile_nums_1Based.push_back(filenum);
    rec->KW_freqs_0Based.push_back(row->data.frequency);
    if (list_unicode == tree_unicode) {
      // The word itself passes to the tree and the row's pointer is cleared, so it has one owner.
      // The list given to this method therefore loses its words and cannot be used for them
      // afterwards.
      rec->w = row->word ? row->word : (list_unicode ? static_cast<void*>(NewWordW(u""))
                                                     : static_cast<void*>(NewWordA("")));
      row->word = nullptr;
    } else {
      // The tree's mode differs from the list's words: a converted copy.
      const std::u16string text = TQSBaseHolder::DataPointerToString(row->word, cp, list_unicode);
      if (tree_unicode) {
        rec->w = NewWordW(text);
      } else {
        const TQSBaseHolder* h = Holder();
        void* w = h ? h->NewWordFromString(text) : nullptr;
        rec->w = w;
      }
    }
    rt::MaybeYield();
    // From here the tree owns the record or has freed it.
    TreeList->AddItem(rec);
    any = true;
  }
  // The statistics row and the counter advance together, which keeps text number n at statistics
  // row n - 1.
  if (any) {
    fStatsFileList->Add(std::make_unique<TStatsEntry>(statsRow, fStatsFileList, false));
    ++database_total_text_files;
  } else {
    // A list without usable words is noted with -1 and uses up no number; the next list gets the
    // same one. The method still returns true.
    fComputeKWDBFiles.emplace_back(aFullFilename, -1);
  }
  return true;
}

namespace {
std::u16string XKWsInDatabase(long long n) { return IntToU16(n) + u" key words in the database"; }
}  // namespace

bool TKWDBList::FinishedTheDatabase(int32_t total_texts) {
  bool result = false;
  if (TreeList) {
    // Turns the tree's records into rows and frees them; the empty tree is then dropped.
    TreeList->Traverse();
    TreeList.reset();
  }
  // False comes back for an empty database or a total of zero, where no associates are computed.
  if (Count() > 0 && total_texts > 0) result = ComputeAllAssociates(total_texts);
  ProgressShortMessage(u"");
  LibraryProgress().ProgressLongMessage(XKWsInDatabase(Count()));
  return result;
}

void TKWDBList::SortByTextsDescending() {
  // The defaults come first, since they would overwrite the key and direction set in the next two
  // lines.
  SetSortSettingsToDefault(false);
  Set1Sort(0, 1);
  SetSortAscending(0, false);
  DoASort(2, 0, Count() - 1);
}

// Links rows that share texts. It groups rows by text, collects each pair once from its earlier
// row, and then gives every row its own sorted and cut list. The rows are put in alphabetical
// order for this and sorted by number of texts at the end, so row numbers held by a caller no
// longer apply afterwards.
bool TKWDBList::ComputeAllAssociates(int32_t total_texts) {
  GetSettingsFromTEXTBUF();
  for (int32_t i = 0; i < Count(); ++i) {
    TKWDBEntry* e = Row(i);
    if (!e) continue;
    // Old associates are discarded, so a repeated computation does not double them.
    e->associates = std::make_unique<TKWDBAssociateList>(Holder(), this);
    if (i % 256 == 0) ProgressThisPercent(Count() ? i * 100 / Count() : 0);
  }
  // Has to precede the pointer array below: row positions decide which word of a pair is a, and
  // thereby the value of the one-sided statistics.
  DoAlphabeticalAscendingSort();
  const int32_t threshold = KWDBDisplayThreshold(total_texts);
  const int32_t rows = Count();
  std::vector<TKWDBEntry*> entry(static_cast<size_t>(rows), nullptr);
  // These pointers and positions stay right because rows are neither added nor moved before the
  // final sort.
  for (int32_t i = 0; i < rows; ++i) entry[static_cast<size_t>(i)] = Row(i);
  // The rows of each text (ascending, each row once): a row meets only the
  // rows it shares a text with, not every other row. Text numbers are
  // mapped to dense slots, so stray numbers cost nothing.
  std::vector<int32_t> textValues;
  for (const TKWDBEntry* e : entry)
    if (e && e->data.n_files > 0)
      textValues.insert(textValues.end(), e->data.KWDB_file_numbers_1Based.begin(),
                        e->data.KWDB_file_numbers_1Based.end());
  // Sorted without duplicates, so a text's position is its slot: texts 5 and 900 get slots 0 and
  // 1, not 901 places.
  std::sort(textValues.begin(), textValues.end());
  textValues.erase(std::unique(textValues.begin(), textValues.end()), textValues.end());
  auto slotOf = [&textValues](int32_t t) {
    // Exact, because each number looked up here was collected above.
    return static_cast<size_t>(std::lower_bound(textValues.begin(), textValues.end(), t) - textValues.begin());
  };
  std::vector<std::vector<int32_t>> rowsOfText(textValues.size());
  std::vector<std::vector<int32_t>> slotsOfRow(static_cast<size_t>(rows));
  for (int32_t i = 0; i < rows; ++i) {
    const TKWDBEntry* e = entry[static_cast<size_t>(i)];
    if (!e || e->data.n_files == 0 || !e->associates) continue;
    auto& slots = slotsOfRow[static_cast<size_t>(i)];
    slots.reserve(e->data.KWDB_file_numbers_1Based.size());
    for (int32_t t : e->data.KWDB_file_numbers_1Based) {
      const size_t k = slotOf(t);
      slots.push_back(static_cast<int32_t>(k));
      auto& r = rowsOfText[k];
      // Rows are visited in ascending order, so comparing with the last entry is enough to keep
      // out a text listed twice in one row.
      if (r.empty() || r.back() != i) r.push_back(i);
    }
  }
  // Every pair of rows with shared texts, found from the row earlier in
  // word order; a row lists its pairs by partner row, ascending. Entries are
  // made only for the associates a row keeps after its cut.
  struct Pair {
    int32_t lo, hi, J;
    float S;
    size_t at;  // the shared texts in pool
  };
  std::vector<Pair> pairs;
  std::vector<int32_t> pool;
  // At most one pair, and one shared text, per two rows of a text (the
  // room reserved at once is bounded; more grows as needed).
  size_t most = 0;
  // A text with 4 rows can give 4 * 3 / 2 = 6 pairs.
  for (const auto& r : rowsOfText) most += r.size() * (r.size() - 1) / 2;
  most = std::min<size_t>(most, size_t{1} << 22);
  pairs.reserve(most);
  pool.reserve(most);
  std::vector<int32_t> pairCount(static_cast<size_t>(rows) + 1, 0);
  std::vector<char> processed(static_cast<size_t>(rows), 0);
  // shared[j]: the texts of row i found in row j (j > i), in row i's order.
  std::vector<std::vector<int32_t>> shared(static_cast<size_t>(rows));
  std::vector<int32_t> met;
  const uint8_t statistic = fSettings.association_statistic;
  for (int32_t i = 0; i < rows; ++i) {
    // After a stop the remaining rows are passed over, not processed. Pairs already found with
    // earlier rows are kept and still reach both partners below.
    if (rt::StopState() > 1) continue;
    rt::MaybeYield();
    TKWDBEntry* a = entry[static_cast<size_t>(i)];
    if (!a) continue;
    processed[static_cast<size_t>(i)] = 1;
    if (a->data.n_files > threshold) ProgressShortMessage(BaseWord(a->data.base_word_entry_number));
    const auto& slots = slotsOfRow[static_cast<size_t>(i)];
    const auto& mine = a->data.KWDB_file_numbers_1Based;
    met.clear();
    for (size_t x = 0; x < slots.size(); ++x) {
      const auto& r = rowsOfText[static_cast<size_t>(slots[x])];
      // Starts after row i in the ascending list, so a pair is found from its earlier row and not
      // a second time from the later one.
      for (auto it = std::upper_bound(r.begin(), r.end(), i); it != r.end(); ++it) {
        auto& sh = shared[static_cast<size_t>(*it)];
        // An empty list means row j has not been met yet for this i, which keeps it from entering
        // met twice.
        if (sh.empty()) met.push_back(*it);
        sh.push_back(mine[x]);
      }
    }
    // Rows were met text by text; sorting them makes the pairs come out by partner row.
    std::sort(met.begin(), met.end());
    for (int32_t j : met) {
      auto& sh = shared[static_cast<size_t>(j)];
      const int32_t J = static_cast<int32_t>(sh.size());
      const float S = KWDBAssociationStrength(statistic, a->data.n_files, entry[static_cast<size_t>(j)]->data.n_files,
                                              J, database_total_text_files);
      // Counted for both rows, as the pair will appear in both lists.
      ++pairCount[static_cast<size_t>(i)];
      ++pairCount[static_cast<size_t>(j)];
      // The position is taken before the texts are appended, so it marks their start; J tells how
      // many belong to the pair.
      pairs.push_back({i, j, J, S, pool.size()});
      pool.insert(pool.end(), sh.begin(), sh.end());
      // Must be empty again before the next i, which tests for that. Clearing keeps the memory for
      // reuse.
      sh.clear();
    }
  }
  // The pairs of each row in one array (a row's pairs in the order found:
  // by partner row, ascending).
  std::vector<size_t> first(static_cast<size_t>(rows) + 1, 0);
  // Running totals give each row its section of the shared array: counts 2, 0 and 3 give starts 0,
  // 2, 2 and the end 5.
  for (size_t x = 0; x < static_cast<size_t>(rows); ++x) first[x + 1] = first[x] + static_cast<size_t>(pairCount[x]);
  std::vector<int32_t> pairsOfRows(first.back());
  {
    // A copy of the starts, moved on as places are filled; first itself is still needed to find
    // the sections.
    std::vector<size_t> fill(first.begin(), first.end() - 1);
    for (size_t p = 0; p < pairs.size(); ++p) {
      // Pairs are stored by lower row and then by higher row, so each section ends up ordered by
      // partner. The stable sort below depends on that for equal strengths.
      pairsOfRows[fill[static_cast<size_t>(pairs[p].lo)]++] = static_cast<int32_t>(p);
      pairsOfRows[fill[static_cast<size_t>(pairs[p].hi)]++] = static_cast<int32_t>(p);
    }
  }
  // Each row's associates, strongest first (equal strengths by partner
  // row), cut to the most wanted: the order and cut of the list's own sort.
  const int32_t K = fSettings.max_associates;
  for (int32_t x = 0; x < rows; ++x) {
    TKWDBEntry* e = entry[static_cast<size_t>(x)];
    if (!e || !e->associates) continue;
    auto begin = pairsOfRows.begin() + static_cast<ptrdiff_t>(first[static_cast<size_t>(x)]);
    auto end = pairsOfRows.begin() + static_cast<ptrdiff_t>(first[static_cast<size_t>(x) + 1]);
    TKWDBAssociateList& al = *e->associates;
    // Rows passed over after a stop, and rows with a single pair, need no sorting and are not cut.
    const bool sorted = processed[static_cast<size_t>(x)] && end - begin > 1;
    if (sorted) {
      std::stable_sort(begin, end, [&pairs](int32_t p, int32_t q) {
        return FloatComparison(pairs[static_cast<size_t>(p)].S, pairs[static_cast<size_t>(q)].S) > 0;
      });
      // Cut after sorting, so the strongest remain. With a limit of 50 and 80 pairs the last 30
      // get no entry; a negative limit keeps them all.
      if (K >= 0 && end - begin > K) end = begin + K;
    }
    al.SetCapacity(static_cast<int32_t>(end - begin));
    for (auto it = begin; it != end; ++it) {
      const int32_t p = *it;
      const Pair& pr = pairs[static_cast<size_t>(p)];
      // The pair is shared by two rows; the partner is the one that is not x.
      const TKWDBEntry* partner = entry[static_cast<size_t>(pr.lo == x ? pr.hi : pr.lo)];
      TKWDBAssociate_rec rec{partner->data.base_word_entry_number, pr.J, pr.S,
                             std::vector<int32_t>(pool.begin() + static_cast<ptrdiff_t>(pr.at),
                                                  pool.begin() + static_cast<ptrdiff_t>(pr.at + static_cast<size_t>(pr.J)))};
      al.Add(std::make_unique<TKWDBAssociateEntry>(&al, std::move(rec)));
    }
    // The entries already stand in order; this makes the list's sort settings say so.
    if (sorted) al.SetSortSettingsToDefault(true);
  }
  // From here the rows are in a new order, and the arrays indexed by row no longer fit.
  SortByTextsDescending();
  return true;
}

void TKWDBList::ComputeRelatedClusters() {
  int32_t found = 0;
  const int32_t rows = Count();
  for (int32_t i = 0; i < rows; ++i) {
    TKWDBEntry* a = Row(i);
    if (!a) continue;
    // Emptied first, so a repeated run does not list clusters twice.
    a->related_clusters.clear();
    const std::u16string w = BaseWord(a->data.base_word_entry_number);
    // Every other row, whatever the current order.
    for (int32_t j = 0; j < rows; ++j) {
      if (j == i) continue;
      rt::MaybeYield();
      const TKWDBEntry* b = Row(j);
      if (!b) continue;
      const std::u16string& v = BaseWords.Get(b->data.base_word_entry_number);
      if (IsRelatedCluster(w, v)) {
        // Counted per row that lists it, so one long phrase can add several to the total.
        a->related_clusters.push_back(v);
        ++found;
      }
    }
  }
  // These two fields survive a later refresh of the settings, which carries them over.
  fSettings.related_clusters_found = found;
  fSettings.has_related_clusters = found > 0 ? 1 : 0;
}

bool TKWDBList::MergeWith(TQSBaseLemmaMatchCapableList& AnotherList) {
  auto* Another = dynamic_cast<TKWDBList*>(&AnotherList);
  if (!Another || Another == this) return false;
  // The statistics lists must have been merged before this call; the text count and the
  // renumbering are both taken from the merged list.
  database_total_text_files = fStatsFileList ? fStatsFileList->Count() : 0;
  // The other database's text numbers become this one's: each text by its
  // full file name in the merged statistics list.
  std::vector<int32_t> map;
  const TQSStatsList* theirStats = Another->fStatsFileList;
  if (theirStats && fStatsFileList) {
    std::unordered_map<std::u16string, int32_t> byName;
    // Runs backwards so that, of rows with the same file name, the lowest number is written last
    // and wins.
    for (int32_t r = fStatsFileList->Count() - 1; r >= 0; --r) byName[fStatsFileList->EntryFullFilename(r)] = r + 1;
    map.assign(static_cast<size_t>(theirStats->Count()) + 1, 0);
    for (int32_t r = 0; r < theirStats->Count(); ++r) {
      auto it = byName.find(theirStats->EntryFullFilename(r));
      // Position n holds the new number of old text n; 0 marks a text without a row here.
      map[static_cast<size_t>(r) + 1] = it == byName.end() ? 0 : it->second;
    }
  }
  auto mapped = [&map](int32_t t) { return t > 0 && static_cast<size_t>(t) < map.size() ? map[static_cast<size_t>(t)] : 0; };
  std::vector<bool> merged(static_cast<size_t>(Another->Count()), false);
  for (int32_t r = 0; r < Another->Count(); ++r) {
    if (rt::StopState() != 0) continue;
    rt::MaybeYield();
    TKWDBEntry* o = Another->Row(r);
    if (!o) continue;
    // Its associates now look up words in this database, whose numbers they receive further down.
    if (o->associates) o->associates->fpatraoList = this;
    // Texts renumbered, those without a row dropped, ascending.
    std::vector<std::pair<int32_t, int32_t>> texts;
    for (size_t k = 0; k < o->data.KWDB_file_numbers_1Based.size(); ++k) {
      const int32_t t = mapped(o->data.KWDB_file_numbers_1Based[k]);
      if (t > 0) texts.emplace_back(t, k < o->data.KW_freqs_0Based.size() ? o->data.KW_freqs_0Based[k] : 0);
    }
    // Old ascending numbers need not stay ascending after renumbering, and other steps here search
    // these lists by halves. Sorting number and frequency as pairs keeps them together.
    std::sort(texts.begin(), texts.end());
    o->data.KWDB_file_numbers_1Based.clear();
    o->data.KW_freqs_0Based.clear();
    for (const auto& [t, f] : texts) {
      o->data.KWDB_file_numbers_1Based.push_back(t);
      o->data.KW_freqs_0Based.push_back(f);
    }
    o->data.n_files = static_cast<int32_t>(texts.size());
    // Looked up by spelling, as the two databases number their words independently. An unknown
    // word keeps its row for the base merge at the end.
    const int32_t here = BaseWords.IndexOf(Another->BaseWord(o->data.base_word_entry_number));
    if (here < 0) continue;
    for (int32_t i = 0; i < Count(); ++i) {
      TKWDBEntry* e = Row(i);
      if (!e || e->data.base_word_entry_number != here) continue;
      std::vector<std::pair<int32_t, int32_t>> all;
      for (size_t k = 0; k < e->data.KWDB_file_numbers_1Based.size(); ++k)
        all.emplace_back(e->data.KWDB_file_numbers_1Based[k],
                         k < e->data.KW_freqs_0Based.size() ? e->data.KW_freqs_0Based[k] : 0);
      for (const auto& p : texts) {
        // A text the row has already is not added again.
        auto it = std::find_if(all.begin(), all.end(), [&](const auto& q) { return q.first == p.first; });
        // If this row has texts 1 and 3, an incoming 3 is ignored and an incoming 4 is added
        // together with its frequency. A text present in both databases is thus counted once.
        if (it == all.end()) {
          all.push_back(p);
          e->data.overall_tokenfreq = static_cast<int32_t>(
              std::clamp<int64_t>(int64_t{e->data.overall_tokenfreq} + p.second, INT32_MIN, INT32_MAX));
        }
      }
      std::sort(all.begin(), all.end());
      e->data.KWDB_file_numbers_1Based.clear();
      e->data.KW_freqs_0Based.clear();
      for (const auto& [t, f] : all) {
        e->data.KWDB_file_numbers_1Based.push_back(t);
        e->data.KW_freqs_0Based.push_back(f);
      }
      e->data.n_files = static_cast<int32_t>(all.size());
    }
    merged[static_cast<size_t>(r)] = true;
  }
  // Rows folded in above are emptied and then packed away, so the base merge does not bring them
  // in a second time.
  for (int32_t r = 0; r < Another->Count(); ++r)
    if (merged[static_cast<size_t>(r)]) Another->Put(r, nullptr);
  Another->Pack();
  // Built after the folding and from the whole word list, because associates may refer to words
  // that have no row of their own.
  std::vector<int32_t> renumber(static_cast<size_t>(Another->BaseWords.Count()), -1);
  for (int32_t k = 0; k < Another->BaseWords.Count(); ++k) {
    const std::u16string& w = Another->BaseWords.Get(k);
    int32_t here = BaseWords.IndexOf(w);
    if (here < 0) here = BaseWords.Add(w);
    renumber[static_cast<size_t>(k)] = here;
  }
  auto renum = [&renumber](int32_t n) {
    // A number outside the table becomes -1, for which no word is found.
    return n >= 0 && static_cast<size_t>(n) < renumber.size() ? renumber[static_cast<size_t>(n)] : -1;
  };
  for (int32_t r = 0; r < Another->Count(); ++r) {
    TKWDBEntry* o = Another->Row(r);
    if (!o) continue;
    o->data.base_word_entry_number = renum(o->data.base_word_entry_number);
    if (o->associates)
      for (int32_t a = 0; a < o->associates->Count(); ++a)
        if (TKWDBAssociateEntry* ae = o->associates->Row(a))
          ae->data.parent_base_word_entry_number = renum(ae->data.parent_base_word_entry_number);
  }
  // The base class joins the remaining rows, which by now carry this database's text and word
  // numbers.
  return TQSBaseLemmaMatchCapableList::MergeWith(*Another);
}

// ---- stream --------------------------------------------------------------------------------------

bool TKWDBList::SaveToStream(TQSStream& s) {
  try {
    if (GetVersionNumber() < kKWDBListVersion) SetVersionNumber(kKWDBListVersion);
    // The count travels inside the settings block, from which ReadFromStream restores it.
    fSettings.total_texts = database_total_text_files;
    // The parts are a leading byte, the settings, the rows, the statistics and the words, in the
    // order the reader expects. A missing statistics list makes the save fail after the rows are
    // written.
    return s.WriteByte(0) && s.WriteBuffer(&fSettings, sizeof fSettings) &&
           TQSBaseLemmaMatchCapableList::SaveToStream(s) && fStatsFileList && fStatsFileList->SaveToStream(s) &&
           BaseWords.SaveToStream(s);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write the key-word database: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TKWDBList::ReadFromStream(TQSStream& s) {
  bool ok = false;
  try {
    uint8_t reserved = 0;
    TKeyWord_Database_settings set{};
    ok = s.ReadByte(reserved) && s.ReadBuffer(&set, sizeof set);
    if (ok) {
      fSettings = set;
      database_total_text_files = set.total_texts;
      // Reset before the rows are read, since each adds the clusters it finds.
      related_clusters_read = 0;
      ok = TQSBaseLemmaMatchCapableList::ReadFromStream(s);
    }
    if (ok) SetTextFormat(Holder() ? Holder()->Unicode() : true);
    ok = ok && fStatsFileList && fStatsFileList->ReadFromStream(s);
    if (ok) {
      // The count just made replaces the one in the stored settings, so it agrees with the rows
      // actually read.
      fSettings.related_clusters_found = related_clusters_read;
      fSettings.has_related_clusters = related_clusters_read > 0 ? 1 : 0;
      if (Holder()) Holder()->SetUnicode(true);
      // The words come last in the stream, so rows cannot resolve their numbers until this point.
      BaseWords.Clear();
      BaseWords.ReadFromStream(s);
    }
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read the key-word database: " + rt::CaughtExceptionText());
    ok = false;
  }
  if (!ok) {
    // A failed read leaves neither rows nor words behind, and the empty list does not count as
    // modified.
    ClearButNotGridHeadings();
    BaseWords.Clear();
    SetModified(0);
  }
  return ok;
}

}  // namespace qs
