// What a packet report is of, as the HTML page's heading tells it: the
// capture file, the channel, the sample rate, the decoded range and the
// counts of the run's summary line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/decode/decode_summary.h"

namespace lxhost {

struct DecodeDescription {
  std::string file;     // the capture's file name
  std::string channel;  // "T1S (1)": name and index
  int64_t sampleRate = 0;
  int64_t rangeStart = 0;  // sample positions
  int64_t rangeEnd = 0;
  std::optional<uint64_t> startTimeUs;  // the capture's start, microseconds since 1970 UTC
  DecodeCounts counts;
};

}  // namespace lxhost
