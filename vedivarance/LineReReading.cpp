// Re-reading a vedivarance line from its source text: the text reader is
// run over the part of the text around the line's hit to rebuild it with
// more context (TVedivaranceList::HitlinerData with rereading).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdint>
#include <string>

#include "platform/file_iterator.h"
#include "reader/TagHandler.h"
#include "vedivarance/HitlinerBufferProcessor.h"
#include "vedivarance/LineText.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {

bool TVedivaranceList::ReadLineAgain(THitlinerEntryRec& rec, int32_t wanted, uint32_t left_bytes,
                                     uint32_t window_bytes, const THitlinerEntryRec* as_searched) {
  auto* holder = dynamic_cast<T_WholeHitlinerHolder*>(Holder());
  if (!holder || !file_list) return false;
  const int32_t n = FileIndexOfNumber(rec.base.filename_num_original);
  const THitlinerFilenameEntryRecPlus file = file_list->GetAnEntryRec(n, true);
  rt::FoundFile found;
  const bool present = file_list->RowOf(n, true) >= 0 && file.base.filestatus < fs_missing &&
                       !file.base.full_filename.empty() && rt::FileDetails(file.base.full_filename, &found);
  // Reading a short line's text again leaves the file statuses as they are:
  // it is how the line is shown, not a look at its text.
  if (!present) {
    if (!as_searched) file_list->SetAFileStatus(n, true, fs_missing);
    return false;
  }
  const int32_t busy = ListBusy();
  SetListBusy(5);
  if (!as_searched) file_list->SetAFileStatus(n, true, fs_present);
  TChosenFileDetailsFullRec d{};
  const std::u16string& full = file.base.full_filename;
  const size_t slash = full.find_last_of(u"/\\");
  d.folder = slash == std::u16string::npos ? std::u16string() : full.substr(0, slash + 1);
  d.short_name = slash == std::u16string::npos ? full : full.substr(slash + 1);
  if (holder->TextTagHandler) holder->TextTagHandler->RefreshFromSettings(holder->TextTranslateTagHandler);
  bool read = false;
  {
    // No search words: a reading of one line leaves their counts of hits alone.
    THitlinerBufferProcessor reader(holder, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    lt_vedivarance, holder->RequiringPrecomposedCharacters(), false, d,
                                    holder->TextTagHandler);
    reader.SetCharactersToSaveOnDisk(wanted);
    reader.SpareBufferSize = window_bytes;
    reader.StartReadingFrom = rec.base.byte_position > left_bytes ? rec.base.byte_position - left_bytes : 0;
    if (as_searched && as_searched->chunk_to > as_searched->chunk_from) {
      const THitlinerEntryRec& kept = *as_searched;
      // Within the bytes the search read, from exactly where it began and to
      // where it ended when the window reaches them, decoded as it decoded
      // them. The window's end is kept: within the search's bytes, the text
      // went on past it, and what the cut there changes lies well past the line.
      uint32_t end = std::min<uint64_t>(uint64_t{reader.StartReadingFrom} + window_bytes, UINT32_MAX);
      reader.StartReadingFrom = std::max(reader.StartReadingFrom, kept.chunk_from);
      end = std::min(end, kept.chunk_to);
      reader.KeepWindowEnd = true;
      reader.ExactWindowStart = true;
      reader.WindowDecodedAs = kept.by_code_page ? 2 : 1;
      window_bytes = end > reader.StartReadingFrom ? end - reader.StartReadingFrom : 0;
      reader.SpareBufferSize = window_bytes + 2;
    }
    reader.KnownBytePosition = static_cast<int32_t>(rec.base.byte_position);
    reader.fKnownHitlinerEntryPtr = &rec;
    if (as_searched && holder->Unicode() && rec.base.hit_characters > 0) {
      const void* hit = LineUnitsAt(*as_searched, static_cast<size_t>(std::max<int16_t>(as_searched->base.midpoint, 0)),
                                    static_cast<size_t>(rec.base.hit_characters), true);
      if (hit) reader.KnownHitText.assign(static_cast<const char16_t*>(hit), static_cast<size_t>(rec.base.hit_characters));
    }
    reader.SetReadTheWholeFile(false);
    fAtFileEdge[0] = reader.StartReadingFrom == 0;
    read = reader.SetupTheBuffer() && reader.ReadAndProcess(-1);
    if (read) fAtFileEdge[1] = int64_t{reader.LastChunkEndedAt()} >= found.size;
  }
  SetListBusy(busy);
  return read;
}

void TVedivaranceList::ReReadLineFromSource(TVedivaranceEntry& e) {
  THitlinerEntryRec& rec = e.MutableData();
  const int32_t wanted = std::min(rec.base.conc_line_chars + kReReadMoreCharacters, kMaxCharactersToSave);
  const uint32_t window = static_cast<uint32_t>(2 * wanted) * (Holder() && Holder()->Unicode() ? 2u : 1u);
  if (!ReadLineAgain(rec, wanted, static_cast<uint32_t>(wanted / 2), window)) return;
  // The line is whole now, whatever it was.
  rec.kept_from = -1;
  // A line whose text holds fewer characters keeps the larger figure, so that
  // it is read again only until the figure passes the limit.
  rec.base.conc_line_chars = std::max(rec.base.conc_line_chars, wanted);
}

// ---- lines kept short ----

namespace {

int64_t& WholeLineBytesForTests() {
  static int64_t bytes = -1;
  return bytes;
}

}  // namespace

void TVedivaranceList::SetWholeLineBytesForTests(int64_t bytes) { WholeLineBytesForTests() = bytes; }

void TVedivaranceList::ResetWholeLineBytes() {
  const int64_t set = WholeLineBytesForTests();
  whole_line_bytes_left_.store(set >= 0 ? set : kWholeLineBytes, std::memory_order_relaxed);
}

bool TVedivaranceList::TakeWholeLineBytes(int64_t bytes) {
  if (whole_line_bytes_left_.load(std::memory_order_relaxed) >= bytes &&
      whole_line_bytes_left_.fetch_sub(bytes, std::memory_order_relaxed) >= bytes)
    return true;
  // Spent: every later line of the search is kept short.
  whole_line_bytes_left_.store(0, std::memory_order_relaxed);
  return false;
}

THolderWord TVedivaranceList::WholeLineOf(const TVedivaranceEntry& e) const {
  const THitlinerEntryRec& rec = e.data();
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  const size_t unit = unicode ? 2 : 1;
  const size_t units = static_cast<size_t>(std::max(rec.whole_units, 0));
  const size_t text = std::min(static_cast<size_t>(std::max(rec.text_units, 0)), units);
  auto make = [&](const void* from, size_t count) {
    // The text, then spaces to the whole length, then the zero.
    void* w = unicode ? static_cast<void*>(AllocWordW(units)) : static_cast<void*>(AllocWordA(units));
    auto* out = static_cast<char*>(w);
    if (count > 0) std::memcpy(out, from, count * unit);
    for (size_t i = count; i < units; ++i) {
      if (unicode) reinterpret_cast<char16_t*>(out)[i] = u' ';
      else out[i] = ' ';
    }
    return THolderWord(w);
  };
  if (rec.kept_from < 0) {
    const size_t whole = WholeLineUnits(rec, unicode);
    void* w = unicode ? static_cast<void*>(AllocWordW(whole)) : static_cast<void*>(AllocWordA(whole));
    CopyLineShape(rec, unicode, w);
    return THolderWord(w);
  }
  // The line read again holds the whole text at the same distance from its
  // hit; a search line cut short at the end of a chunk holds less than the
  // read, so only the line's own units are taken.
  const int32_t wanted = short_line_characters > 0 ? short_line_characters : rec.base.conc_line_chars;
  auto* self = const_cast<TVedivaranceList*>(this);
  const bool edges[2] = {fAtFileEdge[0], fAtFileEdge[1]};
  THolderWord found;
  // Characters of one byte, then of up to four; then the whole of the
  // bytes the search read (exact, slower: a rare line whose text needs it).
  for (const uint32_t bytes_a_character : {1u, 4u, 0u}) {
    THitlinerEntryRec again;
    again.base = rec.base;
    // Tags and markers around the line are met as the search met them.
    constexpr uint32_t kAround = 2048;
    const uint32_t side = bytes_a_character == 0 ? UINT32_MAX / 4
                                                  : static_cast<uint32_t>(wanted) * bytes_a_character / 2 + kAround;
    const uint32_t window = bytes_a_character == 0 ? UINT32_MAX / 2 : 2 * side + static_cast<uint32_t>(rec.base.hit_characters) * 4;
    if (!self->ReadLineAgain(again, wanted, side, window, &rec)) break;
    const int64_t shift = int64_t{again.base.midpoint} - rec.base.midpoint;
    const size_t got = WholeLineUnits(again, unicode);
    if (shift < 0 || static_cast<size_t>(shift) + text > got) continue;
    THolderWord candidate = make(static_cast<const char*>(again.conc_line.get()) + static_cast<size_t>(shift) * unit, text);
    if (rec.whole_hash == 0 || WholeLineHash(candidate.get(), units, unicode) == rec.whole_hash) {
      found = std::move(candidate);
      break;
    }
  }
  self->fAtFileEdge[0] = edges[0];
  self->fAtFileEdge[1] = edges[1];
  if (found) return found;
  // The kept part at its place: the words the line was sorted and counted by.
  THolderWord w = make(nullptr, 0);
  CopyLineShape(rec, unicode, w.get());
  return w;
}

}  // namespace qs
