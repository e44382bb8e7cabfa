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

}  // namespace lxhost
