// The tables of the factory colour styles (see DefaultsColours.h).
#include "settings/DefaultsColours.h"

namespace qs::settings {
namespace {

// Rows 0-8 have one colour for every style; rows 9-11 differ per style.
constexpr uint32_t kCommonOneColourRows[9] = {
    0x008000, 0x000000, 0x0000FF, 0x000000, 0x808080, 0x000080, 0xC0C0C0, 0x0000FF, 0x800080};

constexpr uint32_t kStyledOneColourRows[3][kColourStyles] = {
    // row 9
    {0xFDEADA, 0xE1E4FF, 0xE4F0F2, 0xFFFFF0, 0xFDEADA, 0xFFFFFF, 0xFDEADA, 0xFFFFFF, 0xC0C0C0,
     0xF5F5F5, 0xF5F5F5, 0xF5F5F5, 0xC0C0C0},
    // row 10
    {0xFADAC4, 0xB469FF, 0x8CC0B1, 0xFDF0D7, 0xFADAC4, 0xC0C0C0, 0xFADAC4, 0xFAE6E6, 0x919191,
     0xDCDCDC, 0xDCDCDC, 0xDCDCDC, 0x908070},
    // row 11
    {0xFFF8F0, 0xE1E4FF, 0xE4F0F2, 0xFFFFFF, 0xFFF8F0, 0xFFF8F0, 0xF0FFFF, 0xF3F3F3, 0x808080,
     0xF3F3F3, 0xF3F3F3, 0xC0DCC0, 0x808080},
};

// The three base colours of each style that the four-colour records use.
constexpr uint32_t kBaseA[kColourStyles] = {0x800000, 0x000000, 0x000000, 0x000000, 0x000000,
                                            0x800000, 0x000000, 0x000000, 0x000000, 0x000000,
                                            0x000000, 0xFFFFFF, 0xFFFFFF};
constexpr uint32_t kBaseB[kColourStyles] = {0xFDEADA, 0xCBC0FF, 0xCFF0EA, 0xFFF8F0, 0xFDEADA,
                                            0xF5F5F5, 0xFFF8F0, 0xFFFFFF, 0xC0C0C0, 0xFFFFFF,
                                            0xFFFFFF, 0xFFFFFF, 0xD3D3D3};
constexpr uint32_t kBaseC[kColourStyles] = {0xFADAC4, 0xCBC0FF, 0x8CC0B1, 0xFFF8F0, 0xFFF8F8,
                                            0xFADAC4, 0x7BEEFF, 0x7BEEFF, 0x7BEEFF, 0x7BEEFF,
                                            0x7BEEFF, 0xA9A9A9, 0xA9A9A9};

// Colour 0 and the typeface value of rows 2-11 (rows 0 and 1 are built apart).
struct RowLead {
  uint32_t colour0;
  uint8_t typeface;
};
constexpr RowLead kRowLeads[kColourRows] = {
    {0, 0},        {0, 0},        {0x808080, 0}, {0xFF0000, 1}, {0x000080, 1}, {0x006400, 1},
    {0xD30094, 1}, {0x8B3D48, 1}, {0x696969, 8}, {0x0000FF, 0}, {0x000080, 0}, {0x000000, 0},
};

}  // namespace

uint32_t DefaultOneColour(int style, int row) {
  if (style < 0 || style >= kColourStyles || row < 0 || row >= kColourRows) return 0;
  if (row < 9) return kCommonOneColourRows[row];
  return kStyledOneColourRows[row - 9][style];
}

DefaultFourColourRec DefaultFourColour(int style, int row) {
  const uint32_t a = kBaseA[style], b = kBaseB[style], c = kBaseC[style];
  if (row < 0 || row >= kColourRows) row = 0;  // row 0 has typeface 0 as well
  switch (row) {
    case 0:
      return {{kWindowTextColour, kWindowTextColour, b, c}, 0};
    case 1:
      return {{a, 0x000000, c, b}, 0};
    case 10:
      return {{kRowLeads[row].colour0, a, 0xCDFAFF, c}, kRowLeads[row].typeface};
    default:
      return {{kRowLeads[row].colour0, a, b, c}, kRowLeads[row].typeface};
  }
}

}  // namespace qs::settings
