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

struct Histogram {
  float min, max;
  std::vector<size_t> counts;
  size_t total;

  double Bin(size_t i) const { return min + (max - min) * (static_cast<double>(i) + 0.5) / kHistogramBins; }
  double Quantile(double q) const {
    const auto target = static_cast<size_t>(q * static_cast<double>(total));
    size_t seen = 0;
    for (size_t i = 0; i < counts.size(); ++i)
      if ((seen += counts[i]) > target) return Bin(i);
    return max;
  }
};

Histogram MakeHistogram(const std::vector<float>& x) {
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  Histogram h{*lo, *hi, std::vector<size_t>(kHistogramBins), x.size()};
  const double scale = h.max > h.min ? kHistogramBins / (static_cast<double>(h.max) - h.min) : 0;
  for (float v : x) {
    const double bin = (static_cast<double>(v) - h.min) * scale;  // NaN when the range is too narrow to scale
    ++h.counts[bin >= 1 ? std::min(kHistogramBins - 1, static_cast<size_t>(bin)) : 0];
  }
  return h;
}

// The rms noise of one sample from the median absolute step between
// samples: edges are a minority of the steps, so the median is the noise's.
double NoiseOf(const std::vector<float>& x) {
  if (x.size() < 2) return 0;
  const size_t stride = std::max<size_t>(1, (x.size() - 1) / kNoiseSteps);
  std::vector<float> steps;
  steps.reserve((x.size() - 1) / stride + 1);
  for (size_t i = 1; i < x.size(); i += stride) steps.push_back(std::fabs(x[i] - x[i - 1]));
  auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), mid, steps.end());
  return kMadToSigma * static_cast<double>(*mid) / std::sqrt(2.0);
}

// The centred moving average of `width` samples, shorter at the ends.
class MovingAverage {
 public:
  MovingAverage(const std::vector<float>& x, int width) : x_(x), half_(static_cast<size_t>(width / 2)) {}
  double operator()(size_t i) {
    const size_t hi = std::min(x_.size() - 1, i + half_);
    while (added_ <= hi) sum_ += x_[added_++];
    const size_t lo = i >= half_ ? i - half_ : 0;
    while (removed_ < lo) sum_ -= x_[removed_++];
    return sum_ / static_cast<double>(added_ - removed_);
  }

 private:
  const std::vector<float>& x_;
  size_t half_;
  size_t added_ = 0, removed_ = 0;
  double sum_ = 0;
};

// Where a step out of the quiet line passes half of the level it reaches
// within `reach` samples after `exit` (the sample that left the band): the
// middle of its edge, as a crossing of the threshold is for the others.
int64_t MiddleOfStep(const std::vector<float>& x, int width, double threshold, size_t exit, size_t reach) {
  const size_t half = static_cast<size_t>(width / 2);
  auto at = [&](size_t i) {
    const size_t lo = i >= half ? i - half : 0, hi = std::min(x.size() - 1, i + half);
    double sum = 0;
    for (size_t k = lo; k <= hi; ++k) sum += x[k];
    return sum / static_cast<double>(hi - lo + 1) - threshold;
  };
  const double sign = at(exit) >= 0 ? 1 : -1;
  const size_t last = std::min(x.size() - 1, exit + reach);
  double peak = 0;
  for (size_t i = exit; i <= last; ++i) peak = std::max(peak, sign * at(i));
  size_t i = exit;
  while (i > 0 && sign * at(i - 1) >= peak / 2) --i;  // a band wider than half the step
  while (i < last && sign * at(i) < peak / 2) ++i;
  return static_cast<int64_t>(i);
}

}  // namespace

int AveragedSamples(int64_t rate) {
  const double half = std::min(kMaxAveragedHalf, std::floor(static_cast<double>(rate) * kAveragingS / 2));
  return 2 * static_cast<int>(std::max(0.0, half)) + 1;
}

ComparatorLevels FindComparatorLevels(const std::vector<float>& samples, int64_t rate,
                                      const ComparatorOptions& options) {
  ComparatorLevels levels;
  if (samples.empty()) return levels;
  const Histogram h = MakeHistogram(samples);
  levels.min = h.min;
  levels.max = h.max;
  levels.low = h.Quantile(kLowPercentile);
  levels.high = h.Quantile(kHighPercentile);
  levels.noise = NoiseOf(samples);
  levels.averaged = AveragedSamples(rate);
  levels.threshold = options.threshold ? *options.threshold : h.Quantile(0.5);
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

std::vector<int64_t> ComparatorEdges(const std::vector<float>& samples, int64_t rate,
                                     const ComparatorLevels& levels) {
  enum class Side { Below, Above, Quiet };
  std::vector<int64_t> edges;
  if (samples.empty()) return edges;
  const double c = levels.threshold, lo = c - levels.hysteresis / 2, hi = c + levels.hysteresis / 2;
  const auto quietSamples = static_cast<size_t>(std::max(2.0, static_cast<double>(rate) * kQuietS));
  const auto stepReach = static_cast<size_t>(std::max(2.0, static_cast<double>(rate) * kStepReachS));
  MovingAverage average(samples, levels.averaged);
  Side side = Side::Quiet;
  size_t insideSince = 0;
  bool inside = false;
  int64_t lastCrossing = 0;
  double previous = average(0);
  // Edges strictly rise and stay inside the samples: a crossing found at
  // or before the last edge moves just after it (unless that is past the
  // end).
  const auto count = static_cast<int64_t>(samples.size());
  auto toggle = [&edges, count](int64_t at) {
    if (!edges.empty() && at <= edges.back()) at = edges.back() + 1;
    if (at < count) edges.push_back(at);
  };
  for (size_t i = 0; i < samples.size(); ++i) {
    const double v = average(i);
    if (i > 0 && (previous < c) != (v < c)) lastCrossing = static_cast<int64_t>(i);
    previous = v;
    const Side now = v > hi ? Side::Above : v < lo ? Side::Below : Side::Quiet;
    if (now == Side::Quiet) {
      if (!inside) inside = true, insideSince = i;
      if (side != Side::Quiet && i - insideSince >= quietSamples) side = Side::Quiet;
      continue;
    }
    inside = false;
    if (now == side) continue;
    // Out of the band on the other side, or out of a quiet line.
    if (side == Side::Quiet) {
      if (i > 0) toggle(MiddleOfStep(samples, levels.averaged, c, i, stepReach));
    } else {
      toggle(lastCrossing);
    }
    side = now;
  }
  return edges;
}

}  // namespace lxhost
