#include "frame/tr_wave.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lx {

bool cTrWave::SetRange(SettingsRecord* settings, int64_t start, int64_t end) {
  settings_ = settings;
  if (settings) {
    rangeStart_ = std::max(start, settings->dataStart);
    const int64_t limit = settings->dataEnd != 0 ? settings->dataEnd : settings->markers[0];
    rangeEnd_ = std::min(end, limit);
  } else {
    rangeStart_ = rangeEnd_ = start;  // nothing to read from
  }
  std::memset(mask_, 0xFF, sizeof mask_);
  // The first search starts at the range start: the line decoder measures
  // from there, and changes before it belong to no decoded interval.
  scan_ = rangeStart_;
  furthest_ = std::numeric_limits<int64_t>::min();
  return true;
}

// One search: the loop stops at the first edge.
bool cTrWave::NextEdge(int64_t* out, uint8_t* sample) {
  return !ForEachEdge(out, sample, [](int64_t) { return false; });
}

void cTrWave::ClearChannels() { std::memset(mask_, 0, sizeof mask_); }

void cTrWave::SelectChannel(int32_t channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  mask_[channel / 8] = static_cast<uint8_t>(mask_[channel / 8] | (1u << (channel % 8)));
}

}  // namespace lx
