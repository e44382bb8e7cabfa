#include "host/capture/analog/comparator.h"

#include <algorithm>
#include <cmath>

namespace lxhost {

namespace {

constexpr double kAveragingS = 5e-9;
constexpr double kMaxAveragedHalf = 2500;  // 5 ns at 1 THz, the fastest rate the decoder times
constexpr double kQuietS = 60e-9;
constexpr double kStepReachS = 20e-9;  // a step out of the quiet line reaches its level within half a half bit
constexpr size_t kHistogramBins = 4096;
constexpr size_t kNoiseSteps = size_t{1} << 20;  // steps looked at for the noise
constexpr double kMadToSigma = 1.4826;
constexpr double kBandSigmas = 12;
constexpr double kMinBandOfSwing = 0.1, kMaxBandOfSwing = 0.8;
constexpr double kLowPercentile = 0.005, kHighPercentile = 0.995;
// Samples kept behind the one judged: a step out of the quiet line is
// looked for this far back, far beyond the quiet time and the step's reach.
constexpr int64_t kMinHistory = 4096;
constexpr int64_t kHistoryOfReach = 8;

// The value at the middle of histogram bin `i` of [min, max].
double BinMiddle(float min, float max, size_t i) {
  return min + (max - min) * (static_cast<double>(i) + 0.5) / kHistogramBins;
}

}  // namespace

int AveragedSamples(int64_t rate) {
  const double half = std::min(kMaxAveragedHalf, std::floor(static_cast<double>(rate) * kAveragingS / 2));
  return 2 * static_cast<int>(std::max(0.0, half)) + 1;
}

ComparatorLevels FindComparatorLevels(const std::vector<float>& samples, int64_t rate,
                                      const ComparatorOptions& options) {
  ComparatorLevelScan scan;
  for (float v : samples) scan.Range(v);
  for (float v : samples) scan.Add(v);
  return scan.Levels(rate, options);
}

std::vector<int64_t> ComparatorEdges(const std::vector<float>& samples, int64_t rate,
                                     const ComparatorLevels& levels) {
  std::vector<int64_t> edges;
  ComparatorEdgeFinder finder(rate, levels);
  for (float v : samples) finder.Push(v, edges);
  finder.Finish(edges);
  return edges;
}

ComparatorLevelScan::ComparatorLevelScan() : bins_(kHistogramBins) {}

void ComparatorLevelScan::Range(float sample) {
  min_ = count_ == 0 ? sample : std::min(min_, sample);
  max_ = count_ == 0 ? sample : std::max(max_, sample);
  ++count_;
}

void ComparatorLevelScan::Add(float sample) {
  if (added_ == 0) {
    scale_ = max_ > min_ ? kHistogramBins / (static_cast<double>(max_) - min_) : 0;
    // The noise from the steps at every stride-th sample.
    stride_ = std::max<size_t>(1, count_ > 0 ? (count_ - 1) / kNoiseSteps : 0);
    if (count_ > 1) steps_.reserve((count_ - 1) / stride_ + 1);
  }
  const double bin = (static_cast<double>(sample) - min_) * scale_;  // NaN when the range is too narrow to scale
  ++bins_[bin >= 1 ? std::min(kHistogramBins - 1, static_cast<size_t>(bin)) : 0];
  atMin_ += sample <= min_;
  atMax_ += sample >= max_;
  if (added_ >= 1 && (added_ - 1) % stride_ == 0) steps_.push_back(std::fabs(sample - previous_));
  previous_ = sample;
  ++added_;
}

ComparatorLevels ComparatorLevelScan::Levels(int64_t rate, const ComparatorOptions& options) {
  ComparatorLevels levels;
  if (count_ == 0) return levels;
  auto quantile = [this](double q) {
    const auto target = static_cast<size_t>(q * static_cast<double>(count_));
    size_t seen = 0;
    for (size_t i = 0; i < bins_.size(); ++i)
      if ((seen += bins_[i]) > target) return BinMiddle(min_, max_, i);
    return static_cast<double>(max_);
  };
  levels.min = min_;
  levels.max = max_;
  levels.low = quantile(kLowPercentile);
  levels.high = quantile(kHighPercentile);
  // The rms noise of one sample from the median absolute step between
  // samples: edges are a minority of the steps, so the median is the noise's.
  if (!steps_.empty()) {
    auto mid = steps_.begin() + static_cast<std::ptrdiff_t>(steps_.size() / 2);
    std::nth_element(steps_.begin(), mid, steps_.end());
    levels.noise = kMadToSigma * static_cast<double>(*mid) / std::sqrt(2.0);
  }
  levels.averaged = AveragedSamples(rate);
  levels.threshold = options.threshold ? *options.threshold : quantile(0.5);
  if (options.hysteresis) {
    levels.hysteresis = *options.hysteresis;
    return levels;
  }
  const double swing = std::min(levels.high - levels.threshold, levels.threshold - levels.low);
  const double averagedNoise = levels.noise / std::sqrt(static_cast<double>(levels.averaged));
  levels.hysteresis = std::clamp(kBandSigmas * averagedNoise, kMinBandOfSwing * 2 * swing,
                                 kMaxBandOfSwing * 2 * std::max(swing, 0.0));
  return levels;
}

ComparatorEdgeFinder::ComparatorEdgeFinder(int64_t rate, const ComparatorLevels& levels)
    : c_(levels.threshold), lo_(levels.threshold - levels.hysteresis / 2), hi_(levels.threshold + levels.hysteresis / 2),
      half_(levels.averaged / 2),
      quiet_(static_cast<int64_t>(std::max(2.0, static_cast<double>(rate) * kQuietS))),
      reach_(static_cast<int64_t>(std::max(2.0, static_cast<double>(rate) * kStepReachS))),
      lookahead_(reach_ + half_ + 1),
      history_(std::max<int64_t>(kMinHistory, kHistoryOfReach * (quiet_ + reach_ + 2 * half_ + 1))),
      reachBack_(history_ + quiet_ + 2), keep_(history_ + half_ + 2) {}

void ComparatorEdgeFinder::Finish(std::vector<int64_t>& edges) {
  finished_ = true;
  while (next_ < Count()) Judge(edges);
}

double ComparatorEdgeFinder::Averaged(int64_t i) const {
  const int64_t lo = std::max<int64_t>(0, i - half_), hi = std::min(Last(), i + half_);
  double sum = 0;
  for (int64_t k = lo; k <= hi; ++k) sum += Sample(k);
  return sum / static_cast<double>(hi - lo + 1);
}

double ComparatorEdgeFinder::MovingAverage(int64_t i) {
  const int64_t hi = std::min(Last(), i + half_);
  while (added_ <= hi) sum_ += Sample(added_++);
  const int64_t lo = std::max<int64_t>(0, i - half_);
  while (removed_ < lo) sum_ -= Sample(removed_++);
  return sum_ / static_cast<double>(added_ - removed_);
}

// Where a step out of the quiet line passes half of the level it reaches
// within the reach after `exit` (the sample that left the band): the middle
// of its edge, as a crossing of the threshold is for the others.
int64_t ComparatorEdgeFinder::MiddleOfStep(int64_t exit) const {
  const double sign = Averaged(exit) - c_ >= 0 ? 1 : -1;
  const int64_t last = std::min(Last(), exit + reach_);
  double peak = 0;
  for (int64_t i = exit; i <= last; ++i) peak = std::max(peak, sign * (Averaged(i) - c_));
  int64_t i = exit;
  const int64_t lowest = std::max<int64_t>(0, exit - history_);
  while (i > lowest && sign * (Averaged(i - 1) - c_) >= peak / 2) --i;  // a band wider than half the step
  while (i < last && sign * (Averaged(i) - c_) < peak / 2) ++i;
  return i;
}

// Edges strictly rise and stay inside the samples: a crossing found at or
// before the last edge moves just after it (unless that is past the end).
void ComparatorEdgeFinder::Toggle(int64_t at, std::vector<int64_t>& edges) {
  if (lastEdge_ >= 0 && at <= lastEdge_) at = lastEdge_ + 1;
  if (at > Last()) return;
  edges.push_back(at);
  lastEdge_ = at;
}

void ComparatorEdgeFinder::Judge(std::vector<int64_t>& edges) {
  const int64_t i = next_++;
  const double v = MovingAverage(i);
  if (i > 0 && (previous_ < c_) != (v < c_)) lastCrossing_ = i;
  previous_ = v;
  const Side now = v > hi_ ? Side::Above : v < lo_ ? Side::Below : Side::Quiet;
  if (now == Side::Quiet) {
    if (!inside_) inside_ = true, insideSince_ = i;
    if (side_ != Side::Quiet && i - insideSince_ >= quiet_) side_ = Side::Quiet;
  } else {
    inside_ = false;
    if (now != side_) {
      // Out of the band on the other side, or out of a quiet line.
      if (side_ == Side::Quiet) {
        if (i > 0) Toggle(MiddleOfStep(i), edges);
      } else {
        Toggle(lastCrossing_, edges);
      }
      side_ = now;
    }
  }
  if (next_ - base_ >= 2 * keep_) {  // the history behind the next sample is all that is read again
    const int64_t drop = next_ - keep_ - base_;
    buffer_.erase(buffer_.begin(), buffer_.begin() + drop);
    base_ += drop;
  }
}

}  // namespace lxhost
