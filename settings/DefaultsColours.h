// The factory colours: the thirteen colour styles (a one-colour entry and a
// four-colour record per style and row), the percentage-band colours and the
// plot colours and features. Colours are 32-bit values in the block's colour
// order (red in the low byte, then green, then blue).
#pragma once

#include <array>
#include <cstdint>

namespace qs::settings {

constexpr int kColourStyles = 13;  // styles 0-12
constexpr int kColourRows = 12;    // rows 0-11

// The colour the system gives window text; this platform has no theme, so it
// is black.
constexpr uint32_t kWindowTextColour = 0x000000;

// The factory four-colour record of a row: four colours and the typeface
// value that goes into both typeface bytes.
struct DefaultFourColourRec {
  uint32_t colour[4];
  uint8_t typeface;
};

// The factory one-colour entry; 0 for a style above 12 or a row above 11.
uint32_t DefaultOneColour(int style, int row);

// The factory four-colour record; a row above 11 gives row 0 with typeface 0.
// Only styles 0-12 exist (the caller checks).
DefaultFourColourRec DefaultFourColour(int style, int row);

// Percentage bands 0-33, 34-67, 68-85, 86-100.
constexpr std::array<uint32_t, 4> kDefaultPercentColours = {0x000000, 0x000000, 0x000000, 0x000080};

// RulerPlotWordCloudFeatures: ten colours, then the number 8.
constexpr std::array<uint32_t, 11> kDefaultPlotFeatures = {
    0xA9A9A9, 0x0000FF, 0xC0C0C0, 0xFF0000, 0x800000, 0xFFFFFF,
    0x00008B, 0x008CFF, 0x006400, 0xFFFFFF, 8};

}  // namespace qs::settings
