// The host information store behind SetMsgInfo and GetHostInfo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/module_state.h"

namespace {

struct HostInfo : ::testing::Test {
  void SetUp() override { lx::ResetHostInfo(); }
  void TearDown() override { lx::ResetHostInfo(); }
};

std::array<uint8_t, 200> RecordOfLength(int32_t length) {
  std::array<uint8_t, 200> record;
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i + 1);
  std::memcpy(record.data(), &length, sizeof length);
  return record;
}

lx::CaptureTimeRecord Stored() {
  lx::CaptureTimeRecord out{};
  out.size = 88;
  EXPECT_TRUE(lx::GetHostInfo(12, &out));
  return out;
}

TEST_F(HostInfo, CaptureTimeLengthsClampTo88) {
  struct Case { int32_t length; size_t copied; };
  for (const Case c : {Case{200, 88}, Case{40, 40}, Case{0, 88}, Case{-5, 88}}) {
    SCOPED_TRACE(c.length);
    const auto record = RecordOfLength(c.length);
    lx::StoreHostMessage(12, record.data());
    const lx::CaptureTimeRecord stored = Stored();
    EXPECT_EQ(stored.size, 88);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&stored);
    for (size_t i = 4; i < 88; ++i)
      ASSERT_EQ(bytes[i], i < c.copied ? record[i] : 0) << "byte " << i;
  }
}

TEST_F(HostInfo, CaptureTimeCopiesWhatTheBufferAsks) {
  const auto record = RecordOfLength(88);
  lx::StoreHostMessage(12, record.data());
  std::array<uint8_t, 88> buffer;
  buffer.fill(0xEE);
  const int32_t asked = 16;
  std::memcpy(buffer.data(), &asked, sizeof asked);
  ASSERT_TRUE(lx::GetHostInfo(12, buffer.data()));
  int32_t first;
  std::memcpy(&first, buffer.data(), sizeof first);
  EXPECT_EQ(first, 88);
  for (size_t i = 4; i < 16; ++i) EXPECT_EQ(buffer[i], record[i]);
  for (size_t i = 16; i < 88; ++i) EXPECT_EQ(buffer[i], 0xEE);
}

TEST_F(HostInfo, NullBuffersAndNullMessages) {
  EXPECT_FALSE(lx::GetHostInfo(0, nullptr));
  EXPECT_FALSE(lx::GetHostInfo(12, nullptr));
  const auto record = RecordOfLength(88);
  lx::StoreHostMessage(12, record.data());
  lx::StoreHostMessage(12, nullptr);        // nothing changes
  lx::StoreHostMessage(0x00050003, "x");    // an unknown type: ignored
  EXPECT_EQ(Stored().samplePeriodPs, reinterpret_cast<const lx::CaptureTimeRecord*>(record.data())->samplePeriodPs);
}

TEST_F(HostInfo, DirectoryUpTo259CharactersIsKept) {
  char buffer[260];
  const std::string fits(259, 'a');
  lx::StoreHostMessage(0, fits.c_str());
  ASSERT_TRUE(lx::GetHostInfo(0, buffer));
  EXPECT_EQ(std::string(buffer), fits);

  // Longer directories are dropped whole rather than cut into another path.
  const std::string tooLong(260, 'b');
  lx::StoreHostMessage(0, tooLong.c_str());
  ASSERT_TRUE(lx::GetHostInfo(0, buffer));
  EXPECT_EQ(std::string(buffer), "");

  lx::StoreHostMessage(0x10000, "/data/");  // high bits do not select
  ASSERT_TRUE(lx::GetHostInfo(0, buffer));
  EXPECT_EQ(std::string(buffer), "/data/");
}

TEST(ColumnWidths, TablesForBothLayouts) {
  lx::SelectColumnWidths(false);
  const auto& w = lx::ColumnWidths();
  EXPECT_EQ(w[0], 100);
  EXPECT_EQ(w[1], 180);
  EXPECT_EQ(w[2], 200);
  for (size_t i = 3; i < w.size(); ++i) EXPECT_EQ(w[i], 0);
  lx::SelectColumnWidths(true);
  const int32_t full[] = {100, 130, 130, 80, 80, 80, 100, 100, 180, 80, 200};
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(w[i], full[i]);
  for (size_t i = 11; i < w.size(); ++i) EXPECT_EQ(w[i], 0);
}

}  // namespace
