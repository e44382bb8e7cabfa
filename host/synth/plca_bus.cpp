#include "host/synth/plca_bus.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "host/error.h"
#include "host/synth/frame_encoder.h"
#include "host/synth/packet_builder.h"
#include "host/synth/run_merger.h"

namespace lxhost::synth {

namespace {

constexpr int64_t kBitTimePs = 100'000;
constexpr int kBurstGapGroups = 24;        // COMMIT between burst frames: the 96-bit-time gap
constexpr int64_t kStartDelayPs = 2 * kBitTimePs;  // from a TO's start to the first edge
constexpr int64_t kVisibleLatePs = 4 * kBitTimePs; // a start this late in its TO shows
constexpr int kJabberPayload = 3200;       // bytes: 2.6 ms on the line
constexpr uint16_t kEtherTypeLocal = 0x88B5;  // IEEE local experimental
constexpr int64_t kCsmaGapPs = 96 * kBitTimePs;

struct Node {
  PlcaNodeConfig config;
  int64_t toPs = 0;
  int count = 0;     // its TO counter
  int queue = 0;     // frames waiting
  double credit = 0;
  bool active = true;
};

// Frames handed in as a list go out in their order: only the node of the
// next frame has frames waiting, up to burstFrames of its frames that come
// next, as long as each but the last ends well.
struct ListedFrames {
  const std::vector<Frame>& frames;
  const std::vector<int>& nodes;
  const PlcaOptions& plca;
  size_t next = 0;
  size_t beaconsAfterLast = 0;

  bool Exhausted() const { return next >= frames.size(); }
  // How many frames from `next` on go in one TO of their node.
  int Burst() const {
    int count = 0;
    for (size_t i = next; i < frames.size() && nodes[i] == nodes[next] && count < plca.burstFrames; ++i) {
      ++count;
      if (frames[i].ending != FrameEnding::EsdOk) break;
    }
    return count;
  }
};

struct Activity {
  int64_t startPs;
  std::vector<size_t> senders;  // node indexes; empty: none
  bool beacon = false;
};

MacAddress MacBytes(uint64_t mac) {
  MacAddress bytes{};
  for (int i = 0; i < 6; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(mac >> (40 - 8 * i));
  return bytes;
}

class PlcaBus {
 public:
  // With `listed`, the nodes send those frames instead of the scenario's
  // traffic, with the code-group shape and to_timer of `shape`.
  PlcaBus(const PlcaScenario& s, const SynthOptions& o, BurstSink& sink, ListedFrames* listed = nullptr,
          const PlcaOptions& shape = PlcaOptions{}, ScramblerSync scrambler = ScramblerSync::ResetAtSsd)
      : scenario_(s), options_(o), sink_(sink), modulator_(o.timing), encoder_(scrambler),
        groupPs_(5.0 * 80'000.0 * (1.0 + o.timing.bitRatePpm * 1e-6)), listed_(listed), shape_(shape) {
    for (const PlcaNodeConfig& c : s.nodes) {
      Node n;
      n.config = c;
      n.toPs = listed ? shape.opportunityPs : c.toTimer * kBitTimePs;
      // Nodes of one rate would all have frames in the same cycles: each
      // starts at its own phase.
      n.credit = std::fmod(0.37 * static_cast<double>(nodes_.size()), 1.0);
      nodes_.push_back(n);
    }
    for (size_t i = 0; i < nodes_.size(); ++i)
      if (nodes_[i].config.id == 0 && (nodes_[i].config.coordinator || coordinators_.empty()))
        coordinators_.push_back(i);
    for (size_t i = 1; i < coordinators_.size(); ++i) nodes_[coordinators_[i]].active = false;
  }

  PlcaGroundTruth Run() {
    nowPs_ = options_.leadInPs;
    modulator_.Silence(options_.leadInPs);
    if (scenario_.plca && !coordinators_.empty())
      RunPlca();
    else
      RunCsma();
    modulator_.Silence(options_.tailPs);
    truth_.endSamples = std::max(modulator_.GridPosition(), modulator_.LastPosition() + 1);
    Faults();
    return std::move(truth_);
  }

 private:
  // ---- PLCA

  void RunPlca() {
    if (listed_ && listed_->Exhausted() && shape_.trailingCycles == 0) return;
    Beacon(coordinators_[0], nowPs_);
    while (!Finished()) {
      const Activity next = NextActivity();
      if (next.beacon)
        Beacon(next.senders[0], next.startPs);
      else
        Transmit(next.senders, next.startPs);
    }
  }

  // The scenario's bus runs its cycles (the last BEACON closes the last
  // one); listed frames run out, then trailingCycles BEACONs follow.
  bool Finished() const {
    if (!listed_) return primaryCycles_ > scenario_.cycles;
    return listed_->Exhausted() && listed_->beaconsAfterLast >= static_cast<size_t>(shape_.trailingCycles);
  }

  // The earliest thing any node does after the line fell quiet at nowPs_:
  // a coordinator's BEACON once its counter reaches its node count, or a
  // node's transmission in its TO. BEACONs win ties; transmissions that tie
  // collide.
  Activity NextActivity() const {
    Activity best{INT64_MAX, {}, false};
    for (size_t i : coordinators_) {
      const Node& n = nodes_[i];
      if (!n.active) continue;
      const int64_t at = nowPs_ + std::max(0, n.config.coordinatorNodeCount - n.count) * n.toPs + kStartDelayPs;
      if (at < best.startPs || (at == best.startPs && !best.beacon)) best = {at, {i}, true};
    }
    for (size_t i = 0; i < nodes_.size(); ++i) {
      const Node& n = nodes_[i];
      if (!n.active || n.queue == 0 || n.count > n.config.id) continue;
      const int64_t at = nowPs_ + (n.config.id - n.count) * n.toPs + kStartDelayPs;
      if (at < best.startPs) best = {at, {i}, false};
      else if (at == best.startPs && !best.beacon) best.senders.push_back(i);
    }
    return best;
  }

  void Beacon(size_t sender, int64_t startPs) {
    const bool primary = sender == coordinators_[0];
    TruthCycle c;
    c.index = truth_.cycles.size();
    c.beaconPs = startPs;
    c.secondCoordinator = !primary;
    truth_.cycles.push_back(c);
    if (primary) NewCycleTraffic();
    if (listed_ && listed_->Exhausted()) ++listed_->beaconsAfterLast;
    for (size_t i = 0; i < nodes_.size(); ++i) {
      Node& n = nodes_[i];
      const bool isCoordinator = std::find(coordinators_.begin(), coordinators_.end(), i) != coordinators_.end();
      if (i == sender || !isCoordinator)
        n.count = 0;
      else
        CountCarrier(n, startPs);
    }
    nowPs_ = Send(std::vector<CodeGroup>(static_cast<size_t>(shape_.beaconGroups), kGroupN), startPs,
                  nodes_[sender].config.id);
    ListedQueue();
  }

  // The node of the next listed frame has its burst waiting.
  void ListedQueue() {
    if (!listed_) return;
    for (Node& n : nodes_) n.queue = 0;
    if (!listed_->Exhausted()) nodes_[static_cast<size_t>(listed_->nodes[listed_->next])].queue = listed_->Burst();
  }

  // At each cycle of the first coordinator: traffic arrives, and late
  // coordinators start.
  void NewCycleTraffic() {
    for (Node& n : nodes_) {
      if (n.config.dropCycle && primaryCycles_ >= *n.config.dropCycle) {
        n.active = false;
        continue;
      }
      n.credit += n.config.framesPerCycle;
      while (n.credit >= 1.0) n.queue += 1, n.credit -= 1.0;
    }
    for (size_t k = 1; k < coordinators_.size(); ++k) {
      Node& n = nodes_[coordinators_[k]];
      if (!n.active && primaryCycles_ >= n.config.startCycle) n.active = true, n.count = 0;
    }
    ++primaryCycles_;
  }

  void CountCarrier(Node& n, int64_t startPs) {
    n.count += static_cast<int>(std::max<int64_t>(0, startPs - nowPs_) / n.toPs) + 1;
  }

  void Transmit(const std::vector<size_t>& senders, int64_t startPs) {
    TruthTransmission t;
    t.cycle = truth_.cycles.empty() ? std::nullopt : std::optional<size_t>(truth_.cycles.back().index);
    t.nodeId = nodes_[senders[0]].config.id;
    t.startPs = startPs;
    std::vector<CodeGroup> groups;
    for (size_t i : senders) {
      Node& n = nodes_[i];
      std::vector<CodeGroup> own;
      const int frames = listed_ ? n.queue : std::min(n.queue, n.config.burstCount + 1);
      EncodeBurst(n, frames, own);
      n.queue -= frames;
      t.frames = std::max(t.frames, frames);
      t.macs.push_back(n.config.mac);
      groups = Collide(groups, own);
    }
    for (Node& n : nodes_) CountCarrier(n, startPs);
    t.endPs = Send(groups, startPs, t.nodeId);
    truth_.transmissions.push_back(t);
    nowPs_ = t.endPs;
    ListedQueue();
  }

  // A node's frames of one TO, each after its COMMIT; a frame that more
  // frames of the burst follow ends with R R.
  void EncodeBurst(const Node& n, int frames, std::vector<CodeGroup>& own) {
    for (int f = 0; f < frames; ++f) {
      own.insert(own.end(), static_cast<size_t>(f == 0 ? shape_.commitGroups : kBurstGapGroups), kGroupJ);
      const Frame frame = FrameOf(n);
      const bool last = f + 1 == frames;
      if (last && shape_.burstEndsWithCommit && frame.ending == FrameEnding::EsdOk) {
        // No further frame came: R R, the gap's COMMIT, then T R.
        encoder_.Encode(frame, FrameEnding::BurstContinues, own);
        own.insert(own.end(), static_cast<size_t>(kBurstGapGroups), kGroupJ);
        own.push_back(kGroupT);
        own.push_back(kGroupR);
      } else {
        encoder_.Encode(frame, last ? frame.ending : FrameEnding::BurstContinues, own);
      }
    }
  }

  // Two drivers on one line: where both send, the OR of the code groups;
  // their common COMMIT and SSD come through as they are.
  static std::vector<CodeGroup> Collide(std::vector<CodeGroup> a, const std::vector<CodeGroup>& b) {
    if (a.size() < b.size()) a.resize(b.size(), 0);
    for (size_t i = 0; i < b.size(); ++i) a[i] = static_cast<CodeGroup>(a[i] | b[i]);
    return a;
  }

  Frame FrameOf(const Node& n) {
    if (listed_) return listed_->frames[listed_->next++];
    const bool jabber = n.config.jabberCycle && primaryCycles_ - 1 >= *n.config.jabberCycle;
    std::vector<uint8_t> payload(static_cast<size_t>(jabber ? kJabberPayload : n.config.payload));
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i + sequence_);
    ++sequence_;
    Frame f;
    f.bytes = EthernetFrame(MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, MacBytes(n.config.mac),
                            kEtherTypeLocal, payload);
    return f;
  }

  // Sends the groups of node `nodeId` starting at `startPs` (the line is
  // quiet from nowPs_ until then); returns where they end.
  int64_t Send(const std::vector<CodeGroup>& groups, int64_t startPs, int nodeId) {
    modulator_.Silence(startPs - nowPs_);
    edges_.clear();
    modulator_.Burst(groups.data(), groups.size(), edges_);
    sink_.Burst(nodeId, edges_);
    truth_.edges += edges_.size();
    return startPs + static_cast<int64_t>(groupPs_ * static_cast<double>(groups.size()));
  }

  // ---- CSMA/CD only: rounds in which every node with a frame sends one,
  // one after another, 96 bit times apart; in every fourth round the first
  // two collide, as two nodes that waited for the same quiet line do.

  void RunCsma() {
    for (int round = 0; round < scenario_.cycles; ++round) {
      ++primaryCycles_;
      std::vector<size_t> ready;
      for (size_t i = 0; i < nodes_.size(); ++i) {
        Node& n = nodes_[i];
        n.credit += n.config.framesPerCycle;
        while (n.credit >= 1.0) n.queue += 1, n.credit -= 1.0;
        if (n.queue > 0) ready.push_back(i);
      }
      for (size_t k = 0; k < ready.size(); ++k) {
        std::vector<size_t> senders{ready[k]};
        if (round % 4 == 0 && k == 0 && ready.size() > 1) senders.push_back(ready[++k]);
        Transmit(senders, nowPs_ + kCsmaGapPs);
      }
      modulator_.Silence(kCsmaGapPs);
      nowPs_ += kCsmaGapPs;
    }
  }

  // ---- the faults, from what the nodes did

  void Faults() {
    if (!scenario_.plca || coordinators_.empty()) {
      truth_.faults.push_back({"plca_off", std::nullopt, -1, "no coordinator: CSMA/CD only"});
      return;
    }
    DuplicateIds();
    for (const TruthCycle& c : truth_.cycles)
      if (c.secondCoordinator) {
        truth_.faults.push_back({"second_coordinator", c.index, -1, "a second node 0 sends BEACONs"});
        break;
      }
    for (const Node& n : nodes_)
      if (n.config.id >= scenario_.nodeCount && n.config.framesPerCycle > 0) {
        truth_.faults.push_back({"node_count_too_small", size_t{0}, -1,
                                 "node " + std::to_string(n.config.id) + " is beyond the coordinator's count"});
        break;
      }
    ToTimers();
    Jabber();
    EmptyCycles();
  }

  void DuplicateIds() {
    std::map<int, std::set<uint64_t>> senders;
    std::set<int> reported;
    for (const TruthTransmission& t : truth_.transmissions) {
      std::set<uint64_t>& s = senders[t.nodeId];
      s.insert(t.macs.begin(), t.macs.end());
      if ((s.size() > 1 || t.macs.size() > 1) && reported.insert(t.nodeId).second)
        truth_.faults.push_back({"duplicate_id", t.cycle, t.nodeId, "two nodes with ID " + std::to_string(t.nodeId)});
    }
  }

  // A node with another to_timer shows once it starts after idle TOs that
  // its timer made longer or shorter than the standard's by more than the
  // tolerance.
  void ToTimers() {
    std::map<int, size_t> firstCycle;
    for (const TruthTransmission& t : truth_.transmissions) {
      if (!t.cycle || firstCycle.count(t.nodeId)) continue;
      const int64_t toStart = TransmissionToStart(t);
      if (t.startPs - kStartDelayPs - toStart > kVisibleLatePs) firstCycle[t.nodeId] = *t.cycle;
    }
    for (const auto& [id, cycle] : firstCycle)
      truth_.faults.push_back({"to_timer_mismatch", cycle, id, "node " + std::to_string(id) + " has another to_timer"});
  }

  // Where transmission t's TO began by the scenario's to_timer: the end of
  // the activity before it plus the idle TOs of the IDs in between.
  int64_t TransmissionToStart(const TruthTransmission& t) const {
    const int64_t standardPs = scenario_.toTimer * kBitTimePs;
    int64_t lastEnd = truth_.cycles[*t.cycle].beaconPs + static_cast<int64_t>(groupPs_ * shape_.beaconGroups);
    int nextId = 0;
    for (const TruthTransmission& o : truth_.transmissions) {
      if (&o == &t) break;
      if (o.cycle == t.cycle) lastEnd = o.endPs, nextId = o.nodeId + 1;
    }
    return lastEnd + std::max(0, t.nodeId - nextId) * standardPs;
  }

  void Jabber() {
    for (const TruthTransmission& t : truth_.transmissions)
      if (t.endPs - t.startPs > 2'000'000'000) {
        truth_.faults.push_back({"jabber", t.cycle, t.nodeId, "frames of over 2 ms"});
        return;
      }
  }

  void EmptyCycles() {
    std::set<size_t> used;
    for (const TruthTransmission& t : truth_.transmissions)
      if (t.cycle) used.insert(*t.cycle);
    for (size_t i = 0; i + 1 < truth_.cycles.size(); ++i)
      if (!used.count(i)) {
        truth_.faults.push_back({"empty_cycle", i, -1, "a cycle without a transmission"});
        return;
      }
  }

  const PlcaScenario& scenario_;
  const SynthOptions& options_;
  BurstSink& sink_;
  DmeModulator modulator_;
  FrameEncoder encoder_;
  double groupPs_;
  std::vector<Node> nodes_;
  std::vector<size_t> coordinators_;  // the first is the one the cycles count by
  int64_t nowPs_ = 0;
  int primaryCycles_ = 0;
  uint32_t sequence_ = 0;
  std::vector<int64_t> edges_;
  PlcaGroundTruth truth_;
  ListedFrames* listed_;
  PlcaOptions shape_;
};

}  // namespace

PlcaGroundTruth SynthesizePlcaBus(const PlcaScenario& scenario, const SynthOptions& options, RunSink& sink) {
  RunMerger merger(options.timing.sampleRate, options.signalChannel, ExtraChannels(options), sink);
  MergedBursts bursts(merger);
  PlcaBus bus(scenario, options, bursts);
  sink.Begin(options.timing.sampleRate, ChannelNames(options));
  PlcaGroundTruth truth = bus.Run();
  merger.Finish(truth.endSamples);
  return truth;
}

PlcaGroundTruth SendPlcaBus(const PlcaScenario& scenario, const SynthOptions& options, BurstSink& sink) {
  PlcaBus bus(scenario, options, sink);
  return bus.Run();
}

namespace {

// The bus that sends listed frames: node IDs 0 .. nodeCount-1.
PlcaScenario ListedFramesBus(const SynthOptions& options) {
  PlcaScenario scenario;
  scenario.toTimer = static_cast<int>(options.plca.opportunityPs / kBitTimePs);
  scenario.nodeCount = options.plca.nodeCount;
  for (int id = 0; id < options.plca.nodeCount; ++id) {
    PlcaNodeConfig node;
    node.id = id;
    node.coordinatorNodeCount = options.plca.nodeCount;
    scenario.nodes.push_back(node);
  }
  return scenario;
}

}  // namespace

SynthStats SynthesizePlcaFrames(const std::vector<Frame>& frames, const std::vector<int>& nodes,
                                const SynthOptions& options, RunSink& sink) {
  const PlcaScenario scenario = ListedFramesBus(options);
  ListedFrames listed{frames, nodes, options.plca};
  RunMerger merger(options.timing.sampleRate, options.signalChannel, ExtraChannels(options), sink);
  MergedBursts bursts(merger);
  PlcaBus bus(scenario, options, bursts, &listed, options.plca, options.scrambler);
  sink.Begin(options.timing.sampleRate, ChannelNames(options));
  const PlcaGroundTruth truth = bus.Run();
  merger.Finish(truth.endSamples);
  SynthStats stats;
  stats.frames = frames.size();
  stats.bursts = truth.cycles.size() + truth.transmissions.size();
  stats.signalEdges = merger.SignalEdges();
  stats.end = truth.endSamples;
  return stats;
}

int64_t SendPlcaFrames(const std::vector<Frame>& frames, const std::vector<int>& nodes, const SynthOptions& options,
                       BurstSink& sink) {
  const PlcaScenario scenario = ListedFramesBus(options);
  ListedFrames listed{frames, nodes, options.plca};
  PlcaBus bus(scenario, options, sink, &listed, options.plca, options.scrambler);
  return bus.Run().endSamples;
}

}  // namespace lxhost::synth
