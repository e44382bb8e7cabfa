// How the PLCA analysis fares against the ground truth on synthesized
// buses of 2 to 16 nodes over 10,000 cycles, with jitter and bit-rate
// errors, bursts on and off, clean and with each fault: the share of
// transmissions whose node ID matches, whether every fault was diagnosed
// with its first cycle, and what was diagnosed beyond the faults. Decodes
// through the loaded plug-in; prints a markdown table.
//
//   plca_table [CYCLES]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/decode/decode_run.h"
#include "host/plugin/host_session.h"
#include "host/plugin/plugin_library.h"
#include "host/synth/plca_bus.h"
#include "host/synth/plca_scenario.h"
#include "tests/host/plca_truth_match.h"

namespace {

using namespace lxhost;

struct Row {
  std::string name;
  int nodes;
  double framesPerCycle;  // each node's
  int burstCount;
  std::string fault;      // "", "duplicate", "coordinator", "count", "timer", "jabber", "off", or two joined by "+"
  int64_t jitterPs;
  double ppm;
};

bool Has(const Row& r, const std::string& fault) { return ("+" + r.fault + "+").find("+" + fault + "+") != std::string::npos; }

std::string Scenario(const Row& r, int cycles) {
  const int busCycles = Has(r, "jabber") ? cycles / 5 : cycles;  // frames of 2.6 ms make long captures
  std::string nodes;
  for (int id = 0; id < r.nodes; ++id) {
    char node[200];
    const bool late = Has(r, "timer") && id == r.nodes / 2;
    const bool jabber = Has(r, "jabber") && id == 1;
    std::snprintf(node, sizeof node,
                  R"({"id": %d, "mac": "02:00:00:00:00:%02X", "frames_per_cycle": %g%s%s}, )", id, id + 1,
                  id == 0 ? 1.0 : r.framesPerCycle, late ? R"(, "to_timer": 40)" : "",
                  jabber ? (R"(, "jabber_cycle": )" + std::to_string(busCycles / 2)).c_str() : "");
    nodes += node;
  }
  if (Has(r, "duplicate")) nodes += R"({"id": 1, "mac": "02:00:00:00:00:41", "frames_per_cycle": 0.05}, )";
  if (Has(r, "coordinator"))
    nodes += R"({"id": 0, "mac": "02:00:00:00:00:40", "coordinator": true, "coordinator_node_count": )" +
             std::to_string(r.nodes - 1) + R"(, "start_cycle": )" + std::to_string(cycles * 3 / 4) + "}, ";
  nodes.resize(nodes.size() - 2);
  std::string s = "{\"cycles\": " + std::to_string(busCycles) +
                  ", \"burst_count\": " + std::to_string(r.burstCount);
  if (Has(r, "count")) s += ", \"node_count\": " + std::to_string(r.nodes - 1);
  if (Has(r, "off")) s += ", \"plca\": false";
  return s + ", \"nodes\": [" + nodes + "]}";
}

class Analysis : public DecodeOutput {
 public:
  explicit Analysis(plca::PlcaSettings settings) : settings_(settings) {}
  void Write(const DecodeContext&, const DecodeResult& r) override {
    result = plca::AnalyzePlca(r.codes, r.positions, r.count, r.sampleRate, settings_);
  }
  plca::PlcaAnalysis result;

 private:
  plca::PlcaSettings settings_;
};

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const std::vector<Row> rows = {
      {"2 nodes, clean", 2, 1, 0, "", 0, 0},
      {"4 nodes, clean, jitter 3 ns, +100 ppm", 4, 0.5, 0, "", 3000, 100},
      {"8 nodes, clean, bursts of up to 3, -100 ppm", 8, 0.4, 2, "", 2000, -100},
      {"16 nodes, clean, jitter 3 ns", 16, 0.08, 0, "", 3000, 0},
      {"4 nodes, duplicate ID", 4, 0.5, 0, "duplicate", 2000, 0},
      {"8 nodes, second coordinator", 8, 0.3, 0, "coordinator", 2000, 50},
      {"6 nodes, node count too small", 6, 0.4, 0, "count", 2000, 0},
      {"6 nodes, to_timer 40 on node 3", 6, 0.4, 0, "timer", 2000, -50},
      {"4 nodes, jabber", 4, 0.5, 0, "jabber", 2000, 0},
      {"4 nodes, PLCA off", 4, 0.5, 0, "off", 2000, 0},
      {"8 nodes, duplicate ID and to_timer 40 on node 4, bursts", 8, 0.3, 1, "duplicate+timer", 2000, 0},
      {"6 nodes, jabber and node count too small", 6, 0.4, 0, "jabber+count", 2000, 0},
  };
  PluginLibrary plugin(LX_PLUGIN_PATH);
  std::printf("| bus | cycles | transmissions | node IDs matched | faults (first cycle) | diagnosed beyond the faults |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    const std::string json = Scenario(r, cycles);
    const synth::PlcaScenario scenario = synth::ParsePlcaScenario(json, r.name);
    synth::SynthOptions options;
    options.timing.jitterPs = r.jitterPs;
    options.timing.bitRatePpm = r.ppm;
    Capture capture;
    synth::CaptureSink sink(capture);
    const synth::PlcaGroundTruth truth = synth::SynthesizePlcaBus(scenario, options, sink);
    plca::PlcaSettings settings;
    settings.burstCount = r.burstCount;
    if (Has(r, "count")) settings.nodeCount = r.nodes;
    HostSession session(plugin);
    DecodeRequest request;
    request.hostDirectory = "/tmp";
    DecodePipeline pipeline(session, capture, request);
    auto output = std::make_unique<Analysis>(settings);
    Analysis* analysis = output.get();
    pipeline.AddOutput(std::move(output));
    pipeline.Run();
    const plca::testing::TruthMatch m = plca::testing::MatchTruth(analysis->result, truth);
    std::string faults;
    for (const synth::TruthFault& f : truth.faults) {
      const bool missed = [&] {
        for (const std::string& x : m.missedFaults)
          if (x.rfind(f.kind + " ", 0) == 0) return true;
        return false;
      }();
      faults += (faults.empty() ? "" : ", ") + f.kind + " (" + (f.firstCycle ? std::to_string(*f.firstCycle) : "-") +
                (missed ? ": missed" : ": found") + ")";
    }
    std::string extra;
    for (const std::string& e : m.extraDiagnostics) extra += (extra.empty() ? "" : "; ") + e;
    std::printf("| %s | %zu | %zu | %.3f %% | %s | %s |\n", r.name.c_str(), truth.cycles.size(), m.transmissions,
                100.0 * static_cast<double>(m.idsMatched) / static_cast<double>(std::max<size_t>(1, m.transmissions)),
                faults.empty() ? "none" : faults.c_str(), extra.empty() ? "none" : extra.c_str());
    std::fflush(stdout);
  }
  return 0;
}
