// Sampled voltages as an analog reader hands them over: evenly spaced
// samples at one rate, one column per channel (volts, or full scale for
// formats that carry no unit), before the comparator makes them levels.
//
// Memory: 4 bytes per sample and channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lxhost {

struct AnalogChannel {
  std::string name;
  std::vector<float> samples;
};

struct AnalogTrace {
  int64_t sampleRate = 0;
  std::vector<AnalogChannel> channels;
  // The converter's full scale (low, high), where the format states one
  // (integer WAV or raw samples): a sample at either end sat at the end of
  // the converter's range.
  std::optional<std::pair<float, float>> fullScale;
  // "V" or "full scale": what the sample values count.
  std::string unit = "V";

  size_t SampleCount() const { return channels.empty() ? 0 : channels.front().samples.size(); }
};

// Where the samples of a pass over a file go, a row at a time: one sample
// per channel, in the trace's unit.
class AnalogRows {
 public:
  virtual ~AnalogRows() = default;
  virtual void Row(const float* samples) = 0;
};

// The rows into the channels of a trace.
class TraceRows : public AnalogRows {
 public:
  explicit TraceRows(AnalogTrace& trace) : trace_(trace) {}
  void Row(const float* samples) override {
    for (size_t c = 0; c < trace_.channels.size(); ++c) trace_.channels[c].samples.push_back(samples[c]);
  }

 private:
  AnalogTrace& trace_;
};

}  // namespace lxhost
