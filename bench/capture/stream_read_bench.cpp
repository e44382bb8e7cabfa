// Reading one second of a fully loaded 10BASE-T1S bus at 100 MS/s as
// lxhost decode streams it: the reader thread parses the file into a window
// of runs while this thread drains the window with the fetch a decoder
// makes (one fetch per run, far faster than the reader), so the wall time
// is the reader's. As a VCD (260 MB of text, one scalar change per time)
// and as a sigrok session (100 MB of samples).
//
// The captures are those of bench/e2e/decode_loaded_bus.sh (820 frames of
// 1514 bytes, no PLCA, 200 ns between bursts), synthesized once per process
// into the benchmark's own directory (bench_files.h).
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "host/capture/capture_stream.h"
#include "host/capture/session_stream.h"
#include "host/capture/vcd_reader.h"
#include "host/synth/packet_builder.h"
#include "host/synth/sigrok_session_writer.h"
#include "host/synth/synthesizer.h"
#include "host/synth/vcd_writer.h"

namespace {

constexpr int kFrames = 820;
constexpr size_t kPayload = 1500;
const std::string kVcdFile = lxbench::BenchFile("stream_read_bench.vcd");
const std::string kSessionFile = lxbench::BenchFile("stream_read_bench.sr");
const char* const kVcdPath = kVcdFile.c_str();
const char* const kSessionPath = kSessionFile.c_str();

std::vector<lxhost::synth::Frame> LoadedBusFrames() {
  std::vector<lxhost::synth::Frame> frames(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    std::vector<uint8_t> payload(kPayload);
    for (size_t k = 0; k < kPayload; ++k) payload[k] = static_cast<uint8_t>(i + k);
    frames[i].bytes = lxhost::synth::EthernetFrame({0x02, 0, 0, 0, 0, 1}, {0x02, 0, 0, 0, 0, 2}, 0x88B5, payload);
  }
  return frames;
}

// The file's size in bytes, written first when it is not there; 0 when it
// cannot be written.
int64_t LoadedBus(const char* path, const std::function<std::unique_ptr<lxhost::synth::RunSink>()>& writer) {
  struct stat info {};
  if (::stat(path, &info) != 0) {
    lxhost::synth::SynthOptions options;
    options.plca.enabled = false;
    options.silencePs = 200'000;
    const std::unique_ptr<lxhost::synth::RunSink> sink = writer();
    lxhost::synth::Synthesize(LoadedBusFrames(), options, *sink);
    if (::stat(path, &info) != 0) return 0;
  }
  return static_cast<int64_t>(info.st_size);
}

// Fetches every run of the stream, as the decoder's forward scan does; the
// runs fetched.
int64_t Drain(lxhost::CaptureStream& stream) {
  stream.Start();
  uint8_t sample[lx::kSampleVectorSize];
  int64_t runs = 0;
  for (int64_t position = 0; position >= 0; ++runs) position = stream.Window().Fetch(position, sample);
  stream.Stop();
  stream.RethrowError();
  return runs;
}

void BM_StreamLoadedBusVcd(benchmark::State& state) {
  const int64_t bytes =
      LoadedBus(kVcdPath, [] { return std::make_unique<lxhost::synth::VcdWriter>(kVcdPath); });
  if (!bytes) return state.SkipWithError("cannot write the VCD into the benchmark's directory");
  int64_t runs = 0;
  for (auto _ : state) {
    const std::unique_ptr<lxhost::CaptureStream> stream = lxhost::OpenVcdStream(kVcdPath);
    if (!stream) return state.SkipWithError("the VCD does not stream");
    runs = Drain(*stream);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["runs/s"] =
      benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StreamLoadedBusVcd)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_StreamLoadedBusSession(benchmark::State& state) {
  const int64_t bytes =
      LoadedBus(kSessionPath, [] { return std::make_unique<lxhost::synth::SigrokSessionWriter>(kSessionPath); });
  if (!bytes) return state.SkipWithError("cannot write the session into the benchmark's directory");
  int64_t runs = 0;
  int64_t samples = 0;
  for (auto _ : state) {
    const std::unique_ptr<lxhost::CaptureStream> stream = lxhost::OpenSessionStream(kSessionPath);
    if (!stream) return state.SkipWithError("the session does not stream");
    samples = stream->Header().End();
    runs = Drain(*stream);
  }
  state.SetBytesProcessed(state.iterations() * samples);  // a byte per sample
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StreamLoadedBusSession)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace
