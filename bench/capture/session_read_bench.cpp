// Reading one second of an 8-channel sigrok session at 100 MS/s (100 MB of
// samples, unit size 1): through libsigrok's session path, straight from
// the archive into a capture, and straight from the archive into a sink
// that only counts the runs (the reading alone, without the capture's
// memory).
//
// The session is written once per process into the benchmark's own
// directory (bench_files.h): channel 0 a 10BASE-T1S-like line that changes
// every 4 or 8 samples, the other seven changing now and then.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <random>
#include <string>

#include "bench/bench_files.h"
#include "host/capture/session_reader.h"
#include "host/capture/sigrok_reader.h"
#include "host/synth/sigrok_session_writer.h"

namespace {

constexpr int64_t kSamples = 100'000'000;
const std::string kSessionFile = lxbench::BenchFile("session_read_bench.sr");
const char* const kSessionPath = kSessionFile.c_str();

bool WriteBenchSession() {
  static bool written = false;
  if (written) return true;
  struct stat info {};
  if (::stat(kSessionPath, &info) == 0) return written = true;
  lxhost::synth::SigrokSessionWriter writer(kSessionPath);
  writer.Begin(100'000'000, {"T1S", "EN", "IRQ", "D3", "D4", "D5", "D6", "D7"});
  std::mt19937 random(1);
  lxhost::SampleVector sample{};
  for (int64_t position = 0; position < kSamples; position += (random() & 1) ? 4 : 8) {
    sample[0] ^= 1;
    const unsigned r = random();
    for (int c = 1; c < 8; ++c)
      if ((r >> (4 * c)) % 16 == 0) sample[0] ^= static_cast<uint8_t>(1u << c);
    writer.Append(position, sample);
  }
  writer.Finish(kSamples);
  return written = true;
}

void Report(benchmark::State& state, size_t runs) {
  state.SetBytesProcessed(state.iterations() * kSamples);  // a byte per sample
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(kSamples), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadSessionThroughLibsigrok(benchmark::State& state) {
  if (!WriteBenchSession()) return state.SkipWithError("cannot write the session into the benchmark's directory");
  size_t runs = 0;
  for (auto _ : state) {
    const lxhost::Capture capture = lxhost::ReadSigrokSession(kSessionPath);
    runs = capture.RunCount();
    benchmark::DoNotOptimize(runs);
  }
  Report(state, runs);
}
BENCHMARK(BM_ReadSessionThroughLibsigrok)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ReadSessionDirect(benchmark::State& state) {
  if (!WriteBenchSession()) return state.SkipWithError("cannot write the session into the benchmark's directory");
  size_t runs = 0;
  for (auto _ : state) {
    const std::optional<lxhost::Capture> capture = lxhost::ReadSessionDirect(kSessionPath);
    if (!capture) return state.SkipWithError("the session was left to libsigrok");
    runs = capture->RunCount();
    benchmark::DoNotOptimize(runs);
  }
  Report(state, runs);
}
BENCHMARK(BM_ReadSessionDirect)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PushSessionRunsToACountingSink(benchmark::State& state) {
  if (!WriteBenchSession()) return state.SkipWithError("cannot write the session into the benchmark's directory");
  size_t runs = 0;
  for (auto _ : state) {
    runs = 0;
    const auto reader = lxhost::SessionRunReader::Open(kSessionPath);
    if (!reader) return state.SkipWithError("the session was left to libsigrok");
    reader->Push([&runs](const lxhost::Run* batch, size_t count) {
      benchmark::DoNotOptimize(batch);
      runs += count;
    });
  }
  Report(state, runs);
}
BENCHMARK(BM_PushSessionRunsToACountingSink)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
