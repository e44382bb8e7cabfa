// File names from a fixed clock, and the path in the host's directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "pcap/pcap_file_name.h"

namespace {

constexpr int64_t kJan31Utc235959 = 1706745599;  // 2024-01-31 23:59:59 UTC

// Local time is UTC for these tests, so names do not depend on the machine.
class PcapFileName : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) savedTz_ = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  bool hadTz_ = false;
  std::string savedTz_;
};

TEST_F(PcapFileName, LocalDateAndTimeToTheSecond) {
  EXPECT_EQ(lx::PcapFileName(kJan31Utc235959), "10BaseT1S_20240131_235959.pcap");
  EXPECT_EQ(lx::PcapFileName(kJan31Utc235959 + 1), "10BaseT1S_20240201_000000.pcap");
  EXPECT_EQ(lx::PcapFileName(0), "10BaseT1S_19700101_000000.pcap");
}

TEST_F(PcapFileName, FollowsTheLocalTimeZone) {
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(lx::PcapFileName(kJan31Utc235959), "10BaseT1S_20240201_005959.pcap");
}

TEST_F(PcapFileName, FailedLocalTimeGivesZeroDate) {
  EXPECT_EQ(lx::PcapFileName(INT64_MAX), "10BaseT1S_00000000_000000.pcap");
}

struct PathCase {
  const char* name;
  const char* directory;
  const char* expected;
};

class PcapFilePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(PcapFilePath, JoinsDirectoryAndName) {
  EXPECT_EQ(lx::PcapFilePath(GetParam().directory, "10BaseT1S_20240131_235959.pcap"),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, PcapFilePath,
    ::testing::Values(
        PathCase{"no_separator", "/data", "/data/10BaseT1S_20240131_235959.pcap"},
        PathCase{"trailing_slash", "/data/", "/data/10BaseT1S_20240131_235959.pcap"},
        PathCase{"trailing_backslash", "C:\\data\\", "C:\\data\\10BaseT1S_20240131_235959.pcap"},
        PathCase{"backslash_path_gets_slash", "C:\\data", "C:\\data/10BaseT1S_20240131_235959.pcap"},
        PathCase{"no_directory_is_relative", "", "10BaseT1S_20240131_235959.pcap"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

}  // namespace
