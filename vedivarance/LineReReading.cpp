// Re-reading a vedivarance line from its source text: the text reader is
// run over the part of the text around the line's hit to rebuild it with
// more context (TVedivaranceList::HitlinerData with rereading).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_iterator.h"
#include "platform/process_state.h"
#include "reader/TagHandler.h"
#include "setstore7.h"
#include "vedivarance/HitlinerBufferProcessor.h"
#include "vedivarance/LineText.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {

namespace {
std::atomic<int64_t> line_readings{0};

// Lines read again from their texts are read whole: the text reader ends at
// a stop request, and a line read short would be given as its kept part
// padded with spaces. A stop asked before (left from an earlier run, or
// asked during a pass, which looks for it between its rows) is held back
// while the lines are read and stands again afterwards.
class TStopHeldBack {
 public:
  TStopHeldBack() : held_(rt::StopState()) {
    if (held_ != 0) rt::SetStopState(0);
  }
  ~TStopHeldBack() {
    if (held_ > rt::StopState()) rt::SetStopState(held_);
  }
  TStopHeldBack(const TStopHeldBack&) = delete;
  TStopHeldBack& operator=(const TStopHeldBack&) = delete;

 private:
  int32_t held_;
};
}  // namespace

int64_t TVedivaranceList::LineReadingsForTests() { return line_readings.load(); }

bool TVedivaranceList::RunLineReader(const THitlinerEntryRec& rec, int32_t wanted, bool as_searched,
                                     const std::function<void(THitlinerBufferProcessor&)>& set_up, bool for_search,
                                     const std::function<void(THitlinerBufferProcessor&)>& after_read) {
  if (!for_search) line_readings.fetch_add(1, std::memory_order_relaxed);
  auto* holder = dynamic_cast<T_WholeHitlinerHolder*>(Holder());
  if (!holder || !file_list) return false;
  const int32_t n = FileIndexOfNumber(rec.base.filename_num_original);
  const THitlinerFilenameEntryRecPlus file = file_list->GetAnEntryRec(n, true);
  rt::FoundFile found;
  const bool present = file_list->RowOf(n, true) >= 0 && file.base.filestatus < fs_missing &&
                       !file.base.full_filename.empty() && rt::FileDetails(file.base.full_filename, &found);
  // Reading a short line's text again leaves the file statuses and the
  // file-edge flags as they are: it is how the line is shown, not a look at its text.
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
  // The reader finds its text markers in the shared block: the holder's, as
  // the search had them.
  SetTextSettingsStandardMarkers(holder->TextSettings().standard_markers);
  if (holder->TextTagHandler) holder->TextTagHandler->RefreshFromSettings(holder->TextTranslateTagHandler);
  bool read = false;
  {
    // No search words: a reading of one line leaves their counts of hits alone.
    THitlinerBufferProcessor reader(holder, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    lt_vedivarance, holder->RequiringPrecomposedCharacters(), false, d,
                                    holder->TextTagHandler);
    reader.SetCharactersToSaveOnDisk(wanted);
    reader.SetReadTheWholeFile(false);
    set_up(reader);
    read = reader.SetupTheBuffer() && reader.ReadAndProcess(-1);
    if (read && after_read) after_read(reader);
    // Where the read lay in its text, for the line shown with more context.
    if (!as_searched) {
      fAtFileEdge[0] = reader.StartReadingFrom == 0;
      if (read) fAtFileEdge[1] = int64_t{reader.LastChunkEndedAt()} >= found.size;
    }
  }
  SetListBusy(busy);
  return read;
}

namespace {

// Within the bytes the search read the short line from, from exactly where
// it began and to where it ended when the window reaches them, decoded as it
// decoded them. The window's end is kept: within the search's bytes the text
// went on past it, and what the cut there changes lies well past the line.
void ReadAsSearched(THitlinerBufferProcessor& reader, const THitlinerEntryRec& kept, uint32_t start, uint64_t end) {
  reader.StartReadingFrom = std::max(start, kept.chunk_from);
  end = std::min<uint64_t>(end, kept.chunk_to);
  reader.KeepWindowEnd = true;
  reader.ExactWindowStart = true;
  reader.WindowDecodedAs = kept.by_code_page ? 2 : 1;
  reader.SpareBufferSize = static_cast<uint32_t>(end > reader.StartReadingFrom ? end - reader.StartReadingFrom : 0) + 2;
}

// The hit's text as the short line holds it (empty when it does not).
std::u16string HitTextOf(const THitlinerEntryRec& kept, bool unicode) {
  if (!unicode || kept.base.hit_characters <= 0) return {};
  std::u16string wide;
  const void* hit = LineUnitsAt(kept, static_cast<size_t>(std::max<int16_t>(kept.base.midpoint, 0)),
                                static_cast<size_t>(kept.base.hit_characters), true, wide);
  return hit ? std::u16string(static_cast<const char16_t*>(hit), static_cast<size_t>(kept.base.hit_characters))
             : std::u16string();
}

// What a reading that builds `lines` again looks for: each line is built
// into its own record of `again` (its fixed figures copied), its hit found
// by its text.
std::vector<THitlinerBufferProcessor::TKnownLine> KnownLinesFor(const std::vector<const THitlinerEntryRec*>& lines,
                                                                bool unicode, std::vector<THitlinerEntryRec>& again) {
  again.clear();
  again.resize(lines.size());
  std::vector<THitlinerBufferProcessor::TKnownLine> known(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    again[i].base = lines[i]->base;
    known[i].rec = &again[i];
    known[i].hit_text = HitTextOf(*lines[i], unicode);
  }
  return known;
}

}  // namespace

bool TVedivaranceList::ReadLineAgain(THitlinerEntryRec& rec, int32_t wanted, uint32_t left_bytes,
                                     uint32_t window_bytes, const THitlinerEntryRec* as_searched,
                                     uint32_t probe_bytes) {
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  return RunLineReader(rec, wanted, as_searched != nullptr, [&](THitlinerBufferProcessor& reader) {
    reader.WindowProbeBytes = probe_bytes;
    const uint32_t pos = rec.base.byte_position;
    reader.SpareBufferSize = window_bytes;
    reader.StartReadingFrom = pos > left_bytes ? pos - left_bytes : 0;
    if (as_searched && as_searched->chunk_to > as_searched->chunk_from)
      ReadAsSearched(reader, *as_searched, reader.StartReadingFrom, uint64_t{reader.StartReadingFrom} + window_bytes);
    reader.KnownBytePosition = static_cast<int32_t>(pos);
    reader.fKnownHitlinerEntryPtr = &rec;
    if (as_searched) reader.KnownHitText = HitTextOf(*as_searched, unicode);
  });
}

int32_t TVedivaranceList::BuildLinesFromSource(const std::vector<int32_t>& rows, int32_t wanted, uint32_t from,
                                               uint32_t window_bytes) {
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  // Built aside from the lines' fixed figures; taken over when built.
  std::vector<THitlinerEntryRec*> recs;
  for (int32_t row : rows)
    if (THitlinerEntryRec* rec = MutableHitlinerData(row)) recs.push_back(rec);
  if (recs.empty()) return 0;
  std::vector<THitlinerEntryRec> again;
  std::vector<THitlinerBufferProcessor::TKnownLine> known =
      KnownLinesFor(std::vector<const THitlinerEntryRec*>(recs.begin(), recs.end()), unicode, again);
  // The bytes the window was read from and how they were decoded.
  uint32_t read_from = from, read_to = from + window_bytes;
  bool by_code_page = recs.front()->by_code_page;
  const bool read = RunLineReader(
      *recs.front(), wanted, true,
      [&](THitlinerBufferProcessor& reader) {
        reader.SpareBufferSize = window_bytes;
        reader.StartReadingFrom = from;
        reader.KnownLines = std::move(known);
        reader.KnownLineWithPositions = true;
      },
      true,
      [&](THitlinerBufferProcessor& reader) {
        read_from = static_cast<uint32_t>(reader.ChunkStartByte());
        read_to = static_cast<uint32_t>(reader.LastChunkEndedAt());
        by_code_page = reader.DecodedByCodePage();
      });
  if (!read) return 0;
  int32_t built = 0;
  for (size_t i = 0; i < recs.size(); ++i) {
    THitlinerEntryRec& a = again[i];
    if (!a.conc_line || (Holder() && Holder()->WordLength(a.conc_line.get()) == 0)) continue;
    THitlinerEntryRec* rec = recs[i];
    rec->base = a.base;
    rec->conc_line = std::move(a.conc_line);
    // Held whole from now on: a short line's text would be read again from
    // its chunk, where it was cut.
    rec->kept_from = -1;
    rec->kept_narrow = false;
    rec->strip = TLineStripRef();
    rec->strip_at = 0;
    rec->text_units = static_cast<int32_t>(WholeLineUnits(*rec, unicode));
    rec->chunk_from = read_from;
    rec->chunk_to = read_to;
    rec->by_code_page = by_code_page;
    rec->tag_positions_in_line = std::move(a.tag_positions_in_line);
    rec->MutableRare().other_left_collocs = std::move(a.MutableRare().other_left_collocs);
    rec->MutableRare().other_right_collocs = std::move(a.MutableRare().other_right_collocs);
    if (a.tag_context()) rec->MutableRare().tag_context = std::move(a.MutableRare().tag_context);
    ++built;
  }
  return built;
}

void TVedivaranceList::ReReadLineFromSource(TVedivaranceEntry& e) {
  THitlinerEntryRec& rec = e.MutableData();
  // A short line is made whole first: a read that builds nothing leaves it whole.
  if (rec.kept_from >= 0) {
    THolderWord whole = WholeLineOf(e);
    rec.conc_line = std::move(whole);
    rec.kept_from = -1;
    rec.kept_narrow = false;
    rec.strip.reset();
  }
  const int32_t wanted = std::min(rec.base.conc_line_chars + kReReadMoreCharacters, kMaxCharactersToSave);
  const uint32_t window = static_cast<uint32_t>(2 * wanted) * (Holder() && Holder()->Unicode() ? 2u : 1u);
  if (!ReadLineAgain(rec, wanted, static_cast<uint32_t>(wanted / 2), window)) return;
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

int64_t& LineStripBytesForTests() {
  static int64_t bytes = -1;
  return bytes;
}

}  // namespace

void TVedivaranceList::SetWholeLineBytesForTests(int64_t bytes) { WholeLineBytesForTests() = bytes; }
void TVedivaranceList::SetLineStripBytesForTests(int64_t bytes) { LineStripBytesForTests() = bytes; }

void TVedivaranceList::ResetWholeLineBytes() {
  const int64_t set = WholeLineBytesForTests();
  whole_line_bytes_left_.store(set >= 0 ? set : kWholeLineBytes, std::memory_order_relaxed);
  const int64_t strips = LineStripBytesForTests();
  strip_bytes_left_.store(strips >= 0 ? strips : kLineStripBytes, std::memory_order_relaxed);
  // The strips of earlier lines keep their file; this search makes its own.
  std::lock_guard<std::mutex> lock(strip_file_mu_);
  strip_file_.reset();
  strip_file_tried_ = false;
}

std::shared_ptr<rt::ScratchFile> TVedivaranceList::StripFile() {
  std::lock_guard<std::mutex> lock(strip_file_mu_);
  if (!strip_file_tried_) {
    strip_file_tried_ = true;
    strip_file_ = rt::ScratchFile::Make();
  }
  return strip_file_;
}

namespace {

// Takes bytes from a budget shared by the search's threads while they fit;
// once they do not, the budget is spent for the rest of the search.
bool TakeFromBudget(std::atomic<int64_t>& left, int64_t bytes) {
  if (left.load(std::memory_order_relaxed) >= bytes && left.fetch_sub(bytes, std::memory_order_relaxed) >= bytes)
    return true;
  left.store(0, std::memory_order_relaxed);
  return false;
}

}  // namespace

// Spent: later lines are read again from their texts.
bool TVedivaranceList::TakeStripBytes(int64_t bytes) { return TakeFromBudget(strip_bytes_left_, bytes); }

// Spent: every later line of the search is kept short.
bool TVedivaranceList::TakeWholeLineBytes(int64_t bytes) { return TakeFromBudget(whole_line_bytes_left_, bytes); }

namespace {

// A word of units units: the text's count units, then spaces, then the zero.
THolderWord PaddedWord(const void* from, size_t count, size_t units, bool unicode) {
  void* w = unicode ? static_cast<void*>(AllocWordW(units)) : static_cast<void*>(AllocWordA(units));
  const size_t unit = unicode ? 2 : 1;
  if (count > 0) std::memcpy(w, from, count * unit);
  for (size_t i = count; i < units; ++i) {
    if (unicode) static_cast<char16_t*>(w)[i] = u' ';
    else static_cast<char*>(w)[i] = ' ';
  }
  return THolderWord(w);
}

// The whole text of short line rec from its line read again: the read holds
// it at the same distance from the hit (a search line cut short at the end
// of a chunk holds less than the read: only the line's own units are taken).
// Null unless it is the text the line was made with.
THolderWord WholeFromReadAgain(const THitlinerEntryRec& rec, const THitlinerEntryRec& again, bool unicode) {
  const size_t units = static_cast<size_t>(std::max(rec.whole_units, 0));
  const size_t text = std::min(static_cast<size_t>(std::max(rec.text_units, 0)), units);
  const int64_t shift = int64_t{again.base.midpoint} - rec.base.midpoint;
  if (!again.conc_line || shift < 0 || static_cast<size_t>(shift) + text > WholeLineUnits(again, unicode)) return {};
  const size_t unit = unicode ? 2 : 1;
  const char* from = static_cast<const char*>(again.conc_line.get()) + static_cast<size_t>(shift) * unit;
  THolderWord w = PaddedWord(from, text, units, unicode);
  if (rec.whole_hash != 0 && WholeLineHash(w.get(), units, unicode) != rec.whole_hash) return {};
  return w;
}

}  // namespace

int64_t TVedivaranceList::AheadSlotOf(const TVedivaranceEntry& e) {
  const auto size = static_cast<int64_t>(std::min(ahead_.size(), ahead_rows_.size()));
  if (size == 0) return -1;
  // Most readers ask for the row they asked ahead for last, or one near it.
  const int64_t last = int64_t{last_row_asked_} - ahead_first_;
  for (int64_t d = 0; d <= kNearRowsLookedAt; ++d)
    for (const int64_t slot : {last + d, last - d})
      if (slot >= 0 && slot < size && ahead_rows_[static_cast<size_t>(slot)] == &e) return slot;
  if (ahead_slots_.empty()) {
    ahead_slots_.reserve(static_cast<size_t>(size));
    for (int64_t slot = 0; slot < size; ++slot)
      if (const TVedivaranceEntry* row = ahead_rows_[static_cast<size_t>(slot)])
        ahead_slots_.emplace(row, static_cast<int32_t>(slot));
  }
  const auto at = ahead_slots_.find(&e);
  return at == ahead_slots_.end() ? -1 : at->second;
}

void TVedivaranceList::WholeLinesAheadFor(int32_t row) {
  // Only a pass over the rows in their order reads ahead: a row asked on its
  // own is read on its own. A pass may pass over a few rows (whole lines,
  // asked for nothing) and ask a row twice.
  const bool onward = row > last_row_asked_ && row - last_row_asked_ <= kRowsPassedOverInOrder;
  if (row < last_row_asked_) {
    // A pass that starts again further back reads ahead afresh.
    ahead_.clear();
    ahead_slots_.clear();
    ahead_first_ = ahead_end_ = 0;
  } else {
    // The lines of the rows the pass has left behind are let go.
    const int32_t from = std::max(last_row_asked_, ahead_first_);
    for (int32_t r = from; r < std::min(row, ahead_end_); ++r) {
      const auto at = static_cast<size_t>(r - ahead_first_);
      if (at < ahead_.size()) ahead_[at].word.reset();
    }
  }
  if (row != last_row_asked_) in_order_ = onward ? in_order_ + 1 : 0;
  last_row_asked_ = row;
  if (in_order_ < kRowsInOrderBeforeAhead) return;
  if (row >= ahead_first_ && row < ahead_end_ &&
      VedivaranceEntry(row) == ahead_rows_[static_cast<size_t>(row - ahead_first_)])
    return;
  const TStopHeldBack stop_held_back;
  ahead_.clear();
  ahead_first_ = row;
  const int64_t unit = Holder() && !Holder()->Unicode() ? 1 : 2;
  const int64_t line_bytes = (int64_t{std::max(short_line_characters, 0)} + 2) * unit;
  const int64_t rows = std::max<int64_t>(kWholeLinesAhead, kWholeLinesAheadBytes / line_bytes);
  ahead_end_ = static_cast<int32_t>(std::min<int64_t>(Count(), int64_t{row} + rows));
  ahead_slots_.clear();
  ahead_rows_.resize(static_cast<size_t>(ahead_end_ - ahead_first_));
  for (int32_t r = row; r < ahead_end_; ++r) ahead_rows_[static_cast<size_t>(r - row)] = VedivaranceEntry(r);
  ahead_.resize(ahead_rows_.size());
  // The short lines of the rows ahead, by the bytes the search read them from.
  struct TKey {
    int32_t file;
    uint32_t from, to;
    bool by_code_page;
    bool operator<(const TKey& o) const {
      return std::tie(file, from, to, by_code_page) < std::tie(o.file, o.from, o.to, o.by_code_page);
    }
  };
  std::map<TKey, std::vector<size_t>> groups;  // the rows' places in the window
  for (size_t k = 0; k < ahead_rows_.size(); ++k) {
    const TVedivaranceEntry* e = ahead_rows_[k];
    if (!e || e->data().kept_from < 0 || e->data().strip || e->data().chunk_to <= e->data().chunk_from) continue;
    const THitlinerEntryRec& d = e->data();
    groups[{d.base.filename_num_original, d.chunk_from, d.chunk_to, d.by_code_page}].push_back(k);
  }
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  const int32_t wanted = short_line_characters;
  for (auto& [key, places] : groups) {
    // Fewer lines are read one by one: a window each costs less than the whole.
    if (places.size() < kLeastLinesAChunk) continue;
    std::vector<const TVedivaranceEntry*> lines(places.size());
    std::vector<const THitlinerEntryRec*> recs(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
      lines[i] = ahead_rows_[places[i]];
      recs[i] = &lines[i]->data();
    }
    std::vector<THitlinerEntryRec> again;
    std::vector<THitlinerBufferProcessor::TKnownLine> known = KnownLinesFor(recs, unicode, again);
    const THitlinerEntryRec& first = lines.front()->data();
    if (!RunLineReader(first, wanted, true, [&](THitlinerBufferProcessor& reader) {
          ReadAsSearched(reader, first, first.chunk_from, first.chunk_to);
          reader.KnownLines = std::move(known);
        }))
      continue;
    for (size_t i = 0; i < lines.size(); ++i) {
      THolderWord w = WholeFromReadAgain(lines[i]->data(), again[i], unicode);
      if (w) ahead_[places[i]] = {lines[i]->data().base.byte_position, lines[i]->data().base.word_num, std::move(w)};
    }
  }
}

TWholeLinesForAPass::TWholeLinesForAPass(TVedivaranceList& list) {
  unicode_ = list.Holder() ? list.Holder()->Unicode() : true;
  // A list none of whose lines was ever kept short has nothing to read back.
  if (list.short_line_characters <= 0) return;
  try {
    for (int32_t r = 0; r < list.Count(); ++r) {
      if ((r & 0xFF) == 0) {
        rt::MaybeYield();
        if (rt::StopState() >= 2) {
          stopped_ = true;
          break;
        }
      }
      // Every row is asked in its order, so that the short ones are read a
      // chunk of their text at a time.
      list.WholeLinesAheadFor(r);
      TVedivaranceEntry* e = list.VedivaranceEntry(r);
      if (!e || e->data().kept_from < 0) continue;
      THolderWord whole = list.WholeLineOf(*e);
      if (!whole) continue;
      THitlinerEntryRec& rec = e->MutableData();
      kept_.push_back({e, rec.kept_from, HeldLineUnits(rec, unicode_)});
      rec.conc_line = std::move(whole);
      rec.kept_from = -1;
      rec.kept_narrow = false;
    }
  } catch (...) {
    KeepShortAgain();
    throw;
  }
}

TWholeLinesForAPass::~TWholeLinesForAPass() { KeepShortAgain(); }

void TWholeLinesForAPass::KeepShortAgain() {
  const size_t unit = unicode_ ? 2 : 1;
  for (const TKept& k : kept_) {
    THitlinerEntryRec& rec = k.entry->MutableData();
    // The kept part stands at its place in the whole text read back (in
    // the padding of one that could not be read): it is taken from there.
    const void* whole = rec.conc_line.get();
    const size_t units = unicode_ ? WordLengthW(static_cast<const char16_t*>(whole))
                                  : WordLengthA(static_cast<const char*>(whole));
    const size_t from = static_cast<size_t>(std::max(k.kept_from, 0));
    if (!whole || from + k.kept_units > units) continue;  // left whole
    try {
      bool narrow = false;
      rec.conc_line = KeptPartWord(static_cast<const char*>(whole) + from * unit, k.kept_units, unicode_, narrow);
      rec.kept_from = k.kept_from;
      rec.kept_narrow = narrow;
    } catch (const std::bad_alloc&) {
      // left whole: a whole line serves every reader
    }
  }
  kept_.clear();
}

const void* TVedivaranceList::LineReadAheadFor(const TVedivaranceEntry& e) {
  const THitlinerEntryRec& rec = e.data();
  if (rec.kept_from < 0) return nullptr;
  const int64_t slot = AheadSlotOf(e);
  if (slot < 0) return nullptr;
  const TAheadLine& at = ahead_[static_cast<size_t>(slot)];
  const bool same = at.byte_position == rec.base.byte_position && at.word_num == rec.base.word_num;
  return same ? at.word.get() : nullptr;
}

THolderWord TVedivaranceList::WholeLineOf(const TVedivaranceEntry& e) const {
  const THitlinerEntryRec& rec = e.data();
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  if (rec.kept_from < 0) return LineShapeWord(rec, unicode);
  if (THolderWord held = WholeLineFromStrip(rec, unicode)) return held;
  auto* self = const_cast<TVedivaranceList*>(this);
  // Read ahead with its neighbours in the list: a copy, for a row may be
  // asked more than once (an export asks for each cell).
  if (const int64_t slot = self->AheadSlotOf(e); slot >= 0) {
    TAheadLine& at = self->ahead_[static_cast<size_t>(slot)];
    const bool same = at.byte_position == rec.base.byte_position && at.word_num == rec.base.word_num;
    if (same && at.word) {
      const void* w = at.word.get();
      const size_t units =
          unicode ? WordLengthW(static_cast<const char16_t*>(w)) : WordLengthA(static_cast<const char*>(w));
      return PaddedWord(w, units, units, unicode);
    }
    at.word.reset();
  }
  const int32_t wanted = short_line_characters > 0 ? short_line_characters : rec.base.conc_line_chars;
  const TStopHeldBack stop_held_back;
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
    const uint32_t window =
        bytes_a_character == 0 ? UINT32_MAX / 2 : 2 * side + static_cast<uint32_t>(rec.base.hit_characters) * 4;
    // The first reading decides the text's encoding from less of its start
    // (the decoding itself is the search's): a wrong guess fails the check.
    const uint32_t probe = bytes_a_character == 1 ? kShortProbeBytes : 0;
    if (!self->ReadLineAgain(again, wanted, side, window, &rec, probe)) break;
    found = WholeFromReadAgain(rec, again, unicode);
    if (found) break;
  }
  if (found) return found;
  // The kept part at its place: the words the line was sorted and counted by.
  return LineShapeWord(rec, unicode);
}

}  // namespace qs
