// Opening capture files by format, extension or content, and the messages
// for files lxhost cannot use.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/capture/capture_loader.h"
#include "host/error.h"
#include "tests/host/capture_test_util.h"
#include "tests/temp_dir.h"

namespace {

using lxhost::Capture;
using lxhost::ErrorKind;
using lxhost::HostError;
using lxhost::LoadOptions;
using lxtest::RunLevels;
using lxtest::RunsOf;

// One tick is 10 ns, so the sample rate is 100 MHz and the times count samples. The closing #8
// changes no level; it only sets where the capture ends.
constexpr char kVcd[] =
    "$timescale 10 ns $end\n$var wire 1 ! clk $end\n$var wire 1 \" data $end\n$enddefinitions $end\n"
    "#0 0! 1\"\n#3 1!\n#5 0\"\n#8\n";
// Each run is the sample where it starts and the indices of the channels that are high from there:
// clk is 0 and data is 1, so from sample 3 both are high.
const std::vector<RunLevels> kVcdRuns = {{0, {1}}, {3, {0, 1}}, {5, {0}}};

// Files written into a fresh directory for one test.
class LoaderFiles : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so no file is written to a path
  // without a directory.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  // The stream closes before the path is returned, so the loader sees the complete content.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Returns the error so that the caller can check both kind and text. If the file loads after
  // all, the failure is recorded and a placeholder error lets the caller carry on with its other
  // cases. Exceptions of other types pass through.
  HostError ErrorOf(const std::string& path, const LoadOptions& options = {}) {
    try {
      lxhost::LoadCapture(path, options);
    } catch (const HostError& e) {
      return e;
    }
    ADD_FAILURE() << path << " loaded";
    return HostError(ErrorKind::Usage, "");
  }

  // Must stay above dir_, which is initialized from it; members are initialized in the order of
  // their declaration. It also has to live as long as the test uses the path.
  const lxtest::TempDir temp_{"lx_loader"};
  const std::string dir_ = temp_.Path();
};

TEST_F(LoaderFiles, PicksTheReaderByExtensionContentOrFormat) {
  struct Case {
    const char* name;
    std::string file;
    std::string format;
  };
  // All cases hold the same VCD text, so whichever way the reader is chosen, the rate, names, runs
  // and end must come out the same. An empty format leaves the choice to the loader.
  const Case cases[] = {
      {"ByExtension", "a.vcd", ""},
      {"ByExtensionInCapitals", "a.VCD", ""},
      {"ByContent", "capture.txt", ""},
      {"ByFormat", "capture.dat", "vcd"},
      {"ThroughLibsigrokVcdInput", "b.vcd", "vcd:downsample=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Capture capture = lxhost::LoadCapture(Write(c.file, kVcd), LoadOptions{0, c.format});
    EXPECT_EQ(capture.SampleRate(), 100'000'000);
    EXPECT_EQ(capture.ChannelNames(), (std::vector<std::string>{"clk", "data"}));
    EXPECT_EQ(RunsOf(capture), kVcdRuns);
    EXPECT_EQ(capture.End(), 8);
  }
}

TEST_F(LoaderFiles, CsvThroughLibsigrokWithAGivenRate) {
  const std::string path = Write("a.csv", "a,b\n0,1\n1,1\n1,1\n0,0\n");
  // The file has no time column, so the rate has to come from the options.
  const Capture capture = lxhost::LoadCapture(path, LoadOptions{1'000'000, ""});
  EXPECT_EQ(capture.SampleRate(), 1'000'000);
  EXPECT_EQ(capture.ChannelNames(), (std::vector<std::string>{"a", "b"}));
  // Rows 1 and 2 are equal and merge into one run. The last row has both channels low, hence the
  // empty list at sample 3, and four rows put the end at 4.
  EXPECT_EQ(RunsOf(capture), (std::vector<RunLevels>{{0, {1}}, {1, {0, 1}}, {3, {}}}));
  EXPECT_EQ(capture.End(), 4);
}

TEST_F(LoaderFiles, RawBinaryKeepsOnlyItsChannelsAndConvertsToTheGivenRate) {
  // The upper bits are set in every byte to show that they are ignored with two channels. The low
  // two bits are 01, 01, 00, 10, 10, 10: channel 0 high, then none, then channel 1.
  const std::string path = Write("a.bin", std::string("\xF1\xF1\xF0\xF2\xF2\xF2", 6));
  const Capture capture =
      lxhost::LoadCapture(path, LoadOptions{2'000'000, "binary:numchannels=2:samplerate=1M"});
  EXPECT_EQ(capture.ChannelCount(), 2);
  EXPECT_EQ(capture.SampleRate(), 2'000'000);
  // Going from 1 MHz to 2 MHz doubles the positions: the changes at samples 2 and 3 move to 4 and
  // 6, and the end moves from 6 to 12.
  EXPECT_EQ(RunsOf(capture), (std::vector<RunLevels>{{0, {0}}, {4, {}}, {6, {1}}}));
  EXPECT_EQ(capture.End(), 12);
}

TEST_F(LoaderFiles, BadInputGetsOneClearMessage) {
  struct Case {
    const char* name;
    std::string path;
    LoadOptions options;
    ErrorKind kind;
    std::string message;
  };
  // Neither the extension nor the content fits a known format. The same file serves the cases with
  // a wrong format name or option, which are refused as usage errors.
  const std::string bin = Write("noise.dat", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  const std::string csv = Write("a.csv", "a,b\n0,1\n1,1\n");
  // Has signals and a change but no $timescale, so nothing in the file gives a rate.
  const std::string noRate = Write("n.vcd", "$var wire 1 ! a $end $enddefinitions $end\n#0 1!\n");
  const std::string notSession = Write("x.sr", "not a zip");
  const Case cases[] = {
      {"MissingFile", dir_ + "/none.vcd", {}, ErrorKind::FileOpen,
       dir_ + "/none.vcd: cannot open: No such file or directory"},
      {"MissingFileOfAnotherFormat", dir_ + "/none.csv", {}, ErrorKind::FileOpen,
       dir_ + "/none.csv: cannot open: No such file or directory"},
      {"UnknownFormat", bin, {}, ErrorKind::FileFormat,
       bin + ": unknown capture format: expected a VCD, a sigrok session (.sr) or a format that libsigrok "
             "imports ("},
      {"UnknownFormatName", bin, {0, "pdf"}, ErrorKind::Usage,
       "format pdf: libsigrok has no input format 'pdf'; expected vcd, sr or one of "},
      {"UnknownFormatOption", bin, {0, "binary:speed=3"}, ErrorKind::Usage,
       "format binary:speed=3: no option 'speed'; expected one of "},
      {"BadFormatOptionValue", bin, {0, "binary:numchannels=many"}, ErrorKind::Usage,
       "format binary:numchannels=many: option numchannels=many: expected a whole number"},
      {"NotASession", notSession, {}, ErrorKind::FileFormat, notSession + ": not a sigrok session file"},
      {"NoSampleRateVcd", noRate, {}, ErrorKind::Capture,
       noRate + ": no $timescale and no --rate: the sample rate is unknown; give --rate"},
      {"NoSampleRateCsv", csv, {}, ErrorKind::Capture, csv + ": the capture has no sample rate; give --rate"},
      {"NegativeRate", csv, {-1, ""}, ErrorKind::Usage, "--rate -1: expected a rate above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostError e = ErrorOf(c.path, c.options);
    EXPECT_EQ(e.Kind(), c.kind);
    // Only the start is compared, because some messages go on with a list of formats or options
    // that depends on libsigrok.
    EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
  }
}

// The comparator's options mean nothing to a digital capture: read whole or
// streamed, it refuses them rather than decode as if they were not given.
TEST_F(LoaderFiles, DigitalCapturesRefuseTheAnalogOptions) {
  const std::string vcd = Write("a.vcd", kVcd);
  // The threshold alone is set; one analog option is enough to be refused.
  lxhost::AnalogOptions threshold;
  threshold.comparator.threshold = 0.5;
  const std::string message = vcd + ": --diff, --threshold and --hysteresis apply to analog captures";
  // Takes the call as a function so that reading whole and streaming go through the same checks,
  // although the two calls are different.
  const auto expectRefused = [&](const std::function<void()>& open) {
    try {
      open();
      ADD_FAILURE() << "the options were taken";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Usage);
      EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message);
    }
  };
  // Without the analog options this file must stream; otherwise the streamed case below would not
  // show that the options caused the refusal.
  ASSERT_TRUE(lxhost::OpenCaptureStream(vcd)) << "the VCD does not stream";
  {
    SCOPED_TRACE("whole");
    expectRefused([&] { lxhost::LoadCapture(vcd, {}, threshold); });
  }
  {
    SCOPED_TRACE("streamed");
    expectRefused([&] { lxhost::OpenCaptureStream(vcd, {}, threshold); });
  }
}

TEST(ChannelResolution, ByNameOrIndexElseTheCapturesChannels) {
  // Names and indices are all that is looked up, so the capture needs no samples. Channels are
  // numbered in the order they are added.
  Capture capture;
  capture.AddChannel("clk");
  capture.AddChannel("t1s");
  EXPECT_EQ(lxhost::ResolveChannel(capture, "t1s"), 1);
  // No channel is named "0", so the text is taken as an index.
  EXPECT_EQ(lxhost::ResolveChannel(capture, "0"), 0);
  try {
    // "5" is neither a name nor an index in range, and the message lists the channels there are,
    // each with its index and name.
    lxhost::ResolveChannel(capture, "5");
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Capture);
    EXPECT_EQ(std::string(e.what()), "channel 5: the capture has channels 0 (clk), 1 (t1s)");
  }
}

}  // namespace
