// Analog samples to the levels of a digital channel: a comparator with
// hysteresis around a threshold.
//
// The samples are first averaged over about 5 ns (an odd number of
// samples, centred, so edges do not move): the DME signal changes at most
// every 40 ns, the noise of a fast scope reaches far above that.
//
// Every passage of the averaged signal from below the band (threshold -
// hysteresis/2) to above it, or back, toggles the output, at the sample
// where it crossed the threshold last. A 10BASE-T1S line rests at 0 V
// between bursts, inside the band: after 60 ns there the comparator counts
// the line quiet, and the burst that follows toggles the output on leaving
// the band on either side (at the middle of its step), so that every
// transition of the line is an edge, as a polarity-free decoder needs.
//
// Found from the signal (unless given): the threshold is the median of
// the samples (the balance point of DME and the idle level); the
// hysteresis is 12 times the noise left after the averaging (a false
// toggle is a 6-sigma event), at least a tenth and at most 8/10 of the
// smaller swing from the threshold to the 0.5 % and 99.5 % percentiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lxhost {

struct ComparatorOptions {
  std::optional<double> threshold;   // --threshold, in the samples' unit
  std::optional<double> hysteresis;  // --hysteresis: the band's full width
};

struct ComparatorLevels {
  double threshold = 0;
  double hysteresis = 0;
  float min = 0, max = 0;
  double low = 0, high = 0;  // the 0.5 % and 99.5 % percentiles
  double noise = 0;          // rms noise of one sample, from the sample-to-sample steps
  int averaged = 1;          // samples averaged per comparison
};

// The number of samples to average at `rate`: odd, about 5 ns.
int AveragedSamples(int64_t rate);

ComparatorLevels FindComparatorLevels(const std::vector<float>& samples, int64_t rate,
                                      const ComparatorOptions& options);

// The positions (sample indices) at which the output toggles, increasing.
std::vector<int64_t> ComparatorEdges(const std::vector<float>& samples, int64_t rate,
                                     const ComparatorLevels& levels);

// FindComparatorLevels in two passes over samples that are not held: the
// first gives their range and count, the second the histogram and the
// noise. Memory: the histogram and up to 2^20 samples' steps.
class ComparatorLevelScan {
 public:
  ComparatorLevelScan();
  void Range(float sample);  // first pass
  void Add(float sample);    // second pass
  size_t Count() const { return count_; }
  float Min() const { return min_; }
  float Max() const { return max_; }
  // Samples of the second pass at the range's ends.
  size_t AtMin() const { return atMin_; }
  size_t AtMax() const { return atMax_; }
  ComparatorLevels Levels(int64_t rate, const ComparatorOptions& options);

 private:
  size_t count_ = 0;
  float min_ = 0, max_ = 0;
  std::vector<size_t> bins_;
  double scale_ = 0;
  size_t added_ = 0, stride_ = 1, atMin_ = 0, atMax_ = 0;
  float previous_ = 0;
  std::vector<float> steps_;
};

// ComparatorEdges on samples that come one at a time: a sample is judged
// once the 20 ns after it are in, and only a bounded history of them is
// kept (a step out of the quiet line is looked for at most that far back).
class ComparatorEdgeFinder {
 public:
  ComparatorEdgeFinder(int64_t rate, const ComparatorLevels& levels);
  // The next sample; the edges it settles are appended to `edges`.
  void Push(float sample, std::vector<int64_t>& edges) {
    buffer_.push_back(sample);
    while (next_ + lookahead_ < Count()) Judge(edges);
  }
  // The end of the samples: the last edges.
  void Finish(std::vector<int64_t>& edges);
  // No edge appended from now on lies before this position.
  int64_t Settled() const { return next_ - reachBack_; }

 private:
  enum class Side { Below, Above, Quiet };
  double Sample(int64_t i) const { return buffer_[static_cast<size_t>(i - base_)]; }
  // The samples pushed so far.
  int64_t Count() const { return base_ + static_cast<int64_t>(buffer_.size()); }
  int64_t Last() const { return finished_ ? Count() - 1 : INT64_MAX; }
  double Averaged(int64_t i) const;
  double MovingAverage(int64_t i);
  int64_t MiddleOfStep(int64_t exit) const;
  void Toggle(int64_t at, std::vector<int64_t>& edges);
  void Judge(std::vector<int64_t>& edges);

  double c_, lo_, hi_;
  int64_t half_, quiet_, reach_, lookahead_, history_, reachBack_, keep_;
  std::vector<float> buffer_;
  int64_t base_ = 0;  // the index of buffer_[0]
  int64_t next_ = 0;  // the next sample to judge
  bool finished_ = false;
  // The moving average over [removed_, added_).
  double sum_ = 0;
  int64_t added_ = 0, removed_ = 0;
  Side side_ = Side::Quiet;
  int64_t insideSince_ = 0;
  bool inside_ = false;
  int64_t lastCrossing_ = 0;
  double previous_ = 0;
  int64_t lastEdge_ = -1;
};

}  // namespace lxhost
