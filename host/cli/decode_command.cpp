// lxhost decode: loads a capture, decodes one channel with the plug-in
// (Analysis, or DecodeProc into the host's result store) and writes the
// outputs asked for.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <QDir>
#include <cstdio>

#include "host/capture/capture_loader.h"
#include "host/cli/commands.h"
#include "host/cli/label_options.h"
#include "host/cli/report_options.h"
#include "host/decode/decode_run.h"
#include "host/decode/item_listing.h"
#include "host/decode/option_flags.h"
#include "host/error.h"
#include "host/plugin/host_session.h"

namespace lxhost {

namespace {

constexpr int kInterruptedStatus = 130;

struct DecodeArguments {
  std::string capturePath;
  std::string channel;
  LoadOptions load;
  std::string store = "plugin";
  std::string from = "head";
  std::string to = "tail";
  std::vector<std::string> markers;
  bool noContext = false;
  int bytesPerRow = 8;
  int dataLimit = -1;
  std::vector<int> bitSettings = std::vector<int>(kOptionBitCount, -1);  // -1 unset, 0 off, 1 on
  std::string itemsPath;
  LabelOutputOptions labels;
  std::string workDirectory;
  bool noProgress = false;
  ReportArguments report;
};

// "trigger=1200", "a=5000": marker positions in samples.
void ApplyMarker(const std::string& text, DecodeRequest& request) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos)
    throw HostError(ErrorKind::Usage, "--marker " + text + ": expected NAME=POSITION, e.g. trigger=1200");
  const uint32_t index = MarkerIndex(text.substr(0, eq), "--marker");
  try {
    size_t used = 0;
    const long long position = std::stoll(text.substr(eq + 1), &used);
    if (used != text.size() - eq - 1) throw std::invalid_argument("trailing text");
    request.markers[index] = position;
  } catch (const std::exception&) {
    throw HostError(ErrorKind::Usage, "--marker " + text + ": the position must be a whole number of samples");
  }
}

DecodeRequest MakeRequest(const DecodeArguments& a, const Capture& capture) {
  DecodeRequest request;
  if (a.store == "host")
    request.store = DecodeStore::Host;
  else if (a.store != "plugin")
    throw HostError(ErrorKind::Usage, "--store " + a.store + ": expected plugin or host");
  request.channel = ResolveChannel(capture, a.channel);
  request.withContext = !a.noContext;
  for (const std::string& marker : a.markers) ApplyMarker(marker, request);

  uint32_t& option1 = request.option1;
  option1 &= ~(0xFFu << lx::option1::kEndMarkerShift);
  option1 |= MarkerIndex(a.from, "--from") << lx::option1::kStartMarkerShift;
  option1 |= MarkerIndex(a.to, "--to") << lx::option1::kEndMarkerShift;
  option1 |= BytesPerRowCode(a.bytesPerRow) << lx::option1::kBytesPerRowShift;
  if (a.dataLimit >= 0) option1 |= DataLimitBits(a.dataLimit);
  for (size_t i = 0; i < kOptionBitCount; ++i) {
    if (a.bitSettings[i] < 0) continue;
    uint32_t& word = kOptionBits[i].word == 1 ? request.option1 : request.option3;
    word = a.bitSettings[i] ? word | kOptionBits[i].bit : word & ~kOptionBits[i].bit;
  }
  request.hostDirectory = a.workDirectory.empty() ? QDir::tempPath().toStdString() : a.workDirectory;
  request.showProgress = !a.noProgress && isatty(STDERR_FILENO);
  return request;
}

void WarnAboutRate(int64_t rate) {
  if (!RateTooLowForDme(rate)) return;
  std::fprintf(stderr,
               "lxhost: warning: the sample rate %lld S/s is below about 16.7 MS/s: the DME half-bit "
               "window (20-60 ns) cannot be resolved, so nothing useful will decode\n",
               static_cast<long long>(rate));
}

int RunDecodeCommand(const GlobalOptions& global, const DecodeArguments& a) {
  const Capture capture = LoadCapture(a.capturePath, a.load);
  DecodeRequest request = MakeRequest(a, capture);
  WarnAboutRate(capture.SampleRate());

  PluginLibrary plugin(global.PluginPath());
  HostSession session(plugin);
  DecodePipeline pipeline(session, capture, request);
  if (!a.itemsPath.empty()) pipeline.AddOutput(std::make_unique<ItemListingOutput>(a.itemsPath));
  if (a.labels.Any()) {
    LabelOutputOptions labels = a.labels;
    labels.title = a.capturePath;
    pipeline.AddOutput(std::make_unique<LabelDecodeOutput>(std::move(labels)));
  }
  pipeline.AddOutput(std::make_unique<ReportOutput>(a.report, a.capturePath, isatty(STDOUT_FILENO)));
  const DecodeResult result = pipeline.Run();

  if (result.aborted) {
    std::fprintf(stderr, "lxhost: interrupted: %zu items decoded before the stop were written\n", result.count);
    return kInterruptedStatus;
  }
  if (request.store == DecodeStore::Plugin && result.entryResult == 0)
    std::fprintf(stderr, "lxhost: nothing decoded: the decode range from marker %s to marker %s is empty\n",
                 a.from.c_str(), a.to.c_str());
  else
    std::fprintf(stderr, "lxhost: %zu items from channel %s of %s\n", result.count, a.channel.c_str(),
                 a.capturePath.c_str());
  return 0;
}

}  // namespace

void RegisterDecodeCommand(CLI::App& app, const GlobalOptions& global, int& exitStatus) {
  auto args = std::make_shared<DecodeArguments>();
  DecodeArguments& a = *args;
  CLI::App* cmd = app.add_subcommand("decode", "Decode the 10BASE-T1S channel of a capture");
  cmd->footer(CaptureFormatsHelp());
  cmd->add_option("capture", a.capturePath, "Capture file (VCD, sigrok session, or a libsigrok input)")
      ->required();
  cmd->add_option("-c,--channel", a.channel, "Channel that carries the 10BASE-T1S line: name or index")
      ->required();
  cmd->add_option("--rate", a.load.rate, "Sample rate in samples per second (default: the file's)");
  cmd->add_option("--format", a.load.format, "Capture format (default: from the extension or content)");
  cmd->add_option("--store", a.store,
                  "plugin: run Analysis, the plug-in keeps the items; host: run DecodeProc into the "
                  "host's result store")
      ->capture_default_str();
  cmd->add_option("--items", a.itemsPath, "Write the item listing to FILE ('-': standard output)");
  AddLabelOutputOptions(*cmd, a.labels);

  auto* range = cmd->add_option_group("range", "Decode range and markers");
  range->add_option("--from", a.from, "Start marker: head (position 0), trigger, a..e")->capture_default_str();
  range->add_option("--to", a.to, "End marker: tail (the buffer tail), trigger, a..e")->capture_default_str();
  range->add_option("--marker", a.markers,
                    "Marker position in samples, NAME=POSITION (tail, trigger, a..e); repeatable. "
                    "Default: tail at the capture's end, the others 0");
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
  options->add_option("--bytes-per-row", a.bytesPerRow, "Data bytes per report row: 8, 16 or 32 (\"Bytes/Row:\")")
      ->capture_default_str();
  options->add_option("--data-limit", a.dataLimit,
                      "Show at most this many payload bytes per frame, the rest hidden (\"Data Filter:\")");

  cmd->add_option("--work-dir", a.workDirectory,
                  "Host directory announced to the plug-in: its spill files (and PCAP files of "
                  "--export-pcap) go there (default: the system's temporary directory)");
  cmd->add_flag("--no-progress", a.noProgress, "No progress bar on standard error");
  AddReportOptions(*cmd, a.report);
  cmd->callback([&global, &exitStatus, args] { exitStatus = RunDecodeCommand(global, *args); });
}

}  // namespace lxhost
