// The plug-in's decoder counts time in whole picoseconds per sample
// (10^12 / rate, truncated). A rate whose period is far from a whole number
// of picoseconds makes every interval it measures that much too short, and
// its bit windows then miss: 4e11 S/s (2.5 ps) is timed as 2 ps, 20% short,
// and decodes nothing, while 3e11 (3.33 ps timed as 3) still decodes by
// luck with no margin left for jitter. Rates more than 5 % off are refused
// before a decode; 80 GS/s (12.5 ps timed as 12, 4 % short) still decodes.
#pragma once

#include <cstdint>

namespace lxhost {

// The largest error of the truncated period that a decode accepts.
constexpr double kMaxTimeBaseError = 0.05;

// Throws HostError (Capture) for a rate above 10^12 S/s (a period below
// 1 ps) or one whose truncated period is more than kMaxTimeBaseError off,
// naming the nearest rates that the decoder times exactly.
void CheckDecoderTimeBase(int64_t sampleRate);

}  // namespace lxhost
