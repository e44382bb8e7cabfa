// The arguments that every command decoding a capture shares: the capture
// and how to read it, the channel, the decode range and markers, the option
// words, the host directory and the progress bar; and the decode request
// they make.
#pragma once

#include <string>
#include <vector>

#include "host/capture/capture.h"
#include "host/capture/capture_loader.h"
#include "host/decode/decode_request.h"
#include "host/decode/option_flags.h"

namespace CLI {
class App;
}

namespace lxhost {

struct CaptureArguments {
  std::string capturePath;  // empty: the bundled example
  std::string channel;      // empty: the settings file's, or the capture's only or T1S channel
  LoadOptions load;
  std::string settingsPath;
  std::string from;         // empty: the settings file's, else head
  std::string to;           // empty: the settings file's, else tail
  std::vector<std::string> cursors;
  std::string trigger;
  bool noContext = false;
  int bytesPerRow = 0;      // 0: the settings file's, else 8
  int dataLimit = -1;
  std::vector<int> bitSettings = std::vector<int>(kOptionBitCount, -1);  // -1 unset, 0 off, 1 on
  std::string startTime;
  std::string workDirectory;
  bool noProgress = false;
};

// Adds the options above to `cmd`.
void AddCaptureArguments(CLI::App& cmd, CaptureArguments& a);

// The capture path the arguments name (the bundled example without one).
std::string CapturePath(const CaptureArguments& a);

// The request of a run on `capture` (Analysis, the plug-in's store).
// Throws HostError for a bad marker, channel or time.
DecodeRequest MakeRequest(const CaptureArguments& a, const Capture& capture);

// A warning on standard error when the rate cannot resolve the DME windows.
void WarnAboutRate(int64_t rate);

// The plug-in names a "Temp" folder for its spill files in the host
// directory; it is removed when empty once the plug-in is unloaded.
void RemoveEmptySpillFolder(const std::string& hostDirectory);

}  // namespace lxhost
