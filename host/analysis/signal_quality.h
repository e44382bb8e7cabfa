// Signal quality of an analog capture, per burst on the line and per
// sender: what a scope shows and a logic analyzer cannot.
//
// A burst is a run of the comparator's edges without a quiet stretch
// (over 100 ns) inside; a frame belongs to the burst its first byte lies
// in, and the burst to the frame's source address (BEACONs and other
// bursts without a frame to the coordinator). Per burst:
//   - amplitude: half the difference of the median high and the median low
//     plateau (the mean of the middle half of each interval between
//     edges), the peak differential voltage; spread: the standard deviation
//     of the plateaus' distance from their middle; offset: that middle (DC);
//   - rise time: the median 10 %..90 % time of the edges between two
//     plateaus, on the raw samples, interpolated;
//   - jitter: the rms and peak-to-peak distance of the threshold crossings
//     (interpolated on the averaged samples) from a 12.5 MBd clock fitted
//     to them (phase and rate, least squares, 40 ns per half bit);
//   - margin: the least distance of an interval between crossings from the
//     decoder's windows (half bit 20..60 ns, full bit 70..100 ns);
//     negative outside them.
// The first edge of a burst, out of the quiet line, is a half step: it
// counts for neither rise time, jitter nor margin.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/capture/analog/analog_trace.h"
#include "host/capture/analog/comparator.h"
#include "host/output/item_frames.h"

namespace lxhost {

struct SignalFigures {
  size_t edges = 0;
  double amplitude = 0, spread = 0, offset = 0;  // in the samples' unit
  double riseNs = 0;                             // 0: no edge between two plateaus
  double jitterRmsNs = 0, jitterPeakToPeakNs = 0;
  double marginNs = 0;
};

struct BurstSignal {
  int64_t start = 0, end = 0;  // first and last edge
  int frame = -1;              // index into the frames, -1: none
  std::string sender;          // the group: a source address, or "coordinator"
  SignalFigures figures;
  // The crossings' distances from the fitted clock (ns), for the senders'
  // jitter over all their crossings.
  std::vector<double> clockResiduals;
};

struct SenderSignal {
  std::string sender;
  size_t bursts = 0;
  // Medians over the sender's bursts; jitter the rms over all its
  // crossings, margin the least.
  SignalFigures figures;
};

struct SignalReport {
  std::string channel, unit;
  int64_t sampleRate = 0;
  double threshold = 0, hysteresis = 0;
  std::vector<BurstSignal> bursts;
  std::vector<SenderSignal> senders;  // in order of first appearance
  double busMedianAmplitude = 0;
  // "02-00-00-00-00-02: amplitude 0.2 V, 60 % below the bus median"
  std::vector<std::string> outliers;
};

// A sender whose median amplitude differs from the bus median by more than
// this share is an outlier.
constexpr double kOutlierShare = 0.2;

// The analysis in three steps, so that another grouping (by PLCA node ID,
// from the schedule's transmit opportunities) can take the place of the
// source addresses:
// 1. the bursts and their figures, from the samples alone. `edges`: the
//    comparator's edges on the channel (ComparatorEdges);
std::vector<BurstSignal> MeasureBursts(const AnalogChannel& channel, int64_t sampleRate,
                                       const ComparatorLevels& levels, const std::vector<int64_t>& edges);
// (MeasureBursts as samples and edges come: BurstStream.)
// 2. each burst's sender: the source address of the frame whose first byte
//    lies in it, else the coordinator;
void AssignSendersByFrame(std::vector<BurstSignal>& bursts, const ItemFrames& frames);
// 3. the senders' figures and the outliers. `unit`: what the samples count
//    ("V"). The senders named in `order` come first, in its order, the
//    others after them in order of first appearance.
SignalReport SummarizeSenders(std::vector<BurstSignal> bursts, const std::string& channel, int64_t sampleRate,
                              const std::string& unit, const ComparatorLevels& levels,
                              const std::vector<std::string>& order = {});

// MeasureBursts on a channel that comes as a stream: the samples one at a
// time, the comparator's edges in order, each once no earlier one can
// follow. Only the samples of the burst under way, and of the stretch
// that may still begin one, are kept: memory grows with the longest burst,
// not with the channel. The bursts are those MeasureBursts finds.
class BurstStream {
 public:
  BurstStream(int64_t sampleRate, const ComparatorLevels& levels);
  void Sample(float sample) { samples_.push_back(sample); }
  void Edge(int64_t at);
  // No edge comes before `position` any more.
  void Settle(int64_t position);
  // The end of the samples.
  void Finish();
  const std::vector<BurstSignal>& Bursts() const { return bursts_; }

 private:
  // The samples given so far.
  int64_t Count() const { return base_ + static_cast<int64_t>(samples_.size()); }
  void Close();
  void MeasureClosed();

  ComparatorLevels levels_;
  double samplesPerNs_;
  int64_t quiet_, margin_;
  std::vector<float> samples_;
  int64_t base_ = 0;  // the index of samples_[0]
  std::vector<int64_t> edges_;               // of the burst under way
  std::deque<std::vector<int64_t>> closed_;  // bursts that the quiet after them ended, not yet measured
  bool finished_ = false;
  std::vector<BurstSignal> bursts_;
};

// The three steps, by source address.
SignalReport AnalyzeSignal(const AnalogChannel& channel, int64_t sampleRate, const std::string& unit,
                           const ComparatorLevels& levels, const std::vector<int64_t>& edges,
                           const ItemFrames& frames);

}  // namespace lxhost
