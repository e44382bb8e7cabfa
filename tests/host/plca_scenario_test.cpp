// Synthesized PLCA buses against their ground truth: the synthesizer runs
// every node's own TO counter, the plug-in decodes the line through its
// ABI, and the analysis reconstructs the schedule from the items. The node
// ID of nearly every transmission must match, every injected fault must be
// diagnosed with its first cycle, and nothing else may be diagnosed.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/analysis/plca_analysis.h"
#include "host/decode/decode_run.h"
#include "host/error.h"
#include "host/plugin/host_session.h"
#include "host/plugin/plugin_library.h"
#include "host/synth/demo_scenario.h"
#include "host/synth/plca_bus.h"
#include "host/synth/plca_scenario.h"
#include "tests/host/plca_truth_match.h"

namespace lxhost::plca {
namespace {

using synth::PlcaGroundTruth;

class AnalysisOutput : public DecodeOutput {
 public:
  explicit AnalysisOutput(PlcaSettings settings) : settings_(settings) {}
  void Write(const DecodeContext&, const DecodeResult& r) override {
    analysis = AnalyzePlca(r.codes, r.positions, r.count, r.sampleRate, settings_);
    for (size_t i = 0; i + 1 < r.count; ++i) burstFrameEnds += (r.codes[i] >> 28) == 0x7 && (r.codes[i + 1] >> 28) == 0x6;
  }
  PlcaAnalysis analysis;
  size_t burstFrameEnds = 0;  // ESD BRS then ESD OK: R R

 private:
  PlcaSettings settings_;
};

PlcaAnalysis DecodeAndAnalyze(const Capture& capture, const PlcaSettings& settings, size_t* burstFrameEnds = nullptr) {
  PluginLibrary plugin(LX_PLUGIN_PATH);
  HostSession session(plugin);
  DecodeRequest request;
  request.hostDirectory = ::testing::TempDir();
  DecodePipeline pipeline(session, capture, request);
  auto output = std::make_unique<AnalysisOutput>(settings);
  AnalysisOutput* result = output.get();
  pipeline.AddOutput(std::move(output));
  pipeline.Run();
  if (burstFrameEnds) *burstFrameEnds = result->burstFrameEnds;
  return result->analysis;
}

struct ScenarioCase {
  const char* name;
  const char* json;
  int nodeCount = 0;  // --node-count; 0: not given
  int64_t jitterPs = 0;
  double ppm = 0;
};

std::string Nodes(int count, const char* extra = "") {
  std::string nodes;
  for (int id = 0; id < count; ++id) {
    char node[160];
    std::snprintf(node, sizeof node, R"({"id": %d, "mac": "02:00:00:00:00:%02X", "frames_per_cycle": %s}, )", id,
                  id + 1, id % 3 == 1 ? "0.5" : "1");
    nodes += node;
  }
  return nodes + extra;
}

// Kept alive for the rows' `json` pointers.
const std::string kClean4 = R"({"cycles": 300, "nodes": [)" + Nodes(3) + R"({"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 1}]})";
const std::string kClean16 = R"({"cycles": 200, "nodes": [)" + Nodes(15) + R"({"id": 15, "mac": "02:00:00:00:00:10", "frames_per_cycle": 1}]})";
const std::string kClean2 = R"({"cycles": 300, "nodes": [{"id": 0, "mac": "02:00:00:00:00:01", "frames_per_cycle": 1}, {"id": 1, "mac": "02:00:00:00:00:02", "frames_per_cycle": 1, "payload": 400}]})";
const std::string kBurst = R"({"cycles": 200, "burst_count": 2, "nodes": [)" + Nodes(2) + R"({"id": 2, "mac": "02:00:00:00:00:03", "frames_per_cycle": 2.5}]})";
const std::string kDuplicate = R"({"cycles": 300, "nodes": [)" + Nodes(3) + R"({"id": 2, "mac": "02:00:00:00:00:23", "frames_per_cycle": 0.3}, {"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 1}]})";
const std::string kSecondCoordinator = R"({"cycles": 300, "nodes": [)" + Nodes(3) + R"({"id": 0, "mac": "02:00:00:00:00:30", "coordinator": true, "coordinator_node_count": 3, "start_cycle": 200}, {"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 1}]})";
const std::string kNodeCount = R"({"cycles": 300, "node_count": 3, "nodes": [)" + Nodes(3) + R"({"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 1}]})";
const std::string kToTimer = R"({"cycles": 300, "nodes": [)" + Nodes(3) + R"({"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 1, "to_timer": 40}]})";
const std::string kJabber = R"({"cycles": 60, "nodes": [)" + Nodes(3) + R"({"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 1, "jabber_cycle": 40}]})";
const std::string kPlcaOff = R"({"cycles": 100, "plca": false, "nodes": [)" + Nodes(3) + R"({"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 1}]})";
const std::string kDuplicateAndToTimer = R"({"cycles": 300, "nodes": [)" + Nodes(2) + R"({"id": 1, "mac": "02:00:00:00:00:21", "frames_per_cycle": 0.25}, {"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 1, "to_timer": 44}]})";
const std::string kJabberAndNodeCount = R"({"cycles": 60, "node_count": 3, "nodes": [)" + Nodes(2) + R"({"id": 2, "mac": "02:00:00:00:00:03", "frames_per_cycle": 1, "jabber_cycle": 30}, {"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 1}]})";

const ScenarioCase kScenarioCases[] = {
    {"CleanFourNodes", kClean4.c_str()},
    {"CleanTwoNodesWithJitterAndSlowBits", kClean2.c_str(), 0, 4000, 100},
    {"CleanSixteenNodesWithJitterAndFastBits", kClean16.c_str(), 0, 3000, -80},
    {"CleanBursts", kBurst.c_str()},
    {"DuplicateId", kDuplicate.c_str()},
    {"SecondCoordinator", kSecondCoordinator.c_str()},
    {"NodeCountTooSmall", kNodeCount.c_str(), 4},
    {"ToTimerMismatch", kToTimer.c_str(), 0, 2000},
    {"Jabber", kJabber.c_str()},
    {"PlcaOff", kPlcaOff.c_str()},
    {"DuplicateIdAndToTimerMismatch", kDuplicateAndToTimer.c_str(), 0, 2000},
    {"JabberAndNodeCountTooSmall", kJabberAndNodeCount.c_str(), 4},
};

class PlcaScenarioTable : public ::testing::TestWithParam<ScenarioCase> {};

TEST_P(PlcaScenarioTable, AnalysisMatchesTheGroundTruth) {
  const ScenarioCase& c = GetParam();
  const synth::PlcaScenario scenario = synth::ParsePlcaScenario(c.json, c.name);
  synth::SynthOptions options;
  options.timing.jitterPs = c.jitterPs;
  options.timing.bitRatePpm = c.ppm;
  Capture capture;
  synth::CaptureSink sink(capture);
  const PlcaGroundTruth truth = synth::SynthesizePlcaBus(scenario, options, sink);
  PlcaSettings settings;
  if (c.nodeCount) settings.nodeCount = c.nodeCount;
  const PlcaAnalysis a = DecodeAndAnalyze(capture, settings);

  const testing::TruthMatch m = testing::MatchTruth(a, truth);
  ASSERT_GT(m.transmissions, 0u);
  EXPECT_GE(static_cast<double>(m.idsMatched), 0.999 * static_cast<double>(m.transmissions))
      << m.idsMatched << " of " << m.transmissions << " node IDs match";
  EXPECT_EQ(a.cycles.size(), truth.cycles.size());
  for (const std::string& f : m.missedFaults) ADD_FAILURE() << "not diagnosed: " << f;
  for (const std::string& d : m.extraDiagnostics) ADD_FAILURE() << "diagnosed without a fault: " << d;
}

// The frames of a burst that more frames follow end with R R, which the
// plug-in decodes as ESD BRS and ESD OK: the analysis counts every frame
// of every burst, none of them bad.
TEST(PlcaScenario, BurstFramesEndedByRRAreEachCountedGood) {
  const synth::PlcaScenario scenario = synth::ParsePlcaScenario(kBurst, "bursts");
  Capture capture;
  synth::CaptureSink sink(capture);
  const PlcaGroundTruth truth = synth::SynthesizePlcaBus(scenario, {}, sink);
  PlcaSettings settings;
  settings.burstCount = 2;
  size_t burstFrameEnds = 0;
  const PlcaAnalysis a = DecodeAndAnalyze(capture, settings, &burstFrameEnds);

  std::map<int64_t, const Transmission*> byStart;  // in microseconds
  for (const Transmission& t : a.transmissions) byStart[t.startPs / 1'000'000] = &t;
  size_t inBursts = 0;
  size_t matched = 0;
  for (const synth::TruthTransmission& t : truth.transmissions) {
    inBursts += static_cast<size_t>(t.frames - 1);
    const auto found = byStart.find(t.startPs / 1'000'000);
    if (found == byStart.end()) continue;
    matched += found->second->frames == t.frames && found->second->badFrames == 0;
  }
  EXPECT_GT(inBursts, 100u);
  EXPECT_EQ(burstFrameEnds, inBursts);
  EXPECT_EQ(matched, truth.transmissions.size());
  EXPECT_EQ(a.bursts.overCount, 0u);
  EXPECT_EQ(a.bursts.overTimer, 0u);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PlcaScenarioTable, ::testing::ValuesIn(kScenarioCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlcaScenario, NodeThatDropsOutStopsInTheNodeTable) {
  const synth::PlcaScenario scenario = synth::ParsePlcaScenario(
      R"({"cycles": 100, "nodes": [)" + Nodes(3) +
          R"({"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 1, "drop_cycle": 60}]})",
      "drop");
  Capture capture;
  synth::CaptureSink sink(capture);
  const PlcaGroundTruth truth = synth::SynthesizePlcaBus(scenario, {}, sink);
  size_t lastTruthCycle = 0;
  for (const synth::TruthTransmission& t : truth.transmissions)
    if (t.nodeId == 3) lastTruthCycle = *t.cycle;
  EXPECT_EQ(lastTruthCycle, 59u);
  const PlcaAnalysis a = DecodeAndAnalyze(capture, {});
  ASSERT_EQ(a.nodes.size(), 4u);
  EXPECT_EQ(a.nodes[3].firstCycle, 0u);
  EXPECT_EQ(a.nodes[3].lastCycle, lastTruthCycle);
  EXPECT_EQ(a.nodes[0].lastCycle, 99u);
}

// Frames handed to the synthesizer as a list go out on the same PLCA bus:
// the analysis places each transmission in the TO of its frame's node and
// diagnoses nothing but what the frames' own faults cause.
struct FrameListCase {
  const char* name;
  std::function<std::vector<synth::Frame>()> frames;
  std::function<void(synth::SynthOptions&, PlcaSettings&)> configure;
  std::vector<int> nodeIds;                // of the transmissions, in order
  std::vector<std::string> diagnostics;    // "kind node_id"
};

std::vector<synth::Frame> ListedFrames(const std::vector<int>& nodes) {
  std::vector<synth::Frame> frames;
  for (int node : nodes) {
    synth::Frame f;
    f.bytes.assign(60, static_cast<uint8_t>(frames.size()));
    std::fill(f.bytes.begin() + 6, f.bytes.begin() + 12, static_cast<uint8_t>(0x10 + node));
    f.node = node;
    frames.push_back(f);
  }
  return frames;
}

const FrameListCase kFrameListCases[] = {
    // The demo's ESDERR frame and the frame cut by an invalid code group
    // (node 1), and its ESDBRS frame (node 3), break off as a collision does.
    {"Demo", synth::DemoFrames, [](synth::SynthOptions& o, PlcaSettings&) { o.timing.jitterPs = 2000; },
     {1, 0, 2, 2, 0, 2, 0, 3, 0, 1, 3, 1, 0}, {"duplicate_id 1", "duplicate_id 3"}},
    {"NodesOutOfOrder", [] { return ListedFrames({3, 1, 0, 0, 2, 3, 3, 1}); },
     [](synth::SynthOptions&, PlcaSettings&) {}, {3, 1, 0, 0, 2, 3, 3, 1}, {}},
    {"EightNodesFastBitsJitter", [] { return ListedFrames({7, 0, 5, 5, 2, 6, 1, 4}); },
     [](synth::SynthOptions& o, PlcaSettings&) {
       o.plca.nodeCount = 8;
       o.timing.jitterPs = 3000;
       o.timing.bitRatePpm = -100;
     },
     {7, 0, 5, 5, 2, 6, 1, 4}, {}},
    {"Bursts", [] { return ListedFrames({2, 2, 2, 2, 0, 1, 1}); },
     [](synth::SynthOptions& o, PlcaSettings& s) {
       o.plca.burstFrames = 3;
       s.burstCount = 2;
     },
     {2, 2, 0, 1}, {}},
    {"BurstsEndedWithCommit", [] { return ListedFrames({1, 1, 3, 0}); },
     [](synth::SynthOptions& o, PlcaSettings& s) {
       o.plca.burstFrames = 2;
       o.plca.burstEndsWithCommit = true;
       s.burstCount = 1;
     },
     {1, 3, 0}, {}},
    {"ToTimerForty", [] { return ListedFrames({3, 2, 1, 0, 3}); },
     [](synth::SynthOptions& o, PlcaSettings& s) {
       o.plca.opportunityPs = 4'000'000;
       s.toTimer = 40;
     },
     {3, 2, 1, 0, 3}, {}},
};

class PlcaFrameList : public ::testing::TestWithParam<FrameListCase> {};

TEST_P(PlcaFrameList, TransmissionsSitInTheirNodesTo) {
  const FrameListCase& c = GetParam();
  synth::SynthOptions options;
  PlcaSettings settings;
  c.configure(options, settings);
  const PlcaAnalysis a = DecodeAndAnalyze(synth::SynthesizeCapture(c.frames(), options), settings);
  std::vector<int> ids;
  for (const Transmission& t : a.transmissions) ids.push_back(t.nodeId);
  EXPECT_EQ(ids, c.nodeIds);
  std::vector<std::string> diagnostics;
  for (const Diagnostic& d : a.diagnostics)
    diagnostics.push_back(std::string(DiagnosticName(d.kind)) + " " + std::to_string(d.nodeId));
  EXPECT_EQ(diagnostics, c.diagnostics);
  EXPECT_EQ(a.singleBeacons, 0u);
  for (const Cycle& cycle : a.cycles) EXPECT_FALSE(cycle.misplacedBeacon) << "cycle " << cycle.index;
}

INSTANTIATE_TEST_SUITE_P(FrameLists, PlcaFrameList, ::testing::ValuesIn(kFrameListCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadScenario {
  const char* name;
  const char* json;
  const char* message;
};

const BadScenario kBadScenarios[] = {
    {"NotJson", "{\"nodes\": [", "bad.json: offset"},
    {"NoNodes", R"({"cycles": 3})", "\"nodes\": expected a list of at least one node"},
    {"NodeWithoutId", R"({"nodes": [{"mac": "02:00:00:00:00:01"}]})", "nodes[0].\"id\": missing"},
    {"BadMac", R"({"nodes": [{"id": 1, "mac": "02:00:00:00:01"}]})", "nodes[0].\"mac\": expected six hex bytes"},
    {"ToTimerZero", R"({"to_timer": 0, "nodes": [{"id": 0, "mac": "02:00:00:00:00:01"}]})",
     "\"to_timer\": expected a whole number 1..255"},
    {"CoordinatorNotNodeZero", R"({"nodes": [{"id": 2, "mac": "02:00:00:00:00:01", "coordinator": true}]})",
     "only node ID 0 is a coordinator"},
    {"AmplitudeZero", R"({"nodes": [{"id": 0, "mac": "02:00:00:00:00:01", "amplitude": 0}]})",
     "nodes[0].\"amplitude\": expected volts above 0 up to 10"},
    {"AmplitudeText", R"({"nodes": [{"id": 0, "mac": "02:00:00:00:00:01", "amplitude": "0.5 V"}]})",
     "nodes[0].\"amplitude\": expected volts above 0 up to 10"},
    {"OffsetBeyondTenVolts", R"({"nodes": [{"id": 0, "mac": "02:00:00:00:00:01", "offset": -10.5}]})",
     "nodes[0].\"offset\": expected volts from -10 to 10"},
    {"OneIdTwoAmplitudes",
     R"({"nodes": [{"id": 1, "mac": "02:00:00:00:00:01", "amplitude": 0.5},
                   {"id": 2, "mac": "02:00:00:00:00:02", "amplitude": 0.3},
                   {"id": 1, "mac": "02:00:00:00:00:03", "amplitude": 0.2}]})",
     "nodes[2].\"amplitude\": 0.2 V, but nodes[0] of the same node ID 1 gives 0.5 V"},
};

// The analog line's levels: each node's own, or none (--amplitudes and
// --offsets then give them); nodes of one ID may repeat the same value.
TEST(PlcaScenario, NodesGiveTheirAmplitudeAndOffset) {
  const synth::PlcaScenario s = synth::ParsePlcaScenario(
      R"({"nodes": [{"id": 0, "mac": "02:00:00:00:00:01", "amplitude": 0.25, "offset": -0.03},
                    {"id": 1, "mac": "02:00:00:00:00:02"},
                    {"id": 0, "mac": "02:00:00:00:00:03", "amplitude": 0.25}]})",
      "levels.json");
  EXPECT_EQ(s.nodes[0].amplitude, 0.25);
  EXPECT_EQ(s.nodes[0].offset, -0.03);
  EXPECT_FALSE(s.nodes[1].amplitude);
  EXPECT_FALSE(s.nodes[1].offset);
  EXPECT_EQ(s.nodes[2].amplitude, 0.25);
}

class PlcaScenarioErrors : public ::testing::TestWithParam<BadScenario> {};

TEST_P(PlcaScenarioErrors, NameTheFileAndTheKey) {
  try {
    synth::ParsePlcaScenario(GetParam().json, "bad.json");
    FAIL() << "accepted";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::FileFormat);
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, PlcaScenarioErrors, ::testing::ValuesIn(kBadScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lxhost::plca
