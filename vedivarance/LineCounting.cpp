// Line words for counting; see LineCounting.h.
#include "vedivarance/LineCounting.h"

#include "lemmatix.h"
#include "platform/char_kinds.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs::line_counting {

int32_t CopyLineText(const T_WholeHitlinerHolder& holder, int32_t row, std::u16string& text) {
  text.clear();
  const TVedivaranceEntry* e = holder.VedivaranceList().VedivaranceEntry(row);
  if (!e) return 0;
  const void* line = e->data().conc_line.get();
  if (!line || holder.WordLength(line) == 0) return 0;
  if ((row & 0xFF) == 0) rt::MaybeYield();
  text = TQSBaseHolder::DataPointerToString(line, holder.CodePage(), holder.Unicode());
  if (!holder.fSettings.CollocatesCaseSensitive)
    rt::UpperCaseInPlace(static_cast<uint32_t>(holder.TextSettings().lang.lcid), text.data(), text.size());
  return static_cast<int32_t>(text.size());
}

std::u16string WordAtSpanPosition(const T_WholeHitlinerHolder& holder, const THitlinerEntryRec& rec,
                                  const std::u16string& text, int32_t position) {
  if (position < 0 || position >= kSpanPositions) return {};
  const TSortInfoRec w = SortInfoAtPosition(rec, position);
  const int64_t start = int64_t{rec.base.midpoint} + w.start_position;
  const int64_t end = start + w.coll_length;
  if (w.coll_length <= 0 || start < 0 || end > static_cast<int64_t>(text.size())) return {};
  std::u16string word = text.substr(static_cast<size_t>(start), static_cast<size_t>(w.coll_length));
  const uint16_t* kinds = rt::CharKindTableW();
  while (!word.empty() && (kinds[word.back()] & (rt::C1_ALPHA | rt::C1_DIGIT)) == 0) word.pop_back();
  if (word.empty() || position == kSpanCentre || !holder.Using_Lemmalist) return word;
  const void* head = FoundInTheList(static_cast<uint8_t>(rt::CurrentTool()), word.c_str(), 1, 0);
  if (head) word = static_cast<const char16_t*>(head);
  return word;
}

}  // namespace qs::line_counting
