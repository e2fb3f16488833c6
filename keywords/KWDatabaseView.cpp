// The keyword database's columns, sorts, cloud data, text lists and settings
// description. See KWDatabase.h.
#include <algorithm>
#include <cwctype>

#include "engine/ExportText.h"
#include "engine/MathsRoutines.h"
#include "engine/SortKeyTable.h"
#include "keywords/KWDatabase.h"
#include "results/StandardHeadings.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "wordlists/WordListCells.h"

namespace qs {

namespace {

// Lower case for the related-words text (ASCII and Latin-1 letters).
std::u16string Lower(std::u16string s) {
  // The letters U+00C0 to U+00DE lie 32 below their small forms, as A to Z do: U+00C9 becomes
  // U+00E9. U+00D7 is the multiplication sign and stays as it is, since adding 32 would make it
  // the division sign.
  for (char16_t& c : s)
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 32);
  return s;
}

std::u16string Num(double v, int decimals) { return FormattedWithDecimals(v, decimals); }

// Sort key 5 orders rows by this count. It takes all associates of the row, so it can exceed the
// number of words RelatedWordsText lists.
int32_t RelatedOrAssociates(const TKWDBList& db, const TKWDBEntry& e) {
  return db.HasRelatedClusters() ? static_cast<int32_t>(e.related_clusters.size()) : e.AssociateCount();
}

constexpr char16_t kJoin[] = u"\u00B7";
// Limits the associates looked at, not those listed: one not worthy of display still uses up a
// place.
constexpr int kRelatedAssociatesExamined = 8;

}  // namespace

TGridHeaderList TKWDBList::CopyOfBaseHeadings() const { return StandardGridHeadings(lt_keywords_database); }

std::u16string TKWDBList::RelatedWordsText(int32_t ARow) const {
  const TKWDBEntry* e = Row(ARow);
  if (!e) return {};
  std::u16string text;
  // Each item goes in front, so the item taken last stands first.
  auto put = [&text](const std::u16string& item) {
    // Items a, b, c put in that order give c, b, a in the text, joined by the middle dot without
    // spaces.
    text = text.empty() ? Lower(item) : Lower(item) + kJoin + text;
  };
  if (HasRelatedClusters()) {
    for (const std::u16string& c : e->related_clusters) put(c);
  } else if (e->associates) {
    // These are the first rows in the associates list's present order, so sorting that list
    // differently can change the text.
    const int32_t n = std::min(e->associates->Count(), kRelatedAssociatesExamined);
    for (int32_t i = 0; i < n; ++i) {
      const TKWDBAssociateEntry* a = e->associates->Row(i);
      if (a && a->WorthyOfDisplay()) put(BaseWord(a->data.parent_base_word_entry_number));
    }
  }
  return text;
}

// A missing row or an unknown column below the standard count leaves kNoNumber. The text columns
// (word, related words, category) give 1 when the row exists.
TNumberDisplayAndSinglesRec TKWDBList::NumericalData(int32_t ACol, int32_t ARow) {
  TNumberDisplayAndSinglesRec r;
  r.value = kNoNumber;
  const TKWDBEntry* e = Row(ARow);
  if (!e) return r;
  switch (ACol) {
    case 0: r.value = static_cast<float>(ARow) + 1; break;
    case 1:
    case 6:
    case 7: r.value = 1; break;
    case 2: r.value = static_cast<float>(e->data.n_files); break;
    case 3: {
      const uint8_t nd = GetDisplayWordsPerMillion();
      // Without a statistics list, or with an empty one, the total is taken as 1 so that the share
      // never divides by zero.
      const int32_t total = std::max<int32_t>(1, fStatsFileList ? fStatsFileList->Count() : 0);
      r.number_type = nd;
      r.count = static_cast<float>(e->data.n_files);
      r.total = total;
      // The share of all texts in the chosen display unit: as a percentage, 5 texts of 20 give 25.
      r.value = AsPercentOrPPMOfTotal(static_cast<float>(e->data.n_files), total, nd);
      r.number_label = u"text files";
      break;
    }
    case 4: r.value = static_cast<float>(e->data.overall_tokenfreq); break;
    case 5: r.value = static_cast<float>(e->AssociateCount()); break;
    default:
      // Columns after the standard ones are numbered from 0 for the parsed values, so column 8 is
      // parsed column 0.
      if (ACol >= kKWDBStandardColumns) return GetParsedValue(ACol - kKWDBStandardColumns, ARow);
      break;
  }
  return r;
}

void FinishKWDBNumericCell(TGrid_data_rec& c) {
  if (!c.cell_in_data || c.cell_filled || !c.is_numeric) return;
  CheckForDontShowConstAndDecimals(c);
  // Asked a second time because the call above can change the cell, for instance when it has no
  // value to show.
  if (c.is_numeric) wlcells::ColourPercentage(c);
}

TGrid_data_rec TKWDBList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  FinishKWDBNumericCell(c);
  return c;
}

void TKWDBList::CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) {
  // Column 3 is the share of texts, whose heading must name the unit in use. Other columns drop
  // the heading passed in and take the cell's text.
  if (kind == 3)
    heading = HeadingWithNumberType(heading, GetDisplayWordsPerMillion());
  else
    heading = cell.text;
}

TWordFreqAndSourceNum TKWDBList::GetNextCloudDatum() {
  TWordFreqAndSourceNum d;
  // The cursor moves on even past the last row. From there each call returns an empty datum until
  // cloud_cursor is set back to 0.
  const int32_t c = cloud_cursor++;
  if (const TKWDBEntry* e = Row(c)) {
    d.word = BaseWord(e->data.base_word_entry_number);
    d.freq = e->data.overall_tokenfreq;
    d.source_num = c + 1;
  }
  return d;
}

TSelectedStatsFilenames TKWDBList::SelectedStatsFilenames(int32_t OfADataRow) const {
  TSelectedStatsFilenames r;
  if (!fStatsFileList) return r;
  auto addRow = [&](const TKWDBEntry& e) {
    for (int32_t t : e.data.KWDB_file_numbers_1Based) {
      // Text numbers are 1-based, so text 1 is statistics row 0; numbers outside the list are
      // passed over.
      if (t < 1 || t > fStatsFileList->Count()) continue;
      const std::u16string name = fStatsFileList->EntryFullFilename(t - 1);
      // Rows often share texts, so a name already gathered is left out. The names keep the order
      // in which they were first met.
      if (name.empty() || std::find(r.names.begin(), r.names.end(), name) != r.names.end()) continue;
      r.names.push_back(name);
      r.added = true;
    }
  };
  if (OfADataRow < 0) {
    for (int32_t i = 0; i < Count(); ++i)
      if (const TKWDBEntry* e = Row(i)) addRow(*e);
  } else if (const TKWDBEntry* e = Row(OfADataRow)) {
    addRow(*e);
  }
  return r;
}

std::vector<std::u16string> TKWDBList::DetailsOfCurrentSettings() {
  std::vector<std::u16string> lines = TQSBaseLemmaMatchCapableList::DetailsOfCurrentSettings();
  lines.push_back(u"Database: total text files " + Num(database_total_text_files, 0));
  lines.push_back(u"Minimum key words per text for database " + Num(fSettings.min_kws_per_text, 0));
  // Fixed text: it does not depend on a setting.
  lines.push_back(u"Negative key words excluded: True");
  lines.push_back(u"Minimum texts for a database word " + Num(fSettings.min_database_freq, 0));
  lines.push_back(u"Associate procedure " + RelationshipAsString(fSettings.association_statistic));
  lines.push_back(u"Minimum associate strength " + Num(fSettings.min_association_strength, 2));
  lines.push_back(u"Minimum texts for an associate " + Num(fSettings.min_associate_texts, 0));
  return lines;
}

// ---- sorting -------------------------------------------------------------------------------------

int KWDBWordComparison(const TQSBaseLemmaMatchCapableList& list, const TQSBaseListObject& e,
                       const TQSBaseListObject* pivot) {
  if (!pivot) return 0;
  const TQSBaseHolder* h = list.Holder();
  const std::u16string x = e.MainWordOnly(), y = pivot->MainWordOnly();
  int c = h ? h->CompareStrings(x, y, false) : x.compare(y);
  // A comparison may return any positive or negative number; only its sign is kept.
  c = c < 0 ? -1 : c > 0 ? 1 : 0;
  if (list.typed_search && !list.MainSortAscends()) c = -c;
  return c;
}


const TSortKeyTable<TKWDBList>& TKWDBList::SortKeys() {
  using Keys = TSortKeyTable<TKWDBList>;
  using L = TKWDBList;
  using E = const TQSBaseListObject&;
  // Unchecked cast: the rows compared must be TKWDBEntry objects. The pivot is cast with a check
  // instead, and a null pivot makes the comparisons below return 0.
  static constexpr auto row = [](E e) -> const TKWDBEntry& { return static_cast<const TKWDBEntry&>(e); };
  // A whole number of the row against the pivot's.
  static constexpr auto ints = [](const L& list, E e, size_t l, auto value) {
    const TKWDBEntry* b = list.base_[l].pivot;
    return b ? list.IntegerComparison(value(row(e)), value(*b)) : 0;
  };
  static const Keys keys{
      {Keys::Key(0, [](L& list, E e, size_t l) { return KWDBWordComparison(list, e, list.base_[l].pivot); }),
      Keys::Key(1, [](L& list, E e, size_t l) { return ints(list, e, l, [](const TKWDBEntry& x) { return x.data.n_files; }); }),
      Keys::Key(3, [](L& list, E e, size_t l) {
        return ints(list, e, l, [](const TKWDBEntry& x) { return x.data.overall_tokenfreq; });
      }),
      Keys::Key(4, [](L& list, E e, size_t l) { return ints(list, e, l, [](const TKWDBEntry& x) { return x.AssociateCount(); }); }),
      Keys::Key(5, [](L& list, E e, size_t l) {
        // The list is captured because its settings decide whether clusters or associates are
        // counted.
        return ints(list, e, l, [&list](const TKWDBEntry& x) { return RelatedOrAssociates(list, x); });
      }),
      Keys::Key(6, [](L& list, E e, size_t) { return list.SortOnCategory(e); }),
      Keys::Key(
          7,
          [](L& list, E e, size_t l) {
            // Comparing words from their last letter brings equal endings together. The pivot's
            // reversed word is noted once when the pivot is set, while the row's is made anew for
            // each comparison.
            return list.BaseStringComparison(ReversedWord(e.MainWordOnly()), list.base_[l].reversed);
          },
          [](L& list, E p, size_t l) { list.base_[l].reversed = ReversedWord(p.MainWordOnly()); })},
      // Key 2 binds no comparison.
      {.unknown = Keys::TUnknownKey::kCleared,
       .every_pivot = [](L& list, E p, size_t l, int32_t) { list.base_[l].pivot = dynamic_cast<const TKWDBEntry*>(&p); }}};
  return keys;
}

void TKWDBList::Set1Sort(int32_t level, int32_t key) {
  SortKeys().SetLevel<TQSBaseLemmaMatchCapableList>(*this, level, key);
}

void TKWDBList::SetBase(const TQSBaseListObject& pivot, int32_t level) { SortKeys().NoteLevelPivot(*this, pivot, level); }

void TKWDBList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  // Key 1 is the number of texts; descending order puts the words key in the most texts first.
  Set1Sort(0, 1);
  SetSortAscending(0, false);
}

void TKWDBList::EnsureAlphabeticalAscendingSort() {
  SetSortSettingsToDefault(false);
  SetSortAlphabetical(0, true);
  Set1Sort(0, 0);
  // The default settings applied above leave level 0 descending, so the direction has to be turned
  // after the key is changed to the word.
  ToggleMainSortAscendsUntilAscending();
}

int32_t TKWDBList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  if (IsASetColumnColumn(column)) return 6;
  switch (column) {
    case 1: return word_sort_style == 1 ? 7 : 0;
    // Columns 2 and 3 share a key: the percentage divides the text count by the same total in
    // every row, so both give one order.
    case 2:
    case 3: return 1;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    default: return 0;
  }
}

int32_t TKWDBList::Find_Word(const std::u16string& w) {
  const TQSBaseHolder* h = Holder();
  // Looks at the rows one by one, so it works in any sort order and returns the first match. With
  // a holder, words equal under its collation count as the same.
  for (int32_t i = 0; i < Count(); ++i) {
    const TKWDBEntry* e = Row(i);
    if (!e) continue;
    const std::u16string x = e->MainWordOnly();
    if ((h ? h->CompareStrings(x, w, false) : x.compare(w)) == 0) return i;
  }
  return -1;
}

}  // namespace qs
