#include "host/synth/run_merger.h"

#include <cstring>

namespace lxhost::synth {

namespace {

bool Same(const SampleVector& a, const SampleVector& b) {
  uint64_t x[2], y[2];
  std::memcpy(x, a.data(), sizeof x);
  std::memcpy(y, b.data(), sizeof y);
  return x[0] == y[0] && x[1] == y[1];
}

}  // namespace

RunMerger::RunMerger(int64_t sampleRate, int signalChannel, std::vector<ExtraChannel> extras,
                     RunSink& sink)
    : sink_(sink), signal_(signalChannel), samplePs_(1e12 / static_cast<double>(sampleRate)) {
  for (const ExtraChannel& e : extras) extras_.push_back(Toggler{e.channel, e.periodPs, e.periodPs / 2.0});
}

void RunMerger::SignalEdge(int64_t position) {
  AdvanceExtras(position);
  Toggle(signal_, position);
  ++signalEdges_;
}

void RunMerger::Finish(int64_t end) {
  AdvanceExtras(end);
  Flush();
  sink_.Finish(end);
}

// Toggles every extra channel whose next toggle falls before `before`, in
// time order.
void RunMerger::AdvanceExtras(int64_t before) {
  for (;;) {
    Toggler* first = nullptr;
    int64_t firstPosition = before;
    for (Toggler& t : extras_) {
      const auto p = static_cast<int64_t>(t.nextPs / samplePs_ + 0.5);
      if (p < firstPosition) {
        first = &t;
        firstPosition = p;
      }
    }
    if (!first) return;
    Toggle(first->channel, firstPosition);
    first->nextPs += first->periodPs;
  }
}

void RunMerger::Toggle(int channel, int64_t position) {
  if (position != pendingPosition_) {
    Flush();
    pendingPosition_ = position;
  }
  SetLevel(current_, channel, !Level(current_, channel));
}

void RunMerger::Flush() {
  if (flushedAny_ && Same(current_, flushed_)) return;
  sink_.Append(pendingPosition_, current_);
  flushed_ = current_;
  flushedAny_ = true;
}

}  // namespace lxhost::synth
