// Analog captures (scope CSV, WAV, raw samples) made into the digital
// capture that the decoder reads: each voltage channel, or the difference
// of two (--diff P,N), through its own comparator (comparator.h) becomes a
// channel of the same name ("P-N" for a difference). The capture's rate is
// the analog samples' rate; positions are sample indices.
//
// Reading is a function from the file's bytes to a trace, and from a trace
// to runs, so that a reader of a window of the file can feed the same
// comparator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/capture/analog/analog_trace.h"
#include "host/capture/analog/comparator.h"
#include "host/capture/capture.h"

namespace lxhost {

enum class AnalogFormat { ScopeCsv, Wav, RawAnalog };

struct AnalogOptions {
  // "P,N": decode P minus N, channels by name or index (0, 1, ...).
  std::string diff;
  ComparatorOptions comparator;
};

// The trace of the file at `path`. `formatOptions`: for RawAnalog, what
// follows "raw_analog" in --format. `rate` gives the rate of a file that
// states none. Throws HostError as the readers do (scope_csv_reader.h,
// wav_reader.h, raw_analog_reader.h), and Usage for a --diff that names
// channels the file lacks.
AnalogTrace ReadAnalogTrace(const std::string& path, AnalogFormat format, const std::string& formatOptions,
                            int64_t rate, const std::string& diff);

// What the comparator found on one channel of a trace.
struct DigitizedChannel {
  ComparatorLevels levels;
  std::vector<int64_t> edges;
};

// An analog capture as read, for the analyses that measure the signal.
struct AnalogCaptureData {
  AnalogTrace trace;
  std::vector<DigitizedChannel> channels;  // by channel of the trace
};

// The digital capture of a trace; with `kept`, also the levels and edges
// of each channel. Prints a warning for a clipped channel. A channel that
// is a flat line or never crosses the comparator's band is an error
// (HostError, Capture, naming the channel, the levels found and the
// samples' range) when the trace has no other, else a warning (the
// channel reads as 0) unless every channel is such a one.
Capture DigitizeTrace(const AnalogTrace& trace, const std::string& name, const ComparatorOptions& options,
                      std::vector<DigitizedChannel>* kept = nullptr);

// The parts of it that a reader of a stream needs too. `name`: the file,
// `channel`: the channel's name, `unit`: the samples'.
//
// The channels P and N that --diff names (names or indices); Usage errors.
std::pair<size_t, size_t> DiffChannels(const std::vector<std::string>& names, const std::string& diff);
// The error for a file without samples.
void RequireSamples(size_t samples, const std::string& name);
// The levels found by `scan` (its two passes done) checked: the flat line
// error, the warning for a clipped channel. `fullScale`: the converter's
// (low, high), for a format that states one.
void CheckLevels(const ComparatorLevelScan& scan, const ComparatorLevels& levels,
                 const std::optional<std::pair<float, float>>& fullScale, const std::string& name,
                 const std::string& channel, const std::string& unit);
// The error for a channel without edges, else the line that gives its
// levels and edges.
void RequireEdges(const ComparatorLevels& levels, size_t edges, const std::string& name, const std::string& channel,
                  const std::string& unit);
// `problems`: the errors of the channels of `channels` that cannot be
// used, which read as 0. The first one's error when no channel is usable,
// else a warning for each.
void ReportUnusableChannels(const std::vector<std::string>& problems, size_t channels);

}  // namespace lxhost
