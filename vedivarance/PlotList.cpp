// The vedivarance plot list; see PlotList.h.
#include "vedivarance/PlotList.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>

#include "engine/MathsRoutines.h"
#include "engine/SortKeyTable.h"
#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/StreamFailure.h"

namespace qs {
namespace {

// Keeps the rows of a plot and shows, sorts, saves and reads them. The overall row is not one of
// the list's entries: it lives in OverallPlotEntry and, when overall_row_wanted is set, takes grid
// row 0 and moves the entries down by one. Grid code therefore reads rows through CPlotDatum,
// which gives the shared empty record for a row without an entry. DrawgridDataRec takes its
// numbers from NumericalData and its label from FilenameWithSW, which is also the text sort key.
// For sorting, Set1Sort chooses a level's key and SetBase stores the pivot that the comparisons
// then use.
const TVersion21PlotEntryRec& EmptyRec() {
  static const TVersion21PlotEntryRec empty;
  return empty;
}

// Rows older than version 15 have no divisions in the stream, so they all get this number.
constexpr int32_t kOldRowsDivisions = 8;

}  // namespace

// ---- record ----------------------------------------------------------------------------------------

std::array<uint8_t, kPlotEntryRawBytes> TVersion21PlotEntryRec::Raw52() const {
  // The layout is fixed: six 4-byte fields from offset 0 to 23 and the overall flag at 48. The
  // other bytes stay zero from the initialiser, so equal rows give equal bytes. Raw52From must use
  // the same offsets.
  std::array<uint8_t, kPlotEntryRawBytes> b{};
  std::memcpy(&b[0], &dispersion_value, 4);
  std::memcpy(&b[4], &divisions, 4);
  std::memcpy(&b[8], &hits, 4);
  std::memcpy(&b[12], &words_in_file, 4);
  std::memcpy(&b[16], &plot_file_number, 4);
  std::memcpy(&b[20], &plot_search_word_number, 4);
  b[48] = IsOverallEntry ? 1 : 0;
  return b;
}

// Needs kPlotEntryRawBytes readable bytes at b. It sets just the numbers and the flag; the labels
// and the positions follow separately in the stream.
void TVersion21PlotEntryRec::Raw52From(const uint8_t* b) {
  std::memcpy(&dispersion_value, &b[0], 4);
  std::memcpy(&divisions, &b[4], 4);
  std::memcpy(&hits, &b[8], 4);
  std::memcpy(&words_in_file, &b[12], 4);
  std::memcpy(&plot_file_number, &b[16], 4);
  std::memcpy(&plot_search_word_number, &b[20], 4);
  IsOverallEntry = b[48] != 0;
}

// Leaves the labels and the positions list as they are; Clear deals with those itself.
void TVersion21PlotEntryRec::ZeroNumbers() {
  dispersion_value = 0;
  divisions = hits = words_in_file = plot_file_number = plot_search_word_number = 0;
  IsOverallEntry = false;
}

// ---- entry -----------------------------------------------------------------------------------------

TVedivarancePlotEntry::TVedivarancePlotEntry(TQSBaseDataClass* list, TQSBaseHolder* holder)
    : TQSBaseListObject(list, holder) {}

TVedivarancePlotEntry::TVedivarancePlotEntry(TQSBaseDataClass* list, TQSBaseHolder* holder,
                                             TVersion21PlotEntryRec&& d, bool IsOverall)
    : TQSBaseListObject(list, holder), data(std::move(d)) {
  // The argument decides, whatever flag the moved record brought along.
  data.IsOverallEntry = IsOverall;
}

// Empties the positions list but keeps the object, unlike ZeroTheDataRec, which replaces the whole
// record and leaves the row without a list.
void TVedivarancePlotEntry::Clear() {
  if (data.general_PlotEntryList) data.general_PlotEntryList->Clear();
  data.ZeroNumbers();
  data.plot_filename.clear();
  data.plot_sw_string.clear();
}

void TVedivarancePlotEntry::ZeroTheDataRec() {
  TQSBaseListObject::ZeroTheDataRec();
  data = TVersion21PlotEntryRec{};
}

float TVedivarancePlotEntry::GetAValueAsSingle(int32_t row, int32_t column) const {
  auto* list = dynamic_cast<TConcPlotList*>(Parent());
  if (!list) return 0;
  // Here row counts entries, while NumericalData takes grid rows. With the overall row shown,
  // entry 0 is grid row 1.
  return list->NumericalData(column, row + list->OverallCount()).value;
}

// Writes the fixed bytes, the two labels and the positions, in the order ReadFromStream takes them
// for version 21 and later. The first write that fails ends the chain, so nothing follows a broken
// part.
bool TVedivarancePlotEntry::SaveToStream(TQSStream& s) const {
  return StreamBody(u"could not write a plot row", [&] {
    const std::array<uint8_t, kPlotEntryRawBytes> raw = data.Raw52();
    const bool fixed = s.WriteBuffer(raw.data(), raw.size());
    // A row may have no positions list, so its word count and divisions are passed along beside
    // the pointer.
    return fixed && WriteAString(s, data.plot_filename) && WriteAString(s, data.plot_sw_string) &&
           TGeneralPlotDataList::SaveRowPositions(s, data.general_PlotEntryList.get(), data.words_in_file,
                                                  data.divisions);
  });
}

bool TVedivarancePlotEntry::ReadFromStream(TQSStream& s) {
  return StreamBody(u"could not read a plot row", [&] {
    ZeroTheDataRec();
    // The list's version decides the form of the row, so it must be set before its rows are read.
    // A row without a list is read in the current form.
    const int32_t v = Parent() ? Parent()->GetVersionNumber() : kPlotListVersion;
    // These old rows start with 12 bytes: dispersion, hits and words.
    if (v < 15) {
      struct {
        float dispersion;
        int32_t hits;
        int32_t words;
      } old{};
      static_assert(sizeof old == 12);
      if (!s.ReadBuffer(&old, sizeof old)) return false;
      data.dispersion_value = old.dispersion;
      data.hits = old.hits;
      // For example, -5000 means 5000 words with the text and search-word numbers following, while
      // 5000 means that no numbers follow and both become -1. INT32_MIN has no positive
      // counterpart and is held at INT32_MAX.
      if (old.words < 0) {
        // A negative count carries the two numbers; its size is the count.
        data.words_in_file = old.words == INT32_MIN ? INT32_MAX : -old.words;
        if (!s.ReadInt32(data.plot_file_number) || !s.ReadInt32(data.plot_search_word_number)) return false;
      } else {
        data.words_in_file = old.words;
        data.plot_file_number = -1;
        data.plot_search_word_number = -1;
      }
      data.divisions = kOldRowsDivisions;
      // Up to version 11 the label is in the holder's code page, or 1252 without a holder. Bytes
      // that cannot be converted that way are taken as UTF-8.
      if (v <= 11) {
        std::string bytes;
        if (!ReadShortAnsiString(s, bytes)) return false;
        const uint16_t cp = Holder() ? Holder()->CodePage() : 1252;
        if (!rt::CodePageToUtf16(cp, bytes, data.plot_filename)) data.plot_filename = rt::Utf8ToUtf16(bytes);
      } else if (!ReadAString(s, data.plot_filename)) {
        return false;
      }
      // The old form has no overall flag, so the row is recognised by its label.
      data.IsOverallEntry = data.plot_filename == kQSPlotOverall;
    } else {
      std::array<uint8_t, kPlotEntryRawBytes> raw{};
      if (!s.ReadBuffer(raw.data(), raw.size())) return false;
      data.Raw52From(raw.data());
      if (!ReadAString(s, data.plot_filename)) return false;
      // Rows of versions 15 to 20 have no search-word label. It stays empty here, and
      // FilenameWithSW finds the word by its number.
      if (v >= 21 && !ReadAString(s, data.plot_sw_string)) return false;
    }
    // Made only now because it needs the word count and divisions just read. Sorting afterwards
    // puts the positions in order however they were stored.
    data.general_PlotEntryList = std::make_unique<TGeneralPlotDataList>(data.words_in_file, data.divisions);
    if (!data.general_PlotEntryList->ReadFromStream(s)) return false;
    data.general_PlotEntryList->SortByPosition();
    return true;
  });
}

// ---- list ------------------------------------------------------------------------------------------

TConcPlotList::TConcPlotList(TQSBaseHolder* APatrao, int32_t signature, TTextoriumList ListType)
    : TQSPlottingList(APatrao, &MakeEntryOf<TVedivarancePlotEntry>, signature, ListType, kPlotGridKind) {
  // The overall entry is made with the list, and the other methods use it without a test for null.
  TVersion21PlotEntryRec d;
  d.general_PlotEntryList = std::make_unique<TGeneralPlotDataList>(0, 8);
  OverallPlotEntry = std::make_unique<TVedivarancePlotEntry>(this, APatrao, std::move(d), true);
  SetVersionNumber(kPlotListVersion);
  SetSortSettingsToDefault(true);
}

// Takes a grid row. The reference stays good only while the entry lives and its record is not
// replaced.
const TVersion21PlotEntryRec& TConcPlotList::CPlotDatum(int32_t ARow) const {
  if (overall_row_wanted && ARow == 0) return OverallPlotEntry->data;
  const TVedivarancePlotEntry* e = Row(EntryOfGridRow(ARow));
  return e ? e->data : EmptyRec();
}

const TGeneralPlotDataList* TConcPlotList::PlotListOfRow(int32_t ARow) const {
  // The limit counts the overall row as well: 3 entries with the overall row shown make grid rows
  // 0 to 3.
  if (ARow < 0 || ARow >= Count() + OverallCount()) return nullptr;
  return CPlotDatum(ARow).general_PlotEntryList.get();
}

std::u16string TConcPlotList::FilenameWithSW(const TVersion21PlotEntryRec& d) const {
  std::u16string name = d.plot_filename, sw = d.plot_sw_string;
  auto* h = dynamic_cast<T_WholeHitlinerHolder*>(Holder());
  // Before version 21 a row has only the number of its search word. With a single search word the
  // label is left out, as it would be the same in every row.
  if (GetVersionNumber() <= 20 && h && h->fSWs && d.plot_search_word_number >= 0) {
    const std::vector<std::u16string>& plain = h->SearchWords().ComputePlainSearchWords();
    if (plain.size() > 1 && static_cast<size_t>(d.plot_search_word_number) < plain.size())
      sw = plain[static_cast<size_t>(d.plot_search_word_number)];
  }
  // The label follows the row order: the part that rows are grouped by first is written first.
  // Without a holder the search word leads.
  const bool files_first = h && h->plot_options.plot_files_before_sws;
  // A row without one of the two labels (the overall row) shows the other alone.
  if (sw.empty() || name.empty()) return sw.empty() ? name : sw;
  return files_first ? name + u" " + sw : sw + u" " + name;
}

std::u16string TConcPlotList::FullFilenameFromPlot(const TVersion21PlotEntryRec& d) const {
  auto* h = dynamic_cast<T_WholeHitlinerHolder*>(Holder());
  // Text numbers start at 1 here and are looked up one lower, so number 3 asks for 2. The overall
  // row (-1) and grouped rows (-2) have no single file and give an empty name.
  if (!h || !h->fTextFilesWithSearchWord || d.plot_file_number < 1) return {};
  const THitlinerFilenamelist& files = h->TextFilesWithSearchWord();
  if (files.RowOf(d.plot_file_number - 1, true) < 0) return {};
  return files.GetAnEntryRec(d.plot_file_number - 1, true).base.full_filename;
}

std::u16string OverallPlotLabel(const std::vector<std::u16string>& search_words) {
  return search_words.size() == 1 ? QSFormat(kQSPlotOverallOf, {search_words[0], kQSPlotOverall})
                                  : std::u16string(kQSPlotOverall);
}

// Makes the overall row again from the rows alone, without the lines. It takes two passes, because
// positions can be scaled only once the largest word count is known.
void TConcPlotList::RebuildOverallEntry() {
  words_in_all_relevant_files = 0;
  words_in_largest_file = 0;
  OverallPlotEntry->Clear();
  TVersion21PlotEntryRec d = std::move(OverallPlotEntry->data);
  d.words_in_file = 0;
  d.general_PlotEntryList = std::make_unique<TGeneralPlotDataList>();
  // Starting at -1 keeps the first row from counting as a change: numbers 0, 0, 1 show a change at
  // the third row only.
  int32_t last_sw = -1, last_file = -1;
  bool sw_changed = false, file_changed = false;
  // A text counts once: by its number, or by its label for a grouped row.
  std::set<int32_t> files_counted;
  std::set<std::u16string> groups_counted;
  int64_t all_words = 0;
  for (int32_t r = 0; r < Count(); ++r) {
    rt::MaybeYield();
    const TVedivarancePlotEntry* e = Row(r);
    if (!e) continue;
    const TVersion21PlotEntryRec& row = e->data;
    if (row.plot_search_word_number != last_sw) {
      if (last_sw >= 0) sw_changed = true;
      last_sw = row.plot_search_word_number;
    }
    if (row.plot_file_number != last_file) {
      if (last_file >= 0) file_changed = true;
      last_file = row.plot_file_number;
    }
    // With two search words a text of 1000 words has two rows, but its words may enter the total
    // only once.
    const bool first_of_text = row.plot_file_number >= 0 ? files_counted.insert(row.plot_file_number).second
                                                          : groups_counted.insert(row.plot_filename).second;
    if (first_of_text && row.words_in_file > 0) all_words += row.words_in_file;
    // Counts read from a file: their sum is held at the Int32 range.
    d.hits = static_cast<int32_t>(std::clamp<int64_t>(int64_t{d.hits} + row.hits, INT32_MIN, INT32_MAX));
    d.divisions = row.divisions;
    d.general_PlotEntryList->divisions = row.divisions;
    words_in_largest_file = std::max(words_in_largest_file, row.words_in_file);
  }
  words_in_all_relevant_files = static_cast<int32_t>(std::min<int64_t>(all_words, INT32_MAX));
  for (int32_t r = 0; r < Count(); ++r) {
    rt::MaybeYield();
    const TVedivarancePlotEntry* e = Row(r);
    if (!e || e->data.words_in_file <= 0 || !e->data.general_PlotEntryList) continue;
    // Stretches each row to the length of the largest text: with 2000 words there and 500 here the
    // ratio is 4, and position 100 becomes 400. Rows without words were skipped above, so this
    // never divides by zero.
    const float ratio = static_cast<float>(words_in_largest_file) / static_cast<float>(e->data.words_in_file);
    const TGeneralPlotDataList& list = *e->data.general_PlotEntryList;
    for (int32_t i = 0; i < list.Count(); ++i)
      d.general_PlotEntryList->Add(ScaledPlotPosition(list.PositionAt(i), ratio), list.ContextAt(i));
  }
  d.IsOverallEntry = true;
  d.words_in_file = words_in_all_relevant_files;
  // The list gets the length its positions were scaled to, not the total that the record carries.
  d.general_PlotEntryList->words_in_file = words_in_largest_file;
  d.general_PlotEntryList->SortByPosition();
  d.plot_file_number = -1;
  d.plot_search_word_number = -1;
  auto* h = dynamic_cast<T_WholeHitlinerHolder*>(Holder());
  d.plot_filename = h && h->fSWs ? OverallPlotLabel(h->SearchWords().ComputePlainSearchWords())
                                 : std::u16string(kQSPlotOverall);
  d.dispersion_value = d.general_PlotEntryList->ComputedDispersion();
  // Put back as one whole at the end; until then the entry holds a record that was moved from.
  OverallPlotEntry->data = std::move(d);
  overall_row_wanted = file_changed || sw_changed;
}

uint8_t TConcPlotList::PlotNumberType() {
  const uint8_t t = GetDisplayWordsPerMillion();
  // Display settings up to 2 are not used for this column and become per thousand.
  return t > 2 ? t : static_cast<uint8_t>(nd_per_thousand);
}

void TConcPlotList::CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) {
  // Column 4 is the one whose unit can change, so only its heading names the number type.
  heading = (kind & 0x7F) == 4 ? HeadingWithNumberType(cell.heading_text, PlotNumberType()) : cell.heading_text;
}

TGrid_data_rec TConcPlotList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSPlottingList::DrawgridDataRec(column, row, grid_kind);
  // The engine leaves the overall row to the list.
  const bool overall_row = overall_row_wanted && row == 0 && c.true_col >= 0;
  // Cells outside the data, and cells the base class has filled already, are returned as they are.
  if (!(c.cell_in_data || overall_row) || c.cell_filled) return c;
  if (overall_row) c.cell_in_data = true;
  const TVersion21PlotEntryRec& d = CPlotDatum(row);
  // The low seven bits give the column number. The full true_col still goes to the calls that deal
  // with set columns.
  const int32_t col = c.true_col & 0x7F;
  const bool set_column = col >= kPlotSetColumn || IsASetColumnColumn(c.true_col);
  // Columns 0 and 2 to 5 always show numbers; a set column does so only when the base class marked
  // it as numeric.
  const bool numeric = col == 0 || (col >= 2 && col <= 5) || (set_column && c.is_numeric);
  if (numeric) {
    c.cell_kind = gdk_number;
    c.is_numeric = true;
    c.numbers = NumericalData(c.true_col, row);
    CheckForDontShowConstAndDecimals(c);
    if (c.colour_percentages && GetShouldColourPercentages())
      c.cell_colour = static_cast<uint32_t>(GetAPercentageColour(static_cast<uint32_t>(std::lround(c.numbers.value))));
    return c;
  }
  c.is_numeric = false;
  c.text = u"bolol";
  c.second_text = u"bolol";
  if (col == 1) {
    c.text = FilenameWithSW(d);
    c.cell_kind = gdk_text;
  } else if (col == 6) {
    c.second_text = FilenameWithSW(d);
    CopyPlotsToGridDataRec(c, d.general_PlotEntryList.get());
    // The plot is drawn against the length its positions were scaled to. For the overall row that
    // is the list's word count, as the record holds the sum of all texts and would squeeze the
    // marks to the left.
    c.plot_words = d.IsOverallEntry && d.general_PlotEntryList ? d.general_PlotEntryList->words_in_file
                                                               : d.words_in_file;
    c.plot_largest_words = words_in_largest_file;
    c.plot_all_words = words_in_all_relevant_files;
  } else if (set_column && !d.IsOverallEntry) {
    c.text = GetACategoryString(EntryOfGridRow(row), c.true_col);
  }
  return c;
}

TNumberDisplayAndSinglesRec TConcPlotList::NumericalData(int32_t column, int32_t ARow) {
  // ARow is a grid row, so 0 can be the overall row; entry lookups below turn it into an entry
  // number with EntryOfGridRow.
  const TVersion21PlotEntryRec& d = CPlotDatum(ARow);
  TNumberDisplayAndSinglesRec r = TQSPlottingList::NumericalData(column, ARow);
  switch (column & 0x7F) {
    case 0: r.value = static_cast<float>(ARow + 1); break;
    case 2: r.value = static_cast<float>(d.words_in_file); break;
    case 3: r.value = static_cast<float>(d.hits); break;
    case 4:
      if (d.words_in_file > 0) {
        r.number_label = kQSPlotTokens;
        r.total = d.words_in_file;
        r.count = static_cast<float>(d.hits);
        r.number_type = PlotNumberType();
        r.value = AsPercentOrPPMOfTotal(static_cast<float>(d.hits), d.words_in_file, r.number_type);
      } else {
        // Without words there is no rate, and kNoNumber keeps this apart from a true rate of 0.
        r.value = kNoNumber;
      }
      break;
    case 5:
      r.number_type = nd_decimals;
      r.value = d.dispersion_value;
      break;
    default:
      // Set columns are numbered after the standard ones, so the number of standard headings is
      // taken off before the value is looked up. Other columns that have no number of their own
      // get 1.
      if (!d.IsOverallEntry && (column & 0x7F) >= kPlotSetColumn)
        return GetParsedValue(column - OfficialStandardNOfHeaders(lt_vedivarance_plot), EntryOfGridRow(ARow));
      r.value = 1;
  }
  return r;
}

void TConcPlotList::Remove(int32_t index) {
  if (index >= 0 && index < Count() && Get(index)) Put(index, nullptr);
  TQSPlottingList::Remove(index);
}

// ---- sorting ---------------------------------------------------------------------------------------

double TConcPlotList::SortValue(const TVedivarancePlotEntry& e, int32_t key) const {
  const TVersion21PlotEntryRec& d = e.data;
  switch (key) {
    case 1: return d.words_in_file;
    case 2: return d.hits;
    case 3: return d.dispersion_value;
    // Always per thousand, whatever unit the grid shows, since the unit does not change the order:
    // 10 hits in 5000 words give 2. Rows without words get -1 and so come below a rate of 0.
    case 4: return d.words_in_file > 0 ? static_cast<double>(d.hits) * 1000.0 / d.words_in_file : -1.0;
    case 5:
    case 6: {
      const TGeneralPlotDataList* l = d.general_PlotEntryList.get();
      if (d.words_in_file <= 0 || !l || l->Count() == 0) return -1.0;
      // The place is a percentage of the row's length, so texts of different size compare fairly:
      // a first hit at word 250 of 1000 gives 25.
      const int32_t p = key == 5 ? l->GetFirstPlot() : l->GetLastPlot();
      return static_cast<double>(p) * 100.0 / d.words_in_file;
    }
    default: return 0;
  }
}

// Sort keys are not column numbers: dispersion is column 5 but key 3, the rate is column 4 and key
// 4. Column 0 and the set columns sort by category.
int32_t TConcPlotList::HeaderColumnToSortNeeded(int32_t, int32_t column) {
  if (IsASetColumnColumn(column)) return 7;
  switch (column & 0x7F) {
    case 0: return 7;
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: return 3;
    // Ascending order goes by the first hit of a row and descending order by the last, so the key
    // depends on the current direction.
    case 6: return MainSortAscends() ? 5 : 6;
    default: return 7;
  }
}

void TConcPlotList::Set1Sort(int32_t level, int32_t key) {
  using Keys = TSortKeyTable<TConcPlotList>;
  using L = TConcPlotList;
  using E = const TQSBaseListObject&;
  using P = TVedivarancePlotEntry;
  // Keys 1 and 2 are whole numbers, 3 to 6 fractions (SortValue).
  static constexpr auto whole = [](L& list, E o, size_t l, int32_t k) {
    // Compares with the row SetBase stored for this level, so SetBase must have run for the level
    // first. Values pass through double, which holds every Int32 exactly.
    return CompareWithPivotRow(list.pivot_, o, l, [&list, k](const P& e, const P& p) {
      return IntegerComparison(static_cast<int64_t>(list.SortValue(e, k)), static_cast<int64_t>(list.SortValue(p, k)));
    });
  };
  static constexpr auto fraction = [](L& list, E o, size_t l, int32_t k) {
    return CompareWithPivotRow(list.pivot_, o, l, [&list, k](const P& e, const P& p) {
      return FloatComparison(list.SortValue(e, k), list.SortValue(p, k));
    });
  };
  // Built once and shared by all plot lists. That works because the functions capture nothing and
  // are given the list to work on.
  static const Keys keys{
      {Keys::Key(0,
                [](L& list, E o, size_t l) {
                  const auto* e = dynamic_cast<const P*>(&o);
                  return e ? list.BaseStringComparison(list.FilenameWithSW(e->data), list.pivot_text_[l]) : 0;
                }),
      Keys::Key(1, whole),
      Keys::Key(2, whole),
      Keys::Key(3, fraction),
      Keys::Key(4, fraction),
      Keys::Key(5, fraction),
      Keys::Key(6, fraction),
      Keys::Key(7, [](L& list, E o, size_t l) { return list.CompareCategories(o.GetCategory(), list.pivot_text_[l]); })}};
  keys.SetLevel<TQSPlottingList>(*this, level, key);
}

// The pivot's text is worked out once here, not at every comparison. The row is kept as a pointer,
// so the pivot must stay alive until the comparisons with it are done.
void TConcPlotList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level < 0 || level >= kSortLevels) return;
  const size_t l = static_cast<size_t>(level);
  const auto* e = dynamic_cast<const TVedivarancePlotEntry*>(&pivot);
  pivot_[l] = e;
  // Numeric keys need no text, as they are compared through pivot_ itself.
  const int32_t k = SortKey(level) & 0x7F;
  if (k == 7)
    pivot_text_[l] = pivot.GetCategory();
  else if (k == 0 && e)
    pivot_text_[l] = FilenameWithSW(e->data);
}

void TConcPlotList::SetSortSettingsToDefault(bool clearing) {
  TQSPlottingList::SetSortSettingsToDefault(clearing);
  // The key is set first, then the direction is switched until it ascends, so the list ends sorted
  // by label from the start of the alphabet.
  Set1Sort(0, 0);
  ToggleMainSortAscendsUntilAscending();
}

void TConcPlotList::EnsureAlphabeticalAscendingSort() {
  SetSortAlphabetical(0, true);
  Set1Sort(0, 0);
  ToggleMainSortAscendsUntilAscending();
}

// ---- streams ---------------------------------------------------------------------------------------

bool TConcPlotList::SaveToStream(TQSStream& s) {
  // Rows are written in the current form even when the list came from an older file. The version
  // must go up before anything is written, or a reader would take the bytes for the old form.
  if (GetVersionNumber() < kPlotListVersion) SetVersionNumber(kPlotListVersion);
  const bool rows = TQSPlottingList::SaveToStream(s);
  // The overall row is written after the entries whether or not the grid shows it, and the
  // settings come last. ReadFromStream depends on this order.
  const bool overall = rows && OverallPlotEntry->SaveToStream(s);
  return overall && SavePlotSettings(s);
}

bool TConcPlotList::ReadFromStream(TQSStream& s) {
  bool ok = TQSPlottingList::ReadFromStream(s);
  if (!ok) return false;
  // Lists up to version 15 have no separate overall row after their entries, so the present one is
  // left alone.
  if (GetVersionNumber() > 15) {
    ok = OverallPlotEntry->ReadFromStream(s);
    OverallPlotEntry->data.IsOverallEntry = true;
    // Reading empties the record before anything else, so a read that breaks off early leaves no
    // positions list. A new one keeps the overall row usable even then.
    if (!OverallPlotEntry->data.general_PlotEntryList)
      OverallPlotEntry->data.general_PlotEntryList = std::make_unique<TGeneralPlotDataList>(0, 8);
  }
  // The plot settings follow only from version 22 on, and they are not looked for after a failed
  // overall row.
  if (ok && GetVersionNumber() > 21) ok = ReadPlotSettings(s);
  return ok;
}

}  // namespace qs
