// The differential voltage of a synthesized 10BASE-T1S line: the bus at
// rest at 0 V between bursts; in a burst the sending node drives +-its
// amplitude plus its DC offset, every edge a smooth step of the given
// rise time (10 % to 90 %); white Gaussian noise over all. The first edge
// of each burst goes up or down at random (DME has no polarity); half a
// bit after its last edge a node lets go of the line.
//
// Edge times come from the same scenario and modulator as the digital
// captures, kept in picoseconds, so the analog line carries what the
// digital capture of the same bus does.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/capture/analog/analog_trace.h"
#include "host/synth/frame.h"
#include "host/synth/plca_bus.h"
#include "host/synth/plca_scenario.h"
#include "host/synth/synthesizer.h"

namespace lxhost::synth {

struct AnalogLineOptions {
  int64_t sampleRate = 1'000'000'000;
  double riseTimeNs = 5;
  // Peak differential amplitude (V) and DC offset (V) per PLCA node; a
  // node beyond the list has the last entry's.
  std::vector<double> amplitudes{0.5};
  std::vector<double> offsets{0.0};
  // Signal-to-noise ratio of the weakest node, 20 log10(amplitude / rms
  // noise); none: no noise.
  std::optional<double> snrDb;
  uint64_t seed = 1;
  // With a common-mode voltage, the two wires P and N (common mode plus and
  // minus half the differential voltage) in place of the difference.
  std::optional<double> commonMode;
};

// One channel "T1S" of the line, or "P" and "N". `options.timing.sampleRate` is not used:
// edges are timed to the picosecond. Throws HostError (Usage) for options
// out of range.
AnalogTrace SynthesizeAnalogLine(const std::vector<Frame>& frames, const SynthOptions& options,
                                 const AnalogLineOptions& analog);

// The line of a PLCA scenario's bus (plca_bus.h), its ground truth into
// `truth`. A node's amplitude and offset are the scenario's where it gives
// them, else those of `analog` for its node ID; the SNR is that of the
// weakest node of the scenario.
AnalogTrace SynthesizeAnalogBus(const PlcaScenario& scenario, const SynthOptions& options,
                                const AnalogLineOptions& analog, PlcaGroundTruth& truth);

}  // namespace lxhost::synth
