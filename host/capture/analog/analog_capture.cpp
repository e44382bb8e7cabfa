/*
 * Turns a file of voltage samples into runs of digital levels. A reader picked by format fills a
 * trace, which may then shrink to the difference of two channels. Each channel is scanned for its
 * comparator levels, checked, and reduced to the positions where its level flips. The flips of all
 * channels are merged in order of position into one capture. A channel that fails its check is set
 * aside as a problem, and the problems are judged together once every channel has been tried. The
 * checks are functions of their own because the stream reader applies them too.
 */
#include "host/capture/analog/analog_capture.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "host/capture/analog/raw_analog_reader.h"
#include "host/capture/analog/scope_csv_reader.h"
#include "host/capture/analog/wav_reader.h"
#include "host/capture/mapped_file.h"
#include "host/error.h"

namespace lxhost {

namespace {

// A share of the samples at one end of the range above this is clipping
// (a noisy signal spreads its extremes over many values).
constexpr double kClippedShare = 0.01;

std::string Volts(double v, const std::string& unit) {
  char text[48];
  std::snprintf(text, sizeof text, "%.4g %s", v, unit.c_str());
  return text;
}

// An exact name wins over an index: with channels named "1" and "0", the text "0" finds the second
// one, not the first.
size_t FindTraceChannel(const std::vector<std::string>& names, const std::string& nameOrIndex) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == nameOrIndex) return i;
  // Digits only and at most three of them, so std::stoul can neither fail nor overflow. A number
  // past the last channel falls through to the error that lists the channels.
  if (!nameOrIndex.empty() && nameOrIndex.find_first_not_of("0123456789") == std::string::npos &&
      nameOrIndex.size() < 4 && std::stoul(nameOrIndex) < names.size())
    return std::stoul(nameOrIndex);
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + std::to_string(i) + " (" + names[i] + ")";
  throw HostError(ErrorKind::Usage, "--diff: channel " + nameOrIndex + ": the capture has channels " + list);
}

// Reuses P's sample buffer for the result instead of allocating a third one. P and N must differ,
// which DiffChannels ensures, and hold equally many samples, since N is indexed over P's length.
void ApplyDiff(AnalogTrace& trace, const std::string& diff) {
  std::vector<std::string> names;
  for (const AnalogChannel& c : trace.channels) names.push_back(c.name);
  const auto [p, n] = DiffChannels(names, diff);
  AnalogChannel out{trace.channels[p].name + "-" + trace.channels[n].name, std::move(trace.channels[p].samples)};
  const std::vector<float>& minus = trace.channels[n].samples;
  for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] -= minus[i];
  // Ends the life of the samples `minus` refers to, so it must come after the subtraction.
  trace.channels.clear();
  trace.channels.push_back(std::move(out));
  trace.fullScale.reset();  // a difference is not bound by one converter's range
}

void RequireNotFlat(const ComparatorLevels& levels, const std::string& name, const std::string& channel,
                    const std::string& unit) {
  if (levels.min == levels.max)
    throw HostError(ErrorKind::Capture, name + ": " + channel + " is a flat line: every sample is " +
                                            Volts(levels.min, unit));
}

// The warning for a clipped channel: many samples at one end of the range,
// or any at the converter's full scale (low, high), when it has one.
void WarnIfClipped(const ComparatorLevelScan& scan, const ComparatorLevels& levels,
                   const std::optional<std::pair<float, float>>& fullScale, const std::string& name,
                   const std::string& channel, const std::string& unit) {
  // No sample lies beyond the full scale: those at it are those at the
  // range's end when the range reaches it.
  const size_t atLow = !fullScale || scan.Min() <= fullScale->first ? scan.AtMin() : 0;
  const size_t atHigh = !fullScale || scan.Max() >= fullScale->second ? scan.AtMax() : 0;
  const float low = fullScale ? fullScale->first : levels.min, high = fullScale ? fullScale->second : levels.max;
  // The share is that of the fuller end, not of both together. Without a full scale, 150 of 10000
  // samples at the maximum and 20 at the minimum give 1.5 %, which warns if the channel has noise.
  const double share = static_cast<double>(std::max(atLow, atHigh)) / static_cast<double>(scan.Count());
  // A noiseless (synthesized) trace repeats its levels exactly without
  // being clipped; a converter's full scale is clipping at any share.
  const bool clipped = fullScale ? (atLow + atHigh > 0) : (levels.noise > 0 && share > kClippedShare);
  if (!clipped) return;
  std::fprintf(stderr,
               "lxhost: warning: %s: %s is clipped: %.2f %% of the samples sit at %s, the end of the range; "
               "decoding uses the crossings, but amplitudes read low\n",
               name.c_str(), channel.c_str(), 100.0 * share, Volts(atHigh >= atLow ? high : low, unit).c_str());
}

// The levels of one channel of a trace, its edges when they can be used.
// Throws HostError (Capture) for a channel that cannot be used, after
// `digitized` has its levels.
void Digitize(const AnalogTrace& trace, const AnalogChannel& channel, const std::string& name,
              const ComparatorOptions& options, DigitizedChannel& digitized) {
  ComparatorLevelScan scan;
  // The range must be known over all samples before the second pass adds them, hence two loops
  // that cannot be merged.
  for (float v : channel.samples) scan.Range(v);
  for (float v : channel.samples) scan.Add(v);
  digitized.levels = scan.Levels(trace.sampleRate, options);
  CheckLevels(scan, digitized.levels, trace.fullScale, name, channel.name, trace.unit);
  // Kept in a local until RequireEdges has passed; when a check throws, `digitized` holds its
  // levels and an empty edge list.
  std::vector<int64_t> edges = ComparatorEdges(channel.samples, trace.sampleRate, digitized.levels);
  RequireEdges(digitized.levels, edges.size(), name, channel.name, trace.unit);
  digitized.edges = std::move(edges);
}

}  // namespace

std::pair<size_t, size_t> DiffChannels(const std::vector<std::string>& names, const std::string& diff) {
  const size_t comma = diff.find(',');
  // Exactly one comma is allowed, so a channel whose name contains a comma can only be given by
  // its index.
  if (comma == std::string::npos || diff.find(',', comma + 1) != std::string::npos)
    throw HostError(ErrorKind::Usage, "--diff " + diff + ": expected P,N (two channel names or indices)");
  const size_t p = FindTraceChannel(names, diff.substr(0, comma));
  const size_t n = FindTraceChannel(names, diff.substr(comma + 1));
  // Compares the resolved indices, so a name and the index of that same channel are caught as
  // well.
  if (p == n) throw HostError(ErrorKind::Usage, "--diff " + diff + ": P and N are the same channel");
  return {p, n};
}

void RequireSamples(size_t samples, const std::string& name) {
  if (samples == 0) throw HostError(ErrorKind::FileFormat, name + ": no samples (an empty file, or a header only)");
}

void CheckLevels(const ComparatorLevelScan& scan, const ComparatorLevels& levels,
                 const std::optional<std::pair<float, float>>& fullScale, const std::string& name,
                 const std::string& channel, const std::string& unit) {
  RequireNotFlat(levels, name, channel, unit);
  WarnIfClipped(scan, levels, fullScale, name, channel, unit);
}

void RequireEdges(const ComparatorLevels& levels, size_t edges, const std::string& name, const std::string& channel,
                  const std::string& unit) {
  // The band reaches half the hysteresis to each side of the threshold: 0.1 V with 0.04 V
  // hysteresis gives 0.08 V .. 0.12 V.
  if (edges == 0)
    throw HostError(ErrorKind::Capture,
                    name + ": " + channel + " never crosses the comparator's band " +
                        Volts(levels.threshold - levels.hysteresis / 2, unit) + " .. " +
                        Volts(levels.threshold + levels.hysteresis / 2, unit) + " (samples from " +
                        Volts(levels.min, unit) + " to " + Volts(levels.max, unit) +
                        "); give --threshold and --hysteresis");
  std::fprintf(stderr, "lxhost: %s: %s: threshold %s, hysteresis %s, %zu edges\n", name.c_str(), channel.c_str(),
               Volts(levels.threshold, unit).c_str(), Volts(levels.hysteresis, unit).c_str(), edges);
}

// Expects at least one channel, as the first problem is read when the two counts are equal.
void ReportUnusableChannels(const std::vector<std::string>& problems, size_t channels) {
  if (problems.size() == channels)
    throw HostError(ErrorKind::Capture, problems.front() + " (no other channel is usable either)");
  for (const std::string& problem : problems)
    std::fprintf(stderr, "lxhost: warning: %s; the channel reads as 0\n", problem.c_str());
}

AnalogTrace ReadAnalogTrace(const std::string& path, AnalogFormat format, const std::string& formatOptions,
                            int64_t rate, const std::string& diff) {
  MappedFile file(path);
  AnalogTrace trace;
  switch (format) {
    case AnalogFormat::ScopeCsv:
      // The reader reports how far it has read, so that the mapping can release that part while
      // parsing goes on.
      trace = ReadScopeCsv(file.Text(), path, rate, [&file](size_t read) { file.Release(read); });
      break;
    case AnalogFormat::Wav: trace = ReadWav(file.Text(), path); break;
    case AnalogFormat::RawAnalog: trace = ReadRawAnalog(file.Text(), path, formatOptions, rate); break;
  }
  // Comes before the difference, so a file without samples is reported as such and not as a wrong
  // --diff.
  RequireSamples(trace.SampleCount(), path);
  if (!diff.empty()) ApplyDiff(trace, diff);
  return trace;
}

Capture DigitizeTrace(const AnalogTrace& trace, const std::string& name, const ComparatorOptions& options,
                      std::vector<DigitizedChannel>* kept) {
  std::vector<std::pair<int64_t, int>> toggles;
  std::vector<std::string> problems;
  Capture capture;
  capture.SetSampleRate(trace.sampleRate);
  for (const AnalogChannel& channel : trace.channels) {
    // Added before the channel is tried, so that an unusable one still takes its place and the
    // indices match the trace's.
    const int index = capture.AddChannel(channel.name);
    DigitizedChannel digitized;
    try {
      Digitize(trace, channel, name, options, digitized);
    } catch (const HostError& e) {
      // A channel of several may be unused: only when none is usable is
      // that an error.
      if (trace.channels.size() == 1 || e.Kind() != ErrorKind::Capture) throw;
      problems.push_back(e.what());
    }
    for (int64_t at : digitized.edges) toggles.emplace_back(at, index);
    // Pushed for an unusable channel too: entry i of `kept` belongs to channel i of the trace.
    if (kept) kept->push_back(std::move(digitized));
  }
  ReportUnusableChannels(problems, trace.channels.size());
  // Edges come channel by channel; sorting the pairs orders them by position, then by channel,
  // which puts flips at one position side by side.
  std::sort(toggles.begin(), toggles.end());
  // An upper bound: the run at 0 plus one per toggle, fewer when channels flip together.
  capture.ReserveRuns(toggles.size() + 1);
  SampleVector levels{};
  capture.AppendRun(0, levels);
  for (size_t i = 0; i < toggles.size();) {
    const int64_t at = toggles[i].first;
    // An edge carries no direction: each flips its channel, starting from 0, so the level follows
    // from the count of edges so far. Toggles (5, 0), (5, 1), (9, 0) give both channels 1 from 5
    // on, and only channel 1 high from 9 on.
    for (; i < toggles.size() && toggles[i].first == at; ++i)
      SetLevel(levels, toggles[i].second, !Level(levels, toggles[i].second));
    capture.AppendRun(at, levels);
  }
  capture.SetEnd(static_cast<int64_t>(trace.SampleCount()));
  capture.ShrinkToFit();
  return capture;
}

}  // namespace lxhost
