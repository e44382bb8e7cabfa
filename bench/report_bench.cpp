// MakeAnalysisReport into a named mapping over a stream of one million
// items: IPv4/UDP frames carrying SOME/IP-SD offers (every one dissected),
// each followed by a BEACON. Reports items/s and report rows/s.
//
// Every dissection text here is longer than a cell, so every frame logs the
// three debug lines of a cut text: argument 0 runs with Qt's default message
// handler (run with 2>/dev/null), argument 1 with a handler that drops them,
// as a host that shows no debug output does.
#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <unistd.h>

#include <cstring>
#include <string>

#include "frame/vm_xbase_t1s.h"
#include "platform/shared_mapping.h"
#include "tests/report/frame_items.h"

namespace {

constexpr int64_t kItems = 1'000'000;

lxtest::MacFrameFields OfferFrame() {
  lxtest::MacFrameFields frame;
  frame.lengthType = 0x0800;
  const std::vector<uint8_t> ip = {0x45, 0, 0, 84, 0, 0, 0, 0, 64, 17, 0, 0, 10, 0, 0, 1, 224, 224, 224, 245};
  const std::vector<uint8_t> udp = {0x77, 0x1A, 0x77, 0x1A, 0, 64, 0, 0};
  const std::vector<uint8_t> someip = {
      0xFF, 0xFF, 0x81, 0x00, 0, 0, 0, 48, 0, 0, 0, 1, 1, 1, 2, 0,          // header
      0xC0, 0, 0, 0, 0, 0, 0, 16,                                            // flags, entries length
      0x01, 0, 0, 0x10, 0x12, 0x34, 0, 1, 1, 0, 0, 3, 0, 0, 0, 10,          // OfferService
      0, 0, 0, 12, 0, 9, 0x04, 0, 10, 0, 0, 1, 0, 0x11, 0x77, 0x1A};        // IPv4 endpoint
  frame.payload = ip;
  frame.payload.insert(frame.payload.end(), udp.begin(), udp.end());
  frame.payload.insert(frame.payload.end(), someip.begin(), someip.end());
  return frame;
}

void BM_MakeAnalysisReport(benchmark::State& state) {
  lx::VmXBase_T1S decoder;
  const lxtest::MacFrameFields frame = OfferFrame();
  int64_t position = 0;
  while (decoder.MainStream().Count() < kItems - 200) {
    decoder.MainStream().Append(position, lx::item::kBeaconFirst);
    position += 100;
    position = lxtest::AppendMacFrame(decoder.MainStream(), position, frame);
  }
  while (decoder.MainStream().Count() < kItems) decoder.MainStream().Append(position++, lx::item::kGap);

  lx::SettingsRecord settings;
  std::memset(&settings, 0, sizeof settings);
  settings.option1 = lx::option1::kShowMacData;
  settings.option2 = lx::defaults::kOption2;
  const std::string name = "LxBench_" + std::to_string(getpid());
  std::strncpy(settings.reportMappingName, name.c_str(), sizeof settings.reportMappingName - 1);

  const QtMessageHandler previous =
      state.range(0) ? qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})
                     : qInstallMessageHandler(nullptr);
  for (auto _ : state) {
    settings.progress = 0;
    benchmark::DoNotOptimize(decoder.MakeAnalysisReport(&settings));
  }
  qInstallMessageHandler(previous);
  // The last report, read by name as the host reads it.
  const auto report = lx::platform::SharedMapping::Open(name);
  if (!report || !report->MapView()) {
    state.SkipWithError("no report mapping");
    return;
  }
  int64_t rows = 0;
  for (const char* p = report->MapView(); (p = std::strstr(p, "\r\n|@")); p += 4) ++rows;
  state.counters["items/s"] = benchmark::Counter(static_cast<double>(kItems), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_MakeAnalysisReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
