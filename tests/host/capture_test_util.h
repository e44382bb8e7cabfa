// Helpers for the capture tests: a capture's runs as (start, high channels).
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "host/capture/capture.h"

namespace lxtest {

struct RunLevels {
  int64_t start;
  std::vector<int> high;  // the channels at 1
  bool operator==(const RunLevels& o) const { return start == o.start && high == o.high; }
};

inline std::ostream& operator<<(std::ostream& os, const RunLevels& r) {
  os << r.start << ":{";
  for (size_t i = 0; i < r.high.size(); ++i) os << (i ? "," : "") << r.high[i];
  return os << "}";
}

inline std::vector<RunLevels> RunsOf(const lxhost::Capture& capture) {
  std::vector<RunLevels> out;
  for (const lxhost::Run& run : capture.Runs()) {
    RunLevels r{run.start, {}};
    for (int c = 0; c < lx::kMaxChannels; ++c)
      if (lxhost::Level(run.sample, c)) r.high.push_back(c);
    out.push_back(r);
  }
  return out;
}

}  // namespace lxtest
