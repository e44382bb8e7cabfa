// lxhost plca: decodes a capture with the plug-in's Analysis and
// reconstructs the PLCA schedule from the items: cycles, transmit
// opportunities, node IDs, a node table and the diagnostics of a
// misconfigured bus; of an analog capture also the signal quality per
// node ID.
#include <CLI/CLI.hpp>

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <optional>

#include "host/analysis/plca_analysis.h"
#include "host/analysis/plca_signal.h"
#include "host/capture/capture_loader.h"
#include "host/cli/capture_arguments.h"
#include "host/cli/commands.h"
#include "host/decode/decode_run.h"
#include "host/decode/decoder_time_base.h"
#include "host/decode/interrupt_guard.h"
#include "host/decode/option_flags.h"
#include "host/error.h"
#include "host/output/output_file.h"
#include "host/output/plca_export.h"
#include "host/output/plca_schedule_svg.h"
#include "host/output/plca_text.h"
#include "host/output/signal_report_output.h"
#include "host/plugin/host_session.h"

namespace lxhost {

namespace {

struct PlcaArguments : CaptureArguments {
  int toTimer = 32;
  int nodeCount = 0;  // 0: not given
  int burstCount = 0;
  int burstTimer = 128;
  std::string jsonPath;
  std::string csvDirectory;
  std::string svgPath;
};

// Runs the analysis while the plug-in, which owns the items, is loaded;
// of an analog capture (its samples read whole, or its bursts measured as
// it streamed), the signal quality per node ID of the decoded channel too.
class PlcaAnalysisOutput : public DecodeOutput {
 public:
  // `analog` and `streamed` outlive the output.
  PlcaAnalysisOutput(plca::PlcaSettings settings, const AnalogCaptureData& analog, const StreamedSignal& streamed)
      : settings_(settings), analog_(analog), streamed_(streamed) {}
  void Write(const DecodeContext& context, const DecodeResult& result) override {
    analysis_ = plca::AnalyzePlca(result.codes, result.positions, result.count, result.sampleRate, settings_);
    if (!streamed_.Begun() && analog_.channels.empty()) return;  // a digital capture
    const auto channel = static_cast<size_t>(context.request.channel);
    ChannelBursts measured = streamed_.Begun() ? streamed_.Channel(channel) : MeasuredChannel(analog_, channel);
    signal_ = SummarizeByNode(std::move(measured.bursts), measured.channel, measured.sampleRate, measured.unit,
                              measured.levels, analysis_);
  }
  const plca::PlcaAnalysis& Analysis() const { return analysis_; }
  const std::optional<SignalReport>& Signal() const { return signal_; }

 private:
  plca::PlcaSettings settings_;
  const AnalogCaptureData& analog_;
  const StreamedSignal& streamed_;
  plca::PlcaAnalysis analysis_;
  std::optional<SignalReport> signal_;
};

size_t MacDataOption() {
  for (size_t i = 0; i < kOptionBitCount; ++i)
    if (kOptionBits[i].word == 1 && kOptionBits[i].bit == lx::option1::kShowMacData) return i;
  return 0;
}

void RequireRange(const char* flag, int value, int min, int max, const char* meaning) {
  if (value < min || value > max)
    throw HostError(ErrorKind::Usage, std::string(flag) + " " + std::to_string(value) + ": expected " +
                                          std::to_string(min) + ".." + std::to_string(max) + " " + meaning);
}

plca::PlcaSettings Settings(const PlcaArguments& a) {
  RequireRange("--to-timer", a.toTimer, 1, 255, "bit times (the length of an idle TO; ethtool's default is 32)");
  RequireRange("--burst-count", a.burstCount, 0, 255, "extra frames per TO");
  RequireRange("--burst-timer", a.burstTimer, 0, 255, "bit times");
  plca::PlcaSettings s;
  s.toTimer = a.toTimer;
  s.burstCount = a.burstCount;
  s.burstTimer = a.burstTimer;
  if (a.nodeCount != 0) {
    RequireRange("--node-count", a.nodeCount, 1, 255, "TOs per cycle (node IDs 0..count-1)");
    s.nodeCount = a.nodeCount;
  }
  return s;
}

// The outputs by the option that names them, each a file of its own.
std::vector<NamedFile> Outputs(const PlcaArguments& a) {
  std::vector<NamedFile> outputs{{"--json", a.jsonPath}, {"--svg", a.svgPath}};
  if (!a.csvDirectory.empty())
    for (const char* name : kPlcaCsvNames) outputs.push_back({"--csv", a.csvDirectory + "/" + name});
  return outputs;
}

void WriteOutputs(const PlcaArguments& a, const plca::PlcaAnalysis& analysis,
                  const std::optional<SignalReport>& signal) {
  if (!a.jsonPath.empty())
    WriteOutputFile(a.jsonPath, PlcaJson(analysis, signal ? &*signal : nullptr), "PLCA JSON file");
  if (!a.svgPath.empty()) {
    const std::string title = QFileInfo(QString::fromStdString(CapturePath(a))).fileName().toStdString();
    WriteOutputFile(a.svgPath, PlcaScheduleSvg(analysis, title), "PLCA schedule picture");
  }
  if (!a.csvDirectory.empty()) {
    if (!QDir().mkpath(QString::fromStdString(a.csvDirectory)))
      throw HostError(ErrorKind::FileOpen, "cannot create the CSV directory " + a.csvDirectory);
    for (const auto& [name, content] : PlcaCsvTables(analysis))
      WriteOutputFile(a.csvDirectory + "/" + name, content, "PLCA CSV file");
  }
}

int RunPlcaCommand(const GlobalOptions& global, const PlcaArguments& a) {
  const plca::PlcaSettings settings = Settings(a);
  CheckBeforeDecoding(a, Outputs(a), {{"--csv", a.csvDirectory}});
  // Read while it is decoded where the format streams; the signal quality
  // of a scope CSV is measured as it streams.
  StreamedSignal streamed;  // outlives the stream
  AnalogCaptureData analog;
  DecodableCapture opened = OpenDecodableCapture(a, false, &streamed, &analog);
  const std::unique_ptr<CaptureStream>& stream = opened.stream;
  const Capture& capture = opened.Header();
  DecodeRequest request = MakeRequest(a, capture, false);
  // The analysis reads the source addresses from the Ethernet view of the
  // frames: on unless the command line turns it off.
  if (a.bitSettings[MacDataOption()] != 0) request.option1 |= lx::option1::kShowMacData;
  WarnAboutRate(capture.SampleRate());
  DecodeResult result;
  plca::PlcaAnalysis analysis;
  std::optional<SignalReport> signal;
  const SpillFolderCleanup spillFolder({request.hostDirectory});  // destroyed after the plug-in is unloaded
  // From the plug-in's load to its unload, which removes its spill files
  // and shared memory: a signal then must not end the program at once.
  const InterruptGuard loaded(nullptr);
  {
    PluginLibrary plugin(global.PluginPath());
    HostSession session(plugin);
    DecodePipeline pipeline = stream ? DecodePipeline(session, *stream, request)
                                     : DecodePipeline(session, capture, request);
    auto output = std::make_unique<PlcaAnalysisOutput>(settings, analog, streamed);
    PlcaAnalysisOutput* analysisOutput = output.get();
    pipeline.AddOutput(std::move(output));
    result = pipeline.Run();
    analysis = analysisOutput->Analysis();
    signal = analysisOutput->Signal();
  }
  WriteOutputs(a, analysis, signal);
  if (a.jsonPath != "-" && a.svgPath != "-") {
    std::fputs(PlcaSummaryText(analysis).c_str(), stdout);
    if (signal) std::fputs(("\n" + SignalByNodeText(*signal)).c_str(), stdout);
  }
  if (result.lost.Any()) std::fprintf(stderr, "lxhost: lost: %s\n", result.lost.Describe().c_str());
  if (result.aborted) {
    std::fprintf(stderr, "lxhost: interrupted by %s: the analysis covers only the %zu items decoded before the stop\n",
                 SignalName(result.signal), result.count);
    return SignalExitStatus(result.signal);
  }
  if (loaded.Interrupted()) {
    std::fprintf(stderr, "lxhost: interrupted by %s after the outputs were written\n", SignalName(loaded.Signal()));
    return SignalExitStatus(loaded.Signal());
  }
  return ExitStatus(result.lost.Any() ? Exit::LostData : Exit::Success);
}

}  // namespace

void RegisterPlcaCommand(CLI::App& app, const GlobalOptions& global, int& exitStatus) {
  auto args = std::make_shared<PlcaArguments>();
  PlcaArguments& a = *args;
  CLI::App* cmd = app.add_subcommand(
      "plca", "Reconstruct the PLCA schedule of the 10BASE-T1S channel: cycles, transmit opportunities, "
              "node IDs, a node table and the diagnostics of a misconfigured bus; of an analog capture also "
              "the signal quality per node ID (as decode --signal gives it per sender; BEACONs count for "
              "node 0) and the nodes more than 20 % off the bus median amplitude");
  AddCaptureArguments(*cmd, a);
  auto* plca = cmd->add_option_group("PLCA settings", "What the nodes are configured with (ethtool's names)");
  plca->add_option("--to-timer", a.toTimer, "Length of an idle transmit opportunity in bit times (1..255)")
      ->capture_default_str();
  plca->add_option("--node-count", a.nodeCount,
                   "TOs per cycle the coordinator should give (1..255); fewer on the bus: node_count_too_small");
  plca->add_option("--burst-count", a.burstCount, "Extra frames a node may send in its TO (0..255)")
      ->capture_default_str();
  plca->add_option("--burst-timer", a.burstTimer, "Bit times a node may wait between burst frames (0..255)")
      ->capture_default_str();
  cmd->add_option("--json", a.jsonPath,
                  "Write cycles, transmissions, nodes and diagnostics as JSON to FILE ('-': standard output, "
                  "instead of the summary)");
  cmd->add_option("--csv", a.csvDirectory,
                  "Write cycles.csv, transmissions.csv, nodes.csv and diagnostics.csv into DIR");
  cmd->add_option("--svg", a.svgPath,
                  "Draw the schedule as an SVG picture: a row per cycle, TOs coloured by node ID, idle TOs "
                  "grey, errors marked ('-': standard output, instead of the summary)");
  cmd->callback([&global, &exitStatus, args] { exitStatus = RunPlcaCommand(global, *args); });
}

}  // namespace lxhost
