// The streamed capture: a reader thread fills a bounded window of runs that
// the fetch callbacks answer from. Its answers to the plug-in's capture
// reader must be those of the whole-file model, whatever the window's
// size and however slow the reader.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frame/tr_wave.h"
#include "host/capture/analog/binary_stream.h"
#include "host/capture/analog/scope_csv_stream.h"
#include "host/capture/analog/wav_reader.h"
#include "host/capture/capture_loader.h"
#include "host/capture/capture_stream.h"
#include "host/capture/run_window.h"
#include "host/capture/session_reader.h"
#include "host/capture/session_stream.h"
#include "host/capture/vcd_reader.h"
#include "host/decode/decode_summary.h"
#include "tests/host/capture_test_util.h"
#include "tests/process_run.h"

namespace {

using lxhost::Capture;
using lxhost::CaptureStream;
using lxhost::RunWindow;
using lxhost::SampleVector;

// One fetch as the plug-in made it and what it got.
struct Answer {
  int64_t position;
  SampleVector sample;
  int64_t next;
  bool operator==(const Answer& o) const { return position == o.position && sample == o.sample && next == o.next; }
};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
  os << a.position << "->" << a.next << " [";
  for (uint8_t b : a.sample) os << int(b) << ' ';
  return os << "]";
}

// Records every fetch that the plug-in's reader makes through another
// context fetch callback.
struct Recorder {
  lx::ContextFetchCallback callback;
  void* context;
  std::vector<Answer> answers;

  static int64_t Fetch(void* self, int64_t position, uint8_t* sample) {
    auto* r = static_cast<Recorder*>(self);
    const int64_t next = r->callback(r->context, position, sample);
    Answer answer{position, {}, next};
    std::memcpy(answer.sample.data(), sample, answer.sample.size());
    r->answers.push_back(answer);
    return next;
  }
};

struct Range {
  int64_t start, end;
};

// The fetches of the plug-in's capture reader (cTrWaveLive, as the line
// decoder drives it) over `range` of a capture that ends at `dataEnd`.
std::vector<Answer> ReaderFetches(lx::ContextFetchCallback callback, void* context, int channel, Range range,
                                  int64_t dataEnd) {
  Recorder recorder{callback, context, {}};
  lx::SettingsRecord settings{};
  settings.contextFetch = &Recorder::Fetch;
  settings.callbackContext = &recorder;
  settings.dataEnd = dataEnd;
  settings.markers[0] = dataEnd;
  lx::cTrWaveLive reader;
  reader.SetRange(&settings, range.start, range.end);
  reader.ClearChannels();
  reader.SelectChannel(channel);
  uint8_t sample[lx::kSampleVectorSize] = {};
  int64_t out = 0;
  reader.ForEachEdge(&out, sample, [](int64_t) { return true; });
  return std::move(recorder.answers);
}

std::vector<Answer> WholeFetches(const Capture& capture, int channel, Range range) {
  Capture fresh = capture;  // a cursor of its own
  return ReaderFetches(&Capture::ContextFetchCallback, &fresh, channel, range, capture.End());
}

// The fetches through a streamed capture, and its edge count over the
// range.
struct StreamedRun {
  std::vector<Answer> answers;
  int64_t edges;
  int64_t behind;
};

StreamedRun StreamedFetches(CaptureStream& stream, int channel, Range range) {
  const int64_t end = stream.Header().End();
  stream.Window().CountEdges(channel, range.start, std::min(range.end, end));
  stream.Start();
  StreamedRun run;
  run.answers = ReaderFetches(&RunWindow::ContextFetchCallback, &stream.Window(), channel, range, end);
  stream.Stop();
  run.edges = stream.Window().Edges();
  run.behind = stream.Window().FetchesBehindWindow();
  return run;
}

int ChannelToDecode(const Capture& capture) {
  const int t1s = capture.FindChannel("T1S");
  return t1s >= 0 ? t1s : 0;
}

// Ranges as the markers give them: the whole capture, one that starts
// late inside a run, one in the middle, and one past the end.
std::vector<std::pair<const char*, Range>> RangesOf(int64_t end) {
  return {{"whole", {0, end}},
          {"starts late", {end / 3 + 7, end}},
          {"middle", {end / 2 + 1, 3 * end / 4}},
          {"past the end", {end / 2, end + 1000}}};
}

// How the window is set up and fed.
struct WindowShape {
  const char* name;
  size_t chunkRuns;
  size_t chunkCount;
  bool slowReader;  // the runs come one by one with pauses, slower than the fetches
};

std::unique_ptr<RunWindow> WindowOf(const WindowShape& shape) {
  return std::make_unique<RunWindow>(shape.chunkRuns, shape.chunkCount);
}

// The runs of a whole-file capture pushed again, with a pause every few
// runs: a reader that the decoder keeps waiting for.
CaptureStream::PushRuns SlowReplay(const Capture& whole) {
  return [&whole](RunWindow& window) {
    size_t n = 0;
    for (const lxhost::Run& run : whole.Runs()) {
      window.AppendRun(run.start, run.sample);
      if (++n % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  };
}

// The captures of the golden end-to-end cases, made as run_golden.sh makes
// them.
class GoldenCaptures : public ::testing::TestWithParam<WindowShape> {
 protected:
  static void SetUpTestSuite() {
    directory_ = new QTemporaryDir;
    std::ifstream cases(std::string(LX_SOURCE_DIR) + "/tests/e2e/cases.txt");
    std::string line;
    std::set<std::string> seen;
    while (std::getline(cases, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string name, capture;
      std::getline(fields, name, '|');
      std::getline(fields, capture, '|');
      capture = capture.substr(capture.find_first_not_of(' '));
      capture = capture.substr(0, capture.find_last_not_of(' ') + 1);
      if (!seen.insert(capture).second) continue;
      if (capture.rfind("synth:", 0) != 0) {
        paths_.push_back(std::string(LX_SOURCE_DIR) + "/" + capture);
        continue;
      }
      const QString path = directory_->path() + "/" + QString::number(paths_.size());
      for (const char* extension : {".vcd", ".sr"}) {
        QStringList arguments{"synth"};
        arguments << QString::fromStdString(capture.substr(6)).split(' ', Qt::SkipEmptyParts) << "-o"
                  << path + extension;
        const lxtest::ProcessResult synth = lxtest::RunProcess(LX_HOST_PATH, arguments);
        ASSERT_EQ(synth.exitCode, 0) << capture << ": " << synth.err;
      }
      paths_.push_back((path + ".vcd").toStdString());
      sessionPaths_.push_back((path + ".sr").toStdString());
    }
  }
  static void TearDownTestSuite() {
    delete directory_;
    paths_.clear();
    sessionPaths_.clear();
  }

  static QTemporaryDir* directory_;
  static std::vector<std::string> paths_;         // the VCDs
  static std::vector<std::string> sessionPaths_;  // the synthesized ones again, as sigrok sessions
};
QTemporaryDir* GoldenCaptures::directory_ = nullptr;
std::vector<std::string> GoldenCaptures::paths_;
std::vector<std::string> GoldenCaptures::sessionPaths_;

using OpenStream = std::function<std::unique_ptr<CaptureStream>(std::unique_ptr<RunWindow> window)>;

// The streamed capture's fetches and edge counts against the whole file's,
// over every range, through a window of `shape`.
void ExpectStreamedAsWhole(const std::string& path, const Capture& whole, const OpenStream& open,
                           const WindowShape& shape) {
  const int channel = ChannelToDecode(whole);
  for (const auto& [what, range] : RangesOf(whole.End())) {
    SCOPED_TRACE(path + ", " + what);
    std::unique_ptr<CaptureStream> stream = open(WindowOf(shape));
    ASSERT_TRUE(stream) << "the golden capture should stream";
    EXPECT_EQ(stream->Header().End(), whole.End());
    EXPECT_EQ(stream->Header().ChannelNames(), whole.ChannelNames());
    EXPECT_EQ(stream->Header().SampleRate(), whole.SampleRate());
    std::unique_ptr<CaptureStream> slow;
    if (shape.slowReader) {
      slow = std::make_unique<CaptureStream>(stream->Header(), SlowReplay(whole), WindowOf(shape));
      stream.reset();
    }
    const StreamedRun streamed = StreamedFetches(slow ? *slow : *stream, channel, range);
    const std::vector<Answer> expected = WholeFetches(whole, channel, range);
    ASSERT_GT(expected.size(), 1u);
    EXPECT_EQ(streamed.answers, expected);
    EXPECT_EQ(streamed.edges, lxhost::ChannelEdges(whole, channel, range.start, std::min(range.end, whole.End())));
    EXPECT_EQ(streamed.behind, 0);
  }
}

TEST_P(GoldenCaptures, StreamedAnswersEqualTheWholeFile) {
  ASSERT_GE(paths_.size(), 2u) << "no golden captures found";
  for (const std::string& path : paths_)
    ExpectStreamedAsWhole(path, lxhost::ReadVcdFile(path),
                          [&path](std::unique_ptr<RunWindow> window) {
                            return lxhost::OpenVcdStream(path, {}, std::move(window));
                          },
                          GetParam());
}

TEST_P(GoldenCaptures, StreamedSessionsAnswerAsTheWholeFile) {
  ASSERT_GE(sessionPaths_.size(), 1u) << "no synthesized golden captures found";
  // Positions that --rate converts are the whole read's to make.
  const int64_t rate = lxhost::ReadSessionFile(sessionPaths_[0]).SampleRate();
  EXPECT_FALSE(lxhost::OpenSessionStream(sessionPaths_[0], {2 * rate, ""}));
  EXPECT_TRUE(lxhost::OpenSessionStream(sessionPaths_[0], {rate, ""}));
  for (const std::string& path : sessionPaths_)
    ExpectStreamedAsWhole(path, lxhost::ReadSessionFile(path),
                          [&path](std::unique_ptr<RunWindow> window) {
                            return lxhost::OpenSessionStream(path, {}, std::move(window));
                          },
                          GetParam());
}

INSTANTIATE_TEST_SUITE_P(Windows, GoldenCaptures,
                         ::testing::Values(WindowShape{"DefaultWindow", RunWindow::kChunkRuns, RunWindow::kChunkCount,
                                                       false},
                                           WindowShape{"TinyChunks", 5, 3, false},
                                           WindowShape{"SlowReaderTinyChunks", 7, 3, true},
                                           WindowShape{"SlowReaderDefaultWindow", 4096, 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Small VCDs whose ends differ: the streamed header tells the end exactly,
// or, where the tail cannot tell it, the file is left to the whole read.
struct EndCase {
  const char* name;
  const char* body;   // after a header of one wire '!' (channel 0) and a vector 'v' (channels 1, 2)
  int64_t end;        // the capture's end
  bool streamable;
};

constexpr const char* kHeader =
    "$timescale 10 ns $end\n$var wire 1 ! a $end\n$var wire 2 # v $end\n$enddefinitions $end\n";

const EndCase kEnds[] = {
    {"EndsMidRunAtATimePastTheLastChange", "#0 1! b00 #\n#10 0!\n#17 1!\n#40\n", 40, true},
    {"EndsOnePastChangesAfterTheLastTime", "#0 1!\n#10 0!\n#20 1!", 21, true},
    {"EndsAtATimeAfterAVectorChange", "#0 b01 #\n#10 b10 #\n#15\n", 15, true},
    {"EndsWithTrailingSpace", "#0 1!\n#12 0!\n#30\n\n  \n", 30, true},
    {"CommentAfterTheLastTime", "#0 1!\n#10 0!\n#20\n$comment #99 $end\n", 20, false},
    {"DumpoffAfterTheLastTime", "#0 1!\n#10 0!\n#20\n$dumpoff\n", 20, false},
    {"HashIdentifierOfAVectorLast", "#0 1!\n#10 0!\nb10 #\n", 11, false},
    {"NoTimeAtAll", "1!\n0!\n", 1, false},
};

class VcdEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(VcdEnds, AreToldByTheTailOrLeftToTheWholeRead) {
  const EndCase& c = GetParam();
  QTemporaryDir directory;
  const std::string path = directory.path().toStdString() + "/end.vcd";
  {
    std::ofstream out(path);
    out << kHeader << c.body;
  }
  const Capture whole = lxhost::ReadVcdFile(path);
  ASSERT_EQ(whole.End(), c.end);
  std::unique_ptr<CaptureStream> stream = lxhost::OpenVcdStream(path, {}, std::make_unique<RunWindow>(1, 3));
  ASSERT_EQ(stream != nullptr, c.streamable);
  if (!stream) return;
  EXPECT_EQ(stream->Header().End(), c.end);
  for (int channel : {0, 1, 2}) {
    for (const auto& [what, range] : RangesOf(c.end)) {
      SCOPED_TRACE(std::string(what) + ", channel " + std::to_string(channel));
      stream = lxhost::OpenVcdStream(path, {}, std::make_unique<RunWindow>(1, 3));
      const StreamedRun streamed = StreamedFetches(*stream, channel, range);
      EXPECT_EQ(streamed.answers, WholeFetches(whole, channel, range));
      EXPECT_EQ(streamed.edges, lxhost::ChannelEdges(whole, channel, range.start, std::min(range.end, c.end)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tails, VcdEnds, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// Analog captures, streamed through the comparator: the runs of a whole
// read, through the default window and one that keeps the reader waiting
// for room. Scope CSV, WAV and raw dumps of one channel; of the two wires P
// and N, whose edges fall on the same and on neighbouring samples; their
// difference; a flat third channel beside a usable one; and integers that
// clip at full scale.
struct AnalogFile {
  const char* name;
  const char* format;  // --format; empty: by the extension or content
  const char* diff;
};

class AnalogStreams : public ::testing::TestWithParam<WindowShape> {
 protected:
  static void SetUpTestSuite() {
    directory_ = new QTemporaryDir;
    const QStringList synth{"synth", "--demo", "--rate", "500M", "--snr-db", "20", "--amplitudes", "0.6,0.2,0.4,0.6"};
    for (const char* type : {"csv", "wav"}) {
      const QString extension = QString(".") + type;
      ASSERT_EQ(lxtest::RunProcess(LX_HOST_PATH, synth + QStringList{"--analog", type, "-o", Path("line") + extension})
                    .exitCode,
                0);
      ASSERT_EQ(lxtest::RunProcess(LX_HOST_PATH, synth + QStringList{"--analog", type, "-o", Path("wires") + extension,
                                                                     "--common-mode", "2.5"})
                    .exitCode,
                0);
    }
    // The line beside a channel that never moves, after the header's
    // title and sample interval.
    std::ifstream in(Path("line.csv").toStdString());
    std::ofstream out(Path("flat.csv").toStdString());
    std::string row;
    for (size_t i = 0; std::getline(in, row); ++i) out << row << (i < 2 ? "\n" : i == 2 ? ",Flat (V)\n" : ",0.25\n");
    // The wires' floats as they are, and the line as 16-bit integers
    // amplified until its bursts clip.
    const std::string wires = WavData("wires.wav");
    std::ofstream(Path("wires.raw").toStdString(), std::ios::binary) << wires;
    const std::string line = WavData("line.wav");
    std::string clipped;
    for (size_t at = 0; at + 4 <= line.size(); at += 4) {
      float v;
      std::memcpy(&v, line.data() + at, sizeof v);
      const auto sample = static_cast<int16_t>(std::clamp(std::lround(v * 32768 * 2.5), -32768L, 32767L));
      clipped.append(reinterpret_cast<const char*>(&sample), sizeof sample);
    }
    std::ofstream(Path("clipped.raw").toStdString(), std::ios::binary) << clipped;
  }
  static void TearDownTestSuite() { delete directory_; }
  static QString Path(const char* name) { return directory_->path() + "/" + name; }
  static std::string WavData(const char* name) {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    const lxhost::BinaryLayout layout = lxhost::WavLayout(view, name);
    return std::string(view.substr(layout.dataOffset, layout.dataBytes));
  }
  static std::unique_ptr<CaptureStream> Open(const std::string& path, const AnalogFile& f,
                                             const lxhost::AnalogOptions& analog, std::unique_ptr<RunWindow> window) {
    const std::string format = f.format;
    if (format.rfind("raw_analog", 0) == 0)
      return lxhost::OpenRawAnalogStream(path, format.substr(format.find(':')), 0, analog, std::move(window));
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0)
      return lxhost::OpenWavStream(path, analog, std::move(window));
    return lxhost::OpenScopeCsvStream(path, 0, analog, std::move(window));
  }
  static QTemporaryDir* directory_;
};
QTemporaryDir* AnalogStreams::directory_ = nullptr;

TEST_P(AnalogStreams, AnswerAsTheWholeRead) {
  constexpr AnalogFile kFiles[] = {
      {"line.csv", "", ""},
      {"wires.csv", "", ""},
      {"wires.csv", "", "P,N"},
      {"flat.csv", "", ""},
      {"line.wav", "", ""},
      {"wires.wav", "", ""},
      {"wires.wav", "", "CH1,CH2"},
      {"wires.raw", "raw_analog:format=FLOAT_LE:numchannels=2:samplerate=500M", "0,1"},
      {"clipped.raw", "raw_analog:format=S16_LE:samplerate=500M", ""},
  };
  for (const AnalogFile& f : kFiles) {
    const std::string path = Path(f.name).toStdString();
    lxhost::AnalogOptions analog;
    analog.diff = f.diff;
    SCOPED_TRACE(path + " " + f.diff);
    lxhost::LoadOptions load;
    load.format = f.format;
    const Capture whole = lxhost::LoadCapture(path, load, analog);
    ExpectStreamedAsWhole(path, whole,
                          [&](std::unique_ptr<RunWindow> window) { return Open(path, f, analog, std::move(window)); },
                          GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, AnalogStreams,
                         ::testing::Values(WindowShape{"DefaultWindow", RunWindow::kChunkRuns, RunWindow::kChunkCount,
                                                       false},
                                           WindowShape{"TinyChunks", 5, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A malformed body is the stream's error, with the whole read's message;
// the fetches see the data end where the reader stopped: every run before
// the bad token, however many batches of runs they fill.
TEST(CaptureStreamErrors, MalformedBodyIsTheStreamsErrorWithTheWholeReadsMessage) {
  constexpr int kGoodRuns = 1500;
  QTemporaryDir directory;
  const std::string path = directory.path().toStdString() + "/bad.vcd";
  {
    std::ofstream out(path);
    out << kHeader;
    for (int i = 0; i < kGoodRuns; ++i) out << '#' << 10 * i << ' ' << (i & 1) << "!\n";
    out << "#5 1!\n#99999 0!\n";
  }
  std::string wholeError;
  try {
    lxhost::ReadVcdFile(path);
  } catch (const std::exception& e) {
    wholeError = e.what();
  }
  ASSERT_NE(wholeError, "");
  std::unique_ptr<CaptureStream> stream = lxhost::OpenVcdStream(path, {}, std::make_unique<RunWindow>(64, 3));
  ASSERT_TRUE(stream);
  stream->Start();
  SampleVector sample{};
  std::vector<int64_t> starts;
  for (int64_t position = 0; position >= 0; position = stream->Window().Fetch(position, sample.data()))
    starts.push_back(position);
  stream->Stop();
  try {
    stream->RethrowError();
    FAIL() << "no error from the stream";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), wholeError);
  }
  // The run at the last good time waits for the time after it, which is
  // the bad one.
  ASSERT_EQ(starts.size(), size_t{kGoodRuns - 1});
  EXPECT_EQ(starts.back(), 10 * (kGoodRuns - 2));
}

// --- the window itself ------------------------------------------------------

SampleVector Levels(uint8_t low) {
  SampleVector v{};
  v[0] = low;
  return v;
}

// One fetch of a sequence: the position asked and the answer expected.
struct Step {
  int64_t position;
  uint8_t level;  // byte 0 of the sample
  int64_t next;
};

struct WindowCase {
  const char* name;
  std::vector<Step> steps;
  int64_t behind;  // fetches answered from the window's start
};

// Runs at 100, 110, ..., 290 with byte 0 = (start / 10) & 0xFF: 20 runs in
// chunks of 2, 3 chunks: the fetch side holds 4 runs at most.
Capture TwentyRuns() {
  Capture capture;
  capture.AddChannel("a");
  for (int64_t start = 100; start < 300; start += 10) capture.AppendRun(start, Levels(uint8_t(start / 10)));
  capture.SetEnd(300);
  return capture;
}

const WindowCase kWindowCases[] = {
    {"ForwardScan", {{100, 10, 110}, {110, 11, 120}, {120, 12, 130}, {280, 28, 290}, {290, 29, -1}}, 0},
    {"BeforeTheFirstRunReadsZero", {{0, 0, 100}, {50, 0, 100}, {100, 10, 110}}, 0},
    {"InsideRunsAndJumpsAhead", {{105, 10, 110}, {199, 19, 200}, {200, 20, 210}, {265, 26, 270}}, 0},
    {"GuardRetryAtTheSamePosition", {{100, 10, 110}, {150, 15, 160}, {150, 15, 160}, {160, 16, 170}}, 0},
    {"StepBackInsideTheWindow", {{100, 10, 110}, {170, 17, 180}, {165, 16, 170}, {180, 18, 190}}, 0},
    {"StepBackBehindTheWindow", {{100, 10, 110}, {250, 25, 260}, {120, 24, 250}, {250, 25, 260}}, 1},
    {"PastTheEndIsTheLastRun", {{100, 10, 110}, {5000, 29, -1}, {290, 29, -1}}, 0},
};

class WindowFetches : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowFetches, AnswerAsTheCaptureAndCountWhatIsBehind) {
  const WindowCase& c = GetParam();
  const Capture whole = TwentyRuns();
  CaptureStream stream(Capture(), SlowReplay(whole), std::make_unique<RunWindow>(2, 3));
  stream.Start();
  for (const Step& step : c.steps) {
    SCOPED_TRACE("fetch at " + std::to_string(step.position));
    SampleVector sample{};
    EXPECT_EQ(stream.Window().Fetch(step.position, sample.data()), step.next);
    EXPECT_EQ(sample, Levels(step.level));
  }
  stream.Stop();
  EXPECT_EQ(stream.Window().FetchesBehindWindow(), c.behind);
}

INSTANTIATE_TEST_SUITE_P(Sequences, WindowFetches, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Windows of every shape, with either side the slower one: the fetches
// reach the end of the data with every run, and a reader out of room and a
// fetch waiting for runs never wait for each other. A stream that stalls is
// stopped (which ends both sides) and fails the case.
struct ShapeCase {
  const char* name;
  size_t chunkRuns;
  size_t chunkCount;
  bool slowFetch;  // the fetch side pauses now and then: the reader runs out of room
};

class WindowShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(WindowShapes, FetchesReachTheEndWithEveryRun) {
  constexpr int64_t kRuns = 3000;
  const ShapeCase& c = GetParam();
  Capture whole;
  whole.AddChannel("a");
  for (int64_t start = 0; start < kRuns; ++start) whole.AppendRun(3 * start, Levels(uint8_t(start & 1 ? 1 : 2)));
  whole.SetEnd(3 * kRuns);
  const auto replay = [&whole](RunWindow& window) {
    const std::vector<lxhost::Run>& runs = whole.Runs();
    for (size_t i = 0; i < runs.size(); i += 100)
      window.AppendRuns(runs.data() + i, std::min<size_t>(100, runs.size() - i));
  };
  CaptureStream stream(Capture(), replay, std::make_unique<RunWindow>(c.chunkRuns, c.chunkCount));
  stream.Start();
  std::future<int64_t> fetched = std::async(std::launch::async, [&stream, &c] {
    SampleVector sample{};
    int64_t runs = 0;
    for (int64_t position = 0; position >= 0; ++runs) {
      position = stream.Window().Fetch(position, sample.data());
      if (c.slowFetch && runs % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return runs;
  });
  const bool ended = fetched.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  stream.Stop();
  ASSERT_TRUE(ended) << "the stream stalled";
  EXPECT_EQ(fetched.get(), kRuns);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowShapes,
                         ::testing::Values(ShapeCase{"ManySmallChunks", 4, 16, false},
                                           ShapeCase{"ManySmallChunksSlowFetch", 4, 16, true},
                                           ShapeCase{"OddChunkCountSlowFetch", 7, 5, true},
                                           ShapeCase{"SmallestWindow", 1, 3, false},
                                           ShapeCase{"SmallestWindowSlowFetch", 1, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that is stopped while the fetch waits for a reader that never
// finishes: the fetch ends the data, and stopping the stream ends the
// reader thread, which unwinds at its next chunk.
TEST(CaptureStreamStop, AbortWhileTheFetchWaitsEndsTheDataAndTheReader) {
  std::atomic<bool> unwound{false};
  auto endless = [&unwound](RunWindow& window) {
    try {
      for (int64_t start = 0;; ++start) {
        window.AppendRun(start, Levels(uint8_t(start & 1)));
        if (start > 100) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } catch (const RunWindow::Closed&) {
      unwound = true;
      throw;
    }
  };
  CaptureStream stream(Capture(), endless, std::make_unique<RunWindow>(16, 3));
  int32_t abortFlag = 0;
  stream.Window().SetAbortFlag(&abortFlag);
  stream.Start();
  std::thread stopper([&abortFlag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    __atomic_store_n(&abortFlag, 1, __ATOMIC_RELAXED);
  });
  SampleVector sample{};
  int64_t position = 0;
  int64_t fetches = 0;
  while (position >= 0) {
    position = stream.Window().Fetch(position, sample.data());
    ++fetches;
  }
  stopper.join();
  EXPECT_GT(fetches, 100);
  stream.Stop();
  EXPECT_TRUE(unwound);
  EXPECT_EQ(stream.Window().Fetch(fetches + 1000, sample.data()), -1) << "the data stays ended";
}

// Stopping a stream whose reader waits for room (the fetch side took
// nothing) ends the reader too; so does destroying the stream.
TEST(CaptureStreamStop, ReaderWaitingForRoomEndsWhenStopped) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "stopped");
    std::atomic<int64_t> appended{0};
    auto eager = [&appended](RunWindow& window) {
      for (int64_t start = 0;; ++start, ++appended) window.AppendRun(start, Levels(uint8_t(start & 1)));
    };
    auto stream = std::make_unique<CaptureStream>(Capture(), eager, std::make_unique<RunWindow>(8, 3));
    stream->Start();
    while (appended < 8 * 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(appended.load(), 8 * 3) << "the reader went past its window";
    if (destroy)
      stream.reset();
    else
      stream->Stop();
  }
}

}  // namespace
