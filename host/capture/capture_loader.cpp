#include "host/capture/capture_loader.h"

#include <cstring>
#include <fstream>
#include <new>

#include "host/capture/regular_file.h"
#include "host/capture/session_reader.h"
#include "host/capture/session_stream.h"
#include "host/capture/sigrok_reader.h"
#include "host/capture/vcd_reader.h"
#include "host/error.h"

namespace lxhost {

namespace {

enum class CaptureFormat { Vcd, SigrokSession, SigrokInput };

struct FormatName {
  std::string_view text;
  CaptureFormat format;
};
constexpr FormatName kFormatNames[] = {
    {"vcd", CaptureFormat::Vcd},
    {"sr", CaptureFormat::SigrokSession},
    {"session", CaptureFormat::SigrokSession},
};

struct ExtensionName {
  std::string_view text;
  CaptureFormat format;
};
constexpr ExtensionName kExtensions[] = {
    {".vcd", CaptureFormat::Vcd},
    {".sr", CaptureFormat::SigrokSession},
};

template <typename Entry, size_t N>
const Entry* FindByText(const Entry (&table)[N], std::string_view text) {
  for (const Entry& e : table)
    if (e.text == text) return &e;
  return nullptr;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot));
}

// The first bytes of the file: a zip archive is a session, a '$' after
// white space opens a VCD; anything else is for libsigrok to recognise.
CaptureFormat FormatOfContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError(ErrorKind::FileOpen, path + ": cannot open: " + std::strerror(errno));
  char head[256] = {};
  in.read(head, sizeof head);
  const auto n = static_cast<size_t>(in.gcount());
  static constexpr char kZipMagic[] = {'P', 'K', 3, 4};
  if (n >= sizeof kZipMagic && std::memcmp(head, kZipMagic, sizeof kZipMagic) == 0)
    return CaptureFormat::SigrokSession;
  for (size_t i = 0; i < n; ++i) {
    if (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n') continue;
    if (head[i] == '$') return CaptureFormat::Vcd;
    break;
  }
  return CaptureFormat::SigrokInput;
}

CaptureFormat FormatOf(const std::string& path, const LoadOptions& options) {
  if (!options.format.empty()) {
    const FormatName* named = FindByText(kFormatNames, Lower(options.format));
    return named ? named->format : CaptureFormat::SigrokInput;
  }
  if (const ExtensionName* e = FindByText(kExtensions, ExtensionOf(path))) return e->format;
  return FormatOfContent(path);
}

Capture Read(const std::string& path, const LoadOptions& options) {
  switch (FormatOf(path, options)) {
    case CaptureFormat::Vcd: return ReadVcdFile(path, VcdOptions{options.rate});
    case CaptureFormat::SigrokSession: return ReadSessionFile(path, SigrokOptions{options.rate, ""});
    case CaptureFormat::SigrokInput: break;
  }
  return ReadSigrokInput(path, SigrokOptions{options.rate, options.format});
}

}  // namespace

Capture LoadCapture(const std::string& path, const LoadOptions& options) {
  if (options.rate < 0)
    throw HostError(ErrorKind::Usage, "--rate " + std::to_string(options.rate) + ": expected a rate above 0");
  RequireRegularFile(path, "capture");
  Capture capture;
  try {
    capture = Read(path, options);
  } catch (const std::bad_alloc&) {  // what the readers do not catch themselves
    throw HostError(ErrorKind::Capture, path + ": out of memory while reading the capture: raise the memory "
                                               "limit (ulimit -v) or cut the capture to the part to decode");
  }
  if (capture.SampleRate() <= 0)
    throw HostError(ErrorKind::Capture, path + ": the capture has no sample rate; give --rate");
  return capture;
}

std::unique_ptr<CaptureStream> OpenCaptureStream(const std::string& path, const LoadOptions& options) {
  if (options.rate < 0)
    throw HostError(ErrorKind::Usage, "--rate " + std::to_string(options.rate) + ": expected a rate above 0");
  RequireRegularFile(path, "capture");
  std::unique_ptr<CaptureStream> stream;
  switch (FormatOf(path, options)) {
    case CaptureFormat::Vcd: stream = OpenVcdStream(path, VcdOptions{options.rate}); break;
    case CaptureFormat::SigrokSession: stream = OpenSessionStream(path, SigrokOptions{options.rate, ""}); break;
    case CaptureFormat::SigrokInput: return nullptr;
  }
  if (stream && stream->Header().SampleRate() <= 0)
    throw HostError(ErrorKind::Capture, path + ": the capture has no sample rate; give --rate");
  return stream;
}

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
  for (const auto& id : SigrokInputFormats())
    if (id != "null" && id != "vcd") sigrok += (sigrok.empty() ? "" : ", ") + id;
  return "Capture files: VCD (.vcd; $timescale gives the sample rate, x and z read as 0), "
         "sigrok session (.sr), and the formats libsigrok imports (" + sigrok +
         "), recognised by extension or content. --format vcd|sr|ID[:option=value...] names the "
         "format, with options of libsigrok's input format ID (e.g. binary:numchannels=8). "
         "--rate converts the capture's times to that many samples per second, and gives the rate "
         "of a file that has none.";
}

}  // namespace lxhost
