#include "host/analysis/signal_quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace lxhost {

namespace {

constexpr double kQuietNs = 100;
constexpr double kHalfBitNs = 40;
constexpr double kHalfMinNs = 20, kHalfMaxNs = 60, kFullMinNs = 70, kFullMaxNs = 100;
constexpr double kHalfOrFullNs = 65;  // between the windows: nearer to which one
constexpr size_t kSourceOffset = 6, kAddressBytes = 6;
constexpr char kCoordinator[] = "coordinator";

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// The samples [base, end) of a channel, by their index in it.
class Samples {
 public:
  Samples(const float* x, size_t base, size_t end, int averaged, double samplesPerNs)
      : x_(x), base_(base), end_(end), half_(static_cast<size_t>(averaged / 2)), samplesPerNs_(samplesPerNs) {}

  double Raw(size_t i) const { return At(std::min(i, end_ - 1)); }
  double Averaged(size_t i) const {
    const size_t lo = i >= half_ ? i - half_ : 0, hi = std::min(end_ - 1, i + half_);
    double sum = 0;
    for (size_t k = lo; k <= hi; ++k) sum += At(k);
    return sum / static_cast<double>(hi - lo + 1);
  }
  // The mean of the middle half of [from, to).
  double Plateau(int64_t from, int64_t to) const {
    const int64_t quarter = (to - from) / 4;
    const auto lo = static_cast<size_t>(from + quarter), hi = static_cast<size_t>(std::max(from + quarter + 1, to - quarter));
    double sum = 0;
    for (size_t i = lo; i < hi; ++i) sum += Raw(i);
    return sum / static_cast<double>(hi - lo);
  }
  // Where the averaged samples cross `level` between `edge - 1` and `edge`
  // (the comparator's edge), in samples.
  double Crossing(int64_t edge, double level) const {
    const auto i = static_cast<size_t>(std::max<int64_t>(edge, 1));
    const double a = Averaged(i - 1) - level, b = Averaged(i) - level;
    const double t = (a != b) ? a / (a - b) : 0.5;
    return static_cast<double>(i - 1) + std::clamp(t, 0.0, 1.0);
  }
  // The 10 %..90 % time of the step from `from` to `to` around `edge`, in
  // samples; 0 when the raw samples do not show both.
  double Rise(int64_t edge, double from, double to, int64_t low, int64_t high) const {
    if (!(std::fabs(to - from) > 0)) return 0;
    auto y = [&](int64_t i) { return (Raw(static_cast<size_t>(i)) - from) / (to - from); };
    int64_t i = edge;
    while (i > low && y(i) > 0.1) --i;
    int64_t j = edge;
    while (j < high && y(j) < 0.9) ++j;
    const bool bracketed = i > low && j < high && j > i && y(i) <= 0.1 && y(i + 1) > 0.1 && y(j) >= 0.9 &&
                           y(j - 1) < 0.9;
    if (!bracketed) return 0;
    const double t10 = static_cast<double>(i) + (0.1 - y(i)) / (y(i + 1) - y(i));
    const double t90 = static_cast<double>(j - 1) + (0.9 - y(j - 1)) / (y(j) - y(j - 1));
    return t90 - t10;
  }
  double Ns(double samples) const { return samples / samplesPerNs_; }

 private:
  double At(size_t i) const { return x_[i - base_]; }

  const float* x_;
  size_t base_, end_;
  size_t half_;
  double samplesPerNs_;
};

// Residuals of the crossing times from the best line t = a + b n, where n
// counts half bits.
std::vector<double> ClockResiduals(const std::vector<double>& timesNs) {
  std::vector<double> n(timesNs.size());
  for (size_t k = 1; k < timesNs.size(); ++k)
    n[k] = n[k - 1] + std::max(1.0, std::round((timesNs[k] - timesNs[k - 1]) / kHalfBitNs));
  const double count = static_cast<double>(timesNs.size());
  double sn = 0, st = 0, snn = 0, snt = 0;
  for (size_t k = 0; k < timesNs.size(); ++k) sn += n[k], st += timesNs[k], snn += n[k] * n[k], snt += n[k] * timesNs[k];
  const double det = count * snn - sn * sn;
  const double b = det != 0 ? (count * snt - sn * st) / det : kHalfBitNs;
  const double a = (st - b * sn) / count;
  std::vector<double> residuals;
  for (size_t k = 0; k < timesNs.size(); ++k) residuals.push_back(timesNs[k] - (a + b * n[k]));
  return residuals;
}

double WindowMargin(double intervalNs) {
  if (intervalNs < kHalfOrFullNs) return std::min(intervalNs - kHalfMinNs, kHalfMaxNs - intervalNs);
  return std::min(intervalNs - kFullMinNs, kFullMaxNs - intervalNs);
}

// The burst of edges[first..last].
BurstSignal MeasureBurst(const Samples& s, const std::vector<int64_t>& edges, size_t first, size_t last,
                         double threshold) {
  BurstSignal burst;
  burst.start = edges[first];
  burst.end = edges[last];
  SignalFigures& f = burst.figures;
  f.edges = last - first + 1;
  std::vector<double> levels;  // the plateau after each edge but the last
  for (size_t k = first; k < last; ++k) levels.push_back(s.Plateau(edges[k], edges[k + 1]));
  std::vector<double> high, low;
  for (double v : levels) (v >= threshold ? high : low).push_back(v);
  const double h = Median(high), l = Median(low);
  f.amplitude = (high.empty() || low.empty()) ? 0 : (h - l) / 2;
  f.offset = (high.empty() || low.empty()) ? 0 : (h + l) / 2;
  double sq = 0;
  for (double v : levels) sq += std::pow(std::fabs(v - f.offset) - f.amplitude, 2);
  f.spread = levels.empty() ? 0 : std::sqrt(sq / static_cast<double>(levels.size()));

  std::vector<double> rises, crossings;
  for (size_t k = first + 1; k <= last; ++k) {
    crossings.push_back(s.Ns(s.Crossing(edges[k], threshold)));
    if (k < last) {
      const double r = s.Rise(edges[k], levels[k - 1 - first], levels[k - first], edges[k - 1], edges[k + 1]);
      if (r > 0) rises.push_back(s.Ns(r));
    }
  }
  f.riseNs = Median(rises);
  f.marginNs = crossings.size() > 1 ? kFullMaxNs : 0;
  for (size_t k = 1; k < crossings.size(); ++k) f.marginNs = std::min(f.marginNs, WindowMargin(crossings[k] - crossings[k - 1]));
  std::vector<double>& residuals = burst.clockResiduals;
  if (crossings.size() > 2) residuals = ClockResiduals(crossings);
  double ss = 0, lo = 0, hi = 0;
  for (double r : residuals) ss += r * r, lo = std::min(lo, r), hi = std::max(hi, r);
  f.jitterRmsNs = residuals.empty() ? 0 : std::sqrt(ss / static_cast<double>(residuals.size()));
  f.jitterPeakToPeakNs = hi - lo;
  return burst;
}

std::string Percent(double share) {
  char text[96];
  std::snprintf(text, sizeof text, "%.0f %% %s the bus median", std::fabs(share) * 100, share < 0 ? "below" : "above");
  return text;
}

void AddSenders(SignalReport& report, const std::vector<std::string>& order) {
  for (const std::string& name : order)
    if (std::any_of(report.bursts.begin(), report.bursts.end(), [&](const BurstSignal& b) { return b.sender == name; }))
      report.senders.push_back(SenderSignal{name, 0, {}});
  std::vector<double> all;
  for (const BurstSignal& b : report.bursts) {
    auto it = std::find_if(report.senders.begin(), report.senders.end(),
                           [&](const SenderSignal& s) { return s.sender == b.sender; });
    if (it == report.senders.end()) it = report.senders.insert(report.senders.end(), SenderSignal{b.sender, 0, {}});
    ++it->bursts;
    if (b.figures.amplitude > 0) all.push_back(b.figures.amplitude);
  }
  report.busMedianAmplitude = Median(all);
  for (SenderSignal& s : report.senders) {
    std::vector<double> amplitude, spread, offset, rise;
    s.figures.marginNs = kFullMaxNs;
    for (const BurstSignal& b : report.bursts) {
      if (b.sender != s.sender) continue;
      s.figures.edges += b.figures.edges;
      amplitude.push_back(b.figures.amplitude), spread.push_back(b.figures.spread), offset.push_back(b.figures.offset);
      if (b.figures.riseNs > 0) rise.push_back(b.figures.riseNs);
      s.figures.marginNs = std::min(s.figures.marginNs, b.figures.marginNs);
    }
    s.figures.amplitude = Median(amplitude), s.figures.spread = Median(spread), s.figures.offset = Median(offset);
    s.figures.riseNs = Median(rise);
    double ss = 0, lo = 0, hi = 0;
    size_t crossings = 0;
    for (const BurstSignal& b : report.bursts) {
      if (b.sender != s.sender) continue;
      for (double v : b.clockResiduals) ss += v * v, lo = std::min(lo, v), hi = std::max(hi, v), ++crossings;
    }
    if (crossings > 0) {
      s.figures.jitterRmsNs = std::sqrt(ss / static_cast<double>(crossings));
      s.figures.jitterPeakToPeakNs = hi - lo;
    }
    if (report.busMedianAmplitude <= 0) continue;
    const double share = s.figures.amplitude / report.busMedianAmplitude - 1;
    if (std::fabs(share) <= kOutlierShare) continue;
    char text[160];
    std::snprintf(text, sizeof text, "%s: amplitude %.3g %s, %s", s.sender.c_str(), s.figures.amplitude,
                  report.unit.c_str(), Percent(share).c_str());
    report.outliers.push_back(text);
  }
}

std::string SourceOf(const ItemFrame& frame) {
  if (frame.bytes.size() < kSourceOffset + kAddressBytes) return "unknown source";
  std::string text;
  for (size_t i = 0; i < kAddressBytes; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%s%02X", i ? "-" : "", frame.bytes[kSourceOffset + i]);
    text += byte;
  }
  return text;
}


}  // namespace

std::vector<BurstSignal> MeasureBursts(const AnalogChannel& channel, int64_t sampleRate,
                                       const ComparatorLevels& levels, const std::vector<int64_t>& edges) {
  std::vector<BurstSignal> bursts;
  if (edges.empty() || channel.samples.empty()) return bursts;
  const double samplesPerNs = static_cast<double>(sampleRate) * 1e-9;
  const Samples samples(channel.samples.data(), 0, channel.samples.size(), levels.averaged, samplesPerNs);
  const auto quiet = static_cast<int64_t>(kQuietNs * samplesPerNs);
  for (size_t first = 0; first < edges.size();) {
    size_t last = first;
    while (last + 1 < edges.size() && edges[last + 1] - edges[last] <= quiet) ++last;
    bursts.push_back(MeasureBurst(samples, edges, first, last, levels.threshold));
    first = last + 1;
  }
  return bursts;
}

BurstStream::BurstStream(int64_t sampleRate, const ComparatorLevels& levels)
    : levels_(levels), samplesPerNs_(static_cast<double>(sampleRate) * 1e-9),
      quiet_(static_cast<int64_t>(kQuietNs * samplesPerNs_)), margin_(levels.averaged / 2 + 2) {}

void BurstStream::Edge(int64_t at) {
  if (!edges_.empty() && at - edges_.back() > quiet_) Close();
  edges_.push_back(at);
  MeasureClosed();
}

void BurstStream::Settle(int64_t position) {
  if (!edges_.empty() && position - edges_.back() > quiet_) Close();
  MeasureClosed();
  // The samples before what may still begin a burst are not read again.
  const int64_t first = !closed_.empty() ? closed_.front().front() : !edges_.empty() ? edges_.front() : position;
  const int64_t keepFrom = std::max<int64_t>(0, first - margin_);
  if (keepFrom > base_ && keepFrom - base_ > static_cast<int64_t>(samples_.size() / 2)) {
    samples_.erase(samples_.begin(), samples_.begin() + (keepFrom - base_));
    base_ = keepFrom;
  }
}

void BurstStream::Finish() {
  finished_ = true;
  if (!edges_.empty()) Close();
  MeasureClosed();
}

void BurstStream::Close() {
  closed_.push_back(std::move(edges_));
  edges_.clear();
}

// The closed bursts whose samples after the last edge are in.
void BurstStream::MeasureClosed() {
  while (!closed_.empty() && (finished_ || Count() > closed_.front().back() + margin_)) {
    const std::vector<int64_t>& edges = closed_.front();
    const Samples samples(samples_.data(), static_cast<size_t>(base_), static_cast<size_t>(Count()), levels_.averaged,
                          samplesPerNs_);
    bursts_.push_back(MeasureBurst(samples, edges, 0, edges.size() - 1, levels_.threshold));
    closed_.pop_front();
  }
}

void AssignSendersByFrame(std::vector<BurstSignal>& bursts, const ItemFrames& frames) {
  size_t frame = 0;
  for (BurstSignal& burst : bursts) {
    while (frame < frames.frames.size() && frames.frames[frame].position < burst.start) ++frame;
    const bool inside = frame < frames.frames.size() && frames.frames[frame].position <= burst.end;
    burst.frame = inside ? static_cast<int>(frame) : -1;
    burst.sender = inside ? SourceOf(frames.frames[frame]) : kCoordinator;
  }
}

SignalReport SummarizeSenders(std::vector<BurstSignal> bursts, const std::string& channel, int64_t sampleRate,
                              const std::string& unit, const ComparatorLevels& levels,
                              const std::vector<std::string>& order) {
  SignalReport report;
  report.channel = channel;
  report.unit = unit;
  report.sampleRate = sampleRate;
  report.threshold = levels.threshold;
  report.hysteresis = levels.hysteresis;
  report.bursts = std::move(bursts);
  AddSenders(report, order);
  return report;
}

SignalReport AnalyzeSignal(const AnalogChannel& channel, int64_t sampleRate, const std::string& unit,
                           const ComparatorLevels& levels, const std::vector<int64_t>& edges,
                           const ItemFrames& frames) {
  std::vector<BurstSignal> bursts = MeasureBursts(channel, sampleRate, levels, edges);
  AssignSendersByFrame(bursts, frames);
  return SummarizeSenders(std::move(bursts), channel.name, sampleRate, unit, levels);
}

}  // namespace lxhost
