// Analog captures: scope CSV shapes, WAV and raw samples, bad input, and
// the comparator at its limits.
#include <gtest/gtest.h>

#include <QDir>
#include <QXmlStreamReader>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "host/capture/analog/analog_capture.h"
#include "host/capture/analog/binary_stream.h"
#include "host/capture/analog/comparator.h"
#include "host/capture/analog/raw_analog_reader.h"
#include "host/capture/analog/scope_csv_reader.h"
#include "host/capture/analog/wav_reader.h"
#include "host/capture/capture_loader.h"
#include "host/error.h"
#include "host/output/waveform_svg.h"
#include "host/synth/analog_file_writer.h"

namespace {

using lxhost::AnalogTrace;
using lxhost::ErrorKind;
using lxhost::HostError;

struct CsvShape {
  const char* name;
  const char* text;
  int64_t rate;
  std::vector<std::string> channels;
  std::vector<float> first;  // the first samples of the first channel, in volts
};

class ScopeCsvShapeTest : public testing::TestWithParam<CsvShape> {};

TEST_P(ScopeCsvShapeTest, ReadsRateChannelsAndVolts) {
  const CsvShape& shape = GetParam();
  const AnalogTrace trace = lxhost::ReadScopeCsv(shape.text, "scope.csv", 0);
  EXPECT_EQ(trace.sampleRate, shape.rate);
  std::vector<std::string> names;
  for (const auto& c : trace.channels) names.push_back(c.name);
  EXPECT_EQ(names, shape.channels);
  ASSERT_GE(trace.channels.front().samples.size(), shape.first.size());
  for (size_t i = 0; i < shape.first.size(); ++i)
    EXPECT_NEAR(trace.channels.front().samples[i], shape.first[i], 1e-6) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ScopeCsvShapeTest,
    testing::Values(
        CsvShape{"AxisNamesOverUnitRow",
                 "x-axis,1,2\nsecond,Volt,Volt\n-2.0e-09,0.25,-0.25\n-1.0e-09,0.5,-0.5\n0.0e+00,0.5,-0.5\n"
                 "1.0e-09,-0.5,0.5\n",
                 1'000'000'000, {"1", "2"}, {0.25f, 0.5f, 0.5f, -0.5f}},
        CsvShape{"IndexColumnWithStartAndIncrement",
                 "X,CH1,Start,Increment,\nSequence,Volt,-6.000000e-06,2.000000e-09\n0,2.40e-01,\n1,2.50e-01,\n"
                 "2,-2.40e-01,\n3,-2.50e-01,\n",
                 500'000'000, {"CH1"}, {0.24f, 0.25f, -0.24f, -0.25f}},
        CsvShape{"SettingsBlockThenUnitRow",
                 "Record Length,Analog:4\nSample Interval,4.00E-09\nTrigger Point,0\nSource,CH2\n"
                 "Vertical Units,V\nSecond,Volt\n0.0E+00,1.2E-01\n4.0E-09,-1.2E-01\n8.0E-09,1.2E-01\n"
                 "1.2E-08,-1.2E-01\n",
                 250'000'000, {"CH1"}, {0.12f, -0.12f}},
        CsvShape{"SemicolonsAndDecimalCommas",
                 "Zeit;Spannung\ns;V\n0,000000000;0,5\n0,000000001;-0,5\n0,000000002;0,5\n0,000000003;-0,5\n",
                 1'000'000'000, {"Spannung"}, {0.5f, -0.5f}},
        CsvShape{"TabsWithUnitsInParentheses",
                 "Time\tChannel A\tChannel B\n(us)\t(mV)\t(mV)\n\n0.000\t500\t-500\n0.001\t-480\t480\n"
                 "0.002\t510\t-510\n0.003\t-505\t505\n",
                 1'000'000'000, {"Channel A", "Channel B"}, {0.5f, -0.48f, 0.51f}},
        CsvShape{"UnitsInBracketsAfterNames",
                 "\"Time [ns]\",\"CH1 [mV]\"\n0,250\n2,-250\n4,250\n6,-250\n",
                 500'000'000, {"CH1"}, {0.25f, -0.25f}},
        CsvShape{"SegmentPreambleOverTimeAndAmpl",
                 "SCOPE1,12345\nSegments,1,SegmentSize,4\nSegment,TrigTime,TimeSinceSegment1\n"
                 "#1,01-Jan-2026 10:00:00,0\nTime,Ampl\n-1e-9,0.3\n0,0.3\n1e-9,-0.3\n2e-9,-0.3\n",
                 1'000'000'000, {"Ampl"}, {0.3f, 0.3f, -0.3f}},
        CsvShape{"VoltsOnlyWithSampleRateInHeader",
                 "Sample Rate,2.5GSa/s\nCH1\n0.5\n-0.5\n0.5\n-0.5\n", 2'500'000'000, {"CH1"}, {0.5f, -0.5f}},
        CsvShape{"TimesRoundedToFewDigits", "Time,CH1\n0,0.5\n1.0e-9,-0.5\n2.0e-9,0.5\n3.0001e-9,-0.5\n",
                 1'000'000'000, {"CH1"}, {0.5f, -0.5f}},
        CsvShape{"NumbersWithoutHeader", "0,0.5,0.1\n1e-9,-0.5,0.1\n2e-9,0.5,0.1\n3e-9,-0.5,0.1\n",
                 1'000'000'000, {"CH1", "CH2"}, {0.5f, -0.5f}}),
    [](const testing::TestParamInfo<CsvShape>& info) { return std::string(info.param.name); });

struct BadCsv {
  const char* name;
  const char* text;
  ErrorKind kind;
  const char* message;  // a part of the message
};

class ScopeCsvBadInputTest : public testing::TestWithParam<BadCsv> {};

TEST_P(ScopeCsvBadInputTest, SaysWhatIsWrongAndWhere) {
  const BadCsv& bad = GetParam();
  try {
    lxhost::ReadScopeCsv(bad.text, "scope.csv", 0);
    FAIL() << "read without an error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), bad.kind);
    EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ScopeCsvBadInputTest,
    testing::Values(
        BadCsv{"EmptyFile", "", ErrorKind::FileFormat, "scope.csv: the file is empty"},
        BadCsv{"HeaderOnly", "Time,CH1\ns,V\n", ErrorKind::FileFormat, "no rows of numbers after the header"},
        BadCsv{"NoTimeColumnNorInterval", "CH1,CH2\n0.5,0.1\n-0.5,0.2\n0.5,0.1\n-0.5,0.2\n", ErrorKind::Capture,
               "no time column"},
        BadCsv{"TimeGoesBack", "Time,CH1\n0,0.5\n1e-9,-0.5\n2e-9,0.5\n3e-9,-0.5\n2.5e-9,0.5\n", ErrorKind::FileFormat,
               "scope.csv, line 6: time 2.5e-09 s is not after 3e-09 s"},
        BadCsv{"TimeRepeats", "Time,CH1\n0,0.5\n1e-9,-0.5\n2e-9,0.5\n3e-9,-0.5\n3e-9,0.5\n", ErrorKind::FileFormat,
               "line 6: time 3e-09 s is not after 3e-09 s"},
        BadCsv{"TextInVoltageColumn", "Time,CH1\n0,0.5\n1e-9,-0.5\n2e-9,0.5\n3e-9,-0.5\n4e-9,clipped\n",
               ErrorKind::FileFormat, "line 6, column 2 (CH1): \"clipped\" is not a number"},
        BadCsv{"RowTooShort", "Time,CH1,CH2\n0,0.5,1\n1e-9,-0.5,1\n2e-9,0.5,1\n3e-9,-0.5,1\n4e-9,0.5\n",
               ErrorKind::FileFormat, "line 6: 2 fields, expected 3"}),
    [](const testing::TestParamInfo<BadCsv>& info) { return std::string(info.param.name); });

// A DME-like square wave: +-amplitude, toggling every `period` samples,
// with the quiet line (0 V) before and after.
std::vector<float> Square(size_t samples, size_t period, float amplitude, size_t quiet) {
  std::vector<float> x(samples + 2 * quiet, 0.0f);
  for (size_t i = 0; i < samples; ++i) x[quiet + i] = ((i / period) % 2 == 0) ? amplitude : -amplitude;
  return x;
}

AnalogTrace TraceOf(std::vector<float> samples, int64_t rate = 1'000'000'000) {
  AnalogTrace trace;
  trace.sampleRate = rate;
  trace.channels.push_back({"CH1", std::move(samples)});
  return trace;
}

TEST(ComparatorTest, EveryTransitionOfABurstIsAnEdgeAtTheThresholdCrossing) {
  // 10 half bits of 40 samples: 10 transitions, the first out of the quiet line.
  const AnalogTrace trace = TraceOf(Square(400, 40, 0.5f, 200));
  const lxhost::Capture capture = lxhost::DigitizeTrace(trace, "t", {});
  std::vector<int64_t> starts;
  for (const lxhost::Run& run : capture.Runs()) starts.push_back(run.start);
  std::vector<int64_t> expected{0};
  for (int64_t k = 0; k < 10; ++k) expected.push_back(200 + 40 * k);
  EXPECT_EQ(starts, expected);
}

TEST(ComparatorTest, BurstAfterQuietTogglesWhicheverPolarityItStartsWith) {
  // Two bursts that both start positive: without the quiet state the second
  // one's first transition would be lost.
  std::vector<float> x = Square(80, 40, 0.5f, 200);
  const std::vector<float> again = Square(80, 40, 0.5f, 200);
  x.insert(x.end(), again.begin(), again.end());
  const lxhost::Capture capture = lxhost::DigitizeTrace(TraceOf(x), "t", {});
  EXPECT_EQ(capture.RunCount(), 5u);  // the initial run and two transitions per burst
}

TEST(ComparatorTest, NoiseInsideTheBandMakesNoEdges) {
  std::vector<float> x = Square(400, 40, 0.5f, 2000);
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.05f);  // 20 dB
  for (float& v : x) v += noise(random);
  const lxhost::Capture capture = lxhost::DigitizeTrace(TraceOf(x), "t", {});
  EXPECT_EQ(capture.RunCount(), 11u);
}

struct LimitCase {
  const char* name;
  std::vector<float> samples;
  lxhost::ComparatorOptions options;
  const char* message;
};

class ComparatorLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(ComparatorLimitTest, RefusedWithTheLevels) {
  const LimitCase& c = GetParam();
  try {
    lxhost::DigitizeTrace(TraceOf(c.samples), "scope.csv", c.options);
    FAIL() << "digitized without an error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Capture);
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ComparatorLimitTest,
    testing::Values(
        LimitCase{"FlatLine", std::vector<float>(1000, 0.25f), {}, "scope.csv: CH1 is a flat line: every sample is 0.25 V"},
        LimitCase{"ThresholdAboveTheSignal", Square(400, 40, 0.5f, 10), {2.0, 0.2},
                  "CH1 never crosses the comparator's band 1.9 V .. 2.1 V (samples from -0.5 V to 0.5 V)"},
        LimitCase{"BandWiderThanTheSwing", Square(400, 40, 0.5f, 10), {std::nullopt, 1.5},
                  "never crosses the comparator's band"}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(ComparatorTest, UnusedChannelBesideTheLineIsAWarning) {
  AnalogTrace trace = TraceOf(Square(400, 40, 0.5f, 200));
  trace.channels.push_back({"CH2", std::vector<float>(trace.SampleCount(), 0.01f)});
  testing::internal::CaptureStderr();
  const lxhost::Capture capture = lxhost::DigitizeTrace(trace, "two.csv", {});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(capture.RunCount(), 11u);
  EXPECT_NE(err.find("warning: two.csv: CH2 is a flat line: every sample is 0.01 V; the channel reads as 0"),
            std::string::npos)
      << err;
  trace.channels[0].samples.assign(trace.SampleCount(), 0.0f);
  try {
    lxhost::DigitizeTrace(trace, "two.csv", {});
    FAIL() << "two flat lines digitized";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Capture);
    EXPECT_NE(std::string(e.what()).find("CH1 is a flat line: every sample is 0 V (no other channel is usable either)"),
              std::string::npos)
        << e.what();
  }
}

// Inputs that the fuzz target found to break the comparator.
TEST(ComparatorTest, EdgesStayInsideTheSamplesOfANoisyShortTrace) {
  // Raw S8 pairs: the last crossing found lies before the last edge, which
  // moved the edge after it past the last sample.
  const std::string raw(
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x2c\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x94\x35\x77\xa8\x00\x02\x16"
    "\x80\x00\x69\x6e\x63\x72\x65\x6d\x73\x65\x63\x16\x80\x00\x69\x6e"
    "\x02\x00\x10\x00\x00\x00\x80\x3e\x80\x3e\x80\xa8\xc1\x80",
      78);
  const AnalogTrace trace = lxhost::ReadRawAnalog(raw, "found.raw", ":format=S8:numchannels=2", 1'000'000'000);
  try {
    const lxhost::Capture capture = lxhost::DigitizeTrace(trace, "found.raw", {});
    for (const lxhost::Run& run : capture.Runs()) EXPECT_LT(run.start, capture.End());
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Capture) << e.what();
  }
}

TEST(ComparatorTest, AveragingOfAVeryFastTraceStaysBounded) {
  // A header interval of 1e-18 s: 10^18 samples per second.
  const AnalogTrace trace = lxhost::ReadScopeCsv("Sample Interval;1,0E-18\nCH1 (mV)\n0\n500\n-500\n500\n0\n", "fast.csv", 0);
  EXPECT_GT(trace.sampleRate, 999'000'000'000'000'000);
  EXPECT_EQ(lxhost::AveragedSamples(trace.sampleRate), 5001);
  EXPECT_EQ(lxhost::AveragedSamples(1'000'000'000), 5);
  EXPECT_EQ(lxhost::AveragedSamples(100'000'000), 1);
}

TEST(ComparatorTest, ClippedSignalStillDecodesAndIsReported) {
  std::vector<float> x = Square(400, 40, 0.5f, 200);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  for (float& v : x) v = std::min(0.3f, v + noise(random));  // the top cut off at 0.3 V
  testing::internal::CaptureStderr();
  const lxhost::Capture capture = lxhost::DigitizeTrace(TraceOf(x), "scope.csv", {});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(capture.RunCount(), 11u);
  EXPECT_NE(err.find("warning: scope.csv: CH1 is clipped"), std::string::npos) << err;
  EXPECT_NE(err.find("sit at 0.3 V"), std::string::npos) << err;
}

class AnalogFileTest : public testing::Test {
 protected:
  std::string Path(const char* name) const { return QDir(dir_.path()).filePath(name).toStdString(); }
  std::string Write(const char* name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  QTemporaryDir dir_;
};

std::vector<int64_t> RunStarts(const lxhost::Capture& capture) {
  std::vector<int64_t> starts;
  for (const lxhost::Run& run : capture.Runs()) starts.push_back(run.start);
  return starts;
}

std::string Int16Samples(const std::vector<float>& x) {
  std::string bytes;
  for (float v : x) {
    const auto s = static_cast<int16_t>(std::lround(v * 32767));
    bytes.push_back(static_cast<char>(s & 0xFF));
    bytes.push_back(static_cast<char>((s >> 8) & 0xFF));
  }
  return bytes;
}

std::string U32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

TEST_F(AnalogFileTest, CsvWavAndRawOfOneSignalGiveTheSameEdges) {
  const AnalogTrace trace = TraceOf(Square(800, 40, 0.5f, 200), 1'000'000'000);
  lxhost::synth::WriteAnalogCsv(trace, Path("a.csv"));
  lxhost::synth::WriteAnalogWav(trace, Path("a.wav"));
  const std::string raw = Write("a.raw", Int16Samples(trace.channels[0].samples));
  std::string pcm = "RIFF" + U32(36 + static_cast<uint32_t>(raw.size())) + "WAVEfmt " + U32(16);
  pcm += std::string("\x01\x00\x01\x00", 4) + U32(1'000'000'000) + U32(2'000'000'000) + std::string("\x02\x00\x10\x00", 4);
  pcm += "data" + U32(static_cast<uint32_t>(Int16Samples(trace.channels[0].samples).size())) +
         Int16Samples(trace.channels[0].samples);
  const std::string pcmPath = Write("pcm16.wav", pcm);

  const std::vector<int64_t> expected = RunStarts(lxhost::DigitizeTrace(trace, "x", {}));
  ASSERT_EQ(expected.size(), 21u);
  EXPECT_EQ(RunStarts(lxhost::LoadCapture(Path("a.csv"))), expected);
  EXPECT_EQ(RunStarts(lxhost::LoadCapture(Path("a.wav"))), expected);
  EXPECT_EQ(RunStarts(lxhost::LoadCapture(pcmPath)), expected);
  EXPECT_EQ(RunStarts(lxhost::LoadCapture(raw, {0, "raw_analog:format=S16_LE:samplerate=1G"})), expected);
  EXPECT_EQ(lxhost::LoadCapture(raw, {0, "raw_analog:format=S16_LE:samplerate=1G"}).SampleRate(), 1'000'000'000);
}

// A dump of integers that reaches its converter's full scale is clipped
// however few samples sit there, in a whole read as in a stream; floats
// of the same values state no full scale and are not.
TEST_F(AnalogFileTest, ASampleAtFullScaleIsClippedInTheWholeReadAndTheStream) {
  std::vector<float> x = Square(800, 40, 0.5f, 200);
  x[220] = 1.0f;  // one sample of a high half bit at the top of the range
  const std::string path = Write("top.raw", Int16Samples(x));
  testing::internal::CaptureStderr();
  lxhost::LoadCapture(path, {0, "raw_analog:format=S16_LE:samplerate=1G"});
  const std::string whole = testing::internal::GetCapturedStderr();
  // 1 sample of 1200.
  EXPECT_NE(whole.find("warning: " + path + ": CH1 is clipped: 0.08 % of the samples sit at 1 full scale, the end "
                                            "of the range"),
            std::string::npos)
      << whole;
  testing::internal::CaptureStderr();
  const auto stream = lxhost::OpenRawAnalogStream(path, ":format=S16_LE:samplerate=1G", 0, {});
  const std::string streamed = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stream);
  EXPECT_EQ(streamed, whole.substr(0, whole.find('\n') + 1));  // the edges are counted as the stream is read

  std::string floats(x.size() * sizeof(float), '\0');
  std::memcpy(floats.data(), x.data(), floats.size());
  const std::string floatPath = Write("top.f32", floats);
  testing::internal::CaptureStderr();
  lxhost::LoadCapture(floatPath, {0, "raw_analog:format=FLOAT_LE:samplerate=1G"});
  const std::string floatErr = testing::internal::GetCapturedStderr();
  EXPECT_EQ(floatErr.find("clipped"), std::string::npos) << floatErr;
}

TEST_F(AnalogFileTest, DiffDecodesPMinusN) {
  // P and N each swing 0.25 V around 1.5 V of common mode; alone each is a
  // fair signal too, but only the difference has the full swing.
  std::string csv = "Time,P,N\n";
  const std::vector<float> d = Square(400, 40, 0.5f, 100);
  for (size_t i = 0; i < d.size(); ++i) {
    char row[96];
    std::snprintf(row, sizeof row, "%.9e,%.6f,%.6f\n", static_cast<double>(i) * 1e-9, 1.5 + d[i] / 2, 1.5 - d[i] / 2);
    csv += row;
  }
  const std::string path = Write("pn.csv", csv);
  const lxhost::Capture both = lxhost::LoadCapture(path);
  EXPECT_EQ(both.ChannelNames(), (std::vector<std::string>{"P", "N"}));
  lxhost::AnalogOptions diff;
  diff.diff = "P,N";
  const lxhost::Capture capture = lxhost::LoadCapture(path, {}, diff);
  EXPECT_EQ(capture.ChannelNames(), std::vector<std::string>{"P-N"});
  EXPECT_EQ(RunStarts(capture), RunStarts(lxhost::DigitizeTrace(TraceOf(d), "x", {})));
  diff.diff = "P,Q";
  try {
    lxhost::LoadCapture(path, {}, diff);
    FAIL();
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Usage);
    EXPECT_NE(std::string(e.what()).find("--diff: channel Q: the capture has channels 0 (P), 1 (N)"), std::string::npos)
        << e.what();
  }
}

TEST_F(AnalogFileTest, LogicCsvStaysWithLibsigrokAndDiffIsRefusedThere) {
  const std::string path = Write("logic.csv", "a,b\n0,1\n1,1\n1,0\n0,0\n");
  EXPECT_EQ(lxhost::LoadCapture(path, {1000, ""}).ChannelNames(), (std::vector<std::string>{"a", "b"}));
  lxhost::AnalogOptions diff;
  diff.diff = "a,b";
  EXPECT_THROW(lxhost::LoadCapture(path, {1000, ""}, diff), HostError);
}

// A WAV file of one format chunk (`format`, channels, bits) and `data`.
std::string Wav(uint16_t format, uint16_t channels, uint16_t bits, const std::string& data) {
  const auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  const uint32_t rate = 1'000'000'000;
  return "RIFF" + U32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + U32(16) + u16(format) + u16(channels) +
         U32(rate) + U32(rate) + u16(static_cast<uint16_t>(channels * bits / 8)) + u16(bits) + "data" +
         U32(static_cast<uint32_t>(data.size())) + data;
}

std::string Floats(const std::vector<float>& x) {
  std::string bytes(x.size() * 4, '\0');
  std::memcpy(bytes.data(), x.data(), bytes.size());
  return bytes;
}

struct BrokenWav {
  const char* name;
  std::string bytes;
  const char* message;
};

class BrokenWavTest : public AnalogFileTest, public testing::WithParamInterface<BrokenWav> {};

TEST_P(BrokenWavTest, IsRefusedWithWhatIsWrong) {
  const std::string path = Write("broken.wav", GetParam().bytes);
  try {
    lxhost::LoadCapture(path);
    FAIL() << "read without an error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::FileFormat);
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenWavTest,
    testing::Values(
        BrokenWav{"ChunkPastTheEnd", "RIFF" + U32(100) + "WAVEfmt " + U32(16) + "\x01",
                  "WAV chunk \"fmt \" at byte 12 holds 16 bytes, past the end"},
        BrokenWav{"NoDataChunk", Wav(1, 1, 16, "").substr(0, 36), "the WAV file has no data chunk"},
        BrokenWav{"CompressedFormat", Wav(2, 1, 4, std::string(8, '\0')),
                  "WAV format 2 with 4 bits per sample: expected PCM"},
        BrokenWav{"NoChannels", Wav(1, 0, 16, std::string(8, '\0')), "0 WAV channels: expected 1..128"},
        BrokenWav{"NotANumber", Wav(3, 1, 32, Floats({0.5f, -0.5f, 0.5f, std::nanf("")})),
                  "broken.wav: sample 3 of CH1 is not a finite number"}),
    [](const testing::TestParamInfo<BrokenWav>& info) { return std::string(info.param.name); });

TEST(AnalogPictureTest, VoltageAndBandLieBehindTheLevels) {
  // 202000 samples at 1 GS/s: about 8 samples per pixel column.
  const AnalogTrace trace = TraceOf(Square(200'000, 40, 0.5f, 1000));
  std::vector<lxhost::DigitizedChannel> digitized;
  const lxhost::Capture capture = lxhost::DigitizeTrace(trace, "t", {0.0, 0.2}, &digitized);
  lxhost::SvgPicture picture;
  picture.capture = &capture;
  picture.window = {0, capture.End()};
  picture.analog = &trace.channels[0].samples;
  picture.threshold = 0.0;
  picture.hysteresis = 0.2;
  const std::string svg = lxhost::RenderWaveformSvg(picture);

  QXmlStreamReader xml(QByteArray::fromStdString(svg));
  double bandTop = 0, bandHeight = 0, lowestY = 1e9, highestY = -1e9, width = 0;
  size_t analogPoints = 0;
  bool analogBeforeTrace = false, sawAnalog = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto a = xml.attributes();
    const QString cls = a.value("class").toString();
    if (xml.name() == QLatin1String("svg")) width = a.value("width").toDouble();
    if (cls == "band") bandTop = a.value("y").toDouble(), bandHeight = a.value("height").toDouble();
    if (cls == "trace") analogBeforeTrace = sawAnalog;
    if (cls != "analog") continue;
    sawAnalog = true;
    for (const QString& point : a.value("points").toString().split(' ')) {
      const double y = point.section(',', 1).toDouble();
      lowestY = std::min(lowestY, y), highestY = std::max(highestY, y);
      ++analogPoints;
    }
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_TRUE(analogBeforeTrace);
  // -0.5 .. 0.5 V over y 106 .. 40: the band of +-0.1 V is a fifth of it.
  EXPECT_NEAR(lowestY, 40, 0.01);
  EXPECT_NEAR(highestY, 106, 0.01);
  EXPECT_NEAR(bandTop, 73 - 6.6, 0.01);
  EXPECT_NEAR(bandHeight, 13.2, 0.01);
  EXPECT_GT(width, 0);
  EXPECT_LE(static_cast<double>(analogPoints), 2 * width);  // the least and greatest per column
}

}  // namespace
