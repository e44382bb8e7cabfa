// lxhost decode: loads a capture, decodes one channel with the plug-in
// (Analysis, or DecodeProc into the host's result store) and writes the
// outputs asked for.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cstdio>

#include "host/capture/capture_loader.h"
#include "host/cli/commands.h"
#include "host/cli/label_options.h"
#include "host/cli/report_options.h"
#include "host/decode/decode_run.h"
#include "host/decode/decode_summary.h"
#include "host/decode/interrupt_guard.h"
#include "host/decode/sample_time.h"
#include "host/decode/item_listing.h"
#include "host/decode/option_flags.h"
#include "host/error.h"
#include "host/output/pcap_output.h"
#include "host/plugin/host_session.h"
#include "host/settings/settings_file.h"

namespace lxhost {

namespace {

struct DecodeArguments {
  std::string capturePath;  // empty: the bundled example
  std::string channel;      // empty: the settings file's, or the capture's only or T1S channel
  LoadOptions load;
  std::string settingsPath;
  std::string store = "plugin";
  std::string from;         // empty: the settings file's, else head
  std::string to;           // empty: the settings file's, else tail
  std::vector<std::string> cursors;
  std::string trigger;
  bool noContext = false;
  int bytesPerRow = 0;      // 0: the settings file's, else 8
  int dataLimit = -1;
  std::vector<int> bitSettings = std::vector<int>(kOptionBitCount, -1);  // -1 unset, 0 off, 1 on
  std::string itemsPath;
  LabelOutputOptions labels;
  std::string pcapDirectory;
  std::string startTime;
  std::string workDirectory;
  bool noProgress = false;
  bool timings = false;
  ReportArguments report;
};

int64_t MarkerPosition(const std::string& flag, const std::string& value, const Capture& capture) {
  int64_t position = 0;
  std::string why;
  if (!ParseSamplePosition(value, capture.SampleRate(), &position, &why))
    throw HostError(ErrorKind::Usage, flag + " " + value + ": " + why +
                                          " (expected samples, e.g. 1200, or a time such as 12.5us)");
  return position;
}

// "a=12.5us", "tail=100000": a marker position in samples or as a time.
void ApplyCursor(const std::string& text, const Capture& capture, DecodeRequest& request) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos)
    throw HostError(ErrorKind::Usage, "--cursor " + text + ": expected NAME=TIME, e.g. a=12.5us");
  const uint32_t index = MarkerIndex(text.substr(0, eq), "--cursor");
  int64_t position = 0;
  std::string why;
  if (!ParseSamplePosition(text.substr(eq + 1), capture.SampleRate(), &position, &why))
    throw HostError(ErrorKind::Usage, "--cursor " + text + ": " + why +
                                          " (expected NAME=TIME, e.g. a=1200 or a=12.5us)");
  request.markers[index] = position;
}

// The channel when --channel is not given: the saved one, else the capture's
// only channel, else the one named T1S (as lxhost synth names it).
int DefaultChannel(const Capture& capture, const std::optional<SavedSettings>& saved) {
  if (saved) {
    if (saved->channel >= 0 && saved->channel < capture.ChannelCount()) return saved->channel;
    throw HostError(ErrorKind::Capture, "channel " + std::to_string(saved->channel) +
                                            " of the settings file: the capture has " +
                                            std::to_string(capture.ChannelCount()) +
                                            " channels; choose one with --channel");
  }
  if (capture.ChannelCount() == 1) return 0;
  const int t1s = capture.FindChannel("T1S");
  if (t1s >= 0) return t1s;
  std::string list;
  for (int i = 0; i < capture.ChannelCount(); ++i)
    list += (i ? ", " : "") + std::to_string(i) + " (" + capture.ChannelNames()[static_cast<size_t>(i)] + ")";
  throw HostError(ErrorKind::Usage, "the capture has channels " + list +
                                        ": choose the 10BASE-T1S one with --channel");
}

uint64_t StartTimeMicroseconds(const std::string& text) {
  const QDateTime time = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
  if (!time.isValid())
    throw HostError(ErrorKind::Usage, "--start-time " + text +
                                          ": expected an ISO 8601 date and time, e.g. 2026-12-22T16:07:38.250Z");
  return static_cast<uint64_t>(time.toMSecsSinceEpoch()) * 1000;
}

void ApplyOptionFlags(const DecodeArguments& a, DecodeRequest& request) {
  uint32_t& option1 = request.option1;
  if (!a.from.empty()) {
    option1 &= ~(lx::option1::kMarkerMask << lx::option1::kStartMarkerShift);
    option1 |= MarkerIndex(a.from, "--from") << lx::option1::kStartMarkerShift;
  }
  if (!a.to.empty()) {
    option1 &= ~(lx::option1::kMarkerMask << lx::option1::kEndMarkerShift);
    option1 |= MarkerIndex(a.to, "--to") << lx::option1::kEndMarkerShift;
  }
  if (a.bytesPerRow != 0) {
    option1 &= ~(lx::option1::kBytesPerRowMask << lx::option1::kBytesPerRowShift);
    option1 |= BytesPerRowCode(a.bytesPerRow) << lx::option1::kBytesPerRowShift;
  }
  if (a.dataLimit >= 0) {
    option1 &= ~(lx::option1::kDataLimitMask | lx::option1::kDataFilter);
    option1 |= DataLimitBits(a.dataLimit);
  }
  for (size_t i = 0; i < kOptionBitCount; ++i) {
    if (a.bitSettings[i] < 0) continue;
    uint32_t& word = kOptionBits[i].word == 1 ? request.option1 : request.option3;
    word = a.bitSettings[i] ? word | kOptionBits[i].bit : word & ~kOptionBits[i].bit;
  }
}

DecodeRequest MakeRequest(const DecodeArguments& a, const Capture& capture) {
  DecodeRequest request;
  if (a.store == "host")
    request.store = DecodeStore::Host;
  else if (a.store != "plugin")
    throw HostError(ErrorKind::Usage, "--store " + a.store + ": expected plugin or host");

  const std::optional<SavedSettings> saved = ReadSettingsFile(SettingsFilePath(a.settingsPath));
  if (saved) {
    request.option1 = saved->option1;
    request.option2 = saved->option2;
    request.option3 = saved->option3;
  }
  request.channel = a.channel.empty() ? DefaultChannel(capture, saved) : ResolveChannel(capture, a.channel);
  request.withContext = !a.noContext;
  for (const std::string& cursor : a.cursors) ApplyCursor(cursor, capture, request);
  if (!a.trigger.empty()) request.markers[1] = MarkerPosition("--trigger", a.trigger, capture);
  ApplyOptionFlags(a, request);

  request.hostDirectory = a.workDirectory.empty() ? QDir::tempPath().toStdString() : a.workDirectory;
  request.showProgress = !a.noProgress && isatty(STDERR_FILENO);
  if (!a.startTime.empty())
    request.startTimeUs = StartTimeMicroseconds(a.startTime);
  else
    request.startTimeUs = capture.StartTimeUs();
  return request;
}

void WarnAboutRate(int64_t rate) {
  if (!RateTooLowForDme(rate)) return;
  std::fprintf(stderr,
               "lxhost: warning: the sample rate %lld S/s is below about 16.7 MS/s: the DME half-bit "
               "window (20-60 ns) cannot be resolved, so nothing useful will decode\n",
               static_cast<long long>(rate));
}

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The plug-in names a "Temp" folder for its spill files in the host
// directory; it is empty once the plug-in is unloaded.
void RemoveEmptySpillFolder(const std::string& hostDirectory) {
  if (!hostDirectory.empty()) QDir(QString::fromStdString(hostDirectory)).rmdir("Temp");
}

int RunDecodeCommand(const GlobalOptions& global, const DecodeArguments& a) {
  const Clock::time_point start = Clock::now();
  const std::string capturePath = a.capturePath.empty() ? LXHOST_EXAMPLE_CAPTURE : a.capturePath;
  const Capture capture = LoadCapture(capturePath, a.load);
  const std::string title = QFileInfo(QString::fromStdString(capturePath)).fileName().toStdString();
  const double readSeconds = SecondsSince(start);
  DecodeRequest request = MakeRequest(a, capture);
  WarnAboutRate(capture.SampleRate());

  DecodeResult result;
  DecodeCounts counts;  // counted while the plug-in, which may own the items, is loaded
  double outputSeconds = 0;
  std::string hostDirectory;
  // From the plug-in's load to its unload, which removes its spill files
  // and shared memory: a signal then must not end the program at once.
  const InterruptGuard loaded(nullptr);
  {
    PluginLibrary plugin(global.PluginPath());
    HostSession session(plugin);
    DecodePipeline pipeline(session, capture, request);
    if (!a.itemsPath.empty()) pipeline.AddOutput(std::make_unique<ItemListingOutput>(a.itemsPath));
    if (a.labels.Any()) {
      LabelOutputOptions labels = a.labels;
      labels.title = title;
      pipeline.AddOutput(std::make_unique<LabelDecodeOutput>(std::move(labels)));
    }
    if (!a.pcapDirectory.empty()) pipeline.AddOutput(std::make_unique<PcapOutput>(a.pcapDirectory));
    pipeline.AddOutput(std::make_unique<ReportOutput>(a.report, title, isatty(STDOUT_FILENO)));
    const Clock::time_point decodeStart = Clock::now();
    result = pipeline.Run();
    outputSeconds = SecondsSince(decodeStart) - result.decodeSeconds;
    hostDirectory = pipeline.Request().hostDirectory;
    counts = CountItems(result.codes, result.count);
  }
  RemoveEmptySpillFolder(hostDirectory);

  DecodeSpeed speed;
  speed.edges = result.channelEdges;
  speed.captureSeconds =
      static_cast<double>(result.rangeEnd - result.rangeStart) / static_cast<double>(capture.SampleRate());
  speed.decodeSeconds = result.aborted ? 0 : result.decodeSeconds - result.pluginReportSeconds;
  std::fprintf(stderr, "lxhost: %s\n",
               FormatSummary(counts, speed).c_str());
  if (a.timings)
    std::fprintf(stderr,
                 "lxhost: timings: reading %.3f s, decoding %.3f s, plug-in report %.3f s, outputs %.3f s, "
                 "total %.3f s\n",
                 readSeconds, result.decodeSeconds - result.pluginReportSeconds, result.pluginReportSeconds,
                 outputSeconds, SecondsSince(start));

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
  if (result.lost.Any()) return ExitStatus(Exit::LostData);
  if (request.store == DecodeStore::Plugin && result.entryResult == 0)
    std::fprintf(stderr, "lxhost: nothing decoded: the decode range between the start and end markers is empty\n");
  return ExitStatus(Exit::Success);
}

}  // namespace

void RegisterDecodeCommand(CLI::App& app, const GlobalOptions& global, int& exitStatus) {
  auto args = std::make_shared<DecodeArguments>();
  DecodeArguments& a = *args;
  CLI::App* cmd = app.add_subcommand("decode", "Decode the 10BASE-T1S channel of a capture");
  cmd->footer(CaptureFormatsHelp() + "\n\n" + ExitStatusHelp());
  cmd->add_option("capture", a.capturePath,
                  "Capture file (VCD, sigrok session, or a libsigrok input); default: the bundled example "
                  "capture");
  cmd->add_option("-c,--channel", a.channel,
                  "Channel that carries the 10BASE-T1S line: name or index (default: the settings file's "
                  "channel, else the capture's only channel, else the one named T1S)");
  cmd->add_option("--settings", a.settingsPath,
                  "Settings file written by lxhost configure (default: $LXHOST_SETTINGS, else "
                  "~/.config/lxhost/settings.ini); flags override it for this run");
  cmd->add_option("--rate", a.load.rate, "Sample rate in samples per second (default: the file's)");
  cmd->add_option("--format", a.load.format, "Capture format (default: from the extension or content)");
  cmd->add_option("--store", a.store,
                  "plugin: run Analysis, the plug-in keeps the items; host: run DecodeProc into the "
                  "host's result store")
      ->capture_default_str();
  cmd->add_option("--items", a.itemsPath, "Write the item listing to FILE ('-': standard output)");
  AddLabelOutputOptions(*cmd, a.labels);

  auto* range = cmd->add_option_group("range", "Decode range and markers");
  range->add_option("--from", a.from,
                    "Start marker: head (position 0), trigger, a..e (default: the settings file's, else head)");
  range->add_option("--to", a.to,
                    "End marker: tail (the buffer tail), trigger, a..e (default: the settings file's, else tail)");
  range->add_option("--cursor", a.cursors,
                    "Marker position NAME=TIME (NAME: a..e, trigger or tail; TIME: samples, or a time with "
                    "ps, ns, us, ms or s, e.g. a=12.5us); repeatable. Default: tail at the capture's end, "
                    "the others 0");
  range->add_option("--trigger", a.trigger, "Trigger marker position: samples or a time (same as --cursor trigger=TIME)");
  range->add_flag("--no-context", a.noContext,
                  "Read the capture through the fetch callback without a context (plain reader)");

  auto* options = cmd->add_option_group("decode options", "Option words of the settings record");
  for (size_t i = 0; i < kOptionBitCount; ++i) {
    const OptionBit& bit = kOptionBits[i];
    const std::string name = bit.name;
    int* setting = &a.bitSettings[i];
    options->add_flag_callback("--" + name, [setting] { *setting = 1; }, bit.help);
    options->add_flag_callback("--no-" + name, [setting] { *setting = 0; }, "Clear --" + name);
  }
  options->add_option("--bytes-per-row", a.bytesPerRow,
                      "Data bytes per report row: 8, 16 or 32 (\"Bytes/Row:\"; default: the settings file's, "
                      "else 8)");
  options->add_option("--data-limit", a.dataLimit,
                      "Show at most this many payload bytes per frame, the rest hidden (\"Data Filter:\")");

  cmd->add_option("--work-dir", a.workDirectory,
                  "Host directory announced to the plug-in: its spill files (and PCAP files of "
                  "--export-pcap) go there (default: the system's temporary directory)");
  cmd->add_option("--pcap", a.pcapDirectory,
                  "Write the decoded frames to a PCAP file (10BaseT1S_DATE_TIME.pcap) in this directory "
                  "(sets --export-pcap; spill files go there too while the run lasts)");
  cmd->add_option("--start-time", a.startTime,
                  "Capture start time for the PCAP time stamps, ISO 8601 (default: the capture's own, "
                  "e.g. a VCD $date; else the time of the run)");
  cmd->add_flag("--no-progress", a.noProgress, "No progress bar on standard error");
  cmd->add_flag("--timings", a.timings, "Print how long reading, decoding, the report and the outputs took");
  AddReportOptions(*cmd, a.report);
  cmd->callback([&global, &exitStatus, args] { exitStatus = RunDecodeCommand(global, *args); });
}

}  // namespace lxhost
