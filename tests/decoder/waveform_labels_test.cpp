// DataConv's labels and colours: every kind, the frame fields with "Show MAC
// Data" on and off, short labels, groups, and buffers that are too small.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoder/item_codes.h"
#include "frame/color_picker.h"
#include "frame/entry_points.h"
#include "frame/host_records.h"

namespace {

using lx::CColorPicker;
using lx::device_flag::kGroupMode;
using lx::device_flag::kShortLabels;
using lx::option1::kShowMacData;

// One colour index per label class, all distinct, so a row shows which
// nibble of option word 2 was used: BEACON 1, COMMIT 2, ESDBRS 3, ESDHB 4,
// ESDJAB 5, Preamble/SFD 6, SSD 9, data bytes 10.
constexpr uint32_t kDistinctColors = 0x1234569A;
constexpr uint32_t kDefaultColors = lx::defaults::kOption2;  // BEACON 0, data bytes 10

constexpr int32_t kNoLabel = -1;

struct LabelCase {
  const char* name;
  uint32_t deviceFlags;
  uint32_t option1;
  uint32_t option2;
  std::vector<uint32_t> items;  // one item unless group mode
  int32_t colorIndex;           // kNoLabel: result 0
  const char* text;
};

// Calls ConvertLabel as a host does: the one code, or a pointer to the count
// and the codes in group mode.
int Convert(lx::SettingsRecord& settings, const std::vector<uint32_t>& items, char* text, int size) {
  if ((settings.deviceFlags & kGroupMode) == 0)
    return lx::ConvertLabel(&settings, static_cast<intptr_t>(items.at(0)), text, size);
  std::vector<uint32_t> counted;
  counted.push_back(static_cast<uint32_t>(items.size()));
  counted.insert(counted.end(), items.begin(), items.end());
  return lx::ConvertLabel(&settings, reinterpret_cast<intptr_t>(counted.data()), text, size);
}

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, TextColoursAndValue) {
  const LabelCase& c = GetParam();
  lx::SettingsRecord settings{};
  settings.deviceFlags = c.deviceFlags;
  settings.option1 = c.option1;
  settings.option2 = c.option2;
  settings.labelValue = 0xDEAD;
  char text[64];
  std::memset(text, '#', sizeof text);
  text[sizeof text - 1] = '\0';

  const int result = Convert(settings, c.items, text, sizeof text);
  if (c.colorIndex == kNoLabel) {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text[0], '#') << "the text of an item without a label stays untouched";
    EXPECT_EQ(settings.labelValue, 0u);
    EXPECT_EQ(settings.labelBackgroundColor, CColorPicker::BackgroundColor(15));
    EXPECT_EQ(settings.labelTextColor, CColorPicker::TextColor(15));
    return;
  }
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(text, c.text);
  EXPECT_EQ(settings.labelValue, 24u);
  EXPECT_EQ(settings.labelBackgroundColor, CColorPicker::BackgroundColor(c.colorIndex));
  EXPECT_EQ(settings.labelTextColor, CColorPicker::TextColor(c.colorIndex));
}

constexpr uint32_t kGroup = kGroupMode;
constexpr uint32_t kShortGroup = kGroupMode | kShortLabels;
constexpr uint32_t kMac = kShowMacData;

const std::vector<uint32_t> kDestination = {0xD4200001, 0xD4000002, 0xD4000003,
                                            0xD4000004, 0xD4000005, 0xD4100006};
const std::vector<uint32_t> kSource = {0xD32000A0, 0xD30000B1, 0xD30000C2,
                                       0xD30000D3, 0xD30000E4, 0xD31000F5};
// Length/type 0x0800 followed by the IPv4 items at the same position.
const std::vector<uint32_t> kLengthTypeIpv4 = {0xD5200008, 0xD5100800, 0xDB000011, 0xDC200000,
                                               0xDC10003C, 0xD92000C0, 0xD90000A8};
const std::vector<uint32_t> kFcsGood = {0xD7200044, 0xD7000033, 0xD7000022, 0xD7500011};
const std::vector<uint32_t> kFcsBad = {0xD8200044, 0xD8000033, 0xD8000022, 0xD8500011};

INSTANTIATE_TEST_SUITE_P(
    Symbols, Labels,
    ::testing::Values(
        LabelCase{"beacon_default_colour_0", 0, 0, kDefaultColors, {0x30C00000}, 0, "BEACON"},
        LabelCase{"beacon_next", 0, 0, kDistinctColors, {0x30000000}, 1, "BEACON"},
        LabelCase{"commit", 0, 0, kDistinctColors, {0x10400018}, 2, "COMMIT"},
        LabelCase{"commit_copied", 0, 0, kDistinctColors, {0x10E00018}, 2, "COMMIT"},
        LabelCase{"ssd", 0, 0, kDistinctColors, {0x20400004}, 9, "SSD"},
        LabelCase{"esderr", 0, 0, kDistinctColors, {0x40000000}, 14, "ESDERR"},
        LabelCase{"esdhb", 0, 0, kDistinctColors, {0x50400000}, 4, "ESDHB"},
        LabelCase{"esdok", 0, 0, kDistinctColors, {0x60E00000}, 11, "ESDOK"},
        LabelCase{"esdbrs", 0, 0, kDistinctColors, {0x70A00000}, 3, "ESDBRS"},
        LabelCase{"esdjab", 0, 0, kDistinctColors, {0x80000000}, 5, "ESDJAB"},
        LabelCase{"silence", 0, 0, kDistinctColors, {0x90000000}, 7, "SLIENCE"},
        LabelCase{"nit", 0, 0, kDistinctColors, {0xE0001900}, 8, "NIT(19)"},
        LabelCase{"nit_short", kShortLabels, 0, kDistinctColors, {0xE0001900}, 8, "NIT"},
        LabelCase{"code_group", 0, kMac, kDistinctColors, {0xF0001E30}, 14, "1E"},
        LabelCase{"misplaced_delimiter", 0, 0, kDistinctColors, {0xF0400D00}, 14, "0D"},
        LabelCase{"symbol_in_group_uses_first", kGroup, kMac, kDistinctColors,
                  {0x60400000, 0xD4200001}, 11, "ESDOK"},
        LabelCase{"gap", 0, kMac, kDefaultColors, {0x00000000}, kNoLabel, ""},
        LabelCase{"kind_a", 0, kMac, kDefaultColors, {0xA0000012}, kNoLabel, ""},
        LabelCase{"kind_b_group", kGroup, kMac, kDefaultColors, {0xB0000000, 0x30C00000}, kNoLabel,
                  ""},
        LabelCase{"kind_c", 0, 0, kDefaultColors, {0xC0FFFFFF}, kNoLabel, ""}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    FrameBytes, Labels,
    ::testing::Values(
        LabelCase{"byte_mac_off", 0, 0, kDefaultColors, {0xD6000041}, 10, "41"},
        LabelCase{"byte_mac_off_any_sub_kind", kGroup, 0, kDistinctColors, kDestination, 10, "01"},
        LabelCase{"byte_mac_on_group", kGroup, kMac, kDefaultColors, {0xD6000041}, 10, "41"},
        LabelCase{"hidden_byte", 0, kMac, kDistinctColors, {0xDD00007F}, 10, "7F"},
        LabelCase{"preamble", 0, kMac, kDistinctColors, {0xD1A00000}, 6, "Preamble"},
        LabelCase{"sfd", 0, kMac, kDistinctColors, {0xD2A00000}, 6, "SFD"},
        LabelCase{"destination", kGroup, kMac, kDistinctColors, kDestination, 10,
                  "Dest. Addr.:01-02-03-04-05-06"},
        LabelCase{"destination_short", kShortGroup, kMac, kDistinctColors, kDestination, 10,
                  "Dest. Addr."},
        LabelCase{"source", kGroup, kMac, kDistinctColors, kSource, 10,
                  "Src. Addr.:A0-B1-C2-D3-E4-F5"},
        LabelCase{"source_short", kShortGroup, kMac, kDistinctColors, kSource, 10, "Src. Addr."},
        LabelCase{"address_byte_alone", 0, kMac, kDistinctColors, {0xD4000003}, 15,
                  "-03"},
        LabelCase{"length_type_ipv4_ignored", kGroup, kMac, kDistinctColors, kLengthTypeIpv4, 10,
                  "Leng./Type:0800"},
        LabelCase{"length_type_short_shows_value", kShortGroup, kMac, kDistinctColors,
                  kLengthTypeIpv4, 10, "0800"},
        LabelCase{"length_type_88b5", kGroup, kMac, kDistinctColors, {0xD5200088, 0xD51088B5}, 10,
                  "Leng./Type:88B5"},
        // The last length/type item alone carries the whole field.
        LabelCase{"length_type_last_item_alone", 0, kMac, kDistinctColors, {0xD51088B5}, 10,
                  "Leng./Type:88B5"},
        LabelCase{"length_type_first_item_alone", 0, kMac, kDistinctColors, {0xD5200088}, 15,
                  "Leng./Type:"},
        LabelCase{"ipv4_item_alone", 0, kMac, kDistinctColors, {0xDB000011}, kNoLabel, ""},
        LabelCase{"fcs_good", kGroup, kMac, kDistinctColors, kFcsGood, 3, "FCS: 44332211"},
        LabelCase{"fcs_good_short", kShortGroup, kMac, kDistinctColors, kFcsGood, 3, "FCS"},
        LabelCase{"fcs_bad", kGroup, kMac, kDistinctColors, kFcsBad, 14, "FCS: 44332211"},
        LabelCase{"fcs_bad_short", kShortGroup, kMac, kDistinctColors, kFcsBad, 14, "FCS"},
        LabelCase{"later_items_by_sub_kind_only", kGroup, kMac, kDistinctColors,
                  {0xD4200001, 0x34000002, 0xF4100003}, 10, "Dest. Addr.:01-02-03"},
        LabelCase{"sub_kind_zero_adds_nothing", kGroup, kMac, kDistinctColors,
                  {0xD1A00000, 0xD0000055, 0xDE000000, 0xDF000000}, 6, "Preamble"}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return info.param.name; });

lx::SettingsRecord GroupSettings() {
  lx::SettingsRecord settings{};
  settings.deviceFlags = kGroupMode;
  settings.option1 = kShowMacData;
  settings.option2 = kDefaultColors;
  return settings;
}

TEST(LabelGroups, CountOfZeroOrLessGivesNoLabelAndTouchesNothing) {
  for (const int32_t count : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    lx::SettingsRecord settings = GroupSettings();
    const uint32_t counted[2] = {static_cast<uint32_t>(count), 0x30C00000};
    char text[32];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(lx::ConvertLabel(&settings, reinterpret_cast<intptr_t>(counted), text, sizeof text), 0);
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(settings.labelValue, 0u);
  }
  lx::SettingsRecord settings = GroupSettings();
  char text[32];
  EXPECT_EQ(lx::ConvertLabel(&settings, 0, text, sizeof text), 0);  // no group at all
}

// Every buffer size from 0 to 30 around the longest label (29 characters
// and the zero): below 30 nothing is written and the result is 0; from 30 on
// the whole label. A guard region after the buffer must never change.
TEST(LabelBuffers, NeverWritePastTheGivenSize) {
  const std::string longest = "Dest. Addr.:01-02-03-04-05-06";
  ASSERT_EQ(longest.size() + 1, 30u);
  constexpr size_t kGuard = 32;
  for (int size = 0; size <= 30; ++size) {
    SCOPED_TRACE(size);
    lx::SettingsRecord settings = GroupSettings();
    std::vector<char> buffer(static_cast<size_t>(size) + kGuard, '#');
    const int result = Convert(settings, kDestination, buffer.data(), size);
    for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], '#') << "guard byte " << i;
    if (size < 30) {
      EXPECT_EQ(result, 0);
      for (int i = 0; i < size; ++i) ASSERT_EQ(buffer[static_cast<size_t>(i)], '#');
      EXPECT_EQ(settings.labelValue, 0u);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(std::string(buffer.data()), longest);
    }
  }
}

TEST(LabelBuffers, ShortLabelFitsWhereTheLongOneDoesNot) {
  lx::SettingsRecord settings = GroupSettings();
  settings.deviceFlags |= kShortLabels;
  char text[12];
  EXPECT_EQ(Convert(settings, kDestination, text, sizeof text), 1);
  EXPECT_STREQ(text, "Dest. Addr.");
  EXPECT_EQ(Convert(settings, kDestination, text, 11), 0);
}

// A malformed group whose label outgrows any buffer: result 0, nothing written.
TEST(LabelBuffers, EndlessAddressGroupIsRefused) {
  lx::SettingsRecord settings = GroupSettings();
  std::vector<uint32_t> items(500, 0xD4000001);
  items[0] |= lx::item::kFieldFirst;
  std::vector<char> text(4096, '#');
  EXPECT_EQ(Convert(settings, items, text.data(), static_cast<int>(text.size())), 0);
  EXPECT_EQ(text[0], '#');
}

}  // namespace
