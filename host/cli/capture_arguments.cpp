#include "host/cli/capture_arguments.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <charconv>
#include <climits>
#include <cstdio>
#include <limits>

#include "decoder/sample_period.h"
#include "host/decode/decode_run.h"
#include "host/decode/decoder_time_base.h"
#include "host/decode/sample_time.h"
#include "host/error.h"
#include "host/settings/settings_file.h"

namespace lxhost {

namespace {

constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();

// A flag's decimal value within [low, high]; out of range is an error, not
// the nearest value that fits.
int64_t WholeNumberFlag(const char* flag, const std::string& text, int64_t low, int64_t high) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || stop != end || error != std::errc() || value < low || value > high)
    throw HostError(ErrorKind::Usage, std::string(flag) + " " + text + ": expected a whole number from " +
                                          std::to_string(low) + " to " + std::to_string(high));
  return value;
}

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

// PCAP time stamps count unsigned 32-bit seconds since 1970-01-01 UTC.
constexpr int64_t kPcapTimeEndUs = (int64_t{1} << 32) * 1'000'000;
constexpr char kPcapTimeRange[] = "PCAP time stamps hold 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z";

uint64_t StartTimeMicroseconds(const std::string& text) {
  const QDateTime time = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
  if (!time.isValid())
    throw HostError(ErrorKind::Usage, "--start-time " + text +
                                          ": expected an ISO 8601 date and time, e.g. 2026-12-22T16:07:38.250Z");
  const qint64 ms = time.toMSecsSinceEpoch();
  if (ms < 0 || ms >= kPcapTimeEndUs / 1000)
    throw HostError(ErrorKind::Usage, "--start-time " + text + ": " + kPcapTimeRange);
  return static_cast<uint64_t>(ms) * 1000;
}

// The capture's own start time, when a PCAP can hold it.
std::optional<uint64_t> CaptureStartTime(const Capture& capture, bool pcap) {
  const std::optional<uint64_t> us = capture.StartTimeUs();
  if (pcap && us && *us >= static_cast<uint64_t>(kPcapTimeEndUs))
    throw HostError(ErrorKind::Capture, "the capture's start time (" + std::to_string(*us / 1'000'000) +
                                            " s after 1970) is past what " + kPcapTimeRange +
                                            "; give --start-time");
  return us;
}

void ApplyOptionFlags(const CaptureArguments& a, DecodeRequest& request) {
  uint32_t& option1 = request.option1;
  if (!a.from.empty()) {
    option1 &= ~(lx::option1::kMarkerMask << lx::option1::kStartMarkerShift);
    option1 |= MarkerIndex(a.from, "--from") << lx::option1::kStartMarkerShift;
  }
  if (!a.to.empty()) {
    option1 &= ~(lx::option1::kMarkerMask << lx::option1::kEndMarkerShift);
    option1 |= MarkerIndex(a.to, "--to") << lx::option1::kEndMarkerShift;
  }
  if (a.bytesPerRow) {
    option1 &= ~(lx::option1::kBytesPerRowMask << lx::option1::kBytesPerRowShift);
    option1 |= BytesPerRowCode(*a.bytesPerRow) << lx::option1::kBytesPerRowShift;
  }
  if (a.dataLimit) {
    option1 &= ~(lx::option1::kDataLimitMask | lx::option1::kDataFilter);
    option1 |= DataLimitBits(*a.dataLimit);
  }
  for (size_t i = 0; i < kOptionBitCount; ++i) {
    if (a.bitSettings[i] < 0) continue;
    uint32_t& word = kOptionBits[i].word == 1 ? request.option1 : request.option3;
    word = a.bitSettings[i] ? word | kOptionBits[i].bit : word & ~kOptionBits[i].bit;
  }
}

// The fields of option word 1 that name a choice, as the settings file may
// hold them: a marker index beyond the markers gives an empty decode range.
struct OptionField {
  const char* what;
  uint32_t (*value)(uint32_t word);
  uint32_t max;
  const char* expected;
  const char* flag;
};
constexpr OptionField kOptionFields[] = {
    {"start marker", lx::option1::StartMarker, 6, "0..6 (head, trigger, a..e)", "--from"},
    {"end marker", lx::option1::EndMarker, 6, "0..6 (tail, trigger, a..e)", "--to"},
    {"bytes-per-row code", lx::option1::BytesPerRowCode, 2, "0..2 (8, 16 or 32 bytes)", "--bytes-per-row"},
};

void CheckOptionWord(uint32_t option1, const std::string& settingsPath) {
  for (const OptionField& field : kOptionFields) {
    const uint32_t value = field.value(option1);
    if (value <= field.max) continue;
    char word[16];
    std::snprintf(word, sizeof word, "0x%08X", option1);
    throw HostError(ErrorKind::FileFormat, "settings file " + settingsPath + ": option1=" + word + ": " +
                                               field.what + " " + std::to_string(value) + " is not " + field.expected +
                                               "; give " + field.flag + " or save the settings again");
  }
}

// The outputs, the settings file and the host directory are named to Qt
// and to the plug-in as UTF-8 text: a name of other bytes would become
// another name (U+FFFD in place of each byte), so it is refused.
void RequireUtf8Name(const std::string& flag, const std::string& name) {
  const QByteArray bytes = QByteArray::fromStdString(name);
  if (QString::fromUtf8(bytes).toUtf8() != bytes)
    throw HostError(ErrorKind::Usage, flag + " " + name + ": the name is not UTF-8; lxhost names its files as UTF-8 text");
}

}  // namespace

void CheckBeforeDecoding(const CaptureArguments& a, const std::vector<NamedFile>& outputs,
                         const std::vector<NamedFile>& givenNames) {
  for (const NamedFile& name : givenNames) RequireUtf8Name(name.option, name.path);
  for (const NamedFile& output : outputs) RequireUtf8Name(output.option, output.path);
  RequireUtf8Name("--work-dir", a.workDirectory);
  RequireUtf8Name("--settings", a.settingsPath);
  if (a.load.rate > 0) CheckDecoderTimeBase(a.load.rate);  // before reading a capture for nothing
  RefuseOverlappingOutputs({{"the capture", CapturePath(a)}}, outputs);
}

DecodableCapture OpenDecodableCapture(const CaptureArguments& a, bool readWhole, AnalogWatcher* watcher,
                                      AnalogCaptureData* kept) {
  DecodableCapture capture;
  if (!readWhole) capture.stream = OpenCaptureStream(CapturePath(a), a.load, a.analog, watcher);
  if (!capture.stream) capture.whole = LoadCapture(CapturePath(a), a.load, a.analog, kept);
  CheckDecoderTimeBase(capture.Header().SampleRate());
  return capture;
}

DecodeRequest MakeRequest(const CaptureArguments& a, const Capture& capture, bool pcapOutput) {
  DecodeRequest request;
  const std::string settingsPath = SettingsFilePath(a.settingsPath);
  const std::optional<SavedSettings> saved = ReadSettingsFile(settingsPath);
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
  CheckOptionWord(request.option1, settingsPath);

  request.hostDirectory = a.workDirectory.empty() ? QDir::tempPath().toStdString() : a.workDirectory;
  request.showProgress = !a.noProgress && isatty(STDERR_FILENO);
  if (!a.startTime.empty())
    request.startTimeUs = StartTimeMicroseconds(a.startTime);
  else
    request.startTimeUs = CaptureStartTime(capture, pcapOutput || (request.option3 & lx::option3::kExportPcap) != 0);
  return request;
}

void WarnAboutRate(int64_t rate) {
  if (!lx::RateTooLowForHalfBits(rate)) return;
  std::fprintf(stderr,
               "lxhost: warning: the sample rate %lld S/s is below about 16.7 MS/s: the DME half-bit "
               "window (20-60 ns) cannot be resolved, so nothing useful will decode\n",
               static_cast<long long>(rate));
}

SpillFolderCleanup::~SpillFolderCleanup() {
  for (const std::string& directory : directories_) {
    if (directory.empty()) continue;
    const QDir dir(QString::fromStdString(directory));
    if (QFileInfo(dir, "Temp").ownerId() == ::geteuid()) dir.rmdir("Temp");
  }
}

std::string CapturePath(const CaptureArguments& a) {
  return a.capturePath.empty() ? LXHOST_EXAMPLE_CAPTURE : a.capturePath;
}

void AddCaptureArguments(CLI::App& cmd, CaptureArguments& a, std::vector<std::string>* several) {
  cmd.footer(CaptureFormatsHelp() + "\n\n" + ExitStatusHelp());
  if (several)
    cmd.add_option("capture", *several,
                   "Capture files (VCD, sigrok session, or a libsigrok input); default: the bundled example "
                   "capture. Several are decoded one process each (see --jobs)");
  else
    cmd.add_option("capture", a.capturePath,
                   "Capture file (VCD, sigrok session, or a libsigrok input); default: the bundled example "
                   "capture");
  cmd.add_option("-c,--channel", a.channel,
                 "Channel that carries the 10BASE-T1S line: name or index (default: the settings file's "
                 "channel, else the capture's only channel, else the one named T1S)");
  cmd.add_option("--settings", a.settingsPath,
                 "Settings file written by lxhost configure (default: $LXHOST_SETTINGS, else "
                 "~/.config/lxhost/settings.ini); flags override it for this run");
  cmd.add_option_function<std::string>(
         "--rate", [&a](const std::string& text) { a.load.rate = WholeNumberFlag("--rate", text, 1, kMaxInt64); },
         "Sample rate in samples per second (default: the file's). The decoder times whole picoseconds per "
         "sample: rates above 10^12, or whose period cut to whole picoseconds is more than 5% short, are "
         "refused")
      ->type_name("INT");
  cmd.add_option("--format", a.load.format, "Capture format (default: from the extension or content)");
  auto* analog = cmd.add_option_group("analog captures", "Scope CSV, WAV and raw_analog samples");
  analog->add_option("--diff", a.analog.diff,
                     "Decode the difference of two channels P,N (names or indices, e.g. CH1,CH2); "
                     "default: every voltage column is a channel of its own");
  analog->add_option_function<double>(
      "--threshold", [&a](double v) { a.analog.comparator.threshold = v; },
      "Comparator threshold in the samples' unit (default: the median of the samples)");
  analog->add_option_function<double>(
      "--hysteresis",
      [&a](double v) {
        if (!(v >= 0)) throw HostError(ErrorKind::Usage, "--hysteresis " + std::to_string(v) + ": expected 0 or more");
        a.analog.comparator.hysteresis = v;
      },
      "Full width of the comparator's band around the threshold (default: 12 times the noise, within "
      "0.2 and 1.6 times the signal's swing)");
  auto* range = cmd.add_option_group("range", "Decode range and markers");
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

  auto* options = cmd.add_option_group("decode options", "Option words of the settings record");
  for (size_t i = 0; i < kOptionBitCount; ++i) {
    const OptionBit& bit = kOptionBits[i];
    const std::string name = bit.name;
    int* setting = &a.bitSettings[i];
    options->add_flag_callback("--" + name, [setting] { *setting = 1; }, bit.help);
    options->add_flag_callback("--no-" + name, [setting] { *setting = 0; }, "Clear --" + name);
  }
  options->add_option_function<std::string>(
             "--bytes-per-row",
             [&a](const std::string& text) {
               a.bytesPerRow = WholeNumberFlag("--bytes-per-row", text, INT_MIN, INT_MAX);
             },
             "Data bytes per report row: 8, 16 or 32 (\"Bytes/Row:\"; default: the settings file's, else 8)")
      ->type_name("INT");
  options->add_option_function<std::string>(
             "--data-limit",
             [&a](const std::string& text) { a.dataLimit = WholeNumberFlag("--data-limit", text, INT_MIN, INT_MAX); },
             "Show at most this many payload bytes per frame, the rest hidden (\"Data Filter:\")")
      ->type_name("INT");

  cmd.add_option("--work-dir", a.workDirectory,
                 "Host directory announced to the plug-in: its spill files (and PCAP files of "
                 "--export-pcap) go there (default: the system's temporary directory)");
  cmd.add_option("--start-time", a.startTime,
                 "Capture start time for the PCAP and pcapng time stamps, ISO 8601 (default: the "
                 "capture's own, e.g. a VCD $date; else for PCAP the time of the run, for pcapng the "
                 "capture file's modification time)");
  cmd.add_flag("--no-progress", a.noProgress, "No progress bar on standard error");
}

}  // namespace lxhost
