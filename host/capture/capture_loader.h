// Opens a capture file of any format lxhost reads and picks the channel to
// decode.
//
// Formats: VCD (our own reader; x and z read as 0), sigrok session files
// (.sr), whatever libsigrok's input modules import (CSV, raw binary, ...),
// and analog captures made digital by a comparator (host/capture/analog):
// scope CSV, WAV and raw analog samples. The format comes from --format,
// else the extension (.vcd, .sr, .wav; a .csv whose values are not all 0
// and 1 is a scope export), else the content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/capture/analog/analog_capture.h"
#include "host/capture/analog/scope_csv_stream.h"
#include "host/capture/capture.h"
#include "host/capture/capture_stream.h"

namespace lxhost {

struct LoadOptions {
  // --rate: samples per second. Times of a VCD and positions of a file with
  // a rate of its own are converted to it; a file without a rate is read at
  // it. 0: the file's rate.
  int64_t rate = 0;
  // --format: "vcd", "sr", or a libsigrok input format with its options
  // ("csv", "binary:numchannels=8:samplerate=100M"); empty: detect.
  std::string format;
};

// Throws HostError: FileOpen for a missing or unreadable file, or one that
// is not a regular file (a FIFO or a device, which could block or never
// end); FileFormat for an unknown format or a malformed file (naming the
// file, line and what was expected), or one of more channels than a
// capture holds; Capture when the capture has no sample rate and no rate is
// given, or when memory runs out (saying how far the read came); Usage for
// a bad rate or format, or a --diff for a digital capture. Analog
// captures throw as DigitizeTrace does (analog_capture.h).
// `analog` applies to analog captures only. With `kept`, an analog
// capture's samples, levels and edges are kept there (for measuring and
// drawing the signal); a digital capture leaves it empty.
Capture LoadCapture(const std::string& path, const LoadOptions& options = {}, const AnalogOptions& analog = {},
                    AnalogCaptureData* kept = nullptr);

// The capture as a stream (see CaptureStream), with LoadCapture's errors
// for what the header shows; the body's errors come from the stream (an
// analog capture's too: analog_stream.h). Null when the file is of a format
// that is read whole (libsigrok's inputs, and sessions that libsigrok reads
// or whose positions --rate converts), a VCD whose end only a whole read
// tells, or a WAV or raw analog dump with a `watcher`: LoadCapture it then.
// `watcher`: sees the samples and edges of a streamed scope CSV
// (analog_stream.h); it outlives the stream.
std::unique_ptr<CaptureStream> OpenCaptureStream(const std::string& path, const LoadOptions& options = {},
                                                 const AnalogOptions& analog = {}, AnalogWatcher* watcher = nullptr);

// Whether the file is an analog capture (scope CSV, WAV, raw analog
// samples), by --format, extension or content. Throws HostError (FileOpen)
// as LoadCapture does for a file it cannot open.
bool IsAnalogCapture(const std::string& path, const LoadOptions& options = {});

// The channel named `nameOrIndex` in the file, or with that decimal index.
// Throws HostError (Capture) "channel X: the capture has channels ...".
int ResolveChannel(const Capture& capture, const std::string& nameOrIndex);

// One paragraph for --help: the formats, --format's values, and how levels
// are read.
std::string CaptureFormatsHelp();

}  // namespace lxhost
