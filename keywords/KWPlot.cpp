// The key-word plot list; see KWPlot.h.
#include "keywords/KWPlot.h"

#include <cmath>
#include <cstring>
#include <exception>

#include "engine/SortKeyTable.h"
#include "engine/StreamForms.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "results/StandardHeadings.h"
#include "setstore7.h"

namespace qs {

namespace {

constexpr int32_t kKWPlotSetColumn = 7;
constexpr int32_t kPlotColumn = 6;

int32_t SharedRulerDivisions() {
  // The record starts zeroed, so a ruler setting that is left unset, like a negative one, ends in
  // the default number of divisions.
  settings::TRulerPlotWordCloudColoursRec r{};
  GetRulerPlotWordCloudFeatures(&r);
  return r.ruler_divisions > 0 ? r.ruler_divisions : kKWPlotDefaultDivisions;
}

bool DivisionsUsable(int32_t d) { return d >= 1 && d <= kKWPlotMaxDivisions; }

template <class T>
void Put(uint8_t* b, size_t at, T v) {
  // Copying bytes avoids any demand on the alignment of b + at, which a cast to T* would make.
  std::memcpy(b + at, &v, sizeof v);
}
template <class T>
T Take(const uint8_t* b, size_t at) {
  T v;
  std::memcpy(&v, b + at, sizeof v);
  return v;
}

}  // namespace

std::array<uint8_t, kKWPlotRowBytes> TKWPlot_entry_rec::Raw60() const {
  // The array starts zeroed, so the bytes no field covers, such as 25 to 27 after the one-byte
  // flag, are written as zeros and equal rows give equal bytes. The word and the positions are
  // pointers and are left out; SaveToStream writes them separately.
  std::array<uint8_t, kKWPlotRowBytes> b{};
  Put(b.data(), 0, plot_keyness);
  Put(b.data(), 4, dispersion);
  Put(b.data(), 8, divisions);
  Put(b.data(), 12, link_tokens);
  Put(b.data(), 16, words_in_file);
  Put(b.data(), 20, hits);
  b[24] = IsOverallEntry ? 1 : 0;
  Put(b.data(), 28, wd_entry_number);
  return b;
}

// The offsets must stay in step with Raw60. The word and positions pointers are not touched, so
// the caller has to have set them.
void TKWPlot_entry_rec::Raw60From(const uint8_t* b) {
  plot_keyness = Take<float>(b, 0);
  dispersion = Take<float>(b, 4);
  divisions = Take<int32_t>(b, 8);
  link_tokens = Take<int32_t>(b, 12);
  words_in_file = Take<int32_t>(b, 16);
  hits = Take<int32_t>(b, 20);
  IsOverallEntry = b[24] != 0;
  wd_entry_number = Take<int32_t>(b, 28);
}

// ---- TKWPlotEntry -------------------------------------------------------------------------------

TKWPlotEntry::TKWPlotEntry(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}

// Copying d copies its pointers, not what they point to: the entry becomes owner of the word and
// the positions, and its destructor frees both. The caller must not free them or build a second
// entry from the same record.
TKWPlotEntry::TKWPlotEntry(TQSBaseLemmaMatchCapableList* AParent, const TKWPlot_entry_rec& d, bool IsOverall)
    : TQSBaseListObject(AParent, AParent ? AParent->Holder() : nullptr), data(d) {
  data.IsOverallEntry = IsOverall;
}

TKWPlotEntry::~TKWPlotEntry() {
  ClearData();
  // ClearData frees the word but only empties the positions list, so the list object itself still
  // has to be deleted here.
  delete data.plot_positions;
  data.plot_positions = nullptr;
}

void TKWPlotEntry::ClearData() {
  DisposeWord(data.w);
  data.w = nullptr;
  if (data.plot_positions) data.plot_positions->Clear();
}

void TKWPlotEntry::ZeroTheDataRec() {
  TQSBaseListObject::ZeroTheDataRec();
  // Both owned objects are released before the record is overwritten, since the assignment would
  // otherwise lose the only pointers to them. Afterwards plot_positions is null, not an empty
  // list.
  DisposeWord(data.w);
  delete data.plot_positions;
  data = TKWPlot_entry_rec{};
}

void TKWPlotEntry::ConvertEntryToUnicode(uint16_t cp) {
  if (!data.w) return;
  // The new string is made before the old one is freed because the conversion reads from it. The
  // stored word is taken as single-byte text, so an entry that already holds UTF-16 must not come
  // through here.
  char16_t* w = TQSBaseHolder::BaseConvertedToUnicode(cp, static_cast<const char*>(data.w));
  DisposeWord(data.w);
  data.w = w;
}

float TKWPlotEntry::GetAValueAsSingle(int32_t row, int32_t column) const {
  auto* list = dynamic_cast<TKWPlotList*>(Parent());
  // Entry rows are counted without the overall row, but NumericalData expects grid rows, so the
  // count of overall rows is added.
  return list ? list->NumericalData(column, row + list->OverallCount()).value : 0;
}

std::u16string TKWPlotEntry::MainWordOnly() const {
  if (!data.w) return {};
  // An entry without a holder has nobody to say how its word is encoded, and the word is then read
  // as code page 1252.
  return Holder() ? Holder()->WordAsString(data.w) : TQSBaseHolder::DataPointerToString(data.w, 1252, true);
}

int32_t TKWPlotEntry::MainWordLength() const {
  if (!Holder()) return static_cast<int32_t>(MainWordOnly().size());
  const size_t n = Holder()->WordLength(data.w);
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

std::u16string TKWPlotEntry::GetAWordAsString(int32_t, int32_t column) const {
  return column == 1 ? MainWordOnly() : std::u16string();
}

void TKWPlotEntry::SetAWordAsString(int32_t, int32_t column, const std::u16string& value) {
  if (column != 1) return;
  // The replacement is made first, so if that throws, the entry still has its old word.
  void* w = Holder() ? Holder()->NewWordFromString(value) : NewWordW(value);
  DisposeWord(data.w);
  data.w = w;
}

bool TKWPlotEntry::SaveToStream(TQSStream& s) const {
  try {
    TQSBaseHolder fallback;
    const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
    // The order on the stream is the fixed-size record, the word, then the positions.
    // ReadFromStream takes them in the same order, so a change here needs the same change there
    // and a new list version.
    const std::array<uint8_t, kKWPlotRowBytes> raw = data.Raw60();
    s.WriteBuffer(raw.data(), raw.size());
    if (!h.WriteWord(s, data.w)) return false;
    return TGeneralPlotDataList::SaveRowPositions(s, data.plot_positions, data.words_in_file, data.divisions);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write a key-word plot row: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TKWPlotEntry::ReadFromStream(TQSStream& s) {
  try {
    ZeroTheDataRec();
    const int32_t version = Parent() ? Parent()->GetVersionNumber() : kKWPlotListVersion;
    // Rows before version 15 have no divisions field, so what follows dispersion sits four bytes
    // earlier: link_tokens is at 8 here and at 12 in Raw60. The divisions come from the default,
    // and the entry number stays as ZeroTheDataRec left it.
    if (version < 15) {
      uint8_t b[kKWPlotOldRowBytes];
      if (!s.ReadBuffer(b, sizeof b)) return false;
      data.plot_keyness = Take<float>(b, 0);
      data.dispersion = Take<float>(b, 4);
      data.link_tokens = Take<int32_t>(b, 8);
      data.words_in_file = Take<int32_t>(b, 12);
      data.hits = Take<int32_t>(b, 16);
      data.divisions = kKWPlotDefaultDivisions;
    } else {
      uint8_t b[kKWPlotRowBytes];
      if (!s.ReadBuffer(b, sizeof b)) return false;
      data.Raw60From(b);
    }
    // Checked before the positions list is built with this number; a value outside 1 to
    // kKWPlotMaxDivisions rejects the row.
    if (!DivisionsUsable(data.divisions)) return false;
    TQSBaseHolder fallback;
    const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
    if (!h.ReadWord(s, data.w)) return false;
    // The new list is stored in the entry before it is read, so a failed or throwing read leaves
    // it owned and freed with the entry. The divisions are checked again afterwards on the list
    // that was read.
    data.plot_positions = new TGeneralPlotDataList(data.words_in_file, data.divisions);
    // A row whose positions cannot be read leaves the stream out of step.
    return data.plot_positions->ReadFromStream(s) && DivisionsUsable(data.plot_positions->divisions);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read a key-word plot row: " + rt::CaughtExceptionText());
    return false;
  }
}

// ---- TKWPlotList --------------------------------------------------------------------------------

TKWPlotList::TKWPlotList(TQSBaseHolder* APatrao)
    : TQSPlottingList(APatrao, &MakeEntryOf<TKWPlotEntry>, CurrentSignature(rt::CurrentTool()), lt_keyword_plot,
                      kKWPlotGridKind) {
  SetVersionNumber(kKWPlotListVersion);
  SetSortSettingsToDefault(true);
  TKWPlot_entry_rec d;
  // The row's divisions as its list's, so that the stored overall row reads back.
  d.divisions = SharedRulerDivisions();
  d.plot_positions = new TGeneralPlotDataList(-1, d.divisions);
  // The overall row lives outside the list's own rows, so Count does not include it and sorting
  // never moves it.
  overall_ = std::make_unique<TKWPlotEntry>(this, d, true);
}

TKWPlotList::~TKWPlotList() {
  overall_.reset();
  Clear();
}

TKWPlot_entry_rec TKWPlotList::PlotData(int32_t ARow) const {
  // ARow is a grid row: 0 is the overall row and ARow = 5 reads entry 4. The returned copy shares
  // the word and positions pointers with the row, so they must not be freed and hold only as long
  // as the row does. A row without an entry gives a blank record.
  if (ARow == 0) return overall_->data;
  if (const TKWPlotEntry* e = Row(ARow - 1)) return e->data;
  return TKWPlot_entry_rec{};
}

std::u16string PlotEntryWord(const TKWPlotList& plots, int32_t n) {
  const TKWPlotEntry* e = plots.Row(n);
  return e ? e->MainWordOnly() : std::u16string();
}

// n counts from 0 but stored numbers count from 1: n = 2 finds the row numbered 3, wherever
// sorting has put it. The rows are walked from the top on each call, so the cost grows with the
// list.
std::u16string TKWPlotList::PlotEntryWordOf(int32_t n) const {
  // Links name key words by their entry numbers, which stay with the rows
  // when the list is sorted (or read back sorted); the position is the
  // fallback for rows without a number.
  for (int32_t r = 0; r < Count(); ++r)
    if (const TKWPlotEntry* e = Row(r); e && e->data.wd_entry_number == n + 1) return e->MainWordOnly();
  return PlotEntryWord(*this, n);
}

const TGeneralPlotDataList* TKWPlotList::PlotListOfRow(int32_t ARow) const {
  // Grid rows run from 0 (the overall row) to the entry count.
  if (ARow < 0 || ARow > Count()) return nullptr;
  // PlotData returns a temporary, but the pointer taken from it belongs to the row and stays valid
  // after the temporary is gone.
  return PlotData(ARow).plot_positions;
}

TGridHeaderList TKWPlotList::CopyOfBaseHeadings() const { return StandardGridHeadings(lt_keyword_plot); }

TNumberDisplayAndSinglesRec TKWPlotList::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r = TQSPlottingList::NumericalData(column, row);
  const TKWPlot_entry_rec d = PlotData(row);
  switch (column) {
    case 0: r.value = static_cast<float>(row) + 1; break;
    case 1:
    case kPlotColumn: r.value = 1; break;
    case 2:
      r.number_type = nd_decimals;
      r.value = d.dispersion;
      break;
    case 3:
      r.number_type = nd_decimals;
      r.value = d.plot_keyness;
      break;
    case 4: r.value = static_cast<float>(d.link_tokens); break;
    case 5: r.value = static_cast<float>(d.hits); break;
    default:
      // Set columns belong to entries only, so the overall row keeps the base value. The grid row
      // is lowered by one to give the entry's own index.
      if (column >= kKWPlotSetColumn && row >= 1)
        return GetParsedValue(column - OfficialStandardNOfHeaders(lt_keyword_plot), row - 1);
      break;
  }
  return r;
}

TGrid_data_rec TKWPlotList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSPlottingList::DrawgridDataRec(column, row, grid_kind);
  // The engine leaves the overall row (grid row 0) to the list.
  const bool overall_row = row == 0 && c.true_col >= 0;
  // A cell outside the data, or one the base class has already filled, goes back as it came.
  if (!(c.cell_in_data || overall_row) || c.cell_filled) return c;
  c.cell_in_data = true;
  const TKWPlot_entry_rec d = PlotData(row);
  // Only the low byte picks among the fixed columns, while the set-column test and the value
  // lookups get the whole true_col.
  const int32_t col = c.true_col & 0xFF;
  const bool set_column = IsASetColumnColumn(c.true_col);
  const bool numeric = !set_column && (col == 0 || (col >= 2 && col <= 5) || (col >= kKWPlotSetColumn && c.is_numeric));
  if (numeric) {
    c.cell_kind = gdk_number;
    c.is_numeric = true;
    c.numbers = NumericalData(c.true_col, row);
    CheckForDontShowConstAndDecimals(c);
    if (c.colour_percentages && GetShouldColourPercentages())
      c.cell_colour = static_cast<uint32_t>(GetAPercentageColour(static_cast<uint32_t>(std::nearbyint(c.numbers.value))));
    return c;
  }
  c.is_numeric = false;
  c.cell_kind = gdk_text;
  const std::u16string word = d.w ? (Holder() ? Holder()->WordAsString(d.w) : std::u16string()) : std::u16string();
  if (col == 1) {
    c.text = word;
  } else if (col == kPlotColumn) {
    CopyPlotsToGridDataRec(c, d.plot_positions);
    // Both lengths are the same for each row, so the plots are drawn to one common scale.
    c.plot_words = words_in_file;
    c.plot_largest_words = words_in_file;
    c.second_text = word;
  } else if (set_column && row >= 1) {
    c.text = GetACategoryString(row - 1, c.true_col);
  }
  return c;
}

int32_t TKWPlotList::HeaderColumnToSortNeeded(int32_t, int32_t column) {
  // Tested first because set columns would otherwise fall to the default and be sorted by word.
  // Columns 0 and 1 both use kind 0.
  if (IsASetColumnColumn(column)) return 6;
  switch (column) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    default: return 0;
  }
}

int TKWPlotList::KeyZeroCompare(const std::u16string& word, const std::u16string& base) const {
  const TQSBaseHolder* h = Holder();
  int c = h ? h->CompareStrings(word, base, false) : word.compare(base);
  c = c < 0 ? -1 : c > 0 ? 1 : 0;
  // While a typed word is searched for in a descending list, the sign is turned round so that the
  // search moves towards the right half; a match stays 0.
  if (c != 0 && typed_search && !MainSortAscends()) c = IntegerComparisonSwapped(c, 0);
  return c;
}

const TSortKeyTable<TKWPlotList>& TKWPlotList::SortKeys() {
  using Keys = TSortKeyTable<TKWPlotList>;
  using L = TKWPlotList;
  using E = const TQSBaseListObject&;
  // The cast is unchecked for speed of comparison and relies on each row being a TKWPlotEntry.
  // Pivots are tested with dynamic_cast instead.
  static constexpr auto rec = [](E e) -> const TKWPlot_entry_rec& { return static_cast<const TKWPlotEntry&>(e).data; };
  static constexpr auto first_plot = [](const TKWPlot_entry_rec& d) -> int64_t {
    return d.plot_positions ? d.plot_positions->GetFirstPlot() : 0;
  };
  // The pivot's number of a kind (nothing noted for a pivot of another type).
  static constexpr auto note = [](L& list, E p, size_t l, double (*of)(const TKWPlot_entry_rec&)) {
    if (const auto* e = dynamic_cast<const TKWPlotEntry*>(&p)) list.base_[l].number = of(e->data);
  };
  // The table is built once and shared by all plot lists, so its functions keep no state: the list
  // comes in as an argument and the pivot values sit in its base_ slot for the level. The pivot's
  // word is noted for each kind, which is why kind 0 has no noting function of its own.
  static const Keys keys{
      {Keys::Key(0, [](L& list, E e, size_t l) { return list.KeyZeroCompare(e.MainWordOnly(), list.base_[l].word); }),
      Keys::Key(
          1, [](L& list, E e, size_t l) { return FloatComparison(rec(e).dispersion, list.base_[l].number); },
          [](L& list, E p, size_t l) { note(list, p, l, [](const TKWPlot_entry_rec& d) -> double { return d.dispersion; }); }),
      Keys::Key(
          2, [](L& list, E e, size_t l) { return FloatComparison(rec(e).plot_keyness, list.base_[l].number); },
          [](L& list, E p, size_t l) { note(list, p, l, [](const TKWPlot_entry_rec& d) -> double { return d.plot_keyness; }); }),
      Keys::Key(
          3,
          [](L& list, E e, size_t l) {
            return IntegerComparison(rec(e).link_tokens, static_cast<int64_t>(list.base_[l].number));
          },
          [](L& list, E p, size_t l) { note(list, p, l, [](const TKWPlot_entry_rec& d) -> double { return d.link_tokens; }); }),
      Keys::Key(
          4, [](L& list, E e, size_t l) { return IntegerComparison(rec(e).hits, static_cast<int64_t>(list.base_[l].number)); },
          [](L& list, E p, size_t l) { note(list, p, l, [](const TKWPlot_entry_rec& d) -> double { return d.hits; }); }),
      Keys::Key(
          5,
          [](L& list, E e, size_t l) {
            return IntegerComparison(first_plot(rec(e)), static_cast<int64_t>(list.base_[l].number));
          },
          [](L& list, E p, size_t l) {
            note(list, p, l, [](const TKWPlot_entry_rec& d) -> double { return static_cast<double>(first_plot(d)); });
          }),
      Keys::Key(
          6, [](L& list, E e, size_t l) { return list.CompareCategories(e.GetCategory(), list.base_[l].category); },
          [](L& list, E p, size_t l) {
            if (dynamic_cast<const TKWPlotEntry*>(&p)) list.base_[l].category = p.GetCategory();
          })},
      {.every_pivot = [](L& list, E p, size_t l, int32_t) { list.base_[l].word = p.MainWordOnly(); }}};
  return keys;
}

void TKWPlotList::Set1Sort(int32_t level, int32_t key) { SortKeys().SetLevel<TQSPlottingList>(*this, level, key); }

// The comparisons read only base_, so the pivot has to be noted here before rows are compared at
// that level.
void TKWPlotList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  SortKeys().NoteLevelPivot(*this, pivot, level);
}

void TKWPlotList::SetSortSettingsToDefault(bool clearing) {
  TQSPlottingList::SetSortSettingsToDefault(clearing);
  // Must follow the base class call, which sets its own defaults; kind 2 puts keyness on the first
  // level.
  Set1Sort(0, 2);
}

void TKWPlotList::EnsureAlphabeticalAscendingSort() {
  SetSortSettingsToDefault(false);
  // The kind is chosen before the direction is forced to ascending, and the sort runs last with
  // both in place.
  Set1Sort(0, 0);
  ToggleMainSortAscendsUntilAscending();
  DoASort(1, 0, Count() - 1);
}

int32_t TKWPlotList::Find_Word(const std::u16string& word) {
  // The rows must already be in word order, as EnsureAlphabeticalAscendingSort leaves them. The
  // search uses the same comparison as sort kind 0, so the two agree on the order.
  return BinarySearch([this, &word](const TQSBaseListObject& e) { return KeyZeroCompare(e.MainWordOnly(), word); });
}

TWordFreqAndSourceNum TKWPlotList::GetNextCloudDatum() {
  TWordFreqAndSourceNum d;
  // The cursor moves on with each call, even past the end, where a default record comes back. It
  // has to be set back before another pass.
  const int32_t c = cloud_cursor++;
  if (c >= 0 && c < Count()) {
    const TKWPlot_entry_rec r = PlotData(c);
    d.word = r.w && Holder() ? Holder()->WordAsString(r.w) : std::u16string();
    d.source_num = c + 1;
    float v = NumericalData(cloud_column, c).value;
    // Dispersion is a fraction that would round away as a whole number: 0.437 becomes 43.7 and
    // then 44.
    if (cloud_column == 2) v *= 100;
    d.freq = static_cast<int32_t>(std::nearbyint(v));
  }
  return d;
}

bool TKWPlotList::SaveToStream(TQSStream& s) {
  // Rows are written in the current layout whatever version the list was read with, so the version
  // has to be raised before the base class saves; otherwise the rows would be read back by the old
  // rules.
  if (GetVersionNumber() < kKWPlotListVersion) SetVersionNumber(kKWPlotListVersion);
  bool ok = TQSPlottingList::SaveToStream(s);
  ok = ok && overall_->SaveToStream(s);
  ok = ok && SavePlotSettings(s);
  return ok;
}

bool TKWPlotList::ReadFromStream(TQSStream& s) {
  bool ok = TQSPlottingList::ReadFromStream(s);
  const int32_t version = GetVersionNumber();
  // Lists up to version 15 end after their rows; reading on would take bytes that belong to
  // whatever follows.
  if (!ok || version <= 15) return ok;
  // The overall row is read into a new entry and swapped in only on success, so a failed read
  // leaves the present one in place.
  auto fresh = std::make_unique<TKWPlotEntry>(this, Holder());
  ok = fresh->ReadFromStream(s);
  if (ok) {
    fresh->data.IsOverallEntry = true;
    overall_ = std::move(fresh);
  }
  // Version 16 has the overall row but no plot settings after it.
  if (version > 16 && ok) ok = ReadPlotSettings(s);
  reliable_Kwlink_numbers = version >= 22;
  // For versions 16 to 21 the stored entry numbers are replaced by the row's place, 1 to Count,
  // and the flag tells the link list not to rely on them.
  if (version < 22)
    for (int32_t r = 0; r < Count(); ++r)
      if (TKWPlotEntry* e = Row(r)) e->data.wd_entry_number = r + 1;
  return ok;
}

}  // namespace qs
