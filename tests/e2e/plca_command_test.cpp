// lxhost plca on synthesized buses, from the command line: the bad inputs
// a user meets (no BEACON at all, a range that starts mid-cycle or ends
// mid-frame, a to_timer of 0) each give a clear result; the bundled
// example gives only the diagnostics its injected faults cause.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "tests/process_run.h"

namespace {

using lxtest::ProcessResult;

ProcessResult Lxhost(const QStringList& arguments, const QString& workingDirectory) {
  return lxtest::RunProcess(LX_HOST_PATH, arguments, workingDirectory,
                            {"LXHOST_SETTINGS=" + workingDirectory + "/no-settings.ini"});
}

constexpr char kBus[] = R"({"cycles": 8, "nodes": [
  {"id": 0, "mac": "02:00:00:00:00:01", "frames_per_cycle": 1},
  {"id": 2, "mac": "02:00:00:00:00:03", "frames_per_cycle": 1, "payload": 300}]})";
constexpr char kNoPlca[] = R"({"cycles": 8, "plca": false, "nodes": [
  {"id": 0, "mac": "02:00:00:00:00:01", "frames_per_cycle": 1},
  {"id": 2, "mac": "02:00:00:00:00:03", "frames_per_cycle": 1}]})";

struct PlcaRun {
  const char* name;
  const char* capture;  // bus.vcd or csma.vcd
  QStringList arguments;
  int status;
  const char* out;  // a line that standard output holds
  const char* err;  // the start of standard error's first line, or ""
};

class PlcaCommand : public ::testing::TestWithParam<PlcaRun> {
 protected:
  static void SetUpTestSuite() {
    directory_ = new QTemporaryDir;
    Synth(kBus, "bus");
    Synth(kNoPlca, "csma");
  }
  static void TearDownTestSuite() { delete directory_; }
  static void Synth(const char* scenario, const QString& name) {
    const QString d = directory_->path();
    QFile file(d + "/" + name + ".json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(scenario);
    file.close();
    const ProcessResult run = Lxhost({"synth", "--plca", name + ".json", "-o", name + ".vcd"}, d);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  static QTemporaryDir* directory_;
};
QTemporaryDir* PlcaCommand::directory_ = nullptr;

// The bus: BEACON at 2 us; node 0 from 4.2 us to 63.4 us, node 2 after one
// idle TO at 66.8 us for 2.6 * 300 us, the next BEACON near 318 us.
const PlcaRun kRuns[] = {
    {"CleanBus", "bus.vcd", {}, 0, "no diagnostics: the schedule is that of one coordinator", ""},
    {"NoBeaconIsPlcaOff", "csma.vcd", {}, 0, "plca_off", ""},
    {"RangeStartingMidCycle", "bus.vcd", {"--cursor", "a=30us", "--from", "a"}, 0,
     "1 transmission before the first BEACON (the capture starts mid-cycle): not placed", ""},
    {"RangeEndingMidFrame", "bus.vcd", {"--cursor", "b=150us", "--to", "b"}, 0,
     "cycle 0 is open: the range ends 148.000 us after its BEACON, before the next one", ""},
    {"ToTimerZero", "bus.vcd", {"--to-timer", "0"}, 2, "",
     "lxhost: --to-timer 0: expected 1..255 bit times"},
    {"NodeCountAboveTheCycle", "bus.vcd", {"--node-count", "5"}, 0,
     "the coordinator gives 3 TOs per cycle, 5 expected", ""},
};

TEST_P(PlcaCommand, ClearResult) {
  const PlcaRun& r = GetParam();
  const ProcessResult run =
      Lxhost(QStringList{"plca", "--no-progress", r.capture} + r.arguments, directory_->path());
  EXPECT_EQ(run.exitCode, r.status) << run.err;
  EXPECT_NE(run.out.find(r.out), std::string::npos) << run.out;
  EXPECT_EQ(run.err.rfind(r.err, 0), 0u) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, PlcaCommand, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// The bundled example as checked in: every transmission sits in the TO of
// its frame's node, and only the demo's broken-off frames are diagnosed
// (ESDERR and the invalid code group from node 1, ESDBRS from node 3: what
// a collision shows), nothing of its timing.
TEST(PlcaCommandExample, DiagnosesOnlyTheInjectedFaults) {
  QTemporaryDir directory;
  const QString json = directory.path() + "/demo.json";
  const ProcessResult run =
      Lxhost({"plca", "--no-progress", LX_SOURCE_DIR "/examples/demo.vcd", "--json", json}, directory.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  QFile file(json);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject result = QJsonDocument::fromJson(file.readAll()).object();
  std::vector<int> nodeIds;
  for (const QJsonValue& t : result["transmissions"].toArray()) nodeIds.push_back(t["node_id"].toInt(-1));
  EXPECT_EQ(nodeIds, (std::vector<int>{1, 0, 2, 2, 0, 2, 0, 3, 0, 1, 3, 1, 0}));
  std::vector<std::string> diagnostics;
  for (const QJsonValue& d : result["diagnostics"].toArray())
    diagnostics.push_back(d["kind"].toString().toStdString() + " " + std::to_string(d["node_id"].toInt(-1)));
  EXPECT_EQ(diagnostics, (std::vector<std::string>{"duplicate_id 1", "duplicate_id 3"}));
}

}  // namespace
