// A small host for the decoder tests: a capture in memory (built from a
// list of edge positions, from code-group bursts through the synthesizer's
// DME modulator, or from whole synthesized frames), a settings record that
// reads it, and the items a decode run leaves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/code_group_table.h"
#include "frame/host_records.h"
#include "frame/vm_xbase_t1s.h"
#include "tests/decoder/decoded_item.h"
#include "host/capture/capture.h"
#include "host/synth/code_groups.h"
#include "host/synth/dme_modulator.h"
#include "host/synth/scrambler.h"

namespace lx::testing {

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
inline lxhost::Capture EdgeCapture(const std::vector<int64_t>& edges, int64_t end,
                                   int64_t rate = 100'000'000) {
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

// The DME intervals (in samples) of code groups, `bit` samples per bit:
// a 0 is one full interval, a 1 two half intervals; first bit first.
inline std::vector<int64_t> GroupIntervals(const std::vector<uint32_t>& groups, int64_t bit) {
  std::vector<int64_t> intervals;
  for (uint32_t group : groups)
    for (int i = 0; i < 5; ++i) {
      if ((group >> i) & 1u) {
        intervals.push_back(bit / 2);
        intervals.push_back(bit - bit / 2);
      } else {
        intervals.push_back(bit);
      }
    }
  return intervals;
}

// The data code groups that carry `bytes` (low nibble first), scrambled
// from a cleared register as at an SSD, so that the decoder gets them back.
inline std::vector<uint32_t> DataGroups(const std::vector<uint8_t>& bytes) {
  lxhost::synth::Scrambler scrambler;
  std::vector<uint32_t> groups;
  for (uint8_t byte : bytes)
    for (int shift : {0, 4}) {
      const uint32_t nibble = scrambler.Scramble((byte >> shift) & 0xFu, 4);
      groups.push_back(lxhost::synth::DataGroup(static_cast<uint8_t>(nibble)));
    }
  return groups;
}

inline std::vector<uint32_t> Concat(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline void Append(std::vector<int64_t>& to, const std::vector<int64_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// DME edges of bursts of code groups, each after 2 us of quiet line.
inline std::vector<int64_t> BurstEdges(const std::vector<std::vector<uint32_t>>& bursts,
                                       int64_t rate = 100'000'000) {
  std::vector<int64_t> edges;
  lxhost::synth::LineTiming timing;
  timing.sampleRate = rate;
  lxhost::synth::DmeModulator modulator(timing);
  for (const auto& burst : bursts) {
    modulator.Silence(2'000'000);
    std::vector<uint8_t> groups(burst.begin(), burst.end());
    modulator.Burst(groups.data(), groups.size(), edges);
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
