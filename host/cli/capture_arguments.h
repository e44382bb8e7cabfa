// The arguments that every command decoding a capture shares: the capture
// and how to read it, the channel, the decode range and markers, the option
// words, the host directory and the progress bar; the checks they need
// before any work, and the decode request they make.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/capture/capture.h"
#include "host/capture/capture_loader.h"
#include "host/decode/decode_request.h"
#include "host/decode/option_flags.h"
#include "host/output/output_overlap.h"

namespace CLI {
class App;
}

namespace lxhost {

struct CaptureArguments {
  std::string capturePath;  // empty: the bundled example
  std::string channel;      // empty: the settings file's, or the capture's only or T1S channel
  LoadOptions load;
  AnalogOptions analog;     // how analog samples become the digital channel
  std::string settingsPath;
  std::string from;         // empty: the settings file's, else head
  std::string to;           // empty: the settings file's, else tail
  std::vector<std::string> cursors;
  std::string trigger;
  bool noContext = false;
  std::optional<int> bytesPerRow;  // unset: the settings file's, else 8
  std::optional<int> dataLimit;
  std::vector<int> bitSettings = std::vector<int>(kOptionBitCount, -1);  // -1 unset, 0 off, 1 on
  std::string startTime;
  std::string workDirectory;
  bool noProgress = false;
};

// Adds the options above to `cmd`; with `several`, the command takes
// several captures into it in place of `a.capturePath`.
void AddCaptureArguments(CLI::App& cmd, CaptureArguments& a, std::vector<std::string>* several = nullptr);

// The capture path the arguments name (the bundled example without one).
std::string CapturePath(const CaptureArguments& a);

// The checks that need no capture, made before any work: names that are
// not UTF-8 (`givenNames`, the names as given that outputs are made from,
// such as an output directory; the outputs; the settings file; the host
// directory), a --rate the decoder cannot time, and outputs that are the
// capture or one another. Throws HostError.
void CheckBeforeDecoding(const CaptureArguments& a, const std::vector<NamedFile>& outputs,
                         const std::vector<NamedFile>& givenNames);

// The capture of a run: read while it is decoded where its format
// streams, else read whole.
struct DecodableCapture {
  std::unique_ptr<CaptureStream> stream;  // null when read whole
  Capture whole;
  const Capture& Header() const { return stream ? stream->Header() : whole; }
};

// Opens the capture as a stream, unless `readWhole` or its format is read
// whole, and refuses a sample rate the decoder cannot time. `watcher`
// measures a streamed analog capture as it streams; `kept`, when given,
// receives the samples of an analog capture read whole.
DecodableCapture OpenDecodableCapture(const CaptureArguments& a, bool readWhole, AnalogWatcher* watcher,
                                      AnalogCaptureData* kept);

// The request of a run on `capture` (Analysis, the plug-in's store);
// `pcapOutput`: the run writes a PCAP file besides what --export-pcap
// asks for. Throws HostError for a bad marker, channel, time or settings
// file.
DecodeRequest MakeRequest(const CaptureArguments& a, const Capture& capture, bool pcapOutput);

// A warning on standard error when the rate cannot resolve the DME windows.
void WarnAboutRate(int64_t rate);

// The plug-in names a "Temp" folder for its spill files in the host
// directory; it is empty once the plug-in is unloaded, also after a run
// that failed. The destructor removes it from each directory given when it
// is empty and of this user; destroy it after the plug-in is unloaded.
class SpillFolderCleanup {
 public:
  explicit SpillFolderCleanup(std::vector<std::string> directories) : directories_(std::move(directories)) {}
  ~SpillFolderCleanup();
  SpillFolderCleanup(const SpillFolderCleanup&) = delete;
  SpillFolderCleanup& operator=(const SpillFolderCleanup&) = delete;

 private:
  std::vector<std::string> directories_;
};

}  // namespace lxhost
