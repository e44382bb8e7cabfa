// Where synthesized runs go: a Capture in memory, or a file writer that
// streams them out. Positions arrive strictly increasing, each with a
// sample that differs from the one before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/capture/capture.h"

namespace lxhost::synth {

class RunSink {
 public:
  virtual ~RunSink() = default;
  virtual void Begin(int64_t sampleRate, const std::vector<std::string>& channels) = 0;
  virtual void Append(int64_t start, const SampleVector& sample) = 0;
  // `end` is the position after the last sample.
  virtual void Finish(int64_t end) = 0;
};

// Collects the runs in a Capture.
class CaptureSink : public RunSink {
 public:
  explicit CaptureSink(Capture& capture) : capture_(capture) {}
  void Begin(int64_t sampleRate, const std::vector<std::string>& channels) override;
  void Append(int64_t start, const SampleVector& sample) override;
  void Finish(int64_t end) override;

 private:
  Capture& capture_;
};

}  // namespace lxhost::synth
