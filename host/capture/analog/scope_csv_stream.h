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
#include <vector>

#include "host/capture/analog/analog_capture.h"
#include "host/capture/capture_stream.h"

namespace lxhost {

constexpr char kScopeCsvUnit[] = "V";  // what a scope CSV's samples count, in a stream as in a whole read

// What the third pass hands on besides the runs, for measuring the signal
// as it streams: every channel's samples, and its edges in order, each
// once no earlier edge can follow. Called on the reader thread; Finish only
// when the reader read the whole file (a decode stopped early stops it).
class AnalogWatcher {
 public:
  virtual ~AnalogWatcher() = default;
  // Before the third pass (and the decode): the channels and their levels.
  virtual void Begin(int64_t sampleRate, const std::vector<std::string>& channels,
                     const std::vector<ComparatorLevels>& levels) = 0;
  virtual void Sample(size_t channel, float sample) = 0;
  virtual void Edge(size_t channel, int64_t at) = 0;
  // No edge of any channel comes before `position` any more.
  virtual void Settle(int64_t position) = 0;
  virtual void Finish() = 0;
};

// `rate`: of a file that states none (0: none given); `window`: null for
// a window of the default size; `watcher`, when given, outlives the
// stream. Throws HostError as ReadScopeCsv and DigitizeTrace do
// (analog_capture.h).
std::unique_ptr<CaptureStream> OpenScopeCsvStream(const std::string& path, int64_t rate,
                                                  const AnalogOptions& options,
                                                  std::unique_ptr<RunWindow> window = nullptr,
                                                  AnalogWatcher* watcher = nullptr);

}  // namespace lxhost
