/*
 * Keeps the runs in rising order of start and finds the one in effect at a position. Appending
 * drops or merges equal neighbours, and the lookups count on the strict order. The fetch cursor is
 * a raw pointer into the run vector, so code that may move or shorten the storage takes its index
 * first and sets it again afterwards. Fetches are const yet move that cursor, so two threads must
 * not fetch from one capture at the same time.
 */
#include "host/capture/capture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/large_block.h"


namespace lxhost {

namespace {
// Not owned: the capture made current must outlive the callbacks, or be replaced through
// SetCurrent first.
const Capture* current = nullptr;
}

Capture& Capture::operator=(const Capture& other) {
  if (this == &other) return *this;
  sampleRate_ = other.sampleRate_;
  channels_ = other.channels_;
  runs_ = other.runs_;
  end_ = other.end_;
  startTimeUs_ = other.startTimeUs_;
  next_ = runs_.data() + (other.next_ - other.runs_.data());
  return *this;
}

Capture& Capture::operator=(Capture&& other) noexcept {
  if (this == &other) return *this;
  // Taken as an offset before the move, since afterwards other's vector no longer tells where its
  // runs began.
  const auto next = other.next_ - other.runs_.data();
  sampleRate_ = other.sampleRate_;
  channels_ = std::move(other.channels_);
  runs_ = std::move(other.runs_);
  end_ = other.end_;
  startTimeUs_ = other.startTimeUs_;
  next_ = runs_.data() + next;
  other.runs_.clear();
  other.next_ = other.runs_.data();
  return *this;
}

int Capture::AddChannel(const std::string& name) {
  channels_.push_back(name);
  return static_cast<int>(channels_.size()) - 1;
}

// Names win over indexes: with a channel 0 named "3", the text "3" gives 0. The limit of three
// digits keeps stoi in range.
int Capture::FindChannel(const std::string& nameOrIndex) const {
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i] == nameOrIndex) return static_cast<int>(i);
  if (!nameOrIndex.empty() &&
      std::all_of(nameOrIndex.begin(), nameOrIndex.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      nameOrIndex.size() < 4) {
    const int index = std::stoi(nameOrIndex);
    if (index < ChannelCount()) return index;
  }
  return -1;
}

void Capture::ReserveRuns(size_t runs) {
  if (runs <= runs_.capacity()) return;
  // A fresh vector advised before the runs are copied in: the advice only
  // helps pages that are not touched yet.
  const size_t cursor = CursorIndex();
  std::vector<Run> grown;
  grown.reserve(runs);
  lx::platform::AdviseHugePages(grown.data(), grown.capacity() * sizeof(Run));
  grown.insert(grown.end(), runs_.begin(), runs_.end());
  runs_.swap(grown);
  SetCursor(cursor);
}

void Capture::GrowRuns() { ReserveRuns(std::max<size_t>(64, 2 * runs_.size())); }

// Takes what AppendRun's inline path leaves: the first run, or a start not after the last one.
// With A at 0 and B at 10, appending C at 10 turns B into C, while appending A at 10 removes B, so
// that A simply continues.
void Capture::AppendFirstOrReplacingRun(int64_t start, const SampleVector& sample) {
  if (!runs_.empty()) {
    Run& last = runs_.back();
    if (start < last.start)
      throw std::invalid_argument("Capture::AppendRun: run at " + std::to_string(start) +
                                  " before the last run at " + std::to_string(last.start));
    if (last.sample == sample) return;
    if (last.start == start) {
      if (runs_.size() > 1 && runs_[runs_.size() - 2].sample == sample) {
        const size_t cursor = CursorIndex();
        runs_.pop_back();
        // A cursor on the removed run no longer has a place and goes back to the first run.
        SetCursor(cursor < runs_.size() ? cursor : 0);
      } else {
        last.sample = sample;
      }
      return;
    }
  }
  if (runs_.size() == runs_.capacity()) GrowRuns();
  runs_.push_back(Run{start, sample});
  end_ = std::max(end_, start + 1);
}

int64_t Capture::FetchAnywhere(int64_t position, uint8_t* sample) const {
  const size_t i = FindRun(position);
  if (i == kNoRun) return FetchOutsideRuns(sample);
  std::memcpy(sample, runs_[i].sample.data(), lx::kSampleVectorSize);
  return i + 1 < runs_.size() ? runs_[i + 1].start : -1;
}

// With runs at 0, 10 and 20 and the cursor on the first, position 12 is found by the second test;
// position 25 needs the search.
size_t Capture::FindRun(int64_t position) const {
  const size_t n = runs_.size();
  const size_t i = CursorIndex();
  if (i < n && runs_[i].start <= position) {
    if (i + 1 == n || position < runs_[i + 1].start) return SetCursor(i);
    if (i + 2 == n || position < runs_[i + 2].start) return SetCursor(i + 1);
  }
  return SearchRun(position);
}

size_t Capture::SearchRun(int64_t position) const {
  // Finds the first run that starts after the position; the one before it holds it. With starts 0,
  // 10 and 20, both 10 and 12 give index 1.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), position,
                             [](int64_t p, const Run& r) { return p < r.start; });
  if (it == runs_.begin()) {
    SetCursor(0);
    return kNoRun;
  }
  return SetCursor(static_cast<size_t>(it - runs_.begin()) - 1);
}

int64_t Capture::FetchOutsideRuns(uint8_t* sample) const {
  std::memset(sample, 0, lx::kSampleVectorSize);
  return runs_.empty() ? -1 : runs_.front().start;
}

int64_t Capture::FetchCallback(int64_t position, uint8_t* sample) {
  if (!current) {
    std::memset(sample, 0, lx::kSampleVectorSize);
    return -1;
  }
  return current->Fetch(position, sample);
}

int64_t Capture::ContextFetchCallback(void* context, int64_t position, uint8_t* sample) {
  if (!context) {
    std::memset(sample, 0, lx::kSampleVectorSize);
    return -1;
  }
  return static_cast<const Capture*>(context)->Fetch(position, sample);
}

void Capture::SetCurrent(const Capture* capture) { current = capture; }

}  // namespace lxhost
