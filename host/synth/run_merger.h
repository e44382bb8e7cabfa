// Combines the line's edges with the toggles of the extra channels into
// runs: one run per position at which any channel changes, none where the
// levels end up as they were.
#pragma once

#include <cstdint>
#include <vector>

#include "host/synth/run_sink.h"

namespace lxhost::synth {

struct ExtraChannel {
  int channel;
  double periodPs;  // toggles every period, the first at half a period
};

class RunMerger {
 public:
  RunMerger(int64_t sampleRate, int signalChannel, std::vector<ExtraChannel> extras, RunSink& sink);

  // Toggles the line at `position` (not before the previous edge).
  void SignalEdge(int64_t position);
  // Runs the extra channels up to `end` and finishes the sink.
  void Finish(int64_t end);

  size_t SignalEdges() const { return signalEdges_; }

 private:
  struct Toggler {
    int channel;
    double periodPs;
    double nextPs;
  };

  void AdvanceExtras(int64_t before);
  void Toggle(int channel, int64_t position);
  void Flush();

  RunSink& sink_;
  int signal_;
  double samplePs_;
  std::vector<Toggler> extras_;
  SampleVector current_{};
  SampleVector flushed_{};
  bool flushedAny_ = false;
  int64_t pendingPosition_ = 0;
  size_t signalEdges_ = 0;
};

}  // namespace lxhost::synth
