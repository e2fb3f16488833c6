// The statistics list's grid: the value of each statistic of a row (or of
// the overall row), the cells of the statistics grid and of the file-name
// grid, and which columns are empty.
#include <string>

#include "results/StatsList.h"
#include "platform/file_iterator.h"
#include "setstore7.h"

namespace qs {
namespace {

// Grid columns shown with decimals.
bool DecimalColumn(int32_t column) {
  // These are grid columns, one above the enum values: 9 is the standardised ratio's deviation, 11
  // and 12 word length, and the rest the means and deviations of the four text units. Their counts
  // (13, 16, 19, 22) are left out. Columns 7 and 8 get their share type in StatValue. A statistic
  // inserted in the enum means renumbering here by hand.
  switch (column) {
    case 9: case 11: case 12: case 14: case 15: case 17: case 18: case 20: case 21: case 23: case 24:
      return true;
    default:
      return false;
  }
}

// The shared per-million switch (2 percent, 3 per thousand, 4 per million).
uint8_t ShareDisplay() {
  const uint8_t v = GetDisplayWordsPerMillion();
  // A stored value outside 2 to 4 is shown as percent.
  return v >= nd_percent && v <= nd_per_million ? v : static_cast<uint8_t>(nd_percent);
}

const TText_stats_rec* UnitTriplet(const TOne_text_stats_data& d, int32_t first_column, int32_t column,
                                   int32_t* which) {
  const TText_stats_rec* units[4] = {&d.sentences, &d.paragraphs, &d.headings, &d.sections};
  // Each unit takes three columns in a row: count, mean, deviation. With first column 13, column
  // 17 gives k = 1 and remainder 1, the paragraph mean. Columns outside 13 to 24 would index past
  // the array, so the caller checks the range first.
  const int32_t k = (column - first_column) / 3;
  *which = (column - first_column) % 3;
  return units[k];
}

}  // namespace

uint8_t StatsFileStatus(const std::u16string& name) {
  const bool network = name.rfind(u"//", 0) == 0 || name.rfind(u"\\\\", 0) == 0;
  // Returns before the file lookup, so an unchecked network name costs no disk access when its
  // cell is drawn.
  if (network && !GetUNCNetworkFilesChecking()) return 0;
  rt::FoundFile f;
  return rt::FileDetails(name, &f) ? 1 : 2;
}

TNumberDisplayAndSinglesRec TQSStatsList::NumericalData(int32_t column, int32_t row) { return StatValue(column, row); }

TNumberDisplayAndSinglesRec TQSStatsList::StatValue(int32_t column, int32_t row) const {
  TNumberDisplayAndSinglesRec r;
  r.value = kNoNumber;
  const TOne_text_stats_data* d = nullptr;
  if (row < 0) {
    d = &Overall_stats;
  } else if (const TStatsEntry* e = Entry(row)) {
    d = &e->fdata;
  }
  // Answered before the test for a record, so a row number comes back even when the row has no
  // entry. Row 4 gives 5 and the overall row, -1, gives 0.
  if (column == 0) {
    r.value = static_cast<float>(row) + 1.0f;
    return r;
  }
  // Column 1 holds the name and so has no number. The upper limit also keeps the letter columns
  // below within slot 50.
  if (!d || column < 2 || column >= kStatsGridColumns) return r;
  if (DecimalColumn(column)) r.number_type = nd_decimals;
  switch (column) {
    case stats_textsize + 1: r.value = static_cast<float>(d->text_size); break;
    case stats_tokens + 1: r.value = static_cast<float>(d->tokens); break;
    case stats_tokens_used + 1: r.value = static_cast<float>(d->running_words_used.count); break;
    case stats_sum_of_running_words_used_in_list + 1: r.value = static_cast<float>(d->sum_of_running_words_used); break;
    case stats_types + 1: r.value = static_cast<float>(d->types); break;
    case stats_type_token_ratio + 1:
      // Leaves the value at kNoNumber, so a text without running words has no ratio and nothing is
      // divided by zero.
      if (d->running_words_used.count == 0) break;
      r.number_type = ShareDisplay();
      r.number_label = kQSTokens;
      r.total = d->running_words_used.count;
      r.count = static_cast<float>(d->types);
      r.value = AsPercentOrPPMOfTotal(r.count, r.total, r.number_type);
      break;
    case stats_standardised_ttr + 1:
      if (d->sttr_basis <= 0) break;
      r.number_type = ShareDisplay();
      r.number_label = kQSTokens;
      r.total = d->sttr_basis;
      r.count = d->sttr.mean;
      r.value = AsPercentOrPPMOfTotal(r.count, r.total, r.number_type);
      break;
    case stats_standardised_ttr_sd + 1:
      if (d->sttr_basis <= 0) break;
      r.number_label = kQSTokens;
      r.total = d->sttr_basis;
      r.count = d->sttr.sd;
      // The deviation as a percentage of the basis: 20 on a basis of 1000 gives 2.0. The type
      // stays at the decimals set before the switch.
      r.value = static_cast<float>(double(d->sttr.sd) * 100.0 / d->sttr_basis);
      break;
    case stats_standardised_ttr_basis + 1: r.value = static_cast<float>(d->sttr_basis); break;
    // Worked out from the length counts at each call, so a change to those counts shows without
    // any refresh.
    case stats_word_length_mean + 1: r.value = MeanAndSDWordLength(*d).mean; break;
    case stats_word_length_sd + 1: r.value = MeanAndSDWordLength(*d).sd; break;
    case stats_numbers_removed + 1: r.value = static_cast<float>(d->numbers_removed); break;
    case stats_stoplist_tokens_removed + 1: r.value = static_cast<float>(d->stoplist_tokens_removed); break;
    case stats_stoplist_types_removed + 1: r.value = static_cast<float>(d->stoplist_types_removed); break;
    default:
      if (column >= stats_sentences + 1 && column <= stats_section_sd + 1) {
        int32_t which = 0;
        const TText_stats_rec* t = UnitTriplet(*d, stats_sentences + 1, column, &which);
        r.value = which == 0 ? static_cast<float>(t->count) : which == 1 ? t->mean : t->sd;
      } else if (column >= stats_01_letter + 1) {
        // Column 28 reads slot 1 and column 77 reads slot 50.
        r.value = static_cast<float>(d->word_lengths[column - stats_01_letter]);
      }
      break;
  }
  return r;
}

TGrid_data_rec TQSStatsList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (row < 0 || row >= TotalRowCount() || c.cell_filled) return c;
  // Turns the grid row into an entry index, with -1 for the overall row. With three texts the grid
  // has four rows: row 0 is the overall row and row 2 is entry 1.
  const int32_t e = ConvertedForOverallCount(row);
  const TStatsEntry* entry = e >= 0 ? Entry(e) : nullptr;
  // A missing entry must not be confused with the overall row, which also has a null entry but a
  // negative index.
  if (e >= 0 && !entry) return c;
  if (grid_kind == kFileNameGridKind) {
    if (c.true_col == 0) {
      const std::string n = std::to_string(row + 1);
      c.text = std::u16string(n.begin(), n.end());
      c.cell_kind = gdk_text;
      c.is_numeric = false;
    } else if (c.true_col == 1 && entry) {
      c.text = entry->DataFormatted().filename;
      c.cell_kind = gdk_text;
      c.is_numeric = false;
      c.file_status = StatsFileStatus(c.text);
    }
  } else {
    // Drops whatever numbers the base call left, so that a name cell carries none.
    c.numbers = TNumberDisplayAndSinglesRec{};
    if (c.true_col == 1) {
      c.text = entry ? entry->fdata.filename : std::u16string(kQSOverall);
      c.cell_kind = gdk_text;
      c.is_numeric = false;
    } else if (c.true_col == 0) {
      if (entry) {
        const std::string n = std::to_string(e + 1);
        c.text = std::u16string(n.begin(), n.end());
      } else {
        c.text.clear();
      }
      // The overall row has no row number: its text is empty and its value is kNoNumber.
      c.numbers.value = entry ? static_cast<float>(e + 1) : kNoNumber;
      c.cell_kind = gdk_number;
      c.is_numeric = entry != nullptr;
    } else {
      // e is passed on as it is, since StatValue reads -1 as the overall row too.
      c.numbers = StatValue(c.true_col, e);
      c.cell_kind = gdk_number;
      c.is_numeric = true;
    }
  }
  c.cell_in_data = true;
  CheckForDontShowConstAndDecimals(c);
  c.cell_filled = true;
  return c;
}

bool TQSStatsList::IsEmptyDataColumn(int32_t column) const {
  if (column == 0 || column == 1) return TQSBaseLemmaMatchCapableList::IsEmptyDataColumn(column);
  const int32_t n = Count();
  if (n == 0) return true;
  // Every row shown, the overall row included.
  for (int32_t g = 0; g < TotalRowCount(); ++g) {
    // With two or more texts g = 0 becomes -1, the overall row; with one text it is entry 0.
    const float v = StatValue(column, g - OverallCount()).value;
    // Zeros count as empty just like missing numbers, so a list whose texts have no headings
    // reports the heading columns as empty. The first positive value ends the search.
    if (v != kNoNumber && v > 0) return false;
  }
  return true;
}

}  // namespace qs
