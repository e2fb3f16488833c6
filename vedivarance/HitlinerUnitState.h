// The state the text readers of a run share (one copy in the library, in
// HitlinerBufferProcessor.cpp): the list being filled, the text units' line
// counts, the exclusion window and the tag handler. The holder sets the
// exclusion window before a run.
#pragma once

#include <array>
#include <cstdint>

namespace qs {

class TVedivaranceList;
class TTextTagHandler;

// The state the processors of a run share (one copy in the library).
struct THitlinerUnitState {
  TVedivaranceList* list = nullptr;
  // Per text unit (1 sentences, 2 paragraphs, 3 headings, 4 sections; 0 unused):
  // a line was added since the unit's last end, and the row count then.
  std::array<bool, 5> line_added{};
  std::array<int32_t, 5> counts{};
  // Per text unit: the first row of the lines of the unit still open when a
  // chunk ended (-1: none), and that unit's number. Their length so far is
  // made whole when the unit ends in a later chunk, or with the text.
  std::array<int32_t, 5> open_from{-1, -1, -1, -1, -1};
  std::array<int32_t, 5> open_number{};
  // The exclusion window: two sort positions.
  int32_t exclusion_left = 50;
  int32_t exclusion_right = 50;
  TTextTagHandler* tag_handler = nullptr;
  bool tag_file_tag_met = false;
};
THitlinerUnitState& HitlinerUnitState();

}  // namespace qs
