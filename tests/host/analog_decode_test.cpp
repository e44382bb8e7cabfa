// An analog capture of a synthesized bus decodes to what the digital
// capture of the same bus does: the same items, report rows and PCAP
// packets (positions and times aside: the comparator finds each edge
// within a sample or two of where the digital capture has it).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "host/synth/pcap_reader.h"
#include "tests/process_run.h"

namespace {

struct AnalogCase {
  const char* name;
  const char* format;  // csv or wav
  const char* snrDb;   // "" : no noise
  const char* amplitudes;
  const char* offsets;
  const char* riseNs;
};

// Each line without its first two tab- or comma-separated fields (the
// position or clock and the time).
std::string WithoutTimes(const std::string& text, char separator) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    size_t cut = line.find(separator);
    cut = cut == std::string::npos ? cut : line.find(separator, cut + 1);
    out += (cut == std::string::npos ? line : line.substr(cut + 1)) + "\n";
  }
  return out;
}

std::string ReadText(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::vector<uint8_t>> PcapPackets(const QString& directory) {
  const QStringList files = QDir(directory).entryList({"*.pcap"}, QDir::Files);
  if (files.size() != 1) return {};
  std::vector<std::vector<uint8_t>> packets;
  for (auto& p : lxhost::synth::ReadPcapFile(QDir(directory).filePath(files.front()).toStdString()))
    packets.push_back(std::move(p.bytes));
  return packets;
}

struct Decoded {
  int exitCode;
  std::string err, items, report;
  std::vector<std::vector<uint8_t>> packets;
};

class AnalogDecodeTest : public testing::TestWithParam<AnalogCase> {
 protected:
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

  Decoded Decode(const QString& capture, const QString& tag) const {
    QDir(dir_.path()).mkdir(tag);
    const lxtest::ProcessResult r = lxtest::RunProcess(
        LX_HOST_PATH, {"decode", capture, "--no-progress", "--items", Path(tag + "/items.tsv"), "--report-format",
                       "csv", "--report", Path(tag + "/report.csv"), "--pcap", Path(tag)});
    return {r.exitCode, r.err, WithoutTimes(ReadText(Path(tag + "/items.tsv")), '\t'),
            WithoutTimes(ReadText(Path(tag + "/report.csv")), ','), PcapPackets(Path(tag))};
  }

  QTemporaryDir dir_;
};

TEST_P(AnalogDecodeTest, DecodesAsTheDigitalCaptureOfTheSameBus) {
  const AnalogCase& c = GetParam();
  const QStringList bus{"synth", "--demo", "--rate", "1G"};
  ASSERT_EQ(lxtest::RunProcess(LX_HOST_PATH, bus + QStringList{"-o", Path("digital.vcd")}).exitCode, 0);
  QStringList analog = bus + QStringList{"--analog", c.format, "-o", Path(QString("analog.") + c.format),
                                         "--amplitudes", c.amplitudes, "--offsets", c.offsets, "--rise-ns", c.riseNs};
  if (*c.snrDb) analog << "--snr-db" << c.snrDb;
  const lxtest::ProcessResult synth = lxtest::RunProcess(LX_HOST_PATH, analog);
  ASSERT_EQ(synth.exitCode, 0) << synth.err;

  const Decoded digital = Decode(Path("digital.vcd"), "digital");
  const Decoded fromScope = Decode(Path(QString("analog.") + c.format), "analog");
  ASSERT_EQ(digital.exitCode, 0) << digital.err;
  ASSERT_EQ(fromScope.exitCode, 0) << fromScope.err;
  ASSERT_GT(digital.packets.size(), 5u);
  EXPECT_EQ(fromScope.items, digital.items);
  EXPECT_EQ(fromScope.report, digital.report);
  EXPECT_EQ(fromScope.packets, digital.packets);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AnalogDecodeTest,
    testing::Values(AnalogCase{"NoiselessCsv", "csv", "", "0.5", "0", "5"},
                    AnalogCase{"Snr15dBEqualNodes", "csv", "15", "0.5", "0", "5"},
                    AnalogCase{"Snr15dBAmplitudes3To1", "csv", "15", "0.6,0.2,0.4,0.6", "0", "5"},
                    AnalogCase{"Snr15dB3To1WithOffsetsAndSlowEdges", "csv", "15", "0.6,0.2,0.4,0.3",
                               "0.02,-0.01,0,0.015", "10"},
                    AnalogCase{"Snr20dBWav", "wav", "20", "0.6,0.2,0.4,0.6", "0", "5"}),
    [](const testing::TestParamInfo<AnalogCase>& info) { return std::string(info.param.name); });

}  // namespace
