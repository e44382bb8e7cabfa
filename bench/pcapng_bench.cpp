// The pcapng output over the items of a fully loaded bus: 820 frames of
// 1514 bytes in the Ethernet view, as one second at 10 Mb/s carries them.
// Rebuilding the frames from the items and building the file are measured
// apart and together (the file itself is not written).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/output/item_frames.h"
#include "host/output/pcapng_output.h"

namespace {

constexpr int kFrames = 820;
constexpr int kPayloadBytes = 1500;
constexpr int64_t kSamplesPerByte = 80;  // 800 ns per byte at 100 MS/s

struct LoadedBusItems {
  std::vector<uint32_t> codes;
  std::vector<int64_t> positions;

  LoadedBusItems() {
    int64_t position = 0;
    auto add = [&](uint32_t code) {
      codes.push_back(code);
      positions.push_back(position);
      position += kSamplesPerByte;
    };
    for (int f = 0; f < kFrames; ++f) {
      for (uint32_t code : {0x10E00018u, 0x10E00018u, 0x20E00004u, 0x20E00004u, 0xD1A00000u, 0xD2A00000u})
        add(code);
      for (int i = 0; i < 6; ++i) add(0xD4000000u | (i == 0 ? 0x00200000u : 0u) | 0x02u);
      for (int i = 0; i < 6; ++i) add(0xD3000000u | static_cast<uint32_t>(f & 0xFF));
      add(0xD5200008u);
      add(0xD5100800u);
      for (int i = 0; i < kPayloadBytes; ++i)
        add((i < 20 ? 0xDD000000u : 0xD6000000u) | static_cast<uint32_t>((i * 7 + f) & 0xFF));
      for (uint32_t code : {0xD8200011u, 0xD8000022u, 0xD8000033u, 0xD8500044u, 0x50E00000u, 0x60E00000u, 0u})
        add(code);
    }
  }
};

const LoadedBusItems& Items() {
  static const LoadedBusItems items;
  return items;
}

const lxhost::PcapngCapture kCapture{"loaded.vcd", "10BASE-T1S on channel 0 (T1S) of loaded.vcd, sampled at 100 MS/s",
                                     100'000'000, 1'767'225'600'000'000'000ull};

void BM_FramesFromItems(benchmark::State& state) {
  const LoadedBusItems& items = Items();
  for (auto _ : state) {
    lxhost::ItemFrames frames =
        lxhost::FramesFromItems(items.codes.data(), items.positions.data(), items.codes.size(), false);
    benchmark::DoNotOptimize(frames);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.codes.size()));
}

void BM_PcapngFile(benchmark::State& state) {
  const LoadedBusItems& items = Items();
  const lxhost::ItemFrames frames =
      lxhost::FramesFromItems(items.codes.data(), items.positions.data(), items.codes.size(), false);
  for (auto _ : state) {
    std::string bytes;
    lxhost::PcapngPackets packets(bytes, kCapture);
    for (const lxhost::ItemFrame& frame : frames.frames) packets.Add(frame);
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_PcapngOfALoadedBus(benchmark::State& state) {
  const LoadedBusItems& items = Items();
  for (auto _ : state) {
    std::string bytes;
    lxhost::PcapngPackets packets(bytes, kCapture);
    lxhost::ForEachItemFrame({items.codes.data(), items.positions.data(), items.codes.size()}, false,
                             [&packets](lxhost::ItemFrame&& frame) { packets.Add(frame); });
    benchmark::DoNotOptimize(bytes);
  }
}

}  // namespace

BENCHMARK(BM_FramesFromItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcapngFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcapngOfALoadedBus)->Unit(benchmark::kMillisecond);
