#include "host/synth/analog_line.h"

#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <utility>

#include "host/error.h"

namespace lxhost::synth {

namespace {

constexpr int64_t kPsPerSecond = 1'000'000'000'000;
constexpr double kHalfBitPs = 40'000;
constexpr double kTanhOf10To90 = 2.1972245773362196;  // 2 atanh(0.8): 10..90 % over one rise time
constexpr double kStepReachRises = 4;
constexpr uint64_t kPolaritySeedMix = 0x9E3779B97F4A7C15;  // the polarities' generator apart from the noise's                   // a step is complete this many rise times away

struct Step {
  double ps;
  double delta;
};

// The bursts as steps of the line's voltage.
class StepCollector : public BurstSink {
 public:
  explicit StepCollector(const AnalogLineOptions& o) : options_(o), polarity_(o.seed ^ kPolaritySeedMix) {}
  void Burst(int node, const std::vector<int64_t>& edges) override {
    if (edges.empty()) return;
    const double amplitude = Entry(options_.amplitudes, node), offset = Entry(options_.offsets, node);
    double level = 0;
    double sign = (polarity_() & 1) ? 1 : -1;
    for (int64_t ps : edges) {
      const double next = sign * amplitude + offset;
      steps_.push_back({static_cast<double>(ps), next - level});
      level = next;
      sign = -sign;
    }
    steps_.push_back({static_cast<double>(edges.back()) + kHalfBitPs, -level});
  }
  std::deque<Step>& Steps() { return steps_; }

 private:
  static double Entry(const std::vector<double>& list, int node) {
    return list[std::min(list.size() - 1, static_cast<size_t>(node))];
  }
  const AnalogLineOptions& options_;
  std::deque<Step> steps_;
  std::mt19937_64 polarity_;
};

void Check(const AnalogLineOptions& o) {
  auto require = [](bool ok, const std::string& message) {
    if (!ok) throw HostError(ErrorKind::Usage, message);
  };
  require(o.sampleRate >= 20'000'000 && o.sampleRate <= 100'000'000'000,
          "analog sample rate " + std::to_string(o.sampleRate) + " Hz is outside 20 MHz..100 GHz");
  require(o.riseTimeNs > 0 && o.riseTimeNs <= 20, "rise time " + std::to_string(o.riseTimeNs) +
                                                       " ns is outside 0..20 ns (a half bit is 40 ns)");
  require(!o.amplitudes.empty() && !o.offsets.empty(), "give at least one amplitude and one offset");
  for (double a : o.amplitudes)
    require(a > 0 && a <= 10, "amplitude " + std::to_string(a) + " V is outside 0..10 V");
  for (double d : o.offsets) require(std::fabs(d) <= 10, "offset " + std::to_string(d) + " V is outside -10..10 V");
  require(!o.commonMode || std::fabs(*o.commonMode) <= 50,
          "common mode " + std::to_string(o.commonMode.value_or(0)) + " V is outside -50..50 V");
  require(!o.snrDb || (*o.snrDb >= -20 && *o.snrDb <= 200),
          "SNR " + std::to_string(o.snrDb.value_or(0)) + " dB is outside -20..200 dB");
}

void SplitIntoWires(AnalogTrace& trace, double commonMode) {
  AnalogChannel p{"P", std::move(trace.channels.front().samples)}, n{"N", {}};
  n.samples.reserve(p.samples.size());
  for (float& v : p.samples) {
    n.samples.push_back(static_cast<float>(commonMode - v / 2.0));
    v = static_cast<float>(commonMode + v / 2.0);
  }
  trace.channels.clear();
  trace.channels.push_back(std::move(p));
  trace.channels.push_back(std::move(n));
}

}  // namespace

AnalogTrace SynthesizeAnalogLine(const std::vector<Frame>& frames, const SynthOptions& options,
                                 const AnalogLineOptions& analog) {
  Check(analog);
  SynthOptions line = options;
  line.timing.sampleRate = kPsPerSecond;  // edges in picoseconds
  StepCollector collector(analog);
  const int64_t endPs = SynthesizeBursts(frames, line, collector);
  std::deque<Step>& steps = collector.Steps();

  const double samplePs = static_cast<double>(kPsPerSecond) / static_cast<double>(analog.sampleRate);
  const auto count = static_cast<size_t>(static_cast<double>(endPs) / samplePs) + 1;
  double weakest = analog.amplitudes.front();
  for (double a : analog.amplitudes) weakest = std::min(weakest, a);
  const double sigma = analog.snrDb ? weakest / std::pow(10.0, *analog.snrDb / 20) : 0;
  std::mt19937_64 random(analog.seed);
  std::normal_distribution<double> noise(0.0, sigma > 0 ? sigma : 1.0);

  AnalogTrace trace;
  trace.sampleRate = analog.sampleRate;
  trace.channels.push_back({"T1S", {}});
  std::vector<float>& out = trace.channels.front().samples;
  out.reserve(count);
  const double risePs = analog.riseTimeNs * 1000, reachPs = kStepReachRises * risePs;
  double base = 0;
  size_t active = 0;  // steps_[0, active) are under way or ahead within reach
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) * samplePs;
    while (!steps.empty() && steps.front().ps < t - reachPs) {
      base += steps.front().delta;
      steps.pop_front();
      if (active > 0) --active;
    }
    while (active < steps.size() && steps[active].ps <= t + reachPs) ++active;
    double v = base;
    for (size_t k = 0; k < active; ++k)
      v += steps[k].delta * 0.5 * (1 + std::tanh(kTanhOf10To90 * (t - steps[k].ps) / risePs));
    if (sigma > 0) v += noise(random);
    out.push_back(static_cast<float>(v));
  }
  if (analog.commonMode) SplitIntoWires(trace, *analog.commonMode);
  return trace;
}

}  // namespace lxhost::synth
