// A PLCA bus in the synthesizer: the nodes of a scenario run their own
// transmit-opportunity counters with their own to_timer, as PLCA nodes do,
// and what they send goes on one line. The coordinator opens every cycle
// with a BEACON of 20 bit times; TO 0 begins at its end; each node counts
// idle TOs of its to_timer and, when the TO of its ID comes and it has a
// frame, sends COMMIT and its frame 2 bit times after the TO begins (with
// bursts, more frames: each one that another follows ends with R R, and
// COMMIT joins them); every node counts a used TO as ending with the
// carrier. Misconfigurations then show on the line as
// they would: two nodes with one ID collide (modelled as the OR of their
// code groups after the common COMMIT and SSD), a second coordinator sends
// BEACONs on its own count, a node with another to_timer starts late, a
// coordinator with too small a node count leaves the higher IDs without a
// TO, a jabbering node sends frames of over 2 ms.
//
// The same bus also sends a list of frames in their order, each in the
// next TO of its node (SynthesizePlcaFrames: synth --demo and --pcap).
//
// Everything that happened is kept as the ground truth.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/synth/plca_scenario.h"
#include "host/synth/run_sink.h"
#include "host/synth/synthesizer.h"

namespace lxhost::synth {

struct TruthCycle {
  size_t index = 0;
  int64_t beaconPs = 0;
  bool secondCoordinator = false;  // opened by a BEACON of another coordinator
};

struct TruthTransmission {
  std::optional<size_t> cycle;
  int nodeId = -1;
  int64_t startPs = 0;
  int64_t endPs = 0;
  std::vector<uint64_t> macs;  // the senders; two or more: a collision
  int frames = 0;
};

struct TruthFault {
  std::string kind;  // the analysis's diagnostic names
  std::optional<size_t> firstCycle;
  int nodeId = -1;
  std::string text;
};

struct PlcaGroundTruth {
  std::vector<TruthCycle> cycles;
  std::vector<TruthTransmission> transmissions;
  std::vector<TruthFault> faults;
  int64_t endSamples = 0;
  size_t edges = 0;
};

// Streams the bus into `sink` with the line timing and channels of
// `options` (its PLCA and frame settings are not used). Throws HostError
// (Usage) for options out of range.
PlcaGroundTruth SynthesizePlcaBus(const PlcaScenario& scenario, const SynthOptions& options, RunSink& sink);

// As SynthesizePlcaBus, the bursts alone into `sink`, each with its
// sender's node ID (the analog line).
PlcaGroundTruth SendPlcaBus(const PlcaScenario& scenario, const SynthOptions& options, BurstSink& sink);

// The frames of `frames` in their order on a bus of options.plca.nodeCount
// nodes with the same timing, frame i sent by node nodes[i]: each frame
// waits for the next TO of its node, every node counts TOs of
// options.plca.opportunityPs, and options.plca.trailingCycles BEACONs
// follow the last frame. Streams into `sink`; returns the bursts sent
// (BEACONs and transmissions) and the capture length.
SynthStats SynthesizePlcaFrames(const std::vector<Frame>& frames, const std::vector<int>& nodes,
                                const SynthOptions& options, RunSink& sink);

// As SynthesizePlcaFrames, the bursts alone into `sink`, each with its
// sender's node ID; returns the position after the last sample.
int64_t SendPlcaFrames(const std::vector<Frame>& frames, const std::vector<int>& nodes, const SynthOptions& options,
                       BurstSink& sink);

// The ground truth as JSON, times in seconds from the capture start:
// {"cycles": [{"index", "beacon_s", "second_coordinator"}],
//  "transmissions": [{"cycle", "node_id", "start_s", "end_s", "macs", "frames"}],
//  "faults": [{"kind", "first_cycle", "node_id", "text"}]}
std::string GroundTruthJson(const PlcaGroundTruth& truth);

}  // namespace lxhost::synth
