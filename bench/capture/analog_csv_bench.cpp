// Reading scope CSV exports: bytes per second of ReadScopeCsv on a
// synthesized line of 2 million samples (about 50 MB), with a point and
// with a decimal comma, and of the comparator on the samples read.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

#include "host/capture/analog/analog_capture.h"
#include "host/capture/analog/scope_csv_reader.h"
#include "host/synth/analog_line.h"
#include "host/synth/demo_scenario.h"

namespace {

constexpr size_t kSamples = 2'000'000;

const lxhost::AnalogTrace& Line() {
  static const lxhost::AnalogTrace trace = [] {
    std::vector<lxhost::synth::Frame> frames;
    while (frames.size() < 150) {
      const auto demo = lxhost::synth::DemoFrames();
      frames.insert(frames.end(), demo.begin(), demo.end());
    }
    lxhost::synth::AnalogLineOptions analog;
    analog.snrDb = 20;
    lxhost::AnalogTrace t = lxhost::synth::SynthesizeAnalogLine(frames, {}, analog);
    t.channels[0].samples.resize(std::min(t.channels[0].samples.size(), kSamples));
    return t;
  }();
  return trace;
}

std::string Csv(char separator, bool decimalComma) {
  const lxhost::AnalogTrace& t = Line();
  std::string out = std::string("Time (s)") + separator + "CH1 (V)\n";
  char text[40];
  for (size_t i = 0; i < t.SampleCount(); ++i) {
    auto r = std::to_chars(text, text + sizeof text, static_cast<double>(i) * 1e-9, std::chars_format::scientific, 9);
    *r.ptr++ = separator;
    r = std::to_chars(r.ptr, text + sizeof text, t.channels[0].samples[i], std::chars_format::general, 6);
    *r.ptr++ = '\n';
    if (decimalComma)
      for (char* p = text; p < r.ptr; ++p)
        if (*p == '.') *p = ',';
    out.append(text, static_cast<size_t>(r.ptr - text));
  }
  return out;
}

void ReadCsv(benchmark::State& state, char separator, bool decimalComma) {
  const std::string csv = Csv(separator, decimalComma);
  for (auto _ : state) {
    lxhost::AnalogTrace trace = lxhost::ReadScopeCsv(csv, "bench.csv", 0);
    benchmark::DoNotOptimize(trace.channels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * csv.size()));
}

void BM_ReadScopeCsv(benchmark::State& state) { ReadCsv(state, ',', false); }
void BM_ReadScopeCsvDecimalComma(benchmark::State& state) { ReadCsv(state, ';', true); }

void BM_Comparator(benchmark::State& state) {
  const lxhost::AnalogTrace& t = Line();
  for (auto _ : state) {
    const lxhost::ComparatorLevels levels = lxhost::FindComparatorLevels(t.channels[0].samples, t.sampleRate, {});
    benchmark::DoNotOptimize(lxhost::ComparatorEdges(t.channels[0].samples, t.sampleRate, levels).data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * t.SampleCount()));
}

BENCHMARK(BM_ReadScopeCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScopeCsvDecimalComma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Comparator)->Unit(benchmark::kMillisecond);

}  // namespace
