// The tags of a vedivarance's texts as kept with the vedivarance: owned by
// the holder (saved in the file), read by the list when it shows a line.
#pragma once

#include <vector>

#include "reader/TagSwapLists.h"

namespace qs {

// A tag of the vedivarance's texts as kept with the vedivarance.
struct TVisibleTagRec {
  TStoredTagRec tag{};
  bool sem_colorir = false;
};
using TarrayOfSavedTags = std::vector<TVisibleTagRec>;

}  // namespace qs
