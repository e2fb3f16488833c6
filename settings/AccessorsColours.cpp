// Colour-style accessors: one colour per style and row, and per style and row
// a record of four colours and two typeface bytes. 0x1FFFFFFF is the caller's
// "no change" colour. Writing colour 0 or 2 of row 0 or 1 also carries the
// colour into the matching column of every other row of the style but row 1,
// so that a style's rows keep one foreground and one background.
#include "setstore7.h"
#include "settings/AccessorsCore.h"

using namespace qs::settings::accessors;  // NOLINT: helpers read best unqualified
namespace layout = qs::settings::layout;

namespace {

using qs::settings::TColour;
using Rec4 = qs::settings::TWordHandling4ColourRec;

// The single-colour setters test for this value before they write, so it returns 0 and leaves the
// stored colour as it was.
constexpr TColour kNoChangeColour = 0x1FFFFFFF;

// The offset helpers below do no checking of their own, so each export must pass this test, or the
// style test alone for whole-style reads, before it forms an offset.
bool StyleRowInRange(uint8_t style, uint8_t row) {
  return InRange(style, 0, layout::kColourStyleCount) && InRange(row, 0, layout::kColourRowCount);
}

// Rows of one style lie next to each other: style 2, row 1 is element 2 * kColourRowCount + 1. The
// whole-style getter relies on this order to copy a style in one piece.
size_t OneColourOffset(uint8_t style, uint8_t row) {
  return QS_OFF(WordHandling1Colour) + (static_cast<size_t>(style) * layout::kColourRowCount + row) * sizeof(TColour);
}

size_t RecordOffset(uint8_t style, uint8_t row) {
  return QS_OFF(WordHandling4ColourRec) + (static_cast<size_t>(style) * layout::kColourRowCount + row) * sizeof(Rec4);
}

// index must be 0 to 3; a larger one would run past the four colours into the typeface bytes or
// the next record.
size_t ColourOffset(uint8_t style, uint8_t row, uint8_t index) {
  return RecordOffset(style, row) + offsetof(Rec4, colour) + static_cast<size_t>(index) * sizeof(TColour);
}

}  // namespace

extern "C" {

int32_t GetWordHandling1Colour(uint8_t style, uint8_t row) {
  const uint8_t* b = BlockFor("GetWordHandling1Colour");
  if (!b || !StyleRowInRange(style, row)) return 0;
  return LoadAt<TColour>(b, OneColourOffset(style, row));
}

uint8_t SetWordHandling1Colour(uint8_t style, uint8_t row, int32_t colour) {
  uint8_t* b = BlockFor("SetWordHandling1Colour");
  if (!b || !StyleRowInRange(style, row) || colour == kNoChangeColour) return 0;
  return ChangeAt<TColour>(b, OneColourOffset(style, row), colour);
}

// The buffer must hold kColourRowCount colours. It is filled from row 0 on, with zeros when the
// style is out of range.
void GetAllWordHandling1ColourRecsOfStyle(uint8_t style, void* buffer) {
  constexpr size_t kSize = layout::kColourRowCount * sizeof(TColour);
  const uint8_t* b = BlockFor("GetAllWordHandling1ColourRecsOfStyle");
  if (!b || !InRange(style, 0, layout::kColourStyleCount)) return ZeroOut(buffer, kSize);
  CopyOut(buffer, b + OneColourOffset(style, 0), kSize);
}

void GetWordHandling4ColourRecAndTypeface(uint8_t style, uint8_t row, void* buffer) {
  const uint8_t* b = BlockFor("GetWordHandling4ColourRecAndTypeface");
  if (!b || !StyleRowInRange(style, row)) return ZeroOut(buffer, sizeof(Rec4));
  CopyOut(buffer, b + RecordOffset(style, row), sizeof(Rec4));
}

// Stores just this one record. Unlike SetWordHandling4Colour, it carries no colour into other rows
// and does not look for the "no change" colour.
uint8_t SetWordHandling4ColourRecAndTypeface(uint8_t style, uint8_t row, const void* record) {
  uint8_t* b = BlockFor("SetWordHandling4ColourRecAndTypeface");
  if (!b || !StyleRowInRange(style, row)) return 0;
  return ChangeBytes(b + RecordOffset(style, row), record, sizeof(Rec4));
}

void GetAllWordHandling4ColourRecsOfStyle(uint8_t style, void* buffer) {
  constexpr size_t kSize = layout::kColourRowCount * sizeof(Rec4);
  const uint8_t* b = BlockFor("GetAllWordHandling4ColourRecsOfStyle");
  if (!b || !InRange(style, 0, layout::kColourStyleCount)) return ZeroOut(buffer, kSize);
  CopyOut(buffer, b + RecordOffset(style, 0), kSize);
}

// Copies the four colours only; the typeface bytes are left out, so the buffer is smaller than for
// GetWordHandling4ColourRecAndTypeface.
void GetWordHandling4ColourRec(uint8_t style, uint8_t row, void* buffer) {
  constexpr size_t kSize = sizeof(Rec4::colour);
  const uint8_t* b = BlockFor("GetWordHandling4ColourRec");
  if (!b || !StyleRowInRange(style, row)) return ZeroOut(buffer, kSize);
  CopyOut(buffer, b + ColourOffset(style, row, 0), kSize);
}

int32_t GetWordHandling4Colour(uint8_t style, uint8_t row, uint8_t index) {
  const uint8_t* b = BlockFor("GetWordHandling4Colour");
  if (!b || !StyleRowInRange(style, row) || !InRange(index, 0, 4)) return 0;
  return LoadAt<TColour>(b, ColourOffset(style, row, index));
}

// The result tells only whether the addressed colour changed; the copies made into other rows do
// not affect it.
uint8_t SetWordHandling4Colour(uint8_t style, uint8_t row, uint8_t index, int32_t colour) {
  uint8_t* b = BlockFor("SetWordHandling4Colour");
  if (!b || !StyleRowInRange(style, row) || !InRange(index, 0, 4) || colour == kNoChangeColour) return 0;
  const bool changed = ChangeAt<TColour>(b, ColourOffset(style, row, index), colour);
  // Row 0 feeds columns 0 and 2, row 1 feeds columns 1 and 3. For example, row 1 with index 2
  // gives column 3, and the colour then goes to column 3 of row 0 and of rows 2 upwards.
  if (row <= 1 && (index == 0 || index == 2)) {
    const auto column = static_cast<uint8_t>(index + row);
    for (uint8_t other = 0; other < layout::kColourRowCount; ++other) {
      // Runs even when the addressed colour was already equal, so the other rows are brought into
      // line by every accepted call. Row 1 is skipped and keeps its own four colours.
      if (other != 1) StoreAt<TColour>(b, ColourOffset(style, other, column), colour);
    }
  }
  return changed;
}

// Keeps both typeface bytes equal by writing them together. Only typeface1 is compared, so when it
// already holds the value neither byte is written.
uint8_t SetWordHandling4Typeface(uint8_t style, uint8_t row, uint8_t value) {
  uint8_t* b = BlockFor("SetWordHandling4Typeface");
  if (!b || !StyleRowInRange(style, row)) return 0;
  const size_t first = RecordOffset(style, row) + offsetof(Rec4, typeface1);
  if (LoadAt<uint8_t>(b, first) == value) return 0;
  StoreAt<uint8_t>(b, first, value);
  StoreAt<uint8_t>(b, RecordOffset(style, row) + offsetof(Rec4, typeface2), value);
  return 1;
}

}  // extern "C"
