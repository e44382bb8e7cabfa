// An analog capture of a synthesized bus decodes to what the digital
// capture of the same bus does: the same items, report rows and PCAP
// packets (positions and times aside: the comparator finds each edge
// within a sample or two of where the digital capture has it).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "host/synth/pcap_reader.h"
#include "tests/process_run.h"

namespace {

// Each case's text fields reach the synth command line unchanged. Rows are filled by position, so
// a row that sets plcaScenario has to spell out commonMode first, as "" when the capture holds the
// difference.
struct AnalogCase {
  const char* name;
  const char* format;  // csv or wav
  const char* snrDb;   // "" : no noise
  const char* amplitudes;
  const char* offsets;
  const char* riseNs;
  const char* commonMode = "";  // "": the difference; else the wires P and N, decoded with --diff P,N
  bool plcaScenario = false;    // the bus of kScenario instead of the demo's
};

// Nodes 3:1 apart, one that takes its level from --amplitudes and --offsets,
// one that sends bursts of frames.
constexpr char kScenario[] = R"({"cycles": 30, "nodes": [
    {"id": 0, "mac": "02:00:00:00:00:01", "frames_per_cycle": 0.5, "amplitude": 0.6, "offset": 0.01},
    {"id": 1, "mac": "02:00:00:00:00:02", "frames_per_cycle": 0.7, "amplitude": 0.2, "offset": -0.02},
    {"id": 2, "mac": "02:00:00:00:00:03", "frames_per_cycle": 1.5, "burst_count": 1, "amplitude": 0.4},
    {"id": 4, "mac": "02:00:00:00:00:05", "frames_per_cycle": 0.4, "payload": 300}]})";

// Each line without its first two tab- or comma-separated fields (the
// position or clock and the time).
std::string WithoutTimes(const std::string& text, char separator) {
  // The cut lands on the second separator and the rest of the line is kept:
  // "120<tab>0.5<tab>A<tab>B" becomes "A<tab>B". A line with fewer than two separators stays
  // whole, so it still takes part in the comparison. A header line loses its first two names in
  // the same way.
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    size_t cut = line.find(separator);
    cut = cut == std::string::npos ? cut : line.find(separator, cut + 1);
    // A newline follows each line, even if the file's last one had none, so a missing final
    // newline makes no difference to the comparison.
    out += (cut == std::string::npos ? line : line.substr(cut + 1)) + "\n";
  }
  return out;
}

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string
// rather than an error, which is why the tests check exit codes before they compare text.
std::string ReadText(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::vector<uint8_t>> PcapPackets(const QString& directory) {
  const QStringList files = QDir(directory).entryList({"*.pcap"}, QDir::Files);
  // The name of the PCAP file need not be known, but there must be exactly one. None or several
  // gives an empty list, which the test's minimum packet count rejects for the digital capture and
  // the comparison then rejects for the analog one.
  if (files.size() != 1) return {};
  std::vector<std::vector<uint8_t>> packets;
  // Only the bytes are moved out of each packet read, so nothing else that the reader returns can
  // make two captures differ.
  for (auto& p : lxhost::synth::ReadPcapFile(QDir(directory).filePath(files.front()).toStdString()))
    packets.push_back(std::move(p.bytes));
  return packets;
}

// What one decode run leaves behind, already stripped of times, so that the fields of two runs can
// be compared directly.
struct Decoded {
  int exitCode;
  std::string err, items, report;
  std::vector<std::vector<uint8_t>> packets;
};

class AnalogDecodeTest : public testing::TestWithParam<AnalogCase> {
 protected:
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

  // Runs lxhost decode once and gathers its three outputs. Each tag names a folder of its own, so
  // the digital and the analog run do not overwrite each other and PcapPackets finds just the one
  // file of its run.
  Decoded Decode(const QString& capture, const QString& tag, const QStringList& flags = {}) const {
    // The folder has to be there before the process starts, since all three output paths point
    // into it.
    QDir(dir_.path()).mkdir(tag);
    const lxtest::ProcessResult r = lxtest::RunProcess(
        LX_HOST_PATH, QStringList{"decode", capture, "--no-progress", "--items", Path(tag + "/items.tsv"),
                                  "--report-format", "csv", "--report", Path(tag + "/report.csv"), "--pcap",
                                  Path(tag)} + flags);
    // The order follows the members of Decoded. The items are separated by tabs and the report by
    // commas, so each needs its own separator to lose the right two fields.
    return {r.exitCode, r.err, WithoutTimes(ReadText(Path(tag + "/items.tsv")), '\t'),
            WithoutTimes(ReadText(Path(tag + "/report.csv")), ','), PcapPackets(Path(tag))};
  }

  // GoogleTest builds a new fixture for each test, so no case sees another's files; the folder is
  // removed with the fixture.
  QTemporaryDir dir_;
};

// Synthesizes one bus twice, as a digital VCD and as an analog capture with the case's levels,
// edges and noise, then decodes both and expects equal results. The digital decode is the
// reference, so no expected items are written down here.
TEST_P(AnalogDecodeTest, DecodesAsTheDigitalCaptureOfTheSameBus) {
  const AnalogCase& c = GetParam();
  // The unnamed stream closes at the end of the statement, so the scenario is completely on disk
  // before a process reads it.
  std::ofstream(Path("bus.json").toStdString()) << kScenario;
  // Both synth runs start from this one argument list; a flag given to only one of them could
  // describe a different bus and make the comparison meaningless.
  QStringList bus = c.plcaScenario ? QStringList{"synth", "--plca", Path("bus.json")} : QStringList{"synth", "--demo"};
  bus << "--rate" << "1G";
  ASSERT_EQ(lxtest::RunProcess(LX_HOST_PATH, bus + QStringList{"-o", Path("digital.vcd")}).exitCode, 0);
  QStringList analog = bus + QStringList{"--analog", c.format, "-o", Path(QString("analog.") + c.format),
                                         "--amplitudes", c.amplitudes, "--offsets", c.offsets, "--rise-ns", c.riseNs};
  // The first character tells whether the string is empty. An empty setting leaves its flag out
  // altogether instead of passing an empty value.
  if (*c.snrDb) analog << "--snr-db" << c.snrDb;
  if (*c.commonMode) analog << "--common-mode" << c.commonMode;
  const lxtest::ProcessResult synth = lxtest::RunProcess(LX_HOST_PATH, analog);
  ASSERT_EQ(synth.exitCode, 0) << synth.err;

  const Decoded digital = Decode(Path("digital.vcd"), "digital");
  // With a common mode the capture holds the two wires P and N instead of their difference, so
  // decode is told to subtract them.
  const Decoded fromScope = Decode(Path(QString("analog.") + c.format), "analog",
                                   *c.commonMode ? QStringList{"--diff", "P,N"} : QStringList{});
  // The exit codes come first, so a failed run shows its own error text instead of a long mismatch
  // between outputs.
  ASSERT_EQ(digital.exitCode, 0) << digital.err;
  ASSERT_EQ(fromScope.exitCode, 0) << fromScope.err;
  // Two empty results would be equal as well; asking for more than five packets makes sure that
  // there was traffic to compare.
  ASSERT_GT(digital.packets.size(), 5u);
  EXPECT_EQ(fromScope.items, digital.items);
  EXPECT_EQ(fromScope.report, digital.report);
  EXPECT_EQ(fromScope.packets, digital.packets);
}

class AnalogCommandTest : public testing::Test {
 protected:
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  QTemporaryDir dir_;
};

// Times of three decimals (microseconds) masked: the comparator's edges
// may sit a nanosecond off the digital capture's.
std::string WithoutMicroseconds(const std::string& text) {
  // Only numbers with exactly three decimals are masked: "12.345 " becomes "# ", while "12.5",
  // "1.2345" and whole numbers such as the cycle count stay and must match.
  return QString::fromStdString(text).replace(QRegularExpression("\\d+\\.\\d{3}\\b"), "#").toStdString();
}

// lxhost plca reads analog captures with the same arguments as decode.
TEST_F(AnalogCommandTest, PlcaScheduleOfTheWiresIsThatOfTheDigitalCapture) {
  const QStringList bus{"synth", "--demo", "--rate", "1G"};
  ASSERT_EQ(lxtest::RunProcess(LX_HOST_PATH, bus + QStringList{"-o", Path("digital.vcd")}).exitCode, 0);
  // The same bus as two noisy wires around 2.5 V, with amplitudes up to 3:1 apart (0.6 to 0.2).
  const lxtest::ProcessResult synth = lxtest::RunProcess(
      LX_HOST_PATH, bus + QStringList{"--analog", "csv", "-o", Path("wires.csv"), "--common-mode", "2.5",
                                      "--snr-db", "15", "--amplitudes", "0.6,0.2,0.4,0.6"});
  ASSERT_EQ(synth.exitCode, 0) << synth.err;

  const lxtest::ProcessResult digital =
      lxtest::RunProcess(LX_HOST_PATH, {"plca", "--no-progress", Path("digital.vcd")});
  const lxtest::ProcessResult analog =
      lxtest::RunProcess(LX_HOST_PATH, {"plca", "--no-progress", Path("wires.csv"), "--diff", "P,N"});
  ASSERT_EQ(digital.exitCode, 0) << digital.err;
  ASSERT_EQ(analog.exitCode, 0) << analog.err;
  // Shows that the reference output really holds a schedule before the two texts are compared.
  ASSERT_NE(digital.out.find("PLCA cycles: 9"), std::string::npos) << digital.out;
  // The analog capture's signal quality per node ID follows the schedule.
  constexpr char kSignal[] = "\nSignal quality of ";
  EXPECT_EQ(digital.out.find(kSignal), std::string::npos) << digital.out;
  // The searched text begins with a newline, so the cut at this offset drops the line break along
  // with the whole signal section and leaves just the part that the digital run prints too.
  const size_t signal = analog.out.find(kSignal);
  ASSERT_NE(signal, std::string::npos) << analog.out;
  EXPECT_EQ(WithoutMicroseconds(analog.out.substr(0, signal)), WithoutMicroseconds(digital.out));
}

// A scenario's levels are checked before anything is written.
TEST_F(AnalogCommandTest, SynthRefusesAScenarioAmplitudeOutOfRange) {
  // An amplitude of 12 lies above the limit of 10 V. Besides the exit status and the message
  // naming the node, the test checks that neither the capture nor its truth file was left behind.
  const QString scenario = Path("bus.json");
  std::ofstream(scenario.toStdString())
      << R"({"cycles": 2, "nodes": [{"id": 0, "mac": "02:00:00:00:00:01", "amplitude": 12}]})";
  const lxtest::ProcessResult r =
      lxtest::RunProcess(LX_HOST_PATH, {"synth", "--plca", scenario, "--analog", "csv", "-o", Path("bus.csv")});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("nodes[0].\"amplitude\": expected volts above 0 up to 10"), std::string::npos) << r.err;
  EXPECT_FALSE(QFile::exists(Path("bus.csv")));
  EXPECT_FALSE(QFile::exists(Path("bus.truth.json")));
}

// The cases go from clean equal nodes to noise, unequal levels, offsets and slower edges, then to
// WAV, separate wires and the PLCA scenario. The last argument turns each name into the test's
// suffix, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Lines, AnalogDecodeTest,
    testing::Values(AnalogCase{"NoiselessCsv", "csv", "", "0.5", "0", "5"},
                    AnalogCase{"Snr15dBEqualNodes", "csv", "15", "0.5", "0", "5"},
                    AnalogCase{"Snr15dBAmplitudes3To1", "csv", "15", "0.6,0.2,0.4,0.6", "0", "5"},
                    AnalogCase{"Snr15dB3To1WithOffsetsAndSlowEdges", "csv", "15", "0.6,0.2,0.4,0.3",
                               "0.02,-0.01,0,0.015", "10"},
                    AnalogCase{"Snr20dBWav", "wav", "20", "0.6,0.2,0.4,0.6", "0", "5"},
                    AnalogCase{"WiresPAndNThroughDiff", "csv", "15", "0.6,0.2,0.4,0.6", "0", "5", "2.5"},
                    AnalogCase{"PlcaScenarioSnr15dB3To1", "csv", "15", "0.5", "0.005", "5", "", true},
                    AnalogCase{"PlcaScenarioSnr15dB3To1Wav", "wav", "15", "0.5", "0", "8", "", true}),
    [](const testing::TestParamInfo<AnalogCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The expected status is 1 where the capture's content cannot be used, 2 where a flag does not fit
// the capture, and 0 where decoding goes on with a notice on standard error.
struct UserErrorCase {
  const char* name;
  const char* file;      // written into the temporary folder
  const char* contents;
  QStringList flags;
  int exitCode;
  const char* message;   // a part of standard error
};

class AnalogUserErrorTest : public testing::TestWithParam<UserErrorCase> {};

TEST_P(AnalogUserErrorTest, OneLineAndTheExitStatusOfItsKind) {
  const UserErrorCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(c.file);
  std::ofstream(path.toStdString(), std::ios::binary) << c.contents;
  const lxtest::ProcessResult r =
      lxtest::RunProcess(LX_HOST_PATH, QStringList{"decode", path, "--no-progress", "--report", "/dev/null"} + c.flags);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  // A substring is enough, so a case need not know the temporary folder's path that may precede
  // the file name.
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
}

// A burst of a 0.5 V square wave (its top cut at `top`) between quiet
// stretches, 2000 samples at 1 GS/s.
std::string SquareCsv(double top) {
  // The level flips every 40 samples: i = 500 gives 500 / 40 = 12, even, so high; i = 520 gives
  // 13, so low. The ripple repeats on each run and stays within 6 mV: at i = 500 it is +6 mV,
  // making 0.506 V. It is added after the cut, so a clipped top still varies slightly.
  std::string csv = "Time (s),CH1 (V)\n";
  for (int i = 0; i < 2000; ++i) {
    const bool burst = i >= 500 && i < 1500;
    const double v = burst ? (((i / 40) % 2) ? -0.5 : std::min(0.5, top)) + 0.001 * ((i * 7919) % 13 - 6) : 0;
    csv += std::to_string(i) + "e-9," + std::to_string(v) + "\n";
  }
  return csv;
}
// The cases keep only c_str() pointers, so these strings live at namespace scope to outlast the
// tests.
const std::string kSquare = SquareCsv(0.5);
const std::string kClipped = SquareCsv(0.3);

INSTANTIATE_TEST_SUITE_P(
    Inputs, AnalogUserErrorTest,
    testing::Values(
        UserErrorCase{"EmptyScopeCsv", "empty.csv", "", {"--format", "scope-csv"}, 1, "empty.csv: the file is empty"},
        UserErrorCase{"FlatLine", "flat.csv", "Time,CH1\n0,0.2\n1e-9,0.2\n2e-9,0.2\n3e-9,0.2\n4e-9,0.2\n", {}, 1,
                      "CH1 is a flat line: every sample is 0.2 V"},
        UserErrorCase{"TimeGoesBack", "back.csv", "Time,CH1\n0,0.5\n1e-9,-0.5\n2e-9,0.5\n3e-9,-0.5\n1e-9,0.5\n", {},
                      1, "back.csv, line 6: time 1e-09 s is not after 3e-09 s"},
        UserErrorCase{"NeverCrosses", "square.csv", kSquare.c_str(), {"--threshold", "3", "--hysteresis", "0.1"}, 1,
                      "CH1 never crosses the comparator's band 2.95 V .. 3.05 V"},
        UserErrorCase{"DiffOfMissingChannel", "square.csv", kSquare.c_str(), {"--diff", "CH1,CH9"}, 2,
                      "--diff: channel CH9: the capture has channels 0 (CH1)"},
        UserErrorCase{"SignalOfDigitalCapture", "d.vcd",
                      "$timescale 1ns $end\n$var wire 1 ! T1S $end\n$enddefinitions $end\n#0\n0!\n#100\n1!\n",
                      {"--signal"}, 2, "--signal measures analog captures"},
        UserErrorCase{"ClippedStillDecodes", "clipped.csv", kClipped.c_str(), {}, 0, "CH1 is clipped"}),
    [](const testing::TestParamInfo<UserErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
