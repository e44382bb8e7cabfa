// What every capture a reader returns must be: at most 128 channels, a
// rate, runs in order each differing from the one before, no level above
// the capture's channels, an end past the last run, and every run answered
// by the fetch. A capture
// that is not aborts the fuzz target.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "host/capture/capture.h"

namespace lxfuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline void CheckCapture(const lxhost::Capture& capture) {
  Require(capture.ChannelCount() <= lx::kMaxChannels);
  Require(capture.SampleRate() > 0);
  const auto& runs = capture.Runs();
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) {
      Require(runs[i].start > runs[i - 1].start);
      Require(runs[i].sample != runs[i - 1].sample);
    }
    for (int c = capture.ChannelCount(); c < lx::kMaxChannels; ++c) Require(!lxhost::Level(runs[i].sample, c));
  }
  // The capture holds its last run, unless it is empty (a VCD of a header
  // and "#0" has the levels before any sample, at 0, and ends at 0).
  Require(runs.empty() || capture.End() > runs.back().start || capture.End() == 0);
  uint8_t sample[lx::kSampleVectorSize];
  int64_t position = runs.empty() ? 0 : runs.front().start;
  for (size_t i = 0; i < runs.size(); ++i) {
    const int64_t next = capture.Fetch(position, sample);
    Require(next == (i + 1 < runs.size() ? runs[i + 1].start : -1));
    position = next;
  }
}

}  // namespace lxfuzz
