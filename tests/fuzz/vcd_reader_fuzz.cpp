// Fuzzes the VCD reader: any input either reads into a well-formed capture
// or gives a HostError; nothing else may happen. Each input is read twice,
// at the timescale's rate and converted to a given rate.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/capture/vcd_reader.h"
#include "host/error.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Runs in order, each differing from the one before, no level above the
// capture's channels, and every position answered by the fetch.
void CheckCapture(const lxhost::Capture& capture) {
  Require(capture.ChannelCount() <= lx::kMaxChannels);
  Require(capture.SampleRate() > 0);
  const auto& runs = capture.Runs();
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) {
      Require(runs[i].start > runs[i - 1].start);
      Require(runs[i].sample != runs[i - 1].sample);
    }
    for (int c = capture.ChannelCount(); c < lx::kMaxChannels; ++c) Require(!lxhost::Level(runs[i].sample, c));
  }
  uint8_t sample[lx::kSampleVectorSize];
  int64_t position = runs.empty() ? 0 : runs.front().start;
  for (size_t i = 0; i < runs.size(); ++i) {
    const int64_t next = capture.Fetch(position, sample);
    Require(next == (i + 1 < runs.size() ? runs[i + 1].start : -1));
    position = next;
  }
}

void ReadOnce(std::string_view text, int64_t rate) {
  try {
    CheckCapture(lxhost::ReadVcd(text, "fuzz.vcd", lxhost::VcdOptions{rate}));
  } catch (const lxhost::HostError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadOnce(text, 0);
  ReadOnce(text, 100'000'000);
  return 0;
}
