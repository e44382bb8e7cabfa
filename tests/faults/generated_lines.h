// Captures whose fetch answers are computed instead of stored, so that a
// test can decode billions of samples and hundreds of millions of edges
// without holding a run list: channel 0 carries the line, channel 1 (where
// used) changes on its own.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "frame/host_records.h"

namespace lxfault {

constexpr int64_t kNoChange = -1;

inline void SetSample(uint8_t* sample, bool line, bool other = false) {
  std::memset(sample, 0, lx::kSampleVectorSize);
  sample[0] = static_cast<uint8_t>((line ? 1u : 0u) | (other ? 2u : 0u));
}

// A BEACON run at 100 MS/s: after `leadIn` quiet samples, `groups` N code
// groups (bits 0 0 0 1 0, 40 samples each: edges at 0, 8, 16, 24, 28 and
// 32 of every group), the closing transition, and `tail` quiet samples.
// Each group decodes to one BEACON item at its first edge.
class BeaconLine {
 public:
  static constexpr int64_t kRate = 100'000'000;
  static constexpr int64_t kGroupSamples = 40;
  static constexpr std::array<int64_t, 6> kEdges = {0, 8, 16, 24, 28, 32};

  BeaconLine(int64_t groups, int64_t leadIn = 1000, int64_t tail = 1000)
      : groups_(groups), origin_(leadIn), closing_(leadIn + groups * kGroupSamples),
        end_(closing_ + tail) {}

  int64_t End() const { return end_; }
  int64_t Groups() const { return groups_; }
  // The position of group k's first edge: where its BEACON item lies.
  int64_t GroupStart(int64_t k) const { return origin_ + k * kGroupSamples; }

  int64_t Fetch(int64_t position, uint8_t* sample) const {
    if (position < origin_) {
      SetSample(sample, false);
      return origin_;
    }
    if (position >= closing_) {
      SetSample(sample, true);  // 6 changes per group, then the closing one
      return kNoChange;
    }
    const int64_t k = (position - origin_) / kGroupSamples;
    const int64_t offset = (position - origin_) % kGroupSamples;
    size_t i = kEdges.size() - 1;
    while (kEdges[i] > offset) --i;
    SetSample(sample, (i & 1) == 0);  // the edge at offset 0 rises
    return i + 1 < kEdges.size() ? GroupStart(k) + kEdges[i + 1] : GroupStart(k + 1);
  }

 private:
  int64_t groups_;
  int64_t origin_;
  int64_t closing_;
  int64_t end_;
};

// Channel 0 toggles at every sample from position 1 to the end.
class ToggleLine {
 public:
  explicit ToggleLine(int64_t end) : end_(end) {}
  int64_t End() const { return end_; }
  int64_t Fetch(int64_t position, uint8_t* sample) const {
    const int64_t p = position < 0 ? 0 : position;
    SetSample(sample, (p & 1) != 0);
    return p + 1 < end_ ? p + 1 : kNoChange;
  }

 private:
  int64_t end_;
};

// Channel 0 stays at `level` for the whole capture while channel 1 toggles
// every `period` samples.
class ConstantLine {
 public:
  ConstantLine(bool level, int64_t period, int64_t end) : level_(level), period_(period), end_(end) {}
  int64_t End() const { return end_; }
  int64_t Fetch(int64_t position, uint8_t* sample) const {
    const int64_t p = position < 0 ? 0 : position;
    SetSample(sample, level_, (p / period_) & 1);
    const int64_t next = (p / period_ + 1) * period_;
    return next < end_ ? next : kNoChange;
  }

 private:
  bool level_;
  int64_t period_;
  int64_t end_;
};

}  // namespace lxfault
