// The bit layer: interval windows, the DME table, the run's opening and
// closing items, the abort, progress, and the completion of a group whose
// first bit was lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/item_codes.h"
#include "tests/decoder/decode_harness.h"

namespace lx::testing {
namespace {

namespace cg = code_group;

constexpr int64_t kRate100 = 100'000'000;
constexpr int64_t kRate250 = 250'000'000;
constexpr int64_t kBurstStart = 1000;  // first edge, after a quiet start

std::vector<Item> DecodeIntervals(const std::vector<int64_t>& intervals, int64_t rate) {
  const std::vector<int64_t> edges = EdgesFromIntervals(kBurstStart, intervals);
  DecodeHarness harness(EdgeCapture(edges, edges.back() + 1000, rate));
  return harness.Decode();
}

bool HasBeaconAt(const std::vector<Item>& items, int64_t position) {
  for (const Item& item : items)
    if (item.code == item::kBeaconFirst && item.position == position) return true;
  return false;
}

// --- Windows --------------------------------------------------------------

enum class Window { Half, Full, Invalid };

struct WindowCase {
  const char* name;
  int64_t rate;
  int64_t samples;
  Window expected;
};

// An N (bits 0 0 0 1 0: full full full half half full) decodes to a BEACON
// item only if every interval falls into its window. Putting the interval
// under test in place of the first full interval, and in place of the
// first half interval, tells its window.
Window WindowOf(int64_t rate, int64_t samples) {
  const int64_t bit = rate / 12'500'000;  // samples per 80 ns bit
  std::vector<int64_t> asFull = GroupIntervals({cg::kN}, bit);
  std::vector<int64_t> asHalf = asFull;
  asFull[0] = samples;
  asHalf[3] = samples;
  asHalf[4] = bit - bit / 2;
  if (HasBeaconAt(DecodeIntervals(asFull, rate), kBurstStart)) return Window::Full;
  if (HasBeaconAt(DecodeIntervals(asHalf, rate), kBurstStart)) return Window::Half;
  return Window::Invalid;
}

class IntervalWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(IntervalWindows, ClassifiesBySpacing) {
  EXPECT_EQ(WindowOf(GetParam().rate, GetParam().samples), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, IntervalWindows,
    ::testing::Values(WindowCase{"At100MsOneSampleInvalid", kRate100, 1, Window::Invalid},
                      WindowCase{"At100MsTwoSamplesHalf", kRate100, 2, Window::Half},
                      WindowCase{"At100MsSixSamplesHalf", kRate100, 6, Window::Half},
                      WindowCase{"At100MsSevenSamplesFull", kRate100, 7, Window::Full},
                      WindowCase{"At100MsTenSamplesFull", kRate100, 10, Window::Full},
                      WindowCase{"At100MsElevenSamplesInvalid", kRate100, 11, Window::Invalid},
                      WindowCase{"At250MsFourSamplesInvalid", kRate250, 4, Window::Invalid},
                      WindowCase{"At250MsFiveSamplesHalf", kRate250, 5, Window::Half},
                      WindowCase{"At250MsFifteenSamplesHalf", kRate250, 15, Window::Half},
                      WindowCase{"At250MsSixteenSamplesInvalid", kRate250, 16, Window::Invalid},
                      WindowCase{"At250MsSeventeenSamplesInvalid", kRate250, 17, Window::Invalid},
                      WindowCase{"At250MsEighteenSamplesFull", kRate250, 18, Window::Full},
                      WindowCase{"At250MsTwentyFiveSamplesFull", kRate250, 25, Window::Full},
                      WindowCase{"At250MsTwentySixSamplesInvalid", kRate250, 26, Window::Invalid}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The DME table ------------------------------------------------------------

TEST(DmeTable, HalfThenFullIsOneZeroBitFromTheEdgeBeforeTheHalf) {
  // N with its first 0 bit sent as half + full instead of one full interval.
  std::vector<int64_t> intervals{4, 8};
  Append(intervals, {8, 8, 4, 4, 8});
  EXPECT_TRUE(HasBeaconAt(DecodeIntervals(intervals, kRate100), kBurstStart));
}

TEST(DmeTable, InvalidWhileHalfPendingKeepsTheHalfStart) {
  // BEACON, then half, a 200 ns gap, half: a line error at the half start
  // (which closes the BEACON run there), then a 1 bit from that same start.
  // With the 1 bit and 0 0 0 1 0 after it, the hunt slides one bit (1 0 0 0 1
  // is no group) and finds an N that begins at the first bit after the 1.
  // No edge follows the last burst, so no line error closes its BEACON.
  std::vector<int64_t> intervals = GroupIntervals({cg::kN}, 8);
  const int64_t halfStart = kBurstStart + 40;
  Append(intervals, {4, 20, 4});
  const int64_t secondN = halfStart + 28;
  Append(intervals, GroupIntervals({cg::kN}, 8));
  const std::vector<Item> items = DecodeIntervals(intervals, kRate100);
  const std::vector<Item> expected{{0, item::kGap},
                                   {kBurstStart, item::kBeaconFirst},
                                   {halfStart, item::kGap},
                                   {secondN, item::kBeaconFirst},
                                   {secondN + 40 + 1000, item::kGap}};
  EXPECT_EQ(items, expected);
}

TEST(DmeTable, WorksWhicheverWayTheLineIsWired) {
  // The same edges from a line that starts high: the first edge is a fall.
  const std::vector<int64_t> edges = EdgesFromIntervals(kBurstStart, GroupIntervals({cg::kN}, 8));
  lxhost::Capture capture;
  capture.SetSampleRate(kRate100);
  capture.AddChannel("line");
  lxhost::SampleVector level{};
  lxhost::SetLevel(level, 0, true);
  capture.AppendRun(0, level);
  bool high = true;
  for (int64_t edge : edges) {
    high = !high;
    lxhost::SetLevel(level, 0, high);
    capture.AppendRun(edge, level);
  }
  capture.SetEnd(edges.back() + 1000);
  DecodeHarness harness(std::move(capture));
  EXPECT_TRUE(HasBeaconAt(harness.Decode(), kBurstStart));
}

// --- The run ---------------------------------------------------------------------

TEST(DecodeRun, RangeWithoutEdgesGivesExactlyTheTwoGaps) {
  DecodeHarness harness(EdgeCapture({}, 5000, kRate100));
  EXPECT_EQ(harness.Decode(), (std::vector<Item>{{0, item::kGap}, {5000, item::kGap}}));
}

TEST(DecodeRun, AbortBeforeTheRunLeavesOnlyTheOpeningGap) {
  DecodeHarness harness(EdgeCapture(BurstEdges({{cg::kN, cg::kN}}), 100'000, kRate100));
  harness.AbortFlag() = 1;
  EXPECT_EQ(harness.Decode(), (std::vector<Item>{{0, item::kGap}}));
  EXPECT_TRUE(harness.Decoded());  // an aborted run still counts as decoded
}

TEST(DecodeRun, ZeroSampleRateDecodesNothingAndDoesNotFault) {
  DecodeHarness harness(EdgeCapture(BurstEdges({{cg::kN, cg::kN}}), 100'000, kRate100));
  harness.Settings().sampleRate = 0;
  EXPECT_EQ(harness.Decode(), (std::vector<Item>{{0, item::kGap}, {100'000, item::kGap}}));
}

// Records the progress field at every fetch, then reads the capture.
struct ProgressProbe {
  lxhost::Capture* capture;
  SettingsRecord* settings;
  std::vector<std::pair<int64_t, int32_t>> seen;  // (position asked, progress)

  static int64_t Fetch(void* context, int64_t position, uint8_t* sample) {
    auto* probe = static_cast<ProgressProbe*>(context);
    probe->seen.emplace_back(position, probe->settings->progress);
    return probe->capture->Fetch(position, sample);
  }
};

TEST(DecodeRun, ProgressReachesHalfWayAtMidRangeAndNeverFalls) {
  DecodeHarness harness(EdgeCapture({100, 300, 500, 700, 900}, 1000, kRate100));
  ProgressProbe probe{&harness.Capture(), &harness.Settings(), {}};
  harness.Settings().contextFetch = &ProgressProbe::Fetch;
  harness.Settings().callbackContext = &probe;
  harness.Decode();
  int32_t last = 0;
  bool sawMidRange = false;
  for (const auto& [position, progress] : probe.seen) {
    EXPECT_GE(progress, last) << "at position " << position;
    last = progress;
    // The fetch at 700 comes after the edge at 500 was decoded.
    if (position == 700) {
      EXPECT_EQ(progress, 250);
      sawMidRange = true;
    }
  }
  EXPECT_TRUE(sawMidRange);
  EXPECT_EQ(harness.Settings().progress, 450);  // the last edge, at 900
}

TEST(DecodeRun, ProgressIsNotLoweredFromAHigherStart) {
  DecodeHarness harness(EdgeCapture({100, 300, 500}, 1000, kRate100));
  harness.Settings().progress = 400;
  harness.Decode();
  EXPECT_EQ(harness.Settings().progress, 400);
}

// --- A group whose first bit was lost ------------------------------------------------

struct LostBitCase {
  const char* name;
  int64_t rate;
  int64_t gap;           // the interval that swallowed the J's first bit
  int64_t expectedShift;  // J position minus the position of the line error
};

class LostFirstBit : public ::testing::TestWithParam<LostBitCase> {};

// BEACON, then an invalid interval in place of a J's first bit, the J's last
// four bits (0 0 1 1), and J H H, data, T, K, so that ESD and K write the
// frame's symbols into the main stream. The completed J begins one bit
// before its second bit, but after the gap item of the line error.
TEST_P(LostFirstBit, CompletesTheJOneBitEarlierButAfterTheLastItem) {
  const LostBitCase& c = GetParam();
  const int64_t bit = c.rate / 12'500'000;
  std::vector<int64_t> intervals = GroupIntervals({cg::kN}, bit);
  const int64_t lineError = kBurstStart + 5 * bit;
  intervals.push_back(c.gap);
  std::vector<int64_t> j = GroupIntervals({cg::kJ}, bit);
  j.erase(j.begin());  // the first 0 bit is gone
  Append(intervals, j);
  Append(intervals, GroupIntervals({cg::kJ, cg::kH, cg::kH, 0x1E, 0x1E, cg::kT, cg::kK}, bit));

  std::vector<uint32_t> codes;
  int64_t jPosition = -1;
  for (const Item& item : DecodeIntervals(intervals, c.rate)) {
    codes.push_back(item.code);
    if (item.code == (item::kCommit | item::kCopied) && jPosition < 0) jPosition = item.position;
  }
  EXPECT_EQ(codes, (std::vector<uint32_t>{item::kGap, item::kBeaconFirst, item::kGap, item::kCommit | item::kCopied,
                                          item::kCommit | item::kCopied, item::kSsdH | item::kCopied,
                                          item::kSsdH | item::kCopied, 0xD6700000, item::kEsdHb | item::kCopied,
                                          item::kEsdErr | item::kCopied, item::kGap, item::kGap}));
  EXPECT_EQ(jPosition - lineError, c.expectedShift);
}

INSTANTIATE_TEST_SUITE_P(
    Completion, LostFirstBit,
    // 100 MS/s: 160 ns gap, the J's second bit 16 samples after the error,
    // one bit (8) before it. 250 MS/s: a 64 ns gap (invalid), one bit (20)
    // before the second bit would lie before the gap item: clamped to it + 1.
    ::testing::Values(LostBitCase{"OneBitEarly", kRate100, 16, 8},
                      LostBitCase{"ClampedAfterTheLastItem", kRate250, 16, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lx::testing
