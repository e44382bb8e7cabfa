// The signal synthesizer: frames in, the 10BASE-T1S line (and optional
// extra channels) out, as runs of constant samples.
//
// Bus scenario with PLCA (the default): the frames go out in their order on
// the PLCA bus model (plca_bus.h), each in the next transmit opportunity of
// its node: the coordinator opens each cycle with a BEACON (a run of N code
// groups), TO 0 begins at its end, an idle TO lasts opportunityPs, a node
// with a frame sends COMMIT (J code groups) and its frame 2 bit times into
// its TO, and its TO ends with the carrier. In burst mode a node sends up to
// burstFrames of its frames that come next in one opportunity, joined by
// 96 bit times of COMMIT. Without PLCA every frame is its own burst, and
// bursts are separated by silencePs of silence (no edges).
//
//   Usage:
//     std::vector<Frame> frames = ...;
//     SynthOptions options;              // 100 MS/s, PLCA with 4 nodes
//     options.timing.jitterPs = 2000;
//     Capture capture = SynthesizeCapture(frames, options);
#pragma once

#include <cstdint>
#include <vector>

#include "host/capture/capture.h"
#include "host/synth/dme_modulator.h"
#include "host/synth/frame.h"
#include "host/synth/frame_encoder.h"
#include "host/synth/run_merger.h"
#include "host/synth/run_sink.h"

namespace lxhost::synth {

struct PlcaOptions {
  bool enabled = true;
  int nodeCount = 4;         // transmit opportunities per cycle, node 0 is the coordinator
  int beaconGroups = 5;      // N code groups per BEACON: 20 bit times
  int commitGroups = 2;      // J code groups of COMMIT before a frame's SSD
  int64_t opportunityPs = 3'200'000;  // to_timer: the length of an idle transmit opportunity
  int trailingCycles = 1;    // BEACONs after the last frame (the first closes its cycle)
  // PLCA burst mode: a node sends up to this many of its next frames in one
  // transmit opportunity. Every frame but the last ends with R R (ESDBRS,
  // ESDOK) and 96 bit times of COMMIT; the last one with its own ending.
  int burstFrames = 1;
  // The last frame of a burst, too, ends with R R and 96 bit times of
  // COMMIT, then T R: no further frame came.
  bool burstEndsWithCommit = false;
};

struct SynthOptions {
  LineTiming timing;
  PlcaOptions plca;
  ScramblerSync scrambler = ScramblerSync::Continuous;
  int64_t silencePs = 1'000'000;  // without PLCA: quiet time between bursts, above 100 ns
  int64_t leadInPs = 2'000'000;   // quiet time before the first burst
  int64_t tailPs = 2'000'000;     // quiet time after the last burst
  int signalChannel = 0;          // channel index of the line
  int extraChannels = 0;          // further channels, toggling on their own
  int64_t extraPeriodPs = 170'000;  // toggle interval of the first extra channel
};

struct SynthStats {
  size_t frames = 0;
  size_t bursts = 0;
  size_t signalEdges = 0;
  int64_t end = 0;  // capture length in samples
};

// The extra channels, each with its own toggle interval, incommensurate
// with the others'.
std::vector<ExtraChannel> ExtraChannels(const SynthOptions& options);

// Where the bursts of the line go, each with the PLCA node that sends it
// (0 for the coordinator's BEACON) and its edges' positions.
class BurstSink {
 public:
  virtual ~BurstSink() = default;
  virtual void Burst(int node, const std::vector<int64_t>& edges) = 0;
};

class RunMerger;

// The bursts as edges of a capture's line channel.
class MergedBursts : public BurstSink {
 public:
  explicit MergedBursts(RunMerger& merger) : merger_(merger) {}
  void Burst(int node, const std::vector<int64_t>& edges) override;

 private:
  RunMerger& merger_;
};

// The bursts alone, without extra channels; returns the position after
// the last sample. Throws HostError (Usage) as Synthesize does.
int64_t SynthesizeBursts(const std::vector<Frame>& frames, const SynthOptions& options, BurstSink& sink);

// The names of the channels that a synthesized capture has, in order.
std::vector<std::string> ChannelNames(const SynthOptions& options);

// Streams the capture into `sink`. Throws HostError (Usage) for options
// out of range.
SynthStats Synthesize(const std::vector<Frame>& frames, const SynthOptions& options,
                      RunSink& sink);

// The capture in memory.
Capture SynthesizeCapture(const std::vector<Frame>& frames, const SynthOptions& options);

}  // namespace lxhost::synth
