#include "pcap/wall_clock.h"

#include <ctime>

namespace lx {

namespace {

int64_t SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }

WallClock& ClockInUse() {
  static WallClock clock = SystemClock;
  return clock;
}

}  // namespace

int64_t WallClockSeconds() { return ClockInUse()(); }

void SetWallClock(WallClock clock) { ClockInUse() = clock ? clock : SystemClock; }

}  // namespace lx
