// A small host for the decoder tests: a capture in memory (built from a
// list of edge positions, from code-group bursts through the synthesizer's
// DME modulator, or from whole synthesized frames), a settings record that
// reads it, and the items a decode run leaves.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "decoder/code_group_table.h"
#include "frame/host_records.h"
#include "frame/vm_xbase_t1s.h"
#include "host/capture/capture.h"
#include "host/synth/dme_modulator.h"

namespace lx::testing {

struct Item {
  int64_t position;
  uint32_t code;
  bool operator==(const Item& o) const { return position == o.position && code == o.code; }
};

inline std::ostream& operator<<(std::ostream& os, const Item& item) {
  return os << "(" << item.position << ", 0x" << std::hex << item.code << std::dec << ")";
}

inline std::vector<Item> ItemsOf(ItemStream& stream) {
  std::vector<Item> items;
  for (int64_t i = 0; i < stream.Count(); ++i) items.push_back({stream.PositionAt(i), stream.CodeAt(i)});
  return items;
}

inline std::vector<uint32_t> CodesOf(const std::vector<Item>& items) {
  std::vector<uint32_t> codes;
  for (const Item& item : items) codes.push_back(item.code);
  return codes;
}

// A capture of one channel that starts low and toggles at every edge.
inline lxhost::Capture EdgeCapture(const std::vector<int64_t>& edges, int64_t end, int64_t rate) {
  lxhost::Capture capture;
  capture.SetSampleRate(rate);
  capture.AddChannel("line");
  lxhost::SampleVector level{};
  capture.AppendRun(0, level);
  bool high = false;
  for (int64_t edge : edges) {
    high = !high;
    lxhost::SetLevel(level, 0, high);
    capture.AppendRun(edge, level);
  }
  capture.SetEnd(end);
  return capture;
}

// Edges at `first`, then one after each interval (in samples).
inline std::vector<int64_t> EdgesFromIntervals(int64_t first, const std::vector<int64_t>& intervals) {
  std::vector<int64_t> edges{first};
  for (int64_t d : intervals) edges.push_back(edges.back() + d);
  return edges;
}

// DME edges of bursts of code groups, each after 2 us of quiet line.
inline std::vector<int64_t> BurstEdges(const std::vector<std::vector<uint32_t>>& bursts,
                                       int64_t rate = 100'000'000) {
  std::vector<int64_t> edges;
  lxhost::synth::LineTiming timing;
  timing.sampleRate = rate;
  lxhost::synth::DmeModulator modulator(timing, [&](int64_t p) { edges.push_back(p); });
  for (const auto& burst : bursts) {
    modulator.Silence(2'000'000);
    std::vector<uint8_t> groups(burst.begin(), burst.end());
    modulator.Burst(groups.data(), groups.size());
  }
  return edges;
}

inline uint8_t AllowDecode() { return 0; }
inline uint8_t RefuseDecode() { return 1; }

// The settings record of one decode: range from the buffer head to the
// buffer tail (the capture's end), channel 0, show MAC data set.
class DecodeHarness {
 public:
  explicit DecodeHarness(lxhost::Capture capture, bool withContext = true)
      : capture_(std::move(capture)), settings_(std::make_unique<SettingsRecord>()) {
    SettingsRecord& s = *settings_;
    s.fetch = &lxhost::Capture::FetchCallback;
    s.contextFetch = &lxhost::Capture::ContextFetchCallback;
    s.callbackContext = withContext ? &capture_ : nullptr;
    lxhost::Capture::SetCurrent(&capture_);
    s.startCheck = &AllowDecode;
    s.abortFlag = &abort_;
    s.markers[0] = capture_.End();
    s.sampleRate = capture_.SampleRate();
    s.option1 = option1::kShowMacData;
  }
  ~DecodeHarness() { lxhost::Capture::SetCurrent(nullptr); }

  SettingsRecord& Settings() { return *settings_; }
  int32_t& AbortFlag() { return abort_; }
  lxhost::Capture& Capture() { return capture_; }

  // One RunDecode on a fresh decoder; the main stream's items.
  std::vector<Item> Decode() {
    decoder_ = std::make_unique<VmXBase_T1S>();
    decoded_ = decoder_->RunDecode(settings_.get());
    return ItemsOf(decoder_->MainStream());
  }
  bool Decoded() const { return decoded_; }
  VmXBase_T1S& Decoder() { return *decoder_; }

 private:
  lxhost::Capture capture_;
  std::unique_ptr<SettingsRecord> settings_;
  int32_t abort_ = 0;
  std::unique_ptr<VmXBase_T1S> decoder_;
  bool decoded_ = false;
};

}  // namespace lx::testing
