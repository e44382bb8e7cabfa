// Reading a VCD of about 12 million changes, and the cost of the fetch callback and
// of the capture reader in the forward scan that the line decoder makes.
//
// The VCD is written once per process into the benchmark's own directory
// (bench_files.h): four channels, one of them a 10BASE-T1S-like line that
// changes every 40 or 80 ns, the others changing now and then, at 1 ns.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_files.h"
#include "frame/tr_wave.h"
#include "host/capture/capture.h"
#include "host/capture/vcd_reader.h"

namespace {

constexpr int64_t kTimes = 10'000'000;  // timestamps, each with one change or more
const std::string kVcdFile = lxbench::BenchFile("capture_bench.vcd");
const char* const kVcdPath = kVcdFile.c_str();

struct VcdFacts {
  int64_t bytes = 0;
  int64_t changes = 0;
};

VcdFacts WriteBenchVcd() {
  static VcdFacts facts;
  if (facts.bytes) return facts;
  std::FILE* out = std::fopen(kVcdPath, "wb");
  if (!out) return facts;
  std::fputs("$date Mon Jan 29 12:00:00 2024 $end\n$timescale 1 ns $end\n$scope module bench $end\n"
             "$var wire 1 ! t1s $end\n$var wire 1 \" en $end\n$var wire 1 # irq $end\n$var wire 1 $ d3 $end\n"
             "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars 0! 0\" 0# 0$ $end\n",
             out);
  std::mt19937 random(1);
  int level[4] = {};
  int64_t time = 0;
  int64_t changes = 4;
  char line[64];
  for (int64_t i = 0; i < kTimes; ++i) {
    time += (random() & 1) ? 40 : 80;
    std::fprintf(out, "#%lld\n", static_cast<long long>(time));
    level[0] ^= 1;
    std::snprintf(line, sizeof line, "%d!\n", level[0]);
    std::fputs(line, out);
    ++changes;
    const unsigned r = random();
    for (int c = 1; c < 4; ++c) {
      if ((r >> (8 * c)) % 16 == 0) {
        level[c] ^= 1;
        std::fprintf(out, "%d%c\n", level[c], static_cast<char>('!' + c));
        ++changes;
      }
    }
  }
  std::fprintf(out, "#%lld\n", static_cast<long long>(time + 80));
  std::fclose(out);
  struct stat info {};
  ::stat(kVcdPath, &info);
  facts = {static_cast<int64_t>(info.st_size), changes};
  return facts;
}

void BM_ReadVcd(benchmark::State& state) {
  const VcdFacts facts = WriteBenchVcd();
  if (!facts.bytes) {
    state.SkipWithError("cannot write the VCD into the benchmark's directory");
    return;
  }
  size_t runs = 0;
  for (auto _ : state) {
    const lxhost::Capture capture = lxhost::ReadVcdFile(kVcdPath);
    runs = capture.RunCount();
    benchmark::DoNotOptimize(runs);
  }
  state.SetBytesProcessed(state.iterations() * facts.bytes);
  state.counters["changes/s"] =
      benchmark::Counter(static_cast<double>(facts.changes), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["changes"] = static_cast<double>(facts.changes);
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["MB"] = static_cast<double>(facts.bytes) / 1e6;
}
BENCHMARK(BM_ReadVcd)->Unit(benchmark::kMillisecond)->MinTime(3);

const lxhost::Capture& BenchCapture() {
  static const lxhost::Capture capture = [] {
    WriteBenchVcd();
    return lxhost::ReadVcdFile(kVcdPath);
  }();
  return capture;
}

// The fetch callback as the plug-in calls it, from position 0 to the end.
void BM_FetchForwardScan(benchmark::State& state) {
  const lxhost::Capture& capture = BenchCapture();
  lxhost::Capture::SetCurrent(&capture);
  const lx::FetchCallback fetch = &lxhost::Capture::FetchCallback;
  uint8_t sample[lx::kSampleVectorSize];
  int64_t fetches = 0;
  for (auto _ : state) {
    int64_t position = 0;
    while (position != -1) {
      position = fetch(position, sample);
      ++fetches;
    }
    benchmark::DoNotOptimize(sample);
  }
  state.counters["fetches"] = static_cast<double>(fetches / state.iterations());
  // Seconds per fetch, shown with an SI prefix (n for nanoseconds).
  state.counters["s/fetch"] =
      benchmark::Counter(static_cast<double>(fetches), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FetchForwardScan)->Unit(benchmark::kMillisecond)->MinTime(3);

// The capture reader's NextEdge over the 10BASE-T1S channel, through the
// context fetch callback: what the line decoder pays per edge.
void BM_ReaderForwardScan(benchmark::State& state) {
  const lxhost::Capture& capture = BenchCapture();
  lx::SettingsRecord record{};
  record.contextFetch = &lxhost::Capture::ContextFetchCallback;
  record.callbackContext = const_cast<lxhost::Capture*>(&capture);
  record.dataEnd = capture.End();
  uint8_t sample[lx::kSampleVectorSize];
  int64_t edges = 0;
  for (auto _ : state) {
    lx::cTrWaveLive reader;
    reader.SetRange(&record, 0, capture.End());
    reader.ClearChannels();
    reader.SelectChannel(0);
    int64_t out = 0;
    while (reader.NextEdge(&out, sample)) ++edges;
    benchmark::DoNotOptimize(out);
  }
  state.counters["edges"] = static_cast<double>(edges / state.iterations());
  state.counters["s/edge"] =
      benchmark::Counter(static_cast<double>(edges), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReaderForwardScan)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
