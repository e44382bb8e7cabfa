// lxhost decode: loads a capture, decodes one channel with the plug-in
// (Analysis, or DecodeProc into the host's result store) and writes the
// outputs asked for.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <QFileInfo>
#include <chrono>
#include <cstdio>

#include "host/capture/capture_loader.h"
#include "host/capture/capture_range.h"
#include "host/cli/batch_decode.h"
#include "host/cli/capture_arguments.h"
#include "host/cli/commands.h"
#include "host/cli/label_options.h"
#include "host/cli/report_options.h"
#include "host/decode/decode_run.h"
#include "host/decode/decode_summary.h"
#include "host/decode/decoder_time_base.h"
#include "host/decode/interrupt_guard.h"
#include "host/decode/item_listing.h"
#include "host/error.h"
#include "host/output/pcap_output.h"
#include "host/output/pcapng_output.h"
#include "host/output/signal_report_output.h"
#include "host/plugin/host_session.h"
#include "host/table_lookup.h"

namespace lxhost {

namespace {

struct DecodeArguments : CaptureArguments {
  bool signal = false;
  std::string signalPath;
  std::string store = "plugin";
  std::string itemsPath;
  LabelOutputOptions labels;
  std::string pcapDirectory;
  std::string pcapngPath;
  bool timings = false;
  ReportArguments report;
  std::vector<std::string> captures;  // several: one child lxhost each
  int jobs = 1;
  int batchMember = -1;  // in a child: the index of its capture
};

// The file name each output takes in a directory per capture, after the
// capture's base name.
struct ReportSuffix {
  const char* format;
  const char* suffix;
};
constexpr ReportSuffix kReportSuffixes[] = {
    {"text", ".txt"}, {"csv", ".csv"}, {"html", ".html"}, {"raw", ".raw.txt"}};
constexpr char kItemsSuffix[] = ".items.txt";
constexpr char kLabelsSuffix[] = ".labels.txt";
constexpr char kSvgSuffix[] = ".svg";
constexpr char kSignalSuffix[] = ".signal.txt";

const char* ReportFileSuffix(const std::string& format) {
  const ReportSuffix* row = FindBy(kReportSuffixes, &ReportSuffix::format, format);
  return row ? row->suffix : ".txt";  // ReportOutput refuses a format it does not know
}

DecodeStore StoreChoice(const std::string& store) {
  if (store == "host") return DecodeStore::Host;
  if (store != "plugin") throw HostError(ErrorKind::Usage, "--store " + store + ": expected plugin or host");
  return DecodeStore::Plugin;
}

// The outputs by the option that names them; --pcap names a directory.
std::vector<NamedFile> Outputs(const DecodeArguments& a) {
  return {{"--report", a.report.none ? "" : a.report.file},
          {"--items", a.itemsPath},
          {"--labels", a.labels.labelsPath},
          {"--svg", a.labels.svgPath},
          {"--pcapng", a.pcapngPath.empty() ? "" : PcapngPath(a.pcapngPath, CapturePath(a))},
          {"--signal-file", a.signalPath}};
}

// The outputs that several captures write one file each of; --pcap
// names a directory anyway.
std::vector<NamedFile> BatchOutputs(const DecodeArguments& a) {
  return {{"--report", a.report.none ? "" : a.report.file}, {"--items", a.itemsPath},
          {"--labels", a.labels.labelsPath},                 {"--svg", a.labels.svgPath},
          {"--pcapng", a.pcapngPath},                        {"--signal-file", a.signalPath}};
}

// A child's arguments: its capture, and its file in each output directory.
DecodeArguments MemberArguments(const DecodeArguments& batch, size_t member) {
  if (member >= batch.captures.size())
    throw HostError(ErrorKind::Usage, "--batch-member " + std::to_string(member) + ": no such capture");
  DecodeArguments a = batch;
  a.batchMember = static_cast<int>(member);
  a.capturePath = batch.captures[member];
  a.noProgress = true;  // the children's bars would overwrite one another
  if (!a.report.none) a.report.file = BatchOutputPath(a.report.file, a.capturePath, ReportFileSuffix(a.report.format));
  a.itemsPath = BatchOutputPath(a.itemsPath, a.capturePath, kItemsSuffix);
  a.labels.labelsPath = BatchOutputPath(a.labels.labelsPath, a.capturePath, kLabelsSuffix);
  a.labels.svgPath = BatchOutputPath(a.labels.svgPath, a.capturePath, kSvgSuffix);
  a.signalPath = BatchOutputPath(a.signalPath, a.capturePath, kSignalSuffix);
  return a;  // --pcapng DIR names its file after the capture already
}

// The children's files all at once, before any child runs: no output may
// be a capture (out/S.csv with --report-format csv --report out), nor
// another capture's output (A.vcd's out/A.items.txt and A.items.vcd's
// report), which two children, each knowing only its own, would both write.
void RefuseMemberOverlaps(const DecodeArguments& batch) {
  std::vector<NamedFile> inputs;
  std::vector<NamedFile> outputs;
  for (size_t member = 0; member < batch.captures.size(); ++member) {
    const DecodeArguments a = MemberArguments(batch, member);
    inputs.push_back({"the capture", a.capturePath});
    for (const NamedFile& output : Outputs(a)) outputs.push_back(output);
  }
  RefuseOverlappingOutputs(inputs, outputs);
}

// Several captures: checked before any work, then one child each.
int RunBatchCommand(const GlobalOptions& global, const DecodeArguments& a) {
  if (!a.report.none && a.report.file.empty())
    throw HostError(ErrorKind::Usage, "several captures: give --report DIR or --no-report (their reports "
                                      "would mix on standard output)");
  if (a.signal && a.signalPath.empty())
    throw HostError(ErrorKind::Usage, "several captures: give --signal-file DIR with --signal (their signal "
                                      "reports would mix on standard output)");
  CheckBatchOutputs(a.captures, BatchOutputs(a));
  RefuseMemberOverlaps(a);
  return RunBatch("/proc/self/exe", global.arguments, a.captures, a.jobs);
}

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// `summaryPrefix` names the capture on the summary line of a batch's child.
int RunDecodeCommand(const GlobalOptions& global, const DecodeArguments& a, const std::string& summaryPrefix) {
  CheckBeforeDecoding(a, Outputs(a), {{"--pcap", a.pcapDirectory}, {"--pcapng", a.pcapngPath}});
  const DecodeStore store = StoreChoice(a.store);
  const Clock::time_point start = Clock::now();
  const std::string capturePath = CapturePath(a);
  const bool signal = a.signal || !a.signalPath.empty();
  // The capture is read while it is decoded, except where the format is
  // read whole or the picture draws an analog capture's voltages (which a
  // stream does not keep). The picture of a streamed capture reads its
  // window again from the file. A streamed scope CSV's signal quality is
  // measured as it streams.
  StreamedSignal streamed;  // outlives the stream
  const bool analogPicture = !a.labels.svgPath.empty() && IsAnalogCapture(capturePath, a.load);
  AnalogCaptureData analog;
  DecodableCapture opened = OpenDecodableCapture(a, analogPicture, signal ? &streamed : nullptr,
                                                 signal || !a.labels.svgPath.empty() ? &analog : nullptr);
  const std::unique_ptr<CaptureStream>& stream = opened.stream;
  const Capture& capture = opened.Header();
  if (signal && analog.channels.empty() && !streamed.Begun())
    throw HostError(ErrorKind::Usage, capturePath + ": --signal measures analog captures (scope CSV, WAV, "
                                                    "raw_analog); this one is digital");
  const std::string title = QFileInfo(QString::fromStdString(capturePath)).fileName().toStdString();
  const double readSeconds = SecondsSince(start);
  DecodeRequest request = MakeRequest(a, capture, !a.pcapDirectory.empty());
  request.store = store;
  WarnAboutRate(capture.SampleRate());

  DecodeResult result;
  DecodeCounts counts;  // counted while the plug-in, which may own the items, is loaded
  double outputSeconds = 0;
  bool pcapIncomplete = false;
  // Destroyed after the plug-in is unloaded; --pcap DIR becomes the host
  // directory.
  const SpillFolderCleanup spillFolder({request.hostDirectory, a.pcapDirectory});
  // From the plug-in's load to its unload, which removes its spill files
  // and shared memory: a signal then must not end the program at once.
  const InterruptGuard loaded(nullptr);
  {
    PluginLibrary plugin(global.PluginPath());
    HostSession session(plugin);
    DecodePipeline pipeline = stream ? DecodePipeline(session, *stream, request)
                                     : DecodePipeline(session, capture, request);
    if (!a.itemsPath.empty()) pipeline.AddOutput(std::make_unique<ItemListingOutput>(a.itemsPath));
    if (a.labels.Any()) {
      LabelOutputOptions labels = a.labels;
      labels.title = title;
      if (!analog.channels.empty()) labels.analog = &analog;
      if (stream)
        labels.readWindow = [&a, &capturePath](int64_t from, int64_t to) {
          return ReadCaptureRange(capturePath, a.load, a.analog, from, to);
        };
      pipeline.AddOutput(std::make_unique<LabelDecodeOutput>(std::move(labels)));
    }
    PcapOutput* pcap = nullptr;
    if (!a.pcapDirectory.empty()) {
      auto output = std::make_unique<PcapOutput>(a.pcapDirectory, a.batchMember >= 0 ? capturePath : "");
      pcap = output.get();
      pipeline.AddOutput(std::move(output));
    }
    if (!a.pcapngPath.empty()) pipeline.AddOutput(std::make_unique<PcapngOutput>(a.pcapngPath, capturePath));
    pipeline.AddOutput(std::make_unique<ReportOutput>(a.report, title, isatty(STDOUT_FILENO)));
    if (signal) {
      const std::string path = a.signalPath.empty() ? "-" : a.signalPath;
      pipeline.AddOutput(streamed.Begun() ? std::make_unique<SignalReportOutput>(path, streamed)
                                          : std::make_unique<SignalReportOutput>(path, analog));
    }
    const Clock::time_point decodeStart = Clock::now();
    result = pipeline.Run();
    outputSeconds = SecondsSince(decodeStart) - result.decodeSeconds;
    counts = CountItems(result.codes, result.count);
    pcapIncomplete = pcap && pcap->Incomplete();
  }

  DecodeSpeed speed;
  speed.edges = result.channelEdges;
  speed.captureSeconds =
      static_cast<double>(result.rangeEnd - result.rangeStart) / static_cast<double>(capture.SampleRate());
  // A streamed capture is read during the decode: the time the plug-in
  // waited for the reader counts as reading.
  const double decodingSeconds = result.decodeSeconds - result.pluginReportSeconds - result.readerWaitSeconds;
  speed.decodeSeconds = result.aborted ? 0 : decodingSeconds;
  std::fprintf(stderr, "lxhost: %s%s\n", summaryPrefix.c_str(), FormatSummary(counts, speed).c_str());
  if (a.timings)
    std::fprintf(stderr,
                 "lxhost: timings: reading %.3f s, decoding %.3f s, plug-in report %.3f s, outputs %.3f s, "
                 "total %.3f s\n",
                 readSeconds + result.readerWaitSeconds, decodingSeconds, result.pluginReportSeconds,
                 outputSeconds, SecondsSince(start));

  if (result.fetchesBehindWindow > 0)
    std::fprintf(stderr,
                 "lxhost: warning: %lld fetches asked for positions that the capture's read window had "
                 "passed; they were answered from the window's start\n",
                 static_cast<long long>(result.fetchesBehindWindow));
  if (result.lost.Any()) std::fprintf(stderr, "lxhost: lost: %s\n", result.lost.Describe().c_str());
  if (result.aborted) {
    std::fprintf(stderr, "lxhost: interrupted by %s: the %zu items decoded before the stop were written\n",
                 SignalName(result.signal), result.count);
    return SignalExitStatus(result.signal);
  }
  if (loaded.Interrupted()) {
    std::fprintf(stderr, "lxhost: interrupted by %s after the outputs were written\n", SignalName(loaded.Signal()));
    return SignalExitStatus(loaded.Signal());
  }
  if (pcapIncomplete) std::fprintf(stderr, "lxhost: lost: PCAP records: the PCAP export is incomplete (see above)\n");
  if (result.lost.Any() || pcapIncomplete) return ExitStatus(Exit::LostData);
  if (request.store == DecodeStore::Plugin && result.entryResult == 0)
    std::fprintf(stderr, "lxhost: nothing decoded: the decode range between the start and end markers is empty\n");
  return ExitStatus(Exit::Success);
}

}  // namespace

void RegisterDecodeCommand(CLI::App& app, const GlobalOptions& global, int& exitStatus) {
  auto args = std::make_shared<DecodeArguments>();
  DecodeArguments& a = *args;
  CLI::App* cmd = app.add_subcommand("decode", "Decode the 10BASE-T1S channel of a capture");
  AddCaptureArguments(*cmd, a, &a.captures);
  auto* signal = cmd->add_option_group("signal quality", "Of analog captures");
  signal->add_flag("--signal", a.signal,
                   "After the report, the signal quality per burst and per sender: amplitude, spread, DC "
                   "offset, rise time, jitter against the 12.5 MBd clock, margin to the decoder's windows, "
                   "and the senders more than 20 % off the bus median amplitude");
  signal->add_option("--signal-file", a.signalPath, "Write the signal quality to FILE instead (sets --signal)");
  cmd->add_option("--store", a.store,
                  "plugin: run Analysis, the plug-in keeps the items; host: run DecodeProc into the "
                  "host's result store")
      ->capture_default_str();
  cmd->add_option("--items", a.itemsPath, "Write the item listing to FILE ('-': standard output)");
  AddLabelOutputOptions(*cmd, a.labels);

  cmd->add_option("--pcap", a.pcapDirectory,
                  "Write the decoded frames to a PCAP file (10BaseT1S_DATE_TIME.pcap) in this directory "
                  "(sets --export-pcap; spill files go there too while the run lasts)");
  cmd->add_option("--pcapng", a.pcapngPath,
                  "Write every frame on the wire, good or bad, complete or broken off, to a pcapng file: "
                  "FCS included, nanosecond time stamps, link-layer error flags and a comment per packet. "
                  "FILE, '-' (standard output), or a directory (the file is named after the capture, "
                  "e.g. demo.pcapng)");
  cmd->add_option("-j,--jobs", a.jobs,
                  "With several captures: decode up to N at a time, one process each. Each capture's "
                  "outputs go to the directories that --report, --items, --labels, --svg, --signal-file "
                  "and --pcapng then must name, named after the capture (A.vcd: A.csv, A.items.txt, "
                  "A.labels.txt, A.svg, A.signal.txt, A.pcapng); one summary line per capture and a total; "
                  "a failed capture does not stop the others, and the status is the highest of theirs")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cmd->add_option("--batch-member", a.batchMember)->group("");
  cmd->add_flag("--timings", a.timings, "Print how long reading, decoding, the report and the outputs took");
  AddReportOptions(*cmd, a.report);
  cmd->callback([&global, &exitStatus, args] {
    DecodeArguments& a = *args;
    if (a.captures.size() <= 1) {
      a.capturePath = a.captures.empty() ? "" : a.captures.front();
      exitStatus = RunDecodeCommand(global, a, "");
    } else if (a.batchMember >= 0) {
      const DecodeArguments member = MemberArguments(a, static_cast<size_t>(a.batchMember));
      exitStatus = RunDecodeCommand(global, member, member.capturePath + ": ");
    } else {
      exitStatus = RunBatchCommand(global, a);
    }
  });
}

}  // namespace lxhost
