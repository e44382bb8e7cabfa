// lxhost decode --signal (per sender) and lxhost plca (per node ID)
// against the synthesized truth: the amplitude within 2 %, the DC offset
// within 5 mV, the rise time within 10 %, the rms jitter within 0.5 ns of
// what the synthesizer put in, and the senders far off the bus median
// flagged.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/process_run.h"

namespace {

// The demo scenario's senders by PLCA node: node 0 (the coordinator, which
// sends the BEACONs) sends the frames of 02-00-00-00-00-01, and so on.
const char* const kSenderOfNode[] = {"02-00-00-00-00-01", "02-00-00-00-00-02", "02-00-00-00-00-03",
                                     "02-00-00-00-00-04"};

// One synthesized line and what must be measured on it. The same values are passed to synth and
// serve as the truth afterwards, for the per-sender table of decode and the per-node table of plca
// alike. Index i of both level lists belongs to node i. The outlier texts are written as decode
// prints them, starting with the sender's address, and the plca test rewrites that start.
struct QualityCase {
  const char* name;
  const char* rate;
  double riseNs;
  std::vector<double> amplitudes;  // per node
  std::vector<double> offsets;
  int jitterPs;
  const char* snrDb;  // "": none
  std::vector<std::string> outliers;
};

// One row of the printed table, in volts and nanoseconds. Only amplitude, offset, rise time and
// rms jitter are compared with the truth; the rest is read to keep the columns in step.
struct Figures {
  double amplitude, spread, offset, riseNs, jitterNs, peakToPeakNs, marginNs;
};

// The table headed by `group` ("sender", "node"): its first column, 20
// characters wide, names the group.
std::map<std::string, Figures> SenderTable(const std::string& text, const std::string& group = "sender") {
  constexpr size_t kNameWidth = 20;
  std::map<std::string, Figures> table;
  std::istringstream in(text);
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    // The heading must both start with the group's name and have a bursts column, so that a
    // sentence starting with the same word is not taken for it.
    if (line.rfind(group + " ", 0) == 0 && line.find(" bursts ") != std::string::npos) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    // An empty line ends the table; what the report prints after it is not parsed.
    if (line.empty()) break;
    // Cut by width because names such as "node 1" contain a space, at which >> would split them.
    // The padding is then removed, so the map's key is the bare name.
    std::string sender = line.substr(0, kNameWidth);
    sender.erase(sender.find_last_not_of(' ') + 1);
    std::istringstream row(line.substr(kNameWidth));
    size_t bursts, edges;
    Figures f{};
    // Reads by position, so the order must match the printed columns. If a column is not a number,
    // it and the ones after it are left at 0.
    row >> bursts >> edges >> f.amplitude >> f.spread >> f.offset >> f.riseNs >> f.jitterNs >> f.peakToPeakNs >>
        f.marginNs;
    table[sender] = f;
  }
  return table;
}

void ExpectTruth(const Figures& f, const QualityCase& c, size_t node) {
  // Uniform jitter of +-J on each edge: J / sqrt(3) rms.
  const double jitterNs = c.jitterPs / 1000.0 / std::sqrt(3.0);
  // Relative to the node's own amplitude: for 0.2 V the tolerance is 4 mV, for 0.8 V it is 16 mV.
  EXPECT_NEAR(f.amplitude, c.amplitudes[node], 0.02 * c.amplitudes[node]);
  EXPECT_NEAR(f.offset, c.offsets[node], 0.005);
  EXPECT_NEAR(f.riseNs, c.riseNs, 0.1 * c.riseNs);
  // For 1500 ps the expected rms is 1.5 / 1.732, about 0.87 ns. Without jitter the truth is 0, and
  // the measured value must still stay within 0.5 ns.
  EXPECT_NEAR(f.jitterNs, jitterNs, 0.5);
}

// Joins the numbers as the command line takes them: {0, 0.02, -0.015, 0} gives "0,0.02,-0.015,0".
// QString::number writes a decimal point in every locale, so a decimal comma cannot be mistaken
// for a separator.
std::string List(const std::vector<double>& v) {
  std::string s;
  for (double x : v) s += (s.empty() ? "" : ",") + QString::number(x).toStdString();
  return s;
}

class SignalQualityTest : public testing::TestWithParam<QualityCase> {
 protected:
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  void SynthesizeLine(const QualityCase& c) const;
  QTemporaryDir dir_;
};

// An ASSERT here leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE;
// otherwise they would go on to measure a line.csv that was never made.
void SignalQualityTest::SynthesizeLine(const QualityCase& c) const {
  QStringList synth{"synth",        "--demo",  "--rate",          c.rate,
                    "--analog",     "csv",     "-o",              Path("line.csv"),
                    "--rise-ns",    QString::number(c.riseNs),    "--amplitudes",
                    QString::fromStdString(List(c.amplitudes)),  "--offsets",
                    QString::fromStdString(List(c.offsets)),     "--jitter-ps",
                    QString::number(c.jitterPs)};
  // An empty text leaves the option out altogether, which gives a line without noise.
  if (*c.snrDb) synth << "--snr-db" << c.snrDb;
  const lxtest::ProcessResult made = lxtest::RunProcess(LX_HOST_PATH, synth);
  ASSERT_EQ(made.exitCode, 0) << made.err;
}

TEST_P(SignalQualityTest, SenderFiguresMatchTheSynthesizedLine) {
  const QualityCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(SynthesizeLine(c));
  // The decode report itself goes to /dev/null, so that standard output is left to the signal
  // figures.
  const lxtest::ProcessResult r = lxtest::RunProcess(
      LX_HOST_PATH, {"decode", Path("line.csv"), "--no-progress", "--report", "/dev/null", "--signal"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Measured while the CSV streams; with --svg the file is read whole, and
  // the report is the same.
  const lxtest::ProcessResult whole =
      lxtest::RunProcess(LX_HOST_PATH, {"decode", Path("line.csv"), "--no-progress", "--report", "/dev/null",
                                        "--signal", "--svg", Path("line.svg")});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(r.out, whole.out);
  const std::map<std::string, Figures> table = SenderTable(r.out);
  ASSERT_EQ(table.size(), 5u) << r.out;  // the coordinator's bursts and four senders

  for (size_t node = 0; node < 4; ++node) {
    const auto it = table.find(kSenderOfNode[node]);
    ASSERT_NE(it, table.end()) << kSenderOfNode[node] << "\n" << r.out;
    SCOPED_TRACE(kSenderOfNode[node]);
    ExpectTruth(it->second, c, node);
  }
  // The coordinator's bursts form a row of their own but come from node 0, so they must show that
  // node's amplitude.
  EXPECT_NEAR(table.at("coordinator").amplitude, c.amplitudes[0], 0.02 * c.amplitudes[0]);
  for (const std::string& outlier : c.outliers) EXPECT_NE(r.out.find(outlier), std::string::npos) << r.out;
  if (c.outliers.empty()) {
    EXPECT_NE(r.out.find("no sender differs from it by more than 20 %"), std::string::npos);
  }
}

// The same figures per node ID from the PLCA schedule (BEACONs are node
// 0's), in the text and the JSON; the outliers name the node.
TEST_P(SignalQualityTest, NodeFiguresOfPlcaMatchTheSynthesizedLine) {
  const QualityCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(SynthesizeLine(c));
  const lxtest::ProcessResult r =
      lxtest::RunProcess(LX_HOST_PATH, {"plca", Path("line.csv"), "--no-progress", "--json", Path("plca.json")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::map<std::string, Figures> table = SenderTable(r.out, "node");
  // Four rows, not the five of decode: the BEACONs count towards node 0 here instead of having
  // their own row.
  ASSERT_EQ(table.size(), 4u) << r.out;
  for (size_t node = 0; node < 4; ++node) {
    const std::string name = "node " + std::to_string(node);
    const auto it = table.find(name);
    ASSERT_NE(it, table.end()) << name << "\n" << r.out;
    SCOPED_TRACE(name);
    ExpectTruth(it->second, c, node);
  }
  std::vector<std::string> outliers;
  // A copy, since it is rewritten. An address is 17 characters long, so "02-00-00-00-00-02:
  // amplitude 0.2 V" becomes "node 1: amplitude 0.2 V"; after that no other address can match.
  for (std::string outlier : c.outliers) {
    for (size_t node = 0; node < 4; ++node)
      if (outlier.rfind(kSenderOfNode[node], 0) == 0) outlier.replace(0, 17, "node " + std::to_string(node));
    // With the indent and the newline around it, the text has to be the whole line and not just
    // part of one.
    EXPECT_NE(r.out.find("  " + outlier + "\n"), std::string::npos) << r.out;
    outliers.push_back(outlier);
  }
  if (c.outliers.empty()) {
    EXPECT_NE(r.out.find("no node differs from it by more than 20 %"), std::string::npos);
  }

  QFile file(Path("plca.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // A missing key yields an empty object and then an empty array, so a wrong structure shows up in
  // the size check below.
  const QJsonObject signal = QJsonDocument::fromJson(file.readAll()).object().value("signal").toObject();
  const QJsonArray nodes = signal.value("nodes").toArray();
  ASSERT_EQ(nodes.size(), 4);
  EXPECT_EQ(nodes[1].toObject().value("group").toString(), "node 1");
  EXPECT_NEAR(nodes[1].toObject().value("amplitude").toDouble(), c.amplitudes[1], 0.02 * c.amplitudes[1]);
  std::vector<std::string> jsonOutliers;
  for (const QJsonValue& o : signal.value("outliers").toArray()) jsonOutliers.push_back(o.toString().toStdString());
  // The JSON must list the same texts as the case, in the same order and with none added.
  EXPECT_EQ(jsonOutliers, outliers);
}

// A PLCA scenario's bus: the levels come from its nodes (node 3 from
// --amplitudes and --offsets), node IDs with gaps, each node's figures
// under its own ID.
TEST(SignalQualityOfAScenario, NodeFiguresMatchTheScenarioLevels) {
  struct NodeTruth {
    int id;
    double amplitude, offset;
  };
  // Node 3 has no levels in the scenario file below; its 0.4 V and 15 mV are the fourth values on
  // the command line.
  const NodeTruth truth[] = {{0, 0.6, 0.01}, {1, 0.2, -0.02}, {3, 0.4, 0.015}, {6, 0.3, 0}};
  QTemporaryDir dir;
  const QString bus = QDir(dir.path()).filePath("bus.json"), line = QDir(dir.path()).filePath("bus.csv");
  std::ofstream(bus.toStdString()) << R"({"cycles": 25, "nodes": [
      {"id": 0, "mac": "02:00:00:00:00:01", "frames_per_cycle": 0.5, "amplitude": 0.6, "offset": 0.01},
      {"id": 1, "mac": "02:00:00:00:00:02", "frames_per_cycle": 0.5, "amplitude": 0.2, "offset": -0.02},
      {"id": 3, "mac": "02:00:00:00:00:04", "frames_per_cycle": 0.5},
      {"id": 6, "mac": "02:00:00:00:00:07", "frames_per_cycle": 0.5, "amplitude": 0.3, "offset": 0}]})";
  constexpr double kRiseNs = 7;
  constexpr int kJitterPs = 1500;
  // The 0.9 V and 50 mV entries are decoys for nodes whose levels the scenario gives: if one of
  // them were used, that node's check would fail. They also show that the lists go by node ID,
  // since node 3 is third in the scenario and by position would get 0.9 V. Node 6 lies beyond the
  // four values.
  const lxtest::ProcessResult made = lxtest::RunProcess(
      LX_HOST_PATH, {"synth", "--plca", bus, "--rate", "1G", "--analog", "csv", "-o", line, "--rise-ns",
                     QString::number(kRiseNs), "--jitter-ps", QString::number(kJitterPs), "--snr-db", "20",
                     "--amplitudes", "0.9,0.9,0.9,0.4", "--offsets", "0.05,0.05,0.05,0.015"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const lxtest::ProcessResult r = lxtest::RunProcess(LX_HOST_PATH, {"plca", line, "--no-progress"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::map<std::string, Figures> table = SenderTable(r.out, "node");
  ASSERT_EQ(table.size(), 4u) << r.out;
  for (const NodeTruth& node : truth) {
    // Looked up by ID, so the last node must appear as "node 6" and not under its position.
    const std::string name = "node " + std::to_string(node.id);
    const auto it = table.find(name);
    ASSERT_NE(it, table.end()) << name << "\n" << r.out;
    SCOPED_TRACE(name);
    const Figures& f = it->second;
    EXPECT_NEAR(f.amplitude, node.amplitude, 0.02 * node.amplitude);
    EXPECT_NEAR(f.offset, node.offset, 0.005);
    EXPECT_NEAR(f.riseNs, kRiseNs, 0.1 * kRiseNs);
    EXPECT_NEAR(f.jitterNs, kJitterPs / 1000.0 / std::sqrt(3.0), 0.5);
  }
  // The two lowest levels must be flagged under their own IDs; the text is matched only up to the
  // comma before the deviation.
  EXPECT_NE(r.out.find("  node 1: amplitude 0.2 V, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  node 6: amplitude 0.3 V, "), std::string::npos) << r.out;
}

// The percentages relate to the bus median. In the second case that is 0.6 V: 0.2 V is 67 % below
// it and 0.45 V is 25 % below. The amplitudes in these texts are the measured ones as printed,
// such as 0.299 for a synthesized 0.3, so a shift in the last printed digit fails the text check
// even while the figure stays within 2 %.
INSTANTIATE_TEST_SUITE_P(
    Lines, SignalQualityTest,
    testing::Values(
        QualityCase{"EqualNodesNoiseless1Gs", "1G", 5, {0.5, 0.5, 0.5, 0.5}, {0, 0, 0, 0}, 0, "", {}},
        QualityCase{"AmplitudesOffsetsAndJitter1Gs",
                    "1G",
                    5,
                    {0.6, 0.2, 0.6, 0.45},
                    {0, 0.02, -0.015, 0},
                    1500,
                    "30",
                    {"02-00-00-00-00-02: amplitude 0.2 V, 67 % below the bus median",
                     "02-00-00-00-00-04: amplitude 0.45 V, 25 % below the bus median"}},
        QualityCase{"SlowEdges20dB1Gs", "1G", 10, {0.5, 0.5, 0.3, 0.5}, {0, 0, 0, 0.01}, 800, "20",
                    {"02-00-00-00-00-03: amplitude 0.299 V, 40 % below the bus median"}},
        QualityCase{"FastEdges2Gs", "2G", 3, {0.4, 0.4, 0.4, 0.8}, {0, 0, 0, 0}, 2000, "35",
                    {"02-00-00-00-00-04: amplitude 0.8 V, 100 % above the bus median"}}),
    [](const testing::TestParamInfo<QualityCase>& info) { return std::string(info.param.name); });

}  // namespace
