// Captures read through libsigrok: sigrok session files (.sr) and the
// formats that libsigrok's input modules import (CSV, raw binary, ...).
// Logic packets become runs of the capture at the rate of the metadata;
// analog data is not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/capture/capture.h"

namespace lxhost {

struct SigrokOptions {
  // Samples per second. Without a rate in the file, the file's samples are
  // taken at this rate; with one, positions are converted to this rate
  // (rounded to the nearest sample). 0: the file's rate.
  int64_t rate = 0;
  // A libsigrok input module and its options, as "csv" or
  // "binary:numchannels=8:samplerate=100M"; empty: detect from the content.
  // Not used for session files.
  std::string inputFormat;
};

// Throws HostError: FileOpen, FileFormat naming the file and libsigrok's
// message (also for a session of more than 128 channels or with a logic
// chunk missing, a CSV of more than 1024 columns, a rate of 2^63 Hz or
// more), Usage for an unknown input module or option or an option value
// out of range (channel counts 0..128), Capture when memory runs out.
Capture ReadSigrokSession(const std::string& path, const SigrokOptions& options = {});
Capture ReadSigrokInput(const std::string& path, const SigrokOptions& options = {});

// A capture read from a libsigrok source (runs, channels and end set) at
// the file's `rate` (0: none), given --rate: the rate set, or the positions
// converted to it. Throws HostError: FileFormat for a rate of 2^63 Hz or
// more, Capture when the end does not fit 64-bit positions at --rate.
Capture FinishSigrokCapture(Capture capture, uint64_t rate, const std::string& path, const SigrokOptions& options);

// The ids of libsigrok's input modules, for messages and --help.
std::vector<std::string> SigrokInputFormats();

}  // namespace lxhost
