// Cost of the PCAP writer per record (60- and 1514-byte frames, to a real
// file in the system's temporary directory) and of DataConv per label
// (a single BEACON and a six-item address group).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <vector>

#include "frame/entry_points.h"
#include "frame/host_records.h"
#include "pcap/pcap_writer.h"

namespace {

void BM_PcapWritePacket(benchmark::State& state) {
  QTemporaryDir dir;
  lx::PcapWriter writer;
  if (!writer.open(dir.filePath("bench.pcap"), 0)) {
    state.SkipWithError("cannot open the PCAP file");
    return;
  }
  const std::vector<uint8_t> frame(static_cast<size_t>(state.range(0)), 0x5A);
  uint32_t seconds = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        writer.writePacket(frame.data(), static_cast<uint32_t>(frame.size()), ++seconds, 0));
  }
  writer.close();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (state.range(0) + 16));
}
BENCHMARK(BM_PcapWritePacket)->Arg(60)->Arg(1514);

void BM_DataConvBeacon(benchmark::State& state) {
  lx::SettingsRecord settings{};
  settings.option2 = lx::defaults::kOption2;
  char text[64];
  for (auto _ : state) benchmark::DoNotOptimize(lx::ConvertLabel(&settings, 0x30C00000, text, sizeof text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataConvBeacon);

void BM_DataConvAddressGroup(benchmark::State& state) {
  lx::SettingsRecord settings{};
  settings.deviceFlags = lx::device_flag::kGroupMode;
  settings.option1 = lx::option1::kShowMacData;
  settings.option2 = lx::defaults::kOption2;
  const uint32_t group[] = {6, 0xD4200001, 0xD4000002, 0xD4000003, 0xD4000004, 0xD4000005, 0xD4100006};
  char text[64];
  for (auto _ : state)
    benchmark::DoNotOptimize(
        lx::ConvertLabel(&settings, reinterpret_cast<intptr_t>(group), text, sizeof text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataConvAddressGroup);

}  // namespace
