// Captures that are hostile or broken: files that are not regular files,
// channel counts beyond what a capture holds, sessions with gaps or rates
// that do not fit, and the libsigrok input options of every integer type.
// Each is refused at once with one clear line, or read right.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <string>
#include <utility>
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

// A session archive of named entries, as sigrok writes one.
using Entries = std::vector<std::pair<std::string, std::string>>;

std::string Metadata(const std::string& deviceLines) {
  return "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n" + deviceLines + "unitsize=1\n";
}

constexpr char kOneProbe[] = "total probes=1\nsamplerate=100000000\ntotal analog=0\nprobe1=T1S\n";

class CaptureDir {
 public:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }
  std::string Fifo(const std::string& name) const {
    mkfifo(Path(name).c_str(), 0600);
    return Path(name);
  }
  std::string Session(const std::string& name, const Entries& entries) const {
    int error = 0;
    zip_t* archive = zip_open(Path(name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [entry, content] : entries) {
      zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
      zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);  // reads the buffers, which live until here
    return Path(name);
  }

 private:
  const lxtest::TempDir dir_{"lx_hostile"};
};

struct RefusedCase {
  const char* name;
  // Makes the file in the folder and returns its path.
  std::string (*make)(const CaptureDir&);
  LoadOptions options;
  ErrorKind kind;
  std::string message;  // after the path and ": ", its start
};

const RefusedCase kRefused[] = {
    {"FifoAsCapture", [](const CaptureDir& d) { return d.Fifo("line.vcd"); }, {}, ErrorKind::FileOpen,
     "a FIFO, not a regular file: lxhost reads a capture only from a regular file"},
    {"FifoThroughLibsigrok", [](const CaptureDir& d) { return d.Fifo("line.bin"); },
     {100'000'000, "binary"}, ErrorKind::FileOpen, "a FIFO, not a regular file"},
    {"CharacterDeviceAsBinary", [](const CaptureDir&) { return std::string("/dev/zero"); },
     {100'000'000, "binary"}, ErrorKind::FileOpen, "a character device, not a regular file"},
    {"DirectoryAsCapture", [](const CaptureDir& d) { return d.Path(""); }, {}, ErrorKind::FileOpen,
     "a directory, not a regular file"},
    {"SessionWithMoreProbesThanACaptureHolds",
     [](const CaptureDir& d) {
       return d.Session("many.sr", {{"version", "2"},
                                    {"metadata", Metadata("total probes=100000\nsamplerate=1000000\n")},
                                    {"logic-1-1", std::string(16, '\1')}});
     },
     {}, ErrorKind::FileFormat, "device 1: \"total probes=100000\": a capture holds at most 128 channels"},
    {"SessionWithManyAnalogChannels",
     [](const CaptureDir& d) {
       return d.Session("analog.sr", {{"version", "2"},
                                      {"metadata", Metadata("total probes=1\ntotal analog=5000000\n")},
                                      {"logic-1-1", std::string(16, '\1')}});
     },
     {}, ErrorKind::FileFormat, "device 1: \"total analog=5000000\": a capture holds at most 128 channels"},
    {"SessionMissingAChunk",
     [](const CaptureDir& d) {
       return d.Session("gap.sr", {{"version", "2"},
                                   {"metadata", Metadata(kOneProbe)},
                                   {"logic-1-1", std::string(8, '\1')},
                                   {"logic-1-3", std::string(8, '\0')}});
     },
     {}, ErrorKind::FileFormat,
     "logic chunk logic-1-2 is missing, before logic-1-3: the capture would end at the gap"},
    {"SessionRateBeyondSixtyThreeBits",
     [](const CaptureDir& d) {
       return d.Session("fast.sr", {{"version", "2"},
                                    {"metadata", Metadata("total probes=1\nsamplerate=9223372036854775808\n"
                                                          "total analog=0\nprobe1=T1S\n")},
                                    {"logic-1-1", std::string("\0\1\0\1", 4)}});
     },
     {}, ErrorKind::FileFormat, "sample rate 9223372036854775808 Hz: expected at most 2^63-1"},
    {"SessionConvertedPastSixtyFourBits",
     [](const CaptureDir& d) {
       return d.Session("slow.sr", {{"version", "2"},
                                    {"metadata", Metadata("total probes=1\nsamplerate=1\ntotal analog=0\n"
                                                          "probe1=T1S\n")},
                                    {"logic-1-1", std::string("\0\1\0\1", 4)}});
     },
     {4'000'000'000'000'000'000, ""}, ErrorKind::Capture,
     "4 samples at 1 Hz do not fit 64-bit sample positions at --rate 4000000000000000000"},
    {"BinaryWithMoreChannelsThanACaptureHolds",
     [](const CaptureDir& d) { return d.Write("wide.bin", std::string(64, '\x55')); },
     {100'000'000, "binary:numchannels=999999999"}, ErrorKind::Usage,
     "option numchannels=999999999: expected a whole number from 0 to 128"},
    {"CsvWithMoreLogicChannelsThanACaptureHolds",
     [](const CaptureDir& d) { return d.Write("wide.csv", "0,1\n1,0\n"); },
     {100'000'000, "csv:logic_channels=129"}, ErrorKind::Usage,
     "option logic_channels=129: expected a whole number from 0 to 128"},
    {"CsvOfThousandsOfColumns",
     [](const CaptureDir& d) {
       std::string header = "c0", row = "0";
       for (int i = 1; i < 5000; ++i) header += ",c" + std::to_string(i), row += ",1";
       return d.Write("wide.csv", header + "\n" + row + "\n" + row + "\n");
     },
     {100'000'000, ""}, ErrorKind::FileFormat,
     "line 1 has 5000 columns or more; lxhost reads CSV captures of at most 1024 columns"},
    {"CsvStartLineOutOfRange",
     [](const CaptureDir& d) { return d.Write("a.csv", "0,1\n1,0\n"); },
     {100'000'000, "csv:start_line=4294967296"}, ErrorKind::Usage,
     "option start_line=4294967296: expected a whole number from 0 to 4294967295"},
};

class RefusedCaptures : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCaptures, AtOnceWithOneClearLine) {
  const RefusedCase& c = GetParam();
  const CaptureDir dir;
  const std::string path = c.make(dir);
  try {
    lxhost::LoadCapture(path, c.options);
    FAIL() << path << " loaded";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), c.kind);
    const std::string text = e.what();
    // Usage errors name the flag, the others the file.
    const std::string start = c.kind == ErrorKind::Usage ? "format " + c.options.format + ": " : path + ": ";
    EXPECT_EQ(text.substr(0, start.size()), start) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Captures, RefusedCaptures, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
  const char* name;
  std::string content;
  std::string format;
  std::vector<std::string> channels;
  std::vector<RunLevels> runs;
  int64_t end;
};

const ReadCase kRead[] = {
    // start_line is an unsigned 32-bit option.
    {"CsvAfterHeaderLines", "made by a scope\nrow two\na,b\n0,1\n1,1\n0,0\n",
     "csv:column_formats=-,l:start_line=3", {"b"}, {{0, {0}}, {2, {}}}, 3},
    {"BinaryOfAllChannels", std::string("\x01\x80", 2) + std::string(15, '\0') + std::string(16, '\0'),
     "binary:numchannels=128", {}, {{0, {0, 15}}, {1, {}}}, 2},
    // 10 samples at 10 MHz become one at 1 MHz; the change at the last
    // sample rounds to the end, which moves past it.
    {"ConvertedToALowerRateKeepsTheLastRun", std::string(9, '\0') + "\1", "binary:numchannels=1:samplerate=10M",
     {}, {{0, {}}, {1, {0}}}, 2},
};

class ReadCaptures : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCaptures, WithTheOptionsGiven) {
  const ReadCase& c = GetParam();
  const CaptureDir dir;
  const Capture capture = lxhost::LoadCapture(dir.Write("capture.dat", c.content), LoadOptions{1'000'000, c.format});
  if (!c.channels.empty()) {
    EXPECT_EQ(capture.ChannelNames(), c.channels);
  }
  EXPECT_EQ(RunsOf(capture), c.runs);
  EXPECT_EQ(capture.End(), c.end);
}

INSTANTIATE_TEST_SUITE_P(Captures, ReadCaptures, ::testing::ValuesIn(kRead),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
