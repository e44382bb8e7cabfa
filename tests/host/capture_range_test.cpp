// A capture's time range read from its stream (what the waveform picture of
// a streamed decode holds): the level in effect at the range's start and
// the runs inside it, as the whole-file model has them, from a stream that
// stops once past the range.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "host/capture/capture_loader.h"
#include "host/capture/capture_range.h"
#include "host/capture/capture_stream.h"
#include "host/capture/run_window.h"
#include "tests/host/capture_test_util.h"
#include "tests/process_run.h"

namespace {

using lxhost::Capture;
using lxhost::CaptureStream;
using lxhost::RunWindow;

struct Range {
  int64_t start, end;
};

// The whole model's answer: a run at the start with the levels there, then
// the runs that start inside the range.
Capture ExpectedRange(const Capture& whole, Range range) {
  Capture fresh = whole;  // a cursor of its own
  lxhost::SampleVector sample{};
  fresh.Fetch(range.start, sample.data());
  Capture runs;
  runs.AppendRun(range.start, sample);
  for (const lxhost::Run& run : whole.Runs())
    if (run.start > range.start && run.start < range.end) runs.AppendRun(run.start, run.sample);
  return runs;
}

// The start of the run in the middle of the capture, plus `offset`.
int64_t MiddleRunStart(const Capture& c, int64_t offset) {
  return c.Runs()[c.RunCount() / 2].start + offset;
}

struct RangeCase {
  const char* name;
  std::function<Range(const Capture&)> range;
};

const RangeCase kRangeCases[] = {
    {"start", [](const Capture& c) { return Range{0, c.End() / 10}; }},
    {"middle", [](const Capture& c) { return Range{MiddleRunStart(c, 0), MiddleRunStart(c, 0) + c.End() / 20}; }},
    // Between two run starts: the level comes from the run before.
    {"starts_mid_run", [](const Capture& c) { return Range{MiddleRunStart(c, 1), MiddleRunStart(c, 1) + 5000}; }},
    {"end", [](const Capture& c) { return Range{c.End() - c.End() / 10, c.End()}; }},
    {"past_the_end", [](const Capture& c) { return Range{c.End() + 100, c.End() + 2000}; }},
    {"whole", [](const Capture& c) { return Range{0, c.End()}; }},
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class CaptureRangeTest : public ::testing::TestWithParam<RangeCase> {
 protected:
  static void SetUpTestSuite() {
    directory_ = new QTemporaryDir;
    sessionPath_ = (directory_->path() + "/demo.sr").toStdString();
    const lxtest::ProcessResult synth =
        lxtest::RunProcess(LX_HOST_PATH, {"synth", "--demo", "-o", QString::fromStdString(sessionPath_)});
    ASSERT_EQ(synth.exitCode, 0) << synth.err;
  }
  static void TearDownTestSuite() { delete directory_; }

  static void ExpectSameRange(const Capture& whole, const Capture& range, Range r) {
    const Capture expected = ExpectedRange(whole, r);
    EXPECT_EQ(lxtest::RunsOf(range), lxtest::RunsOf(expected));
    EXPECT_EQ(range.End(), whole.End());
    EXPECT_EQ(range.SampleRate(), whole.SampleRate());
    EXPECT_EQ(range.ChannelNames(), whole.ChannelNames());
  }

  static QTemporaryDir* directory_;
  static std::string sessionPath_;
};
QTemporaryDir* CaptureRangeTest::directory_ = nullptr;
std::string CaptureRangeTest::sessionPath_;

TEST_P(CaptureRangeTest, StreamedFilesGiveTheWholeModelsRuns) {
  for (const std::string& path : {std::string(LX_SOURCE_DIR) + "/examples/demo.vcd", sessionPath_}) {
    SCOPED_TRACE(path);
    const Capture whole = lxhost::LoadCapture(path);
    ASSERT_GT(whole.RunCount(), 10u);
    const Range r = GetParam().range(whole);
    ExpectSameRange(whole, lxhost::ReadCaptureRange(path, {}, {}, r.start, r.end), r);
  }
}

// A window of a few runs per chunk: the reader is still pushing, or waits
// for room, when the range's reader stops.
TEST_P(CaptureRangeTest, StopsATinyWindowPastTheRange) {
  const Capture whole = lxhost::LoadCapture(std::string(LX_SOURCE_DIR) + "/examples/demo.vcd");
  Capture header;
  header.SetSampleRate(whole.SampleRate());
  for (const std::string& name : whole.ChannelNames()) header.AddChannel(name);
  header.SetEnd(whole.End());
  CaptureStream stream(
      header,
      [&whole](RunWindow& window) {
        for (const lxhost::Run& run : whole.Runs()) window.AppendRun(run.start, run.sample);
      },
      std::make_unique<RunWindow>(4, 3));
  const Range r = GetParam().range(whole);
  ExpectSameRange(whole, lxhost::ReadCaptureRange(stream, r.start, r.end), r);
}

INSTANTIATE_TEST_SUITE_P(Ranges, CaptureRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

}  // namespace
