// Random lines for comparing two decoders: bursts of code groups that are
// mostly frames (good, with a wrong FCS, ended by ESD and K, by R alone,
// cut by the jabber timer or by a group outside the code; now and then two
// in one burst, or a PLCA burst of several frames ended by R R with COMMIT
// between them and T R after the last COMMIT), some of them with a group
// replaced or one data group too many, BEACONs, COMMIT runs, random groups,
// and bursts of random intervals;
// through the synthesizer's DME modulator with its jitter, glitch and
// missing-edge knobs. The same seed gives the same line.
#pragma once

#include <cstdint>
#include <vector>

#include "host/synth/dme_modulator.h"

namespace lx::reference {

struct RandomLineOptions {
  lxhost::synth::LineTiming timing;  // rate, jitter, glitches, missing edges, seed
  int bursts = 800;
};

// The edge positions of the line, rising from a quiet start.
std::vector<int64_t> RandomLineEdges(const RandomLineOptions& options);

}  // namespace lx::reference
