// The palette: in-range entries and what an out-of-range index gets.
#include <gtest/gtest.h>

#include "frame/color_picker.h"
#include "frame/host_records.h"

namespace {

using lx::CColorPicker;

struct PaletteCase {
  const char* name;
  int32_t index;
  uint32_t background;
  uint32_t text;
};

class Palette : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(Palette, GivesBackgroundAndText) {
  const PaletteCase& c = GetParam();
  CColorPicker picker;
  EXPECT_EQ(picker.BackgroundColor(c.index), c.background);
  EXPECT_EQ(picker.TextColor(c.index), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Indices, Palette,
    ::testing::Values(PaletteCase{"first", 0, 0x3099FF, 0x000000},
                      PaletteCase{"green", 3, 0xCCFFCC, 0x000000},
                      PaletteCase{"white", 7, 0xFFFFFF, 0x000000},
                      PaletteCase{"yellow", 10, 0x00FFFF, 0x000000},
                      PaletteCase{"red", 14, 0x3333E1, 0xFFFFFF},
                      PaletteCase{"black", 15, 0x000000, 0xFFFFFF},
                      PaletteCase{"past_end", 16, 0xFFFFFF, 0x000000},
                      PaletteCase{"negative", -1, 0xFFFFFF, 0x000000},
                      PaletteCase{"most_negative", INT32_MIN, 0xFFFFFF, 0x000000},
                      PaletteCase{"large", 0x7FFFFFFF, 0xFFFFFF, 0x000000}),
    [](const ::testing::TestParamInfo<PaletteCase>& info) { return info.param.name; });

TEST(Palette, DefaultMacDataIndexIsYellowWithBlackText) {
  const uint32_t index = lx::option2::ColorIndex(lx::defaults::kOption2, lx::option2::kMacDataShift);
  EXPECT_EQ(index, 10u);
  EXPECT_EQ(CColorPicker::BackgroundColor(static_cast<int32_t>(index)), 0x00FFFFu);
  EXPECT_EQ(CColorPicker::TextColor(static_cast<int32_t>(index)), 0x000000u);
}

}  // namespace
