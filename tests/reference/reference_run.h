// What the decode driver and the capture reader hand the line decoder,
// worked out plainly from a settings record and the capture: the decode
// range from the markers, the reader's range clamped to the capture's data,
// and the edges of the selected channel.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "frame/host_records.h"
#include "tests/reference/reference_decoder.h"

namespace lx::reference {

// The capture as a host answers a fetch: sets *level to the selected
// channel's level at `position` (false when no channel 0..127 is selected)
// and returns the position of the next change on any channel, or -1.
using LevelFetch = std::function<int64_t(int64_t position, bool* level)>;

struct LineInput {
  LineSettings settings;
  std::vector<int64_t> edges;
};

LineInput PrepareLine(const SettingsRecord& settings, const LevelFetch& fetch);

// PrepareLine, then DecodeLine.
std::vector<Item> DecodeCapture(const SettingsRecord& settings, const LevelFetch& fetch);

}  // namespace lx::reference
