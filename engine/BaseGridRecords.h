// The records of one grid cell that a list hands to displays and exports:
// the numeric record TNumberDisplayAndSinglesRec and the cell record
// TGrid_data_rec. Both live in memory only (never stored), so they hold
// ordinary strings and vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qs {

// A cell that holds no number.
inline constexpr float kNoNumber = -999999.0f;

// How a number is shown (TNumberDisplay). The display kinds 1-4 are shown
// with decimals; the shared per-million switch (GetDisplayWordsPerMillion)
// holds 2, 3 or 4.
enum TNumberDisplay : uint8_t {
  nd_plain = 0,        // a count, shown rounded to an integer
  nd_decimals = 1,     // a number with decimals
  nd_percent = 2,      // a percentage (per hundred)
  nd_per_thousand = 3, // per thousand
  nd_per_million = 4,  // per million
};

// A cell's numeric record.
struct TNumberDisplayAndSinglesRec {
  uint8_t number_type = nd_plain;  // TNumberDisplay
  float count = 0;                 // the part (e.g. types)
  float value = 0;                 // what is shown and sorted
  int32_t total = 0;               // the whole (e.g. tokens)
  std::u16string number_label;     // what the total counts
};

// The data kind of a cell (TGrid_data_rec.data_kind).
enum TGridDataKind : uint8_t {
  gdk_text = 0,
  gdk_number = 1,
  gdk_plot = 2,
  gdk_date = 3,
  gdk_timeline = 4,
};

// One grid cell, filled first by the list engine's DrawgridDataRec and then by
// a list's override.
struct TGrid_data_rec {
  uint8_t kind = 0;          // 6: a vedivarance line
  uint8_t cell_kind = 0;     // TGridDataKind
  int32_t true_col = -1;     // the list's column number (-1: none)
  int32_t grid_col = -1;     // the grid column asked for
  int32_t data_row = -1;     // the entry index (-1: heading or overall row)
  bool cell_in_data = false; // the cell shows an entry of the list
  bool cell_filled = false;  // the list has filled the cell completely
  bool is_numeric = false;   // numbers holds the value
  bool is_main_column = false;
  bool include = true;       // the column is shown (exports skip it otherwise)
  bool shows_joined_data = false;
  bool colour_percentages = false;
  uint32_t cell_colour = 0;
  uint8_t file_status = 0;   // 0 unknown, 1 present, 2 missing
  std::u16string heading_text;
  std::u16string text;
  std::u16string second_text;
  // Affixes of a word cell, shown around the text when show_affixes is set.
  std::u16string prefix;
  std::u16string suffix;
  bool show_affixes = false;
  TNumberDisplayAndSinglesRec numbers;
  uint8_t decimals = 0;      // decimals of a number shown with decimals
  double date = 0;           // Julian date (cell_kind gdk_date)
  uint8_t date_format = 0;
  // plot and timeline cells
  std::vector<int32_t> plot_positions;
  std::vector<std::u16string> plot_contexts;  // a plot cell's context of each position
  int32_t plot_words = 0;
  int32_t plot_largest_words = 0;
  int32_t plot_all_words = 0;
  // timeline cells: the row's record in its stored form (the timeline entry's stream)
  std::vector<uint8_t> timeline_record;
  // vedivarance line cells
  int32_t hit_position = 0;
  int32_t hit_length = 0;
  int32_t cut_position = 0;
  int32_t tag_number = 0;    // a tag-context cell's tag number (1-based; 0: none)
};

// The cell's text with the affixes that apply.
inline std::u16string RelevantAffixesOfStringData(const TGrid_data_rec& cell) {
  return cell.show_affixes ? cell.prefix + cell.text + cell.suffix : cell.text;
}

}  // namespace qs
