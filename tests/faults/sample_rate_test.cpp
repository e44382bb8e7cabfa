// The demo scenario from 16 MS/s to 10 GS/s. Where the rate resolves the
// DME windows every rate decodes the same items as 100 MS/s does, in
// positions of its own; at 16 MS/s (62.5 ns a sample) no interval fits a
// window and the decode holds nothing but the range's two gaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/synth/demo_scenario.h"
#include "host/synth/synthesizer.h"
#include "tests/faults/fault_session.h"

namespace {

using lxfault::FaultSession;
using lxfault::Item;
using lxfault::ScriptedHost;

struct Decoded {
  std::vector<Item> analysis;
  std::vector<Item> decodeProc;
  int64_t end = 0;
};

Decoded DecodeDemoAt(int64_t rate) {
  lxhost::synth::SynthOptions options;
  options.timing.sampleRate = rate;
  options.timing.beyondWindows = rate < 20'000'000;
  const lxhost::Capture capture = lxhost::synth::SynthesizeCapture(lxhost::synth::DemoFrames(), options);
  FaultSession session;
  ScriptedHost host([&](int64_t p, uint8_t* s) { return capture.Fetch(p, s); });
  session.Use(host, capture.End(), rate);
  Decoded d;
  d.end = capture.End();
  EXPECT_GT(session.Analysis(&d.analysis), 0);
  EXPECT_EQ(session.DecodeProc(&d.decodeProc), 1);
  return d;
}

std::vector<uint32_t> Codes(const std::vector<Item>& items) {
  std::vector<uint32_t> codes;
  for (const Item& item : items) codes.push_back(item.code);
  return codes;
}

::testing::AssertionResult Sorted(const std::vector<Item>& items) {
  for (size_t i = 1; i < items.size(); ++i)
    if (items[i].position < items[i - 1].position)
      return ::testing::AssertionFailure() << "item " << i << " at " << items[i].position << " before "
                                           << items[i - 1].position;
  return ::testing::AssertionSuccess();
}

class SampleRate : public ::testing::TestWithParam<int64_t> {};

TEST_P(SampleRate, DecodesWhat100MSpsDecodes) {
  static const std::vector<uint32_t> reference = Codes(DecodeDemoAt(100'000'000).analysis);
  ASSERT_GT(reference.size(), 100u);
  const Decoded d = DecodeDemoAt(GetParam());
  EXPECT_EQ(Codes(d.analysis), reference);
  EXPECT_EQ(d.decodeProc, d.analysis);
  EXPECT_TRUE(Sorted(d.analysis));
  ASSERT_FALSE(d.analysis.empty());
  EXPECT_EQ(d.analysis.back().position, d.end);
}

INSTANTIATE_TEST_SUITE_P(Rates, SampleRate,
                         ::testing::Values(20'000'000, 25'000'000, 33'333'333, 50'000'000, 125'000'000,
                                           250'000'000, 1'000'000'000, 2'500'000'000, 10'000'000'000),
                         [](const auto& info) { return std::to_string(info.param / 1'000'000) + "MSps"; });

TEST(SampleRateTooLow, At16MSpsNothingButTheTwoGaps) {
  const Decoded d = DecodeDemoAt(16'000'000);
  EXPECT_EQ(d.analysis, (std::vector<Item>{{0, 0}, {d.end, 0}}));
  EXPECT_EQ(d.decodeProc, d.analysis);
}

}  // namespace
