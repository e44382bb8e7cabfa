#include "host/synth/run_sink.h"

namespace lxhost::synth {

void CaptureSink::Begin(int64_t sampleRate, const std::vector<std::string>& channels) {
  capture_.SetSampleRate(sampleRate);
  for (const std::string& name : channels) capture_.AddChannel(name);
}

void CaptureSink::Append(int64_t start, const SampleVector& sample) {
  capture_.AppendRun(start, sample);
}

void CaptureSink::Finish(int64_t end) { capture_.SetEnd(end); }

}  // namespace lxhost::synth
