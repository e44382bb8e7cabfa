/*
 * Chooses the reader for a capture file and runs it, either to load the whole capture or to open
 * it as a stream. Both ways check the requested rate and the file's kind first, then let FormatOf
 * decide: an explicit format wins over the extension, and the extension over the content. Analog
 * formats go through the comparator, while digital ones refuse its options. The sample rate is
 * checked last, because it may come from the file or from the options. A null stream tells the
 * caller to load the file whole instead.
 */
#include "host/capture/capture_loader.h"

#include <cstring>
#include <fstream>
#include <new>
#include <utility>

#include "host/capture/analog/analog_capture.h"
#include "host/capture/analog/binary_stream.h"
#include "host/capture/analog/scope_csv_reader.h"
#include "host/capture/analog/scope_csv_stream.h"
#include "host/capture/analog/wav_reader.h"
#include "host/capture/regular_file.h"
#include "host/capture/session_reader.h"
#include "host/capture/session_stream.h"
#include "host/capture/sigrok_reader.h"
#include "host/capture/vcd_reader.h"
#include "host/error.h"
#include "host/table_lookup.h"

namespace lxhost {

namespace {

// SigrokInput is the fallback: it has no entry in the tables below and stands for whatever they
// and the content tests do not settle.
enum class CaptureFormat { Vcd, SigrokSession, SigrokInput, ScopeCsv, Wav, RawAnalog };

struct FormatName {
  std::string_view text;
  CaptureFormat format;
};
// The names are in lower case because FormatOf lowers the requested one before the lookup. A name
// added here is no longer handed to libsigrok as an input format, and it disappears from the
// libsigrok list in the help text.
constexpr FormatName kFormatNames[] = {
    {"vcd", CaptureFormat::Vcd},
    {"sr", CaptureFormat::SigrokSession},
    {"session", CaptureFormat::SigrokSession},
    {"scope-csv", CaptureFormat::ScopeCsv},
    {"wav", CaptureFormat::Wav},
    {"raw_analog", CaptureFormat::RawAnalog},
};
constexpr size_t kContentHeadBytes = 64 * 1024;  // enough to tell a scope CSV's layout

struct ExtensionName {
  std::string_view text;
  CaptureFormat format;
};
// A .csv file is left to the content test on purpose of its ambiguity: one that does not look like
// a scope export still reaches libsigrok.
constexpr ExtensionName kExtensions[] = {
    {".vcd", CaptureFormat::Vcd},
    {".sr", CaptureFormat::SigrokSession},
    {".wav", CaptureFormat::Wav},
};

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "/a.b/trace" has no extension, while
  // "/a.b/trace.VCD" gives ".vcd".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot));
}

// The first bytes of the file: a zip archive is a session, a '$' after
// white space opens a VCD; anything else is for libsigrok to recognise.
CaptureFormat FormatOfContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError(ErrorKind::FileOpen, path + ": cannot open: " + std::strerror(errno));
  std::string bytes(kContentHeadBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer is cut to what was read, so that the tests below see no filler
  // zeros as content.
  bytes.resize(static_cast<size_t>(in.gcount()));
  const char* head = bytes.data();
  const size_t n = bytes.size();
  static constexpr char kZipMagic[] = {'P', 'K', 3, 4};
  if (n >= sizeof kZipMagic && std::memcmp(head, kZipMagic, sizeof kZipMagic) == 0)
    return CaptureFormat::SigrokSession;
  // The first character that is not white space settles it: "\n $date" is a VCD, while a '$' after
  // other text is not.
  for (size_t i = 0; i < n; ++i) {
    if (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n') continue;
    if (head[i] == '$') return CaptureFormat::Vcd;
    break;
  }
  if (LooksLikeWav(bytes)) return CaptureFormat::Wav;
  if (LooksLikeScopeCsv(bytes)) return CaptureFormat::ScopeCsv;
  return CaptureFormat::SigrokInput;
}

CaptureFormat FormatOf(const std::string& path, const LoadOptions& options) {
  if (!options.format.empty()) {
    // Only the part before the first colon names the format: "raw_analog:numchannels=1" is looked
    // up as "raw_analog". Without a colon, find gives npos and substr takes the whole text.
    const std::string name = Lower(options.format.substr(0, options.format.find(':')));
    const FormatName* named = FindByText(kFormatNames, name);
    return named ? named->format : CaptureFormat::SigrokInput;
  }
  if (const ExtensionName* e = FindByText(kExtensions, ExtensionOf(path))) return e->format;
  return FormatOfContent(path);
}

bool IsAnalog(CaptureFormat format) {
  return format == CaptureFormat::ScopeCsv || format == CaptureFormat::Wav || format == CaptureFormat::RawAnalog;
}

// What follows the format's name in --format.
std::string FormatOptions(const LoadOptions& options) {
  const size_t colon = options.format.find(':');
  // The colon stays at the front of the result: "raw_analog:numchannels=1" gives ":numchannels=1".
  return colon == std::string::npos ? "" : options.format.substr(colon);
}

// Call it only for a format that IsAnalog accepts, since whatever is neither WAV nor scope CSV is
// read as raw samples. `kept` may be null when the caller wants the digital capture alone.
Capture ReadAnalog(const std::string& path, CaptureFormat format, const LoadOptions& options,
                   const AnalogOptions& analogOptions, AnalogCaptureData* kept) {
  const AnalogFormat analog = format == CaptureFormat::Wav         ? AnalogFormat::Wav
                              : format == CaptureFormat::ScopeCsv ? AnalogFormat::ScopeCsv
                                                                  : AnalogFormat::RawAnalog;
  AnalogTrace trace = ReadAnalogTrace(path, analog, FormatOptions(options), options.rate, analogOptions.diff);
  if (!kept) return DigitizeTrace(trace, path, analogOptions.comparator);
  Capture capture = DigitizeTrace(trace, path, analogOptions.comparator, &kept->channels);
  // Moved only after digitizing, which still needs the trace's samples.
  kept->trace = std::move(trace);
  return capture;
}

// Raises a usage error when a comparator option was given, so that the user learns it would have
// no effect on a digital capture.
void RefuseAnalogOptions(const std::string& path, const AnalogOptions& analog) {
  if (!analog.diff.empty() || analog.comparator.threshold || analog.comparator.hysteresis)
    throw HostError(ErrorKind::Usage, path + ": --diff, --threshold and --hysteresis apply to analog captures "
                                             "(scope CSV, WAV, raw_analog), not to this digital one");
}

Capture Read(const std::string& path, const LoadOptions& options, const AnalogOptions& analog,
             AnalogCaptureData* kept) {
  const CaptureFormat format = FormatOf(path, options);
  // Analog formats leave here, before the refusal below, so the switch has only digital ones to
  // tell apart.
  if (IsAnalog(format)) return ReadAnalog(path, format, options, analog, kept);
  RefuseAnalogOptions(path, analog);
  switch (format) {
    case CaptureFormat::Vcd: return ReadVcdFile(path, VcdOptions{options.rate});
    case CaptureFormat::SigrokSession: return ReadSessionFile(path, SigrokOptions{options.rate, ""});
    default: break;
  }
  // The format text goes along whole, with its options after the colon. It is empty when the
  // content led here, and the input format is then still to be recognised.
  return ReadSigrokInput(path, SigrokOptions{options.rate, options.format});
}

}  // namespace

Capture LoadCapture(const std::string& path, const LoadOptions& options, const AnalogOptions& analog,
                    AnalogCaptureData* kept) {
  // 0 passes, as it means that no rate was given.
  if (options.rate < 0)
    throw HostError(ErrorKind::Usage, "--rate " + std::to_string(options.rate) + ": expected a rate above 0");
  RequireRegularFile(path, "capture");
  Capture capture;
  try {
    capture = Read(path, options, analog, kept);
  } catch (const std::bad_alloc&) {  // what the readers do not catch themselves
    throw HostError(ErrorKind::Capture, path + ": out of memory while reading the capture: raise the memory "
                                               "limit (ulimit -v) or cut the capture to the part to decode");
  }
  // Neither the file nor the options gave a rate, so the positions could not be turned into times.
  if (capture.SampleRate() <= 0)
    throw HostError(ErrorKind::Capture, path + ": the capture has no sample rate; give --rate");
  return capture;
}

// Makes the same checks as LoadCapture, but returns null for a format without a stream, and for a
// WAV or raw dump when there is a watcher. The caller must test the result before using it.
std::unique_ptr<CaptureStream> OpenCaptureStream(const std::string& path, const LoadOptions& options,
                                                 const AnalogOptions& analog, AnalogWatcher* watcher) {
  if (options.rate < 0)
    throw HostError(ErrorKind::Usage, "--rate " + std::to_string(options.rate) + ": expected a rate above 0");
  RequireRegularFile(path, "capture");
  const CaptureFormat format = FormatOf(path, options);
  // The loading path does this inside Read; here it has to come before the switch opens anything.
  if (!IsAnalog(format)) RefuseAnalogOptions(path, analog);
  std::unique_ptr<CaptureStream> stream;
  try {
    switch (format) {
      case CaptureFormat::Vcd: stream = OpenVcdStream(path, VcdOptions{options.rate}); break;
      case CaptureFormat::SigrokSession: stream = OpenSessionStream(path, SigrokOptions{options.rate, ""}); break;
      case CaptureFormat::ScopeCsv: stream = OpenScopeCsvStream(path, options.rate, analog, nullptr, watcher); break;
      // The signal quality of a stream counts volts: a watched WAV or raw
      // dump, whose integers count full scale, is read whole.
      case CaptureFormat::Wav:
        if (!watcher) stream = OpenWavStream(path, analog);
        break;
      case CaptureFormat::RawAnalog:
        if (!watcher) stream = OpenRawAnalogStream(path, FormatOptions(options), options.rate, analog);
        break;
      default: return nullptr;  // read whole
    }
  } catch (const std::bad_alloc&) {
    throw HostError(ErrorKind::Capture, path + ": out of memory while reading the capture: raise the memory "
                                               "limit (ulimit -v) or cut the capture to the part to decode");
  }
  // A null stream skips the check and is passed on; LoadCapture checks the rate when the file is
  // then read whole.
  if (stream && stream->Header().SampleRate() <= 0)
    throw HostError(ErrorKind::Capture, path + ": the capture has no sample rate; give --rate");
  return stream;
}

// Decides by the same order as loading, so the answer agrees with what LoadCapture would do. The
// content is opened only when neither a format nor a known extension settles it.
bool IsAnalogCapture(const std::string& path, const LoadOptions& options) {
  RequireRegularFile(path, "capture");
  return IsAnalog(FormatOf(path, options));
}

// Unlike FindChannel, it never returns -1: an unknown channel raises an error that lists the
// choices, such as "0 (CLK), 1 (DATA)", or "none" for a capture without channels.
int ResolveChannel(const Capture& capture, const std::string& nameOrIndex) {
  const int channel = capture.FindChannel(nameOrIndex);
  if (channel >= 0) return channel;
  std::string list;
  for (int i = 0; i < capture.ChannelCount(); ++i)
    list += (i ? ", " : "") + std::to_string(i) + " (" + capture.ChannelNames()[static_cast<size_t>(i)] + ")";
  throw HostError(ErrorKind::Capture, "channel " + nameOrIndex + ": the capture has channels " +
                                          (list.empty() ? std::string("none") : list));
}

std::string CaptureFormatsHelp() {
  std::string sigrok;
  // Leaves out the ids that kFormatNames sends to readers of their own, as the text around the
  // list already describes those.
  for (const auto& id : SigrokInputFormats())
    if (!FindByText(kFormatNames, id) && id != "null") sigrok += (sigrok.empty() ? "" : ", ") + id;
  return "Capture files: VCD (.vcd; $timescale gives the sample rate, x and z read as 0), "
         "sigrok session (.sr), the formats libsigrok imports (" + sigrok +
         "), and analog captures: scope CSV exports (a time column or a sample interval in the header, "
         "voltage columns; --format scope-csv), WAV (.wav) and raw samples (--format "
         "raw_analog:format=S16_LE:numchannels=1:samplerate=1G), made digital by a comparator with "
         "hysteresis (--diff, --threshold, --hysteresis); recognised by extension or content. --format vcd|sr|ID[:option=value...] names the "
         "format, with options of libsigrok's input format ID (e.g. binary:numchannels=8). "
         "--rate converts the capture's times to that many samples per second, and gives the rate "
         "of a file that has none.";
}

}  // namespace lxhost
