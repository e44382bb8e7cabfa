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
