// The cost of the PLCA analysis beside the decode it works from: a loaded
// two-node PLCA bus (each node a 1500-byte frame in every cycle, 400 frames
// in all, 100 MS/s, as the decode benchmark's busy bus) is decoded once by
// Analysis; BM_PlcaDecode times that decode, BM_PlcaAnalysis the analysis
// of its items, and reports its time as a share of the decode's
// (decode_share).
#include <benchmark/benchmark.h>

#include <QDir>
#include <chrono>
#include <string>
#include <vector>

#include "frame/entry_points.h"
#include "frame/module_state.h"
#include "host/analysis/plca_analysis.h"
#include "host/synth/plca_bus.h"
#include "host/synth/plca_scenario.h"

namespace {

using lxhost::Capture;

constexpr char kLoadedBus[] = R"({"cycles": 200, "nodes": [
  {"id": 0, "mac": "02:00:00:00:00:01", "frames_per_cycle": 1, "payload": 1486},
  {"id": 1, "mac": "02:00:00:00:00:02", "frames_per_cycle": 1, "payload": 1486}]})";

uint8_t Allow() { return 0; }

struct DecodedBus {
  Capture capture;
  lx::SettingsRecord settings{};
  int32_t abortFlag = 0;
  std::string directory = QDir::tempPath().toStdString() + "/";
  std::vector<uint32_t> codes;
  std::vector<int64_t> positions;
  double decodeSeconds = 0;

  DecodedBus() {
    lxhost::synth::CaptureSink sink(capture);
    lxhost::synth::SynthesizePlcaBus(lxhost::synth::ParsePlcaScenario(kLoadedBus, "loaded bus"), {}, sink);
    lx::StoreHostMessage(lx::message::kDirectory, directory.c_str());
    lx::CreateGlobalDecoder();
    settings.contextFetch = &Capture::ContextFetchCallback;
    settings.callbackContext = &capture;
    settings.startCheck = &Allow;
    settings.abortFlag = &abortFlag;
    settings.markers[0] = capture.End();
    settings.sampleRate = capture.SampleRate();
    settings.option1 = lx::option1::kShowMacData;
    constexpr int kRuns = 5;
    const auto start = std::chrono::steady_clock::now();
    int items = 0;
    for (int i = 0; i < kRuns; ++i) items = Decode();
    decodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
    codes.assign(settings.itemCodes, settings.itemCodes + items);
    positions.assign(settings.positions, settings.positions + items);
  }

  int Decode() {
    settings.progress = 0;
    return lx::RunAnalysis(&settings);
  }
};

DecodedBus& Bus() {
  static DecodedBus bus;
  return bus;
}

void BM_PlcaDecode(benchmark::State& state) {
  DecodedBus& bus = Bus();
  for (auto _ : state) benchmark::DoNotOptimize(bus.Decode());
  state.counters["items"] = static_cast<double>(bus.codes.size());
}
BENCHMARK(BM_PlcaDecode)->Unit(benchmark::kMillisecond);

void BM_PlcaAnalysis(benchmark::State& state) {
  DecodedBus& bus = Bus();
  size_t transmissions = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const lxhost::plca::PlcaAnalysis a = lxhost::plca::AnalyzePlca(
        bus.codes.data(), bus.positions.data(), bus.codes.size(), bus.capture.SampleRate(), {});
    transmissions = a.transmissions.size();
    benchmark::DoNotOptimize(transmissions);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["transmissions"] = static_cast<double>(transmissions);
  state.counters["decode_share"] = seconds / static_cast<double>(state.iterations()) / bus.decodeSeconds;
  state.counters["items/s"] =
      benchmark::Counter(static_cast<double>(bus.codes.size()) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlcaAnalysis)->Unit(benchmark::kMillisecond);

}  // namespace
