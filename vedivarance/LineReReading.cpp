// Re-reading a vedivarance line from its source text: the text reader is
// run over the part of the text around the line's hit to rebuild it with
// more context (TVedivaranceList::HitlinerData with rereading).
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/file_iterator.h"
#include "reader/TagHandler.h"
#include "vedivarance/HitlinerBufferProcessor.h"
#include "vedivarance/LineText.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {

void TVedivaranceList::ReReadLineFromSource(TVedivaranceEntry& e) {
  auto* holder = dynamic_cast<T_WholeHitlinerHolder*>(Holder());
  if (!holder || !file_list) return;
  THitlinerEntryRec& rec = e.MutableData();
  const int32_t n = FileIndexOfNumber(rec.base.filename_num_original);
  const THitlinerFilenameEntryRecPlus file = file_list->GetAnEntryRec(n, true);
  rt::FoundFile found;
  const bool present = file_list->RowOf(n, true) >= 0 && file.base.filestatus < fs_missing &&
                       !file.base.full_filename.empty() && rt::FileDetails(file.base.full_filename, &found);
  if (!present) {
    file_list->SetAFileStatus(n, true, fs_missing);
    return;
  }
  const int32_t busy = ListBusy();
  SetListBusy(5);
  file_list->SetAFileStatus(n, true, fs_present);
  const int32_t wanted = std::min(rec.base.conc_line_chars + kReReadMoreCharacters, kMaxCharactersToSave);
  TChosenFileDetailsFullRec d{};
  const std::u16string& full = file.base.full_filename;
  const size_t slash = full.find_last_of(u"/\\");
  d.folder = slash == std::u16string::npos ? std::u16string() : full.substr(0, slash + 1);
  d.short_name = slash == std::u16string::npos ? full : full.substr(slash + 1);
  if (holder->TextTagHandler) holder->TextTagHandler->RefreshFromSettings(holder->TextTranslateTagHandler);
  {
    THitlinerBufferProcessor reader(holder, false, nullptr, &holder->SearchWords(), nullptr, nullptr, nullptr, nullptr,
                                    lt_vedivarance, holder->RequiringPrecomposedCharacters(), false, d,
                                    holder->TextTagHandler);
    reader.SetCharactersToSaveOnDisk(wanted);
    reader.SpareBufferSize = static_cast<uint32_t>(2 * wanted) * (holder->Unicode() ? 2u : 1u);
    const uint32_t half = static_cast<uint32_t>(wanted / 2);
    reader.StartReadingFrom = rec.base.byte_position > half ? rec.base.byte_position - half : 0;
    reader.KnownBytePosition = static_cast<int32_t>(rec.base.byte_position);
    reader.fKnownHitlinerEntryPtr = &rec;
    reader.SetReadTheWholeFile(false);
    fAtFileEdge[0] = reader.StartReadingFrom == 0;
    if (reader.SetupTheBuffer() && reader.ReadAndProcess(-1))
      fAtFileEdge[1] = int64_t{reader.LastChunkEndedAt()} >= found.size;
  }
  // A line whose text holds fewer characters keeps the larger figure, so that
  // it is read again only until the figure passes the limit.
  rec.base.conc_line_chars = std::max(rec.base.conc_line_chars, wanted);
  SetListBusy(busy);
}

}  // namespace qs
