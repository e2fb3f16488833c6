// Cutting a vedivarance line from a classified text and locating its words.
//
// BuildContextLine copies a window of n characters (the characters to save,
// at most 30,000) centred on a hit, drops ignored tags, collapses runs of
// control and white-space characters into one space, shows the tag symbols
// 25 and 24 as "<" and ">", and ends the line with two spaces and a zero (an
// 8-bit line is padded with spaces to keep its length first). The line's
// kinds follow it in the caller's kinds array, ending in kind 0.
//
// ComputeSortPositions then finds, on the line's kinds, the words at span
// positions lo..hi around the hit (50 the word that
// holds the hit's first character, 49 the word before it, 51 the first word
// after the whole hit): start relative to the hit, length in characters, the
// boundary level to the next word, the tag met beside it.
//
// Kinds read here (one 16-bit word per character):
//   word character  exactly 0x200, or with 0x100 (alpha) or 0x4 (digit)
//   punctuation     0x10;   blank-like  0x08, 0x20 or 0x40
//   text marker     bit 15 (0x8800 + slot); slots 15, 17, 19, 21 end a
//                   sentence, paragraph, heading, section (levels 2-5)
//   tag character   bit 11 without bit 15; low 11 bits the tag's number
//   0x400           a blanked tag kept in a line;   0  end of the kinds
// Markers are tested before tags, and both before word characters.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "reader/TagHandler.h"
#include "search/SearchPattern.h"
#include "vedivarance/CollocSpan.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/TagPositions.h"

namespace qs {

inline constexpr uint16_t kKindWordDefined = 0x200;
inline constexpr uint16_t kKindAlpha = 0x100;
inline constexpr uint16_t kKindDigit = 0x4;
inline constexpr uint16_t kKindPunctuation = 0x10;
inline constexpr uint16_t kKindSpace = 0x08;
inline constexpr uint16_t kKindControl = 0x20;
inline constexpr uint16_t kKindBlank = 0x40;
// kKindTag (a blanked tag, number 0) and kKindMarker (the first marker kind) are the tag handler's.
inline constexpr uint16_t kKindMarkerBit = 0x8000;
inline constexpr uint16_t kKindBlankedTagKept = 0x400;
// A kind with one of these bits is a tag, a marker or a kept tag.
inline constexpr uint16_t kKindMarkedBits = 0x8C00;
inline constexpr char16_t kTagOnSymbol = 25;       // shown as "<"
inline constexpr char16_t kTagOffSymbol = 24;      // shown as ">"
inline constexpr char16_t kDroppedCharacter = 1;   // removed when a line is compacted
inline constexpr int32_t kMaxCharactersToSave = 30000;

// IsMarkerKind, IsTagKind and IsWordKind are the search engine's (search/SearchPattern.h).
inline bool IsPunctuationKind(uint16_t k) { return (k & kKindPunctuation) != 0; }
inline bool IsBlankLikeKind(uint16_t k) {
  return !IsMarkerKind(k) && !IsTagKind(k) && (k & (kKindSpace | kKindControl | kKindBlank)) != 0;
}
// 15, 17, 19, 21 in the low 11 bits give 2, 3, 4, 5; anything else 0.
Tcollocates_stop_at MarkerBoundaryLevel(uint16_t kind);

// The characters to save as a line uses them: at most 30,000.
inline int32_t EffectiveCharactersToSave(int32_t n) { return n > kMaxCharactersToSave ? kMaxCharactersToSave : n; }

// The scans' shared state: the tag met by the last scan (its low 11 bits)
// and whether the backward word scan stopped at a second, different tag.
struct TLineScanState {
  uint16_t tag_met = 0;
  bool second_tag = false;
};

// The word scans walk the kinds of a line (kinds[0] its first character)
// from pos; none reads before 0 or past a kind 0.
// Leftwards over word and tag characters; pos ends just left of the word
// (-1 at the line start). Returns the word characters (tags not counted).
int32_t WordSpanBackward(const uint16_t* kinds, int32_t& pos, int32_t& tag_characters, TLineScanState& st);
// Rightwards over word and tag characters; returns the characters passed.
int32_t WordSpanForward(const uint16_t* kinds, int32_t& pos, int32_t& tag_characters, TLineScanState& st);
// Rightwards to the next word's first character; the highest boundary met.
Tcollocates_stop_at BoundaryLevelForward(const uint16_t* kinds, int32_t& pos, bool& at_end, TLineScanState& st);
// Leftwards to the previous word's last character; the highest boundary met.
Tcollocates_stop_at BoundaryLevelBackward(const uint16_t* kinds, int32_t& pos, bool& at_start, TLineScanState& st);

// Copies count kinds and count characters (16-bit when wide); returns count.
int32_t CopyBufferSpan(const uint16_t* kinds_source, uint16_t* kinds_destination, const void* text_source,
                       void* text_destination, int32_t count, bool wide);
// Overwrites with fill the characters of runs of kind_value outside the
// protected window (the hit, with a run of that kind touching it on the
// left); runs starting inside it get kind 0x400 and stay.
void BlankKindRunsOutsideWindow(int32_t hit, void* line, uint16_t* kinds, uint16_t kind_value, char16_t fill,
                                int32_t hit_length, int32_t count, bool wide);
// Compacts count characters of source into destination (they may be the
// same buffer) with their kinds, up to kinds_limit elements; blanks gets the
// blank-like characters inside [hit_start, hit_end). Returns the hit's index
// in the output; output_length gets the characters written before the
// padding. Kinds after the output are set to 0.
int32_t CopyContextCharacters(int32_t hit_start, int32_t hit_end, const void* source, void* destination,
                              int32_t& blanks, const uint16_t* kinds_source, int32_t kinds_limit,
                              uint16_t* kinds_destination, int32_t count, bool wide, int32_t& output_length);

// Where a text's kinds carry a tag, marker or kept-tag bit (kKindMarkedBits):
// one bit for each block of 32 kinds, set when the block holds such a kind,
// so that the lines of a text need not look through their windows for one.
class TMarkedBlocks {
 public:
  static constexpr int64_t kBlock = 32;
  // Blocks a part may fill on its own: 64 blocks (one word of bits).
  static constexpr int64_t kPartKinds = 64 * kBlock;
  // Made for kinds[0..count): all bits clear.
  void Reset(const uint16_t* kinds, int64_t count);
  // Sets the bits of the blocks holding kinds [from, to); from a multiple of
  // kPartKinds, to as well unless it is the count. Parts may run at once.
  void Mark(int64_t from, int64_t to);
  // Some kind in [from, to) (within the count) carries a marked bit.
  bool AnyIn(int64_t from, int64_t to) const;
  const uint16_t* Kinds() const { return kinds_; }

 private:
  const uint16_t* kinds_ = nullptr;
  int64_t count_ = 0;
  std::vector<uint64_t> bits_;
};

struct TContextLineParams {
  const void* text = nullptr;         // the searched text (UTF-16 when wide)
  const uint16_t* kinds = nullptr;    // its kinds, one per character
  int64_t kinds_count = 0;            // elements of that kinds array (characters + 2)
  bool wide = true;
  int64_t hit_index = 0;              // the hit's first character, from the text start
  int32_t hit_length = 0;             // characters
  int32_t characters_to_save = 1000;  // n (above 30,000 counts as 30,000)
  int32_t spaces_in_search_word = 0;
  bool ignore_tags = false;           // both ignore-tag symbols are set
  // Called before copying when tags are wanted: re-marks the tag-file tags
  // of the window [start, start + count) in the text's kinds.
  std::function<void(int64_t start, int32_t count)> remark_tags;
  // The blocks of the text whose kinds carry a tag, marker or kept-tag bit,
  // when the caller knows them (null: not known). Without remark_tags they
  // answer for the window what a scan would.
  const TMarkedBlocks* marked_blocks = nullptr;
  // The line's word from the heap, not the line slabs: a line about to be
  // kept short goes at once, and must not leave a hole among lasting lines.
  bool heap_words = false;
};

struct TContextLine {
  THolderWord line;          // the line's characters, two spaces and a zero (null when n < 1)
  int32_t cut[2] = {0, 0};   // characters missing on the left; the hit's index in the line
  int16_t midpoint = 0;      // the hit's index in the line
  int16_t blanks = 0;        // blank-like characters in the hit minus the search word's spaces
  int32_t length = 0;        // characters of the line before its padding
  // The line's kinds carry no tag, marker or kept-tag bit (known only
  // from marked_blocks; false when not known).
  bool unmarked = false;
};

// Builds the line of a hit. kinds receives the line's kinds (resized to
// n + 2 and reused between hits). False when the parameters are unusable.
bool BuildContextLine(const TContextLineParams& p, std::vector<uint16_t>& kinds, TContextLine& out);
// The same line left in buffer (room for n + 3 UTF-16 units) instead of a
// word of its own: out.line stays null, and LineWordFromBuilt makes the
// word later. Also false for a window that holds no character.
bool BuildContextLineInto(const TContextLineParams& p, std::vector<uint16_t>& kinds, void* buffer,
                          TContextLine& out);
// The word of a line built in a buffer: its characters, two spaces and a
// zero (UTF-16), or up to its zero (8-bit).
THolderWord LineWordFromBuilt(const void* built, int32_t length, bool wide, bool heap = false);
// The words of n lines built in one buffer, line k at built + k * stride
// UTF-16 units with lengths[k] characters, each as LineWordFromBuilt makes
// it; a line of negative length gets none (out[k] null). Their memory is
// taken at once (AllocLineWords), for a thread that builds many lines.
void LineWordsFromBuilt(const char16_t* built, size_t stride, const int32_t* lengths, size_t n, bool wide,
                        THolderWord* out, bool heap = false);

// The span positions a line needs: lo = min(45, the lefts), hi = max(55, the rights).
struct TSortPositionBounds {
  int32_t lo = 45;
  int32_t hi = 55;
};
TSortPositionBounds SortPositionBounds(TSpanPositions context, TSpanPositions exclusion, TSpanPositions collocates);

// Fills positions[0..101] for a line (kinds as BuildContextLine left them).
void ComputeSortPositions(const uint16_t* kinds, int32_t hit_position, int32_t blanks, int32_t line_length,
                          int32_t hit_length, int32_t lo, int32_t hi, bool search_word_contains_a_tag,
                          TSortInfoRec* positions, TLineScanState& st);
// Stores positions lo..hi in the record: 45..55 inline, 44 down to lo in
// the left list, 56 up to hi in the right list.
void StoreSortPositions(const TSortInfoRec* positions, int32_t lo, int32_t hi, THitlinerEntryRec& rec);

// The part of a line between span positions left..right, narrowed at the
// first barrier at or above stop (when stop is not 0). Characters
// [start, end) of the line; hit_distance is the hit's distance from start.
struct TLineWindow {
  int32_t start = 0;
  int32_t end = 0;
  int32_t hit_distance = 0;
};
TLineWindow ContextSpanInLine(const TSortInfoRec* positions, int32_t hit_position, int32_t line_length,
                              Tcollocates_stop_at stop, int32_t& left, int32_t& right);

}  // namespace qs
