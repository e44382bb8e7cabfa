// The 16-entry colour palette. Each entry pairs a background colour with a
// text colour that stays readable on it. Colour values are 0x00BBGGRR (red
// in the low byte). The report, the waveform labels and the dialog's colour
// lists all read this one table.
#pragma once

#include <array>
#include <cstdint>

namespace lx {

struct ColorPair {
  uint32_t background;
  uint32_t text;
};

constexpr int kPaletteSize = 16;

constexpr std::array<ColorPair, kPaletteSize> kPalette = {{
    {0x3099FF, 0x000000},  // 0  orange
    {0x99CCFF, 0x000000},  // 1  light orange
    {0x99FFFF, 0x000000},  // 2  light yellow
    {0xCCFFCC, 0x000000},  // 3  light green
    {0xFFFFCC, 0x000000},  // 4  light cyan
    {0xFFCC99, 0x000000},  // 5  light blue
    {0xFF99CC, 0x000000},  // 6  lavender
    {0xFFFFFF, 0x000000},  // 7  white
    {0xFF00FF, 0x000000},  // 8  magenta
    {0x00CCFF, 0x000000},  // 9  amber
    {0x00FFFF, 0x000000},  // 10 yellow
    {0x00FF00, 0x000000},  // 11 green
    {0xFFFF00, 0x000000},  // 12 cyan
    {0xFFCC00, 0x000000},  // 13 sky blue
    {0x3333E1, 0xFFFFFF},  // 14 red
    {0x000000, 0xFFFFFF},  // 15 black
}};

// What an index outside 0..15 gets: black text on white.
constexpr ColorPair kOutOfRangeColors = {0xFFFFFF, 0x000000};

// Palette lookups. The index is compared unsigned, so a negative index is
// out of range. Users create a local picker for one report or one label.
class CColorPicker {
 public:
  CColorPicker() = default;
  virtual ~CColorPicker() = default;

  static constexpr ColorPair Pair(int32_t index) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(kPaletteSize)
               ? kPalette[static_cast<uint32_t>(index)]
               : kOutOfRangeColors;
  }
  static uint32_t BackgroundColor(int32_t index);
  static uint32_t TextColor(int32_t index);
};

}  // namespace lx
