// A time range of a capture read from its stream: what a command that
// looks at part of a capture after the decode (the waveform picture's
// window) holds instead of the whole capture.
//
// The range's capture has the stream's header (channels, sample rate,
// start time, End() the whole capture's end) and these runs: one at
// `start` with the levels in effect there (0 before the capture's first
// run), then every run that starts in (start, end). The reader stops once
// it has passed `end`, so memory is that of the range and the time that of
// reading the file up to it.
#pragma once

#include <cstdint>
#include <string>

#include "host/capture/capture.h"
#include "host/capture/capture_loader.h"
#include "host/capture/capture_stream.h"

namespace lxhost {

// `stream`: not yet started; it is started, read up to `end` and stopped.
// Throws what the stream's reader throws for a malformed file, and
// HostError (Capture) naming `name` and how far it came when the range's
// runs do not fit in memory.
Capture ReadCaptureRange(CaptureStream& stream, int64_t start, int64_t end, const std::string& name = "capture");

// The range of the capture file at `path`, through OpenCaptureStream.
// Throws HostError as OpenCaptureStream does, and (Capture) when the file
// is of a format that is only read whole.
Capture ReadCaptureRange(const std::string& path, const LoadOptions& options, const AnalogOptions& analog,
                         int64_t start, int64_t end);

}  // namespace lxhost
