#include "host/capture/analog/analog_stream.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "host/capture/mapped_file.h"
#include "host/error.h"

namespace lxhost {

namespace {

constexpr size_t kPrefetchBytes = size_t{32} << 20;  // two of the readers' reporting steps
constexpr size_t kFlushRows = 4096;                  // rows between two handings of edges to the window

// The channels the comparators see: the file's voltage columns, or the
// difference of two of them (--diff P,N).
class ChannelValues {
 public:
  ChannelValues(const std::vector<std::string>& columns, const std::string& diff) {
    if (diff.empty()) {
      names_ = columns;
      return;
    }
    const auto [p, n] = DiffChannels(columns, diff);
    diff_ = {p, n};
    names_ = {columns[p] + "-" + columns[n]};
  }
  const std::vector<std::string>& Names() const { return names_; }
  float Value(const float* voltages, size_t channel) const {
    return diff_ ? voltages[diff_->first] - voltages[diff_->second] : voltages[channel];
  }

 private:
  std::vector<std::string> names_;
  std::optional<std::pair<size_t, size_t>> diff_;
};

// Pass 1 and 2: the levels of each channel.
class LevelRows : public AnalogRows {
 public:
  LevelRows(const ChannelValues& values, std::vector<ComparatorLevelScan>& scans, bool second)
      : values_(values), scans_(scans), second_(second) {}
  void Row(const float* voltages) override {
    for (size_t c = 0; c < scans_.size(); ++c) {
      const float v = values_.Value(voltages, c);
      second_ ? scans_[c].Add(v) : scans_[c].Range(v);
    }
  }

 private:
  const ChannelValues& values_;
  std::vector<ComparatorLevelScan>& scans_;
  bool second_;
};

struct ChannelState {
  std::string name;
  ComparatorLevels levels;
  std::optional<std::string> problem;  // unusable: the error a whole read would give
  std::optional<ComparatorEdgeFinder> finder;
  std::vector<int64_t> edges;  // found, not yet in the window
  size_t head = 0;             // edges[head..] are not yet in the window
  size_t count = 0;
};

// Pass 3: the comparators' edges as runs into the window, in order of
// position across the channels.
class EdgeRows : public AnalogRows {
 public:
  EdgeRows(const ChannelValues& values, std::vector<ChannelState>& channels, RunWindow& window,
           AnalogWatcher* watcher)
      : values_(values), channels_(channels), window_(window), watcher_(watcher) {}

  void Row(const float* voltages) override {
    for (size_t c = 0; c < channels_.size(); ++c) {
      const float v = values_.Value(voltages, c);
      if (watcher_) watcher_->Sample(c, v);
      if (channels_[c].finder) channels_[c].finder->Push(v, channels_[c].edges);
    }
    if (++rows_ % kFlushRows == 0) Flush(Settled());
  }

  void Finish() {
    for (ChannelState& c : channels_)
      if (c.finder) c.finder->Finish(c.edges);
    Flush(std::numeric_limits<int64_t>::max());
    if (!started_) window_.AppendRun(0, levels_);
    if (watcher_) watcher_->Finish();
  }

 private:
  int64_t Settled() const {
    int64_t settled = std::numeric_limits<int64_t>::max();
    for (const ChannelState& c : channels_)
      if (c.finder) settled = std::min(settled, c.finder->Settled());
    return settled;
  }

  // Hands the edges before `settled` to the window; toggles of several
  // channels at one position make one run.
  void Flush(int64_t settled) {
    for (;;) {
      int64_t at = std::numeric_limits<int64_t>::max();
      for (const ChannelState& c : channels_)
        if (c.head < c.edges.size()) at = std::min(at, c.edges[c.head]);
      if (at >= settled) break;
      for (size_t i = 0; i < channels_.size(); ++i) {
        ChannelState& c = channels_[i];
        if (c.head == c.edges.size() || c.edges[c.head] != at) continue;
        SetLevel(levels_, static_cast<int>(i), !Level(levels_, static_cast<int>(i)));
        ++c.head, ++c.count;
        if (watcher_) watcher_->Edge(i, at);
      }
      // The line reads 0 before the first edge, as in a whole read.
      if (!started_ && at > 0) window_.AppendRun(0, SampleVector{});
      started_ = true;
      window_.AppendRun(at, levels_);
    }
    for (ChannelState& c : channels_) {
      c.edges.erase(c.edges.begin(), c.edges.begin() + static_cast<std::ptrdiff_t>(c.head));
      c.head = 0;
    }
    if (watcher_ && settled != std::numeric_limits<int64_t>::max()) watcher_->Settle(settled);
  }

  const ChannelValues& values_;
  std::vector<ChannelState>& channels_;
  RunWindow& window_;
  AnalogWatcher* watcher_;
  SampleVector levels_{};
  bool started_ = false;
  size_t rows_ = 0;
};

// What the whole read says of the channels once their edges are known:
// the levels of each usable one, an error when none is.
void ReportChannels(const std::vector<ChannelState>& channels, const std::string& path, const std::string& unit) {
  std::vector<std::string> problems;
  for (const ChannelState& c : channels) {
    if (c.problem) {
      problems.push_back(*c.problem);
      continue;
    }
    try {
      RequireEdges(c.levels, c.count, path, c.name, unit);
    } catch (const HostError& e) {
      if (channels.size() == 1) throw;
      problems.push_back(e.what());
    }
  }
  ReportUnusableChannels(problems, channels.size());
}

struct StreamState {
  std::unique_ptr<AnalogPasses> passes;
  ChannelValues values;
  std::vector<ChannelState> channels;
  std::string path;
  AnalogWatcher* watcher;
};

}  // namespace

PassedFile::PassedFile(const std::string& path) : file_(path, MappedFile::Populate::AsRead) {}

size_t PassedFile::Pass(size_t offset, const std::function<size_t(const std::function<void(size_t)>&)>& pass) {
  file_.Prefetch(offset, kPrefetchBytes);
  const size_t count = pass([this, offset](size_t read) {
    file_.Release(offset + read);
    file_.Prefetch(offset + read, kPrefetchBytes);
  });
  file_.Release(file_.Text().size());
  return count;
}

std::unique_ptr<CaptureStream> OpenAnalogStream(std::unique_ptr<AnalogPasses> passes, const std::string& path,
                                                const AnalogOptions& options, std::unique_ptr<RunWindow> window,
                                                AnalogWatcher* watcher) {
  auto state = std::make_shared<StreamState>(
      StreamState{nullptr, ChannelValues(passes->ChannelNames(), options.diff), {}, path, watcher});
  const std::string unit = passes->Unit();
  // A difference is not bound by one converter's range.
  const std::optional<std::pair<float, float>> fullScale =
      options.diff.empty() ? passes->FullScale() : std::nullopt;
  const std::vector<std::string>& names = state->values.Names();
  std::vector<ComparatorLevelScan> scans(names.size());
  LevelRows ranges(state->values, scans, false);
  const size_t rows = passes->Read(ranges);
  RequireSamples(rows, path);
  const int64_t sampleRate = passes->SampleRate();
  LevelRows histograms(state->values, scans, true);
  passes->Read(histograms);

  Capture header;
  header.SetSampleRate(sampleRate);
  std::vector<std::string> problems;
  for (size_t c = 0; c < names.size(); ++c) {
    header.AddChannel(names[c]);
    ChannelState channel;
    channel.name = names[c];
    channel.levels = scans[c].Levels(sampleRate, options.comparator);
    try {
      CheckLevels(scans[c], channel.levels, fullScale, path, channel.name, unit);
      channel.finder.emplace(sampleRate, channel.levels);
    } catch (const HostError& e) {
      if (names.size() == 1) throw;
      channel.problem = e.what();  // a channel of several may be unused
      problems.push_back(e.what());
    }
    state->channels.push_back(std::move(channel));
  }
  // No usable channel is an error now; the warnings wait for the channels
  // without edges, which the stream finds as it is read.
  if (problems.size() == names.size()) ReportUnusableChannels(problems, names.size());
  header.SetEnd(static_cast<int64_t>(rows));
  if (watcher) {
    std::vector<ComparatorLevels> levels;
    for (const ChannelState& c : state->channels) levels.push_back(c.levels);
    watcher->Begin(sampleRate, names, levels, unit);
  }
  state->passes = std::move(passes);
  return std::make_unique<CaptureStream>(std::move(header), [state, unit](RunWindow& window) {
    EdgeRows edges(state->values, state->channels, window, state->watcher);
    state->passes->Read(edges);
    edges.Finish();
    ReportChannels(state->channels, state->path, unit);
  }, std::move(window));
}

}  // namespace lxhost
