#include "host/synth/dme_modulator.h"

#include <cmath>
#include <string>

#include "host/error.h"

namespace lxhost::synth {

namespace {

constexpr double kBitPs = 80'000.0;
constexpr int64_t kHalfMinPs = 20'000, kHalfMaxPs = 60'000;
constexpr int64_t kFullMinPs = 70'000, kFullMaxPs = 100'000;
constexpr int64_t kQuietAbovePs = 100'000;
constexpr int64_t kMinRate = 1'000'000, kMaxRate = 1'000'000'000'000;

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

void RequireProbability(double p, const char* what) {
  if (!(p >= 0.0 && p <= 1.0))
    throw HostError(ErrorKind::Usage,
                    std::string(what) + " " + std::to_string(p) + " is not a probability (0..1)");
}

}  // namespace

DmeModulator::DmeModulator(const LineTiming& timing) : timing_(timing), random_(timing.seed) {
  if (timing.sampleRate < kMinRate || timing.sampleRate > kMaxRate)
    throw HostError(ErrorKind::Usage, "sample rate " + std::to_string(timing.sampleRate) +
                                          " Hz is outside 1 MHz..1 THz");
  if (!(std::fabs(timing.bitRatePpm) <= 100'000.0))
    throw HostError(ErrorKind::Usage, "bit-rate error " + std::to_string(timing.bitRatePpm) +
                                          " ppm is outside -100000..100000");
  if (timing.jitterPs < 0 || timing.jitterPs > 40'000)
    throw HostError(ErrorKind::Usage,
                    "jitter " + std::to_string(timing.jitterPs) + " ps is outside 0..40000");
  if (timing.glitchWidthPs <= 0 || timing.glitchWidthPs > 15'000)
    throw HostError(ErrorKind::Usage, "glitch width " + std::to_string(timing.glitchWidthPs) +
                                          " ps is outside 1..15000");
  RequireProbability(timing.glitchRate, "glitch rate");
  RequireProbability(timing.dropEdgeRate, "edge drop rate");

  samplePs_ = 1e12 / static_cast<double>(timing.sampleRate);
  samplesPerPs_ = static_cast<double>(timing.sampleRate) * 1e-12;
  decoderSamplePs_ = static_cast<int64_t>(samplePs_);
  bitPs_ = kBitPs * (1.0 + timing.bitRatePpm * 1e-6);
  half_ = {CeilDiv(kHalfMinPs, decoderSamplePs_), kHalfMaxPs / decoderSamplePs_};
  full_ = {CeilDiv(kFullMinPs, decoderSamplePs_), kFullMaxPs / decoderSamplePs_};
  quietMin_ = kQuietAbovePs / decoderSamplePs_ + 1;
  if (!timing.beyondWindows && (half_.min > half_.max || full_.min > full_.max))
    throw HostError(ErrorKind::Usage,
                    "sample rate " + std::to_string(timing.sampleRate) + " Hz (" +
                        std::to_string(decoderSamplePs_) +
                        " ps per sample) has no whole number of samples in the " +
                        (half_.min > half_.max ? "half-bit window 20..60 ns"
                                               : "full-bit window 70..100 ns") +
                        "; use at least 20 MHz and not 28.6..30 MHz");
}

int64_t DmeModulator::GridPosition() const { return Round(gridPs_ + offsetPs_); }

// Times are never negative, so adding a half and truncating rounds.
int64_t DmeModulator::Round(double ps) const { return static_cast<int64_t>(ps * samplesPerPs_ + 0.5); }

DmeModulator::Window DmeModulator::WindowOf(Interval interval) const {
  switch (interval) {
    case Interval::Half:
      return half_;
    case Interval::Full:
      return full_;
    case Interval::Quiet:
      return {quietMin_, INT64_MAX};
    case Interval::Free:
      break;
  }
  return {1, INT64_MAX};
}

bool DmeModulator::Chance(double probability) {
  return probability > 0.0 && unit_(random_) < probability;
}

void DmeModulator::Edge(double idealPs, Interval interval) {
  if (Chance(timing_.dropEdgeRate)) {
    pending_ = Interval::Free;
    return;
  }
  double ps = idealPs + offsetPs_;
  if (timing_.jitterPs > 0)
    ps += (unit_(random_) * 2.0 - 1.0) * static_cast<double>(timing_.jitterPs);
  const int64_t rounded = Round(ps);
  int64_t position = rounded;
  const Window w = timing_.beyondWindows && interval != Interval::Quiet ? WindowOf(Interval::Free)
                                                                        : WindowOf(interval);
  if (position - lastPosition_ < w.min) position = lastPosition_ + w.min;
  if (position - lastPosition_ > w.max) position = lastPosition_ + w.max;
  if (position != rounded && interval != Interval::Free)
    offsetPs_ += static_cast<double>(position - rounded) * samplePs_;
  lastPosition_ = position;
  edges_->push_back(position);
}

void DmeModulator::Glitch(double startPs) {
  const double at = startPs + 0.2 * bitPs_;
  Edge(at, Interval::Free);
  Edge(at + static_cast<double>(timing_.glitchWidthPs), Interval::Free);
  pending_ = Interval::Free;
}

void DmeModulator::Bit(bool one) {
  const double start = gridPs_;
  Edge(start, pending_);
  pending_ = one ? Interval::Half : Interval::Full;
  if (Chance(timing_.glitchRate)) Glitch(start);
  if (one) {
    Edge(start + bitPs_ / 2.0, pending_);
    pending_ = Interval::Half;
  }
  gridPs_ += bitPs_;
}

void DmeModulator::Burst(const CodeGroup* groups, size_t count, std::vector<int64_t>& edges) {
  if (count == 0) return;
  edges_ = &edges;
  pending_ = Interval::Quiet;
  for (size_t g = 0; g < count; ++g)
    for (int bit = 0; bit < 5; ++bit) Bit((groups[g] >> bit) & 1u);
  Edge(gridPs_, pending_);  // closes the last bit
}

}  // namespace lxhost::synth
