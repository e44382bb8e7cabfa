// Turns logic samples as a logic analyzer stores them (`unit` bytes each,
// channel c in bit c % 8 of byte c / 8) into runs of constant samples: a run
// starts at the first sample and at every sample that differs from the one
// before, bits above the device's channels ignored.
//
// Unit sizes 1, 2, 4, 8 and 16 are compared a block of 64 bytes at a time:
// each 16 bytes are XORed with the 16 one sample earlier (SSE2 where there
// is, 8-byte words otherwise), the bytes that differ become one bit each,
// and only the set bits (the samples that start a run) cost work; a long
// run costs a few instructions per 16 bytes. Other unit sizes are compared
// sample by sample. The runs go to the sink in batches, in order of their
// start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/capture/capture.h"

namespace lxhost {

// Receives `count` runs; their starts rise, each run's sample differs from
// the one before it.
using RunBatchSink = std::function<void(const Run* runs, size_t count)>;

class SampleRuns {
 public:
  // `unit`: bytes per sample, 1..16. `mask`: the bits that are channels.
  SampleRuns(size_t unit, const SampleVector& mask, RunBatchSink sink);

  // Takes `count` samples at `data`, which follow the samples taken before.
  void Take(const uint8_t* data, uint64_t count);
  // Hands the runs still held to the sink.
  void Flush();
  // The samples taken so far.
  int64_t Samples() const { return position_; }

 private:
  static constexpr size_t kBlock = 64;  // bytes compared at a time

  template <size_t Unit>
  void TakeBlocks(const uint8_t* data, uint64_t count);
  // From sample `from` of `data` on, one sample at a time.
  void TakeSamples(const uint8_t* data, uint64_t from, uint64_t count);
  SampleWords Masked(const uint8_t* sample) const;
  void Emit(int64_t start, const SampleWords& sample) {
    if (held_ == batch_.size()) Flush();
    Run& run = batch_[held_++];
    run.start = start;
    StoreWords(run.sample, sample);
  }

  size_t unit_;
  SampleWords mask_;
  uint8_t blockMask_[kBlock];  // the mask of each byte of a block (unit sizes dividing 64)
  RunBatchSink sink_;
  std::vector<Run> batch_;
  size_t held_ = 0;
  SampleWords last_{0, 0};
  int64_t position_ = 0;
};

}  // namespace lxhost
