// The synthesizer's files: VCD and sigrok session files read back by
// sigrok-cli, the PCAP reader's errors, the demo scenario as tshark
// dissects it, and the lxhost synth command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/capture/sigrok_reader.h"
#include "host/capture/vcd_reader.h"
#include "host/error.h"
#include "host/synth/demo_scenario.h"
#include "host/synth/pcap_file_writer.h"
#include "host/synth/pcap_reader.h"
#include "host/synth/sigrok_session_writer.h"
#include "host/synth/synthesizer.h"
#include "host/synth/vcd_writer.h"
#include "tests/host/line_reader.h"
#include "tests/temp_dir.h"

namespace lxhost::synth {
namespace {

struct Result {
  int status;
  std::string output;  // standard output and standard error
};

Result RunCommand(const std::string& command) {
  Result r{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// The number of level changes of channel `name` in the VCD that sigrok-cli
// makes of `file`, or -1 when it fails.
long SigrokEdges(const std::string& file, const std::string& name) {
  const Result r = RunCommand("sigrok-cli -i '" + file + "' -O vcd");
  if (r.status != 0) return -1;
  std::istringstream in(r.output);
  std::string token, id;
  std::vector<std::string> var;
  bool data = false, seen = false;
  char last = 0;
  long changes = 0;
  while (in >> token) {
    if (!data) {
      if (token == "$var") var.clear();
      var.push_back(token);
      if (token == "$end" && var.size() == 6 && var[0] == "$var" && var[4] == name) id = var[3];
      if (token == "$enddefinitions") data = true;
      continue;
    }
    if (token.size() < 2 || (token[0] != '0' && token[0] != '1') || token.substr(1) != id) continue;
    if (seen && token[0] != last) ++changes;
    last = token[0], seen = true;
  }
  return id.empty() ? -1 : changes;
}

// --- Files read back by sigrok-cli --------------------------------------

struct FileCase {
  const char* name;
  int64_t rate;
  int extraChannels;
  int signalChannel;
};

class SynthFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(SynthFiles, SigrokCliSeesEveryEdgeOfTheLine) {
  const FileCase& c = GetParam();
  SynthOptions options;
  options.timing.sampleRate = c.rate;
  options.timing.jitterPs = 3'000;
  options.extraChannels = c.extraChannels;
  options.signalChannel = c.signalChannel;
  const std::vector<Frame> frames = DemoFrames();
  const lxtest::TempDir dir("lx_synth");
  ASSERT_FALSE(dir.Path().empty());
  const Capture capture = SynthesizeCapture(frames, options);
  const auto edges = static_cast<long>(testing::SignalEdges(capture, c.signalChannel).size());

  SigrokSessionWriter sr(dir.File("line.sr"));
  const SynthStats stats = Synthesize(frames, options, sr);  // streams, no Capture
  EXPECT_EQ(static_cast<long>(stats.signalEdges), edges);
  WriteVcd(capture, dir.File("line.vcd"));

  EXPECT_EQ(SigrokEdges(dir.File("line.sr"), "T1S"), edges);
  EXPECT_EQ(SigrokEdges(dir.File("line.vcd"), "T1S"), edges);
  EXPECT_FALSE(Exists(dir.File("line.sr.samples.part")));
  EXPECT_FALSE(Exists(dir.File("line.vcd.part")));

  const Result show = RunCommand("sigrok-cli -i '" + dir.File("line.sr") + "' --show");
  EXPECT_NE(show.output.find("Samplerate: " + std::to_string(c.rate)), std::string::npos) << show.output;
  EXPECT_NE(show.output.find("Logic sample count: " + std::to_string(capture.End())), std::string::npos)
      << show.output;
}

INSTANTIATE_TEST_SUITE_P(Synth, SynthFiles,
                         ::testing::Values(FileCase{"OneChannel100M", 100'000'000, 0, 0},
                                           FileCase{"FourChannels250M", 250'000'000, 3, 2},
                                           FileCase{"TwelveChannels50M", 50'000'000, 11, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SynthVcd, OurVcdReaderGivesBackTheSameRuns) {
  for (int64_t rate : {100'000'000, 250'000'000}) {
    SCOPED_TRACE(rate);
    SynthOptions options;
    options.timing.sampleRate = rate;
    options.extraChannels = 2;
    const Capture written = SynthesizeCapture(DemoFrames(), options);
    const lxtest::TempDir dir("lx_synth");
  ASSERT_FALSE(dir.Path().empty());
    WriteVcd(written, dir.File("l.vcd"));
    VcdOptions read;
    read.rate = rate;  // 250 MS/s is stored with a 1 ns timescale
    const Capture back = ReadVcdFile(dir.File("l.vcd"), read);
    EXPECT_EQ(back.SampleRate(), rate);
    EXPECT_EQ(back.ChannelNames(), written.ChannelNames());
    EXPECT_EQ(back.End(), written.End());
    ASSERT_EQ(back.RunCount(), written.RunCount());
    for (size_t i = 0; i < back.RunCount(); ++i) {
      ASSERT_EQ(back.Runs()[i].start, written.Runs()[i].start) << i;
      ASSERT_EQ(back.Runs()[i].sample, written.Runs()[i].sample) << i;
    }
  }
}

TEST(SynthSigrokSession, OurSigrokReaderGivesBackTheSameRunsAcrossChunks) {
  // 40 frames of 1500 bytes at 100 MS/s: about 4.9 million samples of two
  // bytes, three logic-1-N files.
  std::vector<Frame> frames(40);
  for (size_t i = 0; i < frames.size(); ++i) frames[i].bytes.assign(1500, static_cast<uint8_t>(i * 37));
  SynthOptions options;
  options.extraChannels = 9;
  options.signalChannel = 4;
  options.extraPeriodPs = 5'000'000;
  const Capture written = SynthesizeCapture(frames, options);
  const lxtest::TempDir dir("lx_synth");
  ASSERT_FALSE(dir.Path().empty());
  WriteSigrokSession(written, dir.File("l.sr"));
  const Result list = RunCommand("unzip -l '" + dir.File("l.sr") + "'");
  EXPECT_NE(list.output.find("logic-1-3"), std::string::npos) << list.output;

  const Capture back = ReadSigrokSession(dir.File("l.sr"));
  EXPECT_EQ(back.SampleRate(), written.SampleRate());
  EXPECT_EQ(back.ChannelNames(), written.ChannelNames());
  EXPECT_EQ(back.End(), written.End());
  ASSERT_EQ(back.RunCount(), written.RunCount());
  for (size_t i = 0; i < back.RunCount(); ++i) {
    ASSERT_EQ(back.Runs()[i].start, written.Runs()[i].start) << i;
    ASSERT_EQ(back.Runs()[i].sample, written.Runs()[i].sample) << i;
  }
}

TEST(SynthVcd, TimescaleIsTheSamplePeriodWhenItCanBe) {
  struct Row {
    int64_t rate;
    const char* text;
    int64_t unitsPerSample;
  };
  for (const Row& row : {Row{100'000'000, "10 ns", 1}, Row{1'000'000'000, "1 ns", 1},
                         Row{20'000'000, "10 ns", 5}, Row{250'000'000, "1 ns", 4},
                         Row{40'000'000, "1 ns", 25}, Row{300'000'000, "1 ps", 0}}) {
    SCOPED_TRACE(row.rate);
    const VcdTimescale ts = ChooseVcdTimescale(row.rate);
    EXPECT_EQ(ts.text, row.text);
    EXPECT_EQ(ts.unitsPerSample, row.unitsPerSample);
  }
}

// --- PCAP reader --------------------------------------------------------

std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> PcapBytes(uint32_t magic, uint32_t linkType,
                               const std::vector<std::vector<uint8_t>>& records, uint32_t cutOriginal = 0) {
  std::vector<uint8_t> out = Le32(magic);
  for (uint8_t b : {2, 0, 4, 0}) out.push_back(b);
  for (uint32_t v : {0u, 0u, 65535u, linkType}) {
    const auto le = Le32(v);
    out.insert(out.end(), le.begin(), le.end());
  }
  uint32_t t = 5;
  for (const auto& r : records) {
    for (uint32_t v : {t, 1500u, static_cast<uint32_t>(r.size()), static_cast<uint32_t>(r.size()) + cutOriginal}) {
      const auto le = Le32(v);
      out.insert(out.end(), le.begin(), le.end());
    }
    out.insert(out.end(), r.begin(), r.end());
    ++t;
  }
  return out;
}

std::vector<uint8_t> Swapped(std::vector<uint8_t> file) {
  // Global header fields and every record header, byte-swapped.
  auto swap = [&](size_t at, size_t size) { std::reverse(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + size)); };
  swap(0, 4), swap(4, 2), swap(6, 2), swap(8, 4), swap(12, 4), swap(16, 4), swap(20, 4);
  for (size_t at = 24; at < file.size();) {
    std::vector<uint8_t> len(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(at + 12));
    const uint32_t size = len[0] | len[1] << 8 | len[2] << 16 | static_cast<uint32_t>(len[3]) << 24;
    for (size_t f = 0; f < 4; ++f) swap(at + 4 * f, 4);
    at += 16 + size;
  }
  return file;
}

TEST(SynthPcapReader, ReadsBothByteOrdersAndNanosecondStamps) {
  const std::vector<uint8_t> a(60, 0xAB), b(14, 0x01);
  for (const auto& [name, file, us] :
       std::vector<std::tuple<const char*, std::vector<uint8_t>, uint64_t>>{
           {"little", PcapBytes(0xA1B2C3D4u, 1, {a, b}), 5'001'500},
           {"big", Swapped(PcapBytes(0xA1B2C3D4u, 1, {a, b})), 5'001'500},
           {"nano", PcapBytes(0xA1B23C4Du, 1, {a, b}), 5'000'001}}) {
    SCOPED_TRACE(name);
    const std::vector<PcapPacket> packets = ParsePcap(file, name);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].bytes, a);
    EXPECT_EQ(packets[1].bytes, b);
    EXPECT_EQ(packets[0].timestampUs, us);
  }
}

struct BadPcap {
  const char* name;
  std::vector<uint8_t> file;
  const char* message;
};

class SynthPcapErrors : public ::testing::TestWithParam<BadPcap> {};

TEST_P(SynthPcapErrors, AreFileFormatErrorsNamingTheFile) {
  try {
    ParsePcap(GetParam().file, "in.pcap");
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::FileFormat);
    EXPECT_NE(std::string(e.what()).find("in.pcap: "), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t drop) {
  v.resize(v.size() - drop);
  return v;
}

const std::vector<uint8_t> kFrame(60, 0x11);

INSTANTIATE_TEST_SUITE_P(
    Synth, SynthPcapErrors,
    ::testing::Values(
        BadPcap{"Empty", {}, "global header at offset 0 needs 24 bytes"},
        BadPcap{"ShortHeader", Cut(PcapBytes(0xA1B2C3D4u, 1, {}), 4), "global header"},
        BadPcap{"BadMagic", PcapBytes(0x12345678u, 1, {}), "bad magic 0x12345678"},
        BadPcap{"Pcapng", PcapBytes(0x0A0D0D0Au, 1, {}), "pcapng is not supported"},
        BadPcap{"NotEthernet", PcapBytes(0xA1B2C3D4u, 105, {kFrame}), "link type 105"},
        BadPcap{"TruncatedRecordHeader", Cut(PcapBytes(0xA1B2C3D4u, 1, {kFrame}), 70), "record 1 header"},
        BadPcap{"TruncatedRecordData", Cut(PcapBytes(0xA1B2C3D4u, 1, {kFrame, kFrame}), 1), "record 2 data"},
        BadPcap{"CutBySnapLength", PcapBytes(0xA1B2C3D4u, 1, {kFrame}, 40), "holds 60 of its 100 bytes"},
        BadPcap{"ShorterThanHeader", PcapBytes(0xA1B2C3D4u, 1, {std::vector<uint8_t>(13, 0)}),
                "less than an Ethernet header"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SynthPcapReader, MissingFileIsAnOpenError) {
  try {
    ReadPcapFile("/nonexistent/x.pcap");
    FAIL();
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::FileOpen);
    EXPECT_NE(std::string(e.what()).find("/nonexistent/x.pcap"), std::string::npos);
  }
}

TEST(SynthPcapReader, ReadsWhatTheFrameWriterWrites) {
  const lxtest::TempDir dir("lx_synth");
  ASSERT_FALSE(dir.Path().empty());
  const std::vector<Frame> frames = DemoFrames();
  WritePcapFile(dir.File("f.pcap"), frames, 1'700'000'000'000'000);
  const std::vector<PcapPacket> packets = ReadPcapFile(dir.File("f.pcap"));
  ASSERT_EQ(packets.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(packets[i].bytes, frames[i].bytes) << i;
  EXPECT_EQ(packets[2].timestampUs, 1'700'000'000'000'002u);
}

// --- Demo scenario as tshark dissects it --------------------------------

TEST(SynthDemo, TsharkDissectsEveryFrameWithoutErrors) {
  if (RunCommand("command -v tshark").status != 0) GTEST_SKIP() << "tshark not installed";
  const lxtest::TempDir dir("lx_synth");
  ASSERT_FALSE(dir.Path().empty());
  WritePcapFile(dir.File("demo.pcap"), DemoFrames(), 0);
  const std::string tshark = "tshark -r '" + dir.File("demo.pcap") +
                             "' -d udp.port==30490,someip -d udp.port==30501,someip -d udp.port==30502,someip"
                             " -o ip.check_checksum:TRUE -o udp.check_checksum:TRUE";
  const Result summary = RunCommand(tshark);
  ASSERT_EQ(summary.status, 0) << summary.output;
  for (const char* expected : {"ARP", "[Offer]", "[Find]", "[Subscribe]", "[SubscribeAck]",
                               "Method ID: 0x0042", "ICMPv6", "Echo (ping) request"})
    EXPECT_NE(summary.output.find(expected), std::string::npos) << expected << "\n" << summary.output;

  const Result fields = RunCommand(tshark + " -T fields -e someipsd.option.port -e someipsd.entry.eventgroupid");
  EXPECT_NE(fields.output.find("30501"), std::string::npos) << fields.output;  // offer's endpoint
  EXPECT_NE(fields.output.find("30502\t0x0001"), std::string::npos) << fields.output;  // subscribe

  // Checksum status: 1 good, 0 bad; one line per IPv4/UDP frame.
  const Result sums = RunCommand(tshark + " -Y udp -T fields -E separator=, -e ip.checksum.status -e udp.checksum.status");
  EXPECT_NE(sums.output.find("1,1"), std::string::npos) << sums.output;
  for (const char* bad : {"0,", ",0"}) EXPECT_EQ(sums.output.find(bad), std::string::npos) << sums.output;

  const Result expert = RunCommand(tshark + " -q -z expert");
  EXPECT_EQ(expert.output.find("Malformed"), std::string::npos) << expert.output;
  EXPECT_EQ(expert.output.find("Error"), std::string::npos) << expert.output;
}

// --- The command line ---------------------------------------------------

TEST(SynthCommand, WritesTheDemoAndItsFrames) {
  const lxtest::TempDir dir("lx_synth");
  ASSERT_FALSE(dir.Path().empty());
  const Result r = RunCommand(std::string(LX_HOST_PATH) + " synth --demo -o '" + dir.File("d.vcd") +
                       "' --frames-pcap '" + dir.File("d.pcap") + "' --extra-channels 2");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("13 frames"), std::string::npos) << r.output;
  EXPECT_EQ(ReadPcapFile(dir.File("d.pcap")).size(), 13u);

  const Result again = RunCommand(std::string(LX_HOST_PATH) + " synth --pcap '" + dir.File("d.pcap") + "' -o '" +
                           dir.File("p.sr") + "' --repeat 2 --no-plca");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("26 frames, 26 bursts"), std::string::npos) << again.output;
}

struct BadCommand {
  const char* name;
  std::string arguments;
  int status;
  const char* message;
};

class SynthCommandErrors : public ::testing::TestWithParam<BadCommand> {};

TEST_P(SynthCommandErrors, ExitWithAMessageAndLeaveNoFile) {
  const lxtest::TempDir dir("lx_synth");
  ASSERT_FALSE(dir.Path().empty());
  {
    std::ofstream(dir.File("bad.pcap")) << "not a capture file at all";
  }
  std::string args = GetParam().arguments;
  for (size_t at; (at = args.find("DIR/")) != std::string::npos;) args.replace(at, 4, dir.File(""));
  const Result r = RunCommand(std::string(LX_HOST_PATH) + " synth " + args);
  EXPECT_EQ(r.status, GetParam().status) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir.File("out.vcd")));
  EXPECT_FALSE(Exists(dir.File("out.vcd.part")));
}

INSTANTIATE_TEST_SUITE_P(
    Synth, SynthCommandErrors,
    ::testing::Values(
        BadCommand{"RateWithoutWindows", "--demo -o DIR/out.vcd --rate 29M", 2, "29000000 Hz"},
        BadCommand{"BadRate", "--demo -o DIR/out.vcd --rate fast", 2, "--rate fast"},
        BadCommand{"UnknownFormat", "--demo -o DIR/out.txt", 2, "give --format"},
        BadCommand{"TwoInputs", "--demo --pcap DIR/bad.pcap -o DIR/out.vcd", 2, "Exactly 1 option"},
        BadCommand{"BadPcap", "--pcap DIR/bad.pcap -o DIR/out.vcd", 1, "bad.pcap: bad magic"},
        BadCommand{"UnwritableOutput", "--demo -o DIR/missing/out.vcd", 3, "cannot create"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lxhost::synth
