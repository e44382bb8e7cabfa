#include "pcap/pcap_time_base.h"

namespace lx {

namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr double kPicosecondsPerMicrosecond = 1e6;
// 2^64: the first double that no longer fits an unsigned 64-bit count.
constexpr double kUint64Limit = 18446744073709551616.0;

PcapTimestamp FromMicroseconds(uint64_t us) {
  return {static_cast<uint32_t>(us / kMicrosecondsPerSecond),
          static_cast<uint32_t>(us % kMicrosecondsPerSecond)};
}

// Double precision, as the host's own time arithmetic: the difference of
// the position and the reference is signed, period and start unsigned.
PcapTimestamp HostTimestamp(const PcapTimeBase& base, int64_t position) {
  double x = (static_cast<double>(position) - static_cast<double>(base.hostReferencePosition)) *
                 static_cast<double>(base.hostSamplePeriodPs) / kPicosecondsPerMicrosecond +
             static_cast<double>(base.hostStartUs);
  if (!(x > 0)) x = 0;  // before 1970 (or not a number)
  const uint64_t us = x < kUint64Limit ? static_cast<uint64_t>(x) : UINT64_MAX;
  return FromMicroseconds(us);
}

PcapTimestamp WallClockTimestamp(const PcapTimeBase& base, uint64_t rate, int64_t rangeStart,
                                 int64_t position) {
  const uint64_t d = position > rangeStart
                         ? static_cast<uint64_t>(position) - static_cast<uint64_t>(rangeStart)
                         : 0;
  PcapTimestamp t;
  t.seconds = static_cast<uint32_t>(d / rate) + base.baseSeconds;
  // The remainder times 10^6 can pass 2^64 at rates above 1.8e13 samples/s.
  const unsigned __int128 fraction =
      static_cast<unsigned __int128>(d % rate) * kMicrosecondsPerSecond / rate;
  uint64_t us = static_cast<uint64_t>(fraction) + base.baseMicroseconds;
  if (us >= kMicrosecondsPerSecond) {
    t.seconds += static_cast<uint32_t>(us / kMicrosecondsPerSecond);
    us %= kMicrosecondsPerSecond;
  }
  t.microseconds = static_cast<uint32_t>(us);
  return t;
}

}  // namespace

PcapTimestamp TimestampAt(const PcapTimeBase& base, int64_t sampleRate, int64_t rangeStart,
                          int64_t position) {
  if (sampleRate <= 0 || position < 0) return {};
  if (base.hostTime) return HostTimestamp(base, position);
  return WallClockTimestamp(base, static_cast<uint64_t>(sampleRate), rangeStart, position);
}

}  // namespace lx
