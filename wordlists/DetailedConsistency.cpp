// Detailed consistency lists, their streams, sorts and cells, and the merge of
// word lists into them. Layout of the streams in DetailedConsistency.h.
#include "wordlists/DetailedConsistency.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/MathsRoutines.h"
#include "engine/Progress.h"
#include "results/Textoriumholder.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "setstore7.h"

namespace qs {
namespace {

// Columns below this number are fixed. List k is shown in column kFirstListColumn + k, and from
// kStandardColumns + ListCount() on the numbers come from GetParsedValue.
constexpr int kStandardColumns = kFirstListColumn;  // N, word, total, texts, lemmas, set
constexpr int kRelationsStandardColumns = 8;        // N .. set

// Sums are made in 64 bits and pinned to the 32-bit range here: 2147483000 + 1000 gives 2147483647
// instead of wrapping to a negative frequency.
int32_t ClampToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Orders by the value of the UTF-16 units, not by the rules of a language. Both words must end in
// a zero unit; the shorter of two words with the same beginning comes first, as its zero is the
// smallest unit.
int CompareUnits(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

// First letter of each word upper-cased.
std::u16string TitleCased(const std::u16string& s) {
  // Only a space starts a new word, so "list-one" becomes "List-one" and "(abc)" stays as it is:
  // the bracket uses up the start. Letters inside a word keep their case.
  std::u16string r = s;
  bool start = true;
  for (char16_t& c : r) {
    if (start && u_isalpha(c)) c = static_cast<char16_t>(u_toupper(c));
    start = c == u' ';
  }
  return r;
}

TNumberDisplayAndSinglesRec NumberRec(float v, uint8_t type = nd_plain) {
  TNumberDisplayAndSinglesRec r;
  r.value = v;
  r.number_type = type;
  return r;
}

// A share needs a scale even when the display setting asks for none, so a setting outside
// nd_percent to nd_per_million falls back to percent.
uint8_t ShareDisplay() {
  const uint8_t d = GetDisplayWordsPerMillion();
  return d >= nd_percent && d <= nd_per_million ? d : static_cast<uint8_t>(nd_percent);
}

}  // namespace

// The number of frequency columns in a stored row. Rows do not write it themselves, so a list must
// set it before its rows are written or read. It is shared by the whole program: the streaming of
// two lists must not be interleaved.
int32_t& GlobalDetailedConsistencyFiles() {
  static int32_t files = 0;
  return files;
}

// Cuts the folder at the last slash of either kind, then the last extension: "a/freq.v2.lst" gives
// "freq.v2".
std::u16string NameWithoutExtension(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"/\\");
  std::u16string bare = slash == std::u16string::npos ? name : name.substr(slash + 1);
  const size_t dot = bare.rfind(u'.');
  // A dot in first place is not taken as the start of an extension, so ".lst" keeps its name
  // instead of becoming empty.
  if (dot != std::u16string::npos && dot > 0) bare.resize(dot);
  return bare;
}

// ---- rows ----------------------------------------------------------------------------

TDetailedConsistencyEntry::TDetailedConsistencyEntry(TQSBaseDataClass* list, TQSBaseHolder* holder)
    : TQSBaseListObject(list, holder) {}

TDetailedConsistencyEntry::TDetailedConsistencyEntry(TQSBaseDataClass* list, TQSBaseHolder* holder,
                                                     TDetailedConsistency_rec&& d)
    : TQSBaseListObject(list, holder), data(std::move(d)) {
  // The word now belongs to the row, whose destructor disposes of it. Clearing the source pointer
  // leaves a single owner, so the word is not freed twice.
  d.w = nullptr;
}

TDetailedConsistencyEntry::~TDetailedConsistencyEntry() { DisposeWord(data.w); }

void TDetailedConsistencyEntry::ZeroTheDataRec() {
  // The word has to go first: the assignment below overwrites the pointer to it.
  DisposeWord(data.w);
  data = TDetailedConsistency_rec{};
}

// Takes the word as 8-bit text in code page cp. It may run once per word only: a second run would
// read the 16-bit result as bytes. The converted copy is made before the old word is disposed of,
// since it is read from it.
void TDetailedConsistencyEntry::ConvertEntryToUnicode(uint16_t cp) {
  if (!data.w) return;
  char16_t* converted = TQSBaseHolder::BaseConvertedToUnicode(cp, static_cast<const char*>(data.w));
  DisposeWord(data.w);
  data.w = converted;
}

std::u16string TDetailedConsistencyEntry::GetAWordAsString(int32_t row, int32_t column) const {
  if (column == 1) return MainWordOnly();
  if (column == 5) return GetCategory();
  return TQSBaseListObject::GetAWordAsString(row, column);
}

void TDetailedConsistencyEntry::SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) {
  if (column == 1) {
    // The new word is made before the old one goes, so a failed allocation leaves the row as it
    // was. A holder makes the word in its own form; without one it is UTF-16, which SaveToStream
    // relies on.
    void* w = Holder() ? Holder()->NewWordFromString(value) : NewWordW(value);
    DisposeWord(data.w);
    data.w = w;
  } else if (column == 5) {
    SetCategoryString(value);
  }
}

bool TDetailedConsistencyEntry::SaveToStream(TQSStream& s) const {
  try {
    // The order of these four numbers must match the one ReadFromStream takes them in.
    int32_t head[4] = {data.most_frequent_column, data.lemma_count, data.n_files, data.row_total};
    if (!s.WriteBuffer(head, sizeof head)) return false;
    const int32_t n = std::max(GlobalDetailedConsistencyFiles(), 0);
    // The number of columns written is the shared count, not the length of freqs: with a count of
    // 3, a row holding 5 and 2 is written as 5, 2, 0, and surplus columns are dropped. The reader
    // depends on this fixed width.
    for (int32_t k = 0; k < n; ++k) {
      const int32_t f = static_cast<size_t>(k) < data.freqs.size() ? data.freqs[static_cast<size_t>(k)] : 0;
      if (!s.WriteInt32(f)) return false;
    }
    if (Holder()) return Holder()->WriteWord(s, data.w);
    return WriteUnknownLengthWordW(s, static_cast<const char16_t*>(data.w));
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write a consistency row: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TDetailedConsistencyEntry::ReadFromStream(TQSStream& s) {
  try {
    // The old content is dropped before anything is read, so after a result of false the row may
    // be empty or partly filled.
    ZeroTheDataRec();
    int32_t head[4];
    if (!s.ReadBuffer(head, sizeof head)) return false;
    const int32_t n = GlobalDetailedConsistencyFiles();
    // Checked before the resize, so that a bad count cannot ask for more memory than the stream
    // could fill: 1000 columns need 4000 bytes, and with 200 left the row is refused. The product
    // is taken in 64 bits so that it cannot overflow.
    if (n < 0 || static_cast<int64_t>(n) * 4 > s.Remaining()) return false;
    data.most_frequent_column = head[0];
    data.lemma_count = head[1];
    data.n_files = head[2];
    data.row_total = head[3];
    data.freqs.resize(static_cast<size_t>(n));
    if (n > 0 && !s.ReadBuffer(data.freqs.data(), static_cast<size_t>(n) * 4)) return false;
    // The list's frequency range is not rebuilt from the stored rows later in this reading, so it
    // is widened here, zero frequencies included.
    if (TQSBaseDataClass* list = Parent())
      for (int32_t f : data.freqs) list->WidenFreqRange(f);
    if (Holder()) return Holder()->ReadWord(s, data.w);
    std::u16string w;
    if (!ReadUnknownLengthWordW(s, w)) return false;
    data.w = NewWordW(w);
    return true;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read a consistency row: " + rt::CaughtExceptionText());
    return false;
  }
}

TDetailedConsistencyRelationsEntry::TDetailedConsistencyRelationsEntry(TQSBaseDataClass* list,
                                                                       TQSBaseHolder* holder)
    : TQSBaseListObject(list, holder) {}

std::u16string TDetailedConsistencyRelationsEntry::GetAWordAsString(int32_t row, int32_t column) const {
  if (column == 1) return dcr_data.file1_name;
  if (column == 3) return dcr_data.file2_name;
  if (column == 7) return GetCategory();
  return {};
}

bool TDetailedConsistencyRelationsEntry::SaveToStream(TQSStream& s) const {
  return s.WriteValue(dcr_data.relation) && s.WriteInt32(dcr_data.word_type_matches) &&
         s.WriteInt32(dcr_data.file1_Total) && s.WriteInt32(dcr_data.file2_total) &&
         WriteAString(s, dcr_data.file1_name) && WriteAString(s, dcr_data.file2_name);
}

bool TDetailedConsistencyRelationsEntry::ReadFromStream(TQSStream& s) {
  // Read into a local record first: dcr_data is replaced only when the numbers and both names
  // came, and a short stream leaves the pair unchanged.
  TInterFileRelation r;
  if (!s.ReadValue(r.relation) || !s.ReadInt32(r.word_type_matches) || !s.ReadInt32(r.file1_Total) ||
      !s.ReadInt32(r.file2_total))
    return false;
  if (!ReadAString(s, r.file1_name) || !ReadAString(s, r.file2_name)) return false;
  dcr_data = std::move(r);
  return true;
}

// ---- relations list --------------------------------------------------------------------

TDetailedConsistencyRelationsList::TDetailedConsistencyRelationsList(TQSBaseHolder* APatrao,
                                                                     TEntryClass TheEntriesClass,
                                                                     int32_t signature, TTextoriumList AlistType,
                                                                     int32_t Asquare_n)
    : TQSBaseLemmaMatchCapableList(APatrao, TheEntriesClass, signature, AlistType,
                                   kDetailedConsistencyRelationsGridKind),
      square_n(Asquare_n) {
  // A virtual call in a constructor reaches this class's own version, which makes the relation the
  // main sort.
  SetSortSettingsToDefault(true);
}

// One row per unordered pair of lists, so four lists make six rows and fewer than two make none.
// The old rows are cleared first because Pair works out positions from square_n, which must agree
// with the rows present.
void TDetailedConsistencyRelationsList::MakePairRows(int32_t m) {
  ClearButNotGridHeadings();
  square_n = std::max(m, 0);
  const int64_t n = square_n > 1 ? SingleArrayLengthForXInterRelationships(square_n - 1) : 0;
  SetCapacity(static_cast<int32_t>(n));
  for (int64_t r = 0; r < n; ++r) Add(std::make_unique<TDetailedConsistencyRelationsEntry>(this, Holder()));
}

// The record stays in its row; the pointer is good only as long as the row is. A missing row, or
// one of another type, gives null.
TInterFileRelation* TDetailedConsistencyRelationsList::RelationData(int32_t row) {
  auto* e = dynamic_cast<TDetailedConsistencyRelationsEntry*>(Get(row));
  return e ? &e->dcr_data : nullptr;
}

// Holds only while the rows stand in pair order: once they are reordered, the same position names
// another pair. A position outside the list gives null, which callers have to test for.
TInterFileRelation* TDetailedConsistencyRelationsList::Pair(int32_t i, int32_t j) {
  const int64_t pos = SingleArrayPosForXYValue(i, j, square_n);
  if (pos < 0 || pos >= Count()) return nullptr;
  return RelationData(static_cast<int32_t>(pos));
}

TNumberDisplayAndSinglesRec TDetailedConsistencyRelationsList::NumericalData(int32_t column, int32_t row) {
  const auto* e = dynamic_cast<const TDetailedConsistencyRelationsEntry*>(Get(row));
  if (!e) return NumberRec(kNoNumber);
  const TInterFileRelation& d = e->dcr_data;
  switch (column) {
    case 0: return NumberRec(static_cast<float>(row) + 1);
    case 2: return NumberRec(static_cast<float>(d.file1_Total));
    case 4: return NumberRec(static_cast<float>(d.file2_total));
    case 5: return NumberRec(static_cast<float>(d.word_type_matches));
    case 6: return NumberRec(d.relation, nd_decimals);
    default:
      // Columns after the set column are numbered from 0 for the parsed values: column 8 is value
      // 0. The text columns end in the line below and show no number.
      if (column > PredefinedSetColumnNumber()) return GetParsedValue(column - kRelationsStandardColumns, row);
      return NumberRec(kNoNumber);
  }
}

// Keeps a pointer to the pivot, not a copy, so the pivot must live until the comparisons against
// it are done.
void TDetailedConsistencyRelationsList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level >= 0 && level < kSortLevels)
    pivots_[static_cast<size_t>(level)] = dynamic_cast<const TDetailedConsistencyRelationsEntry*>(&pivot);
}

void TDetailedConsistencyRelationsList::Set1Sort(int32_t level, int32_t key) {
  if (level < 0 || level >= kSortLevels) return;
  TQSBaseDataClass::Set1Sort(level, key);
  // Only the low seven bits choose the field compared, so keys 4 and 0x84 both compare the first
  // name.
  const int32_t kind = key & 0x7F;
  // The pivot is looked up at the time of the comparison, not when the sort is set: SetBase may
  // change it many times while this function stays installed. Without a pivot entries count as
  // equal.
  auto pivot = [this, level]() { return pivots_[static_cast<size_t>(level)]; };
  auto data = [](const TQSBaseListObject& e) -> const TInterFileRelation* {
    const auto* r = dynamic_cast<const TDetailedConsistencyRelationsEntry*>(&e);
    return r ? &r->dcr_data : nullptr;
  };
  SetLevelComparison(level, [this, kind, pivot, data](const TQSBaseListObject& e) -> int {
    const TDetailedConsistencyRelationsEntry* p = pivot();
    const TInterFileRelation* a = data(e);
    if (!p || !a) return 0;
    const TInterFileRelation& b = p->dcr_data;
    switch (kind) {
      case 0: return FloatComparison(a->relation, b.relation);
      case 1: return IntegerComparison(a->word_type_matches, b.word_type_matches);
      case 2: return IntegerComparison(a->file1_Total, b.file1_Total);
      case 3: return IntegerComparison(a->file2_total, b.file2_total);
      case 4: return BaseStringComparison(a->file1_name, b.file1_name);
      case 5: return BaseStringComparison(a->file2_name, b.file2_name);
      case 6: return CompareCategories(e.GetCategory(), p->GetCategory());
      default: return 0;
    }
  });
}

void TDetailedConsistencyRelationsList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseDataClass::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 0);
}

// Translates a grid column into a kind used by Set1Sort: column 5, the shared types, gives 1, and
// the first name gives 4. The row number and the relation both give 0. The numbers here and in the
// switch of Set1Sort have to change together.
int32_t TDetailedConsistencyRelationsList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  switch (column) {
    case 1: return 4;
    case 2: return 2;
    case 3: return 5;
    case 4: return 3;
    case 5: return 1;
    default: return IsASetColumnColumn(column) ? 6 : 0;
  }
}

TGridHeaderList TDetailedConsistencyRelationsList::CopyOfBaseHeadings() const {
  TGridHeaderList h;
  const char16_t* names[kRelationsStandardColumns] = {u"N",       u"List 1", u"Types 1", u"List 2",
                                                      u"Types 2", u"Shared", u"Dice",    u"Set"};
  for (int32_t c = 0; c < kRelationsStandardColumns; ++c) {
    TGridHeading g;
    g.true_col = c;
    g.text = names[c];
    g.data_kind = (c == 1 || c == 3 || c == 7) ? gdk_text : gdk_number;
    g.decimals = c == 6 ? 3 : 0;
    g.is_set_column = c == 7;
    h.Add(std::move(g));
  }
  return h;
}

bool TDetailedConsistencyRelationsList::SaveToStream(TQSStream& s) {
  // Raised, not lowered, and before the base class writes, so that the version is settled when the
  // stream is made.
  if (GetVersionNumber() < kDetailedConsistencyRelationsVersion)
    SetVersionNumber(kDetailedConsistencyRelationsVersion);
  return TQSBaseLemmaMatchCapableList::SaveToStream(s);
}

bool TDetailedConsistencyRelationsList::ReadFromStream(TQSStream& s) {
  ClearButNotGridHeadings();
  if (!TQSBaseLemmaMatchCapableList::ReadFromStream(s)) return false;
  // The rows are the pairs of m lists in pair order: find m back.
  square_n = 0;
  // The stream does not hold m, so it is found by trying: 6 rows are passed by m = 2 (1 pair) and
  // m = 3 (3 pairs) and match m = 4. A row count that fits no m leaves square_n at 0, and the
  // consistency list then takes no names from the pairs.
  for (int32_t m = 2; m < 1 << 16; ++m) {
    const int64_t n = SingleArrayLengthForXInterRelationships(m - 1);
    if (n == Count()) {
      square_n = m;
      break;
    }
    if (n > Count()) break;
  }
  return true;
}

// ---- consistency list -------------------------------------------------------------------

TDetailedConsistencyList::TDetailedConsistencyList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass,
                                                   int32_t signature, TTextoriumList ListType)
    : TQSBaseLemmaMatchCapableList(APatrao, TheEntriesClass, signature, ListType, kDetailedConsistencyGridKind) {
  SetSortSettingsToDefault(true);
  // The pairs live and die with this list and share its holder and signature. They start without
  // rows; MakePairRows or the stream supplies them.
  fDetailedConsistencyRelationsList = std::make_unique<TDetailedConsistencyRelationsList>(
      APatrao, &MakeEntryOf<TDetailedConsistencyRelationsEntry>, signature, lt_detailed_consistency_relations, 0);
}

TDetailedConsistencyList::~TDetailedConsistencyList() = default;

void TDetailedConsistencyList::Clear() {
  TQSBaseLemmaMatchCapableList::Clear();
  if (fDetailedConsistencyRelationsList) fDetailedConsistencyRelationsList->Clear();
}

const TDetailedConsistencyEntry* TDetailedConsistencyList::Row(int32_t row) const {
  return dynamic_cast<const TDetailedConsistencyEntry*>(Get(row));
}

// Returns a copy of the numbers but only borrows the word: the caller must not dispose of it nor
// use it after the row is gone. A missing row gives a fresh record.
TDetailedConsistency_rec TDetailedConsistencyList::DetailedConsistencyData(int32_t row) const {
  TDetailedConsistency_rec r;
  if (const TDetailedConsistencyEntry* e = Row(row)) {
    r.most_frequent_column = e->data.most_frequent_column;
    r.lemma_count = e->data.lemma_count;
    r.n_files = e->data.n_files;
    r.row_total = e->data.row_total;
    r.freqs = e->data.freqs;
    r.w = e->data.w;  // not a copy: the row keeps it
  }
  return r;
}

// Works out two derived fields from freqs: the row's total and the column in which the word is
// relatively most frequent. It reads Column_totals, so those must be up to date before it runs.
void TDetailedConsistencyList::FinalUpdate() {
  for (int32_t r = 0; r < Count(); ++r) {
    auto* e = dynamic_cast<TDetailedConsistencyEntry*>(Get(r));
    if (!e) continue;
    int64_t sum = 0;
    int32_t best = 0;
    double best_value = 0;
    for (size_t k = 0; k < e->data.freqs.size(); ++k) {
      const int32_t f = e->data.freqs[k];
      sum += f;
      const int32_t total = k < Column_totals.size() ? Column_totals[k] : 0;
      // Compares shares, so that a long list does not win by size alone: 50 of 10000 is 0.5 and 30
      // of 2000 is 1.5, which picks the second list. With no total for a column the bare frequency
      // is used.
      const double v = total > 0 ? f * 100.0 / total : static_cast<double>(f);
      // Strictly greater, so on a tie the earlier list stays; a row of zeros keeps column 0.
      if (v > best_value) {
        best_value = v;
        best = static_cast<int32_t>(k);
      }
    }
    e->data.row_total = ClampToInt32(sum);
    e->data.most_frequent_column = best;
  }
}

void TDetailedConsistencyList::ComputeColumnTotals() {
  TQSBaseLemmaMatchCapableList::ComputeColumnTotals();
  const int32_t n = std::max(ListCount(), 0);
  std::vector<int64_t> sums(static_cast<size_t>(n), 0);
  for (int32_t r = 0; r < Count(); ++r) {
    const TDetailedConsistencyEntry* e = Row(r);
    // Rows marked as deleted do not count towards the totals, so the totals have to be computed
    // again when rows are deleted or restored.
    if (!e || GetDeleted(r)) continue;
    for (int32_t k = 0; k < n && static_cast<size_t>(k) < e->data.freqs.size(); ++k)
      sums[static_cast<size_t>(k)] += e->data.freqs[static_cast<size_t>(k)];
  }
  Column_totals.assign(static_cast<size_t>(n), 0);
  for (int32_t k = 0; k < n; ++k) Column_totals[static_cast<size_t>(k)] = ClampToInt32(sums[static_cast<size_t>(k)]);
  // New totals change the shares, and with them the most frequent column of a row, so the rows are
  // updated last.
  FinalUpdate();
}

int32_t TDetailedConsistencyList::IntegerToDCSort(int32_t ATrueColumn, int32_t level) {
  switch (ATrueColumn) {
    case 2: return dc_total;
    case 3: return dc_n_files;
    case 4: return dc_lemmas;
    case 5: return dc_category;
    default:
      if (ATrueColumn >= kFirstListColumn) {
        // dc_freq alone does not say which list is meant, so the list's number is kept per sort
        // level as a side effect, to be read by the comparison. With six fixed columns, column 8
        // means list 2. A column past the lists leaves the number as it was.
        const int32_t k = ATrueColumn - kFirstListColumn;
        if (k < ListCount() && level >= 0 && level < kSortLevels) current_dc_freqnum[static_cast<size_t>(level)] = k;
        return dc_freq;
      }
      return dc_alphabetical;
  }
}

void TDetailedConsistencyList::SetThreeSorts(int32_t alph_type, int32_t main, int32_t second, int32_t third) {
  // alph_type refines the main sort only, and only when that is the plain alphabetical one;
  // another main key passes through untouched.
  if (main == dc_alphabetical) {
    switch (alph_type) {
      case 1: main = dc_reverse_alphabetical; break;
      case 2: main = dc_word_length; break;
      case 3: main = dc_case_sensitive; break;
      default: break;
    }
  }
  Set1Sort(0, main);
  Set1Sort(1, second);
  Set1Sort(2, third);
}

void TDetailedConsistencyList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level < 0 || level >= kSortLevels) return;
  const auto* p = dynamic_cast<const TDetailedConsistencyEntry*>(&pivot);
  pivots_[static_cast<size_t>(level)] = p;
  // The pivot's word is reversed once here instead of in each comparison against it.
  // CompareWordsReverse reads this copy, so the sort key must be set before the pivot.
  if (SortKey(level) == dc_reverse_alphabetical)
    pivot_reversed_[static_cast<size_t>(level)] = ReversedWord(pivot.MainWordOnly());
}

// Compares words from their ends, "running" as "gninnur", which brings words with the same ending
// together. The clamp keeps the level within 0 to 2.
int TDetailedConsistencyList::CompareWordsReverse(const TQSBaseListObject& entry) const {
  return BaseStringComparison(ReversedWord(entry.MainWordOnly()),
                              pivot_reversed_[static_cast<size_t>(std::clamp(LevelBeingCompared(), 0, 2))]);
}

void TDetailedConsistencyList::Set1Sort(int32_t level, int32_t key) {
  if (level < 0 || level >= kSortLevels) return;
  TQSBaseDataClass::Set1Sort(level, key);
  const int32_t kind = key & 0x7F;
  SetLevelComparison(level, [this, kind, level](const TQSBaseListObject& entry) -> int {
    // Read at the time of the comparison, since SetBase replaces the pivot while this function
    // stays installed.
    const TDetailedConsistencyEntry* p = pivots_[static_cast<size_t>(level)];
    const auto* e = dynamic_cast<const TDetailedConsistencyEntry*>(&entry);
    if (!p || !e) return 0;
    switch (kind) {
      case dc_alphabetical:
        return Holder() ? Holder()->CompareWords(e->data.w, p->data.w)
                        : e->MainWordOnly().compare(p->MainWordOnly());
      // Only tells words beginning with a capital from the others; two words of the same kind
      // compare as equal, so any order among them has to come from another level.
      case dc_case_sensitive:
        return IntegerComparison(FirstLetterIsCaps(e->MainWordOnly()), FirstLetterIsCaps(p->MainWordOnly()));
      case dc_reverse_alphabetical: return CompareWordsReverse(*e);
      case dc_word_length: return IntegerComparison(e->MainWordLength(), p->MainWordLength());
      case dc_n_files: return IntegerComparison(e->data.n_files, p->data.n_files);
      case dc_total: return IntegerComparison(e->data.row_total, p->data.row_total);
      case dc_freq: {
        // The list to compare is looked up when comparing, so IntegerToDCSort may pick another one
        // without the sort being set again. A row too short to have that column counts as 0.
        const size_t k = static_cast<size_t>(current_dc_freqnum[static_cast<size_t>(level)]);
        const int32_t a = k < e->data.freqs.size() ? e->data.freqs[k] : 0;
        const int32_t b = k < p->data.freqs.size() ? p->data.freqs[k] : 0;
        return IntegerComparison(a, b);
      }
      case dc_category: return CompareCategories(e->GetCategory(), p->GetCategory());
      // Compares how many entries are joined to each row, not the stored lemma_count.
      case dc_lemmas:
        return IntegerComparison(static_cast<int64_t>(e->JoinedEntries().size()),
                                 static_cast<int64_t>(p->JoinedEntries().size()));
      default: return 0;
    }
  });
}

void TDetailedConsistencyList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseDataClass::SetSortSettingsToDefault(clearing);
  Set1Sort(0, dc_alphabetical);
}

void TDetailedConsistencyList::EnsureAlphabeticalAscendingSort() {
  SetSortSettingsToDefault(false);
  ToggleMainSortAscendsUntilAscending();
  alphabetical_main_sort = true;
}

void TDetailedConsistencyList::CompleteResort(uint32_t newLCID, int32_t ATrueCol) {
  // The language goes to the holder first, as the alphabetical comparison of the sort below is
  // made by the holder.
  if (Holder()) Holder()->SetLCID(newLCID);
  if (Count() > 2048) {
    std::u16string language;
    if (const auto* h = dynamic_cast<const TTextoriumholder*>(Holder()))
    {
      const auto& name = h->TextSettings().lang.language_name;
      // The name sits in a fixed-size array: the search stops at its zero, or at the end of the
      // array when the name fills it.
      language.assign(name, std::find(std::begin(name), std::end(name), u'\0'));
    }
    LibraryProgress().ProgressShortMessage(u"sort (" + language + u")");
  }
  DoASort(ATrueCol, 0, Count() - 1);
  LibraryProgress().ClearBarsOnly();
}

TNumberDisplayAndSinglesRec TDetailedConsistencyList::NumericalData(int32_t column, int32_t row) {
  const TDetailedConsistencyEntry* e = Row(row);
  // A row with a total of 0 shows no number in any column, not even its row number.
  if (!e || e->data.row_total == 0) return NumberRec(kNoNumber);
  const TDetailedConsistency_rec& d = e->data;
  switch (column) {
    case 0: return NumberRec(static_cast<float>(row) + 1);
    case 2: return NumberRec(static_cast<float>(d.row_total));
    case 3: return NumberRec(StoredListInfo().TextsChecked() ? static_cast<float>(d.n_files) : kNoNumber);
    case 4: return NumberRec(static_cast<float>(GetTotalJoinedFreq(row) + d.lemma_count));
    case 1:
    case 5: return NumberRec(kNoNumber);
    default: break;
  }
  const int32_t k = column - kFirstListColumn;
  // Columns after the last list are parsed values, numbered from 0: with 6 fixed columns and 3
  // lists, column 9 is value 0.
  if (k >= ListCount()) return GetParsedValue(column - (kStandardColumns + ListCount()), row);
  const size_t kk = static_cast<size_t>(k);
  const int32_t f = kk < d.freqs.size() ? d.freqs[kk] : 0;
  // These two are members of the list, not part of the result. They describe the last list column
  // worked out here, so they have to be read before another cell is asked for.
  has_col_totals = false;
  most_frequent = k == d.most_frequent_column;
  TNumberDisplayAndSinglesRec r = NumberRec(static_cast<float>(f));
  r.count = static_cast<float>(f);
  const int32_t col_total = kk < Column_totals.size() ? Column_totals[kk] : 0;
  // With a known column total the cell shows the share of its list: 25 of 5000 is 0.5 percent.
  // r.count keeps the bare frequency beside it.
  if (col_total > 0) {
    has_col_totals = true;
    r.number_type = ShareDisplay();
    r.total = col_total;
    r.value = AsPercentOrPPMOfTotal(static_cast<float>(f), col_total, r.number_type);
  } else if (percentage_display) {
    // Without column totals the share is taken of the list's running words, and when those are
    // unknown (0) of the row's own total: 25 in a row of 100 then shows 25 percent.
    const int32_t tokens = kk < file_token_counts.size() ? file_token_counts[kk] : 0;
    r.number_type = ShareDisplay();
    if (tokens > 0) {
      r.total = tokens;
      r.number_label = u"tokens";
    } else {
      r.total = d.row_total;
    }
    r.value = AsPercentOrPPMOfTotal(static_cast<float>(f), r.total, r.number_type);
  }
  return r;
}

TGrid_data_rec TDetailedConsistencyList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!c.cell_in_data) return c;
  if (c.is_numeric) {
    // has_col_totals is not carried by the cell; it is what NumericalData last left in the list.
    c.colour_percentages = has_col_totals || percentage_display;
    if (c.numbers.number_type != nd_plain) c.decimals = 2;
    CheckForDontShowConstAndDecimals(c);
  }
  c.cell_filled = true;
  return c;
}

void TDetailedConsistencyList::CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell,
                                                       std::u16string& heading) {
  const int32_t k = cell.true_col - kFirstListColumn;
  // The early return keeps the capitals of a list's name as they are. With a display setting of 2
  // or below, list columns are title-cased like the fixed ones.
  if (cell.true_col >= kFirstListColumn && k < ListCount() && GetDisplayWordsPerMillion() > 2) {
    heading = HeadingWithNumberType(heading + u" %", GetDisplayWordsPerMillion());
    return;
  }
  heading = TitleCased(heading);
}

TWordFreqAndSourceNum TDetailedConsistencyList::GetNextCloudDatum() {
  TWordFreqAndSourceNum d;
  // The cursor moves on with each call, past the last row too, where the datum comes back empty;
  // the caller has to notice the end. Setting the cursor to 0 or below starts again. source_num
  // counts rows from 1.
  if (cloud_cursor < 0) cloud_cursor = 0;
  if (const TDetailedConsistencyEntry* e = Row(cloud_cursor)) {
    d.word = e->MainWordOnly();
    d.freq = e->data.row_total;
    d.source_num = cloud_cursor + 1;
  }
  ++cloud_cursor;
  return d;
}

int32_t TDetailedConsistencyList::Find_Word(const std::u16string& word) { return Find_WordStr(word, true); }

void TDetailedConsistencyList::Remove(int32_t row) {
  if (row >= 0 && row < Count()) Put(row, nullptr);
  TQSBaseLemmaMatchCapableList::Remove(row);
}

TGridHeaderList TDetailedConsistencyList::CopyOfBaseHeadings() const {
  TGridHeaderList h;
  const char16_t* names[kStandardColumns] = {u"N", u"Word", u"Total", u"Texts", u"Lemmas", u"Set"};
  for (int32_t c = 0; c < kStandardColumns; ++c) {
    TGridHeading g;
    g.true_col = c;
    g.text = names[c];
    g.data_kind = (c == 1 || c == 5) ? gdk_text : gdk_number;
    g.is_set_column = c == 5;
    h.Add(std::move(g));
  }
  AddListColumnHeadings(h);
  return h;
}

void TDetailedConsistencyList::AddListColumnHeadings(TGridHeaderList& headings) const {
  for (int32_t k = 0; k < ListCount(); ++k) {
    TGridHeading g;
    g.true_col = kFirstListColumn + k;
    // A list without a known name still gets its column, with an empty heading, so the headings
    // stay in step with ListCount().
    g.text = static_cast<size_t>(k) < list_names.size() ? list_names[static_cast<size_t>(k)] : std::u16string();
    g.data_kind = gdk_number;
    g.carries_totals = true;
    headings.Add(std::move(g));
  }
}

bool TDetailedConsistencyList::SaveToStream(TQSStream& s) {
  try {
    if (GetVersionNumber() < kDetailedConsistencyVersion) SetVersionNumber(kDetailedConsistencyVersion);
    const int32_t m = std::max(ListCount(), 0);
    // Must be set before the base class writes: the rows take their number of columns from it. The
    // same number goes first in the stream, so that the reader can set it before its rows.
    GlobalDetailedConsistencyFiles() = m;
    bool ok = s.WriteInt32(m);
    ok = ok && TQSBaseLemmaMatchCapableList::SaveToStream(s);
    ok = ok && s.WriteBuffer(&DetConsistSettings, kDetConsistSettingsStoredBytes);
    // Exactly m counts are written, with 0 for a missing one, as the reader takes m of them
    // without a count of their own.
    for (int32_t k = 0; ok && k < m; ++k)
      ok = s.WriteInt32(static_cast<size_t>(k) < file_token_counts.size() ? file_token_counts[static_cast<size_t>(k)] : 0);
    ok = ok && fDetailedConsistencyRelationsList->SaveToStream(s);
    return ok;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write the consistency list: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TDetailedConsistencyList::ReadFromStream(TQSStream& s) {
  try {
    // The old content goes before anything is read, so a failed read does not bring it back.
    ClearButNotGridHeadings();
    fDetailedConsistencyRelationsList->ClearButNotGridHeadings();
    DetConsistSettings = settings::TDetConsistSettings{};
    file_token_counts.clear();
    Column_totals.clear();
    list_names.clear();
    int32_t m = 0;
    // Each list's column takes 4 bytes in every row and in the token counts.
    if (!s.ReadInt32(m) || m < 0 || static_cast<int64_t>(m) * 4 > s.Remaining()) return false;
    DetConsistSettings.BasedOnNFiles = m;
    // Set before the base class reads, because each row takes its number of columns from here.
    GlobalDetailedConsistencyFiles() = m;
    if (!TQSBaseLemmaMatchCapableList::ReadFromStream(s)) return false;
    SetTextFormat(Holder() ? Holder()->Unicode() : true);
    const int32_t v = GetVersionNumber();
    // Layouts below version 22 hold no running words. The zeros stand for unknown, and
    // NumericalData then falls back on the row's total.
    file_token_counts.assign(static_cast<size_t>(m), 0);
    if (v >= 11) {
      if (!s.ReadBuffer(&DetConsistSettings, kDetConsistSettingsStoredBytes)) return false;
      // The running words are kept in the list's own vector, filled from the m numbers after the
      // settings, so the field read with the settings block is reset.
      DetConsistSettings.file_token_counts = 0;
      DetConsistSettings.BasedOnNFiles = m;  // the rows were written with m columns
      if (v >= 22 && m > 0 && !s.ReadBuffer(file_token_counts.data(), static_cast<size_t>(m) * 4)) return false;
    }
    Column_totals.assign(static_cast<size_t>(m), 0);
    // The column totals are still 0 here, so the most frequent column is chosen by bare frequency
    // until ComputeColumnTotals runs.
    FinalUpdate();
    if (v >= 10) {
      if (!fDetailedConsistencyRelationsList->ReadFromStream(s)) return false;
      // Column names from the pairs (list k is the first of (k, k+1) and the
      // second of (k-1, k)).
      TDetailedConsistencyRelationsList& rel = *fDetailedConsistencyRelationsList;
      list_names.assign(static_cast<size_t>(m), std::u16string());
      for (int32_t k = 0; k < m && rel.square_n == m; ++k) {
        // With three lists, names 0 and 1 are the first names of pairs (0,1) and (1,2), and name 2
        // is the second name of (1,2). A single list has no pair and keeps an empty name, as do
        // lists whose number does not fit the pairs.
        const TInterFileRelation* p = k + 1 < m ? rel.Pair(k, k + 1) : (k > 0 ? rel.Pair(k - 1, k) : nullptr);
        if (p) list_names[static_cast<size_t>(k)] = NameWithoutExtension(k + 1 < m ? p->file1_name : p->file2_name);
      }
    }
    return true;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read the consistency list: " + rt::CaughtExceptionText());
    return false;
  }
}

// ---- tree -----------------------------------------------------------------------------

TDetailedConsistencyTree::TDetailedConsistencyTree(TDetailedConsistencyList* AList,
                                                   TDetailedConsistencyRelationsList* ADices, int32_t fNFiles)
    : TGeneral_Tree([](const void* a, const void* b) {
        // The tree has its own order by character units, apart from the sorts of the list; words
        // must be equal unit by unit to share an item.
        return CompareUnits(static_cast<const TDetailedCRec*>(a)->w, static_cast<const TDetailedCRec*>(b)->w);
      }),
      dices(ADices),
      fList(AList),
      temp_n(fNFiles),
      columns_(std::max(fNFiles, 0)) {
  SetTreeInUnicode(true);
  // The seed keys spread the first levels; they make no rows (all zero).
  for (const char16_t* key : SeedKeysW) {
    // The seeds have to be made before any word: IsASeed knows them by their place at the start of
    // the first block.
    current.this_ = NewItem(key);
    Add_One(current);
  }
  // From here on temp_n is the column being filled, starting with the first list; columns_ keeps
  // the number of columns for which there is room.
  temp_n = 0;
}

// Cleared here and not left to the base destructor, since by then a virtual call would no longer
// reach this class's Do_Deleting.
TDetailedConsistencyTree::~TDetailedConsistencyTree() { Clear(); }

TDetailedCRec* TDetailedConsistencyTree::NewItem(std::u16string_view word) {
  // Items, words and frequency arrays come from blocks that grow, so a tree of
  // n words makes O(log n) allocations.
  if (item_used_ == item_size_) {
    // Blocks grow 256, 512, 1024 and so on up to 65536 items. A new block is added beside the old
    // ones and nothing is moved, so the pointers held by the tree stay good.
    item_size_ = item_size_ ? std::min<size_t>(item_size_ * 2, 65536) : 256;
    item_blocks_.push_back(std::make_unique<TDetailedCRec[]>(item_size_));
    item_used_ = 0;
  }
  TDetailedCRec* rec = &item_blocks_.back()[item_used_++];
  const size_t units = word.size() + 1;
  if (text_size_ - text_used_ < units) {
    // A word longer than the planned block gets a block of its own size: 5000 units ask for 5001
    // with the closing zero. The rest of the previous block stays unused.
    text_size_ = std::max<size_t>(units, text_blocks_.empty() ? 4096 : std::min<size_t>(text_size_ * 2, 1 << 20));
    text_blocks_.push_back(std::make_unique<char16_t[]>(text_size_));
    text_used_ = 0;
  }
  rec->w = &text_blocks_.back()[text_used_];
  std::copy(word.begin(), word.end(), rec->w);
  rec->w[word.size()] = 0;
  text_used_ += units;
  const size_t cols = static_cast<size_t>(columns_);
  if (cols > 0) {
    // A word's columns must lie side by side, so a new block is begun when the rest is too small:
    // 4096 numbers hold 1365 words of 3 columns, and the last number is left over.
    if (freq_size_ - freq_used_ < cols) {
      freq_size_ = std::max<size_t>(cols, freq_blocks_.empty() ? 4096 : std::min<size_t>(freq_size_ * 2, 1 << 20));
      freq_blocks_.push_back(std::make_unique<int32_t[]>(freq_size_));
      freq_used_ = 0;
    }
    rec->freqs = &freq_blocks_.back()[freq_used_];
    std::fill(rec->freqs, rec->freqs + cols, 0);
    freq_used_ += cols;
  }
  rec->n_files = 0;
  rec->lemma_count = 0;
  return rec;
}

void TDetailedConsistencyTree::AddWord(std::u16string_view word, int32_t freq, int32_t n_files,
                                       int32_t lemma_count) {
  if (temp_n < 0 || temp_n >= columns_) return;
  // Copied because a string_view need not end in a zero unit, which CompareUnits reads up to.
  key_.assign(word);
  TDetailedCRec probe;
  probe.w = key_.data();
  anything a;
  a.this_ = &probe;
  TDetailedCRec* rec = nullptr;
  if (anything_ptr found = WhereIs(a)) {
    rec = static_cast<TDetailedCRec*>(found->this_);
    // Another row of this list with the same (capitalised) word adds up.
    int32_t& f = rec->freqs[temp_n];
    f = ClampToInt32(static_cast<int64_t>(f) + freq);
    // The number of texts stays known only while each part is: 3 and 4 make 7, but one unknown
    // part makes the sum invalid for good. A stored 0 is accepted because a seed that turns up as
    // a real word starts from 0.
    if (n_files > 0 && rec->n_files >= 0)
      rec->n_files = ClampToInt32(static_cast<int64_t>(rec->n_files) + n_files);
    else
      rec->n_files = kNFilesInvalid;
    rec->lemma_count = ClampToInt32(static_cast<int64_t>(rec->lemma_count) + lemma_count);
    return;
  }
  rec = NewItem(word);
  rec->freqs[temp_n] = freq;
  rec->n_files = n_files;
  rec->lemma_count = lemma_count;
  // The item must point to the lasting record before it is inserted; the probe is a local and is
  // gone when the method returns.
  a.this_ = rec;
  Add_One_To_Nearest(a);
}

bool TDetailedConsistencyTree::IsASeed(const void* a) {
  // The seeds are the first items of the first block, so the address alone tells them from words
  // added later.
  return !item_blocks_.empty() && a >= &item_blocks_.front()[0] && a < &item_blocks_.front()[kSeedKeyCount];
}

void TDetailedConsistencyTree::Do_In_Order(anything_ptr& item) {
  const auto* rec = static_cast<const TDetailedCRec*>(item->this_);
  if (!rec || !fList) return;
  const int32_t cols = std::clamp(walk_columns, 0, columns_);
  // most stays -1 when no column has a frequency above 0. That is how seeds not met as words are
  // kept out of the rows.
  int32_t most = -1, largest = 0, smallest = 0, biggest = 0;
  int64_t sum = 0;
  occurring_.clear();
  for (int32_t k = 0; k < cols; ++k) {
    const int32_t f = rec->freqs[k];
    if (f > largest) {
      largest = f;
      most = k;
    }
    if (f > 0) occurring_.push_back(k);
    sum += f;
    if (k == 0 || f < smallest) smallest = f;
    if (k == 0 || f > biggest) biggest = f;
  }
  // Pairs are counted before the thresholds below, so a word too rare to become a row still counts
  // as shared. A word found in lists 0, 2 and 3 adds one each to the pairs (0,2), (0,3) and (2,3).
  if (dices)
    for (size_t a = 0; a < occurring_.size(); ++a)
      for (size_t b = a + 1; b < occurring_.size(); ++b)
        if (TInterFileRelation* p = dices->Pair(occurring_[a], occurring_[b])) ++p->word_type_matches;
  const settings::TDetConsistSettings& set = fList->DetConsistSettings;
  if (static_cast<int32_t>(occurring_.size()) < set.min_texts || sum < set.min_freq || most < 0) return;
  TDetailedConsistency_rec d;
  // Provisional: Finish calls FinalUpdate after the walk, which sets this field again and fills
  // row_total, left unset here.
  d.most_frequent_column = most;
  d.lemma_count = rec->lemma_count;
  d.n_files = rec->n_files < 1 ? static_cast<int32_t>(kNoNumber) : rec->n_files;
  d.freqs.assign(rec->freqs, rec->freqs + cols);
  TQSBaseHolder* holder = fList->Holder();
  // The word is copied for the row, because the tree's own copy goes when Finish drops the tree.
  d.w = holder ? holder->NewWordFromString(rec->w) : NewWordW(rec->w);
  fList->WidenFreqRange(smallest);
  fList->WidenFreqRange(biggest);
  fList->Add(std::make_unique<TDetailedConsistencyEntry>(fList, holder, std::move(d)));
}

// Items are owned by the blocks, which free them together. Deleting one here would free memory
// from the middle of an array, so it is only detached.
void TDetailedConsistencyTree::Do_Deleting(anything_ptr& item) { item->this_ = nullptr; }

// ---- builder ----------------------------------------------------------------------------

TDetailedConsistencyBuilder::TDetailedConsistencyBuilder(TDetailedConsistencyList& list, int32_t counted,
                                                         std::function<void(std::u16string&)> capitalise)
    : list_(list), counted_(std::max(counted, 0)), capitalise_(std::move(capitalise)) {
  // The list is emptied and its pair rows made before the tree, which keeps pointers to both. The
  // list must therefore outlive the builder's work.
  list_.ClearButNotGridHeadings();
  list_.DetConsistSettings.BasedOnNFiles = 0;
  list_.file_token_counts.clear();
  list_.Column_totals.clear();
  list_.list_names.clear();
  list_.DetailedConsistencyRelationsList().MakePairRows(counted_);
  lists_.resize(static_cast<size_t>(counted_));
  tree_ = std::make_unique<TDetailedConsistencyTree>(&list_, &list_.DetailedConsistencyRelationsList(), counted_);
}

TDetailedConsistencyBuilder::~TDetailedConsistencyBuilder() = default;

// The number of lists merged so far is kept in the list itself and serves as the column of the
// next one.
int32_t TDetailedConsistencyBuilder::Merged() const { return list_.DetConsistSettings.BasedOnNFiles; }

bool TDetailedConsistencyBuilder::AddList(const std::u16string& file_name, int32_t type_count,
                                          int32_t running_words, bool based_on_one_text,
                                          const std::vector<TConsistencyInputRow>& rows) {
  const int32_t column = Merged();
  // Refuses a list beyond the number announced at construction, which has no column in the tree,
  // and any list after Finish, when the tree is gone.
  if (!tree_ || column >= counted_) return false;
  tree_->temp_n = column;
  types_sum += type_count;
  lists_[static_cast<size_t>(column)] = {static_cast<int32_t>(std::min<size_t>(rows.size(), 0x7FFFFFFF)), file_name};
  int32_t done = 0;
  const size_t n = rows.size();
  for (const TConsistencyInputRow& row : rows) {
    rt::MaybeYield();
    // Shown every 1024 rows: row 2048 of 8192 gives 25. The product is taken in 64 bits because it
    // would pass the 32-bit range above some 21 million rows.
    if (++done % 1024 == 0) LibraryProgress().ThisPercent(static_cast<int32_t>(int64_t(done) * 100 / int64_t(n)));
    int32_t lemma_count = 0;
    int64_t freq = row.freq;
    // The joined forms count towards the word: a frequency of 10 with 5 joined is merged as 15,
    // and the 5 is also kept as lemma_count.
    if (row.has_joined) {
      lemma_count = ClampToInt32(row.joined_freq);
      freq += row.joined_freq;
    }
    word_.assign(row.word);
    // Can make two rows of one list the same word; AddWord then adds them up in the same column.
    if (capitalise_) capitalise_(word_);
    // Text counts can be added across lists only if no text is in two of them. A row with joined
    // forms may count a text more than once, unless the list rests on a single text; otherwise the
    // count is marked invalid.
    const int32_t n_files = texts_distinct && (!row.has_joined || based_on_one_text)
                                ? NFilesCorrected(row.n_texts, based_on_one_text)
                                : kNFilesInvalid;
    tree_->AddWord(word_, ClampToInt32(freq), n_files, lemma_count);
  }
  list_.list_names.push_back(NameWithoutExtension(file_name));
  list_.file_token_counts.push_back(running_words);
  // Raised last, so that names, running words and the number of merged lists stay in step; the
  // next call takes this value as its column.
  list_.DetConsistSettings.BasedOnNFiles = column + 1;
  return true;
}

void TDetailedConsistencyBuilder::ComputeListPairRelations() {
  TDetailedConsistencyRelationsList& rel = list_.DetailedConsistencyRelationsList();
  for (int32_t i = 0; i < counted_; ++i)
    for (int32_t j = i + 1; j < counted_; ++j) {
      TInterFileRelation* p = rel.Pair(i, j);
      if (!p) continue;
      const TWordTypeCountAndFilenumber& a = lists_[static_cast<size_t>(i)];
      const TWordTypeCountAndFilenumber& b = lists_[static_cast<size_t>(j)];
      p->file1_Total = a.type_count;
      p->file1_name = a.file_name;
      p->file2_total = b.type_count;
      p->file2_name = b.file_name;
      // Twice the shared types over the sum of both lists: 30 shared between lists of 100 and 50
      // types give 60 / 150 = 0.4. The shared types come from the walk of the tree, so this has to
      // run after Traverse.
      p->relation = Dice_Coefficient(p->word_type_matches, p->file1_Total, p->file2_total);
    }
}

bool TDetailedConsistencyBuilder::Finish() {
  const int32_t merged = Merged();
  if (!tree_) return false;
  if (merged > 0) {
    // Only the columns in fact merged go into the rows: with 5 lists announced and 4 added, a row
    // has 4 frequencies.
    tree_->walk_columns = merged;
    tree_->Traverse();
    ComputeListPairRelations();
    GlobalDetailedConsistencyFiles() = merged;
    // Zero totals make FinalUpdate choose by bare frequency; shares come in once
    // ComputeColumnTotals is called.
    list_.Column_totals.assign(static_cast<size_t>(merged), 0);
    list_.FinalUpdate();
  }
  // Dropped even when nothing was merged, so a second Finish or a later AddList returns false.
  tree_.reset();
  return merged > 0;
}

}  // namespace qs
