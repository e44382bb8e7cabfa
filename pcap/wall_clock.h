// The wall clock that a PCAP export reads when it starts: seconds since
// 1970-01-01 00:00 UTC. It can be replaced, so that runs with a fixed clock
// give fixed file names and timestamps (tests, reproducible examples).
#pragma once

#include <cstdint>

namespace lx {

using WallClock = int64_t (*)();

// The current time by the clock in use.
int64_t WallClockSeconds();
// Makes `clock` the clock in use; nullptr restores the system clock.
void SetWallClock(WallClock clock);

}  // namespace lx
