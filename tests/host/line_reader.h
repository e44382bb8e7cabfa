// A small independent reader of synthesized lines for the tests: splits
// the signal channel into bursts at quiet stretches, turns each burst's
// edge intervals into DME bits with the decoder's windows and the bits
// into 5-bit code groups, first bit in bit 0.
#pragma once

#include <cstdint>
#include <vector>

#include "host/capture/capture.h"

namespace lxhost::testing {

struct Burst {
  std::vector<uint8_t> groups;
  size_t invalidIntervals = 0;  // intervals inside the burst outside both windows
};

inline std::vector<int64_t> SignalEdges(const Capture& capture, int channel) {
  std::vector<int64_t> edges;
  bool level = false;
  for (const Run& run : capture.Runs()) {
    if (Level(run.sample, channel) != level) edges.push_back(run.start);
    level = Level(run.sample, channel);
  }
  return edges;
}

inline std::vector<Burst> ReadBursts(const Capture& capture, int channel) {
  const int64_t ps = 1'000'000'000'000 / capture.SampleRate();
  const std::vector<int64_t> edges = SignalEdges(capture, channel);
  std::vector<Burst> bursts;
  uint32_t bits = 0;
  int count = 0;
  bool half = false;
  for (size_t i = 1; i < edges.size(); ++i) {
    const int64_t d = (edges[i] - edges[i - 1]) * ps;
    if (d > 100'000) {
      bursts.emplace_back();
      bits = 0, count = 0, half = false;
      continue;
    }
    if (bursts.empty()) bursts.emplace_back();
    int bit = -1;
    if (d >= 20'000 && d <= 60'000) {
      if (half) bit = 1;
      half = !half;
    } else if (d >= 70'000 && d <= 100'000) {
      bit = 0;
      if (half) ++bursts.back().invalidIntervals, half = false;
    } else {
      ++bursts.back().invalidIntervals;
    }
    if (bit < 0) continue;
    bits |= static_cast<uint32_t>(bit) << count;
    if (++count == 5) {
      bursts.back().groups.push_back(static_cast<uint8_t>(bits));
      bits = 0, count = 0;
    }
  }
  if (!edges.empty() && bursts.empty()) bursts.emplace_back();
  return bursts;
}

}  // namespace lxhost::testing
