// A decode range that ends just before a frame's closing transition, with
// another channel changing in between: the reader's search goes on through
// the other channel's runs, finds that edge beyond the range end, and the
// frame completes there; but no item may follow the run's closing
// (range end, 0).
#include <gtest/gtest.h>

#include <vector>

#include "host/synth/demo_scenario.h"
#include "host/synth/synthesizer.h"
#include "tests/faults/fault_session.h"

namespace {

using lxfault::FaultSession;
using lxfault::Item;
using lxfault::ScriptedHost;

constexpr int64_t kRate = 100'000'000;
constexpr int kEndCursor = 2;  // cursor A

TEST(RangeEnd, JustBeforeAFramesLastEdgeKeepsEveryItemInsideTheRange) {
  lxhost::synth::SynthOptions options;
  options.timing.sampleRate = kRate;
  options.extraChannels = 1;
  const lxhost::Capture capture = lxhost::synth::SynthesizeCapture(lxhost::synth::DemoFrames(), options);
  FaultSession session;
  ScriptedHost host([&](int64_t p, uint8_t* s) { return capture.Fetch(p, s); });
  session.Use(host, capture.End(), kRate);

  std::vector<Item> whole;
  ASSERT_GT(session.Analysis(&whole), 0);
  // The gap that follows a good frame's ESDOK lies at its last edge; the
  // last bit is a 0 (80 ns, 8 samples). The range ends right after a change
  // of the other channel inside that bit, so that the search starts inside
  // the range and ends beyond it.
  const auto otherChangeInLastBit = [&](int64_t edge) -> int64_t {
    for (const lxhost::Run& run : capture.Runs())
      if (run.start > edge - 8 && run.start < edge - 1) return run.start;
    return -1;
  };
  int64_t rangeEnd = -1;
  for (size_t i = 0; i + 1 < whole.size() && rangeEnd < 0; ++i) {
    if (lx::item::KindOf(whole[i].code) == lx::item::Kind::EsdOk && whole[i + 1].code == lx::item::kGap) {
      const int64_t change = otherChangeInLastBit(whole[i + 1].position);
      if (change > 0) rangeEnd = change + 1;
    }
  }
  ASSERT_GT(rangeEnd, 0);

  session.Settings().markers[kEndCursor] = rangeEnd;
  session.Settings().option1 |= static_cast<uint32_t>(kEndCursor) << lx::option1::kEndMarkerShift;
  for (const bool analysis : {true, false}) {
    SCOPED_TRACE(analysis ? "Analysis" : "DecodeProc");
    std::vector<Item> items;
    if (analysis) {
      ASSERT_GT(session.Analysis(&items), 0);
    } else {
      ASSERT_EQ(session.DecodeProc(&items), 1);
    }
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), (Item{rangeEnd, 0}));
    for (const Item& item : items) EXPECT_LE(item.position, rangeEnd) << item;
    // The frame did complete, at the edge beyond the range.
    bool esdOk = false;
    for (const Item& item : items) esdOk = esdOk || lx::item::KindOf(item.code) == lx::item::Kind::EsdOk;
    EXPECT_TRUE(esdOk);
  }
}

}  // namespace
