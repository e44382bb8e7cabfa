// Decoding throughput: edges per second through Analysis on a busy
// synthesized 10BASE-T1S bus at 100 MS/s, the host's fetch callback
// included, with and without PCAP export; and the cost of frame assembly
// per received byte.
//
// Frame assembly is measured as the difference between frames that end with
// ESD and R (checked, written as the Ethernet view) and the same frames
// ended with ESD and K (the same edges, groups and nibbles, but no frame
// completion), divided by the number of frame bytes.
//
// Spill and PCAP files go to the system's temporary directory.
#include <benchmark/benchmark.h>

#include <QDir>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/entry_points.h"
#include "frame/module_state.h"
#include "frame/tr_wave.h"
#include "host/capture/capture_stream.h"
#include "host/synth/packet_builder.h"
#include "host/synth/synthesizer.h"

namespace {

using lxhost::Capture;
using lxhost::synth::Frame;
using lxhost::synth::FrameEnding;

constexpr int kFrames = 400;
constexpr size_t kPayload = 1486;  // 1500-byte frames

uint8_t Allow() { return 0; }

// Back-to-back full-size frames on a PLCA bus of two nodes.
struct BusCapture {
  Capture capture;
  size_t edges = 0;
  size_t frameBytes = 0;
};

BusCapture MakeBus(FrameEnding ending) {
  std::vector<Frame> frames;
  for (int i = 0; i < kFrames; ++i) {
    Frame f;
    std::vector<uint8_t> payload(kPayload);
    for (size_t k = 0; k < kPayload; ++k) payload[k] = static_cast<uint8_t>(k * 7 + i);
    f.bytes = lxhost::synth::EthernetFrame({0x02, 0, 0, 0, 0, 1}, {0x02, 0, 0, 0, 0, static_cast<uint8_t>(2 + i % 2)},
                                           0x88B5, payload);
    f.ending = ending;
    f.node = i % 2;
    frames.push_back(std::move(f));
  }
  lxhost::synth::SynthOptions options;
  options.plca.nodeCount = 2;
  BusCapture bus;
  bus.capture = lxhost::synth::SynthesizeCapture(frames, options);
  bus.edges = bus.capture.RunCount();
  bus.frameBytes = static_cast<size_t>(kFrames) * (14 + kPayload + 4 + 6);
  return bus;
}

const BusCapture& Bus(FrameEnding ending) {
  static const BusCapture good = MakeBus(FrameEnding::EsdOk);
  static const BusCapture flagged = MakeBus(FrameEnding::EsdErr);
  return ending == FrameEnding::EsdOk ? good : flagged;
}

struct Host {
  Host() {
    directory = QDir::tempPath().toStdString() + "/";
    lx::StoreHostMessage(lx::message::kDirectory, directory.c_str());
    lx::CreateGlobalDecoder();
  }
  std::string directory;
};

void RunAnalysis(benchmark::State& state, FrameEnding ending, uint32_t option3) {
  static Host host;
  const BusCapture& bus = Bus(ending);
  lx::SettingsRecord settings{};
  int32_t abortFlag = 0;
  settings.contextFetch = &Capture::ContextFetchCallback;
  settings.callbackContext = const_cast<Capture*>(&bus.capture);
  settings.startCheck = &Allow;
  settings.abortFlag = &abortFlag;
  settings.markers[0] = bus.capture.End();
  settings.sampleRate = bus.capture.SampleRate();
  settings.option1 = lx::option1::kShowMacData;
  settings.option3 = option3;
  int items = 0;
  for (auto _ : state) {
    settings.progress = 0;
    items = lx::RunAnalysis(&settings);
    benchmark::DoNotOptimize(items);
  }
  state.counters["edges/s"] = benchmark::Counter(static_cast<double>(bus.edges) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
  state.counters["ns/byte"] = benchmark::Counter(
      static_cast<double>(bus.frameBytes) * state.iterations(),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["edges"] = static_cast<double>(bus.edges);
  state.counters["items"] = items;
}

void BM_AnalysisBusyBus(benchmark::State& state) { RunAnalysis(state, FrameEnding::EsdOk, 0); }
void BM_AnalysisBusyBusPcapExport(benchmark::State& state) {
  RunAnalysis(state, FrameEnding::EsdOk, lx::option3::kExportPcap);
}
// The same bus with every frame ended by ESD and K: no frame is assembled.
void BM_AnalysisBusyBusNoFrameCompletion(benchmark::State& state) {
  RunAnalysis(state, FrameEnding::EsdErr, 0);
}

// The same bus read by a reader thread into a window of runs while it is
// decoded, as lxhost decode streams a capture: the reader only copies the
// runs, in batches as the capture readers hand them over, so this is the
// decode's own speed on streamed runs.
void BM_AnalysisBusyBusStreamed(benchmark::State& state) {
  static Host host;
  const BusCapture& bus = Bus(FrameEnding::EsdOk);
  lx::SettingsRecord settings{};
  int32_t abortFlag = 0;
  settings.contextFetch = &lxhost::RunWindow::ContextFetchCallback;
  settings.startCheck = &Allow;
  settings.abortFlag = &abortFlag;
  settings.markers[0] = bus.capture.End();
  settings.sampleRate = bus.capture.SampleRate();
  settings.option1 = lx::option1::kShowMacData;
  const auto replay = [&bus](lxhost::RunWindow& window) {
    constexpr size_t kBatchRuns = 4096;
    const std::vector<lxhost::Run>& runs = bus.capture.Runs();
    for (size_t i = 0; i < runs.size(); i += kBatchRuns)
      window.AppendRuns(runs.data() + i, std::min(kBatchRuns, runs.size() - i));
  };
  double waited = 0;
  for (auto _ : state) {
    lxhost::CaptureStream stream(Capture(), replay);
    settings.callbackContext = &stream.Window();
    settings.progress = 0;
    stream.Start();
    benchmark::DoNotOptimize(lx::RunAnalysis(&settings));
    stream.Stop();
    waited += stream.Window().WaitSeconds();
  }
  state.counters["edges/s"] = benchmark::Counter(static_cast<double>(bus.edges) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
  state.counters["waited s"] = waited / static_cast<double>(state.iterations());
}

// The same bus through a host whose fetch is a plain array walk: the share
// of the line decoder and the reader without the capture model's lookup.
struct EdgeArrayHost {
  std::vector<int64_t> edges;  // every run start of the capture
  std::vector<uint8_t> levels;
  size_t cursor = 0;

  static int64_t Fetch(void* context, int64_t position, uint8_t* sample) {
    auto& h = *static_cast<EdgeArrayHost*>(context);
    if (h.cursor >= h.edges.size() || h.edges[h.cursor] != position) {
      h.cursor = static_cast<size_t>(std::upper_bound(h.edges.begin(), h.edges.end(), position) - h.edges.begin());
      h.cursor = h.cursor == 0 ? 0 : h.cursor - 1;
    }
    std::memset(sample, 0, lx::kSampleVectorSize);
    sample[0] = h.levels[h.cursor];
    ++h.cursor;
    return h.cursor < h.edges.size() ? h.edges[h.cursor] : -1;
  }
};

void BM_AnalysisBusyBusArrayFetch(benchmark::State& state) {
  static Host host;
  const BusCapture& bus = Bus(FrameEnding::EsdOk);
  EdgeArrayHost array;
  for (const lxhost::Run& run : bus.capture.Runs()) {
    array.edges.push_back(run.start);
    array.levels.push_back(run.sample[0]);
  }
  lx::SettingsRecord settings{};
  int32_t abortFlag = 0;
  settings.contextFetch = &EdgeArrayHost::Fetch;
  settings.callbackContext = &array;
  settings.startCheck = &Allow;
  settings.abortFlag = &abortFlag;
  settings.markers[0] = bus.capture.End();
  settings.sampleRate = bus.capture.SampleRate();
  settings.option1 = lx::option1::kShowMacData;
  for (auto _ : state) {
    array.cursor = 0;
    benchmark::DoNotOptimize(lx::RunAnalysis(&settings));
  }
  state.counters["edges/s"] = benchmark::Counter(static_cast<double>(bus.edges) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

// The capture reader and the host's fetch alone, over the same bus: the
// floor under the decode figures.
void BM_ReaderBusyBus(benchmark::State& state) {
  const BusCapture& bus = Bus(FrameEnding::EsdOk);
  lx::SettingsRecord settings{};
  settings.contextFetch = &Capture::ContextFetchCallback;
  settings.callbackContext = const_cast<Capture*>(&bus.capture);
  settings.markers[0] = bus.capture.End();
  uint8_t sample[lx::kSampleVectorSize];
  for (auto _ : state) {
    lx::cTrWaveLive reader;
    reader.SetRange(&settings, 0, bus.capture.End());
    reader.ClearChannels();
    reader.SelectChannel(0);
    int64_t edge = 0;
    int64_t sum = 0;
    reader.cTrWaveLive::ForEachEdge(&edge, sample, [&sum](int64_t e) {
      sum += e;
      return true;
    });
    benchmark::DoNotOptimize(sum);
  }
  state.counters["edges/s"] = benchmark::Counter(static_cast<double>(bus.edges) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AnalysisBusyBus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisBusyBusPcapExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisBusyBusNoFrameCompletion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisBusyBusStreamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisBusyBusArrayFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderBusyBus)->Unit(benchmark::kMillisecond);

}  // namespace
