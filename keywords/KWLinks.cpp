// The key-word link list and the key-cluster list; see KWLinks.h.
#include "keywords/KWLinks.h"

#include <climits>
#include <cmath>
#include <exception>

#include "engine/SortKeyTable.h"
#include "engine/StreamForms.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "results/StandardHeadings.h"
#include "setstore7.h"
#include "platform/trimmed.h"

namespace qs {

namespace {

// Keeps two lists, key-word links and key clusters, each as a row class that stores and streams
// its own data and a list class that shows and orders the rows. A grid cell is asked for through
// DrawgridDataRec, which lets the base class settle the real column and row, then takes numbers
// from NumericalData and text from the row. For sorting, HeaderColumnToSortNeeded turns a column
// into a key number, and a shared key table compares rows with the pivot values noted in base_.
// Links hold 1-based plot numbers rather than words, so the link list needs fPlots to show or sort
// by linked words.
constexpr int32_t kMaxPlainCount = 0x7FFFFFFF;

// |v|, with the one value that has no positive counterpart read as the largest.
int32_t AbsoluteHits(int32_t v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

// Ordinal comparison ignoring the case of the letters A to Z only.
int CompareTextAsciiCase(const std::u16string& a, const std::u16string& b) {
  // Only the shared length is compared here; if that part is equal, the shorter text comes first,
  // so "link" sorts before "LINKS".
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = a[i], y = b[i];
    // Small letters lie 32 above their capitals. Folding goes upwards in case, so characters
    // between Z and a, such as the underscore, sort after the letters.
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A blank is dropped only when the last character kept is also a blank, so a run of any length
// shrinks to one: three blanks between two words leave one. Other white space is left alone.
std::u16string StrippedDoubleSpaces(std::u16string s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c == u' ' && !out.empty() && out.back() == u' ') continue;
    out.push_back(c);
  }
  return out;
}

// String comparisons may return any positive or negative number; callers here need exactly -1, 0
// or 1.
int Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// A row's text against the level's pivot text with the holder's locale (by
// code units without a holder); a typed search in a descending list keeps
// its order ascending.
int CompareTypedText(const TQSBaseLemmaMatchCapableList& list, const std::u16string& x, const std::u16string& pivot) {
  const TQSBaseHolder* h = list.Holder();
  int c = Sign(h ? h->CompareStrings(x, pivot, false) : x.compare(pivot));
  if (c != 0 && list.typed_search && !list.MainSortAscends()) c = list.IntegerComparisonSwapped(c, 0);
  return c;
}

// Fills a numeric cell as every list of this unit does.
void FillNumericCell(TGrid_data_rec& c, const TNumberDisplayAndSinglesRec& numbers) {
  // The numbers must be in the cell before the colouring step below, which reads them back from
  // c.numbers.value.
  c.cell_kind = gdk_number;
  c.is_numeric = true;
  c.numbers = numbers;
  CheckForDontShowConstAndDecimals(c);
  // The value is rounded to a whole number before its colour is looked up. In the default rounding
  // mode halves go to the even neighbour, so 12.5 is coloured as 12.
  if (c.colour_percentages && GetShouldColourPercentages())
    c.cell_colour = static_cast<uint32_t>(GetAPercentageColour(static_cast<uint32_t>(std::nearbyint(c.numbers.value))));
}

const char16_t kEmptyCluster[] = u"";

}  // namespace

// ---- TKWLinkEntry -------------------------------------------------------------------------------

TKWLinkEntry::TKWLinkEntry(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}

// The holder comes from the parent list, and without a parent the row has none, which is why the
// methods below test Holder(). The row disposes of data.w in its destructor, so the word in d
// belongs to the row from here on.
TKWLinkEntry::TKWLinkEntry(TQSBaseLemmaMatchCapableList* AParent, const TKWLink_entry_rec& d)
    : TQSBaseListObject(AParent, AParent ? AParent->Holder() : nullptr), data(d) {}

TKWLinkEntry::~TKWLinkEntry() {
  data.linked_words_info.clear();
  DisposeWord(data.w);
}

// Gives null when the row has no parent or sits in another kind of list; ReadFromStream then
// treats the row as being in the older layout.
const TKWLinkList* TKWLinkEntry::LinkList() const { return dynamic_cast<const TKWLinkList*>(Parent()); }

// The word is disposed of before the record is overwritten, since the only pointer to it is lost
// with the old record.
void TKWLinkEntry::ZeroTheDataRec() {
  TQSBaseListObject::ZeroTheDataRec();
  DisposeWord(data.w);
  data = TKWLink_entry_rec{};
}

// The stored word must still be single-byte text in code page cp. A second call would read the
// UTF-16 result as bytes and garble it.
void TKWLinkEntry::ConvertEntryToUnicode(uint16_t cp) {
  if (!data.w) return;
  // The new text is made before the old word is disposed of, because the old word is its source.
  char16_t* w = TQSBaseHolder::BaseConvertedToUnicode(cp, static_cast<const char*>(data.w));
  DisposeWord(data.w);
  data.w = w;
}

std::u16string TKWLinkEntry::MainWordOnly() const {
  if (!data.w) return {};
  // Without a holder to interpret the word, code page 1252 is passed to the static conversion.
  return Holder() ? Holder()->WordAsString(data.w) : TQSBaseHolder::DataPointerToString(data.w, 1252, true);
}

// Lengths beyond the largest 32-bit count are cut down to it, so the result cannot turn negative.
// Without a holder the length is that of the converted string, in UTF-16 units.
int32_t TKWLinkEntry::MainWordLength() const {
  if (!Holder()) return static_cast<int32_t>(MainWordOnly().size());
  const size_t n = Holder()->WordLength(data.w);
  return n > static_cast<size_t>(kMaxPlainCount) ? kMaxPlainCount : static_cast<int32_t>(n);
}

std::u16string TKWLinkEntry::GetAWordAsString(int32_t, int32_t column) const {
  return column == 1 ? MainWordOnly() : std::u16string();
}

// The replacement is made before the old word is disposed of, so if making it throws, the row
// still has its old word. Columns other than 1 are ignored.
void TKWLinkEntry::SetAWordAsString(int32_t, int32_t column, const std::u16string& value) {
  if (column != 1) return;
  void* w = Holder() ? Holder()->NewWordFromString(value) : NewWordW(value);
  DisposeWord(data.w);
  data.w = w;
}

// A row is written as the negated count, the word, the number of links, then two 32-bit numbers
// for each link. A row with 12 hits and 2 links gives -12, the word, 2 and four more numbers.
// ReadFromStream relies on this order. A false return may leave part of the row in the stream.
bool TKWLinkEntry::SaveToStream(TQSStream& s) const {
  try {
    // A stand-by holder lets a row without one write its word through the same call.
    TQSBaseHolder fallback;
    const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
    // The negative count marks the current layout.
    const int32_t stored = -AbsoluteHits(data.hits);
    const int32_t n = static_cast<int32_t>(data.linked_words_info.size());
    if (!s.WriteInt32(stored) || !h.WriteWord(s, data.w) || !s.WriteInt32(n)) return false;
    for (const TKWLinkEntryLinkedInfoRec& l : data.linked_words_info)
      if (!s.WriteInt32(l.link_wordtype_nums_1based) || !s.WriteInt32(l.freq)) return false;
    return true;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write a key-word link: " + rt::CaughtExceptionText());
    return false;
  }
}

// The old word is freed and the record reset before reading, so nothing of the former row survives
// a failed read. The hit count is stored last, once the links have been read or passed over.
bool TKWLinkEntry::ReadFromStream(TQSStream& s) {
  try {
    DisposeWord(data.w);
    data = TKWLink_entry_rec{};
    const TKWLinkList* list = LinkList();
    // The layout is chosen by the list, not by the row, so the list must already know whether its
    // link numbers are reliable when its rows are read.
    const bool current = list && list->LinkNumbersReliable();
    TQSBaseHolder fallback;
    const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
    int32_t stored = 0, n = 0;
    if (!s.ReadInt32(stored) || !h.ReadWord(s, data.w) || !s.ReadInt32(n) || n < 0) return false;
    if (current) {
      // Each link takes 8 bytes, so 1,000 links need 8,000. Asking the stream first keeps a
      // damaged count from causing a huge allocation, and the 64-bit product cannot overflow.
      if (!s.Holds(static_cast<int64_t>(n) * 8)) return false;
      data.linked_words_info.resize(static_cast<size_t>(n));
      for (TKWLinkEntryLinkedInfoRec& l : data.linked_words_info)
        if (!s.ReadInt32(l.link_wordtype_nums_1based) || !s.ReadInt32(l.freq)) return false;
    } else {
      // Older rows: numbers, and strengths when the stored count is negative;
      // passed over, not kept.
      const int64_t bytes = static_cast<int64_t>(n) * (stored < 0 ? 8 : 4);
      // The skip must cover the links exactly, or the next row would be read from the wrong place.
      // With 3 links, a stored count of -5 means 24 bytes and a stored count of 5 means 12.
      if (!s.Skip(bytes)) return false;
    }
    // The sign served only as a mark of the layout and is removed here.
    data.hits = AbsoluteHits(stored);
    return true;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read a key-word link: " + rt::CaughtExceptionText());
    return false;
  }
}

// ---- TKWLinkList --------------------------------------------------------------------------------

TKWLinkList::TKWLinkList(TQSBaseHolder* APatrao, const TKWLinkPlotNames* aPlots)
    : TQSBaseLemmaMatchCapableList(APatrao, &MakeEntryOf<TKWLinkEntry>, CurrentSignature(rt::CurrentTool()),
                                   lt_keyword_links, kKWLinkGridKind),
      fPlots(aPlots) {
  SetSortSettingsToDefault(true);
}

// Rows are cleared while the list is still a TKWLinkList. Once a base destructor runs, the cast in
// LinkList would give null.
TKWLinkList::~TKWLinkList() { Clear(); }

// The copy leaves out the word, which stays with the row, so a caller gets no pointer to free or
// to outlive. A missing row gives an empty record.
TKWLink_entry_rec TKWLinkList::LinkData(int32_t ARow) const {
  TKWLink_entry_rec d;
  if (const TKWLinkEntry* e = Row(ARow)) {
    d.hits = e->data.hits;
    d.linked_words_info = e->data.linked_words_info;
  }
  return d;
}

// Link numbers are 1-based and plot entries are asked for from 0, so link 3 fetches entry 2.
// Numbers outside the plot list are passed over without leaving a stray comma, since the comma is
// added only just before a word.
std::u16string TKWLinkList::LinkedWordsText(int32_t ARow) const {
  std::u16string text;
  const TKWLinkEntry* e = Row(ARow);
  if (!e || !fPlots) return text;
  const int32_t plots = fPlots->PlotEntryCount();
  for (const TKWLinkEntryLinkedInfoRec& l : e->data.linked_words_info) {
    const int32_t n = l.link_wordtype_nums_1based;
    if (n <= 0 || n > plots) continue;
    if (!text.empty()) text += u',';
    text += fPlots->PlotEntryWordOf(n - 1);
  }
  return text;
}

// This is the sort text of the linked-words column. Only the first link is looked at; with no plot
// names, no links or a number out of range the text is empty.
std::u16string TKWLinkList::FirstLinkedWord(const TKWLinkEntry& e) const {
  if (!fPlots || e.data.linked_words_info.empty()) return {};
  const int32_t n = e.data.linked_words_info.front().link_wordtype_nums_1based;
  if (n <= 0 || n > fPlots->PlotEntryCount()) return {};
  return fPlots->PlotEntryWordOf(n - 1);
}

TGridHeaderList TKWLinkList::CopyOfBaseHeadings() const { return StandardGridHeadings(lt_keyword_links); }

// The base class fills the record first, so whatever it sets besides the value is kept for the
// standard columns. The two text columns, 1 and 4, simply count as 1.
TNumberDisplayAndSinglesRec TKWLinkList::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r = TQSBaseLemmaMatchCapableList::NumericalData(column, row);
  const TKWLinkEntry* e = Row(row);
  if (!e) return r;
  const int32_t standard = OfficialStandardNOfHeaders(lt_keyword_links);
  switch (column) {
    case 0: r.value = static_cast<float>(row) + 1; break;
    case 1:
    case 4: r.value = 1; break;
    case 2: r.value = static_cast<float>(e->data.linked_words_info.size()); break;
    case 3: r.value = static_cast<float>(e->data.hits); break;
    default:
      // Columns past the standard ones are renumbered from 0: if there are 5 standard columns,
      // column 6 asks for parsed value 1.
      if (column >= standard) return GetParsedValue(column - standard, row);
      break;
  }
  return r;
}

TGrid_data_rec TKWLinkList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!c.cell_in_data || c.cell_filled) return c;
  // Only the low byte is matched against the column numbers below; the set-column test and the
  // lookups are given the whole of true_col.
  const int32_t col = c.true_col & 0xFF;
  const bool set_column = IsASetColumnColumn(c.true_col);
  // Set columns are ruled out first, as their low byte could match a numeric column and their
  // category text would then be lost.
  if (!set_column && (col == 0 || col == 2 || col == 3 || (c.is_numeric && col > 4))) {
    FillNumericCell(c, NumericalData(c.true_col, c.data_row));
    return c;
  }
  // The base class may have marked the cell as numeric, so both marks are put back to text.
  c.cell_kind = gdk_text;
  c.is_numeric = false;
  if (set_column)
    c.text = GetACategoryString(c.data_row, c.true_col);
  else if (col == 1)
    c.text = GetSomeWordAsString(c.data_row, 1);
  else if (col == 4)
    c.text = LinkedWordsText(c.data_row);
  return c;
}

// Column and key numbers differ: the link count in column 2 is key 2, but the hits in column 3 are
// key 1 and the linked words in column 4 are key 3. These results must stay in step with the key
// numbers in SortKeys.
int32_t TKWLinkList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  if (IsASetColumnColumn(column)) return 4;
  switch (column) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4: return 3;
    default: return TQSBaseLemmaMatchCapableList::HeaderColumnToSortNeeded(level, column);
  }
}

// Each key pairs a number with a comparison of a row against the pivot values of a level, and in
// most cases a step that notes those values. Key 0 has no such step: its text comes from
// every_pivot. A new key needs an entry here and a column in HeaderColumnToSortNeeded.
const TSortKeyTable<TKWLinkList>& TKWLinkList::SortKeys() {
  using Keys = TSortKeyTable<TKWLinkList>;
  using L = TKWLinkList;
  using E = const TQSBaseListObject&;
  // This cast is unchecked, so the rows compared must be TKWLinkEntry objects. Pivots go through
  // dynamic_cast instead, and one of another type counts as 0 or empty text.
  static constexpr auto link = [](E e) -> const TKWLinkEntry& { return static_cast<const TKWLinkEntry&>(e); };
  // The table is built once and shared by all link lists, so its functions take the list as an
  // argument and keep no state of their own.
  static const Keys keys{
      {Keys::Key(0, [](L& list, E e, size_t l) { return CompareTypedText(list, e.MainWordOnly(), list.base_[l].text); }),
      Keys::Key(
          1, [](L& list, E e, size_t l) { return IntegerComparison(link(e).data.hits, list.base_[l].number); },
          [](L& list, E p, size_t l) {
            const auto* e = dynamic_cast<const TKWLinkEntry*>(&p);
            list.base_[l].number = e ? e->data.hits : 0;
          }),
      Keys::Key(
          2,
          [](L& list, E e, size_t l) {
            return IntegerComparison(static_cast<int64_t>(link(e).data.linked_words_info.size()), list.base_[l].number);
          },
          [](L& list, E p, size_t l) {
            const auto* e = dynamic_cast<const TKWLinkEntry*>(&p);
            list.base_[l].number = e ? static_cast<int64_t>(e->data.linked_words_info.size()) : 0;
          }),
      Keys::Key(
          3, [](L& list, E e, size_t l) { return CompareTextAsciiCase(list.FirstLinkedWord(link(e)), list.base_[l].text); },
          [](L& list, E p, size_t l) {
            const auto* e = dynamic_cast<const TKWLinkEntry*>(&p);
            // The pivot's linked word is looked up once and kept, while each row's is looked up at
            // every comparison. Rows without a usable first link have empty text and compare
            // lowest.
            list.base_[l].text = e ? list.FirstLinkedWord(*e) : std::u16string();
          }),
      Keys::Key(
          4, [](L& list, E e, size_t l) { return list.CompareCategories(e.GetCategory(), list.base_[l].text); },
          [](L& list, E p, size_t l) { list.base_[l].text = p.GetCategory(); })},
      {.every_pivot = [](L& list, E p, size_t l, int32_t) { list.base_[l].text = p.MainWordOnly(); }}};
  return keys;
}

void TKWLinkList::Set1Sort(int32_t level, int32_t key) {
  SortKeys().SetLevel<TQSBaseLemmaMatchCapableList>(*this, level, key);
}

// Notes the pivot's values in base_ for this level. The comparisons in SortKeys read them, so this
// must run before rows are compared with a new pivot.
void TKWLinkList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  SortKeys().NoteLevelPivot(*this, pivot, level);
}

// The base settings are reset first, so that key 0, the main word, is set on top of them and not
// undone.
void TKWLinkList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 0);
}

bool TKWLinkList::ReadFromStream(TQSStream& s) {
  // The result is only returned at the end: the clearing below also covers rows from a read that
  // failed partway.
  const bool ok = TQSBaseLemmaMatchCapableList::ReadFromStream(s);
  // Numbers of older files no longer name the right plot rows.
  if (!LinkNumbersReliable())
    for (int32_t r = 0; r < Count(); ++r)
      if (TKWLinkEntry* e = Row(r)) e->data.linked_words_info.clear();
  return ok;
}

// ---- TKWLinkClusterEntry ------------------------------------------------------------------------

TKWLinkClusterEntry::TKWLinkClusterEntry(TQSBaseDataClass* list, TQSBaseHolder* holder)
    : TQSBaseListObject(list, holder) {}

TKWLinkClusterEntry::TKWLinkClusterEntry(TQSBaseLemmaMatchCapableList* AParent, TKWLinkClusterRec d)
    : TQSBaseListObject(AParent, AParent ? AParent->Holder() : nullptr), data(std::move(d)) {}

void TKWLinkClusterEntry::ZeroTheDataRec() {
  TQSBaseListObject::ZeroTheDataRec();
  data = TKWLinkClusterRec{};
}

std::u16string TKWLinkClusterEntry::GetAWordAsString(int32_t, int32_t column) const {
  return column == 1 ? data.cluster : std::u16string();
}

void TKWLinkClusterEntry::SetAWordAsString(int32_t, int32_t column, const std::u16string& value) {
  if (column == 1) data.cluster = value;
}

// The pointer leads into the row's own string, so it holds only until the cluster text is changed
// or the row is destroyed.
const void* TKWLinkClusterEntry::MainWordAsPointer() const {
  return data.cluster.empty() ? static_cast<const void*>(kEmptyCluster) : static_cast<const void*>(data.cluster.c_str());
}

bool TKWLinkClusterEntry::SaveToStream(TQSStream& s) const {
  try {
    // The text goes first and the frequency is not tried if it fails; ReadFromStream expects the
    // same order.
    return WriteAString(s, data.cluster) && s.WriteInt32(data.freq);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write a key-word link cluster: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TKWLinkClusterEntry::ReadFromStream(TQSStream& s) {
  try {
    data = TKWLinkClusterRec{};
    if (!ReadAString(s, data.cluster)) return false;
    // A row cut short after its text keeps frequency 0.
    int32_t f = 0;
    // Reading into a local first keeps a failed read from leaving a half-read number in the row.
    if (s.ReadInt32(f)) data.freq = f;
    return true;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read a key-word link cluster: " + rt::CaughtExceptionText());
    return false;
  }
}

// ---- TKWClusterList -----------------------------------------------------------------------------

TKWClusterList::TKWClusterList(TQSBaseHolder* APatrao)
    : TQSBaseLemmaMatchCapableList(APatrao, &MakeEntryOf<TKWLinkClusterEntry>, CurrentSignature(rt::CurrentTool()),
                                   lt_keyword_clusters, kKWClusterGridKind) {
  SetSortSettingsToDefault(true);
}

TKWClusterList::~TKWClusterList() { Clear(); }

TKWLinkClusterRec TKWClusterList::ClusterData(int32_t ARow) const {
  const TKWLinkClusterEntry* e = Row(ARow);
  return e ? e->data : TKWLinkClusterRec{};
}

// The marker holds one full stop for each word between the two: distance 1 gives "tax cut",
// distance 3 gives "tax [..] cut", and distance 0 gives "tax [] cut". ClusterAsVedivaranceSW
// searches for the same brackets and blanks, so the two must change together. CountKeyWordLinks
// uses this form both for its sorting text and for the clusters it returns.
std::u16string TKWClusterList::ClusterFormattedByDistance(const std::u16string& chunk1, const std::u16string& chunk2,
                                                          int32_t distance) {
  if (distance == 1) return chunk1 + u' ' + chunk2;
  std::u16string r = chunk1 + u" [";
  if (distance > 1) r.append(static_cast<size_t>(distance - 1), u'.');
  return r + u"] " + chunk2;
}

// Turns each full stop of the marker into a separate asterisk, so "tax [..] cut" becomes "tax * *
// cut".
std::u16string TKWClusterList::ClusterAsVedivaranceSW(const std::u16string& cluster) {
  const size_t p = cluster.find(u" [");
  const size_t q = cluster.find(u"] ");
  // Clusters at distance 1 carry no marker and come back unchanged.
  if (p == std::u16string::npos || q == std::u16string::npos) return cluster;
  std::u16string r = std::u16string(rt::TrimmedBlanks(cluster.substr(0, p)));
  for (size_t i = p; i < q && i < cluster.size(); ++i)
    if (cluster[i] == u'.') r += u" * ";
  // A marker without full stops still parts the two words.
  r += u' ';
  // The 2 steps over the closing bracket and its blank, to the start of the second word.
  r += cluster.substr(q + 2);
  // Each asterisk was added with a blank on both sides, so neighbouring ones leave double blanks,
  // which are closed up here.
  return StrippedDoubleSpaces(r);
}

TGridHeaderList TKWClusterList::CopyOfBaseHeadings() const { return StandardGridHeadings(lt_keyword_clusters); }

TNumberDisplayAndSinglesRec TKWClusterList::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r = TQSBaseLemmaMatchCapableList::NumericalData(column, row);
  // Set before the row is looked up, so a missing row also gives a plain number. Parsed columns
  // return a record of their own, without this setting.
  r.number_type = nd_plain;
  const TKWLinkClusterEntry* e = Row(row);
  if (!e) return r;
  const int32_t standard = OfficialStandardNOfHeaders(lt_keyword_clusters);
  switch (column) {
    case 0: r.value = static_cast<float>(row) + 1; break;
    case 1: r.value = 1; break;
    case 2: r.value = static_cast<float>(e->data.freq); break;
    default:
      if (column >= standard) return GetParsedValue(column - standard, row);
      break;
  }
  return r;
}

TGrid_data_rec TKWClusterList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!c.cell_in_data || c.cell_filled) return c;
  const int32_t col = c.true_col & 0xFF;
  const bool set_column = IsASetColumnColumn(c.true_col);
  if (!set_column && (col == 0 || col == 2 || (c.is_numeric && col > 2))) {
    FillNumericCell(c, NumericalData(c.true_col, c.data_row));
    return c;
  }
  c.cell_kind = gdk_text;
  c.is_numeric = false;
  if (set_column)
    c.text = GetACategoryString(c.data_row, c.true_col);
  else if (col == 1)
    c.text = ClusterData(c.data_row).cluster;
  return c;
}

// The cluster text in column 1 is key 0, its frequency in column 2 is key 1, and set columns are
// key 2, matching the table in SortKeys.
int32_t TKWClusterList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  if (IsASetColumnColumn(column)) return 2;
  switch (column) {
    case 1: return 0;
    case 2: return 1;
    default: return TQSBaseLemmaMatchCapableList::HeaderColumnToSortNeeded(level, column);
  }
}

const TSortKeyTable<TKWClusterList>& TKWClusterList::SortKeys() {
  using Keys = TSortKeyTable<TKWClusterList>;
  using L = TKWClusterList;
  using E = const TQSBaseListObject&;
  static constexpr auto cluster = [](E e) -> const TKWLinkClusterRec& {
    return static_cast<const TKWLinkClusterEntry&>(e).data;
  };
  static const Keys keys{
      {Keys::Key(0, [](L& list, E e, size_t l) { return CompareTypedText(list, cluster(e).cluster, list.base_[l].text); }),
      Keys::Key(
          1, [](L& list, E e, size_t l) { return IntegerComparison(cluster(e).freq, list.base_[l].number); },
          [](L& list, E p, size_t l) {
            const auto* e = dynamic_cast<const TKWLinkClusterEntry*>(&p);
            list.base_[l].number = e ? e->data.freq : 0;
          }),
      Keys::Key(
          2, [](L& list, E e, size_t l) { return list.CompareCategories(e.GetCategory(), list.base_[l].text); },
          [](L& list, E p, size_t l) { list.base_[l].text = p.GetCategory(); })},
      {.mask = 0xFF, .every_pivot = [](L& list, E p, size_t l, int32_t) {
         const auto* e = dynamic_cast<const TKWLinkClusterEntry*>(&p);
         // The pivot text is the cluster itself, stored whatever the key. Key 0 depends on it,
         // having no pivot step of its own.
         list.base_[l].text = e ? e->data.cluster : std::u16string();
       }}};
  return keys;
}

void TKWClusterList::Set1Sort(int32_t level, int32_t key) {
  SortKeys().SetLevel<TQSBaseLemmaMatchCapableList>(*this, level, key);
}

void TKWClusterList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  SortKeys().NoteLevelPivot(*this, pivot, level);
}

void TKWClusterList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 0);
  // Unlike the link list, this list also settles the sort direction as part of its defaults, after
  // the key has been chosen.
  ToggleMainSortAscendsUntilAscending();
}

void TKWClusterList::EnsureAlphabeticalAscendingSort() {
  SetSortSettingsToDefault(false);
  SetSortAlphabetical(0, true);
  // Key 0 is chosen again after the alphabetical setting, so the cluster text is the main key
  // whatever that call changed.
  Set1Sort(0, 0);
  ToggleMainSortAscendsUntilAscending();
}

}  // namespace qs
