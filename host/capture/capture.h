// A capture as lxhost holds it: a sample rate, named channels (up to 128)
// and runs of constant samples. It answers the plug-in's fetch callbacks:
// the sample vector in effect at a position and the position of the next
// change on any channel, or -1.
//
// Memory: 24 bytes per run (start position and 16-byte sample vector).
// The forward scan costs O(1) per fetch: the last run found is remembered,
// and the runs are searched only on a jump.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/host_records.h"

namespace lxhost {

using SampleVector = std::array<uint8_t, lx::kSampleVectorSize>;

inline bool Level(const SampleVector& v, int channel) {
  return (v[static_cast<size_t>(channel / 8)] >> (channel % 8)) & 1u;
}
inline void SetLevel(SampleVector& v, int channel, bool level) {
  const auto bit = static_cast<uint8_t>(1u << (channel % 8));
  auto& byte = v[static_cast<size_t>(channel / 8)];
  byte = level ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// A sample vector read and written as two 64-bit words. The hot paths
// touch a vector only with accesses of that width, so that a store is
// forwarded to the load after it (a 16-byte load of what two 8-byte stores
// wrote waits for them to reach the cache).
struct SampleWords {
  uint64_t low, high;
  bool operator==(const SampleWords& o) const { return ((low ^ o.low) | (high ^ o.high)) == 0; }
};
inline SampleWords LoadWords(const SampleVector& v) {
  SampleWords w;
  std::memcpy(&w.low, v.data(), 8);
  std::memcpy(&w.high, v.data() + 8, 8);
  return w;
}
inline void StoreWords(SampleVector& v, const SampleWords& w) {
  std::memcpy(v.data(), &w.low, 8);
  std::memcpy(v.data() + 8, &w.high, 8);
}

struct Run {
  int64_t start;
  SampleVector sample;
};
static_assert(sizeof(Run) == 24);

class Capture {
 public:
  Capture() = default;
  // Copies and moves keep the fetch cursor at the same run: it points into
  // the runs, so it is rebased onto the new vector.
  Capture(const Capture& other) { *this = other; }
  Capture(Capture&& other) noexcept { *this = std::move(other); }
  Capture& operator=(const Capture& other);
  Capture& operator=(Capture&& other) noexcept;
  ~Capture() = default;

  int64_t SampleRate() const { return sampleRate_; }
  void SetSampleRate(int64_t rate) { sampleRate_ = rate; }

  const std::vector<std::string>& ChannelNames() const { return channels_; }
  int ChannelCount() const { return static_cast<int>(channels_.size()); }
  // Adds a channel and returns its index.
  int AddChannel(const std::string& name);
  // The channel whose name or decimal index is `nameOrIndex`, or -1.
  int FindChannel(const std::string& nameOrIndex) const;

  // Appends a run that starts at `start`, which must not lie before the last
  // run's start (std::invalid_argument otherwise). A sample equal to the last
  // run's extends that run; a run at the last run's start replaces its
  // sample (and merges with the run before when they become equal).
  void AppendRun(int64_t start, const SampleVector& sample) {
    if (!runs_.empty() && start > runs_.back().start) {  // the common case, inline
      const SampleWords words = LoadWords(sample);
      if (words == LoadWords(runs_.back().sample)) return;
      if (__builtin_expect(runs_.size() == runs_.capacity(), 0)) GrowRuns();
      // Written in place, word by word: a Run built aside and copied is read
      // back with loads that straddle its stores.
      Run& run = runs_.emplace_back();
      run.start = start;
      StoreWords(run.sample, words);
      if (start >= end_) end_ = start + 1;
      return;
    }
    AppendFirstOrReplacingRun(start, sample);
  }
  // Room for `runs` runs without reallocation while a reader appends. A
  // large reservation is backed by huge pages where the kernel offers them.
  void ReserveRuns(size_t runs);
  // Gives back the vector's spare capacity once the capture is read, when
  // it is more than 1/64 of the runs (the copy is not worth less), so that a
  // run costs 24 bytes and at most 3/8 of a byte of slack.
  void ShrinkToFit() {
    if (runs_.capacity() - runs_.size() <= runs_.size() / 64) return;
    const size_t cursor = CursorIndex();
    runs_.shrink_to_fit();
    SetCursor(cursor);
  }
  // The position after the last sample: the capture holds [0, End()).
  int64_t End() const { return end_; }
  void SetEnd(int64_t end) { end_ = end; }

  const std::vector<Run>& Runs() const { return runs_; }
  size_t RunCount() const { return runs_.size(); }

  // Capture start time in microseconds since 1970-01-01 UTC, when the file
  // carries one.
  std::optional<uint64_t> StartTimeUs() const { return startTimeUs_; }
  void SetStartTimeUs(uint64_t us) { startTimeUs_ = us; }

  // The fetch: fills `sample` with the levels at `position` and returns the
  // start of the next run, or -1 when there is none.
  // Before the first run the levels read 0 and the next change is the first
  // run's start.
  int64_t Fetch(int64_t position, uint8_t* sample) const {
    // The forward scan asks for the start of the run after the last one
    // found: that run holds the position, since run starts strictly rise.
    // Pointers, not indices against size(): size() divides by the run size.
    const Run* const run = next_;
    const Run* const end = runs_.data() + runs_.size();
    if (run != end && run->start == position) {
      next_ = run + 1;
      std::memcpy(sample, run->sample.data(), lx::kSampleVectorSize);
      return run + 1 != end ? run[1].start : -1;
    }
    return FetchAnywhere(position, sample);
  }

  // The settings record's fetch callbacks. The one without a context reads
  // the capture made current by SetCurrent.
  static int64_t FetchCallback(int64_t position, uint8_t* sample);
  static int64_t ContextFetchCallback(void* context, int64_t position, uint8_t* sample);
  static void SetCurrent(const Capture* capture);

 private:
  static constexpr size_t kNoRun = ~size_t{0};

  // Fetch at any position: the run at the cursor and the one after it are
  // tried before a binary search. Out of line, so that the forward scan's
  // path above stays short.
  int64_t FetchAnywhere(int64_t position, uint8_t* sample) const;
  // The run that holds `position`, or kNoRun before the first run; it
  // becomes the cursor (the first run before the first run). The run at the
  // cursor and the one after it are tried before a binary search, so the
  // forward scan costs O(1).
  size_t FindRun(int64_t position) const;
  size_t SearchRun(int64_t position) const;
  // The cursor: the last run found, whose successor next_ points at (the
  // end when there is none). 0 before any fetch and in an empty capture.
  size_t CursorIndex() const {
    const auto next = static_cast<size_t>(next_ - runs_.data());
    return next == 0 ? 0 : next - 1;
  }
  size_t SetCursor(size_t run) const {
    next_ = runs_.data() + std::min(run + 1, runs_.size());
    return run;
  }
  void AppendFirstOrReplacingRun(int64_t start, const SampleVector& sample);
  // Doubles the room for runs (through ReserveRuns, so with huge pages).
  void GrowRuns();
  int64_t FetchOutsideRuns(uint8_t* sample) const;

  int64_t sampleRate_ = 0;
  std::vector<std::string> channels_;
  std::vector<Run> runs_;
  int64_t end_ = 0;
  std::optional<uint64_t> startTimeUs_;
  // The run after the fetch cursor, within the runs or at their end; every
  // change of the vector's storage sets it again.
  mutable const Run* next_ = nullptr;
};

}  // namespace lxhost
