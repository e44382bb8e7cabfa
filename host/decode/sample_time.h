// Sample positions as a user writes them: a whole number of samples
// ("1200") or a time from the capture start with a unit ("12.5us",
// "80 µs", "3000ns", "1.2ms", "0.001s"); and as the host's outputs show
// them, seconds from the capture start to the nanosecond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lxhost {

// False, with `why` saying what was wrong, when `text` is neither; a time
// needs the capture's sample rate.
bool ParseSamplePosition(const std::string& text, int64_t sampleRate, int64_t* position,
                         std::string* why);

// Room for the longest time text, "-9223372036854775808.000000000".
constexpr size_t kPositionTimeSize = 32;

// Positions as "0.000002000": seconds from position 0, to the nanosecond
// (truncated), or "-" when the sample rate is not known. For a table of
// millions of rows: no allocation, no formatting call, and for a rate of
// whole nanoseconds per sample (100 MS/s, 250 MS/s, 1 GS/s, ...) no division
// by the rate.
class PositionTimeWriter {
 public:
  explicit PositionTimeWriter(int64_t sampleRate);
  // Writes no NUL; returns the length.
  size_t Write(int64_t position, char (&text)[kPositionTimeSize]) const;

 private:
  uint64_t sampleRate_ = 0;           // 0: not known
  uint64_t nanosecondsPerSample_ = 0;  // 0: not a whole number
};

std::string PositionTime(int64_t position, int64_t sampleRate);

}  // namespace lxhost
