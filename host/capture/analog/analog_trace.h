// Sampled voltages as an analog reader hands them over: evenly spaced
// samples at one rate, one column per channel (volts, or full scale for
// formats that carry no unit), before the comparator makes them levels.
//
// Memory: 4 bytes per sample and channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lxhost {

struct AnalogChannel {
  std::string name;
  std::vector<float> samples;
};

struct AnalogTrace {
  int64_t sampleRate = 0;
  std::vector<AnalogChannel> channels;
  // The format states its full scale (integer WAV or raw samples): a
  // sample at `fullScaleLow` or `fullScaleHigh` sat at the end of the
  // converter's range.
  bool hasFullScale = false;
  float fullScaleLow = 0, fullScaleHigh = 0;
  // "V" or "full scale": what the sample values count.
  std::string unit = "V";

  size_t SampleCount() const { return channels.empty() ? 0 : channels.front().samples.size(); }
};

}  // namespace lxhost
