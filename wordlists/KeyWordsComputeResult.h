// What a keywords computation is asked to walk and what it answers; the
// word-list holder's comparison of two word lists and the keywords layer
// share them.
#pragma once

#include <cstdint>

namespace qs {

// How much of the two lists a keywords computation walks: 0 the study list
// only; 1 the reference list as well (words absent from the study list can
// be key).
using TKWHandlingAmount = uint8_t;
inline constexpr TKWHandlingAmount kw_handle_study_only = 0;
inline constexpr TKWHandlingAmount kw_handle_both_lists = 1;

// The result of a keywords computation.
struct TQSComputeResultRec {
  bool OK = false;
  bool found_none = false;
  bool zip_failure = false;
  bool suspended = false;
  bool insufficient_texts = false;
};

}  // namespace qs
