// Timestamps of sample positions, on the wall-clock base and with host time.
#include <gtest/gtest.h>

#include "pcap/pcap_time_base.h"

namespace {

using lx::PcapTimeBase;
using lx::PcapTimestamp;

constexpr uint32_t kBase = 1700000000;  // base seconds B of the wall-clock rows

PcapTimeBase WallClock(uint32_t seconds) {
  PcapTimeBase base;
  base.baseSeconds = seconds;
  return base;
}

PcapTimeBase HostTime(uint64_t startUs, int64_t reference, uint64_t periodPs) {
  PcapTimeBase base = WallClock(kBase);
  base.hostStartUs = startUs;
  base.hostReferencePosition = reference;
  base.hostSamplePeriodPs = periodPs;
  base.hostTime = true;
  return base;
}

struct TimestampCase {
  const char* name;
  PcapTimeBase base;
  int64_t sampleRate;
  int64_t rangeStart;
  int64_t position;
  uint32_t seconds;
  uint32_t microseconds;
};

class Timestamp : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(Timestamp, OfPosition) {
  const TimestampCase& c = GetParam();
  const PcapTimestamp t = lx::TimestampAt(c.base, c.sampleRate, c.rangeStart, c.position);
  EXPECT_EQ(t.seconds, c.seconds);
  EXPECT_EQ(t.microseconds, c.microseconds);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, Timestamp,
    ::testing::Values(
        // Wall clock: B plus the distance from the range start.
        TimestampCase{"wall_two_and_a_half_seconds", WallClock(kBase), 100000000, 1000, 250001000,
                      kBase + 2, 500000},
        TimestampCase{"wall_at_range_start", WallClock(kBase), 100000000, 1000, 1000, kBase, 0},
        TimestampCase{"wall_before_range_start", WallClock(kBase), 100000000, 1000, 500, kBase, 0},
        TimestampCase{"wall_last_microsecond", WallClock(kBase), 100000000, 0, 99999999, kBase,
                      999999},
        TimestampCase{"wall_seconds_wrap_at_32_bits", WallClock(0xFFFFFFFF), 1, 0, 2, 1, 0},
        // Rates where (d mod rate) * 10^6 passes 2^64.
        TimestampCase{"wall_huge_rate", WallClock(kBase), INT64_MAX, 0, INT64_MAX - 1, kBase,
                      999999},
        TimestampCase{"wall_zero_rate", WallClock(kBase), 0, 0, 100, 0, 0},
        TimestampCase{"wall_negative_rate", WallClock(kBase), -100, 0, 100, 0, 0},
        TimestampCase{"wall_negative_position", WallClock(kBase), 100000000, -1000, -1, 0, 0},
        // Host time: absolute capture times.
        TimestampCase{"host_three_seconds_after_start", HostTime(1700000000000000, 0, 10000),
                      100000000, 0, 300000000, 1700000003, 0},
        TimestampCase{"host_ignores_range_start", HostTime(1700000000000000, 0, 10000), 100000000,
                      250000000, 300000000, 1700000003, 0},
        TimestampCase{"host_reference_shifts", HostTime(1700000000000000, 1000, 10000), 100000000,
                      0, 1000 + 150, 1700000000, 1},
        TimestampCase{"host_before_reference", HostTime(1700000000000000, 200000000, 10000),
                      100000000, 0, 100000000, 1699999999, 0},
        TimestampCase{"host_before_1970_clamps_to_zero", HostTime(1000000, 500000000, 10000),
                      100000000, 0, 0, 0, 0},
        TimestampCase{"host_zero_rate_still_zero", HostTime(1700000000000000, 0, 10000), 0, 0,
                      300000000, 0, 0},
        TimestampCase{"host_negative_position_zero", HostTime(1700000000000000, -10, 10000),
                      100000000, 0, -1, 0, 0}),
    [](const ::testing::TestParamInfo<TimestampCase>& info) { return info.param.name; });

}  // namespace
