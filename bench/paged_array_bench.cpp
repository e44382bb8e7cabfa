// PagedArray throughput and memory: appends in memory and with spilling to a
// real file, sequential reads over a spilled array, and peak resident memory
// for growing runs.
//
// Spill files go to $LX_BENCH_DIR (default: the system's temporary
// directory), announced as the host's directory.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "decoder/item_stream.h"
#include "decoder/paged_array.h"
#include "frame/module_state.h"

namespace {

using lx::PagedArray;

constexpr int64_t kBuffer = PagedArray<uint32_t>::kBufferElements;

// A scratch directory announced as the host's directory for the whole run.
class BenchDirectory {
 public:
  BenchDirectory() {
    const char* base = std::getenv("LX_BENCH_DIR");
    std::string pattern = (base && *base ? std::filesystem::path(base)
                                         : std::filesystem::temp_directory_path()) /
                          "lx_bench_XXXXXX";
    if (mkdtemp(pattern.data())) root_ = pattern;
    const std::string announced = root_ + "/";
    lx::StoreHostMessage(0, announced.c_str());
  }
  ~BenchDirectory() {
    lx::ResetHostInfo();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::string root_;
};

void EnsureDirectory() { static BenchDirectory directory; }

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
int64_t StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  int64_t value = 0;
  while (status >> key) {
    if (key == std::string(field) + ":") {
      status >> value;
      return value;
    }
    status.ignore(1 << 10, '\n');
  }
  return -1;
}

// Bytes this process read through read calls so far (/proc/self/io rchar).
int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Lets VmHWM start again from the current resident size.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <typename T>
void BM_AppendInMemory(benchmark::State& state) {
  EnsureDirectory();
  PagedArray<T> array;
  array.Reset();
  const int64_t n = 2 * kBuffer;  // both buffers, no spill
  for (auto _ : state) {
    array.Reset();
    for (int64_t i = 0; i < n; ++i) array.Append(static_cast<T>(i));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_TEMPLATE(BM_AppendInMemory, uint32_t)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AppendInMemory, int64_t)->Unit(benchmark::kMillisecond);

template <typename T>
void BM_AppendSpilling(benchmark::State& state) {
  EnsureDirectory();
  PagedArray<T> array;
  const int64_t n = state.range(0);
  for (auto _ : state) {
    array.Reset();
    for (int64_t i = 0; i < n; ++i) array.Append(static_cast<T>(i));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * static_cast<int64_t>(sizeof(T)));
}
BENCHMARK_TEMPLATE(BM_AppendSpilling, uint32_t)->Arg(32 * kBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AppendSpilling, int64_t)->Arg(32 * kBuffer)->Unit(benchmark::kMillisecond);

// Sequential At over 30 million elements, most of them spilled. The counter
// file_reads_per_spilled_byte is 1 when every page is loaded exactly once.
void BM_SequentialAtSpilled(benchmark::State& state) {
  EnsureDirectory();
  constexpr int64_t kCount = 30'000'000;
  PagedArray<uint32_t> array;
  array.Reset();
  for (int64_t i = 0; i < kCount; ++i) array.Append(static_cast<uint32_t>(i * 7));
  const int64_t spilledBytes = (kCount / kBuffer - 1) * kBuffer * 4;
  int64_t read = 0;
  for (auto _ : state) {
    const int64_t before = BytesRead();
    uint64_t sum = 0;
    for (int64_t i = 0; i < kCount; ++i) sum += array.At(i);
    benchmark::DoNotOptimize(sum);
    read += BytesRead() - before;
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["file_reads_per_spilled_byte"] =
      static_cast<double>(read) / static_cast<double>(spilledBytes * state.iterations());
}
BENCHMARK(BM_SequentialAtSpilled)->Unit(benchmark::kMillisecond);

// Growth of the peak resident memory over one run of range(0) items on a
// fresh item stream (both arrays): the two buffers of each array and one
// page buffer, about 24.3 MiB, whatever the count.
void BM_PeakMemoryOfARun(benchmark::State& state) {
  EnsureDirectory();
  const int64_t n = state.range(0);
  int64_t peakKiB = 0;
  int64_t baseKiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);  // freed memory of earlier benchmarks leaves the count
    ResetPeakMemory();
    baseKiB = StatusKiB("VmRSS");
    state.ResumeTiming();
    {
      lx::ItemStream stream;
      stream.Reset();
      for (int64_t i = 0; i < n; ++i) stream.Append(i, static_cast<uint32_t>(i));
      benchmark::DoNotOptimize(stream.CodeAt(n / 2));
      state.PauseTiming();
      peakKiB = StatusKiB("VmHWM");
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["peak_growth_MiB"] = static_cast<double>(peakKiB - baseKiB) / 1024.0;
}
BENCHMARK(BM_PeakMemoryOfARun)
    ->Arg(4 * kBuffer)
    ->Arg(32 * kBuffer)
    ->Arg(128 * kBuffer)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
