// The holder's plot choices: how the rows of a vedivarance plot are grouped
// and ordered. Nothing in the system fills the groupings; the holder's owner
// may fill them before it asks for a grouped plot.
#pragma once

#include <cstdint>
#include <vector>

namespace qs {

struct TConcplotChoices {
  // Groups of 0-based text numbers; each inner array is one group.
  std::vector<std::vector<int32_t>> file_groups;
  // Groups of 0-based search-word numbers.
  std::vector<std::vector<int32_t>> sw_groups;
  // Rows run text by text, with the search words inside each text.
  bool plot_files_before_sws = false;
};

}  // namespace qs
