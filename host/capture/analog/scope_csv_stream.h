// A scope CSV export read while it is decoded (capture_stream.h), in
// memory that does not grow with the file: three passes over the mapped
// file, each giving its pages back behind it. The first finds the rows, the
// rate and each channel's range; the second the comparator's levels, from
// the histogram and the noise as a whole read finds them (comparator.h);
// the third, in the stream's reader thread, judges the samples and writes
// the edges into the window of runs. The edges and levels are those of a
// whole read (LoadCapture), and so are the errors and warnings, except
// that a channel that never crosses the band is found in the third pass:
// the run then fails after the decode, with no outputs.
//
// Memory: the window of runs, the comparator's history of each channel, the
// histogram and up to 2^20 samples' steps while the levels are found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/capture/analog/analog_capture.h"
#include "host/capture/capture_stream.h"

namespace lxhost {

// `rate`: of a file that states none (0: none given); `window`: null for
// a window of the default size. Throws HostError as ReadScopeCsv and
// DigitizeTrace do (analog_capture.h).
std::unique_ptr<CaptureStream> OpenScopeCsvStream(const std::string& path, int64_t rate,
                                                  const AnalogOptions& options,
                                                  std::unique_ptr<RunWindow> window = nullptr);

}  // namespace lxhost
