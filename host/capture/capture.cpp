#include "host/capture/capture.h"

#include <algorithm>
#include <cstring>

namespace lxhost {

namespace {
const Capture* current = nullptr;
}

int Capture::AddChannel(const std::string& name) {
  channels_.push_back(name);
  return static_cast<int>(channels_.size()) - 1;
}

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

void Capture::AppendRun(int64_t start, const SampleVector& sample) {
  if (!runs_.empty() && runs_.back().sample == sample) return;
  if (!runs_.empty() && runs_.back().start == start) {
    runs_.back().sample = sample;
    return;
  }
  runs_.push_back(Run{start, sample});
  end_ = std::max(end_, start + 1);
}

size_t Capture::FindRun(int64_t position) const {
  // Forward scan: the run at the cursor or the next one answers.
  if (cursor_ < runs_.size() && runs_[cursor_].start <= position) {
    if (cursor_ + 1 == runs_.size() || position < runs_[cursor_ + 1].start) return cursor_;
    if (cursor_ + 2 == runs_.size() || position < runs_[cursor_ + 2].start) return ++cursor_;
  }
  auto it = std::upper_bound(runs_.begin(), runs_.end(), position,
                             [](int64_t p, const Run& r) { return p < r.start; });
  cursor_ = it == runs_.begin() ? 0 : static_cast<size_t>(it - runs_.begin()) - 1;
  return cursor_;
}

int64_t Capture::Fetch(int64_t position, uint8_t* sample) const {
  if (runs_.empty()) {
    std::memset(sample, 0, lx::kSampleVectorSize);
    return -1;
  }
  const size_t i = FindRun(position);
  const Run& run = runs_[i];
  if (position < run.start) {
    std::memset(sample, 0, lx::kSampleVectorSize);  // before the first run
    return run.start;
  }
  std::memcpy(sample, run.sample.data(), lx::kSampleVectorSize);
  return i + 1 < runs_.size() ? runs_[i + 1].start : -1;
}

int64_t Capture::FetchCallback(int64_t position, uint8_t* sample) {
  if (!current) return -1;
  return current->Fetch(position, sample);
}

int64_t Capture::ContextFetchCallback(void* context, int64_t position, uint8_t* sample) {
  if (!context) return -1;
  return static_cast<const Capture*>(context)->Fetch(position, sample);
}

void Capture::SetCurrent(const Capture* capture) { current = capture; }

}  // namespace lxhost
