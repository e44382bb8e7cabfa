// The sample period in whole picoseconds, as the line decoder times edges:
// truncated. A rate of 0 or less, or one above 10^12 samples per second,
// gives 0: every interval is then invalid and the run sees nothing but line
// errors. Hosts that check whether the decoder can time a rate ask here.
// The half-bit window's upper end is shared with hosts too: a sample period
// longer than it can never time a half bit.
#pragma once

#include <cstdint>

namespace lx {

constexpr int64_t kPicosecondsPerSecond = 1'000'000'000'000;

constexpr int64_t kHalfBitMaxPs = 60'000;

constexpr int64_t PicosecondsPerSample(int64_t sampleRate) {
  return sampleRate > 0 ? kPicosecondsPerSecond / sampleRate : 0;
}

// True where the decoder cannot time a half bit at this rate: no rate, or a
// sample period beyond the half-bit window.
constexpr bool RateTooLowForHalfBits(int64_t sampleRate) {
  return sampleRate <= 0 || PicosecondsPerSample(sampleRate) > kHalfBitMaxPs;
}

}  // namespace lx
