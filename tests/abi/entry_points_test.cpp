// The entry points that do not decode, called through the loaded library as
// the host calls them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/plugin/host_session.h"
#include "host/plugin/plugin_library.h"

namespace {

using lxhost::PluginLibrary;

const PluginLibrary& Plugin() {
  static PluginLibrary plugin(LX_PLUGIN_PATH);
  return plugin;
}

TEST(PluginInfo, FillsAll176BytesIdenticallyTwice) {
  std::array<uint8_t, 176> first, second;
  first.fill(0xAB);
  second.fill(0xCD);
  ASSERT_EQ(Plugin().Entry().getPluginInfo(reinterpret_cast<lx::PluginInfoRecord*>(first.data())), 1);
  ASSERT_EQ(Plugin().Entry().getPluginInfo(reinterpret_cast<lx::PluginInfoRecord*>(second.data())), 1);
  EXPECT_EQ(first, second);  // one instance, one column-width list

  lx::PluginInfoRecord info;
  std::memcpy(&info, first.data(), sizeof info);
  EXPECT_EQ(info.size, 176u);
  EXPECT_EQ(info.value4, 512u);
  EXPECT_EQ(info.flags, 0x4000009Cu);
  EXPECT_EQ(info.value12, 1u);
  EXPECT_EQ(info.value16, 1u);
  EXPECT_STREQ(info.shortName, "10Base_T1S");
  EXPECT_EQ(std::memcmp(info.shortName + 11, std::array<char, 5>{}.data(), 5), 0);
  EXPECT_EQ(std::memcmp(first.data() + 36, std::array<uint8_t, 4>{}.data(), 4), 0);
  EXPECT_EQ(std::memcmp(first.data() + 48, std::array<uint8_t, 128>{}.data(), 128), 0);
  ASSERT_NE(info.columnWidths, nullptr);
}

TEST(PluginInfo, NullRecordIsRefused) { EXPECT_EQ(Plugin().Entry().getPluginInfo(nullptr), 0); }

TEST(PluginInfo, DisplayNameAndQuickSet) {
  char name[32];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(Plugin().Entry().getDisplayName(name), 1);
  EXPECT_STREQ(name, "10BASE-T1S");

  std::array<uint8_t, 16> bytes;
  bytes.fill(0xEE);
  EXPECT_EQ(Plugin().Entry().getQuickSetInfo(reinterpret_cast<lx::QuickSetRecord*>(bytes.data())), 1);
  int32_t a, b;
  int64_t c;
  std::memcpy(&a, bytes.data(), 4);
  std::memcpy(&b, bytes.data() + 4, 4);
  std::memcpy(&c, bytes.data() + 8, 8);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1600);
  EXPECT_EQ(c, 100000000);
}

TEST(DefaultSettings, WritesExactlyItsSevenFields) {
  std::vector<uint8_t> record(1864, 0x5A);
  auto* settings = reinterpret_cast<lx::SettingsRecord*>(record.data());
  ASSERT_EQ(Plugin().Entry().defaultSettings(settings), 1);

  struct Field { size_t offset, width; uint64_t value; };
  const Field fields[] = {{160, 4, 1},          {248, 4, 1},          {404, 2, 1},
                          {408, 4, 0},          {1688, 4, 0x00040000}, {1692, 4, 0x09651CDA},
                          {1696, 4, 0}};
  std::vector<bool> written(record.size(), false);
  for (const Field& f : fields) {
    uint64_t value = 0;
    std::memcpy(&value, record.data() + f.offset, f.width);
    EXPECT_EQ(value, f.value) << "offset " << f.offset;
    for (size_t i = 0; i < f.width; ++i) written[f.offset + i] = true;
  }
  for (size_t i = 0; i < record.size(); ++i) {
    if (!written[i]) {
      ASSERT_EQ(record[i], 0x5A) << "byte " << i << " was touched";
    }
  }
}

TEST(ChannelName, FormatsOutputZeroOnly) {
  lx::SettingsRecord settings{};
  settings.channelIndex = 3;
  char text[64];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(Plugin().Entry().channelName(&settings, 0, text, sizeof text), 1);
  EXPECT_STREQ(text, "3 10BASE-T1S");

  std::memset(text, '#', sizeof text);
  EXPECT_EQ(Plugin().Entry().channelName(&settings, 1, text, sizeof text), 1);
  EXPECT_EQ(text[0], '#');
  EXPECT_EQ(text[63], '#');

  char tiny[4];
  EXPECT_EQ(Plugin().Entry().channelName(&settings, 0, tiny, sizeof tiny), 1);
  EXPECT_STREQ(tiny, "3 1");  // cut to the buffer, never past it
}

TEST(InitProc, RegistersBothStreams) {
  lxhost::HostSession session(Plugin());
  EXPECT_EQ(session.Store().RegisteredElementSize(lx::kPositionStream), 8);
  EXPECT_EQ(session.Store().RegisteredElementSize(lx::kItemCodeStream), 4);
  EXPECT_TRUE(session.Store().IsRegistered(lx::kPositionStream));
  EXPECT_TRUE(session.Store().IsRegistered(lx::kItemCodeStream));
}

TEST(SetMsgInfo, BadMessagesChangeNothingAndDoNotCrash) {
  const auto& e = Plugin().Entry();
  e.setMsgInfo(12, nullptr);
  e.setMsgInfo(0, nullptr);
  e.setMsgInfo(999, "ignored");
  std::string longDirectory(400, 'd');
  e.setMsgInfo(0, longDirectory.c_str());
  EXPECT_EQ(e.drawIt(), 1);
  EXPECT_EQ(e.deleteNotify(), 1);
}

TEST(NullRecords, AreRefusedWithoutCrash) {
  const auto& e = Plugin().Entry();
  EXPECT_EQ(e.analysis(nullptr), 0);
  EXPECT_EQ(e.decodeProc(nullptr, nullptr), 0);
  EXPECT_EQ(e.reportProc(nullptr, nullptr), 1);
  EXPECT_EQ(e.defaultSettings(nullptr), 1);
  EXPECT_EQ(e.channelName(nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(e.initProc(nullptr, nullptr), 1);
}

}  // namespace
