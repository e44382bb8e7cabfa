// An analog capture (scope CSV, WAV, raw samples) read while it is decoded
// (capture_stream.h), in memory that does not grow with the file: three
// passes over the mapped file, each giving its pages back behind it. The first finds the rows, the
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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/capture/analog/analog_capture.h"
#include "host/capture/analog/analog_trace.h"
#include "host/capture/capture_stream.h"
#include "host/capture/mapped_file.h"

namespace lxhost {

// What the third pass hands on besides the runs, for measuring the signal
// as it streams: every channel's samples, and its edges in order, each
// once no earlier edge can follow. Called on the reader thread; Finish only
// when the reader read the whole file (a decode stopped early stops it).
class AnalogWatcher {
 public:
  virtual ~AnalogWatcher() = default;
  // Before the third pass (and the decode): the channels, their levels and
  // what the samples count (AnalogTrace::unit).
  virtual void Begin(int64_t sampleRate, const std::vector<std::string>& channels,
                     const std::vector<ComparatorLevels>& levels, const std::string& unit) = 0;
  virtual void Sample(size_t channel, float sample) = 0;
  virtual void Edge(size_t channel, int64_t at) = 0;
  // No edge of any channel comes before `position` any more.
  virtual void Settle(int64_t position) = 0;
  virtual void Finish() = 0;
};

// The samples of a capture, in passes from the first row to the last.
class AnalogPasses {
 public:
  virtual ~AnalogPasses() = default;
  virtual const std::vector<std::string>& ChannelNames() const = 0;
  // One pass into `rows`; returns the rows. Throws HostError as the
  // format's whole read does.
  virtual size_t Read(AnalogRows& rows) = 0;
  // The rate, after a pass.
  virtual int64_t SampleRate() const = 0;
  // What the samples count (AnalogTrace::unit).
  virtual const std::string& Unit() const = 0;
  // The converter's full scale (low, high), for a format that states one.
  virtual std::optional<std::pair<float, float>> FullScale() const = 0;
};

// The file of the passes, mapped: pages mapped ahead of a pass and given
// back behind it.
class PassedFile {
 public:
  explicit PassedFile(const std::string& path);
  std::string_view Text() const { return file_.Text(); }
  // Runs `pass`, which reads the file from byte `offset` on and tells the
  // function it is given how many bytes from there it has read; returns
  // what `pass` returns.
  size_t Pass(size_t offset, const std::function<size_t(const std::function<void(size_t)>&)>& pass);

 private:
  MappedFile file_;
};

// The stream of the samples of `passes`; `path` names the file in
// messages, `window`: null for a window of the default size; `watcher`,
// when given, outlives the stream. Throws HostError as the format's whole
// read and DigitizeTrace do (analog_capture.h).
std::unique_ptr<CaptureStream> OpenAnalogStream(std::unique_ptr<AnalogPasses> passes, const std::string& path,
                                                const AnalogOptions& options,
                                                std::unique_ptr<RunWindow> window = nullptr,
                                                AnalogWatcher* watcher = nullptr);

}  // namespace lxhost
