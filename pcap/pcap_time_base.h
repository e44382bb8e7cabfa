// The time base of a PCAP export and the timestamp of a sample position.
//
// Two modes:
//  - host time: the host announced a capture start time (microseconds since
//    1970), the sample position at which it holds and the sample period;
//    timestamps are absolute capture times.
//  - wall clock: timestamps are the moment the export started plus the
//    position's distance from the start of the decode range.
#pragma once

#include <cstdint>

namespace lx {

// Reset by every export start.
struct PcapTimeBase {
  uint32_t baseSeconds = 0;       // wall clock at the start, truncated to 32 bits
  uint32_t baseMicroseconds = 0;  // always 0
  uint64_t hostStartUs = 0;
  int64_t hostReferencePosition = 0;
  uint64_t hostSamplePeriodPs = 0;
  bool hostTime = false;          // the three host fields hold and take precedence
};

struct PcapTimestamp {
  uint32_t seconds = 0;
  uint32_t microseconds = 0;  // 0..999999
};

// The record timestamp of `position`. A sample rate <= 0 or a negative
// position gives 0 s, 0 us in both modes. With host time a position that
// would lie before 1970 gives 0 s, 0 us; on the wall clock a position before
// the range start counts as the range start.
PcapTimestamp TimestampAt(const PcapTimeBase& base, int64_t sampleRate, int64_t rangeStart,
                          int64_t position);

}  // namespace lx
