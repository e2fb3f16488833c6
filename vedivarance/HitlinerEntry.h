// One vedivarance line in memory: its record THitlinerEntryRecBase (the
// 224-byte THitlinerEntryRecStored as it is stored, little-endian, every
// offset pinned below, but for its sentinel, pointer and spare bytes), the
// 240-byte extra base kept for every line, the line's owned lists and texts
// (THitlinerEntryRec), and TVedivaranceEntry, the row of a vedivarance list
// that owns one such record.
//
// Span positions: every word of a line has a position 0..101, the search word
// at 50. Positions 45..55 live in fixed_sort_positions; position p < 45 is
// element 44 - p of other_left_collocs, p > 55 element p - 56 of
// other_right_collocs. A word starts at character midpoint + start_position
// of conc_line.
//
// conc_line and tag_context are zero-terminated words in the holder's
// encoding (8-bit or UTF-16, engine/BaseHolder.h), owned by the record; the
// kept part of a short line may hold one byte a unit instead (kept_narrow).
#pragma once

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/BaseHolder.h"
#include "engine/BaseListObject.h"
#include "platform/scratch_file.h"
#include "search/SearchEngine.h"
#include "vedivarance/CollocSpan.h"
#include "vedivarance/LineWordLength.h"
#include "vedivarance/TagPositions.h"

namespace qs {

class TQSBaseDataClass;
class TVedivaranceList;

inline constexpr int32_t kHitlinerSentinel = 500;
inline constexpr uint8_t kExtraHitlinerEntryDatNum = 2;
inline constexpr int32_t kUnknownFileSize = 2147483647;

// The 0-based place in the file list of a line's 1-based file number; -1 for
// a number that names no text (0 or below, as a damaged file may hold).
inline constexpr int32_t FileIndexOfNumber(int32_t filename_num_original) {
  return filename_num_original > 0 ? filename_num_original - 1 : -1;
}

struct THitlinerEntryRecStored {
  int32_t sentinel;                          // 0: 500
  uint32_t byte_position;                    // 4: the hit's byte offset in its file
  int32_t hit_characters;                    // 8
  int32_t word_num;                          // 12: word number of the hit in its text
  int32_t filename_num_original;             // 16: 1-based number in the file list
  int32_t sw_number;                         // 20: 0-based search word found
  int32_t vedivarance_line_mean_word_rank;   // 24
  uint8_t spare_percent_of_file;             // 28
  uint8_t has_percent;                       // 29
  uint8_t ExtraHitlinerEntryDatNum;          // 30: 2 when extras holds the unit figures
  uint8_t tag_context_sort_Ptrpos;           // 31
  int16_t midpoint;                          // 32: the hit's character index in conc_line
  TSortInfoRec fixed_sort_positions[11];     // 34: positions 45..55
  int32_t tag_context_distance_from_SW;      // 100
  int16_t sw_starts;                         // 104
  int16_t sw_finishes;                       // 106
  uint8_t spare_ColouringTag_at_centre_word; // 108
  uint8_t spare_showing_empty_tag_by_SW;     // 109
  uint8_t sw_contains_a_tag;                 // 110
  uint8_t spareB;                            // 111
  int32_t merge_num;                         // 112
  int32_t conc_line_chars;                   // 116
  uint32_t pExtraBase;                       // 120: always 0 (the extra base is held outside)
  float percent_of_file;                     // 124
  int64_t byte_size_of_file;                 // 128
  int32_t tag_number_1_based;                // 136
  uint8_t spare[12];                         // 140
  double textfile_date;                      // 152: Julian date
  TSearchStatsRec extras;                    // 160: words, sentences, paragraphs, headings, sections
  uint8_t padding220[4];                     // 220
};
static_assert(sizeof(THitlinerEntryRecStored) == 224);
static_assert(offsetof(THitlinerEntryRecStored, byte_position) == 4);
static_assert(offsetof(THitlinerEntryRecStored, hit_characters) == 8);
static_assert(offsetof(THitlinerEntryRecStored, word_num) == 12);
static_assert(offsetof(THitlinerEntryRecStored, filename_num_original) == 16);
static_assert(offsetof(THitlinerEntryRecStored, sw_number) == 20);
static_assert(offsetof(THitlinerEntryRecStored, vedivarance_line_mean_word_rank) == 24);
static_assert(offsetof(THitlinerEntryRecStored, spare_percent_of_file) == 28);
static_assert(offsetof(THitlinerEntryRecStored, has_percent) == 29);
static_assert(offsetof(THitlinerEntryRecStored, ExtraHitlinerEntryDatNum) == 30);
static_assert(offsetof(THitlinerEntryRecStored, tag_context_sort_Ptrpos) == 31);
static_assert(offsetof(THitlinerEntryRecStored, midpoint) == 32);
static_assert(offsetof(THitlinerEntryRecStored, fixed_sort_positions) == 34);
static_assert(offsetof(THitlinerEntryRecStored, tag_context_distance_from_SW) == 100);
static_assert(offsetof(THitlinerEntryRecStored, sw_starts) == 104);
static_assert(offsetof(THitlinerEntryRecStored, sw_finishes) == 106);
static_assert(offsetof(THitlinerEntryRecStored, spare_ColouringTag_at_centre_word) == 108);
static_assert(offsetof(THitlinerEntryRecStored, spare_showing_empty_tag_by_SW) == 109);
static_assert(offsetof(THitlinerEntryRecStored, sw_contains_a_tag) == 110);
static_assert(offsetof(THitlinerEntryRecStored, spareB) == 111);
static_assert(offsetof(THitlinerEntryRecStored, merge_num) == 112);
static_assert(offsetof(THitlinerEntryRecStored, conc_line_chars) == 116);
static_assert(offsetof(THitlinerEntryRecStored, pExtraBase) == 120);
static_assert(offsetof(THitlinerEntryRecStored, percent_of_file) == 124);
static_assert(offsetof(THitlinerEntryRecStored, byte_size_of_file) == 128);
static_assert(offsetof(THitlinerEntryRecStored, tag_number_1_based) == 136);
static_assert(offsetof(THitlinerEntryRecStored, spare) == 140);
static_assert(offsetof(THitlinerEntryRecStored, textfile_date) == 152);
static_assert(offsetof(THitlinerEntryRecStored, extras) == 160);
static_assert(offsetof(THitlinerEntryRecStored, padding220) == 220);

// The spare bytes of a stored record (sentinel and pointer aside): kept
// only for a line read from a file that holds some, to be written back.
struct THitlinerStoredSpares {
  uint8_t spare_percent_of_file = 0;
  uint8_t spare_ColouringTag_at_centre_word = 0;
  uint8_t spare_showing_empty_tag_by_SW = 0;
  uint8_t spareB = 0;
  uint8_t spare[12] = {};
  uint8_t padding220[4] = {};
};

// A line's record in memory: the stored record's fields but its sentinel,
// its pointer and its spare bytes (THitlinerEntryRec::StoredBase gives the
// record as it is stored). No padding: copies and digests see only fields.
struct THitlinerEntryRecBase {
  uint32_t byte_position;                    // the hit's byte offset in its file
  int32_t hit_characters;
  int32_t word_num;                          // word number of the hit in its text
  int32_t filename_num_original;             // 1-based number in the file list
  int32_t sw_number;                         // 0-based search word found
  int32_t vedivarance_line_mean_word_rank;
  uint8_t has_percent;
  uint8_t ExtraHitlinerEntryDatNum;          // 2 when extras holds the unit figures
  uint8_t tag_context_sort_Ptrpos;
  uint8_t sw_contains_a_tag;
  int16_t midpoint;                          // the hit's character index in conc_line
  TSortInfoRec fixed_sort_positions[11];     // positions 45..55
  int16_t sw_starts;
  int16_t sw_finishes;
  int32_t tag_context_distance_from_SW;
  int32_t merge_num;
  int32_t conc_line_chars;
  float percent_of_file;
  int32_t tag_number_1_based;
  int64_t byte_size_of_file;
  double textfile_date;                      // Julian date
  TSearchStatsRec extras;                    // words, sentences, paragraphs, headings, sections
  uint8_t padding196[4];
};
static_assert(sizeof(THitlinerEntryRecBase) == 200 && offsetof(THitlinerEntryRecBase, byte_size_of_file) == 120 &&
              offsetof(THitlinerEntryRecBase, padding196) == 196);

// Kept for every line; nothing fills or reads it beyond keeping it (240 bytes).
struct THitlinerEntryRecExtraBase {
  int32_t sentinel;                              // 0
  int16_t tag_sort_numbers_1Based[kSpanPositions]; // 4: one per span position
  uint8_t spare[24];                             // 208
  uint8_t spareBools[8];                         // 232
};
static_assert(sizeof(THitlinerEntryRecExtraBase) == 240);
static_assert(offsetof(THitlinerEntryRecExtraBase, tag_sort_numbers_1Based) == 4);
static_assert(offsetof(THitlinerEntryRecExtraBase, spare) == 208);
static_assert(offsetof(THitlinerEntryRecExtraBase, spareBools) == 232);

// A line's extra base, held only once it holds a byte other than zero: a
// line a search makes keeps a pointer for it instead of 240 bytes.
using THitlinerExtraBase = THeldIfSet<THitlinerEntryRecExtraBase>;

// A word in a holder's encoding: a line word (LineMemory.h) goes back to its
// slab, any other word to DisposeWord.
struct THolderWordDisposer {
  void operator()(void* word) const;
};
using THolderWord = std::unique_ptr<void, THolderWordDisposer>;

// The whole texts of short lines, held together: lines a search finds one
// after another in a text overlap, and the units they share are held once
// (AddLineToStrip). A short line keeps its strip alive. A strip is built in
// memory and, once whole, moved to the list's scratch file (SpillLineStrip):
// a search of a frequent word holds about its texts' characters in strips,
// which would otherwise add to its lines' memory.
struct TLineStrip {
  std::vector<char> bytes;  // units in the holder's encoding, no zeros between lines
  // A UTF-16 holder's strip of units all below 256, held one byte a unit.
  bool narrow = false;
  std::atomic<int32_t> refs{0};
  // Spilt: the bytes lie in file from file_at on (bytes is then empty).
  std::shared_ptr<rt::ScratchFile> file;
  uint64_t file_at = 0;
  uint32_t file_bytes = 0;
  size_t HeldBytes() const { return file ? file_bytes : bytes.size(); }
};
// Moves a whole strip's bytes to file (narrowed first when a UTF-16
// strip's units all fit a byte). False, the strip left as it was, when
// they cannot be written.
bool SpillLineStrip(TLineStrip& strip, size_t unit, const std::shared_ptr<rt::ScratchFile>& file);
// A line's hold on its strip (one pointer: a record is made for every hit).
class TLineStripRef {
 public:
  TLineStripRef() = default;
  explicit TLineStripRef(TLineStrip* strip) : strip_(strip) {
    if (strip_) strip_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  TLineStripRef(const TLineStripRef& other) : TLineStripRef(other.strip_) {}
  TLineStripRef(TLineStripRef&& other) noexcept : strip_(other.strip_) { other.strip_ = nullptr; }
  TLineStripRef& operator=(TLineStripRef other) noexcept {
    std::swap(strip_, other.strip_);
    return *this;
  }
  ~TLineStripRef() { reset(); }
  void reset() {
    if (strip_ && strip_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete strip_;
    strip_ = nullptr;
  }
  TLineStrip* get() const { return strip_; }
  TLineStrip* operator->() const { return strip_; }
  TLineStrip& operator*() const { return *strip_; }
  explicit operator bool() const { return strip_ != nullptr; }

 private:
  TLineStrip* strip_ = nullptr;
};
// The line placed last in a strip, which ends it (in units).
struct TStripTail {
  size_t at = 0;
  size_t units = 0;
};
// Places the text of a line, `units` units of `unit` bytes (the spaces that
// pad it left out), over the end of strip where the two agree, else after
// it, and returns where it starts (in units).
size_t AddLineToStrip(std::vector<char>& strip, size_t unit, TStripTail& tail, const void* line, size_t units);
// Units [from, to) of a line of `unit` bytes a unit are spaces: a strip keeps
// a line's text and gives spaces after it.
bool UnitsAreSpaces(const void* line, size_t from, size_t to, size_t unit);

// The whole line in memory. Move-only: it owns its texts, lists and extra
// base, and a dropped record releases them.
struct THitlinerEntryRec {
  // What few lines hold, apart: a line of plain text with its words at
  // positions 45..55 holds none of it, and keeps one pointer for it.
  struct TRareParts {
    THitlinerExtraBase extra_base;
    TSortInfoRecList other_context_words;  // context words found around the hit
    TSortInfoRecList other_left_collocs;   // element k: position 44 - k
    TSortInfoRecList other_right_collocs;  // element k: position 56 + k
    THolderWord tag_context;               // may be null (no tag context)
    THeldIfSet<THitlinerStoredSpares> spares;  // a file's spare bytes, to write back
  };

  THitlinerEntryRecBase base{};
  TTagPositionsList tag_positions_in_line;
  THolderWord conc_line;                 // the line's text (or the part of it kept, below)
  // The bytes [chunk_from, chunk_to) of the text the search read the line
  // from, and whether it decoded them by the code page (by_code_page below:
  // the text was found not to be UTF-8): a short line is read again within
  // them, as it was.
  uint32_t chunk_from = 0;
  uint32_t chunk_to = 0;
  // A line kept short holds in conc_line only the units [kept_from,
  // kept_from + kept units) of its whole text, the units its sort and
  // counted words need; the whole text, of whole_units units (text_units of
  // them before the padding), is read again from its source when it is shown,
  // saved or exported, and checked against whole_hash. Only lines the search
  // makes past the list's budget are kept short (TVedivaranceList), and only
  // lines of at most INT16_MAX units (a search makes no longer ones).
  int32_t whole_units = 0;
  int32_t text_units = 0;
  uint32_t whole_hash = 0;
  // A short line's whole text held in a strip: its text_units units from
  // unit strip_at, then spaces to whole_units (no strip: read again from its
  // source).
  uint32_t strip_at = 0;
  TLineStripRef strip;
  int16_t kept_from = -1;  // -1: conc_line is the whole line
  // Held in one byte: a line entry is made for every hit.
  bool by_code_page : 1 = false;
  // The kept part of a short line in a UTF-16 holder holds one byte a unit
  // (every unit of it is below 256, as in most text): half the memory.
  // Readers of its units widen them (LineOrigin, LineUnitsAt).
  bool kept_narrow : 1 = false;
  // The shown line was cut to whole sentences and found both ends (set by
  // the display). Not stored.
  bool found_both_ends_of_sentence : 1 = false;

 private:
  bool empty_tag_context_ : 1 = false;  // without rare_: tag_context() is the empty word

 public:
  THitlinerEntryRec() = default;
  THitlinerEntryRec(THitlinerEntryRec&&) = default;
  THitlinerEntryRec& operator=(THitlinerEntryRec&&) = default;
  // Zeroes the record and releases everything it owns.
  void Clear() { *this = THitlinerEntryRec{}; }

  // The rare parts, read (empty ones when the line holds none) and written
  // (made at the first write).
  const THitlinerExtraBase& extra_base() const { return Rare().extra_base; }
  const TSortInfoRecList& other_context_words() const { return Rare().other_context_words; }
  const TSortInfoRecList& other_left_collocs() const { return Rare().other_left_collocs; }
  const TSortInfoRecList& other_right_collocs() const { return Rare().other_right_collocs; }
  const THolderWord& tag_context() const;
  bool HasRareParts() const { return rare_ != nullptr; }
  TRareParts& MutableRare();
  // The record as it is stored (sentinel 500, pointer 0, the spare bytes
  // held), and the record taken from a stored one (its spare bytes kept
  // when it has some).
  THitlinerEntryRecStored StoredBase() const;
  void SetStoredBase(const THitlinerEntryRecStored& stored);
  // The tag context is the empty word (as a line read from a file holds it),
  // held without the rare parts.
  void SetEmptyTagContext();

 private:
  const TRareParts& Rare() const { return rare_ ? *rare_ : NoRareParts(); }
  static const TRareParts& NoRareParts();
  std::unique_ptr<TRareParts> rare_;
};

// The whole-line units of a line, up to its zero.
size_t WholeLineUnits(const THitlinerEntryRec& rec, bool unicode);
// The units conc_line holds: the whole line, or the kept part of a short one.
size_t HeldLineUnits(const THitlinerEntryRec& rec, bool unicode);
// The units [from, from + count) of the whole line, in the holder's
// encoding, when the record holds them (all of a whole line, the kept part of
// a short one), else null. A narrow kept part's units are widened into wide,
// which then holds them.
const void* LineUnitsAt(const THitlinerEntryRec& rec, size_t from, size_t count, bool unicode, std::u16string& wide);
// Where unit 0 of the whole line would be, for reading the units the record
// holds by their whole-line index (a short line holds only its kept part:
// a reader never goes past the words at its span positions and the hit). A
// narrow kept part is widened into wide first, which then holds it.
const void* LineOrigin(const THitlinerEntryRec& rec, bool unicode, std::u16string& wide);
// Units of the whole line counted no further than limit: min(length, limit).
inline size_t LineUnitsUpTo(const THitlinerEntryRec& rec, bool unicode, size_t limit) {
  if (rec.kept_from >= 0) return std::min(limit, static_cast<size_t>(std::max(rec.whole_units, 0)));
  return rec.conc_line ? WordCharsUpTo(rec.conc_line.get(), unicode, limit) : 0;
}
// Writes the record's units in the shape of the whole line, WholeLineUnits
// of them (no zero): a whole line as it is; a short one's kept part at its
// place, spaces elsewhere.
void CopyLineShape(const THitlinerEntryRec& rec, bool unicode, void* out);
// The same in a word of its own (its units and a zero).
THolderWord LineShapeWord(const THitlinerEntryRec& rec, bool unicode);
// A short line's whole text from its strip; null when it has none.
THolderWord WholeLineFromStrip(const THitlinerEntryRec& rec, bool unicode);
// The same written to out, at most `most` units in the holder's encoding (no
// zero); the units written, 0 when it has no strip.
size_t CopyLineFromStrip(const THitlinerEntryRec& rec, bool unicode, void* out, size_t most);
// The hash a short line's whole text is checked against (never 0).
uint32_t WholeLineHash(const void* line, size_t units, bool unicode);
// The units [from, from + count) a short part of a whole line of `units`
// units keeps for [lo, hi): widened by the units a reader may look at beside
// a word. False when the part would be the whole line.
bool ShortPartRange(size_t units, int64_t lo, int64_t hi, size_t& from, size_t& count);
// The short part of a whole line of units units (ShortPartRange), copied into a word of its own
// (KeptPartWord); kept_from, narrow and hash (of the whole line) set. Null
// when the part would be the whole line.
THolderWord ShortPartOf(const void* whole, size_t units, int64_t lo, int64_t hi, bool unicode, int32_t& kept_from,
                        bool& narrow, uint32_t& hash);
// count units in the holder's encoding as the kept part of a short line,
// in a word of its own cut from the line memory: one byte a unit (narrow)
// when the holder is UTF-16 and every unit is below 256.
THolderWord KeptPartWord(const void* units, size_t count, bool unicode, bool& narrow);
// Every one of n UTF-16 units is below 256.
bool UnitsFitOneByte(const char16_t* units, size_t n);
// n UTF-16 units below 256 as n bytes.
void NarrowUnits(const char16_t* units, size_t n, char* out);
// The units [lo, hi) of a whole line of `units` units that its short form
// must keep: the words, the hit and the search word's span covered.
class TShortLineCover {
 public:
  TShortLineCover(int64_t units, int32_t midpoint) : units_(units), mid_(midpoint), lo_(units) {}
  void Span(int64_t from, int64_t to) {
    from = std::clamp<int64_t>(from, 0, units_);
    to = std::clamp<int64_t>(to, from, units_);
    if (from == to) return;
    lo_ = std::min(lo_, from);
    hi_ = std::max(hi_, to);
  }
  // A word at a span position (none when it has no characters).
  void Word(const TSortInfoRec& r) {
    if (r.coll_length > 0) Span(mid_ + r.start_position, mid_ + r.start_position + r.coll_length);
  }
  // The hit of `characters` characters (one at least) at the midpoint.
  void Hit(int32_t characters) { Span(mid_, mid_ + std::max<int64_t>(characters, 1)); }
  // The range; an empty one at the midpoint when nothing was covered.
  void Range(int64_t& lo, int64_t& hi) const {
    lo = lo_, hi = hi_;
    if (lo >= hi) lo = hi = std::clamp<int64_t>(mid_, 0, units_);
  }

 private:
  int64_t units_;
  int64_t mid_;
  int64_t lo_;
  int64_t hi_ = 0;
};
// Keeps of a whole line only the units its span positions, its hit and
// its search word's start and finish cover; the rest is released. The line
// must be whole. False (nothing changed) when it cannot be made shorter.
bool KeepLineShort(THitlinerEntryRec& rec, bool unicode);

// Operations on a line record (span positions are bytes 0..101).
// 45 minus the left words when leftwards, else 55 plus the right words.
uint8_t OutermostSortPosition(const THitlinerEntryRec& rec, bool leftwards);
// The TSortInfoRec of a span position; all zero where the line has none.
void SortInfoAtPosition(const THitlinerEntryRec& rec, int32_t position, TSortInfoRec& out);
TSortInfoRec SortInfoAtPosition(const THitlinerEntryRec& rec, int32_t position);
// Walks out from 50 towards limit while words are present and (stop level
// not 0) no barrier at or above the stop level intervenes; the position reached.
uint8_t SpanLimitFromCentre(bool rightwards, int32_t limit, Tcollocates_stop_at stop_level,
                            const THitlinerEntryRec& rec);
// The tag sort numbers of positions 45..55 in the tag-positions extra record:
// the 1-based index of the run that ends where the word starts.
void FindTagSortNumbers(THitlinerEntryRec& rec);

// Span positions 0..101 as a set.
using TVedivarance_span_type_Set = std::bitset<kSpanPositions>;
struct THighlightNumAndPos {
  int32_t Highlight_number = -1;  // -1: not computed
  TVedivarance_span_type_Set Highlight_span_pos_set;
};

class TVedivaranceEntry;

// The column of a line's category string (the set column).
inline constexpr int32_t kVedivaranceSetColumn = 2;

// The list that holds lines names their texts: a line's file-name column
// asks its parent list through this, so the line need not know the list.
class TLineTextNamer {
 public:
  // The name of the line's text as its column 13 shows it.
  virtual std::u16string ShownFileNameOf(const TVedivaranceEntry& e) const = 0;
  // The whole text of a line kept short, read again from its source (the
  // kept part, padded, when the source no longer gives it).
  virtual THolderWord WholeLineOf(const TVedivaranceEntry& e) const = 0;

 protected:
  ~TLineTextNamer() = default;
};

class TVedivaranceEntry : public TQSBaseListObject {
 public:
  // An empty line (the list's entry class).
  TVedivaranceEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  // A line that takes over the record (its texts, lists and extra base).
  TVedivaranceEntry(TQSBaseDataClass* list, THitlinerEntryRec&& rec);
  ~TVedivaranceEntry() override;
  // Lines come and go by the hundred thousand: their entries are cut from
  // the line slabs (LineMemory.h).
  static void* operator new(size_t bytes);
  static void operator delete(void* p);

  const THitlinerEntryRec& data() const { return fData; }
  // Write access for the search and the list (unit lengths, re-reading).
  THitlinerEntryRec& MutableData() { return fData; }
  // Not computed (number -1) unless set: held apart, only by the lines a
  // highlight was counted for.
  const THighlightNumAndPos& HighlightNumAndPos() const;
  void SetHighlightNumAndPos(const THighlightNumAndPos& h);
  void ClearHighlightNumAndPos() { ClearSeldomOwn(); }

  // ---- overrides of the entry base ----
  void ZeroTheDataRec() override;
  // conc_line and tag_context from 8-bit code page cp to UTF-16.
  void ConvertEntryToUnicode(uint16_t cp) override;
  // Same midpoint, and the same text: the whole lines when either has
  // fewer than 500 characters from max(0, midpoint - 250), else those 500.
  bool IsDuplicateOf(const TQSBaseListObject& other) const override;
  // Column (low byte) 1 the line, 2 the category, 3 the tag context, 13 the
  // file name (from the parent list, empty when it names no texts); others
  // as the base.
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  // Column 2 sets the category; other columns are ignored.
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  std::u16string MainWordOnly() const override;
  // A short line holds no whole word: the engine then takes MainWordOnly, its whole text.
  const void* MainWordAsPointer() const override { return fData.kept_from < 0 ? fData.conc_line.get() : nullptr; }
  int32_t MainWordLength() const override;

  int32_t ThisListsVedivaranceMidpoint() const { return fData.base.midpoint; }
  // numchars characters from 1-based index midpoint - numchars div 2.
  std::u16string VedivaranceCharactersAroundMidpoint(int32_t numchars) const;
  // The line's whole text: its own, or (kept short) one read again into keep.
  const void* WholeLine(THolderWord& keep) const;
  // The line and tag context as UTF-16 text.
  std::u16string LineAsString() const;
  std::u16string TagContextAsString() const;

 private:
  bool LineIsUnicode() const;
  THitlinerEntryRec fData;
};

}  // namespace qs
