#include "host/synth/analog_line.h"

#include <algorithm>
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
constexpr double kStepReachRises = 4;  // a step is complete this many rise times away
constexpr uint64_t kPolaritySeedMix = 0x9E3779B97F4A7C15;  // the polarities' generator apart from the noise's

// A node beyond the list has the last entry's.
double Entry(const std::vector<double>& list, int node) {
  return list[std::min(list.size() - 1, static_cast<size_t>(node))];
}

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

// Edges in picoseconds.
SynthOptions InPicoseconds(const SynthOptions& options) {
  SynthOptions line = options;
  line.timing.sampleRate = kPsPerSecond;
  return line;
}

// The levels by node ID 0 .. the highest of the scenario: a node's own,
// else `analog`'s entry for its ID.
AnalogLineOptions NodeLevels(const PlcaScenario& scenario, AnalogLineOptions analog) {
  int highest = 0;
  for (const PlcaNodeConfig& n : scenario.nodes) highest = std::max(highest, n.id);
  std::vector<double> amplitudes, offsets;
  for (int id = 0; id <= highest; ++id) {
    amplitudes.push_back(Entry(analog.amplitudes, id));
    offsets.push_back(Entry(analog.offsets, id));
  }
  for (const PlcaNodeConfig& n : scenario.nodes) {
    if (n.amplitude) amplitudes[static_cast<size_t>(n.id)] = *n.amplitude;
    if (n.offset) offsets[static_cast<size_t>(n.id)] = *n.offset;
  }
  analog.amplitudes = std::move(amplitudes);
  analog.offsets = std::move(offsets);
  return analog;
}

// The samples of the line from its steps; noise after the SNR of the
// weakest node's amplitude.
AnalogTrace SampleLine(std::deque<Step>& steps, int64_t endPs, const AnalogLineOptions& analog, double weakest) {
  const double samplePs = static_cast<double>(kPsPerSecond) / static_cast<double>(analog.sampleRate);
  const auto count = static_cast<size_t>(static_cast<double>(endPs) / samplePs) + 1;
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

}  // namespace

AnalogTrace SynthesizeAnalogLine(const std::vector<Frame>& frames, const SynthOptions& options,
                                 const AnalogLineOptions& analog) {
  Check(analog);
  StepCollector collector(analog);
  const int64_t endPs = SynthesizeBursts(frames, InPicoseconds(options), collector);
  return SampleLine(collector.Steps(), endPs, analog, *std::min_element(analog.amplitudes.begin(), analog.amplitudes.end()));
}

AnalogTrace SynthesizeAnalogBus(const PlcaScenario& scenario, const SynthOptions& options,
                                const AnalogLineOptions& analog, PlcaGroundTruth& truth) {
  const AnalogLineOptions levels = NodeLevels(scenario, analog);
  Check(levels);
  StepCollector collector(levels);
  truth = SendPlcaBus(scenario, InPicoseconds(options), collector);
  double weakest = levels.amplitudes.at(static_cast<size_t>(scenario.nodes.front().id));
  for (const PlcaNodeConfig& n : scenario.nodes) weakest = std::min(weakest, levels.amplitudes.at(static_cast<size_t>(n.id)));
  return SampleLine(collector.Steps(), truth.endSamples, levels, weakest);
}

}  // namespace lxhost::synth
