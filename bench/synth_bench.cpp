// Synthesis speed: frames per second for 1,500-byte frames at 100 MS/s,
// into a Capture in memory (with and without jitter), into nothing (the
// line alone), and streamed into VCD and sigrok session files.
#include <string>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "bench/bench_files.h"
#include "host/synth/sigrok_session_writer.h"
#include "host/synth/synthesizer.h"
#include "host/synth/vcd_writer.h"

namespace {

using namespace lxhost::synth;

std::vector<Frame> Frames(size_t count) {
  std::mt19937 random(1);
  std::vector<Frame> frames(count);
  for (Frame& f : frames)
    for (int i = 0; i < 1500; ++i) f.bytes.push_back(static_cast<uint8_t>(random()));
  return frames;
}

constexpr size_t kFrames = 64;

void BM_SynthesizeCapture(benchmark::State& state) {
  const std::vector<Frame> frames = Frames(kFrames);
  SynthOptions options;
  options.timing.jitterPs = state.range(0);
  for (auto _ : state) {
    lxhost::Capture capture = SynthesizeCapture(frames, options);
    benchmark::DoNotOptimize(capture.RunCount());
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesizeCapture)->Arg(0)->Arg(5000)->ArgName("jitter_ps")->Unit(benchmark::kMillisecond);

// Only the line: runs are counted, not kept.
class CountingSink : public RunSink {
 public:
  void Begin(int64_t, const std::vector<std::string>&) override {}
  void Append(int64_t, const lxhost::SampleVector&) override { ++runs; }
  void Finish(int64_t) override {}
  size_t runs = 0;
};

void BM_SynthesizeLineOnly(benchmark::State& state) {
  const std::vector<Frame> frames = Frames(kFrames);
  const SynthOptions options;
  for (auto _ : state) {
    CountingSink sink;
    Synthesize(frames, options, sink);
    benchmark::DoNotOptimize(sink.runs);
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesizeLineOnly)->Unit(benchmark::kMillisecond);

void BM_SynthesizeVcd(benchmark::State& state) {
  const std::vector<Frame> frames = Frames(kFrames);
  const SynthOptions options;
  const std::string path = lxbench::BenchFile("synth_bench.vcd");
  for (auto _ : state) {
    VcdWriter writer(path);
    Synthesize(frames, options, writer);
  }
  std::remove(path.c_str());
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesizeVcd)->Unit(benchmark::kMillisecond);

void BM_SynthesizeSigrokSession(benchmark::State& state) {
  const std::vector<Frame> frames = Frames(kFrames);
  const SynthOptions options;
  const std::string path = lxbench::BenchFile("synth_bench.sr");
  for (auto _ : state) {
    SigrokSessionWriter writer(path);
    Synthesize(frames, options, writer);
  }
  std::remove(path.c_str());
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesizeSigrokSession)->Unit(benchmark::kMillisecond);

}  // namespace
