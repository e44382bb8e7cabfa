// Differential Manchester at 12.5 MBd: every bit lasts 80 ns and begins
// with a transition; a 1 has a second transition in the middle. Bursts of
// code groups are sent bit 0 first and closed by a final transition, so
// that their last bit is complete; between bursts the line is quiet.
//
// Edge times are kept in picoseconds on an ideal grid (scaled by the
// bit-rate error), displaced by jitter and rounded to sample positions. By
// default every interval is then held inside the line decoder's windows
// (half bit 20..60 ns, full bit 70..100 ns, quiet above 100 ns, measured in
// whole picoseconds per sample as the decoder does): a rounding or jitter
// that would leave a window moves the edge to the nearest sample inside it
// and the grid follows. With `beyondWindows` the rounded positions stand
// as they are.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "host/synth/code_groups.h"

namespace lxhost::synth {

struct LineTiming {
  int64_t sampleRate = 100'000'000;
  double bitRatePpm = 0;       // bit-rate error, parts per million (+: slower bits)
  int64_t jitterPs = 0;        // each edge moves by up to this much, uniformly
  bool beyondWindows = false;  // do not hold intervals inside the windows
  double glitchRate = 0;       // probability per bit of a glitch after its first edge
  int64_t glitchWidthPs = 5'000;
  double dropEdgeRate = 0;     // probability that an edge is left out
  uint64_t seed = 1;
};

class DmeModulator {
 public:
  // Throws HostError (Usage) when the sample rate cannot represent the
  // windows or a knob is out of range.
  explicit DmeModulator(const LineTiming& timing);

  // Appends the sample positions of the burst's edges to `edges`.
  void Burst(const CodeGroup* groups, size_t count, std::vector<int64_t>& edges);
  // Advances the line by `ps` without edges.
  void Silence(int64_t ps) { gridPs_ += static_cast<double>(ps); }

  // The sample position that the grid has reached.
  int64_t GridPosition() const;
  // The position of the latest edge (0 before the first).
  int64_t LastPosition() const { return lastPosition_; }

 private:
  enum class Interval { Half, Full, Quiet, Free };
  struct Window {
    int64_t min;
    int64_t max;
  };

  void Bit(bool one);
  void Edge(double idealPs, Interval interval);
  void Glitch(double startPs);
  int64_t Round(double ps) const;
  Window WindowOf(Interval interval) const;
  bool Chance(double probability);

  LineTiming timing_;
  std::vector<int64_t>* edges_ = nullptr;  // of the burst being sent
  double samplePs_;           // exact picoseconds per sample
  double samplesPerPs_;
  int64_t decoderSamplePs_;   // truncated, as the decoder measures
  double bitPs_;
  double gridPs_ = 0;         // start of the next bit on the ideal grid
  double offsetPs_ = 0;       // shift of the grid after an edge was moved into a window
  int64_t lastPosition_ = 0;
  Interval pending_ = Interval::Quiet;  // the interval that the next edge closes
  Window half_{}, full_{};
  int64_t quietMin_ = 0;
  std::mt19937_64 random_;
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
};

}  // namespace lxhost::synth
