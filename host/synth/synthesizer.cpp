#include "host/synth/synthesizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "host/error.h"
#include "host/synth/plca_bus.h"
#include "host/synth/run_merger.h"

namespace lxhost::synth {

namespace {

constexpr int64_t kMinSilencePs = 200'000;
constexpr size_t kSourceOffset = 6;
constexpr size_t kAddressSize = 6;

void Require(bool ok, const std::string& message) {
  if (!ok) throw HostError(ErrorKind::Usage, message);
}

void CheckOptions(const SynthOptions& o) {
  Require(o.extraChannels >= 0 && o.extraChannels < lx::kSampleVectorSize * 8,
          "extra channel count " + std::to_string(o.extraChannels) + " is outside 0..127");
  Require(o.signalChannel >= 0 && o.signalChannel <= o.extraChannels,
          "signal channel " + std::to_string(o.signalChannel) + " is outside 0.." +
              std::to_string(o.extraChannels) + " (one channel plus the extra channels)");
  Require(o.silencePs >= kMinSilencePs,
          "silence " + std::to_string(o.silencePs) + " ps is below 200000 (the decoder needs over 100 ns)");
  Require(o.leadInPs >= kMinSilencePs && o.tailPs >= kMinSilencePs,
          "lead-in and tail must be at least 200000 ps");
  Require(o.extraPeriodPs >= 1'000, "extra channel period " + std::to_string(o.extraPeriodPs) +
                                        " ps is below 1000");
  if (o.plca.enabled) {
    Require(o.plca.nodeCount >= 1 && o.plca.nodeCount <= 255,
            "PLCA node count " + std::to_string(o.plca.nodeCount) + " is outside 1..255");
    Require(o.plca.beaconGroups >= 1 && o.plca.beaconGroups <= 1000,
            "BEACON length " + std::to_string(o.plca.beaconGroups) + " is outside 1..1000 code groups");
    Require(o.plca.commitGroups >= 0 && o.plca.commitGroups <= 1000,
            "COMMIT length " + std::to_string(o.plca.commitGroups) + " is outside 0..1000 code groups");
    Require(o.plca.opportunityPs >= kMinSilencePs,
            "transmit opportunity " + std::to_string(o.plca.opportunityPs) + " ps is below 200000");
    Require(o.plca.trailingCycles >= 0, "trailing cycle count must not be negative");
    Require(o.plca.burstFrames >= 1 && o.plca.burstFrames <= 255,
            "burst length " + std::to_string(o.plca.burstFrames) + " is outside 1..255 frames");
  }
}

// The PLCA node of each frame: its own when set, else by source address in
// order of first appearance.
std::vector<int> AssignNodes(const std::vector<Frame>& frames, int nodeCount) {
  std::map<std::array<uint8_t, kAddressSize>, int> sources;
  std::vector<int> nodes;
  nodes.reserve(frames.size());
  for (const Frame& f : frames) {
    if (f.node >= 0) {
      nodes.push_back(f.node % nodeCount);
      continue;
    }
    std::array<uint8_t, kAddressSize> source{};
    if (f.bytes.size() >= kSourceOffset + kAddressSize)
      std::copy_n(f.bytes.begin() + kSourceOffset, kAddressSize, source.begin());
    const auto it = sources.emplace(source, static_cast<int>(sources.size())).first;
    nodes.push_back(it->second % nodeCount);
  }
  return nodes;
}

// Without PLCA: every frame is its own burst, silencePs after each.
class CsmaBus {
 public:
  CsmaBus(const std::vector<Frame>& frames, const SynthOptions& options, BurstSink& sink)
      : frames_(frames), options_(options), sink_(sink), encoder_(options.scrambler),
        modulator_(options.timing) {}

  void Run(SynthStats& stats) {
    modulator_.Silence(options_.leadInPs);
    for (size_t i = 0; i < frames_.size(); ++i) SendFrame(frames_[i], FrameNode(i));
    modulator_.Silence(options_.tailPs);
    stats.frames = frames_.size();
    stats.bursts = bursts_;
  }

  int64_t End() const { return std::max(modulator_.GridPosition(), modulator_.LastPosition() + 1); }

 private:
  // A frame's sender by source address, as with PLCA.
  int FrameNode(size_t frame) {
    constexpr int kMaxNodes = 255;
    if (nodes_.empty()) nodes_ = AssignNodes(frames_, kMaxNodes);
    return nodes_[frame];
  }

  void SendFrame(const Frame& frame, int node) {
    groups_.clear();
    encoder_.Encode(frame, groups_);
    SendGroups(groups_, node);
  }

  void SendGroups(const std::vector<CodeGroup>& groups, int node) {
    edges_.clear();
    modulator_.Burst(groups.data(), groups.size(), edges_);
    sink_.Burst(node, edges_);
    modulator_.Silence(options_.silencePs);
    ++bursts_;
  }

  const std::vector<Frame>& frames_;
  const SynthOptions& options_;
  BurstSink& sink_;
  std::vector<int> nodes_;
  FrameEncoder encoder_;
  DmeModulator modulator_;
  std::vector<CodeGroup> groups_;
  std::vector<int64_t> edges_;
  size_t bursts_ = 0;
};

}  // namespace

std::vector<ExtraChannel> ExtraChannels(const SynthOptions& options) {
  std::vector<ExtraChannel> extras;
  for (int c = 0, extra = 0; c <= options.extraChannels; ++c) {
    if (c == options.signalChannel) continue;
    extras.push_back({c, static_cast<double>(options.extraPeriodPs) * (1.0 + 0.173 * extra++)});
  }
  return extras;
}

void MergedBursts::Burst(int, const std::vector<int64_t>& edges) {
  for (int64_t position : edges) merger_.SignalEdge(position);
}

int64_t SynthesizeBursts(const std::vector<Frame>& frames, const SynthOptions& options, BurstSink& sink) {
  CheckOptions(options);
  if (options.plca.enabled) return SendPlcaFrames(frames, AssignNodes(frames, options.plca.nodeCount), options, sink);
  CsmaBus bus(frames, options, sink);
  SynthStats stats;
  bus.Run(stats);
  return bus.End();
}

std::vector<std::string> ChannelNames(const SynthOptions& options) {
  std::vector<std::string> names;
  for (int c = 0, extra = 0; c <= options.extraChannels; ++c)
    names.push_back(c == options.signalChannel ? std::string("T1S") : "X" + std::to_string(++extra));
  return names;
}

SynthStats Synthesize(const std::vector<Frame>& frames, const SynthOptions& options,
                      RunSink& sink) {
  CheckOptions(options);
  if (options.plca.enabled)
    return SynthesizePlcaFrames(frames, AssignNodes(frames, options.plca.nodeCount), options, sink);
  RunMerger merger(options.timing.sampleRate, options.signalChannel, ExtraChannels(options), sink);
  MergedBursts bursts(merger);
  CsmaBus bus(frames, options, bursts);  // checks the line timing
  sink.Begin(options.timing.sampleRate, ChannelNames(options));
  SynthStats stats;
  bus.Run(stats);
  stats.signalEdges = merger.SignalEdges();
  stats.end = bus.End();
  merger.Finish(stats.end);
  return stats;
}

Capture SynthesizeCapture(const std::vector<Frame>& frames, const SynthOptions& options) {
  // A data code group averages 3.06 ones in 5 bits, 1.61 edges per bit;
  // reserve a little more.
  constexpr size_t kFrameOverheadBytes = 20;  // preamble, SFD, FCS, delimiters
  size_t bits = 0;
  for (const Frame& f : frames) bits += (f.bytes.size() + kFrameOverheadBytes) * 10;
  Capture capture;
  capture.ReserveRuns(bits * 7 / 4);
  CaptureSink sink(capture);
  Synthesize(frames, options, sink);
  return capture;
}

}  // namespace lxhost::synth
