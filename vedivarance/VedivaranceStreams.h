// Stored forms of a vedivarance's parts inside the vedivarance file: one
// line (its record, texts and lists), the small lists of a line (sort-info
// lists, tag runs), the oldest 104-byte line record, one entry of the file
// list and the file list itself, the unused-file list and the jump list.
// All integers are little-endian; strings use the forms of StreamForms.h.
//
// Every reader checks each count and length against the bytes left before it
// allocates or loops, and reads into a fresh object that replaces its target
// only when the whole part was read: a bad stream gives false and leaves the
// target as it was (the stream position is then undefined).
//
// One line, as written (the current layout, list version 25):
//   224-byte THitlinerEntryRecStored (sentinel 500, ExtraHitlinerEntryDatNum 2)
//   240-byte THitlinerEntryRecExtraBase
//   line text, tag context      (words of unknown length, holder's encoding)
//   Int32 n, n x 6-byte context words
//   Int32 -t, and when t > 0: 64-byte TTagPositionsExtraRec, t x 16-byte runs
//   Int32 n, n x 6-byte left words; Int32 n, n x 6-byte right words
// Older lines: no extra base below version 25; the oldest layout (a sentinel
// other than 0, 500 or -500) has a 104-byte record below version 24 and a
// 60-byte block in place of the context words; older tag runs come as
// Int32 t > 0 and t runs without an extra record.
//
// Unused files: Int32 -count (2147483647 for none), Int32 version, then per
// text 56 bytes and its name as a string; count >= 0: the older layout, 56
// bytes per text and no names.
//
// Jump list: Int32 count, count x (Int32 file number, UInt32 byte position),
// sorted by byte position when saved.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "indexes/HitlinerJumpToList.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/TagPositions.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {

inline constexpr int32_t kVedivaranceListVersion = 25;
inline constexpr int32_t kHitlinerFilenamelistMinVersion = 22;
inline constexpr int32_t kOldEntryRecordSize = 104;
inline constexpr int32_t kEmptyListMarker = 2147483647;

// ---- sort-info lists (the line writes and reads the count) ----------------
bool SaveSortInfoRecList(TQSStream& s, const TSortInfoRecList& list);
// n elements (nothing for n <= 0); `out` takes them only when all came.
bool ReadSortInfoRecList(TQSStream& s, int32_t n, TSortInfoRecList& out);

// ---- tag runs of a line ----------------------------------------------------
// Raises extrainfo.version to at least 2, then the extra record and the runs.
bool SaveTagPositionsList(TQSStream& s, TTagPositionsList& list);
// t as the line read it (not 0): negative t has the extra record first. An
// extra record of version 0, or a positive t, is the older layout: every run
// is read and kept, and search_word_started_with_Tag is set when the first
// run starts at centre_sw_position (which `out` carries in from the line).
bool ReadTagPositionsList(TQSStream& s, int32_t t, TTagPositionsList& out);

// ---- oldest line records ---------------------------------------------------
// 104 bytes into the fields of `base` they fill; a short read changes nothing.
bool ReadOldEntryRecord(THitlinerEntryRecStored& base, TQSStream& s);
// Kind 1 skips 40 bytes, kind 2 60 bytes, others nothing.
bool SkipOldContextBlock(int32_t kind, TQSStream& s);

// ---- one line --------------------------------------------------------------
// What reading a line needs of its list and holder, and what it reports back.
struct THitlinerReadContext {
  int32_t version = kVedivaranceListVersion;  // the list's version as read
  bool unicode = true;                        // the holder's encoding
  int32_t file_count = -1;                    // entries of the file list; -1 no check
  // Lines that do not carry sw_contains_a_tag take it from this table.
  bool lines_carry_sw_tag_flag = true;
  const std::vector<bool>* sw_contains_paired_tags = nullptr;
  // The size of a line's text for a stored size of 0 (by filename_num_original);
  // below 0 when it cannot be taken. Unset: 2147483647.
  std::function<int64_t(int32_t)> file_size_of;

  // In and out: the holder's old-entry-layout flag, raised by an old line.
  bool old_entry_layout = false;
  // The line is the first its list reads. When it is of the oldest layout,
  // on_old_layout_first_line is called before its texts are read; it may
  // change `unicode`, the encoding they are read in.
  bool first_line = false;
  std::function<void(THitlinerReadContext&)> on_old_layout_first_line;
  // Out, for the caller to act on (messages, list flags).
  bool old_layout_line = false;   // this line has an old sentinel
  bool dud_filename = false;      // its file number names no entry
  bool has_tag_file_data = false; // it has tag runs
};

// Sets sentinel 500 and ExtraHitlinerEntryDatNum 2 in `rec`, then writes it.
// whole_line: the line's whole text when the record holds it short.
bool SaveHitlinerEntry(TQSStream& s, THitlinerEntryRec& rec, bool unicode, const void* whole_line = nullptr);
// Reads one line; `out` is replaced only when the whole line was read.
bool ReadHitlinerEntry(TQSStream& s, THitlinerEntryRec& out, THitlinerReadContext& ctx);

// ---- the vedivarance list ---------------------------------------------------
// The common list stream (engine prefix, header with the version raised to at
// least 25, the encoding byte, a reserved byte), each line as above followed
// by its category flag and data and its joined flag, then the 192 spare
// colour bytes.
bool SaveVedivaranceList(TQSStream& s, TVedivaranceList& list);

struct TVedivaranceListReadContext {
  THitlinerFilenamelist* files = nullptr;  // the holder's file list (may be null)
  bool texts_in_place = false;  // a text of the file list exists: sizes of 0 are taken
  bool lines_carry_sw_tag_flag = true;
  const std::vector<bool>* sw_contains_paired_tags = nullptr;
  bool old_entry_layout = false;  // in and out: the holder's old-entry-layout flag
  bool old_layout_met = false;    // out: a line of the oldest layout was read
};
// Reads the list in place of its lines, in the stored order; a bad stream
// leaves the lines as they were. When its first line is of the oldest
// layout, the user is told the layout is no longer current and, when the
// file list's first entry has a name, asked whether that text is in
// Unicode: the answer is the encoding the lines are read in and the
// holder's Unicode flag (the list header's flag stands otherwise); then
// the encoding tried is shown. Lines name their texts through the file
// list's original numbers. After a good read: lines stored without their
// percentages get word_num x 100 / the words of their text (0.01 for a text
// of no words), and the file list learns its original numbers from the lines
// when it did not know them, and builds its order table.
bool ReadVedivaranceList(TQSStream& s, TVedivaranceList& list, TVedivaranceListReadContext& ctx);

// ---- file list -------------------------------------------------------------
// 8 bytes (status, 3 bytes padding, words), the name as a string with the
// program folder as its placeholder, the 112-byte additional record.
bool SaveHitlinerFilenameEntry(TQSStream& s, const THitlinerFilenameEntryRecPlus& rec);
// v: the list's version. v <= 10: a short 8-bit name; v >= 12: the additional
// record follows the name. *original_number_known is raised when the entry
// has an original number above 0.
bool ReadHitlinerFilenameEntry(TQSStream& s, int32_t version, THitlinerFilenameEntryRecPlus& out,
                               bool* original_number_known = nullptr);
// The common list stream with the entries above; the version is raised to at
// least 22.
bool SaveHitlinerFilenamelist(TQSStream& s, THitlinerFilenamelist& list);
// Reads the list in place of its rows (kept in the stored order); a list
// that knows its original numbers builds its order table. Whatever the
// result, the existence check runs (network paths not checked).
bool ReadHitlinerFilenamelist(TQSStream& s, THitlinerFilenamelist& list);
// Sets every text's status (1 present, 2 missing, 0 network path not
// checked) and TextFilesStillInPlace; a missing folder marks its texts
// missing without testing each. The this-task percentage shows the row in
// hand (i x 100 div the rows). Returns the texts found.
int32_t FilenamelistFilesStillExisting(THitlinerFilenamelist& list, bool check_unc_files);

// File names stored with the program folder as a placeholder.
std::u16string FilenameWithFolderPlaceholder(const std::u16string& name);
std::u16string FilenameWithFolderExpanded(const std::u16string& name);

// ---- unused files ----------------------------------------------------------
bool SaveUnusedFileList(TQSStream& s, TUnusedFileList& list);
bool ReadUnusedFileList(TQSStream& s, TUnusedFileList& out);

// ---- jump list -------------------------------------------------------------
// Sorts the list by byte position (as unsigned numbers), then writes it.
bool SaveHitlinerJumpToList(TQSStream& s, THitlinerJumpToList& list);
bool ReadHitlinerJumpToList(TQSStream& s, THitlinerJumpToList& out);

}  // namespace qs
