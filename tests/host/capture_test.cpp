// The capture model: runs, the fetch that answers the plug-in, channels.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "host/capture/capture.h"
#include "tests/host/capture_test_util.h"

namespace {

using lxhost::Capture;
using lxhost::SampleVector;
using lxtest::RunLevels;
using lxtest::RunsOf;

SampleVector High(std::initializer_list<int> channels) {
  SampleVector v{};
  for (int c : channels) lxhost::SetLevel(v, c, true);
  return v;
}

Capture ThreeRuns() {
  Capture capture;
  capture.AddChannel("a");
  capture.AddChannel("b");
  capture.AppendRun(10, High({0}));
  capture.AppendRun(20, High({1}));
  capture.AppendRun(30, High({0, 1}));
  return capture;
}

struct FetchCase {
  int64_t position;
  SampleVector sample;
  int64_t next;
};

// Positions in any order: forward steps, positions inside runs, jumps back
// and beyond the end.
TEST(CaptureFetch, AnswersEveryPositionInAnyOrder) {
  const Capture capture = ThreeRuns();
  const FetchCase cases[] = {
      {10, High({0}), 20},  {20, High({1}), 30},  {30, High({0, 1}), -1}, {15, High({0}), 20},
      {29, High({1}), 30},  {500, High({0, 1}), -1}, {0, High({}), 10},   {9, High({}), 10},
      {-7, High({}), 10},   {19, High({0}), 20},  {21, High({1}), 30},     {10, High({0}), 20},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.position);
    SampleVector sample;
    sample.fill(0xAA);
    EXPECT_EQ(capture.Fetch(c.position, sample.data()), c.next);
    EXPECT_EQ(sample, c.sample);
  }
}

// What a fetch must answer, found by walking the runs from the start.
int64_t WalkedFetch(const Capture& capture, int64_t position, SampleVector& sample) {
  sample.fill(0);
  for (const lxhost::Run& run : capture.Runs()) {
    if (run.start > position) return run.start;
    sample = run.sample;
  }
  return -1;
}

void ExpectFetch(const Capture& capture, int64_t position) {
  SCOPED_TRACE(position);
  SampleVector expected, sample;
  const int64_t next = WalkedFetch(capture, position, expected);
  sample.fill(0xAA);
  EXPECT_EQ(capture.Fetch(position, sample.data()), next);
  EXPECT_EQ(sample, expected);
}

// The forward scan from position 0, one fetch per run, as the plug-in makes it.
void ExpectForwardScan(const Capture& capture) {
  SampleVector sample;
  for (int64_t position = 0; position != -1;) {
    ExpectFetch(capture, position);
    position = capture.Fetch(position, sample.data());
  }
}

// The runs move while a capture grows (past its reservation), shrinks and
// replaces its last run; fetches between the changes answer from the runs
// as they are then.
TEST(CaptureFetch, AnswersWhileTheRunsGrowAndChange) {
  Capture capture;
  capture.AppendRun(0, High({0}));
  ExpectFetch(capture, 0);
  for (int64_t start = 10; start < 3000; start += 10) {
    capture.AppendRun(start, High({static_cast<int>(start / 10 % 3)}));
    ExpectFetch(capture, start);
    ExpectFetch(capture, start - 10);
  }
  ExpectForwardScan(capture);
  capture.ReserveRuns(capture.RunCount() * 4);
  ExpectFetch(capture, 2990);
  ExpectFetch(capture, 1500);
  capture.ShrinkToFit();
  ExpectFetch(capture, 1510);
  ExpectFetch(capture, 2990);  // the cursor on the last run
  capture.AppendRun(2990, High({1}));  // equal to the run before: merged into it
  ExpectFetch(capture, 2990);
  ExpectFetch(capture, 2980);
  ExpectForwardScan(capture);
}

// A copy answers from its own runs from the cursor on, however the original
// changes after; a moved-from capture answers as an empty one.
TEST(CaptureFetch, CopiesAndMovesAnswerFromTheirOwnRuns) {
  Capture original = ThreeRuns();
  SampleVector sample;
  original.Fetch(10, sample.data());  // the cursor on the first run
  Capture copy = original;
  original.AppendRun(30, High({}));  // the original's last run changes
  EXPECT_EQ(copy.Fetch(20, sample.data()), 30);
  EXPECT_EQ(sample, High({1}));
  EXPECT_EQ(copy.Fetch(30, sample.data()), -1);
  EXPECT_EQ(sample, High({0, 1}));

  copy.Fetch(10, sample.data());
  Capture moved = std::move(copy);
  EXPECT_EQ(moved.Fetch(20, sample.data()), 30);
  EXPECT_EQ(sample, High({1}));
  ExpectFetch(copy, 20);  // NOLINT(bugprone-use-after-move): moved-from answers as empty
  EXPECT_EQ(copy.RunCount(), 0u);
  copy.AppendRun(5, High({2}));
  ExpectFetch(copy, 5);

  original = moved;
  ExpectForwardScan(original);
  moved = Capture();
  ExpectFetch(original, 30);
}

TEST(CaptureFetch, EmptyCaptureHasNoChange) {
  const Capture capture;
  SampleVector sample;
  sample.fill(0xAA);
  EXPECT_EQ(capture.Fetch(0, sample.data()), -1);
  EXPECT_EQ(sample, High({}));
}

TEST(CaptureFetch, CallbacksReadTheCurrentAndTheContextCapture) {
  const Capture capture = ThreeRuns();
  SampleVector sample{};
  Capture::SetCurrent(&capture);
  EXPECT_EQ(Capture::FetchCallback(20, sample.data()), 30);
  EXPECT_EQ(sample, High({1}));
  Capture::SetCurrent(nullptr);
  EXPECT_EQ(Capture::FetchCallback(20, sample.data()), -1);
  EXPECT_EQ(Capture::ContextFetchCallback(const_cast<Capture*>(&capture), 30, sample.data()), -1);
  EXPECT_EQ(sample, High({0, 1}));
}

TEST(CaptureRuns, AppendMergesEqualSamplesAndReplacesAtTheSameStart) {
  Capture capture;
  capture.AppendRun(0, High({}));
  capture.AppendRun(5, High({}));      // equal: the run goes on
  capture.AppendRun(8, High({2}));
  capture.AppendRun(8, High({3}));     // same start: replaced
  capture.AppendRun(9, High({1}));
  capture.AppendRun(9, High({3}));     // replaced, and now equal to the run before: merged
  capture.AppendRun(12, High({}));
  EXPECT_EQ(RunsOf(capture), (std::vector<RunLevels>{{0, {}}, {8, {3}}, {12, {}}}));
  EXPECT_EQ(capture.End(), 13);
  EXPECT_THROW(capture.AppendRun(11, High({})), std::invalid_argument);
}

TEST(CaptureChannels, FoundByNameThenByIndex) {
  Capture capture;
  capture.AddChannel("clk");
  capture.AddChannel("0");  // a name that looks like an index wins as a name
  capture.AddChannel("data");
  EXPECT_EQ(capture.FindChannel("clk"), 0);
  EXPECT_EQ(capture.FindChannel("0"), 1);
  EXPECT_EQ(capture.FindChannel("2"), 2);
  EXPECT_EQ(capture.FindChannel("3"), -1);
  EXPECT_EQ(capture.FindChannel("Clk"), -1);
  EXPECT_EQ(capture.FindChannel(""), -1);
  EXPECT_EQ(capture.FindChannel("-1"), -1);
}

}  // namespace
