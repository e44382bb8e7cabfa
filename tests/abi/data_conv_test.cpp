// DataConv through the loaded library, as the host calls it: one item code
// in the pointer-sized argument, or a pointer to a counted group.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/plugin/plugin_library.h"

namespace {

const lxhost::PluginLibrary& Plugin() {
  static lxhost::PluginLibrary plugin(LX_PLUGIN_PATH);
  return plugin;
}

lx::SettingsRecord DefaultRecord() {
  lx::SettingsRecord settings{};
  Plugin().Entry().defaultSettings(&settings);
  return settings;
}

TEST(DataConv, SingleItemBeaconWithDefaultColours) {
  lx::SettingsRecord settings = DefaultRecord();
  char text[32] = {};
  ASSERT_EQ(Plugin().Entry().dataConv(&settings, 0x30C00000, text, sizeof text), 1);
  EXPECT_STREQ(text, "BEACON");
  EXPECT_EQ(settings.labelValue, 24u);
  EXPECT_EQ(settings.labelBackgroundColor, 0x3099FFu);  // palette entry 0
  EXPECT_EQ(settings.labelTextColor, 0x000000u);
}

TEST(DataConv, GroupOfDestinationItems) {
  lx::SettingsRecord settings = DefaultRecord();
  settings.deviceFlags |= lx::device_flag::kGroupMode;
  const uint32_t group[] = {6, 0xD4200001, 0xD4000002, 0xD4000003, 0xD4000004, 0xD4000005, 0xD4100006};
  char text[32] = {};
  ASSERT_EQ(Plugin().Entry().dataConv(&settings, reinterpret_cast<intptr_t>(group), text, sizeof text), 1);
  EXPECT_STREQ(text, "Dest. Addr.:01-02-03-04-05-06");
  EXPECT_EQ(settings.labelBackgroundColor, 0x00FFFFu);  // "MAC Data" index 10
}

TEST(DataConv, RefusalsReturnZero) {
  lx::SettingsRecord settings = DefaultRecord();
  char text[32];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(Plugin().Entry().dataConv(&settings, 0, text, sizeof text), 0);  // gap
  EXPECT_EQ(Plugin().Entry().dataConv(&settings, 0x30C00000, text, 6), 0);  // "BEACON" needs 7
  EXPECT_EQ(text[0], '#');
  EXPECT_EQ(Plugin().Entry().dataConv(&settings, 0x30C00000, nullptr, 32), 0);
  EXPECT_EQ(Plugin().Entry().dataConv(nullptr, 0x30C00000, text, 32), 0);
  settings.deviceFlags |= lx::device_flag::kGroupMode;
  EXPECT_EQ(Plugin().Entry().dataConv(&settings, 0, text, sizeof text), 0);  // null group
}

}  // namespace
